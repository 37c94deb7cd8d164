/*
 * Builds a modal alert card and turns a click on one of its buttons into a result that a coroutine
 * can await. The click calls done() with the button's index; AlertWait hears of that, or of the
 * dialog's destruction, and wakes showAlertDialog, which schedules the dialog for deletion.
 * Showing the dialog lays a dark barrier over the parent's window, and hiding it takes the barrier
 * away. The two installers at the end offer the same dialog to other code, once as an awaited
 * message and once with a callback.
 */
#include "library_widgets/lib_vopa_alert_dialog.h"

#include "library_communication/vopa_send_dialogs.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

#include <memory>

namespace {

constexpr double kCornerRadius = 12.0;

// Resolves with the dialog's result, or -1 when the dialog is destroyed first (its window closed).
class AlertWait : public QObject {
    Q_OBJECT
public:
    // Both connections use this object as their context, so they end with it if the wait is
    // destroyed before the dialog.
    explicit AlertWait(QDialog* dialog) {
        connect(dialog, &QDialog::finished, this, [this](int r) { finish(r); });
        connect(dialog, &QObject::destroyed, this, [this] { finish(-1); });
    }
    bool isDone() const { return m_done; }
    int result() const { return m_result; }

signals:
    void done();

private:
    // Only the first report counts: a dialog closed with action 0 and destroyed later keeps 0, and
    // done() is emitted once.
    void finish(int r) {
        if (m_done)
            return;
        m_done = true;
        m_result = r;
        emit done();
    }
    bool m_done = false;
    int m_result = -1;
};

class WidgetSendDialogs : public VopaSendDialogs {
public:
    // The current screen is looked up at each call, so a single instance serves whichever screen
    // is up. The index of the pressed button is dropped, as there is only one.
    QCoro::Task<void> showMessage(QString title, QString text, QString actionLabel) override {
        QPointer<QWidget> context = currentScreenContext;
        QStringList actions{actionLabel};
        co_await vopaShowAlert(context, title, text, actions);
    }
    void setClipboardText(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
};

void name(QWidget* w, const QString& n) {
    w->setObjectName(n);
    w->setAccessibleName(n);
}

} // namespace

VopaAlertDialog::VopaAlertDialog(const QString& title, const QString& text, const QStringList& actions,
                                 QWidget* parent)
    : QDialog(parent) {
    name(this, QStringLiteral("vopaAlertDialog"));
    setModal(true);
    // The card draws its own rounded frame; the window system's frame would put a title bar on it,
    // or nothing at all where no window manager runs.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(title);
    setMinimumWidth(280);
    setMaximumWidth(420);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    m_title = new QLabel(title, this);
    name(m_title, QStringLiteral("vopaAlertTitle"));
    m_title->setFont(vopaFont(17, 700));
    m_title->setWordWrap(true);
    // A hidden label takes no room in the layout, so an alert without a title starts with its
    // text.
    m_title->setVisible(!title.isEmpty());
    column->addWidget(m_title);

    m_text = new QLabel(text, this);
    name(m_text, QStringLiteral("vopaAlertText"));
    m_text->setFont(vopaFont(15));
    m_text->setWordWrap(true);
    // Markup in a message is shown as typed instead of being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_text);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        auto* button = new QPushButton(actions[i], this);
        name(button, QStringLiteral("vopaAlertAction") + QString::number(i));
        button->setFont(vopaFont(15, 600));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The mask drops the alpha byte and the padding keeps six digits: a colour 0xFF00A0FF
        // would become #00a0ff.
        button->setStyleSheet(QStringLiteral("QPushButton{color:#%1;padding:8px 12px;border:none;}")
                                  .arg(VopaPalette::brand & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        // Captured by value, so each button keeps its own position in the list; that position
        // becomes the dialog's result code.
        const int index = int(i);
        connect(button, &QPushButton::clicked, this, [this, index] { done(index); });
        row->addWidget(button);
        m_actions << button;
    }
    column->addLayout(row);
}

// The column starts with three items (title, text, actions), so a first content goes in at index 2
// and a second one at 3, below the first. A null content is ignored.
void VopaAlertDialog::addContent(QWidget* content) {
    if (!content)
        return;
    content->setParent(this);
    m_text->setVisible(!m_text->text().isEmpty());
    // Before the row of actions, the last item.
    m_column->insertWidget(m_column->count() - 1, content);
}

void VopaAlertDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 0x40), 1.0));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path; the half-pixel inset keeps the whole stroke inside
    // the widget, where on the very edge half of it would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void VopaAlertDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The rounded corners as the window's shape: no translucent window is needed for them.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The mask has a fixed size in pixels, so it is made anew at each resize; otherwise a card
    // that grew would stay clipped to its former shape.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void VopaAlertDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The screen beneath is dimmed while the alert is up, over the whole of its window.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // A further show event while the barrier exists adds no second one, which would darken the
    // window twice. The barrier is raised over the window's other children, while the dialog is a
    // window of its own above them.
    if (window && !m_barrier) {
        m_barrier = new VopaAlertBarrier(window);
        m_barrier->show();
        m_barrier->raise();
    }
}

void VopaAlertDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // The QPointer becomes null with the deletion, so the next show makes a new barrier and the
    // destructor's delete does nothing.
    delete m_barrier.data();
}

// The barrier is a child of the parent's window, not of the dialog, so it would outlive a dialog
// deleted while visible: the hideEvent override is no longer reached once the base destructors
// run.
VopaAlertDialog::~VopaAlertDialog() { delete m_barrier.data(); }

VopaAlertBarrier::VopaAlertBarrier(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("vopaAlertBarrier"));
    // Without a background of its own, the widget lets the window beneath show through its
    // translucent fill.
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
}

// Follows the size of the window it covers; the event itself goes on to the window as usual.
bool VopaAlertBarrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void VopaAlertBarrier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at an alpha of 138 out of 255, about 54 percent.
    p.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

QString VopaAlertDialog::titleText() const { return m_title->text(); }
QString VopaAlertDialog::bodyText() const { return m_text->text(); }

void VopaAlertDialog::closeEvent(QCloseEvent* event) {
    // Only an action closes the alert; a closing window takes the dialog with it as its child.
    event->ignore();
}

namespace {
QCoro::Task<int> showAlertDialog(VopaAlertDialog* dialog) {
    // Deletion is left to the end of this coroutine, so closing must not delete the dialog too.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<VopaAlertDialog> guard = dialog;
    // The wait is connected before open(), and isDone() is checked before awaiting: a signal that
    // has already been emitted would never resume the coroutine.
    auto wait = std::make_unique<AlertWait>(dialog);
    dialog->open();
    if (!wait->isDone())
        co_await qCoro(wait.get(), &AlertWait::done);
    const int result = wait->result();
    // The guard is null when the dialog was destroyed first. Otherwise deletion is deferred,
    // because the coroutine may be resumed from within the dialog's own finished signal.
    if (guard)
        guard->deleteLater();
    co_return result;
}
} // namespace

QCoro::Task<int> vopaShowAlert(QPointer<QWidget> context, QString title, QString text, QStringList actions) {
    // Without a context the parent is null, and the alert then also has no barrier.
    QWidget* parent = context ? context->window() : nullptr;
    co_return co_await showAlertDialog(new VopaAlertDialog(title, text, actions, parent));
}

QCoro::Task<int> vopaShowAlert(QPointer<QWidget> context, QString title, std::function<QWidget*(QWidget*)> content,
                               QStringList actions) {
    QWidget* parent = context ? context->window() : nullptr;
    auto* dialog = new VopaAlertDialog(title, QString(), actions, parent);
    if (content)
        dialog->addContent(content(dialog));
    co_return co_await showAlertDialog(dialog);
}

void installVopaWidgetSendDialogs() {
    // Static, because install() is given a bare pointer that has to stay valid after this function
    // returns.
    static WidgetSendDialogs dialogs;
    VopaSendDialogs::install(&dialogs);
}

void installVopaAlertPresenter() {
    setVopaAlertPresenter([](const QString& title, const QString& text, const QString& actionLabel,
                             std::function<void()> onClosed) {
        QWidget* root = currentScreenContext ? currentScreenContext->window() : QApplication::activeWindow();
        auto* dialog = new VopaAlertDialog(title, text, {actionLabel}, root);
        // Nobody awaits this dialog, so it deletes itself when done() closes it.
        dialog->setAttribute(Qt::WA_DeleteOnClose, true);
        for (auto* label : dialog->findChildren<QLabel*>())
            label->setFont(vopaFont(14, label->objectName() == QLatin1String("vopaAlertTitle") ? 700 : 400));
        // Runs once an action has been chosen. Deleting the dialog together with its window emits
        // no finished signal, so onClosed is not called then.
        QObject::connect(dialog, &QDialog::finished, dialog, [onClosed = std::move(onClosed)](int) {
            if (onClosed)
                onClosed();
        });
        dialog->open();
    });
}

#include "lib_vopa_alert_dialog.moc"
