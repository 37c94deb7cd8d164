#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QPushButton;

// The kit's alert: an optional title, a text and a row of actions; only an action closes it (a tap
// outside, Escape and the window's close button do nothing), and the action's position is the result.
class VopaAlertDialog : public QDialog {
    Q_OBJECT
public:
    VopaAlertDialog(const QString& title, const QString& text, const QStringList& actions, QWidget* parent = nullptr);

    QString titleText() const;
    QString bodyText() const;
    // The action buttons, left to right.
    QList<QPushButton*> actionButtons() const { return m_actions; }

public slots:
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QList<QPushButton*> m_actions;
};

// Shows the alert over the window of `context` (a free window when there is none) and completes with
// the position of the chosen action, or -1 when the dialog went away with its window.
QCoro::Task<int> vopaShowAlert(QPointer<QWidget> context, QString title, QString text, QStringList actions);

// The send pipeline's dialogs on the most recent screen, and the system clipboard.
void installVopaWidgetSendDialogs();

// The foundation helpers' alert (the staff message box) as the kit's alert over the root screen.
void installVopaAlertPresenter();
