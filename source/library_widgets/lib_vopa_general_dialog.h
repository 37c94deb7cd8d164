#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QPropertyAnimation;

// The general dialog of the app-wide openers: an overlay over the whole window with its barrier
// (transparent, or dimmed and dismissed by a tap), the content sliding up from one height below in
// 400 ms, and optionally closed by a quick downward pull. Closing deletes the overlay and its content.
class VopaGeneralDialog : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double slide READ slide WRITE setSlide)
public:
    struct Options {
        QColor barrierColor = Qt::transparent;
        bool barrierDismissible = false;
        bool pullDownToClose = false;
        QString barrierLabel; // the accessible name of a dismissible barrier
    };
    VopaGeneralDialog(QWidget* content, QWidget* window, Options options);
    ~VopaGeneralDialog() override;

    QWidget* content() const { return m_content; }
    const Options& options() const { return m_options; }
    // While it gives false the pull is left to the content (a zoomed picture pans instead).
    void setPullDownAllowed(std::function<bool()> allowed) { m_pullAllowed = std::move(allowed); }
    // One drag update of the content, in logical pixels; 25 or more downwards closes.
    void dragUpdate(double dy);
    // 0 shows the content one full height below its place, 1 in place.
    double slide() const { return m_slide; }
    void setSlide(double value);
    QPropertyAnimation* transition() const { return m_transition; }
    bool isClosing() const { return m_closing; }
    void closeDialog();
    // Completes when the dialog has closed.
    static QCoro::Task<void> waitClosed(QPointer<VopaGeneralDialog> dialog);
    // The dialog that holds `widget`, if any.
    static VopaGeneralDialog* of(const QWidget* widget);

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    QPointer<QWidget> m_content;
    Options m_options;
    std::function<bool()> m_pullAllowed;
    QPropertyAnimation* m_transition = nullptr;
    double m_slide = 0.0;
    bool m_closing = false;
    bool m_dragging = false;
    QPointF m_lastGlobal;
};
