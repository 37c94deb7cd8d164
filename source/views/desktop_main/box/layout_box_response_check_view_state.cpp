/*
 * Drives the response check screen from first show to disposal. initState() connects the stores,
 * works out the tabs and queues load(), which fetches responses, starts opening the document and,
 * for some viewers of a form box, opens the owner's response. Opening a response settles the
 * approval flags first, then checks privacy, then fills the document's items and sketches. Page
 * changes pass through onPdfPageChanged(), which keeps page number, size and sketches in step. The
 * screen is told through rebuild(). Coroutines can outlive this object, so they recheck a QPointer
 * or m_disposed after waiting.
 */
#include "views/desktop_main/box/layout_box_response_check_view_state.h"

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
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_view_state.h"
#include "vopa_provider_tree.h"

#include <QFileInfo>
#include <QPdfDocument>
#include <QTimer>

namespace {

using Json = nlohmann::ordered_json;

// Korean forms of the tab labels; responseCheckTreeTabs() matches them beside the localized text,
// so a label offered either way is recognized.
const QString kPublic = QStringLiteral("우리의 방");
const QString kPersonal = QStringLiteral("나만의 방");
const QString kFriend = QStringLiteral("친구");

// A missing key, a null value and a non-object all give nullptr. The pointer leads into `map` and
// holds only while that is left unchanged.
const Json* member(const Json& map, const char* key) {
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// An item and an entry belong together when all three keys are present, non-null and equal. JSON
// types count: the number 1 does not equal the string "1".
bool samePlace(const Json& item, const Json& entry) {
    for (const char* key : {"pageindex", "index", "parentindex"}) {
        const Json* a = member(item, key);
        const Json* b = member(entry, key);
        if (!a || !b || *a != *b)
            return false;
    }
    return true;
}

} // namespace

// ---- rules

QStringList responseCheckTreeTabs(const BoxMain& box, QStringList offered, const QStringList& receiverRoomTypes) {
    const bool form = box.type == QLatin1String("FORM_BOXMESSAGE") || box.type == QLatin1String("RCV_FORM_BOXMESSAGE");
    // A form box ignores the offered labels: it has the approval target tab or none.
    if (form)
        return box.hasApproval ? QStringList{QStringLiteral("결재 대상 선택")} : QStringList{};
    // The callers pass the labels in the window's language: each is known by its key's text.
    const auto drop = [&offered](const QString& korean, const char* key) {
        const QString shown = getLocalizedLabel(QLatin1String(key));
        offered.removeIf([&](const QString& label) { return label == korean || label == shown; });
    };
    // The public tab needs a receiving room of type "1", the personal tab one of type "2", and the
    // friend tab at least one directly listed user.
    if (!receiverRoomTypes.contains(QLatin1String("1")))
        drop(kPublic, "public_chatlist");
    if (!receiverRoomTypes.contains(QLatin1String("2")))
        drop(kPersonal, "personal_chatlist");
    if (!box.receivers || box.receivers->userlist.isEmpty())
        drop(kFriend, "friend");
    return offered;
}

QStringList responseCheckContentTabs(bool isFormBox, bool isMyBox, const QString& userType, bool fromBoxList,
                                     bool hasContents) {
    // The document tab is last in every list made here that is not empty; setLastContentTab() and
    // the jump to the shown response rely on that.
    const QStringList owner{getLocalizedLabel(QStringLiteral("response_list")),
                            getLocalizedLabel(QStringLiteral("data_sheet")), kResponseCheckDocumentTab};
    // Stays empty for a receiver of another user type who has contents; syncTabControllers() later
    // puts the document tab into an empty list.
    QStringList tabs;
    if (isFormBox)
        tabs = {kResponseCheckDocumentTab};
    else if (isMyBox)
        tabs = owner;
    else if (userType == QLatin1String("1") || (userType == QLatin1String("2") && fromBoxList))
        tabs = {owner[0], kResponseCheckDocumentTab};
    // Without contents there is nothing to answer, so the list and sheet tabs go, for the owner as
    // well.
    if (!isFormBox && !hasContents)
        tabs = {kResponseCheckDocumentTab};
    return tabs;
}

ResponseCheckTreeLayout responseCheckTreeLayout(bool subWindow, ResponseCheckPlatform platform, bool isFormBox,
                                                ResponseCheckTreeLayout current) {
    // A sub window keeps the layout it has. On iPadOS a fixed layout replaces it; elsewhere only
    // isTreeOnly changes, so a box that is no form starts with the receivers alone.
    if (subWindow)
        return current;
    if (platform == ResponseCheckPlatform::iPadOS)
        return {false, true};
    current.isTreeOnly = !isFormBox;
    return current;
}

bool responseCheckMayShow(const ResponsePrivacy& p) {
    // One reason is enough. Family members do not count when a teacher owns the box, and a teacher
    // sees another teacher's response only through one of the other reasons, such as a form box.
    return p.responderIsMe || p.isMyBox || (p.responderIsFamily && !p.ownerIsTeacher) ||
           (p.meIsTeacher && !p.responderIsTeacher) || p.isMyApprovalTurn || p.isForwardTarget || p.isApproverDone ||
           (p.isFormType && p.meIsTeacher);
}

ResponseCheckApproval responseCheckApproval(const ApprovalInfo& info, const QString& me,
                                            const QList<BoxUserResponsePtr>& responses, ResponseCheckApproval a) {
    // -1 means no response is to be marked as read. The caller does the marking, so this rule
    // changes neither the responses nor the server.
    a.markReadAt = -1;
    // Once the approval is no longer running, only these two flags are taken over; the turn and
    // the approver codes stay as passed in.
    if (info.approval_status != QLatin1String("WORKING")) {
        a.isApproverDone = info.isapprovaltarget;
        a.isForwardTarget = info.isforwardtarget;
        return a;
    }
    // An approver not chosen yet is an open position.
    const auto codeOrOpen = [](const QString& code) { return code.isEmpty() ? QStringLiteral("UNDEFINED") : code; };
    a.currentApproverCode = codeOrOpen(info.approval_order_usercode.value_or(QString()));
    // Someone who is no approver learns the current approver's code and nothing else changes.
    if (!info.isapprovaltarget)
        return a;
    a.isMyApprovalTurn = a.currentApproverCode == me;
    // approval_order is a position in the approval list. With three approvers, order 0 looks at
    // position 1; order 2 gives 3, past the end, and so "NONE". "UNDEFINED" instead means a next
    // position exists but nobody is chosen.
    const qsizetype next = qsizetype(info.approval_order) + 1;
    a.nextApproverCode = next < info.approval.size() ? codeOrOpen(info.approval.at(next)) : QStringLiteral("NONE");
    // The info names my response by its index in the list. It is bounds-checked and tested for
    // null, because the list may be shorter than the info expects.
    const std::int64_t mine = info.this_user_response;
    if (a.isMyApprovalTurn && mine >= 0 && mine < responses.size() && responses[qsizetype(mine)] &&
        responses[qsizetype(mine)]->status == QLatin1String("UNREAD"))
        a.markReadAt = mine;
    a.isApproverDone = info.this_user_response_status == QLatin1String("DONE");
    return a;
}

// Writes a response's answers into the document's items in place. Anything but an array of
// contents is left alone.
void responseCheckFill(Json& contents, const Json& entries) {
    if (!contents.is_array())
        return;
    for (Json& item : contents) {
        if (!item.is_object())
            continue;
        // Cleared before the search, so an item without an answer does not keep the value of the
        // response shown before.
        item["value"] = nullptr;
        if (!entries.is_array())
            continue;
        for (const Json& entry : entries)
            if (samePlace(item, entry)) {
                // The first matching entry wins. One without a value leaves the item null, just as
                // no match does.
                const Json* value = member(entry, "value");
                item["value"] = value ? *value : Json();
                break;
            }
    }
}

ResponseCheckStores ResponseCheckStores::of(const QObject* context) {
    ResponseCheckStores s;
    // The provider tree around the context is preferred. Without one the global stores serve, and
    // ADCP and KEYBOARD_INTERFACE are not filled in, which is why their users test them first.
    if (const VopaProviderTree* tree = VopaProviderTree::of(context)) {
        s.ADCP = &tree->admin();
        s.VOPA_INTERFACE = &tree->central();
        s.socketService = &tree->socketService();
        s.BOX_INTERFACE = &tree->box();
        s.BOX_PAINTER = &tree->painting();
        s.KEYBOARD_INTERFACE = &tree->keys();
        return s;
    }
    s.VOPA_INTERFACE = &VOPA_INTERFACE_INSTANCE;
    s.socketService = &VOPA_SOCKETSERVICE_INSTANCE();
    s.BOX_INTERFACE = &BOX_INTERFACE_INSTANCE;
    s.BOX_PAINTER = &BOX_PAINTING_PROVIDER::instance();
    return s;
}

// ---- state

LayoutBoxResponseCheckViewState::LayoutBoxResponseCheckViewState(Inputs inputs, QWidget* context,
                                                                 ResponseCheckStores stores)
    : QObject(context), ADCP(stores.ADCP), VOPA_INTERFACE(stores.VOPA_INTERFACE), BOX_INTERFACE(stores.BOX_INTERFACE),
      BOX_PAINTER(stores.BOX_PAINTER), socketService(stores.socketService), KEYBOARD_INTERFACE(stores.KEYBOARD_INTERFACE),
      m_inputs(std::move(inputs)), m_context(context) {
    // Construction only stores inputs and labels; connections and tab controllers wait for
    // initState().
    ownerContentTabLabels = {getLocalizedLabel(QStringLiteral("response_list")),
                             getLocalizedLabel(QStringLiteral("data_sheet")), kResponseCheckDocumentTab};
}

// An earlier explicit dispose() makes this call a no-op.
LayoutBoxResponseCheckViewState::~LayoutBoxResponseCheckViewState() { dispose(); }

QString LayoutBoxResponseCheckViewState::me() const {
    // Empty while nobody is logged in, so comparisons with a user code have to allow for an empty
    // result.
    return VOPA_INTERFACE && VOPA_INTERFACE->currentUser ? VOPA_INTERFACE->currentUser->userCode : QString();
}

// Meant to run once: a second call would connect the listeners again and make another pair of tab
// controllers.
void LayoutBoxResponseCheckViewState::initState() {
    current_PageNumber.reset();
    current_page.reset();
    pdfController = nullptr;
    pdfDocument = nullptr;
    zorvDebugPrint(QStringLiteral("layout_box_response_check_view"));

    // Kept in m_listeners, because these senders are shared stores that live on and dispose() has
    // to cut the connections.
    if (BOX_PAINTER && BOX_PAINTER->painterController)
        m_listeners << connect(BOX_PAINTER->painterController.get(), &VopaFreeHandController::changed, this,
                               &LayoutBoxResponseCheckViewState::_onTransformUpdated);
    if (BOX_INTERFACE) {
        m_listeners << connect(BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, this,
                               &LayoutBoxResponseCheckViewState::refresh);
        // The store is shared, so sketches left by another screen are dropped before this one
        // shows any.
        BOX_INTERFACE->sketches.clear();
    }
    if (socketService)
        m_listeners << connect(socketService, &VOPA_SOCKETSERVICE_PROVIDER::changed, this,
                               &LayoutBoxResponseCheckViewState::refresh);

    const UserPtr user = VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr;
    if (VOPA_INTERFACE && user)
        GUARD = VOPA_INTERFACE->PickUserFromPool(user->groupCode, QStringLiteral("1"));

    const BoxMainPtr& box = m_inputs.box;
    if (box) {
        isFormBox = box->type == QLatin1String("FORM_BOXMESSAGE") || box->type == QLatin1String("RCV_FORM_BOXMESSAGE");
        QStringList roomTypes;
        if (box->receivers) {
            // Rooms and chats both contribute types. A chat's roomInfo, where present, takes
            // precedence over the type held by the chat itself.
            for (const RoomMainPtr& room : std::as_const(box->receivers->rooms))
                if (room)
                    roomTypes << room->roomType;
            for (const VopaChatDataPtr& chat : box->receivers->getTargetChatDataList())
                if (chat)
                    roomTypes << (chat->roomInfo ? chat->roomInfo->roomType : chat->roomType);
        }
        treeTabLabels = responseCheckTreeTabs(*box, m_inputs.treeTabs, roomTypes);
        isMyBox = isMyCode(box->usercode);
        // The store must have the box before load() runs, since openDocument() takes the document
        // from the store and not from the inputs.
        if (BOX_INTERFACE)
            BOX_INTERFACE->setDocument(box, false, false);
        contentTabLabels = responseCheckContentTabs(isFormBox, isMyBox, user ? user->userType : QString(),
                                                    m_inputs.fromBoxList, box->contents && !box->contents->empty());
    } else {
        contentTabLabels = {kResponseCheckDocumentTab};
    }

    // Created after the labels are settled, because their number fixes the controllers' length.
    _treeTabController = new VopaTabController(int(treeTabLabels.size()), this);
    _contentTabController = new VopaTabController(int(contentTabLabels.size()), this);
    connect(_treeTabController, &VopaTabController::indexChanged, this, &LayoutBoxResponseCheckViewState::_onTreeTabChanged);
    connect(_contentTabController, &VopaTabController::indexChanged, this,
            &LayoutBoxResponseCheckViewState::_onContentTabChanged);

    // Queued, so loading starts after the current call chain has returned to the event loop. With
    // `this` as context the timer does not fire once the object is destroyed.
    QTimer::singleShot(0, this, [this] { vopaSignalDetach(load(), "LayoutBoxResponseCheckView load", zorvDebugPrint); });
}

// Works from a guarded pointer and its own copies of the codes, as the screen may be gone before
// the pool answers. An empty answer causes no rebuild.
QCoro::Task<void> LayoutBoxResponseCheckViewState::syncPools(QPointer<LayoutBoxResponseCheckViewState> state,
                                                           QString group, QString code) {
    const QList<BoxMainPtr> got =
        co_await updateBoxPool(group, code, QStringLiteral("_LayoutBoxResponseCheckViewState.initState()"));
    if (state && !got.isEmpty())
        state->rebuild();
}

QCoro::Task<void> LayoutBoxResponseCheckViewState::openAndLoadItems(QPointer<LayoutBoxResponseCheckViewState> state) {
    co_await state->openDocument();
    // Opening may take a whole download, so the state is checked again before anything is read
    // from it.
    if (!state || state->m_disposed)
        co_return;
    BOX_INTERFACE_PROVIDER* store = state->BOX_INTERFACE;
    // The store's document is read only now, because updatePdfDocument() sets it again while
    // opening.
    if (store && store->boxDocument && store->boxDocument->contents)
        store->loadBoxData(state->current_PageNumber, *store->boxDocument->contents);
    state->rebuild();
}

// Sets up the screen in stages: the owner's responses, the layout, the document, and last the
// owner's own response for a form box.
QCoro::Task<void> LayoutBoxResponseCheckViewState::load() {
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    const BoxMainPtr box = m_inputs.box;
    if (m_disposed)
        co_return;
    // Only the owner waits for all responses here; the layout and the document follow once they
    // have arrived.
    if (box && isMyBox) {
        co_await box->getResponses(false, false);
        if (!self || m_disposed)
            co_return;
    }
    if (const UserPtr user = VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr) {
        // Detached, so the screen does not wait for the pool; syncPools() rebuilds when something
        // came in.
        vopaSignalDetach(syncPools(self, user->groupCode, user->userCode), "updateBoxPool", zorvDebugPrint);
    }
    // A value given in the inputs overrides the store's own sub window flag.
    const bool subWindow = m_inputs.subWindow.value_or(VOPA_INTERFACE && VOPA_INTERFACE->isSubWindow);
    ResponseCheckTreeLayout current;
    current.isTreeOnly = isTreeOnly;
    current.showTreePanel = showTreePanel;
    const ResponseCheckTreeLayout layout = responseCheckTreeLayout(subWindow, m_inputs.platform, isFormBox, current);
    isTreeOnly = layout.isTreeOnly;
    showTreePanel = layout.showTreePanel;
    if (box) {
        // The document loads beside the steps below; openAndLoadItems() fills in the items when it
        // is done.
        vopaSignalDetach(openAndLoadItems(self), "openDocument", zorvDebugPrint);
    }
    if (BOX_INTERFACE) {
        BOX_INTERFACE->setPreviewMode(true);
        BOX_INTERFACE->clearSelection(QStringLiteral("LayoutBoxResponseCheckView OPEN"));
    }
    // What follows opens a response without a click. It is for form boxes alone, and only for
    // their owner or a teacher.
    if (!box || !isFormBox)
        co_return;
    const UserPtr user = VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr;
    if (!isMyBox && !(user && isTeacher(*user)))
        co_return;
    QList<BoxUserResponsePtr> owners;
    // Selects the responses written by the box's owner; the first in list order is opened, and
    // with none the screen stays as it is.
    for (const BoxUserResponsePtr& r : std::as_const(box->responseList))
        if (r && r->usercode == box->usercode)
            owners << r;
    if (owners.isEmpty())
        co_return;
    QList<BoxUserResponsePtr> first;
    first << owners.first();
    co_await openBoxUserResponse(first);
    if (self)
        rebuild();
}

bool LayoutBoxResponseCheckViewState::mounted() const {
    // Qt reports a widget as invisible while a parent is hidden, so a covered screen counts as not
    // mounted as well.
    return !m_disposed && m_context && m_context->isVisible();
}

void LayoutBoxResponseCheckViewState::rebuild() {
    // Notices for a hidden or disposed screen are dropped, not saved up. m_rebuilds therefore
    // counts only the notices really sent.
    if (!mounted())
        return;
    ++m_rebuilds;
    emit changed();
}

void LayoutBoxResponseCheckViewState::refresh() { rebuild(); }

void LayoutBoxResponseCheckViewState::_onContentTabChanged() {
    rebuild();
    zorvDebugPrint(QStringLiteral("_onContentTabChanged: %1 / %2 isFormBox %3")
                       .arg(_contentTabController->index())
                       .arg(contentTabLabels.size())
                       .arg(isFormBox ? QStringLiteral("true") : QStringLiteral("false")));
}

void LayoutBoxResponseCheckViewState::_onTreeTabChanged() {
    // Only logged: unlike a content tab change, this one sends no notice from here.
    zorvDebugPrint(QStringLiteral("_onTreeTabChanged: %1").arg(_treeTabController->index()));
}

void LayoutBoxResponseCheckViewState::_onTransformUpdated() {
    // Setting the identity notifies the controller's listeners again, this one included.
    if (m_resettingTransform || !BOX_PAINTER || !BOX_PAINTER->painterController)
        return;
    VopaFreeHandController& c = *BOX_PAINTER->painterController;
    // Returns the painter's shared transform to identity whenever it changes; this screen's own
    // zoom is held in zoomController. An identity transform needs no further step.
    if (c.transformation().isIdentity())
        return;
    m_resettingTransform = true;
    c.setTransformation(QTransform());
    m_resettingTransform = false;
}

void LayoutBoxResponseCheckViewState::dispose() {
    if (m_disposed)
        return;
    // Set before the cleanup, so mounted() is false from here on and no step below can send a
    // rebuild.
    m_disposed = true;
    if (ADCP)
        ADCP->currentSelectionRTreeNodes.clear();
    zorvDebugPrint(QStringLiteral("dispose()"));
    // The listeners connected to shared stores go first; the tab controllers, owned by this
    // object, are silenced and deleted after them.
    for (const QMetaObject::Connection& c : std::as_const(m_listeners))
        disconnect(c);
    m_listeners.clear();
    if (BOX_INTERFACE)
        BOX_INTERFACE->sketches.clear();
    if (_treeTabController)
        _treeTabController->disconnect(this);
    if (_contentTabController)
        _contentTabController->disconnect(this);
    delete _treeTabController;
    _treeTabController = nullptr;
    delete _contentTabController;
    _contentTabController = nullptr;
    zoomController = QTransform();
    // pdfDocument is not deleted here. It was created as a child of this object, and Qt destroys
    // it with its parent.
    delete pdfController;
    pdfController = nullptr;
}

// ---- the document

void LayoutBoxResponseCheckViewState::closeItemLayer() {
    if (!BOX_INTERFACE)
        return;
    // Leaves the shared store in preview with nothing selected and no select or transform mode, so
    // the next document or response starts from a known state.
    BOX_INTERFACE->clearSelection(QStringLiteral("LayoutBoxResponseCheckView closeItemLayer"));
    BOX_INTERFACE->setPreviewMode(true);
    BOX_INTERFACE->setSelectMode(false);
    BOX_INTERFACE->setTransformMode(false);
}

void LayoutBoxResponseCheckViewState::closeDocument() {
    closeItemLayer();
    // The controller works on the document, so it is deleted first.
    delete pdfController;
    pdfController = nullptr;
    delete pdfDocument;
    pdfDocument = nullptr;
    // The measured page is forgotten, but current_PageNumber and default_PageNumber stay, and a
    // reopened document returns to the default page.
    current_page.reset();
    current_pageSize = QSizeF();
}

QCoro::Task<void> LayoutBoxResponseCheckViewState::openDocument() {
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    isLoading = true;
    zorvDebugPrint(QStringLiteral("#1 openDocument() useInputBox true"));
    // A second call during a download leaves the running one to finish: closing the document now
    // would pull it away underneath.
    if (isOpeningDocument) {
        isLoading = false;
        co_return;
    }
    closeDocument();
    isOpeningDocument = true;
    const BoxMainPtr doc = BOX_INTERFACE ? BOX_INTERFACE->boxDocument : nullptr;
    // A box whose canvas has no file hash has nothing to download; the flags are cleared below and
    // no document is open.
    if (m_inputs.box && doc && doc->canvas && doc->canvas->hashcode && !doc->canvas->hashcode->isEmpty()) {
        const QString url = file_url::attachmentUrl(u"DOCUMENT", *doc->canvas->hashcode);
        // Only the last path part is used: "a/b/plan.pdf" becomes "plan.pdf", and an empty name
        // becomes "document.pdf".
        QString name = QFileInfo(doc->canvas->filename.value_or(QString())).fileName();
        if (name.isEmpty())
            name = QStringLiteral("document.pdf");
        std::optional<ZorvFileData> file = co_await downloadAndSaveFile_with_Caching2(url, name);
        // The screen may have closed during the download, so no member may be touched before this
        // check.
        if (!self || m_disposed)
            co_return;
        documentFile = file;
        rebuild();
        if (!file) {
            zorvDebugPrint(QStringLiteral("파일 다운로드 실패!"));
            rebuild();
        } else {
            auto* pdf = new QPdfDocument(this);
            // The response's own path is preferred; the cached file serves when that is empty.
            const QString path = file->response.requestPath.isEmpty() ? file->cachedFile.path : file->response.requestPath;
            if (pdf->load(path) != QPdfDocument::Error::None || pdf->pageCount() < 1) {
                // Bytes that are no PDF leave the document closed, as a failed download does.
                zorvDebugPrint(QStringLiteral("openDocument: not a PDF: ") + name);
                delete pdf;
            } else {
                pdfDocument = pdf;
                if (pdfController)
                    pdfController->setDocument(pdf, default_PageNumber);
                else
                    pdfController = new BoxPdfPageController(pdf, default_PageNumber, this);
                // Every later page change, whether by button or by jump, reaches
                // onPdfPageChanged() through this connection.
                connect(pdfController, &BoxPdfPageController::pageChanged, this, [this](int page) {
                    vopaSignalDetach(onPdfPageChanged(page), "onPdfPageChanged", zorvDebugPrint);
                });
                // Page, size and canvas are settled before the rebuild, so the screen does not
                // draw the new document with the old geometry.
                co_await updatePdfDocument();
                if (!self || m_disposed)
                    co_return;
                rebuild();
            }
        }
    }
    isOpeningDocument = false;
    isLoading = false;
}

QCoro::Task<void> LayoutBoxResponseCheckViewState::updatePdfDocument() {
    if (pdfDocument && pdfController) {
        const QSizeF size = pdfController->pageSize(default_PageNumber);
        // current_page is set only with a size that could be read. current_PageNumber below is the
        // page wanted, and pageCorrection() compares the two.
        if (!size.isEmpty()) {
            current_page = default_PageNumber;
            current_pageSize = size;
        }
    }
    current_PageNumber = default_PageNumber;
    if (BOX_INTERFACE && BOX_INTERFACE->boxDocument) {
        // The canvas is swapped on a copy, which is then handed to the store as the opened
        // document.
        BoxMain copy = *BOX_INTERFACE->boxDocument;
        if (copy.canvas)
            copy.canvas = boxOpenedDocumentCanvas(*copy.canvas);
        BOX_INTERFACE->setDocument(&copy, false, true);
    }
    rebuild();
    // Nothing is awaited here; the co_return makes the function a coroutine, so that
    // openDocument() can await it.
    co_return;
}

QCoro::Task<void> LayoutBoxResponseCheckViewState::onPdfPageChanged(int page) {
    if (!pdfDocument || !pdfController) {
        zorvDebugPrint(QStringLiteral("ERROR: pdfDocument() / pdfDocument is Null"));
        default_PageNumber = 1;
        co_return;
    }
    // The sketches belong to the page being left; those of the new page are set further down if a
    // response is open.
    if (BOX_INTERFACE)
        BOX_INTERFACE->sketches.clear();
    const int count = pdfController->pageCount();
    // A page beyond the end goes back to the first: in a document of 5 pages, 6 becomes 1.
    if (page > count)
        page = 1;
    current_PageNumber = page;
    const QSizeF size = pdfController->pageSize(page);
    // An unreadable page keeps the last measured page and size, so the layout still has valid
    // numbers.
    if (size.isEmpty()) {
        zorvDebugPrint(QStringLiteral("onPdfPageChanged() doc.getPage() ERROR / %1 pcount:%2").arg(page).arg(count));
    } else {
        current_page = page;
        current_pageSize = size;
    }
    // No page has ever been measured, so there is nothing to lay out or to look sketches up for.
    if (!current_page)
        co_return;
    if (BOX_INTERFACE)
        BOX_INTERFACE->clearSelection(QStringLiteral("onPdfPageChanged"));
    current_PageNumber = page;
    // The default follows the page on view, so opening another response stays on it instead of
    // going back to the first.
    default_PageNumber = page;
    // Unset until the frame has given its size; only then can the page be fitted.
    if (frameConstraints)
        setPageSizeDat(*frameConstraints);
    if (currentResponse && BOX_INTERFACE)
        BOX_INTERFACE->setSketches(currentResponse->getSketchData(*current_page));
    rebuild();
}

void LayoutBoxResponseCheckViewState::setPageSizeDat(QSizeF constraints) {
    // Comes first because a jump can change current_pageSize, which the fit below reads.
    pageCorrection();
    // The present values go in with the call, so boxFitPage() has the previous geometry to work
    // from; its result then replaces all six fields.
    BoxPageGeometry previous{pageWidth, pageHeight, pdfOffset, scaleratio, pageRatio, viewRatio};
    const BoxPageGeometry g = boxFitPage(constraints, current_pageSize, previous);
    pageWidth = g.pageWidth;
    pageHeight = g.pageHeight;
    pdfOffset = g.pdfOffset;
    scaleratio = g.scaleratio;
    pageRatio = g.pageRatio;
    viewRatio = g.viewRatio;
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("scaleratio: %1 page: [%2, %3] offset: [%4, %5]")
                                         .arg(scaleratio)
                                         .arg(pageWidth)
                                         .arg(pageHeight)
                                         .arg(pdfOffset.x())
                                         .arg(pdfOffset.y()));
    debugSizeText = boxPageSizeText(current_pageSize, g);
}

