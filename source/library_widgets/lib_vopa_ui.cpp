/*
 * Shows the app's short-lived feedback (snack boxes, toasts, message bars, a spinner) and supplies
 * blurred backdrops, text scaling and small layout widgets. The two snack coroutines share one
 * slot: each empties it, puts its own box there, waits for a completer, a progress value or a
 * fixed time, and removes the box if the slot still holds it. A backdrop is rendered from the
 * widget's parent and siblings, blurred with box passes, and kept on the widget for its next
 * paint. installVopaKitServices connects the snack host and the other desktop services.
 */
#include "library_widgets/lib_vopa_ui.h"

#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_sound.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"
#include "platform/widgets/vopa_file_dialog_host.h"
#include "platform/widgets/vopa_file_picker_dialog.h"
#include "platform/widgets/vopa_simple_dialog_widget.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QVariant>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroSignal>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// The one global snack slot.
QPointer<QWidget>& snackSlot() {
    static QPointer<QWidget> slot;
    return slot;
}

// Places a snack box at (left, bottom) distances in its window.
void placeBox(QWidget* box, QWidget* window, QSizeF size, QPointF offset) {
    const int w = int(std::lround(size.width()));
    const int h = int(std::lround(size.height()));
    box->setFixedSize(w, h);
    // The y offset counts from the window's bottom edge to the box's bottom edge: in a window 800
    // high, a box 100 high with offset 50 goes to y 650.
    box->move(int(std::lround(offset.x())), window->height() - int(std::lround(offset.y())) - h);
}

// Resolves once the completer completes (or goes away) or the time-out passes.
class CompleterWait : public QObject {
    Q_OBJECT
public:
    CompleterWait(VopaCompleter* completer, int timeoutMs) {
        connect(completer, &VopaCompleter::completed, this, [this] { finish(true); });
        // A completer that goes away counts as in time, so no time-out is logged; the caller finds
        // its pointer null and reads no error from it.
        connect(completer, &QObject::destroyed, this, [this] { finish(true); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
        m_timer.start(timeoutMs);
    }
    bool isDone() const { return m_done; }
    bool intime() const { return m_intime; }

signals:
    void done();

private:
    void finish(bool intime) {
        if (m_done)
            return;
        m_done = true;
        m_intime = intime;
        m_timer.stop();
        emit done();
    }
    QTimer m_timer;
    bool m_done = false;
    bool m_intime = false;
};

// The check-icon snack's box.
class CheckSnackBox : public QWidget {
public:
    explicit CheckSnackBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("vopaCheckSnack")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double iconSize = std::min<double>(w, height());
        // Kept inside the box together with its shadow below it.
        const QRectF circle((w - iconSize) / 2 + iconSize * 0.18, (height() - iconSize) / 2 + iconSize * 0.1,
                            iconSize * 0.64, iconSize * 0.64);
        // One soft shadow under the icon (alpha 0x30, offset 0.15 of the width).
        for (int i = 6; i >= 1; --i) {
            // Six ellipses are laid over each other from largest to smallest, each with alpha 8
            // (0x30 / 6), so the shadow is darkest where all overlap and fades out over 0.09 of
            // the icon size.
            QColor shadow(0, 0, 0, 0x30 / 6);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            const double grow = i * iconSize * 0.015;
            p.drawEllipse(circle.translated(0, 0.08 * w).adjusted(-grow, -grow, grow, grow));
        }
        QPen pen(Qt::white, std::max(2.0, iconSize * 0.08));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        QPainterPath tick;
        tick.moveTo(circle.left() + circle.width() * 0.28, circle.top() + circle.height() * 0.52);
        tick.lineTo(circle.left() + circle.width() * 0.44, circle.top() + circle.height() * 0.68);
        tick.lineTo(circle.left() + circle.width() * 0.74, circle.top() + circle.height() * 0.36);
        p.drawPath(tick);
    }
    void mouseReleaseEvent(QMouseEvent*) override { removeVopaSnackOverlay(); }
};

QString errorText(const QString& error) { return error + QLatin1Char('\n') + QStringLiteral("showVopaCommonTextSnack"); }

// The overlay host for code below the widgets: shows on the most recent screen.
class KitSnackHost : public VopaSnackHost {
public:
    void showTextSnack(const QString& text, QSizeF size, QPointF offset, VopaProgressNotifier* progress,
                       VopaCompleter* completer) override {
        // The returned task is not awaited: the coroutine has run to its first wait when this
        // returns, and takes down its snack by itself later.
        showVopaCommonTextSnack(currentScreenContext, text, size, offset, completer, progress);
    }
    void removeSnack() override { removeVopaSnackOverlay(); }
    QSizeF screenSize() const override {
        if (QWidget* w = currentScreenContext.data())
            return QSizeF(w->window()->size());
        return {};
    }
};

} // namespace

