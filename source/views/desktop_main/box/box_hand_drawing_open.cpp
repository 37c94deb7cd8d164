/*
 * Opens two drawing tools for a box given by its code: a sketch window over a page of its PDF, and
 * a signature panel for its first signature item. Both find the box, make it the current document
 * of the store, and then build their widget. The work is done in coroutines, so the main window
 * may disappear at any wait and is tested again before it is used. Each refusal ends in false with
 * one debug line, while a vanished window ends in false silently.
 */
#include "views/desktop_main/box/box_hand_drawing_open.h"

#include "lib_data/file_url.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/transfer_helper.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_user.h"
#include "views/desktop_main/box/box_painting_view.h"
#include "views/desktop_main/box/sinature_pannel.h"
#include "vopa_provider_tree.h"

#include <QPainter>
#include <QPdfDocument>
#include <QVBoxLayout>

namespace box_hand_drawing {
namespace {

using Json = nlohmann::ordered_json;

// Returns false so that a caller can log and leave in a single co_return.
bool refuse(const QString& why) {
    zorvDebugPrint(why, QStringLiteral("hand drawing:"));
    return false;
}

// Prefers the store of the provider tree the window belongs to, so that the new widget and the
// window share one; the global instance serves windows outside a tree.
BOX_INTERFACE_PROVIDER& boxStore(QWidget* window) {
    const VopaProviderTree* tree = VopaProviderTree::of(window);
    return tree ? tree->box() : BOX_INTERFACE_INSTANCE;
}

} // namespace

// The box from the own pool, else from the server.
QCoro::Task<BoxMainPtr> findBox(QString boxcode) {
    // A pooled box is returned without asking the server.
    if (BoxMainPtr pooled = BOX_INTERFACE_INSTANCE.findPooledBox(boxcode))
        co_return pooled;
    const User me = VopaUserDirectory::instance().signedInUser();
    HttpBoxHelper helper;
    const std::optional<QList<BoxMainPtr>> found = co_await helper.fetchBoxByCode(boxcode, me.groupCode, me.userCode);
    // A failed request and an empty answer both come out as null.
    co_return found && !found->isEmpty() ? found->first() : nullptr;
}

// One page of the box's PDF, 1280 pixels wide as the pages are laid out.
QCoro::Task<QImage> renderPage(BoxMainPtr box, int page) {
    // Every failure in this function is returned as a null image, which the caller tests with
    // isNull.
    if (!box->canvas || !box->canvas->hashcode)
        co_return QImage();
    const QString url = file_url::attachmentUrl(u"DOCUMENT", *box->canvas->hashcode);
    const QString name = box->canvas->filename.value_or(QStringLiteral("document.pdf"));
    const std::optional<ZorvFileData> file = co_await downloadAndSaveFile_with_Caching2(url, name);
    if (!file)
        co_return QImage();
    QPdfDocument pdf;
    // page counts from 1 and QPdfDocument from 0, hence the range test here and the page - 1
    // below.
    if (pdf.load(file->response.requestPath) != QPdfDocument::Error::None || page < 1 || page > pdf.pageCount())
        co_return QImage();
    const QSizeF points = pdf.pagePointSize(page - 1);
    // The height follows the page's proportions: a page of 595 by 842 points becomes 1280 by 1811,
    // the fraction being cut off.
    const QSize size(1280, int(1280 * points.height() / points.width()));
    QImage rendered = pdf.render(page - 1, size);
    // The page on white, as a viewer shows it.
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // image any more when it is returned.
    QPainter(&out).drawImage(0, 0, rendered);
    co_return out;
}

QCoro::Task<bool> openSketchPainter(QPointer<QWidget> window, QString boxcode, QString rescode, int page) {
    const BoxMainPtr box = co_await findBox(boxcode);
    if (!window)
        co_return false;
    if (!box)
        co_return refuse(QStringLiteral("no box ") + boxcode);
    const QList<BoxUserResponsePtr> responses = co_await box->getResponses(false, false);
    BoxUserResponsePtr response;
    // There is no break, so with a repeated rescode the last response wins.
    for (const BoxUserResponsePtr& r : responses)
        if (r && r->rescode == rescode)
            response = r;
    if (!response)
        co_return refuse(QStringLiteral("no response ") + rescode + QStringLiteral(" to ") + boxcode);
    const QImage background = co_await renderPage(box, page);
    // Covers the waits for the responses and for the page, as window was not touched between them.
    if (!window)
        co_return false;
    if (background.isNull())
        co_return refuse(QStringLiteral("page %1 of box %2 not rendered").arg(page).arg(boxcode));

    BOX_INTERFACE_PROVIDER& store = boxStore(window);
    // Document, background and painting mode are set before the painter is created, so it finds
    // them in place from its first moment.
    store.setDocument(box, false, false);
    BOX_PAINTING_PROVIDER& painting = BOX_PAINTING_PROVIDER::instance();
    painting.setBackgroundImage(background);
    store.setPaintingModeFlag(true);

    // Its own window over the main one, in the same provider tree.
    auto* frame = new QWidget(window, Qt::Window);
    frame->setObjectName(QStringLiteral("sketchWindow"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(box->title + QStringLiteral(" - 스케치 (페이지 %1)").arg(page));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BoxSketchPainter(page, response, frame));
    // The background belongs to the shared painting provider, not to the window, so it has to be
    // taken out when the window goes or it would remain for the next user of the provider.
    QObject::connect(frame, &QObject::destroyed, &painting, [&painting] { painting.setBackgroundImage(std::nullopt); });
    frame->resize(900, 900);
    frame->show();
    co_return true;
}

QCoro::Task<bool> openSignaturePanel(QPointer<QWidget> window, QString boxcode) {
    const BoxMainPtr box = co_await findBox(boxcode);
    if (!window)
        co_return false;
    if (!box)
        co_return refuse(QStringLiteral("no box ") + boxcode);
    BOX_INTERFACE_PROVIDER& store = boxStore(window);
    store.setDocument(box, false, false);
    MovableBoxDataPtr item;
    const Json& contents = *store.boxDocument->contents;
    for (const Json& map : contents) {
        // The records are loaded only once the contents prove to hold a signature, and the outer
        // loop then ends, so loadBoxData runs at most once.
        if (!map.is_object() || map.value("type", std::string()) != "signature")
            continue;
        store.loadBoxData(std::nullopt, contents, true);
        for (const MovableBoxDataPtr& record : store.boxes)
            if (record && record->type == QLatin1String("signature")) {
                item = record;
                break;
            }
        break;
    }
    // Besides a missing item this refuses a height of zero or less, because the panel's proportion
    // is width / height: 300 by 100 gives 3.
    if (!item || !(item->height > 0))
        co_return refuse(QStringLiteral("no signature item in box ") + boxcode);

    // The holders live as long as the panel; the signed value goes into the item's record.
    auto* svg = new VopaTextHolder();
    auto* image = new VopaBytesHolder(svg);
    auto* fit = new VopaBytesHolder(svg);
    // The saved signature is put in before the handler is connected, so loading it does not count
    // as a change.
    if (item->value.is_string())
        svg->setValue(QString::fromStdString(item->value.get<std::string>()));
    // The handler holds item by value, so the record stays available for as long as the connection
    // does. A cleared signature is stored as JSON null, not as an empty string.
    QObject::connect(svg, &VopaChangeNotifier::changed, svg, [svg, item] {
        item->value = svg->value() ? Json(svg->value()->toStdString()) : Json();
        zorvDebugPrint(QStringLiteral("signature of \"%1\": %2").arg(item->name,
                       svg->value() ? QStringLiteral("%1 bytes of SVG").arg(svg->value()->toUtf8().size()) : QStringLiteral("none")));
    });
    auto* panel = new SignaturePanel(svg, image, fit, item->width / item->height, window);
    // Ties the holder to the panel, which deletes itself on close and takes the holder along.
    svg->setParent(panel);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->open();
    co_return true;
}

} // namespace box_hand_drawing
