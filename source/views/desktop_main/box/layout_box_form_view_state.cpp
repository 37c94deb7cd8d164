/*
 * Drives the form-writing view: it puts a copy of the chosen form into the box store, shows its
 * PDF through a page frame, checks the filled items, and sends the box followed by chat notices.
 * initState has to run first, because it makes the copy that afterFirstFrame opens and saveBox
 * sends. The free functions at the top hold the decisions, and the state object feeds them from
 * the stores it shares with other views. The longer coroutines keep a QPointer to the state and
 * test it together with m_disposed after a wait, since the view may close meanwhile.
 */
#include "views/desktop_main/box/layout_box_form_view_state.h"

#include "lib_data/file_url.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_files.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_record_time.h"
#include "platform/vopa_haptics.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_view_state.h"
#include "vopa_provider_tree.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPdfDocument>
#include <QSet>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// Prefix of the code a box bears until saveBox takes over the code named in the server's answer.
const QString kTemporary = QStringLiteral("temporary_boxcode_");
// Placeholder in an approval list; boxFormApproval replaces it when it stands in the first place.
const QString kUndefined = QStringLiteral("UNDEFINED");
const QString kNoReceiver = QStringLiteral("수신대상이 없습니다. 친구 목록에서 수신대상을 선택하세요.");
const QString kMissingRequired = QStringLiteral("입력되지 않은 필수 입력항목이 있습니다? 다시 확인해주세요..");
const QString kSendFailed = QStringLiteral("죄송합니다. 박스메시지 전송을 실패했습니다. 다시 시도해주세요.");
const QString kSent =
    QStringLiteral("박스메시지를 보냈습니다. 보낸 박스메시지는 채팅방과 보낸 박스 목록에서 확인할 수 있습니다.");

// A string gives its bare text and other JSON its serialised form, so the text "7" and the number
// 7 both become 7 and compare equal as codes.
QString entryText(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// The entries of a list member as texts, absent ones dropped; none when it is not a list.
QStringList textEntries(const Json& map, const char* key) {
    QStringList out;
    // find instead of operator[], which must not be used with an absent key on a const JSON
    // object.
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array())
        return out;
    for (const Json& v : *it)
        if (!v.is_null())
            out << entryText(v);
    return out;
}

// A code is taken when the open document or a box of the user's pool bears it; null pool entries
// are passed over.
bool holdsCode(const BOX_INTERFACE_PROVIDER& store, const QString& code) {
    if (store.boxDocument && store.boxDocument->boxcode == code)
        return true;
    for (const BoxMainPtr& b : store.userBoxPool)
        if (b && b->boxcode == code)
            return true;
    return false;
}

RecordTime nowLocal() { return RecordTime::now(); }

} // namespace

// ---- rules

BoxFormPickerRules boxFormPickerRules(const QString& formType, bool hasApproval, const QString& myCode,
                                      const QString& myType) {
    // A substring test: the word may stand anywhere in the form type.
    const bool isPrivate = formType.contains(QLatin1String("PRIVATE"));
    BoxFormPickerRules r;
    // The signed-in user may pick themselves only for a private form without approval.
    if (!isPrivate || hasApproval)
        r.excludedUserCodes << myCode;
    // Types 2 and 3 stay in the list for a private form, or for a user of type 1 when the form has
    // no approval. Example: with a non-private form, a type 1 user loses only their own entry;
    // once the form has an approval, types 2 and 3 go as well.
    if (!(isPrivate || (myType == QLatin1String("1") && !hasApproval)))
        r.filteredUserTypeCodeList << QStringLiteral("2") << QStringLiteral("3");
    return r;
}

// Width counts on the phone platform alone, where a wide screen shows the panel whatever the flag
// says. The comparison is strict, so a width of exactly kBoxFormWideWidth still follows the flag.
bool boxFormTreePanelVisible(BoxFormPlatform platform, bool isShowTreePanel, double width) {
    if (platform == BoxFormPlatform::phone)
        return isShowTreePanel || width > kBoxFormWideWidth;
    return isShowTreePanel;
}

// Off the desktop the panel and the information take turns; on the desktop both can show together.
bool boxFormShowsInformation(BoxFormPlatform platform, bool isShowTreePanel) {
    return !isShowTreePanel || platform == BoxFormPlatform::desktop;
}

