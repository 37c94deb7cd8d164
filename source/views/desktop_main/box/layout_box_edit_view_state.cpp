/*
 * Holds the state behind the form editor: it opens, shows, replaces and closes the PDF, and
 * answers the tool bar, tabs and keyboard. initState() fills the store, builds the page pane and
 * defers loading to postFrame(), which opens the document before its items are loaded. Page data
 * flows from the pane through mirrorFrame() into this object, and rebuild() then tells the view.
 * Long operations are coroutines: isLoading keeps a second load out, and m_disposed stops work
 * that resumes after dispose(). The source name tells a PDF from disk from one opened from
 * downloaded bytes.
 */
#include "views/desktop_main/box/layout_box_edit_view_state.h"

#include "lib_data/file_url.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "platform/vopa_file_host.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_edit_view_images.h"
#include "vopa_provider_tree.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPdfDocument>
#include <QTimer>
#include <QWindow>

#include <QCoroSignal>

namespace {

// A function-local static exists from its first use, so a source can be set at any point of
// start-up.
BoxEditSampleSource& sampleSlot() {
    static BoxEditSampleSource source;
    return source;
}

// Every key event of the application, once each, to the editor's key handler; nothing is consumed.
// A key event is delivered first to the window and then to the focused widget and on up its parents:
// a delivery of the same event further along that path is not a new key.
class EditKeyFilter : public QObject {
public:
    EditKeyFilter(LayoutBoxEditViewState* state) : QObject(state), m_state(state) {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (repeatedDelivery(receiver, key))
            return false;
        // repeatedDelivery() compares against these. They are not updated for a repeat, so later
        // deliveries are still measured from the first receiver.
        m_last = key;
        m_lastType = type;
        m_lastKey = key->key();
        m_lastReceiver = receiver;
        if (const std::optional<VopaKeyEvent> e = VopaKeyEvent::fromQt(*key))
            m_state->handleKeyEvent(*e);
        return false;
    }

private:
    // A key typed in a text field arrives at the window, then at the field, then at its parents.
    // The window's delivery is new; the field and its parents belong to that window and are
    // repeats. If a widget came first, its ancestors are the repeats.
    bool repeatedDelivery(QObject* receiver, const QKeyEvent* key) const {
        // The address alone proves nothing, as a later event may reuse it, so type and key are
        // compared too.
        if (key != m_last || key->type() != m_lastType || key->key() != m_lastKey || !m_lastReceiver)
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget)
            return false;
        if (auto* window = qobject_cast<QWindow*>(m_lastReceiver.data()))
            return widget->window()->windowHandle() == window;
        auto* before = qobject_cast<QWidget*>(m_lastReceiver.data());
        // The same widget again counts as a new key; only a step up to an ancestor is a repeat.
        return before && before != widget && widget->isAncestorOf(before);
    }

    LayoutBoxEditViewState* m_state;
    // Kept for comparison only and not dereferenced: the event may be gone once its delivery ends.
    const QKeyEvent* m_last = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    int m_lastKey = 0;
    QPointer<QObject> m_lastReceiver;
};

} // namespace

void setBoxEditSampleSource(BoxEditSampleSource source) { sampleSlot() = std::move(source); }

std::optional<nlohmann::ordered_json> boxEditSampleList(int number) {
    if (const BoxEditSampleSource& source = sampleSlot())
        return source(number);
    zorvDebugPrint(QStringLiteral("no built-in sample list %1 in this build").arg(number));
    return std::nullopt;
}

// ---- tool bar rules

int editToolBarLeadingSpace(bool panelOpen, int windowWidth, bool formView) {
    // With the panel open, a window 1071 wide gets 739 in a form view and 331 otherwise, while
    // 1070 and below gets 16.
    if (!panelOpen)
        return 0;
    if (windowWidth > 1070)
        return formView ? 739 : 331;
    return 16;
}

// The list gives order as well as presence: on the desktop an ordinary view yields load, image,
// input_add, preview, save, send, and a form view just send.
QStringList editToolBarButtons(bool formView, bool desktop) {
    QStringList out;
    if (!formView) {
        out << QStringLiteral("load");
        if (desktop)
            out << QStringLiteral("image");
        out << QStringLiteral("input_add") << QStringLiteral("preview") << QStringLiteral("save");
    }
    out << QStringLiteral("send");
    return out;
}

