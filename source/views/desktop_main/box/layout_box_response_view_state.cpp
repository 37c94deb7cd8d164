/*
 * Drives the screen of one box response: it opens the box's PDF, lays the response's values over
 * the items, and saves, submits, sends or exports the result. The free functions hold the rules on
 * plain data; the state object applies them to the shared BOX_INTERFACE store. initState() fills
 * the store and queues load(), which goes through openDocument() and updatePdfDocument() before it
 * loads the items. The page itself belongs to pageFrame: pushFlags() copies flags into it and
 * pullPage() copies its page data back. Coroutines hold a QPointer and test m_disposed, because
 * the view can go away during a wait.
 */
#include "views/desktop_main/box/layout_box_response_view_state.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_export.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Gives null both for a non-object and for a missing key, while a key holding JSON null gives a
// valid pointer to that null. The pointer leads into the map itself, so it must not be kept across
// a change to the map.
const Json* member(const Json& map, const char* key) {
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// Two records are the same place only if page, index and parent index are present in both and
// equal. A record lacking one of the keys matches nothing, not even another record lacking the
// same key. The comparison is by JSON value, so a number 2 and a string "2" differ.
bool samePlace(const Json& item, const Json& entry) {
    for (const char* key : {"pageindex", "index", "parentindex"}) {
        const Json* a = member(item, key);
        const Json* b = member(entry, key);
        if (!a || !b || *a != *b)
            return false;
    }
    return true;
}

// When several entries name the same place, the first one in the array wins. The result points
// into the entries and lasts only as long as they stay unchanged.
const Json* firstEntryFor(const Json& place, const Json& entries) {
    if (!entries.is_array())
        return nullptr;
    for (const Json& entry : entries)
        if (samePlace(place, entry))
            return &entry;
    return nullptr;
}

// Puts the three key fields of an item object into JSON, so that samePlace() can serve both items
// held as JSON and items held as objects.
Json placeOf(const MovableBoxData& item) {
    Json place = Json::object();
    place["pageindex"] = item.pageindex;
    place["index"] = item.index;
    place["parentindex"] = item.parentindex;
    return place;
}

// Works on its own copy of the list, so the caller's order stays as it was, though the items
// themselves are shared. Nulls go first because the comparison dereferences both sides. The stable
// sort keeps items with an equal index in the order they came in.
QList<MovableBoxDataPtr> sortedByIndex(QList<MovableBoxDataPtr> items) {
    items.removeAll(nullptr);
    std::stable_sort(items.begin(), items.end(),
                     [](const MovableBoxDataPtr& a, const MovableBoxDataPtr& b) { return a->index < b->index; });
    return items;
}

// A child holding nothing; a list's placeholder entry counts as nothing.
bool childEmpty(const MovableBoxData& item) {
    // Only JSON null and the "..." of a list count as nothing: a text child holding an empty
    // string is taken as filled.
    return item.value.is_null() || (item.type == QLatin1String("list") && item.value.is_string() &&
                                    item.value.get_ref<const std::string&>() == "...");
}

// The two statuses a save moves a response to. A response in the done status is refused further
// editing by onRespondOrSave() and gets no respond or save entry in the menu.
const QString kWorking = QStringLiteral("WORKING");
const QString kDone = QStringLiteral("DONE");

} // namespace

// ---- rules

void boxOverrideValues(Json& contents, const Json& entries) {
    if (!contents.is_array())
        return;
    for (Json& item : contents) {
        if (!item.is_object())
            continue;
        // An item without an entry keeps the value it has. An entry without a "value" key is
        // different: it sets the item's value to null.
        if (const Json* entry = firstEntryFor(item, entries)) {
            const Json* value = member(*entry, "value");
            item["value"] = value ? *value : Json();
        }
    }
}

// The same rule for item objects. The sorted list is a copy, but it shares its items with the
// caller's list, so the new values show up there.
void boxOverrideValues(const QList<MovableBoxDataPtr>& items, const Json& entries) {
    for (const MovableBoxDataPtr& item : sortedByIndex(items))
        if (const Json* entry = firstEntryFor(placeOf(*item), entries)) {
            const Json* value = member(*entry, "value");
            item->value = value ? *value : Json();
        }
}

// Builds a fresh canvas rather than editing the given one, which other holders may share. Only the
// fields copied here carry over; the content type is set to DOCUMENT whatever it was before.
BoxCanvasObjectPtr boxOpenedDocumentCanvas(const BoxCanvasObject& c) {
    auto canvas = std::make_shared<BoxCanvasObject>();
    canvas->content_type = QStringLiteral("DOCUMENT");
    canvas->hashcode = c.hashcode;
    canvas->filename = c.filename;
    canvas->thumbnailUrl = c.thumbnailUrl;
    canvas->extension = c.extension;
    canvas->identifier = c.identifier;
    canvas->filesize = c.filesize;
    canvas->tags = c.tags;
    return canvas;
}

// Turns the items into the form a response is stored in, one entry per non-null item in index
// order. The order of the entries and of the keys matters: checkModified() compares the dumped
// text with the stored response, so a changed order would read as an edit.
Json boxResponseEntries(const QList<MovableBoxDataPtr>& items) {
    Json out = Json::array();
    for (const MovableBoxDataPtr& item : sortedByIndex(items)) {
        Json e = Json::object();
        e["pageindex"] = item->pageindex;
        e["index"] = item->index;
        e["parentindex"] = item->parentindex;
        e["name"] = item->name.toStdString();
        e["value"] = item->value;
        out.push_back(std::move(e));
    }
    return out;
}

// Pages count from 1, and names on the first page stay bare. An item "Date" on page 1 is shown as
// "Date", and one on page 2 as "p2:Date", which also keeps the two apart in the list of missing
// names.
QString formatUnrecordedItemScopeName(const MovableBoxData& item) {
    if (item.pageindex <= 1)
        return item.name;
    return QStringLiteral("p") + QString::number(item.pageindex) + QLatin1Char(':') + item.name;
}

// Up to three names are joined as they are. With more, the first three are followed by the number
// left out: A, B, C, D, E gives "A, B, C 외 2개".
QString formatUnrecordedItems(const QStringList& names) {
    if (names.size() <= 3)
        return names.join(QStringLiteral(", "));
    return names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" 외 ") + QString::number(names.size() - 3) +
           QStringLiteral("개");
}