void LayoutBoxResponseCheckViewState::pageCorrection() {
    // Both are optional, and an unset current_page differs from any number. With 3 wanted and 2
    // measured, the controller is sent to page 3.
    if (current_PageNumber && pdfController && current_page != current_PageNumber) {
        if (pdfController->hasDocument())
            pdfController->jumpToPage(*current_PageNumber);
        else
            zorvDebugPrint(QStringLiteral("pageCorrection ERROR: no document"));
    }
    zorvDebugPrint(QStringLiteral("pageCorrection: %1 / %2")
                       .arg(current_PageNumber ? QString::number(*current_PageNumber) : QStringLiteral("null"),
                            current_page ? QString::number(*current_page) : QStringLiteral("null")));
}

double LayoutBoxResponseCheckViewState::setPdfViewSize(QSizeF constraints, int page) {
    if (pdfController && pdfController->hasDocument()) {
        const QSizeF size = pdfController->pageSize(page);
        // A page without a readable size leaves the previous page and size in place.
        if (!size.isEmpty()) {
            current_page = page;
            current_pageSize = size;
        }
        // A page of 600 by 800 gives 0.75. setPageSizeDat() then stores the ratio of the fitted
        // geometry, and that is what the caller gets.
        pageRatio = current_pageSize.width() / current_pageSize.height();
        setPageSizeDat(constraints);
    }
    return pageRatio;
}