// `load` and `image` are left out because they are what brings a page in.
bool editToolButtonNeedsPage(const QString& key) {
    return key == QLatin1String("input_add") || key == QLatin1String("preview") || key == QLatin1String("save") ||
           key == QLatin1String("send");
}

// ---- stores

EditViewStores EditViewStores::of(const QObject* context) {
    EditViewStores s;
    // With a provider tree the four stores come from it. Without one only two are set, from the
    // global instances, so a method must test its store pointer before use.
    if (const VopaProviderTree* tree = VopaProviderTree::of(context)) {
        s.ADCP = &tree->admin();
        s.VOPA_INTERFACE = &tree->central();
        s.BOX_INTERFACE = &tree->box();
        s.KEYBOARD_INTERFACE = &tree->keys();
        return s;
    }
    s.VOPA_INTERFACE = &VOPA_INTERFACE_INSTANCE;
    s.BOX_INTERFACE = &BOX_INTERFACE_INSTANCE;
    return s;
}

// ---- state

LayoutBoxEditViewState::LayoutBoxEditViewState(Inputs inputs, QWidget* context, EditViewStores stores)
    : QObject(context), ADCP(stores.ADCP), VOPA_INTERFACE(stores.VOPA_INTERFACE), BOX_INTERFACE(stores.BOX_INTERFACE),
      KEYBOARD_INTERFACE(stores.KEYBOARD_INTERFACE), m_inputs(std::move(inputs)), m_context(context) {
    // initState() sizes the tab controllers by the length of these two lists, so a label added
    // here adds a tab there.
    treeTabLabels = {getLocalizedLabel(QStringLiteral("public_chatlist")),
                     getLocalizedLabel(QStringLiteral("personal_chatlist")),
                     getLocalizedLabel(QStringLiteral("friend"))};
    contentTabLabels = {QStringLiteral("가정통신문"), QStringLiteral("현장체험학습 신청서"), QStringLiteral("설문지")};
}

// dispose() returns at once on a second call, so an explicit dispose() before destruction does no
// harm.
LayoutBoxEditViewState::~LayoutBoxEditViewState() { dispose(); }

QString LayoutBoxEditViewState::me() const {
    return VOPA_INTERFACE && VOPA_INTERFACE->currentUser ? VOPA_INTERFACE->currentUser->userCode : QString();
}

QString LayoutBoxEditViewState::myGroup() const {
    return VOPA_INTERFACE && VOPA_INTERFACE->currentUser ? VOPA_INTERFACE->currentUser->groupCode : QString();
}

// Order matters: the store gets its document before the changed signal is connected, so filling it
// triggers no rebuild. Opening the PDF is left to postFrame().
void LayoutBoxEditViewState::initState() {
    if (ADCP)
        ADCP->currentSelectionRTreeNodes.clear();
    const BoxMainPtr& box = m_inputs.boxMain;
    // FORM anywhere in the type is enough, so FORM_BOXMESSAGE opens as a form view.
    isFormView = box && box->type.contains(QLatin1String("FORM"));
    if (box && BOX_INTERFACE) {
        if (!BOX_INTERFACE->boxDocument)
            BOX_INTERFACE->resetDocument();
        // Another user's box becomes a copy under a temporary code, owned by the signed-in user.
        BOX_INTERFACE->setDocument(box, true, false);
        // The user's own box may be sent at once; another user's must be saved first, because
        // sendTap() requires isSaved.
        isSaved = isMyCode(box->usercode);
    }
    if (KEYBOARD_INTERFACE) {
        // Installed on the application, so keys arrive whichever widget has the focus;
        // handleKeyEvent() decides which ones act. dispose() has to remove it again.
        m_keyFilter = new EditKeyFilter(this);
        qApp->installEventFilter(m_keyFilter);
    }
    if (BOX_INTERFACE) {
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("initState() LayoutBoxEditView isFormView: ") +
                                     (isFormView ? QStringLiteral("true") : QStringLiteral("false")) +
                                     QStringLiteral(" TYPE: ") + (box ? box->type : QString()));
        m_listeners << connect(BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, this, &LayoutBoxEditViewState::rebuild);
    }
    BoxDocumentPageFrameState::Stores fs;
    fs.box = BOX_INTERFACE;
    fs.keys = KEYBOARD_INTERFACE;
    fs.admin = ADCP;
    fs.central = VOPA_INTERFACE;
    frame = new BoxDocumentPageFrameState(BoxPageFrameView::editor, fs, this);
    frame->isFormView = isFormView;
    frame->isPhone = !m_inputs.desktop;
    // The mirror must run first, since whoever listens to rebuild() reads the copied values.
    connect(frame, &BoxDocumentPageFrameState::changed, this, [this] {
        mirrorFrame();
        rebuild();
    });
    _treeTabController = new VopaTabController(int(treeTabLabels.size()), this);
    connect(_treeTabController, &VopaTabController::indexChanged, this, &LayoutBoxEditViewState::_onTreeTabChanged);
    _contentTabController = new VopaTabController(int(contentTabLabels.size()), this);
    QPointer<LayoutBoxEditViewState> self(this);
    // A zero timer fires once control is back in the event loop, after the current calls have
    // returned. Using this object as context drops the call if it is destroyed before.
    QTimer::singleShot(0, this, [self] {
        if (self)
            vopaSignalDetach(self->postFrame(), "LayoutBoxEditView postFrame", zorvDebugPrint);
    });
}