// Collects the display names of required items without a value, in the order of the given list. A
// negative lastPage means the page count is unknown and switches the page test off; with lastPage
// 2, an item on page 2 is judged and one on page 3 is skipped.
QStringList boxMissingRequiredItems(const QList<MovableBoxDataPtr>& sorted, int lastPage) {
    QStringList missing;
    // A parent is looked up by its index alone, and the first match in the given order is taken.
    // Null means that no item has that index.
    const auto find = [&sorted](std::int64_t index) -> MovableBoxDataPtr {
        for (const MovableBoxDataPtr& i : sorted)
            if (i && i->index == index)
                return i;
        return nullptr;
    };
    // A name is listed once, so the count shown to the user is one of distinct names and not of
    // items.
    const auto add = [&missing](const QString& name) {
        if (!missing.contains(name))
            missing << name;
    };
    for (const MovableBoxDataPtr& item : sorted) {
        if (!item)
            continue;
        // An item on a page the document does not have can never be filled in; it must not hold
        // the response back for good.
        if (lastPage >= 0 && item->pageindex > lastPage)
            continue;
        // A child whose parent is missing is judged as a top-level item.
        const MovableBoxDataPtr parent = item->parentindex >= 0 ? find(item->parentindex) : nullptr;
        // A required radio group is judged through its children: it is satisfied once one child
        // holds the boolean true, and otherwise the parent's name is reported. Each child repeats
        // the test, but add() keeps the name single. A value that isn't a boolean, such as the
        // string "true", does not count as chosen.
        if (parent && parent->bnecessity && parent->type == QLatin1String("radio")) {
            bool chosen = true;
            bool any = false;
            for (const MovableBoxDataPtr& c : sorted)
                if (c && c->parentindex == parent->index) {
                    any = true;
                    chosen = false;
                }
            if (any)
                for (const MovableBoxDataPtr& c : sorted)
                    if (c && c->parentindex == parent->index && c->value.is_boolean() && c->value.get<bool>())
                        chosen = true;
            if (!chosen)
                add(formatUnrecordedItemScopeName(*parent));
            continue;
        }
        if (!item->bnecessity)
            continue;
        // A child is reported only if both it and its parent are required. Children of an approval
        // item and signature children are left out even when they are empty.
        if (parent) {
            if (parent->bnecessity && childEmpty(*item) && parent->type != QLatin1String("approval") &&
                item->type != QLatin1String("signature"))
                add(formatUnrecordedItemScopeName(*item));
            continue;
        }
        // Top-level items rely on isFilled(). Approval items are not demanded here, and a radio
        // item is left out because its children have already decided about it above.
        if (!item->isFilled() && item->type != QLatin1String("approval") && item->type != QLatin1String("radio"))
            add(formatUnrecordedItemScopeName(*item));
    }
    return missing;
}

// Works out the size of the sketch background and the scale at which the page area must be
// rendered to fill it. The picture is 2048 wide with the page's proportions: a 595 x 842 page
// gives 842 * 2048 / 595 = 2898.18, so 2048 x 2898.
BoxSketchCaptureGeometry boxSketchCaptureGeometry(QSizeF page, QSizeF boundary) {
    BoxSketchCaptureGeometry g;
    // Written as "not greater than zero" so that a NaN size is turned away along with zero and
    // negative ones, before it can reach the divisions. The caller then finds an empty target and
    // gives up the capture.
    if (!(page.width() > 0) || !(page.height() > 0) || !(boundary.width() > 0) || !(boundary.height() > 0))
        return g;
    const double w = 2048;
    const double h = page.height() * w / page.width();
    g.target = QSize(2048, int(std::floor(h)));
    // An area at least as wide as the page is scaled by height, a narrower one by width. For the
    // 595 x 842 page, an area of 1000 x 1200 gives 2898.18 / 1200 = 2.415, and an area 400 wide
    // gives 2048 / 400 = 5.12.
    g.pixelRatio = boundary.width() >= page.width() ? h / boundary.height() : w / boundary.width();
    return g;
}

// The order of the tests is the order of the entries. With items present, a response being read
// gives download, sketch, respond, close; in edit mode the same response gives cancel, save. A
// PUBLIC_FORM parent, in either letter case, adds send in both modes.
QStringList responseMenuEntries(const ResponseMenuInputs& in) {
    QStringList out;
    const bool done = in.status == kDone;
    if (!in.editMode)
        out << QStringLiteral("download");
    if (in.editMode)
        out << QStringLiteral("cancel");
    if (in.parentType.toUpper() == QLatin1String("PUBLIC_FORM"))
        out << QStringLiteral("send");
    if (!in.editMode)
        out << QStringLiteral("sketch");
    // Responding and saving need items to fill in, and both disappear while a sketch is being
    // painted or once the response is done.
    if (in.hasItems && !in.painting && !done)
        out << (in.editMode ? QStringLiteral("save") : QStringLiteral("respond"));
    if (!in.editMode)
        out << QStringLiteral("close");
    return out;
}

// ---- state

LayoutBoxResponseViewState::LayoutBoxResponseViewState(Inputs inputs, QWidget* context, ResponseCheckStores stores)
    : QObject(context), ADCP(stores.ADCP), VOPA_INTERFACE(stores.VOPA_INTERFACE), BOX_INTERFACE(stores.BOX_INTERFACE),
      BOX_PAINTER(stores.BOX_PAINTER), socketService(stores.socketService), KEYBOARD_INTERFACE(stores.KEYBOARD_INTERFACE),
      m_inputs(std::move(inputs)), m_context(context) {
    pageFrame = new BoxDocumentPageFrameState(BoxPageFrameView::response, BoxDocumentPageFrameState::Stores::of(context), this);
    // Every platform other than desktop gets the phone layout of the page.
    pageFrame->isPhone = m_inputs.platform != ResponseCheckPlatform::desktop;
    pageFrame->response = m_inputs.boxUserResponse;
    // The copies of the page data are refreshed even while the view is hidden, so that code
    // reading them is never behind the frame. Only the signal to redraw waits for a visible view.
    connect(pageFrame, &BoxDocumentPageFrameState::changed, this, [this] {
        pullPage();
        if (mounted()) {
            ++m_rebuilds;
            emit changed();
        }
    });
    treeTabLabels = {getLocalizedLabel(QStringLiteral("public_chatlist")),
                     getLocalizedLabel(QStringLiteral("personal_chatlist")), getLocalizedLabel(QStringLiteral("friend"))};
    contentTabLabels = {QStringLiteral("문서 편집"), QStringLiteral("입력 데이터"), QStringLiteral("미리 보기")};
}

// The QObject base deletes the children after this body has run, so dispose() can still use
// pageFrame.
LayoutBoxResponseViewState::~LayoutBoxResponseViewState() { dispose(); }

QString LayoutBoxResponseViewState::me() const {
    return VOPA_INTERFACE && VOPA_INTERFACE->currentUser ? VOPA_INTERFACE->currentUser->userCode : QString();
}

