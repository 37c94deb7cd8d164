#include "views/desktop_main/box/box_document_page_frame.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/box_inputtem_movable.h"
#include "views/desktop_main/box/box_page_image.h"
#include "vopa_provider_tree.h"

#include <QCoroSignal>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using Json = nlohmann::ordered_json;

namespace {

// Pages are rendered this wide and scaled to the area; zooming scales the same picture.
constexpr int kRenderWidth = 2048;
constexpr double kMinScale = 0.2;
constexpr double kMaxScale = 20;
constexpr double kWheelScaleFactor = 200;
// The longest the pane waits for the next page before it paints again without it.
constexpr int kPaintHoldMs = 250;

bool usableRatio(double r) { return std::isfinite(r) && r > 0; }

// Pages are rendered one after another on one thread that stays: its heap keeps the page-sized
// pictures' memory from one page to the next, where a thread of the shared pool takes fresh memory
// (and the faults to bring it in) for almost every page.
QThreadPool& pageRenderThread() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(once);
    return pool;
}

// The C library hands out blocks as large as a page's picture as mappings of their own, given back
// whole when freed, until one such block has been freed; from then on blocks up to that size come
// from the thread's heap and are kept from page to page. Without this the first page's picture is
// mapped and given back, and the second page faults its memory in afresh. A block of the picture's
// size freed untouched (none of its memory is faulted in) makes the first page's picture come from
// the heap already. Called on the render thread only.
void keepPictureMemory(QSize size) {
    static qsizetype largest = 0;
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
    if (bytes <= largest)
        return;
    largest = bytes;
    const QImage untouched(size, QImage::Format_ARGB32);
    Q_UNUSED(untouched);
}

QString two(double v) { return QString::number(v, 'f', 2); }

QString constraintsText(QSizeF s) {
    return QStringLiteral("BoxConstraints(w=%1, h=%2)").arg(s.width(), 0, 'f', 1).arg(s.height(), 0, 'f', 1);
}

QString offsetText(QPointF p) { return QStringLiteral("Offset(%1, %2)").arg(two(p.x()), two(p.y())); }

QString matrixText(const QTransform& t) {
    return QStringLiteral("[%1,%2,%3 | %4,%5,%6 | %7,%8,%9]")
        .arg(t.m11()).arg(t.m12()).arg(t.m13()).arg(t.m21()).arg(t.m22()).arg(t.m23()).arg(t.m31()).arg(t.m32()).arg(t.m33());
}

// The page number of a sketch entry as text, whatever kind the server sent it as.
QString pageIndexText(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return QString();
    return QString::fromStdString(v.dump());
}

// Waits while the document is still loading.
QCoro::Task<void> documentReady(QPointer<QPdfDocument> document) {
    while (document && document->status() == QPdfDocument::Status::Loading)
        co_await qCoro(document.data(), &QPdfDocument::statusChanged);
}

using MenuAction = std::function<void(BoxDocumentPageFrameState&)>;

// Every action of the page menus closes the menu first.
ZorvPopupMenuItem menuEntry(QPointer<BoxDocumentPageFrameState> state, QString title, MenuAction act) {
    ZorvPopupMenuItem item;
    item.title = std::move(title);
    item.onTap = [state, act = std::move(act)] {
        vopaContextMenu().close();
        if (state)
            act(*state);
    };
    return item;
}

bool sameOptions(const MovableBoxScreenOptions& a, const MovableBoxScreenOptions& b) {
    return a.isApprovalFlag == b.isApprovalFlag && a.isEditable == b.isEditable &&
           a.isFormWritingMode == b.isFormWritingMode && a.isResponseEditMode == b.isResponseEditMode &&
           a.isReviewMode == b.isReviewMode && a.sketchUrl == b.sketchUrl && a.approvalOrder == b.approvalOrder;
}

} // namespace

// ---- the state

BoxDocumentPageFrameState::Stores BoxDocumentPageFrameState::Stores::of(const QObject* context) {
    Stores s;
    if (const VopaProviderTree* tree = VopaProviderTree::of(context)) {
        s.box = &tree->box();
        s.keys = &tree->keys();
        s.admin = &tree->admin();
        s.central = &tree->central();
        return s;
    }
    s.box = &BOX_INTERFACE_INSTANCE;
    s.central = &VOPA_INTERFACE_INSTANCE;
    return s;
}

BoxDocumentPageFrameState::BoxDocumentPageFrameState(BoxPageFrameView v, Stores stores, QObject* parent)
    : QObject(parent), view(v), BOX_INTERFACE(stores.box ? stores.box : &BOX_INTERFACE_INSTANCE),
      // Without a window tree the pressed keys and the receiver choice are the frame's own.
      KEY_INTERFACE(stores.keys ? stores.keys : new KEY_INTERFACE_PROVIDER(this)),
      ADMIN_CENTRAL(stores.admin ? stores.admin : new ADMIN_CENTRAL_PROVIDER(this)),
      VOPA_INTERFACE(stores.central ? stores.central : &VOPA_INTERFACE_INSTANCE) {
    isFormView = false;
}

BoxDocumentPageFrameState::~BoxDocumentPageFrameState() = default;

QString BoxDocumentPageFrameState::me() const {
    return VOPA_INTERFACE->currentUser ? VOPA_INTERFACE->currentUser->userCode : QString();
}

void BoxDocumentPageFrameState::setDocument(QPdfDocument* document, int firstPage) {
    pdfDocument = document;
    if (!document) {
        disconnect(m_pageChanged);
        delete pdfController;
        pdfController = nullptr;
        current_page.reset();
        current_PageNumber.reset();
        ++m_pageChange;
        rebuild();
        return;
    }
    if (pdfController) {
        pdfController->setDocument(document, firstPage);
    } else {
        pdfController = new BoxPdfPageController(document, firstPage, this);
        m_pageChanged = connect(pdfController, &BoxPdfPageController::pageChanged, this, [this](int page) {
            vopaSignalDetach(onPdfPageChanged(page), "onPdfPageChanged", zorvDebugPrint);
        });
    }
    rebuild();
}

QCoro::Task<void> BoxDocumentPageFrameState::showFirstPage() {
    QPointer<BoxDocumentPageFrameState> self(this);
    const quint64 tag = ++m_pageChange;
    co_await documentReady(pdfDocument);
    if (!self || tag != m_pageChange)
        co_return;
    std::optional<BoxPdfPage> first = co_await loadPage(1);
    if (!self || tag != m_pageChange)
        co_return;
    if (first)
        current_page = first;
    current_PageNumber = 1;
    if (pdfController && pdfController->hasDocument() && pdfController->page() != 1)
        pdfController->setDocument(pdfDocument, 1);
    lastFrameWidth = lastFrameHeight = -1;
    if (current_page && viewConstraints)
        setPageSizeDat(*viewConstraints);
    rebuild();
}

