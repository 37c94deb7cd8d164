#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;

// The title bar of the account pages: the title and a close button. The close action defaults to
// closing the page that holds the bar.
class VopaAccountPageBar : public QWidget {
    Q_OBJECT
public:
    VopaAccountPageBar(const QString& title, QWidget* page, std::function<void()> onClose = {});
    QPushButton* closeButton() const { return m_close; }

private:
    QPushButton* m_close = nullptr;
};

// The input fields of the account pages: a floating-label style line edit with an accessible name.
QLineEdit* vopaAccountField(const QString& objectName, const QString& label, QWidget* parent);
// A clear button at the field's end; shown by the page while the field holds text.
QToolButton* vopaFieldClearButton(QLineEdit* field);
// The eye button that shows or hides the field's characters.
QToolButton* vopaFieldEyeButton(QLineEdit* field);
// A small text button.
QPushButton* vopaTextLink(const QString& objectName, const QString& text, QWidget* parent);
// The black full-width action button of the account pages.
QPushButton* vopaBlackButton(const QString& objectName, const QString& text, QWidget* parent);