bool LayoutBoxResponseViewState::isSubWindow() const {
    // A window kind given as input wins even when it is false; the provider is asked only if none
    // was given.
    return m_inputs.subWindow.value_or(VOPA_INTERFACE && VOPA_INTERFACE->isSubWindow);
}

// The parent still alive behind the weak reference is preferred; the response's own copy is the
// fallback. Both can be missing, so callers must test for null.
BoxMainPtr LayoutBoxResponseViewState::parentBox() const {
    const BoxUserResponsePtr& r = m_inputs.boxUserResponse;
    if (!r)
        return nullptr;
    if (BoxMainPtr p = r->parentBox.lock())
        return p;
    return r->copiedParentBox;
}

// Writes into the parent's contents in place, so every holder of that box sees the response's
// values. Without a parent, contents or a stored response nothing changes.
void LayoutBoxResponseViewState::overrideValueFromResponse(const BoxUserResponse& response) {
    const BoxMainPtr parent = parentBox();
    if (!parent || !parent->contents || !response.response)
        return;
    boxOverrideValues(*parent->contents, *response.response);
}

void LayoutBoxResponseViewState::initState() {
    current_PageNumber.reset();
    current_page.reset();
    pdfController = nullptr;
    pdfDocument = nullptr;
    zorvDebugPrint(QStringLiteral("layout_box_response_view"));
    hideKeyboard();
    if (ADCP)
        ADCP->currentSelectionRTreeNodes.clear();
    // The connections are kept so that dispose() can cut them; the stores can outlive this view.
    if (BOX_INTERFACE)
        m_listeners << connect(BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, this, &LayoutBoxResponseViewState::refresh);
    if (socketService)
        m_listeners << connect(socketService, &VOPA_SOCKETSERVICE_PROVIDER::changed, this,
                               &LayoutBoxResponseViewState::refresh);
    const BoxUserResponsePtr response = m_inputs.boxUserResponse;
    if (response && !parentBox())
        response->getParent();
    if (response && BOX_INTERFACE) {
        // The values go into the parent box before that box is handed to the store. In the other
        // order the store would be given a document still carrying the box's earlier values.
        overrideValueFromResponse(*response);
        isResponseEditMode = false;
        if (!BOX_INTERFACE->boxDocument)
            BOX_INTERFACE->resetDocument();
        if (const BoxMainPtr parent = parentBox())
            BOX_INTERFACE->setDocument(parent, false, false);
        BOX_INTERFACE->sketches.clear();
    }
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("initState()"));
    _treeTabController = new VopaTabController(3, this);
    _contentTabController = new VopaTabController(3, this);
    connect(_treeTabController, &VopaTabController::indexChanged, this, [] {
        zorvDebugPrint(QStringLiteral("layout_box_response_view_for_mobile._onTreeTabChanged()"));
    });
    // Puts load() off to the next turn of the event loop, so initState() has finished before the
    // first download starts. With this state as the timer's context, the call is dropped if the
    // state is destroyed first.
    QTimer::singleShot(0, this, [this] { vopaSignalDetach(load(), "LayoutBoxResponseView load", zorvDebugPrint); });
}

QCoro::Task<void> LayoutBoxResponseViewState::load() {
    QPointer<LayoutBoxResponseViewState> self(this);
    if (m_disposed)
        co_return;
    if (m_context)
        currentScreenContext = m_context;
    const BoxUserResponsePtr response = m_inputs.boxUserResponse;
    const BoxMainPtr pooled = response ? response->getParent() : nullptr;
    // The list of responses is fetched only for the user's own response or own box. It is awaited
    // before the document opens, so the check for a disposed view has to follow.
    if (pooled && (isMyCode(response->usercode) || isMyCode(pooled->usercode))) {
        co_await pooled->getResponses(false, false);
        if (!self || m_disposed)
            co_return;
    }
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("addPostFrameCallback()"));
    if (response) {
        // The status changes locally at once and the server is told in the background; opening the
        // document does not wait for the answer.
        if (response->status == QLatin1String("UNREAD")) {
            response->status = QStringLiteral("READ");
            vopaSignalDetach(response->updateStatusCode(QStringLiteral("READ")), "updateStatusCode", zorvDebugPrint);
        }
        co_await openDocument();
        if (!self || m_disposed)
            co_return;
        BOX_INTERFACE_PROVIDER* store = BOX_INTERFACE;
        // This must come after openDocument(), which may have replaced the store's document and
        // which sets current_PageNumber once the PDF is shown.
        if (store && store->boxDocument && store->boxDocument->contents)
            store->loadBoxData(current_PageNumber, *store->boxDocument->contents, true);
        // Only a fallback: sketches that updatePdfDocument() has already put into the store are
        // left alone.
        if (store && store->sketches.isEmpty() && current_PageNumber) {
            const QList<Json> sketches = response->getSketchData(*current_PageNumber);
            if (!sketches.isEmpty())
                store->setSketches(sketches);
        }
        rebuild();
    }
    if (BOX_INTERFACE) {
        // Preview mode is switched on last because openDocument() switches it off on its way.
        BOX_INTERFACE->setPreviewMode(true);
        BOX_INTERFACE->clearSelection(QStringLiteral("LayoutBoxResponseView OPEN"));
    }
}

// A hidden view counts as not mounted, and so does one whose parent is hidden. Methods that test
// this do nothing, or send no redraw signal, until the view is visible.
bool LayoutBoxResponseViewState::mounted() const { return !m_disposed && m_context && m_context->isVisible(); }

// Overwrites the local copies with the frame's data. sketchIndex and sketchUser travel both ways,
// so a local change to them must go through pushFlags() first or it is lost here.
void LayoutBoxResponseViewState::pullPage() {
    const BoxDocumentPageFrameState& f = *pageFrame;
    pdfController = f.pdfController;
    current_page = f.current_page ? std::optional<int>(f.current_page->number) : std::nullopt;
    current_pageSize = f.current_page ? f.current_page->size : QSizeF();
    current_PageNumber = f.current_PageNumber;
    viewConstraints = f.viewConstraints;
    pdfOffset = f.pdfOffset;
    scaleRatio = f.scaleRatio;
    pageWidth = f.pageWidth;
    pageHeight = f.pageHeight;
    pageRatio = f.pageRatio;
    viewRatio = f.viewRatio;
    helpString = f.helpString;
    lastFrameWidth = f.lastFrameWidth;
    lastFrameHeight = f.lastFrameHeight;
    _transformationController = f._transformationController;
    sketchIndex = f.sketchIndex;
    sketchUser = f.sketchUser;
}

