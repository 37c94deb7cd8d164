#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class LayoutAdminManagerViewState;
class QPushButton;
class VopaSeletableInputFieldWidget;

// "사용자 추가": one temporary user of the group made by hand. The texts live in the page's
// controllers, so closing and opening again shows them.
class AdminPersonAddDialog : public QDialog {
    Q_OBJECT
public:
    AdminPersonAddDialog(LayoutAdminManagerViewState* state, QWidget* parent = nullptr);

    QList<VopaSeletableInputFieldWidget*> inputs() const { return m_inputs; }
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* makeButton() const { return m_make; }
    QPushButton* closeButton() const { return m_close; }

public slots:
    // Only the close button and Escape close it.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void create(bool continueMaking);

    QPointer<LayoutAdminManagerViewState> m_state;
    QList<VopaSeletableInputFieldWidget*> m_inputs;
    QPushButton* m_upload = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_make = nullptr;
    QPushButton* m_close = nullptr;
};