QCoro::Task<std::optional<BoxPdfPage>> BoxDocumentPageFrameState::loadPage(int pageNumber) {
    if (!pdfDocument || pdfDocument->status() != QPdfDocument::Status::Ready || pageNumber < 1 ||
        pageNumber > pdfDocument->pageCount())
        co_return std::nullopt;
    const QSizeF size = pdfDocument->pagePointSize(pageNumber - 1);
    if (!size.isValid())
        co_return std::nullopt;
    co_return BoxPdfPage{pageNumber, size};
}

void BoxDocumentPageFrameState::buildMainContextFrame(QSizeF outer, QSizeF constraints) {
    viewConstraints = constraints;
    if (current_page && (constraints.width() != lastFrameWidth || constraints.height() != lastFrameHeight)) {
        setPageSizeDat(constraints);
        lastFrameWidth = constraints.width();
        lastFrameHeight = constraints.height();
    } else {
        helpString = constraintsText(outer);
    }
}

void BoxDocumentPageFrameState::setPageSizeDat(QSizeF constraints) {
    if (isResponseLike())
        pageCorrection();
    if (!current_page)
        return;
    const double w = constraints.width();
    const double h = constraints.height();
    viewRatio = w / h;
    pageRatio = current_page->size.width() / current_page->size.height();
    // An empty area or page gives a ratio of no use (not a number, or infinite for a page or area of no
    // height): the drawn page keeps its size and place rather than taking an infinite or empty one.
    if (usableRatio(viewRatio) && usableRatio(pageRatio)) {
        BoxPageGeometry previous{pageWidth, pageHeight, pdfOffset, scaleRatio, pageRatio, viewRatio};
        const BoxPageGeometry g = boxFitPage(constraints, current_page->size, previous);
        pageWidth = g.pageWidth;
        pageHeight = g.pageHeight;
        pdfOffset = g.pdfOffset;
    }
    scaleRatio = pageWidth / 1280.0;
    if (isResponseLike())
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("scaleratio: %1 page.width:%2 page.height:%3 pdfOffset: %4")
                                         .arg(scaleRatio).arg(pageWidth).arg(pageHeight).arg(offsetText(pdfOffset)));
    else
        BOX_INTERFACE->boxDebugPrint(
            QStringLiteral("setPageSizeDat() scaleratio: %1 page.width:%2 page.height:%3 pdfOffset: %4 view_ratio: %5 "
                           "page_ratio:%6")
                .arg(scaleRatio).arg(pageWidth).arg(pageHeight).arg(offsetText(pdfOffset)).arg(viewRatio).arg(pageRatio));
    helpString = QStringLiteral("pdfSize:[%1,%2] [%3,%4]")
                     .arg(two(current_page->size.width()), two(current_page->size.height()), two(pageWidth), two(pageHeight));
}

double BoxDocumentPageFrameState::setPdfViewSize(QSizeF constraints, const BoxPdfPage& page) {
    if (!pdfController || !pdfController->hasDocument())
        return pageRatio;
    current_page = page;
    pageRatio = page.size.width() / page.size.height();
    setPageSizeDat(constraints);
    return pageRatio;
}

void BoxDocumentPageFrameState::fitTPDFView() {
    _transformationController = QTransform();
    if (viewConstraints && current_page)
        setPdfViewSize(*viewConstraints, *current_page);
    rebuild();
}

void BoxDocumentPageFrameState::pageCorrection() {
    if (!current_PageNumber || !pdfController || !current_page || current_page->number == *current_PageNumber)
        return;
    if (!pdfController->hasDocument()) {
        zorvDebugPrint(QStringLiteral("pageCorrection ERROR: ") + QStringLiteral("no document"));
        return;
    }
    pdfController->jumpToPage(*current_PageNumber);
}

QCoro::Task<void> BoxDocumentPageFrameState::onPdfPageChanged(int pageNumber) {
    QPointer<BoxDocumentPageFrameState> self(this);
    // Page changes overlap: only the newest may write the page, or a slow earlier one shows a stale page.
    const quint64 tag = ++m_pageChange;
    if (!pdfDocument) {
        zorvDebugPrint(QStringLiteral("ERROR: pdfDocument() / pdfDocument is Null"));
        co_return;
    }
    if (isResponseLike())
        BOX_INTERFACE->sketches.clear();
    co_await documentReady(pdfDocument);
    if (!self || tag != m_pageChange)
        co_return;
    const int count = pdfDocument ? pdfDocument->pageCount() : 0;
    if (pageNumber > count)
        pageNumber = 1;
    current_PageNumber = pageNumber;
    std::optional<BoxPdfPage> loaded = co_await loadPage(pageNumber);
    if (!self || tag != m_pageChange)
        co_return;
    const QString shown = current_page ? QString::number(current_page->number) : QStringLiteral("null");
    if (loaded)
        current_page = loaded;
    else
        zorvDebugPrint(QStringLiteral("onPdfPageChanged() doc.getPage() ERROR / %1 pcount:%2").arg(shown).arg(count));
    zorvDebugPrint(QStringLiteral("onPdfPageChanged() current_page: %1 pcount:%2")
                       .arg(current_page ? QString::number(current_page->number) : QStringLiteral("null"))
                       .arg(count));
    if (!current_page)
        co_return;
    BOX_INTERFACE->clearSelection(QStringLiteral("onPdfPageChanged page %1").arg(pageNumber));
    current_PageNumber = isResponseLike() ? current_page->number : pageNumber;
    if (viewConstraints)
        setPageSizeDat(*viewConstraints);
    if (isResponseLike() && response)
        BOX_INTERFACE->setSketches(response->getSketchData(current_PageNumber.value_or(1)));
    rebuild();
}

void BoxDocumentPageFrameState::onInteractionUpdate() {
    if (isResponseLike())
        return;
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("onInteractionUpdate(#1) _transformationController.value: ") +
                                 matrixText(_transformationController));
}

void BoxDocumentPageFrameState::onInteractionEnd() {
    if (isResponseLike()) {
        rebuild();
        return;
    }
    const double s = _transformationController.m11();
    breakControl = !(s > 1 || std::isnan(s));
    rebuild();
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("onInteractionEnd()  scalevalue: %1 breakControl:%2")
                                     .arg(s)
                                     .arg(breakControl ? QStringLiteral("true") : QStringLiteral("false")));
}

void BoxDocumentPageFrameState::nextPage() {
    if (!pdfController || !pdfController->hasDocument())
        return;
    pdfController->nextPage();
    fitTPDFView();
}

void BoxDocumentPageFrameState::previousPage() {
    if (!pdfController || !pdfController->hasDocument())
        return;
    pdfController->previousPage();
    fitTPDFView();
}

