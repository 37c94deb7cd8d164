#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

// Progress of a running transfer, 0.0 to 1.0; the overlay follows it.
class VopaProgressNotifier : public QObject {
    Q_OBJECT
public:
    explicit VopaProgressNotifier(double value = 0.0, QObject* parent = nullptr) : QObject(parent), m_value(value) {}
    double value() const { return m_value; }
    // Notifies only on a real change.
    void setValue(double value);

signals:
    void valueChanged(double value);

private:
    double m_value = 0.0;
};

// A one-shot completion signal: the holder of an overlay waits for it.
class VopaCompleter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isCompleted() const { return m_done; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Later calls are ignored: it completes once.
    void complete();
    void completeError(const QString& error);

signals:
    void completed();

private:
    bool m_done = false;
    QString m_error;
};

// The one global overlay as seen from code below the widgets (transfers). The widget kit installs
// the real host at start-up; without one nothing is shown.
class VopaSnackHost {
public:
    virtual ~VopaSnackHost() = default;
    // Shows the text snack on the most recent screen without waiting for it.
    virtual void showTextSnack(const QString& text, QSizeF size, QPointF offset, VopaProgressNotifier* progress,
                               VopaCompleter* completer) = 0;
    virtual void removeSnack() = 0;
    // Size of the most recent screen, for centring; empty when there is none.
    virtual QSizeF screenSize() const = 0;

    // Not owned; nullptr uninstalls.
    static void install(VopaSnackHost* host);
    static VopaSnackHost* instance();
};
