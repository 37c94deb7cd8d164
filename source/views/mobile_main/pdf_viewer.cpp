/*
 * A page that shows a downloaded PDF from memory, with its file name, page buttons and a share
 * button. The constructor builds the widgets, connects the signals and only then loads the bytes
 * through a buffer. From there the document's signals drive the page: statusChanged() picks
 * between spinner, error text and document, and updateBar() refreshes the page counter and
 * buttons. push() is the way in for callers and places the page in a dialog over their window.
 * share() opens the file on desktop and saves a copy on phones.
 */
#include "views/mobile_main/pdf_viewer.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_timing.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

using Json = nlohmann::ordered_json;

namespace {

// The buttons show only an icon, so the accessible name is what a screen reader has to announce.
QToolButton* barButton(QWidget* parent, const QString& name, const QString& icon, const QString& accessible) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setIcon(QIcon(vopaTintedSvg(icon, Qt::black, QSize(24, 24), 2.0)));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// No error gives an empty string, and statusChanged() relies on that: an empty m_error means
// nothing has failed. The default covers the remaining error codes.
QString documentError(QPdfDocument::Error e) {
    switch (e) {
    case QPdfDocument::Error::None: return {};
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("암호로 보호된 문서라 열 수 없습니다.");
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("지원하지 않는 보안 방식의 문서입니다.");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("PDF 문서가 손상되었거나 PDF가 아닙니다.");
    case QPdfDocument::Error::DataNotYetAvailable: return QStringLiteral("문서를 아직 받지 못했습니다.");
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("문서를 찾을 수 없습니다.");
    default: return QStringLiteral("문서를 열 수 없습니다.");
    }
}

// Zoom stays between 1.0 and 20.0; Ctrl with the wheel zooms, the wheel alone scrolls.
class ZoomingPdfView : public QPdfView {
public:
    using QPdfView::QPdfView;

protected:
    void wheelEvent(QWheelEvent* e) override {
        if (!(e->modifiers() & Qt::ControlModifier))
            return QPdfView::wheelEvent(e);
        // The two steps undo each other: 2.0 × 1.25 = 2.5 and 2.5 × 0.8 = 2.0.
        const double step = e->angleDelta().y() > 0 ? 1.25 : 0.8;
        // The view uses the zoom factor only in Custom mode; in the initial fit-to-width mode the
        // new factor would have no effect.
        setZoomMode(QPdfView::ZoomMode::Custom);
        setZoomFactor(std::clamp(zoomFactor() * step, 1.0, 20.0));
        e->accept();
    }
};

} // namespace