// Takes a guarded pointer instead of relying on `this`, because the editor may be gone when the
// member list arrives; the rebuild is then skipped.
QCoro::Task<void> LayoutBoxEditViewState::membersUpdate(QPointer<LayoutBoxEditViewState> state) {
    if (!state || !state->ADCP)
        co_return;
    ADMIN_CENTRAL_PROVIDER* admin = state->ADCP;
    co_await admin->infomation_update();
    if (state)
        state->rebuild();
}

QCoro::Task<void> LayoutBoxEditViewState::postFrame() {
    QPointer<LayoutBoxEditViewState> self(this);
    if (m_disposed)
        co_return;
    if (m_context)
        currentScreenContext = m_context;
    // Detached, so opening the document does not wait for the member list.
    vopaSignalDetach(membersUpdate(self), "infomation_update", zorvDebugPrint);
    if (BOX_INTERFACE)
        BOX_INTERFACE->setPreviewMode(isFormView);
    if (!treeControllerExpanded.contains(QStringLiteral("tree_main")))
        treeControllerExpanded << QStringLiteral("tree_main");
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("addPostFrameCallback()"));
    if (!m_inputs.boxMain)
        co_return;
    co_await openDocument();
    if (!self || m_disposed)
        co_return;
    BOX_INTERFACE_PROVIDER* store = BOX_INTERFACE;
    if (store && store->boxDocument && store->boxDocument->contents) {
        // Copied first, so the load does not read from a record that it may change under way. It
        // runs after openDocument(), which has set current_PageNumber to 1 if a PDF was installed.
        const nlohmann::ordered_json contents = *store->boxDocument->contents;
        store->loadBoxData(current_PageNumber, contents, true);
    }
    rebuild();
}

// A hidden editor counts as not mounted, so rebuild() emits nothing while it is invisible.
bool LayoutBoxEditViewState::mounted() const { return !m_disposed && m_context && m_context->isVisible(); }

void LayoutBoxEditViewState::rebuild() {
    if (!mounted())
        return;
    ++m_rebuilds;
    emit changed();
}

// Changing the tab drops the tree selection, so a choice made on one tab does not carry over to
// the next.
void LayoutBoxEditViewState::_onTreeTabChanged() {
    if (ADCP)
        ADCP->currentSelectionRTreeNodes.clear();
    rebuild();
}

void LayoutBoxEditViewState::dispose() {
    if (m_disposed)
        return;
    // Set before anything is torn down, because rebuild() and the coroutines that resume later
    // test it and leave.
    m_disposed = true;
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("dispose()"));
    for (const QMetaObject::Connection& c : std::as_const(m_listeners))
        disconnect(c);
    m_listeners.clear();
    // Disconnected before deletion so no tab signal reaches a half-dismantled state.
    if (_treeTabController)
        _treeTabController->disconnect(this);
    delete _treeTabController;
    _treeTabController = nullptr;
    delete _contentTabController;
    _contentTabController = nullptr;
    _transformationController = QTransform();
    if (frame) {
        // Cut off first, because clearing the pane's document could otherwise emit changed and run
        // mirrorFrame() during the teardown. The pane itself is a child of this object and is
        // deleted with it.
        frame->disconnect(this);
        frame->setDocument(nullptr);
    }
    pdfController = nullptr;
    if (m_keyFilter) {
        qApp->removeEventFilter(m_keyFilter);
        delete m_keyFilter;
        m_keyFilter = nullptr;
    }
}