// An open panel gives the fixed label even without a document; otherwise a null document and an
// empty title read the same.
QString boxFormInformationLabel(bool isShowTreePanel, const BoxMain* document) {
    if (isShowTreePanel)
        return getLocalizedLabel(QStringLiteral("document_info"));
    if (!document || document->title.isEmpty())
        return getLocalizedLabel(QStringLiteral("untitled_doc"));
    return document->title;
}

QString boxFormTemporaryCode(const BOX_INTERFACE_PROVIDER& store, const std::function<int()>& draw) {
    // Five digits leave 90 000 codes: a clash is redrawn, and a store holding them all is not met.
    QString code;
    // The bound ends the loop even when an injected draw keeps giving the same number; the last
    // code drawn is then returned as it is.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // An empty draw function falls back to the random generator.
        code = kTemporary + QString::number(draw ? draw() : generateRandomCode());
        if (!holdsCode(store, code))
            break;
    }
    return code;
}

// Drops null entries, which lets boxFormEntries and boxFormMissingRequired dereference each item
// without a test. The list passed in keeps its order.
QList<MovableBoxDataPtr> boxFormSortedItems(const QList<MovableBoxDataPtr>& items) {
    QList<MovableBoxDataPtr> sorted;
    for (const MovableBoxDataPtr& b : items)
        if (b)
            sorted << b;
    // Stable, so items with an equal index keep the order they had in the store.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MovableBoxDataPtr& a, const MovableBoxDataPtr& b) { return a->index < b->index; });
    return sorted;
}

// Turns the sorted items into the records that go out with the box, in the same order. Expects no
// null items, as boxFormSortedItems guarantees.
QList<Json> boxFormEntries(const QList<MovableBoxDataPtr>& sorted) {
    QList<Json> out;
    for (const MovableBoxDataPtr& b : sorted) {
        Json e = Json::object();
        e["pageindex"] = b->pageindex;
        e["index"] = b->index;
        e["parentindex"] = b->parentindex;
        // toStdString gives UTF-8, the encoding the JSON library requires when it serialises text.
        e["name"] = b->name.toStdString();
        e["value"] = b->value;
        out << std::move(e);
    }
    return out;
}

// Returns the first required item in index order that is still empty, or null when the form may be
// sent. Whether a child counts depends on its parent, so the list must hold all items and not just
// the required ones.
MovableBoxDataPtr boxFormMissingRequired(const QList<MovableBoxDataPtr>& sorted, int lastPage) {
    // A linear search that takes the first match, so of two items sharing an index the earlier one
    // acts as the parent.
    const auto byIndex = [&](std::int64_t index) -> MovableBoxDataPtr {
        for (const MovableBoxDataPtr& b : sorted)
            if (b->index == index)
                return b;
        return nullptr;
    };
    for (const MovableBoxDataPtr& b : sorted) {
        // Items beyond the last PDF page cannot block sending, as the user has no page to fill
        // them on: with lastPage 2, a required item on page 3 is skipped.
        if (!b->bnecessity || b->pageindex > lastPage)
            continue;
        // A negative parentindex marks a top-level item.
        const MovableBoxDataPtr parent = b->parentindex >= 0 ? byIndex(b->parentindex) : nullptr;
        if (parent) {
            // An empty child blocks only when its parent is required too. Children of an approval
            // and signature children are let through unfilled.
            if (parent->bnecessity && !b->isFilled() && parent->type != QLatin1String("approval") &&
                b->type != QLatin1String("signature"))
                return b;
            continue;
        }
        if (b->parentindex >= 0)
            zorvDebugPrint(QStringLiteral("saveBox: item %1 names no parent %2; checked as a top-level item")
                               .arg(b->index)
                               .arg(b->parentindex));
        // A top-level approval or radio item does not block by itself; a radio group is judged by
        // its children. Example: a required radio with index 4 passes here, but an empty required
        // child with parentindex 4 is returned above.
        if (!b->isFilled() && b->type != QLatin1String("approval") && b->type != QLatin1String("radio"))
            return b;
    }
    return nullptr;
}