// Setting one of these members has no effect on the page by itself: the frame sees the new value
// only after this copy, which rebuild() and pageCorrection() make.
void LayoutBoxResponseViewState::pushFlags() {
    BoxDocumentPageFrameState& f = *pageFrame;
    f.response = m_inputs.boxUserResponse;
    f.isShowSketch = isShowSketch;
    f.isResponseEditMode = isResponseEditMode;
    f.isOpening = isOpening;
    f.isExporting = isExporting;
    f.sketchIndex = sketchIndex;
    f.sketchUser = sketchUser;
}

// The flags reach the frame even while the view is hidden, so the page is right when it next
// appears; the redraw signal is sent only to a visible view.
void LayoutBoxResponseViewState::rebuild() {
    pushFlags();
    if (!mounted())
        return;
    ++m_rebuilds;
    emit changed();
}

void LayoutBoxResponseViewState::refresh() { rebuild(); }

void LayoutBoxResponseViewState::dispose() {
    if (m_disposed)
        return;
    // Set before the teardown, so that mounted() is false from here on: changes the frame reports
    // while it lets go of the document cause no redraw, and waiting coroutines stop at their next
    // test. A second call returns at the top.
    m_disposed = true;
    hideKeyboard();
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("_LayoutBoxResponseViewState.dispose()"));
    for (const QMetaObject::Connection& c : std::as_const(m_listeners))
        disconnect(c);
    m_listeners.clear();
    if (BOX_INTERFACE)
        BOX_INTERFACE->sketches.clear();
    delete _treeTabController;
    _treeTabController = nullptr;
    delete _contentTabController;
    _contentTabController = nullptr;
    _transformationController = QTransform();
    releaseDocument();
}

// ---- the document

void LayoutBoxResponseViewState::releaseDocument() {
    // The frame has to let go of the document before it is deleted, or it would be left with a
    // dangling pointer. The pullPage() at the end then replaces the controller and page copied
    // from the old document.
    if (pageFrame)
        pageFrame->setDocument(nullptr);
    delete pdfDocument;
    pdfDocument = nullptr;
    if (pageFrame)
        pullPage();
}

// Opens the store's document from its cached or downloaded file. isOpening keeps the busy state up
// and blocks a sketch tap, while isLoading marks the one opening under way; a second call during
// that time leaves everything else to the first.
QCoro::Task<void> LayoutBoxResponseViewState::openDocument() {
    QPointer<LayoutBoxResponseViewState> self(this);
    isOpening = true;
    rebuild();
    // The opening under way ends the busy state itself: the waiting overlay stays until it has.
    if (isLoading)
        co_return;
    if (BOX_INTERFACE) {
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("closeBox!"));
        BOX_INTERFACE->clearSelection(QStringLiteral("closeBox"));
        BOX_INTERFACE->setPreviewMode(false);
        BOX_INTERFACE->setSelectMode(false);
        BOX_INTERFACE->setTransformMode(false);
    }
    releaseDocument();
    rebuild();
    isLoading = true;
    const BoxMainPtr doc = BOX_INTERFACE ? BOX_INTERFACE->boxDocument : nullptr;
    // Without a hash there is nothing to download: the busy flags simply end and the page stays
    // empty.
    const bool hashed = doc && doc->canvas && doc->canvas->hashcode && !doc->canvas->hashcode->isEmpty();
    bool unreadable = false;
    if (m_inputs.boxUserResponse && hashed) {
        const QString url = file_url::attachmentUrl(u"DOCUMENT", *doc->canvas->hashcode);
        // Only the last part of the name is used, so "forms/a.pdf" becomes "a.pdf". A missing
        // name, or one ending in a slash, falls back to a fixed name.
        QString name = QFileInfo(doc->canvas->filename.value_or(QString())).fileName();
        if (name.isEmpty())
            name = QStringLiteral("document.pdf");
        rebuild();
        std::optional<ZorvFileData> file = co_await downloadAndSaveFile_with_Caching2(url, name);
        if (!self || m_disposed)
            co_return;
        rebuild();
        if (file) {
            downloadedFile = file;
            auto* pdf = new QPdfDocument(this);
            // The path recorded with the request is preferred; the cached file is used only when
            // that path is empty.
            const QString path = file->response.requestPath.isEmpty() ? file->cachedFile.path : file->response.requestPath;
            // A file that loads but has no pages is treated like one that does not load.
            // pdfDocument is still null from releaseDocument(), so no half-opened document is left
            // behind.
            if (pdf->load(path) != QPdfDocument::Error::None || pdf->pageCount() < 1) {
                delete pdf;
                unreadable = true;
                zorvDebugPrint(QStringLiteral("openDocument: not a PDF: ") + name);
            } else {
                pdfDocument = pdf;
                pageFrame->setDocument(pdf, 1);
                pullPage();
                co_await updatePdfDocument();
                if (!self || m_disposed)
                    co_return;
            }
        }
        rebuild();
    }
    isLoading = false;
    isOpening = false;
    rebuild();
    if (unreadable) {
        // The busy flags have ended; the user learns why the page stays empty.
        const QString title = getLocalizedLabel(QStringLiteral("notification"));
        const QString text = QStringLiteral("문서를 열 수 없습니다.");
        const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
        vopaSignalDetach(vopaShowAlert(m_context, title, text, actions), "openDocument alert", zorvDebugPrint);
    }
}

QCoro::Task<void> LayoutBoxResponseViewState::updatePdfDocument() {
    QPointer<LayoutBoxResponseViewState> self(this);
    // A page 1 that cannot be had leaves the shown page as it was.
    co_await pageFrame->showFirstPage();
    if (!self || m_disposed)
        co_return;
    pullPage();
    // Set after pullPage(), which would otherwise overwrite it with the frame's number.
    current_PageNumber = 1;
    if (pdfDocument && BOX_INTERFACE) {
        // Every document here is opened from the downloaded bytes: the canvas keeps its name.
        if (!BOX_INTERFACE->boxDocument) {
            // With no box in the store, a temporary one is made for the current user, with a
            // random code, so the opened PDF still has a document to belong to.
            BOX_INTERFACE->resetDocument();
            const UserPtr user = VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr;
            BoxMain box = BoxMain::reset(user ? user->groupCode : QString(), me());
            box.boxcode = QStringLiteral("temporary_boxcode_") + QString::number(generateRandomCode());
            box.title = QStringLiteral("document");
            BOX_INTERFACE->setDocument(&box);
        } else {
            // The edits are made on a copy, and its canvas is replaced by a new object rather than
            // changed, because copying the box would still share the old canvas.
            BoxMain copy = *BOX_INTERFACE->boxDocument;
            if (copy.canvas)
                copy.canvas = boxOpenedDocumentCanvas(*copy.canvas);
            copy.responseList.clear();
            BOX_INTERFACE->setDocument(&copy);
            const BoxUserResponsePtr response = m_inputs.boxUserResponse;
            if (response) {
                // Follows setDocument(), so the parent receives the document as the store now
                // holds it.
                if (const BoxMainPtr parent = parentBox())
                    parent->setData(*BOX_INTERFACE->boxDocument);
                if (current_PageNumber) {
                    // An empty list is not passed on, so a page without sketches leaves the
                    // store's sketches as they are.
                    const QList<Json> sketches = response->getSketchData(*current_PageNumber);
                    if (!sketches.isEmpty())
                        BOX_INTERFACE->setSketches(sketches);
                }
            }
            zorvDebugPrint(QStringLiteral("updatePdfDocument() #4"));
        }
    }
    rebuild();
    co_return;
}

