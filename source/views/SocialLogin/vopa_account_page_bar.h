#pragma once

#include "library_widgets/lib_vopa_navigation_bar.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The shared top bar of the account pages. The close action defaults to closing the page that
// holds the bar.
class VopaAccountPageBar : public VopaNavigationBar {
    Q_OBJECT
public:
    VopaAccountPageBar(const QString& title, QWidget* page, std::function<void()> onClose = {},
                       VopaAppBarType kind = VopaAppBarType::setting, std::optional<QFont> titleStyle = std::nullopt);
};

// The input fields of the account pages: a floating-label style line edit with an accessible name.
QLineEdit* vopaAccountField(const QString& objectName, const QString& label, QWidget* parent);
// A code field's look: the field's line with the text in `textColour`, its letters `letterSpacing`
// pixels apart.
void vopaStyleCodeField(QLineEdit* field, const QColor& textColour, double letterSpacing);
// The confirmation field's look: label and 2-pixel border green while it matches, red otherwise.
void vopaMarkFieldMatch(QLineEdit* field, bool matches);
// A clear button at the field's end; shown by the page while the field holds text.
QToolButton* vopaFieldClearButton(QLineEdit* field);
// The eye button that shows or hides the field's characters.
QToolButton* vopaFieldEyeButton(QLineEdit* field);
// A vector picture from the resources in its own colours, drawn sharp at twice the size.
QPixmap vopaSvgPixmap(const QString& resource, QSize size);
// A picture of the account pages, fitted to its width and cut to its height. Its size follows
// the window: `widthShare` and `heightShare` of the window's width and height, or a fixed height.
class VopaFittedPicture : public QWidget {
    Q_OBJECT
public:
    VopaFittedPicture(const QString& resource, double widthShare, double heightShare, QWidget* parent,
                      double opacity = 1.0, int fixedHeight = 0);
    bool hasPicture() const { return !m_picture.isNull(); }
    // The row of the picture (a share of its height) kept in view when the box cuts the picture.
    void setFocusRow(double share) { m_focusRow = share; }
    // Where the picture, scaled to `scaledHeight`, starts above or below the box's top.
    double pictureTop(double scaledHeight) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    QPixmap m_picture;
    double m_widthShare;
    double m_heightShare;
    double m_opacity;
    int m_fixedHeight;
    double m_focusRow = 0.5;
    QPointer<QWidget> m_window;
};

// The light guide panel of the sign-in pages: a title row with the label "hello" in bold and the
// faces picture at its right. Returns the panel's column for the caller's content.
QVBoxLayout* vopaHelloGuidePanel(const QString& objectName, QWidget* parent, QWidget** panel);
// Lays a scroll area over the whole of `page` and returns the column inside it.
QVBoxLayout* vopaScrollingPageColumn(QWidget* page);
// A small text button.
QPushButton* vopaTextLink(const QString& objectName, const QString& text, QWidget* parent);
// The black full-width action button of the account pages.
QPushButton* vopaBlackButton(const QString& objectName, const QString& text, QWidget* parent);