// Reads the approval settings out of the form's contents. Contents that are no list, or hold no
// approval entry, give the default result.
BoxFormApproval boxFormApproval(const Json& contents, const std::optional<QString>& firstReceiver) {
    BoxFormApproval a;
    if (!contents.is_array())
        return a;
    for (const Json& map : contents) {
        if (!map.is_object() || map.value("type", Json()) != "approval")
            continue;
        a.hasApproval = true;
        a.approvalSequence = textEntries(map, "targetusercodes");
        a.forwardSequence = textEntries(map, "forwardsusercodes");
        // Only the first place is filled in: UNDEFINED, u2 with first receiver u9 becomes u9, u2.
        // The change is made in the result; the contents keep the placeholder.
        if (firstReceiver && !a.approvalSequence.isEmpty() && a.approvalSequence.first() == kUndefined)
            a.approvalSequence.first() = *firstReceiver;
        // The first approval entry decides; later ones are ignored.
        break;
    }
    return a;
}

// Picks who gets a notice in a personal chat. Example: receivers A, B, A with owner C and a chosen
// room that has B as a member give A, C, because B is reached through the room.
UserList boxFormNoticePersons(const UserList& receivers, const UserPtr& owner, const QList<VopaChatDataPtr>& rooms) {
    UserList persons;
    QSet<QString> seen;
    // Skips null users and user codes already taken, so nobody is listed twice and the first
    // occurrence sets the order.
    const auto take = [&](const UserPtr& u) {
        if (u && !seen.contains(u->userCode)) {
            seen.insert(u->userCode);
            persons << u;
        }
    };
    for (const UserPtr& u : receivers)
        take(u);
    // The sender comes last, and gets a personal notice too unless already listed or a member of a
    // chosen room.
    take(owner);
    QSet<QString> inRooms;
    for (const VopaChatDataPtr& chat : rooms)
        if (const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr)
            for (const QString& code : std::as_const(room->memberCodes))
                inRooms.insert(code);
    // Done after the owner is added, so the owner is dropped as well when a chosen room already
    // includes them.
    persons.removeIf([&](const UserPtr& u) { return inRooms.contains(u->userCode); });
    return persons;
}

QString boxFormNoticeText(const QString& title) { return QStringLiteral("박스메시지가 도착했습니다.\n") + title; }

// ---- stores

BoxFormStores BoxFormStores::of(const QObject* context, ADMIN_CENTRAL_PROVIDER* ownAdmin) {
    BoxFormStores s;
    // A provider tree above the context supplies all four stores, and ownAdmin is then ignored.
    if (const VopaProviderTree* tree = VopaProviderTree::of(context)) {
        s.ADCP = &tree->admin();
        s.VOPA_INTERFACE = &tree->central();
        s.BOX_INTERFACE = &tree->box();
        s.KEYBOARD_INTERFACE = &tree->keys();
        return s;
    }
    // Without a tree the global instances serve, with the caller's admin store and no keyboard
    // store assigned. The result holds plain pointers, so ownAdmin must outlive its use.
    s.ADCP = ownAdmin;
    s.VOPA_INTERFACE = &VOPA_INTERFACE_INSTANCE;
    s.BOX_INTERFACE = &BOX_INTERFACE_INSTANCE;
    return s;
}

// ---- state

LayoutBoxFormViewState::LayoutBoxFormViewState(Inputs inputs, QWidget* context)
    : QObject(context), m_inputs(std::move(inputs)), m_context(context) {
    // Must exist before the stores are looked up, because its pointer is passed on as the
    // fallback. m_ownAdmin keeps the ownership; ADCP merely points to it.
    if (!VopaProviderTree::of(context))
        m_ownAdmin = std::make_unique<ADMIN_CENTRAL_PROVIDER>();
    const BoxFormStores stores = BoxFormStores::of(context, m_ownAdmin.get());
    ADCP = stores.ADCP;
    VOPA_INTERFACE = stores.VOPA_INTERFACE;
    BOX_INTERFACE = stores.BOX_INTERFACE;
    KEYBOARD_INTERFACE = stores.KEYBOARD_INTERFACE;
    BoxDocumentPageFrameState::Stores frameStores;
    frameStores.box = BOX_INTERFACE;
    frameStores.keys = KEYBOARD_INTERFACE;
    frameStores.admin = ADCP;
    frameStores.central = VOPA_INTERFACE;
    frame = new BoxDocumentPageFrameState(BoxPageFrameView::formWriting, frameStores, this);
    // Every platform other than the desktop counts as a phone for the frame.
    frame->isPhone = m_inputs.platform != BoxFormPlatform::desktop;
    frame->isFormView = true;
    // Changes inside the frame reach the view as this state's own changed signal.
    connect(frame, &BoxDocumentPageFrameState::changed, this, &LayoutBoxFormViewState::rebuild);
    // The lengths of the two label lists set the tab counts in initState, so they are filled
    // before it runs.
    treeTabLabels = {getLocalizedLabel(QStringLiteral("friend"))};
    contentTabLabels = {QStringLiteral("응답 목록"), QStringLiteral("데이터 시트"), QStringLiteral("응답 보기")};
}