void LayoutBoxResponseViewState::pageCorrection() {
    // The frame corrects the page from the flags it holds, so they go in before the call and the
    // corrected page data comes back after it.
    pushFlags();
    if (current_PageNumber && pdfController && !current_page)
        zorvDebugPrint(QStringLiteral("pageCorrection ERROR: no current page"));
    pageFrame->pageCorrection();
    pullPage();
    const auto text = [](std::optional<int> v) { return v ? QString::number(*v) : QStringLiteral("null"); };
    zorvDebugPrint(QStringLiteral("{pageCorrection current_page!.pageNumber: %1, pdfController: %2, current_PageNumber: "
                                  "%3, current_page: %4}")
                       .arg(text(current_page), pdfController ? QString::number(pdfController->page()) : QStringLiteral("null"),
                            text(current_PageNumber), text(current_page)));
}

void LayoutBoxResponseViewState::closeBox() {
    if (BOX_INTERFACE) {
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("closeBox!"));
        BOX_INTERFACE->clearSelection(QStringLiteral("closeBox"));
        BOX_INTERFACE->setPreviewMode(false);
        BOX_INTERFACE->setSelectMode(false);
        BOX_INTERFACE->setTransformMode(false);
        // Unlike the reset at the start of openDocument(), closing also drops the items.
        BOX_INTERFACE->boxes.clear();
    }
    // The frame releases the controller; the document stays until the view goes.
    pageFrame->setDocument(nullptr);
    pullPage();
    rebuild();
}

void LayoutBoxResponseViewState::exitEditEnvironment() {
    closeBox();
    // Called last, so the store and the page are already reset when the owner takes over. The test
    // is needed because calling an empty std::function throws.
    if (m_inputs.onClose)
        m_inputs.onClose();
}

// ---- saving

QCoro::Task<void> LayoutBoxResponseViewState::saveBox() {
    // One save at a time: a second tap while one runs would post twice.
    if (m_saving || !BOX_INTERFACE || !m_inputs.boxUserResponse)
        co_return;
    // From here each way back to a living view must clear m_saving, or saving would stay blocked
    // for good.
    QPointer<LayoutBoxResponseViewState> self(this);
    m_saving = true;
    // Held locally because refreshResponseFromPool() can replace the input during a wait; the
    // whole save has to work on one and the same response.
    const BoxUserResponsePtr response = m_inputs.boxUserResponse;
    const QList<MovableBoxDataPtr> sorted = sortedByIndex(BOX_INTERFACE->boxes);
    if (DEBUGFLAG) {
        Json all = Json::array();
        for (const MovableBoxDataPtr& i : sorted)
            all.push_back(i->toJson());
        // The log, not the clipboard: the values may hold signatures and personal data.
        zorvDebugPrint(QStringLiteral("saveBox items: ") + QString::fromStdString(all.dump(-1, ' ', false)));
    }
    // The values are taken before the dialogs open, so what is stored is what was on the page when
    // the save began.
    Json entries = boxResponseEntries(sorted);
    // With no open PDF, -1 tells boxMissingRequiredItems() not to leave out items by page.
    const int lastPage = pdfDocument ? pdfDocument->pageCount() : -1;
    const QStringList missing = boxMissingRequiredItems(sorted, lastPage);
    const QString caution = getLocalizedLabel(QStringLiteral("caution_wait_label"));
    if (!missing.isEmpty()) {
        const QString text = QStringLiteral("입력되지 않은 필수입력 항목이 ") + QString::number(missing.size()) +
                             QStringLiteral(" 개 있습니다?\n\n 필수: ") + formatUnrecordedItems(missing);
        const QStringList actions{QStringLiteral("계속 작성하기"), getLocalizedLabel(QStringLiteral("save"))};
        const int chosen = co_await vopaShowAlert(m_context, caution, text, actions);
        if (!self || m_disposed)
            co_return;
        // Button 0 goes back to writing and stores nothing. Otherwise the save goes on, but only
        // as a draft, because missing items rule out submitting below.
        if (chosen == 0) {
            m_saving = false;
            isResponseEditMode = true;
            rebuild();
            co_return;
        }
    }
    // The server is told only when the status really changes, and the save does not wait for the
    // answer.
    if (response->status != kWorking) {
        response->status = kWorking;
        vopaSignalDetach(response->updateStatusCode(kWorking), "updateStatusCode", zorvDebugPrint);
    }
    bool submit = false;
    // The choice to submit is offered only when nothing required is missing. Button 0 submits, 1
    // stores a draft and 2 gives up before the response's entries are replaced.
    if (missing.isEmpty()) {
        const QString text = QStringLiteral("지금 제출할까요? 나중에 하려면 임시저장을 선택해 주세요.");
        const QStringList actions{QStringLiteral("제출하기"), QStringLiteral("임시저장"),
                                  getLocalizedLabel(QStringLiteral("cancel"))};
        const int chosen = co_await vopaShowAlert(m_context, caution, text, actions);
        if (!self || m_disposed)
            co_return;
        if (chosen == 2) {
            m_saving = false;
            co_return;
        }
        submit = chosen == 0;
    }
    *response->response = std::move(entries);
    const std::optional<Json> posted = co_await saveBoxResponse(response);
    if (!self || m_disposed)
        co_return;
    if (!posted) {
        // Nothing was stored: the receiver keeps the edit mode and the values to try again.
        m_saving = false;
        showSnack(QStringLiteral("저장 실패!"));
        rebuild();
        co_return;
    }
    // The response is marked done only after its values have been stored. This status update is
    // awaited, unlike the others, because a refusal has to be taken back.
    if (submit) {
        response->status = kDone;
        const bool taken = co_await response->updateStatusCode(kDone);
        if (!self || m_disposed)
            co_return;
        if (!taken) {
            // The server keeps the response as being written; so does this view.
            response->status = kWorking;
            showSnack(QStringLiteral("제출 실패!"));
        }
    }
    m_saving = false;
    // Edit mode ends even if the submission was refused, since the values themselves have been
    // stored by then.
    isResponseEditMode = false;
    rebuild();
}