void removeVopaSnackOverlay() {
    QPointer<QWidget>& slot = snackSlot();
    if (!slot) {
        slot = nullptr;
        return;
    }
    QWidget* entry = slot.data();
    const bool shown = !entry->isHidden();
    slot = nullptr;
    // Hidden at once, deleted later: the removal may come from the box's own tap.
    entry->hide();
    entry->deleteLater();
    if (shown)
        zorvDebugPrint(QStringLiteral("[GlobalSnack] 전역 오버레이 제거 완료"));
}

QWidget* vopaCurrentSnack() { return snackSlot().data(); }

AnimatedIconOverlay::AnimatedIconOverlay(const QString& text, QSizeF size, QPointer<VopaProgressNotifier> progress,
                                         QWidget* parent)
    : QWidget(parent), m_text(text), m_progress(std::move(progress)) {
    setObjectName(QStringLiteral("vopaTextSnack"));
    setAccessibleName(text);
    setFixedSize(size.toSize());
    // With a notifier the text stays until its value reaches 1.0; without one a timer ends the
    // text phase. The timer is bound to the box and does not fire once the box is gone.
    if (m_progress) {
        connect(m_progress.data(), &VopaProgressNotifier::valueChanged, this, [this] { progressChanged(); });
    } else {
        QTimer::singleShot(VopaTiming::ms("snack.textPhase", 500), this, [this] {
            m_textPhase = false;
            update();
        });
    }
}

AnimatedIconOverlay::~AnimatedIconOverlay() {
    // A box that goes with its window takes only itself out of the slot.
    if (snackSlot().data() == this)
        snackSlot() = nullptr;
}

void AnimatedIconOverlay::progressChanged() {
    // The text phase ends for good: if the value falls below 1.0 again the ring comes back, but
    // the text does not.
    if (m_progress && m_progress->value() >= 1.0)
        m_textPhase = false;
    update();
}

bool AnimatedIconOverlay::showsRing() const { return m_progress && m_progress->value() < 1.0; }

// A notifier that goes away before 1.0 leaves m_textPhase true, so neither ring nor tick is drawn
// and just the text remains.
bool AnimatedIconOverlay::showsCheckMark() const {
    return (!m_progress || m_progress->value() >= 1.0) && !m_textPhase;
}

QString AnimatedIconOverlay::percentText() const {
    if (!showsRing())
        return {};
    // Rounded up, so progress just above zero shows 1%, and 0.995 already shows 100% while the
    // ring is still open.
    return QString::number(int(std::ceil(m_progress->value() * 100.0))) + QLatin1Char('%');
}

void AnimatedIconOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    p.setPen(Qt::NoPen);
    p.setBrush(vopaArgb(0x80000000));
    p.drawRoundedRect(QRectF(rect()), 16, 16);

    const QFont font = vopaFont(14, 500);
    const QFontMetricsF fm(font);
    // The parts of the centred column, top to bottom.
    const double textH = m_textPhase ? fm.height() : 0;
    const double checkH = showsCheckMark() ? 0.45 * w : 0;
    const double ringH = showsRing() ? 0.35 * w + fm.height() : 0;
    double y = (height() - (textH + checkH + ringH)) / 2;
    p.setFont(font);
    if (m_textPhase) {
        p.setPen(Qt::white);
        p.drawText(QRectF(0, y, w, textH), Qt::AlignCenter, fm.elidedText(m_text, Qt::ElideRight, w - 8));
        y += textH;
    }
    if (showsCheckMark()) {
        const double s = 0.35 * w;
        const QRectF box((w - s) / 2, y + (0.45 * w - s) / 2, s, s);
        QPen pen(Qt::white, std::max(2.0, s * 0.12));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath tick;
        tick.moveTo(box.left() + s * 0.12, box.top() + s * 0.55);
        tick.lineTo(box.left() + s * 0.4, box.top() + s * 0.82);
        tick.lineTo(box.left() + s * 0.9, box.top() + s * 0.2);
        p.drawPath(tick);
        y += checkH;
    }
    if (showsRing()) {
        const double s = 0.35 * w;
        // The pen is 5 wide and centred on the outline, so an inset of 2.5 keeps the whole stroke
        // inside the square.
        const QRectF ring((w - s) / 2 + 2.5, y + 2.5, s - 5, s - 5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(vopaArgb(0xFFE0E0E0), 5));
        p.drawEllipse(ring);
        p.setPen(QPen(vopaArgb(0xFF2196F3), 5));
        const double v = std::clamp(m_progress->value(), 0.0, 1.0);
        // Angles are in sixteenths of a degree, with zero at three o'clock and positive values
        // counterclockwise: the arc starts at the top, and a progress of 0.25 gives -1440, a
        // quarter turn clockwise.
        p.drawArc(ring, 90 * 16, -int(std::lround(v * 360 * 16)));
        y += s;
        p.setPen(Qt::white);
        p.drawText(QRectF(0, y, w, fm.height()), Qt::AlignCenter, percentText());
    }
}