// dispose may already have run by now; its flag makes the second call do nothing.
LayoutBoxFormViewState::~LayoutBoxFormViewState() { dispose(); }

UserPtr LayoutBoxFormViewState::signedInUser() const { return VOPA_INTERFACE ? VOPA_INTERFACE->currentUser : nullptr; }

// Without a signed-in user the group is "0", so callers always get a usable text.
QString LayoutBoxFormViewState::signedInGroup() const {
    const UserPtr me = signedInUser();
    return me ? me->groupCode : QStringLiteral("0");
}

BoxMainPtr LayoutBoxFormViewState::document() const { return BOX_INTERFACE ? BOX_INTERFACE->boxDocument : nullptr; }

bool LayoutBoxFormViewState::mounted() const { return !m_disposed && m_context; }

// Does nothing once the state is disposed or its widget is gone, so code resuming late may call it
// without a check of its own. m_rebuilds counts the signals really emitted.
void LayoutBoxFormViewState::rebuild() {
    if (!mounted())
        return;
    ++m_rebuilds;
    emit changed();
}

void LayoutBoxFormViewState::initState() {
    // The selection lives in a shared store, so picks left from another view would otherwise
    // become receivers here.
    if (ADCP)
        ADCP->currentSelectionRTreeNodes.clear();
    const BoxMainPtr& form = m_inputs.boxMain;
    isFormView = form && form->type.contains(QLatin1String("FORM"));
    if (BOX_INTERFACE && form) {
        BOX_INTERFACE->setDocument(form, true, false);
        if (const BoxMainPtr doc = BOX_INTERFACE->boxDocument) {
            const UserPtr me = signedInUser();
            doc->usercode = me ? me->userCode : QStringLiteral("0");
            // The store already holds the copy: its own code must not count as a clash.
            doc->boxcode.clear();
            doc->boxcode = boxFormTemporaryCode(*BOX_INTERFACE, m_inputs.drawCode);
            // Built from the form's own title: a user name Kim and a form titled Leave give
            // [Kim]Leave.
            doc->title = QLatin1Char('[') + (me ? getUserNameFromInfomation(*me) : getLocalizedLabel(QStringLiteral("unknown_user"))) +
                         QLatin1Char(']') + form->title;
            doc->insertdate = nowLocal();
            doc->moditydate = nowLocal();
        }
    }
    _treeTabController = new VopaTabController(int(treeTabLabels.size()), this);
    // Connected so that switching the tab drops the receivers picked so far.
    connect(_treeTabController, &VopaTabController::indexChanged, this, &LayoutBoxFormViewState::_onTreeTabChanged);
    _contentTabController = new VopaTabController(int(contentTabLabels.size()), this);
}

// Does the part of the opening that has to wait: it opens the PDF first and loads the form's items
// afterwards.
QCoro::Task<void> LayoutBoxFormViewState::afterFirstFrame() {
    QPointer<LayoutBoxFormViewState> self(this);
    if (m_context)
        currentScreenContext = m_context;
    if (BOX_INTERFACE)
        BOX_INTERFACE->setPreviewMode(isFormView);
    treeController.expandNode(vopa_tree::TreeNodeKey::value(QStringLiteral("tree_main")));
    if (!BOX_INTERFACE || !BOX_INTERFACE->boxDocument)
        co_return;
    co_await openDocument();
    if (!self || m_disposed)
        co_return;
    // Loaded also when the download failed or the bytes were no PDF: the items stay the form's.
    const BoxMainPtr doc = BOX_INTERFACE->boxDocument;
    // Document and page are read after the wait, since opening sets the frame's page and gives the
    // store a newly built document.
    const std::optional<int> page = frame->current_PageNumber;
    if (doc && doc->contents)
        BOX_INTERFACE->loadBoxData(page, *doc->contents, true);
    rebuild();
}