// ---- the document

void LayoutBoxEditViewState::closeShownDocument() {
    // Clears what is on screen before another document is opened. The item list in the store is
    // not emptied here, unlike in closeBox().
    if (BOX_INTERFACE) {
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("closeBox!"));
        BOX_INTERFACE->clearSelection(QStringLiteral("closeBox"));
        BOX_INTERFACE->setPreviewMode(isFormView);
        BOX_INTERFACE->setSelectMode(false);
        BOX_INTERFACE->setTransformMode(false);
    }
    // The pane lets go of the document before its deletion is scheduled; deleteLater() leaves it
    // alive until the event loop runs again.
    if (frame)
        frame->setDocument(nullptr);
    pdfController = nullptr;
    if (pdfDocument)
        pdfDocument->deleteLater();
    pdfDocument = nullptr;
    pdfSourceName.clear();
    current_page.reset();
}

// Copies in one direction, from the pane to this object; a mirrored value set here directly lasts
// until the next copy.
void LayoutBoxEditViewState::mirrorFrame() {
    if (!frame)
        return;
    pdfController = frame->pdfController;
    isShowTreePanel = frame->isShowTreePanel;
    _transformationController = frame->_transformationController;
    viewConstraints = frame->viewConstraints;
    lastFrameWidth = frame->lastFrameWidth;
    lastFrameHeight = frame->lastFrameHeight;
    // Until the pane has its first page, the page the document update set stays.
    if (!frame->current_page && frame->pdfDocument)
        return;
    // A pane with neither page nor document clears the page here as well.
    if (frame->current_page)
        current_page = EditPdfPage{frame->current_page->number, frame->current_page->size};
    else
        current_page.reset();
    current_PageNumber = frame->current_PageNumber;
    pdfOffset = frame->pdfOffset;
    scaleRatio = frame->scaleRatio;
    pageWidth = frame->pageWidth;
    pageHeight = frame->pageHeight;
    pageRatio = frame->pageRatio;
    viewRatio = frame->viewRatio;
    helpString = frame->helpString;
}

// Puts a loaded document in place at page 1. The pane switches over before the old document is
// scheduled for deletion, and passing the document already shown does not delete it. The record is
// not touched; callers follow with updatePdfDocument().
void LayoutBoxEditViewState::installDocument(QPdfDocument* document, QString sourceName) {
    QPdfDocument* previous = pdfDocument;
    pdfDocument = document;
    pdfSourceName = std::move(sourceName);
    if (frame) {
        frame->setDocument(document, 1);
        pdfController = frame->pdfController;
    }
    if (previous && previous != document)
        previous->deleteLater();
}