QSize BoxDocumentPageFrameState::renderSize(const BoxPdfPage& page) {
    const double r = page.size.width() / page.size.height();
    if (!usableRatio(r))
        return {};
    return QSize(kRenderWidth, std::max(1, int(std::lround(kRenderWidth / r))));
}

QSize BoxDocumentPageFrameState::onPageRenderRequest(const BoxPdfPage& page) {
    if (viewConstraints)
        setPdfViewSize(*viewConstraints, page);
    else if (pdfController && pdfController->hasDocument())
        current_page = page;
    return renderSize(page);
}

void BoxDocumentPageFrameState::onDocumentLoaded() {
    if (isResponseLike() && !current_page)
        return;
    BOX_INTERFACE->boxRedraw();
}

void BoxDocumentPageFrameState::onTap() {
    if (isEditorLike())
        BOX_INTERFACE->setWorkSpaceOn(true);
    BOX_INTERFACE->clearSelection(QStringLiteral("buildMainContextFrame onTap()"));
    hideKeyboard();
    const bool closesPanel = view == BoxPageFrameView::editor || (view == BoxPageFrameView::formWriting && isPhone);
    if (closesPanel && isShowTreePanel) {
        ADMIN_CENTRAL->currentSelectionRTreeNodes.clear();
        isShowTreePanel = false;
        rebuild();
    }
}

void BoxDocumentPageFrameState::onHover() {
    if (BOX_INTERFACE->workSpaceOn())
        return;
    if (isResponseLike())
        BOX_INTERFACE->setWorkSpaceOn(true);
    KEY_INTERFACE->pop();
    rebuild();
}

void BoxDocumentPageFrameState::onExit() {
    if (!BOX_INTERFACE->workSpaceOn())
        return;
    // In the editor a rubber band or a transform may lead the pointer out of the page: the keys stay live.
    if (isEditorLike() && (BOX_INTERFACE->isSelectMode || BOX_INTERFACE->isTransformMode))
        return;
    BOX_INTERFACE->setWorkSpaceOn(false);
    KEY_INTERFACE->pop();
    rebuild();
}

QList<ZorvPopupMenuItem> BoxDocumentPageFrameState::pageMenu() {
    QList<ZorvPopupMenuItem> out;
    if (!usesPageMenus())
        return out;
    const auto entry = [self = QPointer<BoxDocumentPageFrameState>(this)](QString title, MenuAction act) {
        return menuEntry(self, std::move(title), std::move(act));
    };
    const bool selection = !BOX_INTERFACE->selectedBoxes.isEmpty();
    if (!selection && current_PageNumber)
        out.append(entry(QStringLiteral("입력 추가"), [](BoxDocumentPageFrameState& s) {
            if (!s.current_PageNumber)
                return;
            const int p = *s.current_PageNumber;
            s.BOX_INTERFACE->boxDebugPrint(QStringLiteral("----------------------------------- 인풋 추가"));
            s.BOX_INTERFACE->addBox(p);
            s.BOX_INTERFACE->addUndoBuffer(QString::fromLatin1(box_undo_kind::ADD_INPUT_ITEM), p);
        }));
    if (selection)
        out.append(entry(QStringLiteral("선택 반전"), [](BoxDocumentPageFrameState& s) {
            s.BOX_INTERFACE->invertSelection(s.current_PageNumber.value_or(-1));
        }));
    out.append(entry(QStringLiteral("선택 모드"), [](BoxDocumentPageFrameState& s) { s.BOX_INTERFACE->setSelectMode(true); }));
    if (selection)
        out.append(entry(QStringLiteral("변형 모드"), [](BoxDocumentPageFrameState& s) {
            if (!s.BOX_INTERFACE->selectedBoxes.isEmpty()) {
                s.BOX_INTERFACE->boxDebugPrint(QStringLiteral("----------------------------------- 트렌스폼 모드"));
                s.BOX_INTERFACE->setTransformMode(true);
            } else {
                s.BOX_INTERFACE->boxDebugPrint(
                    QStringLiteral("----------------------------------- 트렌스폼 모드: 선택된 입력UI가 없습니다."));
            }
        }));
    out.append(entry(QStringLiteral("모두 선택"), [](BoxDocumentPageFrameState& s) {
        s.BOX_INTERFACE->selectAll(s.current_PageNumber.value_or(-1), s.KEY_INTERFACE->isShift);
    }));
    return out;
}

QList<ZorvPopupMenuItem> BoxDocumentPageFrameState::longPressMenu() {
    QList<ZorvPopupMenuItem> out;
    if (!usesPageMenus())
        return out;
    const auto entry = [self = QPointer<BoxDocumentPageFrameState>(this)](QString title, MenuAction act) {
        return menuEntry(self, std::move(title), std::move(act));
    };
    // Paste and copy share one test, the copy buffer, as the menu always had it.
    if (!BOX_INTERFACE->copyBuffer.isEmpty()) {
        out.append(entry(QStringLiteral("붙여 넣기"), [](BoxDocumentPageFrameState& s) {
            if (s.current_page)
                s.BOX_INTERFACE->pasteBoxes(s.current_page->number);
        }));
        out.append(entry(QStringLiteral("복사 하기"), [](BoxDocumentPageFrameState& s) { s.BOX_INTERFACE->copyBoxes(); }));
    }
    if (BOX_INTERFACE->selectedBoxes.isEmpty())
        out.append(entry(QStringLiteral("입력 추가"), [](BoxDocumentPageFrameState& s) {
            if (!s.current_page || !s.pdfController || !s.current_PageNumber)
                return;
            const int p = *s.current_PageNumber;
            s.BOX_INTERFACE->addBox(p);
            s.BOX_INTERFACE->addUndoBuffer(QString::fromLatin1(box_undo_kind::ADD_INPUT_ITEM), p);
        }));
    // The rest as on the page menu, without its own "입력 추가".
    for (ZorvPopupMenuItem& item : pageMenu())
        if (item.title != QStringLiteral("입력 추가"))
            out.append(std::move(item));
    return out;
}

void BoxDocumentPageFrameState::onMenuOpened() {
    BOX_INTERFACE->setWorkSpaceOn(true);
    rebuild();
}

void BoxDocumentPageFrameState::toggleTreePanel() {
    isShowTreePanel = !isShowTreePanel;
    ADMIN_CENTRAL->currentSelectionRTreeNodes.clear();
    rebuild();
}

void BoxDocumentPageFrameState::undo() {
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("UNDO"));
    BOX_INTERFACE->undo();
}

void BoxDocumentPageFrameState::redo() {
    BOX_INTERFACE->boxDebugPrint(QStringLiteral("REDO"));
    BOX_INTERFACE->redo();
}

QString BoxDocumentPageFrameState::placeholderLabel() const {
    return getLocalizedLabel(isResponseLike() ? QStringLiteral("box_message")
                                              : QStringLiteral("create_box_message"));
}