void LayoutBoxFormViewState::dropDocument() {
    // The frame lets go of the PDF before it is deleted; in the other order it would be left
    // pointing at freed memory.
    frame->setDocument(nullptr);
    delete pdfDocument;
    pdfDocument = nullptr;
}

// Brings selection, modes and PDF back to their starting state before a document is opened. The
// items in the store are not cleared here, unlike in closeBox.
void LayoutBoxFormViewState::resetDocumentView() {
    if (BOX_INTERFACE) {
        BOX_INTERFACE->clearSelection(QStringLiteral("closeBox"));
        BOX_INTERFACE->setPreviewMode(isFormView);
        BOX_INTERFACE->setSelectMode(false);
        BOX_INTERFACE->setTransformMode(false);
    }
    dropDocument();
}

QCoro::Task<void> LayoutBoxFormViewState::openDocument() {
    QPointer<LayoutBoxFormViewState> self(this);
    // A call made while another one is still loading returns at once, so two downloads do not
    // compete for pdfDocument.
    if (isLoading)
        co_return;
    resetDocumentView();
    rebuild();
    isLoading = true;
    const BoxMainPtr doc = document();
    if (!doc) {
        isLoading = false;
        rebuild();
        co_return;
    }
    // The download address is made from the hash code. Without one there is no PDF to show, and
    // loading simply ends.
    if (doc->canvas && doc->canvas->hashcode && !doc->canvas->hashcode->isEmpty()) {
        const QString url = file_url::attachmentUrl(u"DOCUMENT", *doc->canvas->hashcode);
        // The base name only; the download keeps it one safe component inside the documents folder.
        QString name = QFileInfo(doc->canvas->filename.value_or(QString())).fileName();
        if (name.isEmpty())
            name = QStringLiteral("document.pdf");
        const std::optional<ZorvFileData> file = co_await downloadAndSaveFile_with_Caching2(url, name);
        if (!self || m_disposed)
            co_return;
        if (!file) {
            zorvDebugPrint(QStringLiteral("파일 다운로드 실패!"));
            rebuild();
        } else {
            auto* pdf = new QPdfDocument(this);
            // The path in the response is preferred; the cached file's path is used when that is
            // empty.
            const QString path = file->response.requestPath.isEmpty() ? file->cachedFile.path : file->response.requestPath;
            // A file that fails to load and one without pages are treated alike: the new object is
            // deleted before the frame has seen it, and pdfDocument stays null from the reset.
            if (pdf->load(path) != QPdfDocument::Error::None || pdf->pageCount() < 1) {
                zorvDebugPrint(QStringLiteral("openDocument: not a PDF: ") + name);
                delete pdf;
            } else {
                pdfDocument = pdf;
                // The frame needs the document before updatePdfDocument asks it for the first
                // page.
                frame->setDocument(pdf, 1);
                co_await updatePdfDocument();
                if (!self || m_disposed)
                    co_return;
            }
            rebuild();
        }
    }
    isLoading = false;
    rebuild();
}

QCoro::Task<void> LayoutBoxFormViewState::updatePdfDocument() {
    QPointer<LayoutBoxFormViewState> self(this);
    // Page 1 into the frame's current page; a page that cannot be had leaves it as it was.
    co_await frame->showFirstPage();
    if (!self || m_disposed)
        co_return;
    if (const BoxMainPtr old = document()) {
        // A new document is assembled field by field for the store. Members not named here keep
        // their defaults, so a new BoxMain member that must survive opening has to be copied here
        // too.
        BoxMain made;
        made.boxcode = old->boxcode;
        made.usercode = old->usercode;
        made.type = old->type;
        made.title = old->title;
        made.tags = old->tags;
        made.desc = old->desc;
        made.contents = old->contents;
        made.options = old->options;
        made.status = old->status;
        made.insertdate = old->insertdate;
        made.moditydate = old->moditydate;
        made.del_yn = old->del_yn;
        made.receivers = old->receivers;
        // The group is the signed-in user's, not the one the form came with.
        made.groupcode = signedInGroup();
        // A form without a canvas goes through the same conversion, starting from an empty one.
        made.canvas = boxOpenedDocumentCanvas(old->canvas ? *old->canvas : BoxCanvasObject());
        if (BOX_INTERFACE)
            BOX_INTERFACE->setDocument(&made, false, true);
    }
    rebuild();
}

