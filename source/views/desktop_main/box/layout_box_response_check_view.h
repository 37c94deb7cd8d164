#pragma once

#include "views/desktop_main/box/layout_box_response_check_view_state.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class BoxResponseDataOverView;
class BoxResponseOverView;
class BoxSketchPainter;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class MovableBoxScreen;

// The screen's light grey bar, 32 high, holding `child` when one is given.
QWidget* buildBottomBar(QWidget* child, QWidget* parent);

// The document frame of the check screen: the placeholder while no document is open; else the page,
// the item layer with the shown response, the approval layer while it is the user's turn, the busy
// indicator and the sketch controls, zoomed and panned together.
class ResponseCheckPageFrame : public QWidget {
    Q_OBJECT
public:
    ResponseCheckPageFrame(LayoutBoxResponseCheckViewState& state, QWidget* parent = nullptr);
    // The frame as the state has it now; `outer` is the size of the whole screen, for the size text.
    void sync(QSizeF outer = {});
    // The rendered page shown, for the tests.
    const QImage& pageImage() const { return m_page; }
    MovableBoxScreen* itemLayer() const { return m_layer; }
    MovableBoxScreen* approvalLayer() const { return m_approval; }
    // Where the page is drawn, zoom and pan included.
    QRectF pageRect() const;
    bool isPlaceholderShown() const;
    // Pages rendered since the frame was made.
    int renderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void syncPage();
    void syncLayers(const QString& sketchUrl);
    void syncSketchControls();
    void placeLayers();
    bool desktop() const;

    LayoutBoxResponseCheckViewState& m_state;
    MovableBoxScreen* m_layer = nullptr;
    MovableBoxScreen* m_approval = nullptr;
    QWidget* m_busy = nullptr;
    QWidget* m_sketchBox = nullptr;
    ResponseCheckSketchControls m_controls;
    QString m_layerUrl;
    bool m_layerEditMode = false;
    bool m_approvalFlag = false;
    std::optional<int> m_approvalOrder;
    QImage m_page;
    int m_pageNumber = 0;
    const void* m_document = nullptr;
    int m_renders = 0;
    QList<double> m_look;
    QPixmap m_watermark;
    // A press that moves pans the page; one that does not is a tap.
    std::optional<QPointF> m_press;
    QPointF m_last;
    bool m_panned = false;
};

// The response checking screen of a sent box: the menu bar, the receivers, the content column with its
// tabs, the document with the shown response and the approval banner, and the panels beside them. Its
// decisions live in the state; each notice rebuilds only what it changed.
class LayoutBoxResponseCheckView : public QWidget {
    Q_OBJECT
public:
    LayoutBoxResponseCheckView(std::function<void()> onExit, BoxMainPtr box, QStringList treeTabs, bool fromBoxList,
                               QWidget* parent = nullptr);
    ~LayoutBoxResponseCheckView() override;
    // Inputs before the screen is first shown (tests): the platform and the window kind.
    void setPlatform(ResponseCheckPlatform platform, std::optional<bool> subWindow);
    // Null until the screen is first shown.
    LayoutBoxResponseCheckViewState* state() const { return m_state; }
    ResponseCheckPageFrame* frame() const { return m_frame; }
    // Builds from the state now (a notice does it at once too).
    void build();

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void buildContentColumn(QWidget* column);
    void syncContentTabs();
    void syncBottomBar();
    void syncOverlays();
    void syncPainting(bool painting);

    LayoutBoxResponseCheckViewState::Inputs m_inputs;
    LayoutBoxResponseCheckViewState* m_state = nullptr;
    QWidget* m_menu = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_painter = nullptr;
    QWidget* m_receivers = nullptr;
    QWidget* m_approvalPanel = nullptr;
    QWidget* m_leftDivider = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_rightDivider = nullptr;
    QWidget* m_properties = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_headerGap = nullptr;
    QWidget* m_tabBar = nullptr;
    QStringList m_shownTabs;
    const void* m_shownController = nullptr;
    QWidget* m_documentInformation = nullptr;
    QSize m_informationSize;
    QWidget* m_responseInformation = nullptr;
    QWidget* m_documentArea = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QPointer<BoxResponseOverView> m_responseTree;
    QPointer<BoxResponseDataOverView> m_dataSheet;
    std::size_t m_responsesKey = 0;
    ResponseCheckPageFrame* m_frame = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QWidget* m_approveButtons = nullptr;
    QWidget* m_approvalHandle = nullptr;
    QWidget* m_treeHandle = nullptr;
    QWidget* m_bottomBar = nullptr;
    QWidget* m_pageButtons = nullptr;
    QLabel* m_indicator = nullptr;
    QLabel* m_sizeText = nullptr;
};