void AnimatedIconOverlay::mouseReleaseEvent(QMouseEvent*) { removeVopaSnackOverlay(); }

// Replaces the current snack with a text box and keeps it until the work it stands for ends. A
// completer alone decides when both it and a notifier are given; the notifier then just feeds the
// drawing. Without either, a fixed time is waited. The arguments are copies or guarded pointers
// because the screen, the completer and the notifier can go away while the coroutine is suspended.
QCoro::Task<void> showVopaCommonTextSnack(QPointer<QWidget> context, QString text, QSizeF size, QPointF offset,
                                          QPointer<VopaCompleter> completer,
                                          QPointer<VopaProgressNotifier> progressNotifier) {
    if (!context) {
        removeVopaSnackOverlay();
        co_return;
    }
    removeVopaSnackOverlay();
    QWidget* window = context->window();
    auto* box = new AnimatedIconOverlay(text, size, progressNotifier, window);
    placeBox(box, window, size, offset);
    snackSlot() = box;
    box->show();
    box->raise();
    QPointer<QWidget> mine = box;
    vopaHeavyImpactHaptic();

    QString failure;
    if (completer) {
        if (!completer->isCompleted()) {
            auto wait = std::make_unique<CompleterWait>(completer.data(), VopaTiming::ms("snack.completerTimeout", 10000));
            if (!wait->isDone())
                co_await qCoro(wait.get(), &CompleterWait::done);
            if (!wait->intime())
                zorvDebugPrint(QStringLiteral("[Snack] completer 타임아웃 발생"));
        }
        if (completer && completer->hasError())
            failure = completer->error();
    } else if (progressNotifier) {
        const VopaClock& clock = VopaClock::instance();
        const qint64 start = clock.nowMs();
        qint64 lastChange = start;
        double last = progressNotifier->value();
        const int poll = VopaTiming::ms("snack.progressPoll", 100);
        const qint64 stall = VopaTiming::ms("snack.progressStall", 3000);
        const qint64 total = VopaTiming::ms("snack.progressTotal", 10000);
        // Polls until the value reaches 1.0, the notifier goes away, the value stops changing or
        // the total time is used up. With the default times, a value last seen to change at 2000
        // ms ends the wait at the first poll later than 5000 ms; one that keeps moving is cut off
        // after 10000 ms.
        while (progressNotifier && progressNotifier->value() < 1.0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(poll));
            if (!progressNotifier)
                break;
            // One reading of the clock per poll.
            const qint64 now = VopaClock::instance().nowMs();
            const double value = progressNotifier->value();
            if (value != last) {
                last = value;
                lastChange = now;
            }
            if (now - lastChange > stall) {
                zorvDebugPrint(QStringLiteral("[Snack] progressNotifier 3초 이상 멈춤 - 강제 종료"));
                break;
            }
            if (now - start > total) {
                zorvDebugPrint(QStringLiteral("[Snack] progressNotifier 전체 타임아웃 발생"));
                break;
            }
        }
    } else {
        co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms("snack.hold", 600)));
    }
    if (!failure.isEmpty())
        zorvDebugPrint(QStringLiteral("[SnackBar 예외 발생] ") + errorText(failure));
    // Only this call's own snack: a newer one belongs to its own caller.
    if (mine && snackSlot().data() == mine.data())
        removeVopaSnackOverlay();
}