// Takes type and approval from the form passed in, not from the open copy. A missing form or user
// counts as empty text and no approval.
BoxFormPickerRules LayoutBoxFormViewState::pickerRules() const {
    const UserPtr me = signedInUser();
    const BoxMainPtr& form = m_inputs.boxMain;
    return boxFormPickerRules(form ? form->type : QString(), form && form->hasApproval, me ? me->userCode : QString(),
                              me ? me->userType : QString());
}

bool LayoutBoxFormViewState::treePanelVisible(double width) const {
    const BoxFormPlatform p = m_inputs.platform;
    return boxFormTreePanelVisible(p, isShowTreePanel(), width);
}

void LayoutBoxFormViewState::togglePanel() { frame->toggleTreePanel(); }

// Turns the picker's report into the single selection record from which saveBox later derives the
// receivers. Each report replaces the one before, so the picker has to send its full choice every
// time.
void LayoutBoxFormViewState::onPickerReport(const Json& report) {
    if (!report.is_object() || !ADCP)
        return;
    Json record = Json::object();
    record["groupcode"] = signedInGroup().toStdString();
    record["roomcode"] = nullptr;
    record["checked"] = false;
    const auto it = report.find("usercodes");
    // A member that is absent or no list counts as nobody chosen.
    record["userlist"] = it != report.end() && it->is_array() ? *it : Json::array();
    ADCP->currentSelectionRTreeNodes = {record};
    rebuild();
}

// Picks do not carry over from one tab to another.
void LayoutBoxFormViewState::_onTreeTabChanged() {
    if (ADCP)
        ADCP->currentSelectionRTreeNodes.clear();
}

// ---- leaving

QCoro::Task<void> LayoutBoxFormViewState::exitEditEnvironment() {
    QPointer<LayoutBoxFormViewState> self(this);
    // Phones ask first; the desktop closes at once.
    if (isPhone()) {
        const QStringList actions{getLocalizedLabel(QStringLiteral("no")), getLocalizedLabel(QStringLiteral("yes"))};
        const QString text = QStringLiteral("편집을 종료하시겠어요?");
        const QPointer<QWidget> context = m_context;
        const int chosen = co_await vopaShowAlert(context, QString(), text, actions);
        // The answer is the position in the actions list, so 1 is yes. Other results leave the
        // editing open.
        if (!self || m_disposed || chosen != 1)
            co_return;
    }
    // The stores are put in order before the callback, which may take the whole view down.
    closeBox();
    if (m_inputs.onClose)
        m_inputs.onClose();
}

void LayoutBoxFormViewState::closeBox() {
    if (BOX_INTERFACE) {
        BOX_INTERFACE->clearSelection(QStringLiteral("closeBox"));
        BOX_INTERFACE->setPreviewMode(isFormView);
        BOX_INTERFACE->setSelectMode(false);
        BOX_INTERFACE->setTransformMode(false);
        // The items belong to the shared store and would otherwise stay there after this view has
        // gone.
        BOX_INTERFACE->boxes.clear();
    }
    // Only the frame's link is cut here; the PDF object is a child of this state and goes with it
    // at the latest.
    frame->setDocument(nullptr);
    rebuild();
}

void LayoutBoxFormViewState::dispose() {
    if (m_disposed)
        return;
    // Set before the rest: from here on rebuild is silent, and waiting coroutines stop at their
    // next check.
    m_disposed = true;
    if (isPhone())
        hideKeyboard();
    // The controller is made in initState, so it may be missing when the state goes before that.
    if (_treeTabController)
        disconnect(_treeTabController, nullptr, this, nullptr);
    if (frame)
        disconnect(frame, nullptr, this, nullptr);
}

// ---- sending

QCoro::Task<void> LayoutBoxFormViewState::caution(QString text) {
    const QString title = getLocalizedLabel(QStringLiteral("caution_wait_label"));
    const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
    const QPointer<QWidget> context = m_context;
    co_await vopaShowAlert(context, title, text, actions);
}

