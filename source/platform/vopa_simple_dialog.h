#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// A simple dialog: a title over one option per label. Completes with the chosen option's index, or
// none when it was dismissed. The widget layer installs the real one; code below it only asks.
class VopaSimpleDialogHost {
public:
    virtual ~VopaSimpleDialogHost() = default;
    virtual QCoro::Task<std::optional<int>> choose(QPointer<QObject> context, QString title, QStringList options) = 0;

    static VopaSimpleDialogHost& instance();
    // Not owned; nullptr restores the host that has no window (every dialog dismissed).
    static void install(VopaSimpleDialogHost* host);
};

// Records each dialog it was asked to show and answers with `answer`.
class VopaFakeSimpleDialogHost : public VopaSimpleDialogHost {
public:
    struct Shown {
        QString title;
        QStringList options;
    };
    QCoro::Task<std::optional<int>> choose(QPointer<QObject> context, QString title, QStringList options) override {
        Q_UNUSED(context);
        shown.append({title, options});
        co_return answer;
    }
    QList<Shown> shown;
    std::optional<int> answer;
};
