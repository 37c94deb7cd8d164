#include "library_widgets/lib_vopa_bottom_sheet.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QCoroSignal>

#include <QDialog>
#include <QVBoxLayout>

namespace {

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

QCoro::Task<void> plainSheet(QPointer<QWidget> context, QWidget* content) {
    QWidget* window = context ? context->window() : nullptr;
    QPointer<QDialog> sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("VopaBottomSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    sheet->setWindowFlag(Qt::FramelessWindowHint);
    auto* v = new QVBoxLayout(sheet);
    v->setContentsMargins(0, 0, 0, 0);
    content->setParent(sheet);
    v->addWidget(content);
    if (window) {
        const QSize hint = sheet->sizeHint();
        const int w = std::min(window->width(), std::max(hint.width(), window->width()));
        const int h = std::min(window->height(), std::max(hint.height(), 200));
        sheet->resize(w, h);
        const QPoint origin = window->mapToGlobal(QPoint(0, window->height() - h));
        sheet->move(origin);
    }
    sheet->open();
    co_await qCoro(sheet.data(), &QObject::destroyed);
}

} // namespace

void setVopaBottomSheetPresenter(VopaBottomSheetPresenter p) { presenter() = std::move(p); }

QCoro::Task<void> showVopaBottomSheet(QPointer<QWidget> context, QWidget* content) {
    if (!content)
        co_return;
    if (const VopaBottomSheetPresenter& p = presenter())
        co_await p(context, content);
    else
        co_await plainSheet(context, content);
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
    openMediaViewer(context, *callerItems, index, std::move(msgcode));
}