QCoro::Task<void> LayoutBoxFormViewState::notice(QString text) {
    const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
    const QPointer<QWidget> context = m_context;
    co_await vopaShowAlert(context, QString(), text, actions);
}

QCoro::Task<void> LayoutBoxFormViewState::snack(QString text) {
    QWidget* window = m_context ? m_context->window() : nullptr;
    const QSizeF screen = window ? QSizeF(window->size()) : QSizeF();
    const QSizeF size(100, 100);
    // Half the box width is taken off to centre it sideways: a window of 1000 by 800 gives the
    // offset 450, 400.
    const QPointF offset(screen.width() / 2 - 50, screen.height() / 2);
    const QPointer<QWidget> context = m_context;
    co_await showVopaCommonTextSnack(context, text, size, offset);
}

void LayoutBoxFormViewState::onSendTap() {
    // Without a page the user cannot have seen the form, so the tap is only logged.
    if (!hasPage() || !pdfController()) {
        zorvDebugPrint(QStringLiteral("saveBox: no page shown"));
        return;
    }
    // Detached, because the tap handler cannot wait: saveBox goes on alone through its alerts and
    // network calls.
    vopaSignalDetach(saveBox(), "saveBox", zorvDebugPrint);
    rebuild();
}

// Order matters here: receivers, required items, new code, approval, sending, then the notices. A
// failed check ends the attempt before anything leaves the device, and the user can send again.
QCoro::Task<void> LayoutBoxFormViewState::saveBox() {
    QPointer<LayoutBoxFormViewState> self(this);
    // One send at a time: a second tap would send a second box and its notices.
    if (m_sending || !BOX_INTERFACE || !ADCP)
        co_return;
    const BoxMainPtr doc = document();
    const UserPtr me = signedInUser();
    if (!doc || !me)
        co_return;
    m_sending = true;
    // Clears the flag on every way out, early returns included. The QPointer is needed because the
    // coroutine can outlive the state.
    struct Done {
        QPointer<LayoutBoxFormViewState> s;
        ~Done() {
            if (s)
                s->m_sending = false;
        }
    } done{self};

    const BoxReciversObject receivers = ADCP->getCurrentBoxReciversObject(me->groupCode);
    // Kept on the document because sendNotices reads its persons and rooms from there.
    doc->receivers = std::make_shared<BoxReciversObject>(receivers);
    // Rooms alone get the same answer as nobody: the notices need a person to carry the box.
    if (receivers.userlist.isEmpty()) {
        if (isPhone())
            VopaHaptics::instance().impact(VopaHaptics::Impact::heavy);
        // m_sending stays set while the alert is open, so further taps are ignored until it is
        // dismissed.
        co_await caution(kNoReceiver);
        co_return;
    }

    const QList<MovableBoxDataPtr> sorted = boxFormSortedItems(BOX_INTERFACE->boxes);
    if (DEBUGFLAG) {
        Json maps = Json::array();
        for (const MovableBoxDataPtr& b : sorted)
            maps.push_back(b->toJson());
        // The log, not the clipboard: the values may hold signatures and personal data.
        zorvDebugPrint(QStringLiteral("saveBox items: ") + QString::fromStdString(maps.dump(-1, ' ', false)));
    }
    const QList<Json> entries = boxFormEntries(sorted);
    // Without a PDF the count is 0, and items on page 1 or later are then not checked.
    const int lastPage = pdfController() ? pdfController()->pageCount() : 0;
    if (boxFormMissingRequired(sorted, lastPage)) {
        co_await caution(kMissingRequired);
        if (self)
            rebuild();
        co_return;
    }

    // Each attempt gets a new code. The document's present code counts as taken, so a retry does
    // not reuse it, and the answer can be matched to this attempt.
    doc->boxcode = boxFormTemporaryCode(*BOX_INTERFACE, m_inputs.drawCode);
    doc->usercode = me->userCode;
    doc->type = QStringLiteral("FORM_BOXMESSAGE");
    // The list is known to have an entry here, because an empty one returned above.
    const std::optional<QString> firstReceiver = receivers.userlist.value(0);
    const Json noContents = Json::array();
    const Json& contents = doc->contents ? *doc->contents : noContents;
    const BoxFormApproval approval = boxFormApproval(contents, firstReceiver);
    if (approval.hasApproval) {
        doc->hasApproval = true;
        doc->approvalSequence = approval.approvalSequence;
        doc->forwardSequence = approval.forwardSequence;
        // After the placeholder is replaced, so the state names the real first approver.
        doc->getApprovalInfo();
    }

    const std::optional<Json> answer = co_await sendBoxMessage(doc, entries);
    if (!self || m_disposed)
        co_return;
    // An empty result means the sending failed; no notices go out, and the document stays open for
    // another try.
    if (!answer) {
        co_await snack(QStringLiteral("저장 실패!"));
        if (!self || m_disposed)
            co_return;
        if (isPhone())
            VopaHaptics::instance().impact(VopaHaptics::Impact::heavy);
        co_await notice(kSendFailed);
        if (self)
            rebuild();
        co_return;
    }
    // Counted as soon as the server has answered, whether or not the notices get through.
    ++sentCount;
    const QString tempcode = answer->contains("tempcode") ? entryText((*answer)["tempcode"]) : QString();
    // Only an answer to this very attempt may replace the code. Example: temporary_boxcode_12345
    // was sent and the answer repeats it with code 881, so the document becomes 881. If the answer
    // has no code, the temporary one stays.
    if (tempcode == doc->boxcode) {
        doc->boxcode = answer->contains("code") ? entryText((*answer)["code"]) : doc->boxcode;
        doc->insertdate = nowLocal();
        doc->moditydate = nowLocal();
        BOX_INTERFACE->boxRedraw();
    } else {
        zorvDebugPrint(QStringLiteral("saveBox: the answer names %1, not %2; the notices keep the temporary code")
                           .arg(tempcode, doc->boxcode));
    }

    // Runs after the code exchange, since the notices carry whatever code the document has now.
    co_await sendNotices(doc);
    if (!self || m_disposed)
        co_return;
    co_await snack(QStringLiteral("전송하기!"));
    if (!self || m_disposed)
        co_return;
    // The form stays as it is in the pool: the sent box comes with the next pool synchronisation.
    if (isPhone())
        VopaHaptics::instance().impact(VopaHaptics::Impact::medium);
    co_await notice(kSent);
    if (self)
        rebuild();
}