// Shares the slot with the text snack, so either kind replaces the other. The box can be tapped
// away or go with its window during the hold, hence the guarded pointer.
QCoro::Task<void> showVopaCommonSnack(QPointer<QWidget> context, QSizeF size, QPointF offset) {
    if (!context) {
        removeVopaSnackOverlay();
        co_return;
    }
    removeVopaSnackOverlay();
    QWidget* window = context->window();
    auto* box = new CheckSnackBox(window);
    placeBox(box, window, size, offset);
    snackSlot() = box;
    box->show();
    box->raise();
    QPointer<QWidget> mine = box;
    vopaHeavyImpactHaptic();
    co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms("snack.checkHold", 600)));
    if (mine && snackSlot().data() == mine.data())
        removeVopaSnackOverlay();
}

void installVopaKitServices() {
    // Static, because a pointer to it is handed over and must stay valid after this function
    // returns.
    static KitSnackHost host;
    VopaSnackHost::install(&host);
    installVopaDesktopSound();
    installVopaWidgetSendDialogs();
    installVopaFileDialogHost();
    installVopaFilePickerDialog();
    installVopaAlertPresenter();
    installVopaSimpleDialogHost();
}

// Shows on the active window, or on the window of the current screen when no window is active.
// Toasts do not use the snack slot, so several can be on screen at once.
void toastInfo(const QString& text, VopaToastGravity gravity) {
    QWidget* window = QApplication::activeWindow();
    if (!window && currentScreenContext)
        window = currentScreenContext->window();
    if (!window) {
        zorvDebugPrint(text, QStringLiteral("toastInfo() no window:"));
        return;
    }
    auto* toast = new QLabel(text, window);
    toast->setObjectName(QStringLiteral("vopaToast"));
    toast->setFont(vopaFont(14));
    toast->setWordWrap(true);
    toast->setAlignment(Qt::AlignCenter);
    toast->setStyleSheet(QStringLiteral(
        "QLabel{background:white;color:black;border:1px solid #DDDDDD;border-radius:8px;padding:8px 14px;}"));
    toast->setMaximumWidth(std::max(120, window->width() - 48));
    // The size must be settled before the position is computed from it. In a window 800 high a
    // toast 40 high lands at y 696, or at 380 when centred.
    toast->adjustSize();
    const int x = (window->width() - toast->width()) / 2;
    int y = window->height() - toast->height() - 64;
    if (gravity == VopaToastGravity::top)
        y = 64;
    else if (gravity == VopaToastGravity::center)
        y = (window->height() - toast->height()) / 2;
    toast->move(x, y);
    toast->show();
    toast->raise();
    QTimer::singleShot(VopaTiming::ms("toast.long", 3500), toast, &QObject::deleteLater);
}

namespace {

// floor(sum / n) for every sum a box of n pixels can give, by a multiply: exact while sum < 2^32 / n.
struct BoxAverage {
    // For n = 5, m is 858993460: a sum of 1275 gives 255 and 1274 gives 254, as the division
    // would. The product needs 64 bits, hence the widening before the multiply.
    explicit BoxAverage(int n) : m((quint64(1) << 32) / quint64(n) + 1) {}
    uint operator()(uint sum) const { return uint((quint64(sum) * m) >> 32); }
    quint64 m;
};

// One box pass of width 2r+1 along the rows of premultiplied ARGB pixels, the edge pixels repeated
// beyond the ends.
void boxPassRows(QImage& img, int r) {
    const int w = img.width();
    const BoxAverage average(2 * r + 1);
    // Holds r + 1 copies of the left edge, the w pixels and r + 1 copies of the right edge. The
    // copy is needed because row is overwritten while later windows still need its old pixels.
    std::vector<QRgb> line(size_t(w + 2 * r + 2));
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line.begin(), line.begin() + r + 1, row[0]);
        std::copy(row, row + w, line.begin() + r + 1);
        std::fill(line.begin() + r + 1 + w, line.end(), row[w - 1]);
        // line[r + 1 + i] is pixel i.
        uint sum[4] = {0, 0, 0, 0};
        for (int i = 1; i <= 2 * r + 1; ++i) {
            const QRgb c = line[size_t(i)];
            sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
        }
        // Slides the window by one pixel a step. With r = 1, pixel 0 averages line[1] to line[3];
        // moving to pixel 1 adds line[4] and drops line[1], so the cost per pixel does not grow
        // with r.
        for (int i = 0; i < w; ++i) {
            row[i] = qRgba(int(average(sum[1])), int(average(sum[2])), int(average(sum[3])), int(average(sum[0])));
            const QRgb in = line[size_t(i + 2 * r + 2)];
            const QRgb gone = line[size_t(i + 1)];
            // A difference can be negative; unsigned arithmetic wraps around and the sum still
            // ends at the right value, since the true sum is not below zero.
            sum[0] += qAlpha(in) - qAlpha(gone), sum[1] += qRed(in) - qRed(gone);
            sum[2] += qGreen(in) - qGreen(gone), sum[3] += qBlue(in) - qBlue(gone);
        }
    }
}