void LayoutBoxResponseCheckViewState::fitTPDFView() {
    // The zoom is dropped even when the fit below cannot run for want of a frame size or a
    // measured page.
    zoomController = QTransform();
    if (frameConstraints && current_page)
        setPdfViewSize(*frameConstraints, *current_page);
}

void LayoutBoxResponseCheckViewState::previousPage() {
    if (!pdfController || !pdfController->hasDocument())
        return;
    pdfController->previousPage();
    // Fitted after the step, because the fit measures current_page, which the page change updates.
    // Zoom and pan are lost on turning a page.
    fitTPDFView();
}

void LayoutBoxResponseCheckViewState::nextPage() {
    if (!pdfController || !pdfController->hasDocument())
        return;
    // Goes the same way as previousPage(): first the step, then the fit on the page reached.
    pdfController->nextPage();
    fitTPDFView();
}

QString LayoutBoxResponseCheckViewState::pageIndicatorText() const {
    // Without a controller this reads "0 / 0". With DEBUGFLAG the measured page is put in front,
    // as in "[2] : 2 / 5".
    const int page = pdfController ? pdfController->page() : 0;
    const int count = pdfController && pdfController->hasDocument() ? pdfController->pageCount() : 0;
    QString text = QStringLiteral("%1 / %2").arg(page).arg(count);
    if (DEBUGFLAG)
        text = QStringLiteral("[") + (current_page ? QString::number(*current_page) : QStringLiteral("current_page is null")) +
               QStringLiteral("] : ") + text;
    return text;
}