QString BoxDocumentPageFrameState::pageLabel() const {
    const int page = pdfController ? pdfController->page() : 0;
    const int count = pdfController && pdfController->hasDocument() ? pdfController->pageCount() : 0;
    const QString text = QStringLiteral("%1 / %2").arg(page).arg(count);
    if (!DEBUGFLAG || view == BoxPageFrameView::formWriting)
        return text;
    return QStringLiteral("[%1] : ").arg(current_page ? QString::number(current_page->number)
                                                      : QStringLiteral("current_page is null")) +
           text;
}

bool BoxDocumentPageFrameState::showsNavigationRow() const {
    if (!pdfController)
        return false;
    if (isResponseLike())
        return true;
    return isPhone ? !isShowTreePanel : pdfController->hasDocument() && pdfController->pageCount() >= 1;
}

bool BoxDocumentPageFrameState::showsUndoRedo() const {
    return isEditorLike() && !isFormView && current_page && (!isPhone || !isShowTreePanel);
}

bool BoxDocumentPageFrameState::showsTreePanelTab() const { return isEditorLike(); }

bool BoxDocumentPageFrameState::showsBusyOverlay() const { return isResponseLike() && (isOpening || isExporting); }

bool BoxDocumentPageFrameState::usesPageMenus() const { return isEditorLike(); }

QString BoxDocumentPageFrameState::sketchUrl() {
    if (!isResponseLike())
        return QString();
    const QList<Json>& sketches = BOX_INTERFACE->sketches;
    if (sketches.isEmpty() || !current_page)
        return QString();
    try {
        if (sketchIndex < 0 || sketchIndex >= sketches.size()) {
            const QString page = QString::number(current_page->number);
            sketchIndex = -1;
            for (qsizetype i = 0; i < sketches.size(); ++i) {
                const Json& s = sketches[i];
                if (s.is_object() && s.contains("sketch_information") && s["sketch_information"].is_object() &&
                    pageIndexText(s["sketch_information"].value("pageindex", Json())) == page) {
                    sketchIndex = int(i);
                    break;
                }
            }
        }
        if (sketchIndex < 0) {
            sketchUser.reset();
            return QString();
        }
        const Json& chosen = sketches[sketchIndex];
        QString filename;
        QString usercode;
        try {
            filename = QString::fromStdString(chosen.at("sketch_information").at("filename").get<std::string>());
            const Json& code = chosen.at("usercode");
            usercode = code.is_string() ? QString::fromStdString(code.get<std::string>()) : QString::fromStdString(code.dump());
        } catch (const std::exception&) {
            // An entry that cannot be read only leaves the sketch out.
            return QString();
        }
        // The file name comes from the server: it goes into the address as one encoded query value.
        const QString url = file_url::viewerImageUrl(me(), u"box", filename);
        sketchUser = VOPA_INTERFACE->PickUserFromPool(response ? response->groupcode : QString(), usercode);
        return url;
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("ERROR: layout_box_response_view 스케치 정보확인 중... ") + QString::fromUtf8(e.what()));
        return QString();
    }
}

MovableBoxScreenOptions BoxDocumentPageFrameState::itemLayerOptions() {
    MovableBoxScreenOptions o;
    switch (view) {
    case BoxPageFrameView::editor:
        break;
    case BoxPageFrameView::formWriting:
        o.isFormWritingMode = true;
        break;
    case BoxPageFrameView::response: {
        const QString url = sketchUrl();
        o.sketchUrl = isShowSketch && !url.isEmpty() ? url : QString();
        const BoxMainPtr parent = response ? response->parentBox.lock() : nullptr;
        if (parent && parent->hasApproval) {
            o.isReviewMode = true;
            o.isEditable = false;
        } else {
            o.isReviewMode = false;
            o.isEditable = isResponseEditMode;
        }
        o.isResponseEditMode = isResponseEditMode;
        break;
    }
    case BoxPageFrameView::responseCheck: {
        const QString url = sketchUrl();
        o.sketchUrl = isShowSketch && !url.isEmpty() ? url : QString();
        o.isReviewMode = true;
        o.isEditable = false;
        break;
    }
    }
    return o;
}

// ---- the pane

BoxDocumentPageFrame::BoxDocumentPageFrame(BoxDocumentPageFrameState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("boxDocumentPageFrame"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layerOptions = m_state.itemLayerOptions();
    m_layer = new MovableBoxScreen(QPointF(), -1, 0, 0, 1, m_layerOptions, this, m_state.BOX_INTERFACE,
                                   m_state.KEY_INTERFACE);
    m_layer->hide();
    m_spinner = whileProcessing(true, this);
    m_spinner->setObjectName(QStringLiteral("boxDocumentPageSpinner"));
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(1000);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_paintHold = new QTimer(this);
    m_paintHold->setSingleShot(true);
    m_paintHold->setInterval(kPaintHoldMs);
    connect(m_paintHold, &QTimer::timeout, this, [this] { holdPaint(false); });
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(500);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressAt || m_panning)
            return;
        m_state.onLongPressStart(mapToGlobal(m_pressAt->toPoint()));
        if (m_state.isPhone) {
            m_pressAt.reset();
            openMenu(m_state.longPressMenu(), m_state.longPressDetails.value_or(QPoint()));
        }
    });
    connect(&m_state, &BoxDocumentPageFrameState::changed, this, &BoxDocumentPageFrame::scheduleSync);
    connect(m_state.BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, this, &BoxDocumentPageFrame::scheduleSync);
    sync();
}

BoxDocumentPageFrame::~BoxDocumentPageFrame() {
    // A render under way reads the document: it ends before the frame lets go of it.
    m_rendering.waitForFinished();
    for (QFuture<void>& ahead : m_aheadRenders)
        ahead.waitForFinished();
    // The column's controls belong to this pane.
    delete m_undoRedo;
    delete m_treeTab;
}

void BoxDocumentPageFrame::scheduleSync() {
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_syncQueued)
            sync();
    });
}