// ---- sketches

void LayoutBoxResponseViewState::sketchshow_switch() {
    if (!mounted())
        return;
    isShowSketch = !isShowSketch;
    // The flag must reach the frame before the page is corrected, as the frame works with its own
    // copy of it.
    rebuild();
    pageCorrection();
    zorvDebugPrint(QStringLiteral("sketchshow_switch() : current_PageNumber:") +
                   (current_PageNumber ? QString::number(*current_PageNumber) : QStringLiteral("null")) +
                   QLatin1Char(' ') + (current_page ? QString::number(*current_page) : QStringLiteral("null")));
}

void LayoutBoxResponseViewState::sketch_switch() {
    if (!BOX_INTERFACE)
        return;
    const QList<Json>& list = BOX_INTERFACE->sketches;
    // Steps through the sketches in a circle: with three of them the index goes 0, 1, 2 and back
    // to 0. With none it returns to 0 and the shown user stays unchanged.
    ++sketchIndex;
    if (sketchIndex >= list.size())
        sketchIndex = 0;
    const BoxUserResponsePtr& r = m_inputs.boxUserResponse;
    if (!list.isEmpty() && VOPA_INTERFACE) {
        const Json& entry = list.at(sketchIndex);
        const Json* code = member(entry, "usercode");
        // The code may be stored as text or as a number: "42" and 42 both give 42 as text. A
        // missing or null code gives an empty string.
        const QString usercode = code && code->is_string() ? QString::fromStdString(code->get<std::string>())
                                 : code && !code->is_null() ? QString::fromStdString(code->dump())
                                                            : QString();
        sketchUser = VOPA_INTERFACE->PickUserFromPool(r ? r->groupcode : QString(), usercode);
    }
    rebuild();
}

// The name depends only on the page, so page 3 always gives temp_boxsketch_3.png and a new capture
// of that page goes to the same path.
QString LayoutBoxResponseViewState::sketchCaptureFile(int page) {
    // The application's own folder: a file of the user's under this name is never replaced.
    return normalizeNFD2NFC(box_pdf_files::applicationDocumentsFolder() + QStringLiteral("/temp_boxsketch_") +
                            QString::number(page) + QStringLiteral(".png"));
}

// Renders the page area without its sketch, hands the picture to the painter as background and
// also writes it as a PNG. The result is the file's path, or nothing if a step failed;
// onSketchTap() starts painting only when it gets a path.
QCoro::Task<std::optional<QString>> LayoutBoxResponseViewState::captureScreenForSketch() {
    if (!current_page || !m_context)
        co_return std::nullopt;
    QPointer<LayoutBoxResponseViewState> self(this);
    {
        // One turn of the event loop: the page layer takes the capturing flag in and drops the sketch.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
    }
    if (!self || m_disposed || !m_context || !current_page)
        co_return std::nullopt;
    // The page area is found by its property rather than by a stored pointer. If several widgets
    // carry the key, the last one found is used.
    QWidget* boundary = nullptr;
    for (QWidget* w : m_context->findChildren<QWidget*>())
        if (w->property("captureKey").toString() == captureKey)
            boundary = w;
    if (auto* frame = qobject_cast<BoxDocumentPageFrame*>(boundary)) {
        frame->sync();
        // The page is rendered off the UI thread: a tap right after the opening waits for it a little.
        QPointer<BoxDocumentPageFrame> guard(frame);
        // Waits in steps of 50 ms, at most 60 times, so about 3 seconds in all. The guard ends the
        // loop if the frame is destroyed meanwhile, and the test that follows covers the state
        // itself and the page.
        for (int i = 0; i < 60 && guard && guard->pageImage().isNull(); ++i) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(50);
            co_await wait;
        }
        if (!self || m_disposed || !guard || !current_page)
            co_return std::nullopt;
        if (MovableBoxScreen* layer = frame->itemLayer())
            layer->rebuild();
    }
    if (!boundary) {
        zorvDebugPrint(QStringLiteral("Error rendering image: no capture boundary"));
        co_return std::nullopt;
    }
    const BoxSketchCaptureGeometry g = boxSketchCaptureGeometry(current_pageSize, QSizeF(boundary->size()));
    if (g.target.isEmpty()) {
        zorvDebugPrint(QStringLiteral("Error rendering image: empty page or boundary"));
        co_return std::nullopt;
    }
    // Rounded up so that the picture covers the whole scaled area. An area of 1000 x 1200 at
    // 2.41515 measures 2415.15 x 2898.18 and gets 2416 x 2899 pixels.
    const QSize rendered(int(std::ceil(boundary->width() * g.pixelRatio)), int(std::ceil(boundary->height() * g.pixelRatio)));
    QImage whole(rendered, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    // The waiting overlay of this very capture stays out of the picture.
    QWidget* busy = boundary->findChild<QWidget*>(QStringLiteral("boxDocumentBusyOverlay"));
    // Remembered so that only an overlay that was showing is brought back afterwards.
    const bool busyShown = busy && busy->isVisible();
    if (busyShown)
        busy->hide();
    {
        // The inner block ends the painter before the image is read for the second picture.
        QPainter p(&whole);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(g.pixelRatio, g.pixelRatio);
        // Only the children are drawn. The area's own background is left out, so places that no
        // child paints stay transparent.
        boundary->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (busyShown)
        busy->show();
    QImage picture(g.target, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        // The offset of the page is measured in the area's units and must be scaled like the
        // picture: at a ratio of 2, an offset of 100 starts the cut at pixel 200. This takes away
        // the margin around the page.
        const QPointF from = pdfOffset * g.pixelRatio;
        p.drawImage(QPointF(0, 0), whole, QRectF(from, QSizeF(g.target)));
    }
    if (BOX_PAINTER)
        BOX_PAINTER->setBackgroundImage(picture);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        zorvDebugPrint(QStringLiteral("Error rendering image: PNG encoding failed"));
        co_return std::nullopt;
    }
    const QString path = sketchCaptureFile(*current_page);
    QString error;
    if (!box_pdf_files::writeWholeFile(path, png, &error)) {
        zorvDebugPrint(QStringLiteral("Error rendering image: ") + error);
        co_return std::nullopt;
    }
    co_return path;
}

