/*
 * Covers a window with an overlay that slides its content up and closes at most once. The
 * constructor adopts the content, installs event filters on the window and the application, and
 * starts an animation that drives setSlide and through it place. Escape, a press on a dismissible
 * barrier, a fast pull and the loss of the content all lead to closeDialog. The flag m_closing is
 * shared by these paths and the destructor, so closed is emitted once whichever comes first, and
 * waitClosed turns that signal into something a coroutine can await.
 */
#include "library_widgets/lib_vopa_general_dialog.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <memory>

VopaGeneralDialog::VopaGeneralDialog(QWidget* content, QWidget* window, Options options)
    : QWidget(window), m_content(content), m_options(std::move(options)) {
    setObjectName(QStringLiteral("vopaGeneralDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (m_options.barrierDismissible)
        setAccessibleName(m_options.barrierLabel);
    content->setParent(this);
    connect(content, &QObject::destroyed, this, [this] { closeDialog(); });
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    // The pull is watched on the whole content tree: the press lands on whatever child is under it.
    qApp->installEventFilter(this);
    // The animation finds its target by the property name "slide", so each step calls setSlide.
    m_transition = new QPropertyAnimation(this, "slide", this);
    m_transition->setDuration(400);
    m_transition->setEasingCurve(QEasingCurve::OutExpo);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    // Placed while the slide is still 0, so the first frame shown has the content below the bottom
    // edge.
    place();
    show();
    raise();
    content->show();
    setFocus();
    m_transition->start();
}

VopaGeneralDialog::~VopaGeneralDialog() {
    qApp->removeEventFilter(this);
    // The content is a child and dies later, in the base destructor; without the disconnect its
    // destroyed signal would call closeDialog on a half-destroyed dialog.
    if (m_content)
        m_content->disconnect(this);
    // Deleted without closing (its window went first): whoever waits for the close must not wait forever.
    if (!m_closing) {
        m_closing = true;
        emit closed();
    }
}

void VopaGeneralDialog::setSlide(double value) {
    m_slide = value;
    place();
}

void VopaGeneralDialog::place() {
    if (!m_content)
        return;
    const int h = height();
    // With a height of 800 and a slide of 0.25 the content's top is at 600.
    m_content->setGeometry(0, int(std::lround((1.0 - m_slide) * h)), width(), h);
}

void VopaGeneralDialog::resizeEvent(QResizeEvent*) { place(); }

void VopaGeneralDialog::dragUpdate(double dy) {
    if (!m_options.pullDownToClose || m_closing)
        return;
    if (m_pullAllowed && !m_pullAllowed())
        return;
    // dy is the distance of one move, not a running sum: three moves of 10 leave the dialog open,
    // one of 25 closes it.
    if (dy >= 25.0)
        closeDialog();
}

void VopaGeneralDialog::closeDialog() {
    if (m_closing)
        return;
    // Set before hide and the signal, so a slot that calls closeDialog again returns at once.
    m_closing = true;
    hide();
    emit closed();
    // Deferred, because the call may come from one of the dialog's own event handlers, which still
    // has to return.
    deleteLater();
}

QCoro::Task<void> VopaGeneralDialog::waitClosed(QPointer<VopaGeneralDialog> dialog) {
    if (!dialog || dialog->isClosing())
        co_return;
    // A plain wait on the dialog's signal is a queued call to the dialog itself, dropped when the
    // dialog emits from its destructor. A promise held by the connection ends instead: on the close,
    // or when the connection goes with the dialog.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> closed = promise->future();
    connect(dialog.data(), &VopaGeneralDialog::closed, dialog.data(), [promise] { promise->finish(); });
    // The connection now holds the only reference; one kept here would outlive the dialog and
    // leave the future unfinished.
    promise.reset();
    co_await closed;
}

VopaGeneralDialog* VopaGeneralDialog::of(const QWidget* widget) {
    // The search starts at the parent, so a dialog passed in is not its own result.
    for (QObject* o = widget ? widget->parent() : nullptr; o; o = o->parent())
        if (auto* d = qobject_cast<VopaGeneralDialog*>(o))
            return d;
    return nullptr;
}

bool VopaGeneralDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The application filter sees the events of other widgets too; only the content and its
    // descendants count as a pull.
    if (!w || !m_content || (w != m_content && !m_content->isAncestorOf(w)))
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        m_dragging = true;
        m_lastGlobal = me->globalPosition();
    } else if (t == QEvent::MouseMove && m_dragging && (me->buttons() & Qt::LeftButton)) {
        const double dy = me->globalPosition().y() - m_lastGlobal.y();
        m_lastGlobal = me->globalPosition();
        // A slot on closed may delete the dialog during the drag update, so the pointer is tested
        // before any member is read again.
        QPointer<VopaGeneralDialog> self(this);
        dragUpdate(dy);
        if (!self || m_closing)
            return true;
    } else if (t == QEvent::MouseButtonRelease) {
        m_dragging = false;
    }
    return false;
}

void VopaGeneralDialog::paintEvent(QPaintEvent*) {
    if (m_options.barrierColor.alpha() == 0)
        return;
    QPainter p(this);
    QColor c = m_options.barrierColor;
    // The barrier's opacity follows the slide: an alpha of 0.5 at slide 0.5 paints as 0.25.
    c.setAlphaF(c.alphaF() * std::clamp(m_slide, 0.0, 1.0));
    p.fillRect(rect(), c);
}

void VopaGeneralDialog::mousePressEvent(QMouseEvent* e) {
    // Only the barrier itself reaches here: the content covers the rest.
    if (m_options.barrierDismissible && (!m_content || !m_content->geometry().contains(e->position().toPoint())))
        closeDialog();
    else
        QWidget::mousePressEvent(e);
}

// Escape closes even when the barrier is not dismissible.
void VopaGeneralDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        closeDialog();
    else
        QWidget::keyPressEvent(e);
}