void BoxDocumentPageFrame::sync() {
    m_syncQueued = false;
    BoxDocumentPageFrameState& s = m_state;
    const QWidget* body = screenBody ? screenBody.data() : window();
    s.buildMainContextFrame(QSizeF(body->size()), QSizeF(size()));

    if (s.pdfDocument != m_pageDocument) {
        m_page = QImage();
        m_composed = QImage();
        m_composedSource = 0;
        m_pageNumber = 0;
        dropAhead();
        m_rendering.waitForFinished();
        for (QFuture<void>& ahead : m_aheadRenders)
            ahead.waitForFinished();
        m_aheadRenders.clear();
        m_takenAhead = m_takenBy = 0;
        m_pageDocument = s.pdfDocument;
        m_renderPending = false;
        ++m_renderRequest;
        holdPaint(false);
    }
    if (s.pdfDocument && s.current_page && s.current_page->number != m_pageNumber)
        requestRender();

    // The layer is made anew when its options change (a sketch, the response edit mode).
    const MovableBoxScreenOptions options = s.itemLayerOptions();
    if (!sameOptions(options, m_layerOptions)) {
        m_layerOptions = options;
        m_layer->hide();
        m_layer->deleteLater();
        m_layer = new MovableBoxScreen(QPointF(), -1, 0, 0, 1, options, this, s.BOX_INTERFACE, s.KEY_INTERFACE);
        m_backdropFor = 0;
    }
    giveBackdrop();
    placeLayer();
    // The next page's frames are made ready while it renders, so that once it is in only the page
    // behind them is laid in.
    if (m_paintHeld)
        m_layer->prepareFrames();

    const bool loading = s.pdfController && !hasPicture();
    m_spinner->setGeometry(rect());
    m_spinner->setVisible(loading);
    if (s.showsBusyOverlay()) {
        if (!m_busy) {
            VopaEmptyInformationOptions o;
            o.color = QColor(0, 0, 0, 10);
            o.processing = true;
            o.size = QSizeF(200, 200);
            m_busy =
                vopaEmptyInformationWidget(getLocalizedLabel(QStringLiteral("waiting_message")), o, this);
            m_busy->setObjectName(QStringLiteral("boxDocumentBusyOverlay"));
        }
        m_busy->setGeometry(rect());
        m_busy->show();
        m_busy->raise();
    } else if (m_busy) {
        m_busy->hide();
    }
    placeColumnControls();
    update();
}

void BoxDocumentPageFrame::requestRender() {
    BoxDocumentPageFrameState& s = m_state;
    const BoxPdfPage page = *s.current_page;
    const QSize size = s.onPageRenderRequest(page);
    if (size.isEmpty() || !s.pdfDocument)
        return;
    // Back by one page (or from the first to the last) reads backwards; anything else forwards.
    const int count = s.pdfDocument->pageCount();
    if (m_pageNumber > 0 && page.number != m_pageNumber)
        m_pageStep =
            page.number == m_pageNumber - 1 || (m_pageNumber == 1 && page.number == count && count > 2) ? -1 : 1;
    m_pageNumber = page.number;
    m_renderPending = true;
    // The previous page's render is let go before the next one is made, so that the renderer's
    // thread takes the same memory again rather than fresh memory to fault in; until the next page
    // comes, the previous one shows as it is drawn.
    if (!m_composed.isNull() && m_composedSource == m_page.cacheKey())
        m_page = QImage();
    const quint64 id = ++m_renderRequest;
    // While the next page renders, the screen keeps the previous one as it was drawn, with its items.
    // Painting meanwhile would show the next page's items over the previous page, and that paint,
    // made again once the page is in, takes the cores and memory the render needs.
    if (hasPicture())
        holdPaint(true);
    // A page change ends the first page's fade: the next page replaces it as later pages do, and
    // the pane does not repaint on every step while the render runs.
    if (m_fade->state() == QAbstractAnimation::Running) {
        m_fade->stop();
        update();
    }
    const RenderJob job = renderJob(page.number, size);
    if (!takeAhead(job, id)) {
        // The pictures come back in a queued call, not in the future: a future's result stays with it
        // (and with every copy of it) for as long as it lives. The frame waits for the render before it
        // goes, so the call always has its receiver.
        m_rendering = startRender(job, nullptr, [this, id](RenderedPage r) {
            QMetaObject::invokeMethod(
                this, [this, r = std::move(r), id] { onRendered(r, id); }, Qt::QueuedConnection);
        });
    }
    renderAhead();
}

BoxDocumentPageFrame::RenderJob BoxDocumentPageFrame::renderJob(int page, QSize size) const {
    const QRect device = devicePageRect();
    RenderJob job;
    job.document = m_state.pdfDocument;
    job.page = page;
    job.size = size;
    job.shown = device.width() > 0 && device.width() <= size.width() ? device.size() : QSize();
    job.backdrop = wantsBackdrop();
    job.dpr = devicePixelRatioF();
    return job;
}

QFuture<void> BoxDocumentPageFrame::startRender(const RenderJob& job, std::shared_ptr<std::atomic<bool>> wanted,
                                                std::function<void(RenderedPage)> done) {
    // The document is read on the renderer's thread only, while the frame (which waits for its
    // renders) and so the document live.
    QPdfDocument* document = job.document.data();
    auto page = std::make_shared<QImage>();
    const auto skipped = [wanted] { return wanted && !wanted->load(std::memory_order_relaxed); };
    return QtConcurrent::run(&pageRenderThread(),
                             [document, job, page, skipped] {
                                 if (skipped())
                                     return;
                                 keepPictureMemory(job.size);
                                 *page = document->render(job.page - 1, job.size);
                             })
        // On the pool, so that the renderer's thread goes on to the page queued behind.
        .then(QtFuture::Launch::Async, [job, page, skipped, done = std::move(done)] {
            if (skipped())
                return;
            RenderedPage r;
            r.page = std::exchange(*page, QImage());
            if (!r.page.isNull() && !job.shown.isEmpty()) {
                if (job.backdrop) {
                    // The blur's quarter-size copy is averaged from the page on white as its rows are made.
                    QImage small;
                    r.shown = boxPageOnWhite(r.page, job.shown, small, BoxPageBackdrop::blurSize(job.shown));
                    r.blurred = BoxPageBackdrop::blurSmall(std::move(small), 8 * job.dpr);
                } else {
                    r.shown = boxPageOnWhite(r.page, job.shown);
                }
            }
            done(std::move(r));
        });
}

bool BoxDocumentPageFrame::takeAhead(const RenderJob& job, quint64 requestId) {
    if (!m_ahead.id)
        return false;
    if (!(m_ahead.job == job)) {
        dropAhead();
        return false;
    }
    if (m_ahead.rendered) {
        // In already: handed over as a render would come, on the next turn of the event loop.
        RenderedPage r = std::move(*m_ahead.rendered);
        m_ahead = Ahead();
        QMetaObject::invokeMethod(
            this, [this, r = std::move(r), requestId] { onRendered(r, requestId); }, Qt::QueuedConnection);
        return true;
    }
    // Still rendering: it comes as this request's render.
    m_takenAhead = m_ahead.id;
    m_takenBy = requestId;
    m_ahead = Ahead();
    return true;
}

void BoxDocumentPageFrame::dropAhead() {
    // Not started yet, it is skipped; under way, its result finds no one to take it and goes.
    if (m_ahead.wanted)
        m_ahead.wanted->store(false, std::memory_order_relaxed);
    m_ahead = Ahead();
}

