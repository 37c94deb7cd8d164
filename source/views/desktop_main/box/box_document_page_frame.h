#pragma once

// The centre pane of the box document screens: one page of the box's PDF, zoomed and panned, with
// the item layer exactly over the drawn page, page changes, the page menus and the work-space flag.
//
// How a host uses it: the screen's state makes a BoxDocumentPageFrameState for its view (editor,
// formWriting, response or responseCheck; the differences between the views live in the state) and,
// once its document is open, hands it over with setDocument() and awaits showFirstPage(). The
// screen's layout puts a BoxDocumentPageFrame over that state where the page area goes, the
// navigation row (navigationRow()) in its 32-px bottom bar and, in the editor and the form-writing
// view, attachColumnControls() on the page column for undo, redo and the receiver-panel tab. The
// frame follows the state's changed() and the box store by itself; the host reads the page fields
// back (current_PageNumber, scaleRatio, pdfOffset, isShowTreePanel, ...) and rebuilds its own parts
// on changed(). Nothing here shows a message to the user; reports go to the debug logs.

#include "models/model_user.h"
#include "views/desktop_main/box/box_pdf_page_controller.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ADMIN_CENTRAL_PROVIDER;
class BOX_INTERFACE_PROVIDER;
class KEY_INTERFACE_PROVIDER;
class QLabel;
class QPdfDocument;
class QTimer;
class QVariantAnimation;
class VOPA_INTERFACE_PROVIDER;
struct ZorvPopupMenuItem;

enum class BoxPageFrameView { editor, formWriting, response, responseCheck };

// A loaded page: its number (from 1) and its size in PDF units.
struct BoxPdfPage {
    int number = 0;
    QSizeF size;
};

// The frame's fields and decisions, without pixels. Names follow the screens' states.
class BoxDocumentPageFrameState : public QObject {
    Q_OBJECT
public:
    struct Stores {
        BOX_INTERFACE_PROVIDER* box = nullptr;
        KEY_INTERFACE_PROVIDER* keys = nullptr;
        ADMIN_CENTRAL_PROVIDER* admin = nullptr;
        VOPA_INTERFACE_PROVIDER* central = nullptr;
        // Those of the context's window tree; the process's own box store and central state otherwise.
        static Stores of(const QObject* context);
    };

    BoxDocumentPageFrameState(BoxPageFrameView view, Stores stores, QObject* parent = nullptr);
    ~BoxDocumentPageFrameState() override;

    const BoxPageFrameView view;
    BOX_INTERFACE_PROVIDER* const BOX_INTERFACE;
    KEY_INTERFACE_PROVIDER* const KEY_INTERFACE;
    ADMIN_CENTRAL_PROVIDER* const ADMIN_CENTRAL;
    VOPA_INTERFACE_PROVIDER* const VOPA_INTERFACE;
    // Phone behaviour (long-press menu, tap and panel rules); the desktop by default.
    bool isPhone = false;

    BoxPdfPageController* pdfController = nullptr;
    QPointer<QPdfDocument> pdfDocument;
    QTransform _transformationController;
    std::optional<QSizeF> viewConstraints;
    std::optional<BoxPdfPage> current_page;
    std::optional<int> current_PageNumber;
    double pageRatio = 1;
    double viewRatio = 1;
    double pageWidth = 0;
    double pageHeight = 0;
    QPointF pdfOffset;
    double scaleRatio = 1;
    QString helpString = QStringLiteral("undefined");
    double lastFrameWidth = -1;
    double lastFrameHeight = -1;
    bool breakControl = true;
    std::optional<QPoint> longPressDetails;
    bool isShowTreePanel = false;
    bool isFormView = false;
    QMargins navButtonPadding{5, 5, 5, 5};
    // Response view and check screen.
    BoxUserResponsePtr response;
    int sketchIndex = -1;
    UserPtr sketchUser;
    bool isShowSketch = true;
    bool isResponseEditMode = false;
    bool isOpening = false;
    bool isExporting = false;