// Downloads the PDF named by the record's hashcode and shows it. Without a hashcode nothing is
// fetched and the editor stays without a page; a failed download or a broken file ends the same
// way. isLoading falls at the end in all three cases.
QCoro::Task<void> LayoutBoxEditViewState::openDocument() {
    QPointer<LayoutBoxEditViewState> self(this);
    if (isLoading || m_disposed)
        co_return;
    closeShownDocument();
    isLoading = true;
    rebuild();
    const BoxMainPtr doc = BOX_INTERFACE ? BOX_INTERFACE->boxDocument : nullptr;
    if (doc && doc->canvas && doc->canvas->hashcode && !doc->canvas->hashcode->isEmpty()) {
        const QString hash = *doc->canvas->hashcode;
        const QString filename = doc->canvas->filename.value_or(QString());
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("박스 편집 뷰 :::: BOX_INTERFACE.boxDocument!.canvas!.filename! ") +
                                     filename + u' ' + hash);
        // Folder parts are cut off: forms/a.pdf gives a.pdf, and an empty name becomes
        // document.pdf.
        QString name = QFileInfo(filename).fileName();
        if (name.isEmpty())
            name = QStringLiteral("document.pdf");
        const QString url = file_url::attachmentUrl(u"DOCUMENT", hash);
        const std::optional<ZorvFileData> file = co_await downloadAndSaveFile_with_Caching2(url, name);
        if (!self || m_disposed)
            co_return;
        if (!file) {
            zorvDebugPrint(QStringLiteral("파일 다운로드 실패!"));
            rebuild();
        } else {
            // The answer may hold no bytes in memory; they are then read from the file it names,
            // by the request path or, if that is empty, the cached file's path.
            QByteArray bytes = file->response.data;
            if (bytes.isEmpty()) {
                const QString path =
                    file->response.requestPath.isEmpty() ? file->cachedFile.path : file->response.requestPath;
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    bytes = f.readAll();
            }
            // Opened from the bytes: the source name tells a later save that no upload is needed.
            auto* pdf = new QPdfDocument(this);
            // The document reads from the buffer for as long as it is open, so the buffer is its
            // child and dies with it.
            auto* buffer = new QBuffer(pdf);
            buffer->setData(bytes);
            buffer->open(QIODevice::ReadOnly);
            pdf->load(buffer);
            QPointer<QPdfDocument> pending(pdf);
            // Loading can report its state more than once, so the loop waits until it is over.
            // Each wait is limited to 30 seconds; after a timeout the Ready test below turns down
            // a document that is still loading.
            while (pending && pending->status() == QPdfDocument::Status::Loading) {
                const auto next = co_await qCoro(pending.data(), &QPdfDocument::statusChanged,
                                                 std::chrono::milliseconds(30000));
                if (!next)
                    break;
            }
            // Must come before `pdf` is used: the document is a child of this object and is gone
            // if the editor is.
            if (!self || m_disposed)
                co_return;
            if (pdf->status() != QPdfDocument::Status::Ready || pdf->pageCount() < 1) {
                zorvDebugPrint(QStringLiteral("openDocument: not a PDF: ") + name);
                delete pdf;
            } else {
                installDocument(pdf, QStringLiteral("memory:binary"));
                co_await updatePdfDocument();
                if (!self || m_disposed)
                    co_return;
                rebuild();
            }
        }
    }
    isLoading = false;
    rebuild();
}

// Brings the store's record in line with the PDF shown. Without a record that has a canvas a new
// PRIVATE one is made; otherwise a changed copy is set in its place. The page number goes back to
// 1. saveFlow() runs it too, after a save.
QCoro::Task<void> LayoutBoxEditViewState::updatePdfDocument() {
    if (m_disposed || !BOX_INTERFACE)
        co_return;
    if (pdfDocument && pdfController) {
        // An empty size gives no page that could be fitted, so current_page then keeps its value.
        const QSizeF size = pdfController->pageSize(1);
        if (!size.isEmpty())
            current_page = EditPdfPage{1, size};
    }
    current_PageNumber = 1;
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("!!!: pdfDocument : ") + pdfSourceName + QStringLiteral(" 1"));
    QString title;
    bool fromBytes = false;
    QString fileName;
    QString extension;
    if (pdfDocument) {
        // For /tmp/form.v2.pdf the title is form.v2, the file name form.v2.pdf and the extension
        // .pdf; a name without a suffix gives an empty extension.
        const QFileInfo source(pdfSourceName);
        title = source.completeBaseName();
        fromBytes = pdfSourceName.contains(QLatin1String(":binary"));
        fileName = source.fileName();
        extension = source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
    }
    const BoxMainPtr current = BOX_INTERFACE->boxDocument;
    const QString group = myGroup();
    if (!current || !current->canvas) {
        BOX_INTERFACE->resetDocument();
        BoxMain doc;
        doc.boxcode = QStringLiteral("temporary_boxcode_") + QString::number(generateRandomCode());
        auto canvas = std::make_shared<BoxCanvasObject>();
        canvas->content_type = QStringLiteral("DOCUMENT");
        if (!fromBytes) {
            canvas->filename = fileName;
            canvas->extension = extension;
        }
        doc.canvas = canvas;
        doc.desc = QString();
        doc.del_yn = QStringLiteral("N");
        doc.groupcode = group;
        doc.insertdate = RecordTime::now();
        doc.moditydate = doc.insertdate;
        doc.receivers = std::make_shared<BoxReciversObject>();
        doc.receivers->groupcode = group;
        doc.receivers->boxcode = QStringLiteral("undefined");
        doc.title = title;
        doc.type = QStringLiteral("PRIVATE");
        doc.usercode = me();
        BOX_INTERFACE->setDocument(&doc, false, true);
    } else {
        BoxMain doc = *current;
        doc.groupcode = group;
        // A PDF opened from bytes has no file name of its own, so the record's title stays; the
        // file name and extension below follow the same rule.
        if (!fromBytes)
            doc.title = title;
        // A new canvas, because copying the record copied just the pointer to the old one.
        auto canvas = std::make_shared<BoxCanvasObject>();
        canvas->content_type = QStringLiteral("DOCUMENT");
        // The old hashcode stays until uploadDocument() has stored the new file and replaces it.
        canvas->hashcode = current->canvas->hashcode;
        canvas->thumbnailUrl = current->canvas->thumbnailUrl;
        canvas->identifier = current->canvas->identifier;
        canvas->filesize = current->canvas->filesize;
        canvas->tags = current->canvas->tags;
        canvas->filename = fromBytes ? current->canvas->filename : std::optional<QString>(fileName);
        canvas->extension = fromBytes ? current->canvas->extension : std::optional<QString>(extension);
        doc.canvas = canvas;
        // Approvals, forwards and answers are not carried into the new copy.
        doc.hasApproval = false;
        doc.approvalSequence.clear();
        doc.forwardSequence.clear();
        doc.responseList.clear();
        BOX_INTERFACE->setDocument(&doc, false, true);
        // The caller's record follows only while it is the same record (not a copy under a new code).
        const BoxMainPtr& opened = m_inputs.boxMain;
        if (opened && BOX_INTERFACE->boxDocument && opened->boxcode == BOX_INTERFACE->boxDocument->boxcode)
            opened->setData(*BOX_INTERFACE->boxDocument);
    }
    if (pdfController)
        co_await onPdfPageChanged(pdfController->page());
    rebuild();
}