void BoxDocumentPageFrame::renderAhead() {
    BoxDocumentPageFrameState& s = m_state;
    QPdfDocument* document = s.pdfDocument.data();
    if (!document || m_ahead.id || !s.current_page || m_pageNumber != s.current_page->number)
        return;
    const int count = document->pageCount();
    if (count < 2)
        return;
    const int next = (m_pageNumber - 1 + m_pageStep + count) % count + 1;
    // Only a page of the same size as this one: it shows where this one does.
    const QSizeF points = document->pagePointSize(next - 1);
    if (points != s.current_page->size)
        return;
    const QSize size = s.renderSize(BoxPdfPage{next, points});
    if (size.isEmpty())
        return;
    const RenderJob job = renderJob(next, size);
    const quint64 id = ++m_aheadRequest;
    m_ahead.job = job;
    m_ahead.id = id;
    m_ahead.wanted = std::make_shared<std::atomic<bool>>(true);
    m_aheadRenders.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    m_aheadRenders.append(startRender(job, m_ahead.wanted, [this, id](RenderedPage r) {
        QMetaObject::invokeMethod(
            this, [this, r = std::move(r), id]() mutable { onRenderedAhead(std::move(r), id); },
            Qt::QueuedConnection);
    }));
}

void BoxDocumentPageFrame::onRenderedAhead(RenderedPage rendered, quint64 aheadId) {
    if (aheadId == m_takenAhead) {
        m_takenAhead = 0;
        onRendered(rendered, m_takenBy);
        return;
    }
    if (aheadId == m_ahead.id)
        m_ahead.rendered = std::move(rendered);
}

void BoxDocumentPageFrame::holdPaint(bool hold) {
    if (m_paintHeld == hold)
        return;
    m_paintHeld = hold;
    // Counted from the first page asked for: pages asked for one after another do not hold it longer.
    if (hold)
        m_paintHold->start();
    else
        m_paintHold->stop();
    // Enabled again, the pane is painted anew.
    setUpdatesEnabled(!hold);
}

void BoxDocumentPageFrame::onRendered(const RenderedPage& rendered, quint64 requestId) {
    // Only the newest request is shown; an earlier page that comes late is dropped.
    if (requestId != m_renderRequest)
        return;
    m_renderPending = false;
    holdPaint(false);
    if (rendered.page.isNull())
        return;
    const bool first = !hasPicture();
    // Kept as rendered (clear where the page has nothing) for zooming in and captures; white goes
    // under it where it is drawn.
    m_page = rendered.page;
    if (!rendered.shown.isNull()) {
        m_composed = rendered.shown;
        m_composedSource = m_page.cacheKey();
    }
    if (!rendered.blurred.isNull() && wantsBackdrop()) {
        if (devicePageRect().size() == rendered.shown.size()) {
            m_layer->setBackdrop(m_composed, rendered.blurred);
            m_backdropFor = m_page.cacheKey();
        }
    }
    giveBackdrop();
    // The frames' pictures over the new page are made side by side while the page is painted, not
    // one by one as each paints.
    if (wantsBackdrop())
        m_layer->composeFrames();
    // The document's first page tells the store's listeners the document is loaded; later pages
    // come through the page change, which rebuilds already.
    if (first) {
        m_fade->stop();
        m_fade->start();
        m_state.onDocumentLoaded();
    }
    sync();
}

QRect BoxDocumentPageFrame::devicePageRect() const {
    const BoxDocumentPageFrameState& s = m_state;
    const QRectF target = s._transformationController.mapRect(QRectF(s.pdfOffset, QSizeF(s.pageWidth, s.pageHeight)));
    const qreal dpr = devicePixelRatioF();
    return QRect(int(std::lround(target.x() * dpr)), int(std::lround(target.y() * dpr)),
                 int(std::lround(target.width() * dpr)), int(std::lround(target.height() * dpr)));
}

bool BoxDocumentPageFrame::wantsBackdrop() const {
    // Only editor frames blur the page behind them: fill-in controls need no backdrop.
    return !m_state.BOX_INTERFACE->isPreviewMode;
}

void BoxDocumentPageFrame::placeLayer() {
    BoxDocumentPageFrameState& s = m_state;
    if (!s.pdfController) {
        m_layer->hide();
        return;
    }
    // Page and items move together: the layer gets the page's geometry through the zoom and pan.
    const QTransform& t = s._transformationController;
    const double zoom = t.m11();
    m_layer->setGeometry(rect());
    m_layer->setPageGeometry(t.map(s.pdfOffset), s.itemLayerPage(), s.pageHeight * zoom, s.pageWidth * zoom,
                             s.scaleRatio * zoom);
    m_layer->show();
    m_layer->raise();
}

void BoxDocumentPageFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxDocumentPageFrameState& s = m_state;
    if (!s.pdfController) {
        p.fillRect(rect(), vopaArgb(0xFFFCFCFE));
        const double side = std::sqrt(double(width()) * height());
        if (side > 0) {
            const QSize px(int(std::ceil(side)), int(std::ceil(side)));
            const QPixmap icon =
                vopaTintedSvg(QStringLiteral(":/icons/box_message_icon.svg"), QColor(0x50, 0x50, 0x50, 13), px, devicePixelRatioF());
            // A quarter of the picture reaches past the right and bottom edges.
            p.drawPixmap(QRectF(width() - side * 0.75, height() - side * 0.75, side, side), icon, QRectF(icon.rect()));
        }
        p.setFont(vopaFont(24, 700));
        p.setPen(vopaArgb(0xFFE0E0E0));
        p.drawText(rect().adjusted(0, 0, -5, -5), Qt::AlignRight | Qt::AlignBottom, s.placeholderLabel());
        return;
    }
    const QColor ground(0xE9, 0xEB, 0xEE);
    if (!hasPicture()) {
        p.fillRect(rect(), ground);
        return;
    }
    const QTransform& t = s._transformationController;
    const QRectF target = t.mapRect(QRectF(s.pdfOffset, QSizeF(s.pageWidth, s.pageHeight)));
    const double opacity = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
    const qreal dpr = devicePixelRatioF();
    const QRect device = devicePageRect();
    // The page as large as it shows, made once per page and size: every paint is then a plain copy.
    // While the next page renders, the previous one as it was drawn.
    const QImage* drawn = nullptr;
    if (!m_capturing && device.width() > 0) {
        if (m_page.isNull())
            drawn = &m_composed;
        else if (device.width() <= m_page.width())
            drawn = &composedPage(device.size());
    }
    if (drawn && !drawn->isNull()) {
        const QImage& shown = *drawn;
        p.save();
        p.scale(1 / dpr, 1 / dpr);
        // The opaque page fully shown needs no ground under it.
        const QRect deviceArea(QPoint(0, 0), (QSizeF(size()) * dpr).toSize() + QSize(1, 1));
        const QRegion groundArea = opacity < 1 || shown.hasAlphaChannel() ? QRegion(deviceArea)
                                                                           : QRegion(deviceArea).subtracted(device);
        if (opacity == 1 && !shown.hasAlphaChannel() && shown.size() == device.size()) {
            // Page rows copied and ground filled over a few threads where the target allows it.
            boxDrawOpaquePage(p, groundArea, ground, shown, device.topLeft());
            p.restore();
            return;
        }
        for (const QRect& r : groundArea)
            p.fillRect(r, ground);
        p.setOpacity(opacity);
        if (shown.size() == device.size()) {
            p.drawImage(device.topLeft(), shown);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(device, shown);
        }
        p.restore();
        return;
    }
    p.fillRect(rect(), ground);
    p.setOpacity(opacity);
    // Zoomed in beyond the rendered picture (or captured at its own scale): the picture scaled.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(target, Qt::white);
    p.drawImage(target, m_page.isNull() ? m_composed : m_page);
}

