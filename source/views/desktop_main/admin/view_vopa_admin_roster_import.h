#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class LayoutAdminManagerViewState;
class QLabel;
class QPushButton;

// "일괄 등록/변경": starts the yearly roster import. It stays open under the import's own dialogs
// until it is closed or an upload is confirmed.
class AdminUploadDialog : public QDialog {
    Q_OBJECT
public:
    AdminUploadDialog(LayoutAdminManagerViewState* state, QWidget* parent = nullptr);
    QPushButton* createButton() const { return m_create; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }

public slots:
    // A tap outside or Escape does not close it.
    void reject() override {}

private:
    QPointer<LayoutAdminManagerViewState> m_state;
    QPushButton* m_create = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};

// Waits for a dialog to finish or to go away with its window, so the waiting code always resumes.
class AdminDialogWait : public QObject {
    Q_OBJECT
public:
    explicit AdminDialogWait(QDialog* dialog);
    bool isDone() const { return m_done; }
    int result() const { return m_result; }
signals:
    void done();

private:
    void finish(int r);
    bool m_done = false;
    int m_result = -1;
};

// The import's message dialogs: the failure dialog, the read failure and the confirmation.
class AdminRosterMessageDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { failure, readFailure, confirmation };
    AdminRosterMessageDialog(Kind kind, const QString& text, const QStringList& actions, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    QString text() const;
    QList<QPushButton*> actions() const { return m_actions; }

public slots:
    void reject() override {}

private:
    Kind m_kind;
    QLabel* m_text = nullptr;
    QList<QPushButton*> m_actions;
};