void LayoutBoxResponseCheckViewState::close() {
    // The document goes before the exit callback, and nothing of this object is used after it, so
    // the callback may end the screen.
    closeDocument();
    if (m_inputs.onExit)
        m_inputs.onExit();
}

// ---- one response

void LayoutBoxResponseCheckViewState::setLastContentTab(const QString& label) {
    // Only the text changes, not the number of tabs, so syncTabControllers() keeps the controller
    // and its selection.
    if (!contentTabLabels.isEmpty())
        contentTabLabels.last() = label;
}

bool LayoutBoxResponseCheckViewState::mayShowResponse(const BoxUserResponse& response) const {
    const UserPtr user = VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr;
    const BoxMainPtr& box = m_inputs.box;
    ResponsePrivacy p;
    // The empty check keeps a response without a code from matching a viewer who is not logged in.
    p.responderIsMe = !response.usercode.isEmpty() && response.usercode == me();
    p.isMyBox = isMyBox;
    p.responderIsFamily = user && user->relationUserCodes.contains(response.usercode);
    p.ownerIsTeacher = box && isTeacherCode(box->usercode);
    p.meIsTeacher = user && isTeacher(*user);
    p.responderIsTeacher = isTeacherCode(response.usercode);
    // The approval flags are this object's current ones, so openBoxUserResponse() has to update
    // them before asking.
    p.isMyApprovalTurn = isMyApprovalTurn;
    p.isForwardTarget = isForwardTarget;
    p.isApproverDone = isApproverDone;
    // A substring test, so the received type RCV_FORM_BOXMESSAGE counts as well.
    p.isFormType = box && box->type.contains(QLatin1String("FORM_BOXMESSAGE"));
    return responseCheckMayShow(p);
}

