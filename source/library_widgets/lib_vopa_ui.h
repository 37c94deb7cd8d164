#pragma once

#include <QImage>

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_icons.h"
#include "platform/vopa_progress.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <QCoroTask>

// The screen most recently built or refreshed; code outside the screens shows its dialogs and
// snacks on it. Null before the first screen.
inline QPointer<QWidget> currentScreenContext;

// The text snack, the one global overlay. `offset` is (distance from the left edge, distance from
// the bottom edge) of the context's window. Completes when the snack is gone.
QCoro::Task<void> showVopaCommonTextSnack(QPointer<QWidget> context, QString text, QSizeF size, QPointF offset,
                                          QPointer<VopaCompleter> completer = {},
                                          QPointer<VopaProgressNotifier> progressNotifier = {});
// The check-icon snack, shown for 600 ms.
QCoro::Task<void> showVopaCommonSnack(QPointer<QWidget> context, QSizeF size, QPointF offset);
// Removes the snack in the global slot, if any.
void removeVopaSnackOverlay();
// The snack in the global slot (for screens and tests that need to know).
QWidget* vopaCurrentSnack();

// The box of the text snack.
class AnimatedIconOverlay : public QWidget {
    Q_OBJECT
public:
    AnimatedIconOverlay(const QString& text, QSizeF size, QPointer<VopaProgressNotifier> progress,
                        QWidget* parent);
    ~AnimatedIconOverlay() override;

    bool textPhase() const { return m_textPhase; }
    // "43%" for 0.421; empty when no ring is shown.
    QString percentText() const;
    bool showsCheckMark() const;
    bool showsRing() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void progressChanged();

    QString m_text;
    QPointer<VopaProgressNotifier> m_progress;
    bool m_textPhase = true;
};

// Installs the kit's overlay host, sound player, send dialogs and file dialogs for the code below
// the widgets.
void installVopaKitServices();

// A platform toast (long duration) at the given place, black text on white.
enum class VopaToastGravity { top, center, bottom };
void toastInfo(const QString& text, VopaToastGravity gravity = VopaToastGravity::bottom);

// The toolkit's snack message: a dark bar along the bottom of the context's window that stays the
// standard 4 s; a new one replaces the one shown.
void showVopaSnackMessage(QWidget* context, const QString& text);

// A Gaussian blur (three box passes) of `image` with `sigma` in both directions.
QImage vopaGaussianBlur(const QImage& image, double sigma);
// What lies behind `widget` in its window, blurred with `sigma`: the window drawn under the widget's
// rectangle without the widget itself. A null image when the widget has no parent.
QImage vopaBlurredBackdrop(QWidget* widget, double sigma);
// True while the widget's own backdrop is drawn: its paint then draws nothing.
bool vopaDrawsOwnBackdrop(const QWidget* widget);

// A centred activity spinner of radius 15 that spins while `animating`.
QWidget* whileProcessing(bool animating, QWidget* parent = nullptr);

// Phones only: both do nothing on Windows, Linux and macOS.
bool vopaIsPhonePlatform();
void selectionHaptic();
void vopaHeavyImpactHaptic();

// The platform's text scale (1.0 on the desktop unless set), and the capped factor of the box screens.
void setVopaPlatformTextScale(double factor);
double getTextScaleFactor(const QWidget* context = nullptr);

// The side spacer of kit rows: 16 px, or 8 px with `userSafeFrame`.
int vopaSideMargin(bool userSafeFrame = false);
QWidget* setSideDynamicMargin(bool userSafeFrame = false, QWidget* parent = nullptr);

// The 24-px spacer above the navigation bar on the desktop.
QWidget* top_blank_widget(QWidget* parent = nullptr);
// The zero-height top bar of screens that draw their own navigation bar.
QWidget* removedAppbar(QWidget* parent = nullptr);

// Shows `window` (a top-level window or the window of a widget) above the others and gives it the
// keyboard; where no window manager stacks new windows, a new one would stay behind its opener.
void vopaBringWindowToFront(QWidget* window);