    // The document (the caller's; none closes it). Makes or refeeds the controller at `firstPage`.
    void setDocument(QPdfDocument* document, int firstPage = 1);
    // Page 1 into current_page and current_PageNumber 1, once the document has loaded.
    QCoro::Task<void> showFirstPage();

    // A build of the pane for a page area of `constraints` inside a screen body of `outer`.
    void buildMainContextFrame(QSizeF outer, QSizeF constraints);
    double setPdfViewSize(QSizeF constraints, const BoxPdfPage& page);
    void setPageSizeDat(QSizeF constraints);
    void fitTPDFView();
    void pageCorrection();
    QCoro::Task<void> onPdfPageChanged(int pageNumber);
    void onInteractionUpdate();
    void onInteractionEnd();
    QString getHelpString() const { return QString(); }
    void nextPage();
    void previousPage();

    // The pixel size a page is rendered at: 2048 wide; empty for a page without a usable ratio.
    QSize renderSize(const BoxPdfPage& page);
    // The render request of the page view for a page.
    QSize onPageRenderRequest(const BoxPdfPage& page);
    // The page view reports the document loaded.
    void onDocumentLoaded();

    // Gestures on the empty page area and the pointer entering and leaving it.
    void onTap();
    void onLongPressStart(QPoint globalPosition) { longPressDetails = globalPosition; }
    void onHover();
    void onExit();
    // The entries of the secondary-tap menu and of the phone's long-press menu.
    QList<ZorvPopupMenuItem> pageMenu();
    QList<ZorvPopupMenuItem> longPressMenu();
    // After a menu opened: the work-space flag on and a rebuild.
    void onMenuOpened();
    void toggleTreePanel();
    void undo();
    void redo();

    // What the controls show.
    QString placeholderLabel() const;
    QString pageLabel() const;
    bool showsNavigationRow() const;
    bool showsUndoRedo() const;
    bool showsTreePanelTab() const;
    bool showsBusyOverlay() const;
    bool usesPageMenus() const;

    // The sketch step of a frame build (response view, check screen): the sketch address, or empty.
    QString sketchUrl();
    // The item layer's page and options for this build.
    int itemLayerPage() const { return current_PageNumber.value_or(-1); }
    MovableBoxScreenOptions itemLayerOptions();

signals:
    // The screen rebuilds.
    void changed();

protected:
    // Loads one page of the open document; none when it cannot be had.
    virtual QCoro::Task<std::optional<BoxPdfPage>> loadPage(int pageNumber);

private:
    bool isResponseLike() const { return view == BoxPageFrameView::response || view == BoxPageFrameView::responseCheck; }
    bool isEditorLike() const { return !isResponseLike(); }
    QString me() const;
    void rebuild() { emit changed(); }

    quint64 m_pageChange = 0;
    QMetaObject::Connection m_pageChanged;
};

// The pane itself over a state: placeholder, page, item layer, gestures, zoom and pan.
class BoxDocumentPageFrame : public QWidget {
    Q_OBJECT
public:
    BoxDocumentPageFrame(BoxDocumentPageFrameState& state, QWidget* parent = nullptr);
    ~BoxDocumentPageFrame() override;

    BoxDocumentPageFrameState& state() const { return m_state; }
    MovableBoxScreen* itemLayer() const { return m_layer; }
    // The current page as rendered (null until it is; the previous page shows meanwhile).
    const QImage& pageImage() const { return m_page; }
    // The page whose render ahead is in and waits to be changed to; 0 when none.
    int pageRenderedAhead() const { return m_ahead.rendered ? m_ahead.job.page : 0; }
    // The page stack (page and items) as a picture `width` pixels wide, for sketching.
    QImage capturePageStack(int width = 2048);

    // The screen body whose size the debug text names; the window when none.
    QPointer<QWidget> screenBody;

    // The previous and next buttons around the page label; in its place the geometry text while the
    // debug flag is on and the row does not show.
    QWidget* navigationRow(QWidget* parent);
    // Undo and redo at the top right and the receiver-panel tab at the left edge of `column`.
    void attachColumnControls(QWidget* column);