pdf_viewer::pdf_viewer(ZorvDownloadReply download, Json attachment, QWidget* parent)
    : QWidget(parent), m_download(std::move(download)), m_attachment(std::move(attachment)) {
    setObjectName(QStringLiteral("pdfViewer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pdfTopBar"));
    bar->setAutoFillBackground(true);
    bar->setPalette(pal);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* close = barButton(bar, QStringLiteral("pdfClose"), QStringLiteral(":/icons/arrow_back.svg"), QStringLiteral("닫기"));
    connect(close, &QToolButton::clicked, this, [this] { vopaCloseCurrentPage(this); });
    row->addWidget(close);
    QString name;
    // The attachment may lack these fields or hold other types, so each level is checked before it
    // is read; converting a non-string would throw. Without a usable name the title stays empty.
    // The key has to be spelled as it is here.
    if (const auto info = m_attachment.find("infomation"); info != m_attachment.end() && info->is_object())
        if (const auto f = info->find("filename"); f != info->end() && f->is_string())
            name = QString::fromStdString(f->get<std::string>());
    m_title = new QLabel(name, bar);
    m_title->setObjectName(QStringLiteral("pdfTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont tf = m_title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    m_title->setFont(tf);
    m_title->setMinimumWidth(40);
    // With the Ignored policy a long file name is cut off instead of widening the bar and pushing
    // the buttons out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    m_previous = barButton(bar, QStringLiteral("pdfPrevious"), QStringLiteral(":/icons/chevron_left.svg"), QStringLiteral("이전 쪽"));
    m_indicator = new QLabel(bar);
    m_indicator->setObjectName(QStringLiteral("pdfPageIndicator"));
    m_indicator->setAlignment(Qt::AlignCenter);
    m_next = barButton(bar, QStringLiteral("pdfNext"), QStringLiteral(":/icons/chevron_right.svg"), QStringLiteral("다음 쪽"));
    m_share = barButton(bar, QStringLiteral("pdfShare"), QStringLiteral(":/icons/share_outline.svg"), QStringLiteral("공유"));
    row->addWidget(m_previous);
    row->addWidget(m_indicator);
    row->addWidget(m_next);
    row->addWidget(m_share);
    v->addWidget(bar);

    auto* body = new QWidget(this);
    auto* stack = new QStackedLayout(body);
    // StackAll lets the three widgets lie over each other, so their own visibility, set in
    // statusChanged(), decides what is seen.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_view = new ZoomingPdfView(body);
    m_view->setObjectName(QStringLiteral("pdfView"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setPageSpacing(10);
    m_view->setDocumentMargins(QMargins(10, 10, 10, 10));
    m_view->setStyleSheet(QStringLiteral("QPdfView { background: #F0F0F0; border: none; }"));
    m_errorLabel = new QLabel(body);
    m_errorLabel->setObjectName(QStringLiteral("pdfError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setAutoFillBackground(true);
    m_errorLabel->hide();
    m_spinner = whileProcessing(true, body);
    stack->addWidget(m_view);
    stack->addWidget(m_errorLabel);
    stack->addWidget(m_spinner);
    v->addWidget(body, 1);

    connect(m_previous, &QToolButton::clicked, this, [this] {
        QPdfPageNavigator* nav = m_view->pageNavigator();
        // The navigator counts pages from 0, so page 0 has no previous one. The current zoom is
        // passed along to keep it across the jump.
        if (nav->currentPage() > 0)
            nav->jump(nav->currentPage() - 1, {}, nav->currentZoom());
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        QPdfPageNavigator* nav = m_view->pageNavigator();
        // pageCount() is 0 until the document is ready, so the button does nothing before then.
        if (nav->currentPage() + 1 < pageCount())
            nav->jump(nav->currentPage() + 1, {}, nav->currentZoom());
    });
    connect(m_share, &QToolButton::clicked, this, [this] { vopaSignalDetach(share(), "pdf share", zorvDebugPrint); });
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { updateBar(); });

    // A download's progress overlay has done its job once the document is here.
    removeVopaSnackOverlay();
    m_document = new QPdfDocument(this);
    // Connected before load(), so no change of status or page count during loading is missed.
    connect(m_document, &QPdfDocument::statusChanged, this, [this] { statusChanged(); });
    connect(m_document, &QPdfDocument::pageCountChanged, this, [this] { updateBar(); });
    // The document reads from this buffer while it is in use, not just during load(), so the
    // buffer is a member owned by the page and has to stay open as long as the document does.
    m_buffer = new QBuffer(this);
    m_buffer->setData(m_download.data);
    m_buffer->open(QIODevice::ReadOnly);
    m_document->load(m_buffer);
    m_view->setDocument(m_document);
    // Sets the first appearance directly, whether or not load() has already sent a signal.
    statusChanged();
    updateBar();
}

// Child objects are deleted only after this body, so view, document and buffer all still exist
// here. The view lets go of the document first, and the document is then closed while its buffer
// is still alive.
pdf_viewer::~pdf_viewer() {
    m_view->setDocument(nullptr);
    m_document->close();
}

QString pdf_viewer::title() const { return m_title->text(); }

// Reports 0 while loading and after a failure, which lets callers treat both as a document without
// pages.
int pdf_viewer::pageCount() const { return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0; }

QString pdf_viewer::pageIndicatorText() const {
    const int count = pageCount();
    // The index is raised by one for display: index 2 of 12 pages reads "3/12". Until the document
    // is ready the text is "1/0".
    const int current = count > 0 ? m_view->pageNavigator()->currentPage() + 1 : 1;
    return QString::number(current) + QLatin1Char('/') + QString::number(count);
}

// Shows the document when ready, the message once an error is stored, and the spinner when neither
// holds. m_error is not cleared here, so a failure stays on screen through later status changes.
void pdf_viewer::statusChanged() {
    const QPdfDocument::Status s = m_document->status();
    if (s == QPdfDocument::Status::Error) {
        m_error = documentError(m_document->error());
        zorvDebugPrint(QStringLiteral("pdf_viewer: ") + m_error);
    }
    const bool ready = s == QPdfDocument::Status::Ready;
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_view->setVisible(ready);
    m_spinner->setVisible(!ready && m_error.isEmpty());
    // The opaque label is brought to the front so that nothing else in the stack covers it.
    if (!m_error.isEmpty())
        m_errorLabel->raise();
    updateBar();
}

// The page buttons appear only in landscape; the counter is shown in both orientations.
void pdf_viewer::updateBar() {
    m_indicator->setText(pageIndicatorText());
    m_previous->setVisible(landscape());
    m_next->setVisible(landscape());
}

void pdf_viewer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A resize can change the orientation, so the buttons are reconsidered here.
    updateBar();
}

// Hands the file at requestPath to the system, not the bytes in memory, so the file must still
// exist on disk. An empty path counts as missing. The reason for a failure is logged, and also
// copied to the caller if a pointer was given.
bool pdf_viewer::shareOnDesktop(QString* failure) const {
    const QUrl uri = QUrl::fromLocalFile(m_download.requestPath);
    QString why;
    if (m_download.requestPath.isEmpty() || !QFileInfo::exists(m_download.requestPath))
        why = uri.toString() + QStringLiteral(" does not exist!");
    else if (!VopaFileHost::instance().openFile(m_download.requestPath))
        why = QStringLiteral("Could not launch ") + uri.toString();
    if (!why.isEmpty()) {
        zorvDebugPrint(why);
        if (failure)
            *failure = why;
        return false;
    }
    return true;
}

QCoro::Task<void> pdf_viewer::share() {
    if (!vopaIsPhonePlatform()) {
        shareOnDesktop();
        co_return;
    }
    // The page can be closed while the save is pending. This pointer then becomes null and is
    // tested before any member is used again.
    QPointer<pdf_viewer> self(this);
    // Arguments are made before the await: GCC 12 destroys temporaries of an awaited call twice.
    QByteArray bytes = m_download.data;
    QString name = title();
    const bool saved = co_await SaveFile(this, std::move(bytes), std::move(name));
    // A closed page and an unsuccessful save both end here without a notice.
    if (!self || !saved)
        co_return;
    QPointer<QWidget> where(this);
    const QSizeF size(100, 100);
    // Half the box's width of 100 is subtracted to centre it: a window 400 wide gives x = 200 - 50
    // = 150.
    const QPointF offset(window()->width() / 2.0 - 50, window()->height() / 2.0);
    co_await showVopaCommonSnack(where, size, offset);
}

// Without a context there is no window to cover, so nothing is created and the result is null.
// Otherwise the returned pointer turns null by itself when the page is deleted, so callers should
// test it before each use.
QPointer<pdf_viewer> pdf_viewer::push(QWidget* context, ZorvDownloadReply download, Json attachment) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return {};
    auto* page = new pdf_viewer(std::move(download), std::move(attachment));
    new VopaGeneralDialog(page, window, VopaGeneralDialog::Options{});
    return page;
}