// The same down the columns, all columns at once row by row so that memory is read in order.
void boxPassColumns(QImage& img, int r) {
    const int w = img.width();
    const int h = img.height();
    const BoxAverage average(2 * r + 1);
    // A deep copy, since rows above the current one are already overwritten in img but still have
    // to leave the window with their old values.
    const QImage source = img.copy();
    // Rows beyond the top or bottom repeat the edge row: with r = 2 the first window takes row 0
    // three times, then rows 1 and 2.
    const auto rowAt = [&](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(std::clamp(y, 0, h - 1))); };
    std::vector<uint> sum(size_t(4 * w), 0);
    for (int y = -r; y <= r; ++y) {
        const QRgb* in = rowAt(y);
        for (int x = 0; x < w; ++x) {
            sum[size_t(4 * x)] += qAlpha(in[x]), sum[size_t(4 * x + 1)] += qRed(in[x]);
            sum[size_t(4 * x + 2)] += qGreen(in[x]), sum[size_t(4 * x + 3)] += qBlue(in[x]);
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        const QRgb* in = rowAt(y + r + 1);
        const QRgb* gone = rowAt(y - r);
        for (int x = 0; x < w; ++x) {
            uint* s = &sum[size_t(4 * x)];
            out[x] = qRgba(int(average(s[1])), int(average(s[2])), int(average(s[3])), int(average(s[0])));
            s[0] += qAlpha(in[x]) - qAlpha(gone[x]), s[1] += qRed(in[x]) - qRed(gone[x]);
            s[2] += qGreen(in[x]) - qGreen(gone[x]), s[3] += qBlue(in[x]) - qBlue(gone[x]);
        }
    }
}

// Widgets whose backdrop is being drawn leave themselves out of it.
QSet<const QWidget*>& backdropGrabs() {
    static QSet<const QWidget*> grabs;
    return grabs;
}

// A plain QWidget draws nothing but its background, so behind a child that no sibling overlaps
// lies one opaque colour, and a blur of one colour is that colour: nothing needs drawing or
// blurring. None when the parent may draw more (any subclass, a style, a pattern, translucency).
std::optional<QColor> plainBackdropColor(const QWidget* parent, const QWidget* widget, const QRect& area) {
    if (typeid(*parent) != typeid(QWidget) || parent->testAttribute(Qt::WA_StyledBackground) ||
        parent->testAttribute(Qt::WA_NoSystemBackground) || parent->testAttribute(Qt::WA_TranslucentBackground) ||
        parent->graphicsEffect())
        return std::nullopt;
    const QBrush window = parent->palette().brush(QPalette::Window);
    const QBrush fill = parent->palette().brush(parent->backgroundRole());
    // A parent that fills itself does so with the brush of its background role; if that is not the
    // Window colour, the colour returned below would be wrong.
    if (window.style() != Qt::SolidPattern || !window.isOpaque() ||
        (parent->autoFillBackground() && (fill.style() != Qt::SolidPattern || fill.color() != window.color())))
        return std::nullopt;
    for (const QObject* o : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(o);
        if (sibling && sibling != widget && sibling->isVisible() && !sibling->isWindow() &&
            sibling->geometry().intersects(area))
            return std::nullopt;
    }
    return window.color();
}

} // namespace