// The pane does the page change, and its new values are then copied over. The editor may close
// during the wait, hence the check before this object is used again.
QCoro::Task<void> LayoutBoxEditViewState::onPdfPageChanged(int page) {
    QPointer<LayoutBoxEditViewState> self(this);
    if (!frame)
        co_return;
    co_await frame->onPdfPageChanged(page);
    if (!self || m_disposed)
        co_return;
    mirrorFrame();
    rebuild();
}

void LayoutBoxEditViewState::setPageSizeDat(QSizeF constraints) {
    if (!current_page)
        return;
    // The present geometry is handed to boxFitPage() along with the new constraints, and each of
    // the six values is then overwritten from the result.
    BoxPageGeometry previous;
    previous.pageWidth = pageWidth;
    previous.pageHeight = pageHeight;
    previous.pdfOffset = pdfOffset;
    previous.scaleratio = scaleRatio;
    previous.pageRatio = pageRatio;
    previous.viewRatio = viewRatio;
    const BoxPageGeometry g = boxFitPage(constraints, current_page->size, previous);
    pageWidth = g.pageWidth;
    pageHeight = g.pageHeight;
    pdfOffset = g.pdfOffset;
    scaleRatio = g.scaleratio;
    pageRatio = g.pageRatio;
    viewRatio = g.viewRatio;
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("setPageSizeDat() scaleratio: %1 page.width:%2 page.height:%3 "
                                                    "pdfOffset: (%4, %5) view_ratio: %6 page_ratio:%7")
                                         .arg(scaleRatio)
                                         .arg(current_page->size.width())
                                         .arg(current_page->size.height())
                                         .arg(pdfOffset.x())
                                         .arg(pdfOffset.y())
                                         .arg(viewRatio)
                                         .arg(pageRatio));
    helpString = boxPageSizeText(current_page->size, g);
}

// The size is remembered even without a page, but the fitting runs only on a real change with a
// page present; a repeated 800 x 600 stops at the comparison.
void LayoutBoxEditViewState::frameResized(QSizeF size) {
    viewConstraints = size;
    if (lastFrameWidth == size.width() && lastFrameHeight == size.height())
        return;
    lastFrameWidth = size.width();
    lastFrameHeight = size.height();
    if (current_page)
        setPageSizeDat(size);
}

// The pane turns the page; the new number returns through its changed signal and mirrorFrame().
void LayoutBoxEditViewState::previousPage() {
    if (frame)
        frame->previousPage();
}

void LayoutBoxEditViewState::nextPage() {
    if (frame)
        frame->nextPage();
}