void BoxDocumentPageFrame::giveBackdrop() {
    if (m_page.isNull() || !wantsBackdrop() || m_backdropFor == m_page.cacheKey())
        return;
    const qreal dpr = devicePixelRatioF();
    m_layer->setBackdrop(composedPage(QSizeF(m_state.pageWidth * dpr, m_state.pageHeight * dpr).toSize()));
    m_backdropFor = m_page.cacheKey();
}

const QImage& BoxDocumentPageFrame::composedPage(QSize size) {
    // Without a render (the next page is on its way) the picture stays as it is.
    if (m_page.isNull())
        return m_composed;
    if (size.isEmpty()) {
        m_composed = QImage();
        return m_composed;
    }
    if (m_composed.size() != size || m_composedSource != m_page.cacheKey()) {
        // Averaged over the page's area: small print stays legible where a filtered draw would
        // alias it.
        m_composed = boxPageOnWhite(m_page, size);
        m_composedSource = m_page.cacheKey();
    }
    return m_composed;
}

void BoxDocumentPageFrame::resizeEvent(QResizeEvent*) {
    sync();
    // The document information above opened or closed: the controls over the page follow it.
    placeColumnControls();
}

void BoxDocumentPageFrame::enterEvent(QEnterEvent*) {
    if (!m_state.pdfController || m_state.isPhone)
        return;
    m_state.onHover();
}

void BoxDocumentPageFrame::leaveEvent(QEvent*) {
    if (!m_state.pdfController || m_state.isPhone)
        return;
    m_state.onExit();
}

void BoxDocumentPageFrame::mousePressEvent(QMouseEvent* event) {
    if (!m_state.pdfController)
        return;
    if (event->button() == Qt::RightButton) {
        if (m_state.usesPageMenus())
            openMenu(m_state.pageMenu(), event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt = event->position();
    m_lastMove = event->position();
    m_panning = false;
    if (m_state.usesPageMenus())
        m_longPress->start();
}

void BoxDocumentPageFrame::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressAt)
        return;
    if (!m_panning && QLineF(*m_pressAt, event->position()).length() < 4)
        return;
    m_panning = true;
    m_longPress->stop();
    const QPointF delta = event->position() - m_lastMove;
    m_lastMove = event->position();
    QTransform& t = m_state._transformationController;
    t = t * QTransform::fromTranslate(delta.x(), delta.y());
    clampPan();
    m_state.onInteractionUpdate();
    placeLayer();
    update();
}

void BoxDocumentPageFrame::mouseReleaseEvent(QMouseEvent* event) {
    m_longPress->stop();
    if (!m_pressAt || event->button() != Qt::LeftButton)
        return;
    m_pressAt.reset();
    if (m_panning) {
        m_panning = false;
        m_state.onInteractionEnd();
        return;
    }
    m_state.onTap();
}

void BoxDocumentPageFrame::wheelEvent(QWheelEvent* event) {
    if (!m_state.pdfController || !hasPicture())
        return;
    // The wheel's turn in degrees is the scroll distance: e^(distance / 200) per step.
    const double distance = event->angleDelta().y() / 8.0;
    zoomAt(event->position(), std::exp(distance / kWheelScaleFactor));
    m_state.onInteractionUpdate();
    m_state.onInteractionEnd();
    event->accept();
}

void BoxDocumentPageFrame::zoomAt(QPointF at, double factor) {
    QTransform& t = m_state._transformationController;
    const double current = t.m11();
    const double next = std::clamp(current * factor, kMinScale, kMaxScale);
    if (!(current > 0) || next == current)
        return;
    const double f = next / current;
    // Scale about the pointer: the point under it stays.
    t = t * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(f, f) *
        QTransform::fromTranslate(at.x(), at.y());
    clampPan();
    placeLayer();
    update();
}

void BoxDocumentPageFrame::clampPan() {
    // No margin beyond the area: zoomed in, the area stays covered; zoomed out, the content stays inside.
    QTransform& t = m_state._transformationController;
    const double s = t.m11();
    const double w = width();
    const double h = height();
    const auto clampAxis = [](double v, double low, double high) { return std::clamp(v, std::min(low, high), std::max(low, high)); };
    const double dx = clampAxis(t.dx(), 0, w - w * s);
    const double dy = clampAxis(t.dy(), 0, h - h * s);
    t = QTransform(s, 0, 0, s, dx, dy);
}

void BoxDocumentPageFrame::openMenu(QList<ZorvPopupMenuItem> entries, QPoint globalPosition) {
    if (entries.isEmpty() || vopaContextMenu().isOpen())
        return;
    vopaSignalDetach(vopaContextMenu().show(QPointer<QWidget>(this), globalPosition, std::move(entries)), "page menu",
                     zorvDebugPrint);
    m_state.onMenuOpened();
}