QImage vopaGaussianBlur(const QImage& image, double sigma) {
    // Premultiplied, so the colour of transparent pixels does not bleed into the averages. The
    // caller's image stays as it was, also when the format already matches, because writing
    // detaches the shared pixels.
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || img.isNull())
        return img;
    // Three box passes of these widths approximate the Gaussian of this sigma.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    // A box needs an odd width to have a centre pixel. For sigma 4 the ideal is 8.06, so the
    // widths are 7 and 9; m is 1.5, rounded to 2, and the passes run at 7, 7 and 9, with radii 3,
    // 3 and 4.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const int m = int(std::lround((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0)));
    for (int pass = 0; pass < 3; ++pass) {
        const int r = ((pass < m ? lower : upper) - 1) / 2;
        boxPassRows(img, r);
        boxPassColumns(img, r);
    }
    return img;
}

// Gives the blurred surroundings of the widget within its own rectangle, at device resolution. A
// plain parent takes the short way with one colour; otherwise the parent and siblings are rendered
// into an image. Both ways keep their result in the same widget property, and the key property
// tells them apart: it is unset for a one-colour image.
QImage vopaBlurredBackdrop(QWidget* widget, double sigma) {
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    // The last test breaks a loop: rendering a sibling that has a backdrop of its own can paint
    // this widget again, which would then ask for its backdrop once more and gets an empty image
    // here.
    if (!parent || widget->size().isEmpty() || backdropGrabs().contains(widget))
        return {};
    const double dpr = widget->devicePixelRatioF();
    const QRect area = widget->geometry();
    if (const std::optional<QColor> plain = plainBackdropColor(parent, widget, area)) {
        // A bar repaints with every scroll step of what it floats over: the one-colour image is kept.
        const QImage cached = widget->property("_vopaBackdrop").value<QImage>();
        // Without a key the kept image is of one colour, so comparing its first pixel compares all
        // of it.
        if (!widget->property("_vopaBackdropKey").isValid() && cached.size() == widget->size() * dpr &&
            cached.devicePixelRatio() == dpr && cached.pixel(0, 0) == plain->rgba())
            return cached;
        QImage one(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        one.setDevicePixelRatio(dpr);
        one.fill(*plain);
        // An invalid value removes the property, so the blur path cannot take this image for an
        // earlier blur.
        widget->setProperty("_vopaBackdropKey", QVariant());
        widget->setProperty("_vopaBackdrop", QVariant::fromValue(one));
        return one;
    }
    QImage behind(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    behind.setDevicePixelRatio(dpr);
    behind.fill(Qt::transparent);
    // Has to be paired with the remove below: a return in between would leave the widget with
    // empty backdrops from then on.
    backdropGrabs().insert(widget);
    // The parent's own drawing, then the siblings that lie under the widget, without the widget
    // and its children.
    parent->render(&behind, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    for (QObject* o : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(o);
        if (!sibling || sibling == widget || !sibling->isVisible() || sibling->isWindow() || !sibling->geometry().intersects(area))
            continue;
        const QRect part = sibling->geometry().intersected(area);
        // The offset is in the image, the region in the sibling's own coordinates. For an area at
        // (0, 100) sized 400 by 50 and a sibling at (20, 120) sized 100 by 100, the part is 100 by
        // 30; it is drawn at (20, 20) from the sibling's (0, 0).
        sibling->render(&behind, part.topLeft() - area.topLeft(), QRegion(part.translated(-sibling->pos())),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    backdropGrabs().remove(widget);
    // A bar over a list repaints with every scroll step, mostly over the same pixels: the last
    // blur is kept on the widget and reused while what lies behind is unchanged.
    const qulonglong key = qHashBits(behind.constBits(), size_t(behind.sizeInBytes()), size_t(std::lround(sigma * 1000)));
    const QVariant kept = widget->property("_vopaBackdropKey");
    if (kept.isValid() && kept.toULongLong() == key) {
        const QImage cached = widget->property("_vopaBackdrop").value<QImage>();
        if (cached.size() == behind.size())
            return cached;
    }
    // The image is in device pixels: a sigma of 10 at a ratio of 2 is blurred with 20.
    QImage blurred = vopaGaussianBlur(behind, sigma * dpr);
    blurred.setDevicePixelRatio(dpr);
    widget->setProperty("_vopaBackdropKey", QVariant::fromValue(key));
    widget->setProperty("_vopaBackdrop", QVariant::fromValue(blurred));
    return blurred;
}

bool vopaDrawsOwnBackdrop(const QWidget* widget) { return backdropGrabs().contains(widget); }

void showVopaSnackMessage(QWidget* context, const QString& text) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        zorvDebugPrint(text, QStringLiteral("showVopaSnackMessage() no window:"));
        return;
    }
    static QPointer<QLabel> shown;
    // One message at a time: the earlier bar goes at once, and its pending timer with it. The
    // guarded pointer is null when the bar has already been deleted, and deleting null does
    // nothing.
    delete shown.data();
    auto* bar = new QLabel(text, window);
    shown = bar;
    bar->setObjectName(QStringLiteral("vopaSnackMessage"));
    bar->setTextFormat(Qt::PlainText);
    bar->setFont(vopaFont(14));
    bar->setWordWrap(true);
    bar->setStyleSheet(QStringLiteral("QLabel{background:#323232;color:white;border-radius:4px;padding:14px 16px;}"));
    const int width = std::min(window->width() - 16, 600);
    bar->setFixedWidth(std::max(120, width));
    // Wrapped text gets its height from the width, so the font, style and width have to be set
    // before this.
    bar->setFixedHeight(bar->heightForWidth(bar->width()));
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - 8);
    bar->show();
    bar->raise();
    QTimer::singleShot(VopaTiming::ms("snackMessage.hold", 4000), bar, &QObject::deleteLater);
}

namespace {

// Eight bars in a circle, with a bright one that moves on by one bar per timer tick; without
// animation the timer is not started and the picture stands still.
class ActivitySpinner : public QWidget {
public:
    ActivitySpinner(bool animating, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("vopaSpinner"));
        setFixedSize(30, 30);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 8;
            update();
        });
        if (animating)
            m_timer.start(VopaTiming::ms("spinner.step", 100));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < 8; ++i) {
            // How many steps ago the bar was the bright one; the + 8 keeps the remainder from
            // going negative. At step 3, bar 3 has age 0 and full alpha, bar 2 has 0.9 and bar 4,
            // with age 7, has 0.3.
            const int age = (m_step - i + 8) % 8;
            QColor c(0x99, 0x99, 0x99);
            c.setAlphaF(1.0 - age * 0.1);
            QPen pen(c, 3);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(QPointF(0, -8), QPointF(0, -14));
            p.rotate(45);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

double& platformTextScale() {
    static double f = 1.0;
    return f;
}

} // namespace

QWidget* whileProcessing(bool animating, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("whileProcessing"));
    auto* lay = new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new ActivitySpinner(animating, holder), 0, Qt::AlignCenter);
    return holder;
}