QString LayoutBoxEditViewState::pageIndicatorText() const {
    // Page 3 of 12 reads "3 / 12"; without a document or pages the text is empty.
    if (!pdfController || !pdfController->hasDocument() || pdfController->pageCount() < 1)
        return QString();
    return QStringLiteral("%1 / %2").arg(current_PageNumber.value_or(pdfController->page())).arg(pdfController->pageCount());
}

// ---- tool bar

QCoro::Task<bool> LayoutBoxEditViewState::openPdfFile(QString path) {
    QPointer<LayoutBoxEditViewState> self(this);
    if (path.isEmpty())
        co_return false;
    // Loading from a path is finished when load() returns, so the status can be read at once,
    // unlike loading from a device in openDocument().
    auto* pdf = new QPdfDocument(this);
    pdf->load(path);
    if (pdf->status() != QPdfDocument::Status::Ready || pdf->pageCount() < 1) {
        // The page shown stays as it was.
        zorvDebugPrint(QStringLiteral("Error picking PDF file: ") + path + QStringLiteral(" does not open as a PDF"));
        delete pdf;
        co_return false;
    }
    installDocument(pdf, path);
    // The shown PDF now differs from what was saved, and sendTap() stays shut until saveFlow() has
    // run through.
    isSaved = false;
    co_await updatePdfDocument();
    if (!self || m_disposed)
        co_return false;
    rebuild();
    co_return true;
}

QCoro::Task<void> LayoutBoxEditViewState::loadCommand() {
    QPointer<LayoutBoxEditViewState> self(this);
    if (isLoading || m_disposed)
        co_return;
    // Raised before the file dialog, so a second press while it is open does nothing.
    // openPdfFile() does not test this flag and can run under it.
    isLoading = true;
    rebuild();
    const QStringList extensions{QStringLiteral("pdf")};
    const QStringList chosen = co_await VopaFileHost::instance().askOpenPaths(
        getLocalizedLabel(QStringLiteral("load")), QStringLiteral("PDFs"), extensions, false);
    if (!self || m_disposed)
        co_return;
    // With nothing chosen the shown document stays.
    if (!chosen.isEmpty()) {
        const QString path = chosen.first();
        const QFileInfo info(path);
        // Without a backslash lastIndexOf() gives -1, and mid(0) logs the whole path as the name.
        zorvDebugPrint(QStringLiteral("openDocument() file name:") + path.mid(path.lastIndexOf(u'\\') + 1) +
                       QStringLiteral(" path:") + path + QStringLiteral(" hashCode:") +
                       QString::number(qHash(path)) + QStringLiteral(" file:") + QStringLiteral("PlatformFile") +
                       QStringLiteral(" mimeType:") + QStringLiteral("application/pdf"));
        co_await openPdfFile(path);
        if (!self || m_disposed)
            co_return;
    }
    isLoading = false;
    rebuild();
}

// Writes the chosen pictures into one PDF and opens it like a file from disk, so it is uploaded
// with the next save.
QCoro::Task<void> LayoutBoxEditViewState::imageCommand() {
    QPointer<LayoutBoxEditViewState> self(this);
    if (isLoading || m_disposed)
        co_return;
    isLoading = true;
    rebuild();
    const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    const QStringList chosen = co_await VopaFileHost::instance().askOpenPaths(
        getLocalizedLabel(QStringLiteral("image")), QStringLiteral("IMAGEs"), extensions, true);
    if (!self || m_disposed)
        co_return;
    if (!chosen.isEmpty()) {
        // More than 30 pictures are only logged; with 31 chosen, all 31 go to the PDF.
        if (chosen.size() > 30)
            zorvDebugPrint(QStringLiteral("ZORV ==>>  IMAGES too long limitCount is 30"));
        const GeneratedPdfFile written = co_await generatePdfFromImages(chosen);
        if (!self || m_disposed)
            co_return;
        // A failed write leaves the shown document in place.
        if (!written.ok())
            zorvDebugPrint(QStringLiteral("Error picking PDF file: ") + written.error);
        else
            co_await openPdfFile(written.path);
        if (!self || m_disposed)
            co_return;
    }
    isLoading = false;
    rebuild();
}

