/*
 * Shows a widget as a bottom sheet and opens the media viewer, both through functions that other
 * code can install. The installed functions live in static slots that start empty. Without a
 * presenter the sheet is a VopaGeneralDialog; without a shared opener the viewer request goes on
 * with a copy of the list, and without the plain opener it ends as a log line.
 */
#include "library_widgets/lib_vopa_bottom_sheet.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_general_dialog.h"

#include <QCoroSignal>


namespace {

// A function-local static is built on first use, so a setter may run even during the start-up of
// other static objects.
VopaBottomSheetPresenter& presenter() {
    static VopaBottomSheetPresenter p;
    return p;
}

VopaMediaViewerOpener& viewerOpener() {
    static VopaMediaViewerOpener o;
    return o;
}

VopaMediaViewerSharedOpener& sharedOpener() {
    static VopaMediaViewerSharedOpener o;
    return o;
}

// The sheet slides up over the whole window above a transparent barrier that a tap does not
// dismiss; a quick pull down closes it.
QCoro::Task<void> slidingSheet(QPointer<QWidget> context, QWidget* content) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        // The caller gives the content away with the call, so with no window to show it in it is
        // deleted here rather than leaked.
        delete content;
        co_return;
    }
    VopaGeneralDialog::Options o;
    o.pullDownToClose = true;
    QPointer<VopaGeneralDialog> dialog = new VopaGeneralDialog(content, window, o);
    co_await VopaGeneralDialog::waitClosed(dialog);
}

} // namespace

void setVopaBottomSheetPresenter(VopaBottomSheetPresenter p) { presenter() = std::move(p); }

QCoro::Task<void> showVopaBottomSheet(QPointer<QWidget> context, QWidget* content) {
    if (!content)
        co_return;
    if (const VopaBottomSheetPresenter& p = presenter())
        co_await p(context, content);
    else
        co_await slidingSheet(context, content);
}

void setVopaMediaViewerOpener(VopaMediaViewerOpener o) { viewerOpener() = std::move(o); }

void openMediaViewer(QPointer<QWidget> context, QList<nlohmann::ordered_json> items, int index, QString msgcode) {
    if (const VopaMediaViewerOpener& o = viewerOpener()) {
        o(context, std::move(items), index, std::move(msgcode));
        return;
    }
    zorvDebugPrint(QStringLiteral("openMediaViewer: the media viewer is not built yet (") +
                   QString::number(items.size()) + QStringLiteral(" items, msgcode ") + msgcode + QLatin1Char(')'));
}

void setVopaMediaViewerSharedOpener(VopaMediaViewerSharedOpener o) { sharedOpener() = std::move(o); }

void openMediaViewer(QPointer<QWidget> context, QList<nlohmann::ordered_json>* callerItems, int index, QString msgcode) {
    if (!callerItems)
        return;
    if (const VopaMediaViewerSharedOpener& o = sharedOpener()) {
        o(context, callerItems, index, std::move(msgcode));
        return;
    }
    // Dereferencing copies the list, so changes made by this viewer do not reach the caller's own.
    openMediaViewer(context, *callerItems, index, std::move(msgcode));
}