bool vopaIsPhonePlatform() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

// No haptic engine on the desktop; phone builds wire theirs here.
void selectionHaptic() {}
void vopaHeavyImpactHaptic() {}

// Zero and negative factors fall back to 1.0, so getTextScaleFactor gives a positive number.
void setVopaPlatformTextScale(double factor) { platformTextScale() = factor > 0 ? factor : 1.0; }

// Enlargement is capped: 1.5 gives 1.2, while 0.8 is passed on as it is. The widget is not
// consulted.
double getTextScaleFactor(const QWidget*) { return std::min(platformTextScale(), 1.2); }

int vopaSideMargin(bool userSafeFrame) { return userSafeFrame ? 8 : 16; }

QWidget* setSideDynamicMargin(bool userSafeFrame, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedWidth(vopaSideMargin(userSafeFrame));
    w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    return w;
}

QWidget* top_blank_widget(QWidget* parent) {
    auto* w = new QLabel(QStringLiteral("기다려라 그리고 희망을 가져라. - 몬테크리스토 백작"), parent);
    w->setObjectName(QStringLiteral("top_blank_widget"));
    w->setFixedHeight(24);
    QFont f = vopaFont(12, 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    w->setFont(f);
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, vopaArgb(0x01000000));
    w->setPalette(pal);
    return w;
}

QWidget* removedAppbar(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("removedAppbar"));
    w->setFixedHeight(0);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    return w;
}

#include "lib_vopa_ui.moc"

void vopaBringWindowToFront(QWidget* window) {
    QWidget* top = window ? window->window() : nullptr;
    if (!top)
        return;
    // show() alone would leave a minimised window minimised.
    if (top->isMinimized())
        top->showNormal();
    else
        top->show();
    top->raise();
    top->activateWindow();
}