// Same steps as the A key in shortCutEvent(): the undo step is recorded after the item has been
// added.
void LayoutBoxEditViewState::addInput() {
    if (!hasPage() || !BOX_INTERFACE || !current_PageNumber)
        return;
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("onTAB 입력추가!"));
    BOX_INTERFACE->addBox(*current_PageNumber);
    BOX_INTERFACE->addUndoBuffer(QLatin1String(box_undo_kind::ADD_INPUT_ITEM), *current_PageNumber);
}

void LayoutBoxEditViewState::togglePreview() {
    if (!hasPage() || !BOX_INTERFACE)
        return;
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("onTAB 미리 보기!"));
    BOX_INTERFACE->setPreviewMode(!BOX_INTERFACE->isPreviewMode);
    // The selection is dropped in both directions, entering and leaving the preview.
    BOX_INTERFACE->clearSelection(QStringLiteral("previewMode"));
    rebuild();
}

namespace {
// Returns the address of the flag so that setHover() and hover() share one mapping. The keys are
// those of editToolBarButtons(); an unknown key gives null, which both callers test.
bool* hoverFlag(LayoutBoxEditViewState& s, const QString& key) {
    if (key == QLatin1String("load"))
        return &s.isHoverLoad;
    if (key == QLatin1String("image"))
        return &s.isHoverImage;
    if (key == QLatin1String("input_add"))
        return &s.isHoverAdd;
    if (key == QLatin1String("preview"))
        return &s.isHoverPreview;
    if (key == QLatin1String("save"))
        return &s.isHoverSave;
    if (key == QLatin1String("send"))
        return &s.isHoverSend;
    return nullptr;
}
} // namespace

void LayoutBoxEditViewState::setHover(const QString& key, bool on) {
    bool* flag = hoverFlag(*this, key);
    // An unchanged flag stops here, so repeated hover events cause no rebuild.
    if (!flag || !mounted() || *flag == on)
        return;
    *flag = on;
    rebuild();
}

bool LayoutBoxEditViewState::hover(const QString& key) const {
    // The cast only lets hoverFlag() serve both callers; nothing is written through the pointer
    // here.
    bool* flag = hoverFlag(const_cast<LayoutBoxEditViewState&>(*this), key);
    return flag && *flag;
}

void LayoutBoxEditViewState::toggleTreePanel() {
    // The pane clears the receiver choice: it does not survive closing or opening the panel.
    if (frame)
        frame->toggleTreePanel();
}

void LayoutBoxEditViewState::undo() {
    if (!BOX_INTERFACE)
        return;
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("UNDO"));
    // No rebuild here: the view follows when the store emits changed, which initState() connected.
    BOX_INTERFACE->undo();
}

void LayoutBoxEditViewState::redo() {
    if (!BOX_INTERFACE)
        return;
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("REDO"));
    BOX_INTERFACE->redo();
}

QString LayoutBoxEditViewState::informationLabel() const {
    // An open tree panel wins over the title; with it closed the label is the record's title, or
    // the untitled text if there is none.
    if (isShowTreePanel)
        return getLocalizedLabel(QStringLiteral("document_info"));
    const BoxMainPtr doc = BOX_INTERFACE ? BOX_INTERFACE->boxDocument : nullptr;
    if (!doc || doc->title.isEmpty())
        return getLocalizedLabel(QStringLiteral("untitled_doc"));
    return doc->title;
}

// ---- closing

void LayoutBoxEditViewState::closeBox() {
    // Goes further than closeShownDocument(): the item and selection lists are emptied as well,
    // and the redraw follows once both are empty.
    if (BOX_INTERFACE) {
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("closeBox!"));
        BOX_INTERFACE->clearSelection(QStringLiteral("closeBox"));
        BOX_INTERFACE->setPreviewMode(isFormView);
        BOX_INTERFACE->setSelectMode(false);
        BOX_INTERFACE->setTransformMode(false);
        BOX_INTERFACE->boxes.clear();
        BOX_INTERFACE->selectedBoxes.clear();
        BOX_INTERFACE->boxRedraw();
    }
    if (frame)
        frame->setDocument(nullptr);
    pdfController = nullptr;
    current_page.reset();
    rebuild();
}

QCoro::Task<void> LayoutBoxEditViewState::exitEditEnvironment() {
    // The desktop closes at once: unsaved changes are dropped, as they always were here.
    closeBox();
    // The callback may be unset. It is called last, and no member is used after it, as it may
    // destroy this object.
    if (m_inputs.onClose)
        m_inputs.onClose();
    co_return;
}
