#include "views/desktop_main/box/box_edit_page_open.h"

#include "lib_data/file_url.h"
#include "lib_data/transfer_helper.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/box_document_information_form.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_document_side_panels.h"
#include "views/desktop_main/box/box_hand_drawing_open.h"
#include "views/desktop_main/box/saved_data.h"
#include "vopa_provider_tree.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPdfDocument>
#include <QVBoxLayout>

BoxEditPageWindow::Stores BoxEditPageWindow::Stores::of(const VopaProviderTree& tree) {
    return {&tree.box(), &tree.keys(), &tree.admin(), &tree.central()};
}

BoxEditPageWindow::BoxEditPageWindow(Stores stores, BoxMainPtr box, QPdfDocument* document, int page, QWidget* parent)
    : QWidget(parent, Qt::Window), m_stores(stores), m_box(std::move(box)), m_document(document) {
    setObjectName(QStringLiteral("editPageWindow"));
    setFocusPolicy(Qt::StrongFocus);
    m_document->setParent(this);
    BOX_INTERFACE_PROVIDER& store = *stores.box;
    m_state = new BoxDocumentPageFrameState(BoxPageFrameView::editor, {stores.box, stores.keys, stores.admin, stores.central},
                                            this);
    m_state->isFormView = m_box->type.contains(QLatin1String("FORM"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_receivers = new BoxReceiverPanel(*stores.admin, {}, this);
    row->addWidget(m_receivers);
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("editPageColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BoxDocumentInformationForm::Options info;
    info.height = 44;
    info.padding = QMargins(32, 2, 32, 2);
    m_info = new BoxDocumentInformationForm(QSizeF(size()), info, m_column, &store, stores.central);
    column->addWidget(m_info);
    m_frame = new BoxDocumentPageFrame(*m_state, m_column);
    m_frame->screenBody = this;
    column->addWidget(m_frame, 1);
    auto* bar = new QWidget(m_column);
    bar->setObjectName(QStringLiteral("editPageBottomBar"));
    bar->setFixedHeight(32);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->addWidget(m_frame->navigationRow(bar));
    column->addWidget(bar);
    row->addWidget(m_column, 1);
    m_frame->attachColumnControls(m_column);
    if (!m_state->isFormView) {
        m_properties = new BoxPropertiesPanel(*m_state, this);
        row->addWidget(m_properties);
    }
    connect(m_state, &BoxDocumentPageFrameState::changed, this, &BoxEditPageWindow::sync);
    connect(&store, &BOX_INTERFACE_PROVIDER::changed, this, &BoxEditPageWindow::sync);
    sync();

    m_state->setDocument(m_document, page);
    vopaSignalDetach(m_state->onPdfPageChanged(page), "edit-page", zorvDebugPrint);
}

BoxEditPageWindow::~BoxEditPageWindow() {
    // The store outlives the window: what the window put there goes with it.
    BOX_INTERFACE_PROVIDER& store = *m_stores.box;
    store.clearSelection(QStringLiteral("edit window closed"));
    store.setSelectMode(false);
    store.setTransformMode(false);
    store.setWorkSpaceOn(false);
}

void BoxEditPageWindow::sync() {
    BOX_INTERFACE_PROVIDER& store = *m_stores.box;
    m_receivers->setVisible(m_state->isShowTreePanel);
    if (m_properties)
        m_properties->setVisible(width() > 720);
    m_info->setFromView(m_state->isFormView || store.isPreviewMode);
    const QString title = store.boxDocument ? store.boxDocument->title : QString();
    m_info->setLabel(m_state->isShowTreePanel ? QStringLiteral("문서 정보")
                                              : (title.isEmpty() ? QStringLiteral("제목 없음...") : title));
    setWindowTitle((title.isEmpty() ? QStringLiteral("제목 없음...") : title) +
                   QStringLiteral(" - 편집 (%1쪽)").arg(m_state->current_PageNumber.value_or(1)));
}

void BoxEditPageWindow::resizeEvent(QResizeEvent*) {
    m_info->setConstraints(QSizeF(size()));
    sync();
}

void BoxEditPageWindow::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<VopaKeyEvent> key = VopaKeyEvent::fromQt(*event))
        m_stores.keys->updateKey(*key);
    BOX_INTERFACE_PROVIDER& box = *m_stores.box;
    if (event->isAutoRepeat() || !box.workSpaceOn() || box.isPreviewMode)
        return;
    // The sample documents, on the page shown.
    const std::optional<int> shown = m_state->current_page ? m_state->current_PageNumber : std::nullopt;
    if (saved_data::loadOnChord(box, *m_stores.keys, shown))
        return;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        box.setSelectMode(false);
        box.setTransformMode(false);
        box.setPreviewMode(box.boxDocument && box.boxDocument->type.contains(QLatin1String("FORM")));
        box.clearSelection(QStringLiteral("Escape"));
        break;
    case Qt::Key_S:
        if (mods == Qt::NoModifier)
            box.setSelectMode(true);
        break;
    case Qt::Key_T:
        if (mods == Qt::NoModifier && !box.selectedBoxes.isEmpty())
            box.setTransformMode(true);
        break;
    case Qt::Key_Z:
        if (mods == Qt::ControlModifier)
            m_state->undo();
        else if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
            m_state->redo();
        break;
    default:
        break;
    }
}