    // Brings the pane in line with the state and the store now (notices do it on the next turn).
    void sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A page rendered on the pool: the render, the page as shown and, for editor frames, its blur.
    struct RenderedPage {
        QImage page;
        QImage shown;
        QImage blurred;
    };

    // What a render is asked for: the page, its size as rendered and as shown, and the blur.
    struct RenderJob {
        QPointer<QPdfDocument> document;
        int page = 0;
        QSize size;
        QSize shown;
        bool backdrop = false;
        qreal dpr = 1;
        bool operator==(const RenderJob&) const = default;
    };

    void scheduleSync();
    // A page's render at `size`, shown where the current page shows.
    RenderJob renderJob(int page, QSize size) const;
    void requestRender();
    void onRendered(const RenderedPage& rendered, quint64 requestId);
    // Renders a job: the page on the renderer's thread, then the rest on the pool; `done` gets it on
    // the UI thread. A job no longer `wanted` by the time it starts is skipped.
    QFuture<void> startRender(const RenderJob& job, std::shared_ptr<std::atomic<bool>> wanted,
                              std::function<void(RenderedPage)> done);
    // The page the reader goes to next, queued on the renderer's thread behind the one asked for.
    void renderAhead();
    void onRenderedAhead(RenderedPage rendered, quint64 aheadId);
    // The page rendered ahead handed to the request `requestId` when it is the same job; false otherwise.
    bool takeAhead(const RenderJob& job, quint64 requestId);
    void dropAhead();
    // Holds the pane's paints back while the next page renders (or lets them go).
    void holdPaint(bool hold);
    // Where the page is drawn, in device pixels.
    QRect devicePageRect() const;
    bool wantsBackdrop() const;
    void placeLayer();
    void placeColumnControls();
    void openMenu(QList<ZorvPopupMenuItem> entries, QPoint globalPosition);
    void zoomAt(QPointF at, double factor);
    // The page on white at `size` device pixels, kept for the next paints.
    const QImage& composedPage(QSize size);
    void giveBackdrop();
    // A page shows: rendered, or the previous one drawn while the next renders.
    bool hasPicture() const { return !m_page.isNull() || !m_composed.isNull(); }
    void clampPan();

    BoxDocumentPageFrameState& m_state;
    MovableBoxScreen* m_layer = nullptr;
    MovableBoxScreenOptions m_layerOptions;
    QWidget* m_busy = nullptr;
    QWidget* m_spinner = nullptr;
    QFuture<void> m_rendering;
    // The page rendered ahead: its job and its render once in.
    struct Ahead {
        RenderJob job;
        quint64 id = 0;
        std::shared_ptr<std::atomic<bool>> wanted;
        std::optional<RenderedPage> rendered;
    };
    Ahead m_ahead;
    // A page rendered ahead that a request took over while it was still rendering.
    quint64 m_takenAhead = 0;
    quint64 m_takenBy = 0;
    quint64 m_aheadRequest = 0;
    // Renders ahead that may still read the document, dropped ones too.
    QList<QFuture<void>> m_aheadRenders;
    // The way the reader went last: 1 to the next page, -1 to the previous one.
    int m_pageStep = 1;
    QVariantAnimation* m_fade = nullptr;
    QImage m_page;
    QImage m_composed;
    qint64 m_composedSource = 0;
    qint64 m_backdropFor = 0;
    bool m_capturing = false;
    QPointer<QPdfDocument> m_pageDocument;
    int m_pageNumber = 0;
    quint64 m_renderRequest = 0;
    bool m_renderPending = false;
    bool m_syncQueued = false;
    // A press on the empty area: a tap, a pan or a long press.
    std::optional<QPointF> m_pressAt;
    QPointF m_lastMove;
    bool m_panning = false;
    QTimer* m_longPress = nullptr;
    QTimer* m_paintHold = nullptr;
    bool m_paintHeld = false;
    QPointer<QWidget> m_column;
    QWidget* m_undoRedo = nullptr;
    QWidget* m_treeTab = nullptr;
};