QImage BoxDocumentPageFrame::capturePageStack(int width) {
    if (this->width() <= 0 || height() <= 0 || width <= 0)
        return {};
    sync();
    const double scale = double(width) / this->width();
    QImage out(QSize(width, int(std::lround(height() * scale))), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    // Clipped to the area, as the stack is.
    p.setClipRect(rect());
    const bool busy = m_busy && m_busy->isVisible();
    if (busy)
        m_busy->hide();
    m_capturing = true;
    render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    m_capturing = false;
    if (busy)
        m_busy->show();
    return out;
}

QWidget* BoxDocumentPageFrame::navigationRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("boxPageNavigationRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto button = [&](const QString& name, const QString& icon, const QString& label) {
        auto* b = new QToolButton(row);
        b->setObjectName(name);
        b->setAccessibleName(label);
        b->setAutoRaise(true);
        b->setIcon(QIcon(vopaTintedSvg(icon, Qt::black, QSize(24, 24), devicePixelRatioF())));
        b->setIconSize(QSize(24, 24));
        const QMargins m = m_state.navButtonPadding;
        b->setStyleSheet(QStringLiteral("QToolButton{padding:0px;margin:0px;border:none;}"));
        b->setContentsMargins(m);
        b->setFixedSize(24 + m.left() + m.right(), 24 + m.top() + m.bottom());
        return b;
    };
    auto* before = button(QStringLiteral("boxPagePrevious"), QStringLiteral(":/icons/chevron_left.svg"), QStringLiteral("navigate_before"));
    auto* next = button(QStringLiteral("boxPageNext"), QStringLiteral(":/icons/chevron_right.svg"), QStringLiteral("navigate_next"));
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("boxPageLabel"));
    label->setFont(vopaFont(12));
    auto* help = new QLabel(row);
    help->setObjectName(QStringLiteral("boxPageHelpString"));
    help->setFont(vopaFont(12));
    QPalette hp = help->palette();
    hp.setColor(QPalette::WindowText, vopaArgb(0xFFBABABA));
    help->setPalette(hp);
    help->setMinimumWidth(0);
    help->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addStretch(1);
    layout->addWidget(before);
    layout->addWidget(label);
    layout->addWidget(next);
    auto* trailing = new QWidget(row);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(trailing, 1);
    layout->addWidget(help, 1);
    QPointer<BoxDocumentPageFrameState> state(&m_state);
    connect(before, &QToolButton::clicked, row, [state] {
        if (state)
            state->previousPage();
    });
    connect(next, &QToolButton::clicked, row, [state] {
        if (state)
            state->nextPage();
    });
    const auto refresh = [state, before, next, label, help, trailing] {
        if (!state)
            return;
        const bool shown = state->showsNavigationRow();
        before->setVisible(shown);
        next->setVisible(shown);
        label->setVisible(shown);
        label->setText(state->pageLabel());
        const bool responseLike =
            state->view == BoxPageFrameView::response || state->view == BoxPageFrameView::responseCheck;
        // In the response views the geometry text follows the row; elsewhere it takes the row's place.
        const bool helpShown = DEBUGFLAG && (shown ? responseLike : true);
        help->setVisible(helpShown);
        trailing->setVisible(!(helpShown && shown));
        const QFontMetrics fm(help->font());
        help->setText(fm.elidedText(state->helpString, Qt::ElideRight, std::max(0, help->width())));
        help->setToolTip(state->helpString);
    };
    connect(&m_state, &BoxDocumentPageFrameState::changed, row, refresh);
    connect(m_state.BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, row, refresh);
    if (m_state.pdfController)
        connect(m_state.pdfController, &BoxPdfPageController::pageChanged, row, refresh);
    // A resize of the row re-elides the geometry text.
    struct Resize : QObject {
        std::function<void()> f;
        Resize(QObject* parent, std::function<void()> fn) : QObject(parent), f(std::move(fn)) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
                f();
            return false;
        }
    };
    help->installEventFilter(new Resize(help, refresh));
    refresh();
    return row;
}

namespace {

// A black circle of radius 16 with a light icon of 18.
class RoundIconButton : public QPushButton {
public:
    RoundIconButton(const QString& icon, QWidget* parent) : QPushButton(parent), m_icon(icon) {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? QColor(0x33, 0x33, 0x33) : Qt::black);
        p.drawEllipse(rect());
        const QPixmap pm = vopaTintedSvg(m_icon, vopaArgb(0xFFFCFCFE), QSize(18, 18), devicePixelRatioF());
        p.drawPixmap(QRect(7, 7, 18, 18), pm);
    }

private:
    QString m_icon;
};

// The 24 × 64 tab at the page column's left edge with an arrow pointing where the panel goes.
class TreePanelTab : public QPushButton {
public:
    TreePanelTab(QPointer<BoxDocumentPageFrameState> state, QWidget* parent) : QPushButton(parent), m_state(state) {
        setObjectName(QStringLiteral("boxTreePanelTab"));
        setFixedSize(24, 64);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0, 0, 0, 30));
        p.setBrush(vopaArgb(0xFFFCFCFE));
        p.drawRoundedRect(QRectF(rect()).adjusted(-8, 0.5, -0.5, -0.5), 8, 8);
        const bool open = m_state && m_state->isShowTreePanel;
        const QPixmap pm = vopaTintedSvg(open ? QStringLiteral(":/icons/chevron_left.svg") : QStringLiteral(":/icons/chevron_right.svg"),
                                         Qt::black, QSize(24, 24), devicePixelRatioF());
        p.drawPixmap(QRect(0, 20, 24, 24), pm);
    }

private:
    QPointer<BoxDocumentPageFrameState> m_state;
};

} // namespace

void BoxDocumentPageFrame::attachColumnControls(QWidget* column) {
    if (!column || !m_state.showsTreePanelTab())
        return;
    m_column = column;
    column->installEventFilter(this);
    QPointer<BoxDocumentPageFrameState> state(&m_state);
    m_undoRedo = new QWidget(column);
    m_undoRedo->setObjectName(QStringLiteral("boxUndoRedo"));
    auto* row = new QHBoxLayout(m_undoRedo);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* undo = new RoundIconButton(QStringLiteral(":/icons/undo_rounded.svg"), m_undoRedo);
    undo->setObjectName(QStringLiteral("boxUndo"));
    undo->setAccessibleName(QStringLiteral("undo_rounded"));
    auto* redo = new RoundIconButton(QStringLiteral(":/icons/redo_rounded.svg"), m_undoRedo);
    redo->setObjectName(QStringLiteral("boxRedo"));
    redo->setAccessibleName(QStringLiteral("redo_rounded"));
    row->addWidget(undo);
    row->addWidget(redo);
    m_undoRedo->setFixedSize(68, 32);
    connect(undo, &QPushButton::clicked, this, [state] {
        if (state)
            state->undo();
    });
    connect(redo, &QPushButton::clicked, this, [state] {
        if (state)
            state->redo();
    });
    m_treeTab = new TreePanelTab(state, column);
    connect(static_cast<QPushButton*>(m_treeTab), &QPushButton::clicked, this, [this, state] {
        if (state && isVisible())
            state->toggleTreePanel();
    });
    placeColumnControls();
}

void BoxDocumentPageFrame::placeColumnControls() {
    if (!m_column || !m_undoRedo || !m_treeTab)
        return;
    // 44 from the column's top, over the page: below the document information when it is opened.
    const int pageTop = mapTo(m_column, QPoint(0, 0)).y();
    m_undoRedo->move(m_column->width() - m_undoRedo->width() - 8, std::max(44, pageTop));
    m_undoRedo->setVisible(m_state.showsUndoRedo());
    m_undoRedo->raise();
    m_treeTab->move(0, m_state.isPhone ? 0 : 49);
    m_treeTab->setVisible(true);
    m_treeTab->raise();
    m_treeTab->update();
}

bool BoxDocumentPageFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_column && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeColumnControls();
    return QWidget::eventFilter(watched, event);
}