void BoxEditPageWindow::keyReleaseEvent(QKeyEvent* event) {
    if (const std::optional<VopaKeyEvent> key = VopaKeyEvent::fromQt(*event))
        m_stores.keys->updateKey(*key);
}

void BoxEditPageWindow::focusOutEvent(QFocusEvent*) {
    // A key released in another window never arrives here: nothing stays held.
    m_stores.keys->pop();
}

namespace box_edit_page {

namespace {
bool refuse(const QString& why) {
    zorvDebugPrint(why, QStringLiteral("edit-page:"));
    return false;
}
} // namespace

QCoro::Task<bool> openEditPage(QPointer<QWidget> window, QString boxcode, int page) {
    const BoxMainPtr box = co_await box_hand_drawing::findBox(boxcode);
    if (!window)
        co_return false;
    if (!box || !box->contents)
        co_return refuse(QStringLiteral("no box ") + boxcode);
    if (!box->canvas || !box->canvas->hashcode)
        co_return refuse(QStringLiteral("box %1 has no document").arg(boxcode));
    const QString url = file_url::attachmentUrl(u"DOCUMENT", *box->canvas->hashcode);
    const QString name = box->canvas->filename.value_or(QStringLiteral("document.pdf"));
    const std::optional<ZorvFileData> file = co_await downloadAndSaveFile_with_Caching2(url, name);
    if (!window)
        co_return false;
    if (!file)
        co_return refuse(QStringLiteral("document of box %1 not had").arg(boxcode));
    auto* pdf = new QPdfDocument();
    if (pdf->load(file->response.requestPath) != QPdfDocument::Error::None || pdf->pageCount() < 1) {
        delete pdf;
        co_return refuse(QStringLiteral("document of box %1 is no PDF").arg(boxcode));
    }
    const VopaProviderTree* tree = VopaProviderTree::of(window);
    if (!tree) {
        delete pdf;
        co_return refuse(QStringLiteral("no provider tree"));
    }
    BOX_INTERFACE_PROVIDER& store = tree->box();
    // As the editor opens a document: a copy of the box, its items as the one step of a new history.
    store.setDocument(box, true, false);
    store.setPreviewMode(false);
    store.loadBoxData(page, *store.boxDocument->contents, true);

    auto* frame = new BoxEditPageWindow(BoxEditPageWindow::Stores::of(*tree), box, pdf, std::max(1, page), window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->resize(1280, 960);
    frame->show();
    frame->setFocus();
    co_return true;
}

} // namespace box_edit_page