// Switches sketch painting on or off. isOpening keeps a second tap from starting another capture
// while one runs, and also blocks the switch while the document is opening.
QCoro::Task<void> LayoutBoxResponseViewState::onSketchTap() {
    QPointer<LayoutBoxResponseViewState> self(this);
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("onTAB 스케치!resView2 ") +
                                     (isOpening ? QStringLiteral("true") : QStringLiteral("false")));
    if (!isOpening && BOX_INTERFACE) {
        isOpening = true;
        // setPaintingMode() is used as a question here; setPaintingModeFlag() is what changes the
        // mode. In painting mode the tap ends it and drops the background picture.
        if (mounted() && BOX_INTERFACE->setPaintingMode()) {
            BOX_INTERFACE->boxDebugPrint(
                QStringLiteral("스케치 모드 해제 true current_page:") +
                (current_page ? QString::number(*current_page) : QStringLiteral("null")) + QStringLiteral(" current_PageNumber:") +
                (current_PageNumber ? QString::number(*current_PageNumber) : QStringLiteral("null")));
            if (BOX_PAINTER)
                BOX_PAINTER->setBackgroundImage(std::nullopt);
            if (mounted()) {
                BOX_INTERFACE->setPaintingModeFlag(false);
                isOpening = false;
                rebuild();
            }
            pageCorrection();
        } else if (mounted()) {
            pageCorrection();
            showSnack(QStringLiteral("준비 중···"));
            if (viewConstraints) {
                // Raised and pushed to the page before the capture, so that the old sketch is not
                // drawn into the new background. Without view constraints no capture is tried.
                BOX_INTERFACE->setCapturingFlag(true);
                rebuild();
                const std::optional<QString> file = co_await captureScreenForSketch();
                if (!self || m_disposed)
                    co_return;
                if (file)
                    BOX_INTERFACE->setPaintingModeFlag(true);
                isOpening = false;
                rebuild();
                BOX_INTERFACE->setCapturingFlag(false);
            }
        }
        isOpening = false;
    }
    // Clears a background that a failed capture may have left: the picture is set before the file
    // is written, so it can exist although painting never began.
    if (BOX_INTERFACE && !BOX_INTERFACE->setPaintingMode() && BOX_PAINTER)
        BOX_PAINTER->setBackgroundImage(std::nullopt);
    vopaSignalDetach(refreshResponseFromPool(self), "refresh response", zorvDebugPrint);
}

// Swaps the shown response for the one with the same code in the pool. It runs detached and
// reaches the state only through the QPointer, because the view can be gone by the time the
// responses arrive.
QCoro::Task<void> LayoutBoxResponseViewState::refreshResponseFromPool(QPointer<LayoutBoxResponseViewState> state) {
    if (!state || !state->BOX_INTERFACE || !state->m_inputs.boxUserResponse)
        co_return;
    const BoxUserResponsePtr current = state->m_inputs.boxUserResponse;
    const QList<BoxMainPtr> boxes = state->BOX_INTERFACE->getBoxFromPool(current->boxcode);
    if (boxes.isEmpty() || !boxes.first())
        co_return;
    const BoxMainPtr box = boxes.first();
    const QList<BoxUserResponsePtr> responses = co_await box->getResponses();
    if (!state || state->m_disposed)
        co_return;
    BoxUserResponsePtr found;
    for (const BoxUserResponsePtr& r : responses)
        if (r && r->rescode == current->rescode)
            found = r;
    if (!found || !state->mounted())
        co_return;
    // The input and the frame must change together, or the page would go on showing the old
    // response.
    state->m_inputs.boxUserResponse = found;
    state->pageFrame->response = found;
    BOX_INTERFACE_PROVIDER* store = state->BOX_INTERFACE;
    if (const BoxMainPtr parent = found->getParent())
        store->setDocument(parent, false, false);
    // The list is passed on even when it is empty, unlike in load(). With no current page, page 0
    // is asked for.
    store->setSketches(found->getSketchData(state->current_page.value_or(0)));
    state->isShowSketch = true;
    state->rebuild();
}

// ---- the menu bar

QStringList LayoutBoxResponseViewState::menuEntries() const {
    ResponseMenuInputs in;
    in.editMode = isResponseEditMode;
    const BoxUserResponsePtr& r = m_inputs.boxUserResponse;
    in.status = r ? r->status : QString();
    const BoxMainPtr parent = parentBox();
    in.parentType = parent ? parent->type : QString();
    const BoxMainPtr doc = BOX_INTERFACE ? BOX_INTERFACE->boxDocument : nullptr;
    // An empty list of contents counts as no items, which removes respond and save from the menu.
    in.hasItems = doc && doc->contents && doc->contents->is_array() && !doc->contents->empty();
    in.painting = BOX_INTERFACE && BOX_INTERFACE->setPaintingMode();
    return responseMenuEntries(in);
}

// Sketches in the store are hidden on a switch in either direction, and nothing here shows them
// again. Nothing is redrawn either, so the caller has to follow with rebuild().
void LayoutBoxResponseViewState::toggleEditMode() {
    isResponseEditMode = !isResponseEditMode;
    if (BOX_INTERFACE && !BOX_INTERFACE->sketches.isEmpty() && isShowSketch)
        isShowSketch = false;
}

// One button with three outcomes: a done response only gets a notice, edit mode starts a save, and
// otherwise edit mode begins. The done test comes first so that such a response can't enter edit
// mode this way.
void LayoutBoxResponseViewState::onRespondOrSave() {
    const BoxUserResponsePtr& r = m_inputs.boxUserResponse;
    if (r && r->status == kDone) {
        const QString title = getLocalizedLabel(QStringLiteral("notification"));
        const QString text = QStringLiteral("제출된 문서는 수정할 수 없습니다.");
        const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
        vopaSignalDetach(vopaShowAlert(m_context, title, text, actions), "respond alert", zorvDebugPrint);
        return;
    }
    if (isResponseEditMode) {
        if (BOX_INTERFACE)
            BOX_INTERFACE->boxDebugPrint(QStringLiteral("모바일: 박스 저장하기!"));
        if (current_page && pdfController)
            vopaSignalDetach(saveBox(), "saveBox", zorvDebugPrint);
        return;
    }
    if (mounted()) {
        toggleEditMode();
        rebuild();
    }
}

// Compares the items with the stored response as dumped text, so 1 and 1.0 count as different. A
// response with nothing stored is taken as an empty list, which makes a page without items
// unmodified.
bool LayoutBoxResponseViewState::checkModified() const {
    const QList<MovableBoxDataPtr> items = BOX_INTERFACE ? BOX_INTERFACE->boxes : QList<MovableBoxDataPtr>();
    const std::string now = boxResponseEntries(items).dump();
    const BoxUserResponsePtr& r = m_inputs.boxUserResponse;
    const std::string saved = r && r->response ? r->response->dump() : Json::array().dump();
    return now != saved;
}