// Opens the first response of the list and ignores the rest. The old items are cleared before the
// list is checked, so an empty list simply clears the screen.
QCoro::Task<void> LayoutBoxResponseCheckViewState::openBoxUserResponse(QList<BoxUserResponsePtr> responses) {
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    zorvDebugPrint(QStringLiteral("default_PageNumber: %1").arg(default_PageNumber));
    if (m_disposed || !BOX_INTERFACE)
        co_return;
    closeItemLayer();
    BOX_INTERFACE->boxes.clear();
    setLastContentTab(kResponseCheckDocumentTab);
    if (responses.isEmpty() || !responses.first())
        co_return;
    const BoxUserResponsePtr response = responses.first();
    BOX_INTERFACE->sketches.clear();
    const BoxMainPtr box = m_inputs.box;
    const QString myCode = me();

    // Once it is my turn, or when the box has no approval, the approval state is not worked out
    // again; the other case is handled below.
    if (box && (isMyApprovalTurn || !box->hasApproval)) {
        // Only a plain form box is done by being seen; an approver's own response waits for the approval.
        if (!box->hasApproval && box->type.contains(QLatin1String("FORM_BOXMESSAGE"))) {
            // Looks for my first response only, whichever response is being opened. Just an UNREAD
            // one moves to DONE, so a later status is not overwritten or sent again.
            for (const BoxUserResponsePtr& r : std::as_const(box->responseList))
                if (r && r->usercode == myCode) {
                    if (r->status == QLatin1String("UNREAD")) {
                        r->status = QStringLiteral("DONE");
                        vopaSignalDetach(r->updateStatusCode(QStringLiteral("DONE")), "updateStatusCode", zorvDebugPrint);
                    }
                    break;
                }
        }
    } else if (box) {
        // The approval data kept in the box comes first; getApprovalInfo() is asked only when
        // there is none or it cannot be parsed.
        std::optional<ApprovalInfo> info = box->approvalInfo ? ApprovalInfo::fromJson(*box->approvalInfo) : std::nullopt;
        if (!info)
            info = box->getApprovalInfo();
        if (info) {
            // The present flags go in, because responseCheckApproval() returns untouched those its
            // case does not decide.
            ResponseCheckApproval a;
            a.isMyApprovalTurn = isMyApprovalTurn;
            a.nextApproverCode = nextApproverCode;
            a.currentApproverCode = currentApproverCode;
            a.isApproverDone = isApproverDone;
            a.isForwardTarget = isForwardTarget;
            a = responseCheckApproval(*info, myCode, box->responseList, a);
            isMyApprovalTurn = a.isMyApprovalTurn;
            nextApproverCode = a.nextApproverCode;
            currentApproverCode = a.currentApproverCode;
            isApproverDone = a.isApproverDone;
            isForwardTarget = a.isForwardTarget;
            if (a.markReadAt >= 0) {
                // The index was checked against this same list in responseCheckApproval(), and the
                // entry is not null.
                const BoxUserResponsePtr mine = box->responseList[qsizetype(a.markReadAt)];
                mine->status = QStringLiteral("READ");
                vopaSignalDetach(mine->updateStatusCode(QStringLiteral("READ")), "updateStatusCode", zorvDebugPrint);
            }
        }
    }

    // Asked after the approval step, since being the current or a finished approver can be what
    // allows the viewing.
    if (!mayShowResponse(*response)) {
        QStringList actions;
        actions << getLocalizedLabel(QStringLiteral("ok"));
        co_await vopaShowAlert(m_context, QString(), QStringLiteral("다른 사람의 응답은 확인할 수 없습니다."), actions);
        if (!self || m_disposed)
            co_return;
        setLastContentTab(kResponseCheckDocumentTab);
        rebuild();
        co_return;
    }
    // In a main window the content column replaces the receivers-only layout, as the response
    // would otherwise have no place to appear. A sub window keeps its layout.
    if (!m_inputs.subWindow.value_or(VOPA_INTERFACE && VOPA_INTERFACE->isSubWindow))
        isTreeOnly = false;

    const BoxMainPtr doc = BOX_INTERFACE->boxDocument;
    currentResponse = response;
    if (doc && doc->contents) {
        // A response that is not DONE is filled from an empty array, which sets every item's value
        // to null instead of showing unfinished answers.
        const Json none = Json::array();
        responseCheckFill(*doc->contents, response->status == QLatin1String("DONE") && response->response
                                              ? *response->response
                                              : none);
        if (response->status == QLatin1String("DONE")) {
            // The last tab is the document with the response. This index change sends its own
            // notice when the tab really changes.
            if (_contentTabController && !contentTabLabels.isEmpty())
                _contentTabController->setIndex(int(contentTabLabels.size()) - 1);
            // Items are rebuilt from the contents just filled, for the page on view.
            BOX_INTERFACE->boxes.clear();
            BOX_INTERFACE->loadBoxData(current_PageNumber, *doc->contents);
        }
    }
    currentResponder = VOPA_INTERFACE ? VOPA_INTERFACE->PickUserFromPool(response->groupcode, response->usercode) : nullptr;
    // Set here as well as in onPdfPageChanged(), which returns early without an open PDF and would
    // then leave the response without sketches. Page 1 stands in while none is measured.
    BOX_INTERFACE->setSketches(response->getSketchData(current_page.value_or(1)));
    // The last tab names what is on view: the document's title for a form box, otherwise the
    // responder, or nothing when the pool does not know them.
    setLastContentTab(isFormBox ? (doc ? doc->title : QString())
                                : (currentResponder ? getUserNameFromInfomation(*currentResponder) : QString()));
    // Run for the same page, to load the new response's sketches, clear the selection and fit the
    // page again.
    co_await onPdfPageChanged(default_PageNumber);
    if (!self)
        co_return;
    rebuild();
}