// Announces the sent box, first to single persons and then to the chosen rooms, one after another.
// If the view closes on the way, the remaining notices are not sent.
QCoro::Task<void> LayoutBoxFormViewState::sendNotices(BoxMainPtr doc) {
    QPointer<LayoutBoxFormViewState> self(this);
    const UserPtr me = signedInUser();
    if (!doc->receivers || !me)
        co_return;
    const QList<VopaChatDataPtr> rooms = doc->receivers->getTargetChatDataList();
    const std::optional<QString> boxcode = doc->boxcode;
    const QString text = boxFormNoticeText(doc->title);
    // The message is made once, and every chat is given the same one.
    const ChatMessage message = co_await api_chatDrive::gen_SimpleChatMessage(boxcode, text);
    if (!self || m_disposed)
        co_return;
    // The owner is taken here: the receivers record stays as the picker made it.
    const UserList receivers = doc->receivers->getTargetUserList();
    const UserList persons = boxFormNoticePersons(receivers, me, rooms);
    const QPointer<QObject> context(m_context.data());
    for (const UserPtr& person : persons) {
        // Each person gets a conversation of their own, so receivers do not see each other through
        // the notice.
        UserList chosen{person};
        const VopaChatDataPtr chat = co_await api_chatDrive::complete_makeChat(chosen, *me);
        if (!self || m_disposed)
            co_return;
        if (!chat) {
            // The pipeline has said why; the others still get theirs.
            zorvDebugPrint(QStringLiteral("saveBox: no conversation with ") + person->userCode + QStringLiteral("; skipped"));
            continue;
        }
        const std::optional<ChatMessage> once = message;
        const std::optional<QList<Json>> noItems;
        co_await api_chatDrive::share_completion(context, chat, *me, once, noItems);
        if (!self || m_disposed)
            co_return;
    }
    // Members of these rooms were left out of the loop above, so they are not told twice.
    for (const VopaChatDataPtr& room : rooms) {
        const std::optional<ChatMessage> once = message;
        const std::optional<QList<Json>> noItems;
        co_await api_chatDrive::share_completion(context, room, *me, once, noItems);
        if (!self || m_disposed)
            co_return;
    }
}