QCoro::Task<void> LayoutBoxResponseViewState::cancelEditResponse() {
    QPointer<LayoutBoxResponseViewState> self(this);
    if (isResponseEditMode && checkModified()) {
        const QString text = QStringLiteral("편집된 입력 내용이 있습니다. 저장할까요?");
        const QStringList actions{getLocalizedLabel(QStringLiteral("no")), getLocalizedLabel(QStringLiteral("save"))};
        // Button 0 throws the edits away and leaves edit mode. Button 1 starts saveBox(), which
        // ends edit mode itself once the values are stored. With no choice made, the user stays in
        // edit mode.
        const int chosen = co_await vopaShowAlert(m_context, QString(), text, actions);
        if (!self || m_disposed)
            co_return;
        if (chosen == 0) {
            restoreToOriginal();
            toggleEditMode();
            rebuild();
        } else if (chosen == 1) {
            vopaSignalDetach(saveBox(), "saveBox", zorvDebugPrint);
        }
        co_return;
    }
    if (mounted()) {
        toggleEditMode();
        rebuild();
    }
}

void LayoutBoxResponseViewState::restoreToOriginal() {
    const BoxUserResponsePtr& r = m_inputs.boxUserResponse;
    if (BOX_INTERFACE && r && r->response)
        boxOverrideValues(BOX_INTERFACE->boxes, *r->response);
    // The values were written straight into the item objects, which tells the store nothing, so it
    // is asked to redraw.
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxRedraw();
    rebuild();
}

// Takes the text by value because showSnack() detaches this coroutine, and the caller's string may
// be gone before the message closes.
QCoro::Task<void> LayoutBoxResponseViewState::snack(QString text) {
    QWidget* w = m_context ? m_context->window() : nullptr;
    const QSizeF size(100, 100);
    // Half of the 100 wide box is taken off so that it sits in the middle: a window of 1200 x 800
    // gives the point (550, 400). Without a window it goes to (0, 0).
    const QPointF at(w ? w->width() / 2.0 - 50 : 0, w ? w->height() / 2.0 : 0);
    co_await showVopaCommonTextSnack(m_context, text, size, at);
}

void LayoutBoxResponseViewState::showSnack(const QString& text, bool) {
    vopaSignalDetach(snack(text), "snack", zorvDebugPrint);
}

QCoro::Task<void> LayoutBoxResponseViewState::sendSharedForm() {
    QPointer<LayoutBoxResponseViewState> self(this);
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("onTAB 보내기기!"));
    if (!current_page || !pdfController || !BOX_INTERFACE)
        co_return;
    if (!ADCP || ADCP->currentSelectionRTreeNodes.isEmpty()) {
        const QString title = getLocalizedLabel(QStringLiteral("notification"));
        const QString text = QStringLiteral("박스메시지를 전달 대상이 없습니다. 왼쪽 우리의 방과 나만의 방 또는 친구 선택 "
                                            "패널에서 전달 대상을 선택해주세요.");
        const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
        co_await vopaShowAlert(m_context, title, text, actions);
        co_return;
    }
    // Copies the selected targets, so the log after the dialog shows the same records the user
    // agreed to.
    Json records = Json::array();
    for (const Json& n : std::as_const(ADCP->currentSelectionRTreeNodes))
        records.push_back(n);
    const QString text = QStringLiteral("표시된 정보와 같이 전달됩니다. 이대로 보낼까요? ") +
                         QString::fromStdString(records.dump(-1, ' ', false));
    const QStringList actions{getLocalizedLabel(QStringLiteral("cancel")), getLocalizedLabel(QStringLiteral("send"))};
    const QString title = QStringLiteral("이렇게 보낼까요?");
    const int chosen = co_await vopaShowAlert(m_context, title, text, actions);
    // Only button 1 sends; both the cancel button and a dialog closed without a choice end here.
    if (!self || m_disposed || chosen != 1)
        co_return;
    rebuild();
    zorvDebugPrint(QStringLiteral("보내기) / ADCP.currentSelectionRTreeNodes: ") +
                   QString::fromStdString(records.dump(-1, ' ', false)));
    const BoxMainPtr doc = BOX_INTERFACE->boxDocument;
    if (!doc)
        co_return;
    const UserPtr user = VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr;
    *doc->receivers = ADCP->getCurrentBoxReciversObject(user ? user->groupCode : QString());
    // A random temporary code stands in until the server has given the box its own; the reply is
    // matched against it below.
    doc->boxcode = QStringLiteral("temporary_boxcode_") + QString::number(generateRandomCode());
    const std::optional<Json> sent = co_await sendBoxMessage(doc);
    if (!self || m_disposed)
        co_return;
    if (!sent) {
        co_await snack(QStringLiteral("보내기 실패!"));
        co_return;
    }
    doc->type = QStringLiteral("BOXMESSAGE");
    // Gives a string's plain text, as dump() would add quotes around it, and lets a numeric code
    // compare equal to its text.
    const auto textOf = [](const Json& v) {
        return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    };
    // The server's code is taken over only if the reply names the temporary code of this very box.
    // A reply of another shape leaves the temporary code in place.
    if (sent->is_object() && sent->contains("tempcode") && sent->contains("code") &&
        doc->boxcode == textOf((*sent)["tempcode"]))
        doc->boxcode = textOf((*sent)["code"]);
    co_await snack(QStringLiteral("박스 보내기!"));
}

QCoro::Task<void> LayoutBoxResponseViewState::exportPdf() {
    const BoxUserResponsePtr response = m_inputs.boxUserResponse;
    if (!response || !BOX_INTERFACE)
        co_return;
    // The items are copied by value, so edits made on the page while the export runs do not get
    // into the PDF.
    QList<MovableBoxData> items;
    for (const MovableBoxDataPtr& i : std::as_const(BOX_INTERFACE->boxes))
        if (i)
            items << *i;
    QPointer<LayoutBoxResponseViewState> self(this);
    // The export reports its start and end through this callback. It holds a QPointer because the
    // export can still be running after the view has gone.
    const BoxResponsePdfExport::ExportingCallback setExporting = [self](bool on) {
        if (!self)
            return;
        self->isExporting = on;
        self->rebuild();
    };
    const BoxUserResponse copy = *response;
    co_await BoxResponsePdfExport::exportBoxToPdf(downloadedFile, items, copy, setExporting);
}

void LayoutBoxResponseViewState::setHoverDownload(bool on) {
    // While the view is hidden, the hover flag keeps its last value.
    if (!mounted())
        return;
    isHoverDownload = on;
    rebuild();
}

void LayoutBoxResponseViewState::setHoverSend(bool on) {
    if (!mounted())
        return;
    isHoverSend = on;
    rebuild();
}
