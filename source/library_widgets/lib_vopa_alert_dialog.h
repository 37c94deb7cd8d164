#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The kit's alert: an optional title, a text and a row of actions; only an action closes it (a tap
// outside, Escape and the window's close button do nothing), and the action's position is the result.
// The dimmed veil over the window beneath an open alert; a press on it does nothing.
class VopaAlertBarrier : public QWidget {
    Q_OBJECT
public:
    explicit VopaAlertBarrier(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class VopaAlertDialog : public QDialog {
    Q_OBJECT
public:
    VopaAlertDialog(const QString& title, const QString& text, const QStringList& actions, QWidget* parent = nullptr);
    ~VopaAlertDialog() override;

    // A widget of the caller's between the text and the actions; the dialog takes it over. An empty
    // text then leaves no blank line above it.
    void addContent(QWidget* content);

    QString titleText() const;
    QString bodyText() const;
    // The action buttons, left to right.
    QList<QPushButton*> actionButtons() const { return m_actions; }

public slots:
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<VopaAlertBarrier> m_barrier;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QVBoxLayout* m_column = nullptr;
    QList<QPushButton*> m_actions;
};

// Shows the alert over the window of `context` (a free window when there is none) and completes with
// the position of the chosen action, or -1 when the dialog went away with its window.
QCoro::Task<int> vopaShowAlert(QPointer<QWidget> context, QString title, QString text, QStringList actions);
// The same with a content widget below the title, made by `content` for the dialog.
QCoro::Task<int> vopaShowAlert(QPointer<QWidget> context, QString title, std::function<QWidget*(QWidget*)> content,
                               QStringList actions);

// The send pipeline's dialogs on the most recent screen, and the system clipboard.
void installVopaWidgetSendDialogs();

// The foundation helpers' alert (the staff message box) as the kit's alert over the root screen.
void installVopaAlertPresenter();
