#pragma once

#include "lib_data/transfer_helper.h"
#include "models/model_chat_message.h"
#include "models/model_user.h"
#include "views/desktop_main/box/box_pdf_page_controller.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ADMIN_CENTRAL_PROVIDER;
class BOX_INTERFACE_PROVIDER;
class BOX_PAINTING_PROVIDER;
class KEY_INTERFACE_PROVIDER;
class QPdfDocument;
class VOPA_INTERFACE_PROVIDER;
class VOPA_SOCKETSERVICE_PROVIDER;
class VopaCompleter;
class VopaProgressNotifier;
class VopaTabController;

// The content tab that shows the document until a response names it.
inline const QString kResponseCheckDocumentTab = QStringLiteral("    . . .    ");

// ---- the rules of the check screen, without a screen

// The receiver tabs of a box from the labels the caller offers and the room types of its receiver rooms.
QStringList responseCheckTreeTabs(const BoxMain& box, QStringList offered, const QStringList& receiverRoomTypes);
// The content tabs for the viewer: the owner's three, a staff member's (or a student's from a box list)
// two, else none; a form box or a box without items has the document tab alone.
QStringList responseCheckContentTabs(bool isFormBox, bool isMyBox, const QString& userType, bool fromBoxList,
                                     bool hasContents);

enum class ResponseCheckPlatform { desktop, phone, iPadOS };
struct ResponseCheckTreeLayout {
    bool isTreeOnly = false;
    bool showTreePanel = false;
};
// In the main window a non-form box opens with its receivers alone; iPadOS shows both; a sub-window keeps
// the defaults.
ResponseCheckTreeLayout responseCheckTreeLayout(bool subWindow, ResponseCheckPlatform platform, bool isFormBox,
                                                ResponseCheckTreeLayout current = {});

// Who may see a response on this screen.
struct ResponsePrivacy {
    bool responderIsMe = false;
    bool isMyBox = false;
    bool responderIsFamily = false;
    bool ownerIsTeacher = false;
    bool meIsTeacher = false;
    bool responderIsTeacher = false;
    bool isMyApprovalTurn = false;
    bool isForwardTarget = false;
    bool isApproverDone = false;
    bool isFormType = false;
};
bool responseCheckMayShow(const ResponsePrivacy& p);

// The approval bookkeeping of an opened response over the box's approval state.
struct ResponseCheckApproval {
    bool isMyApprovalTurn = false;
    QString nextApproverCode = QStringLiteral("UNDEFINED");
    QString currentApproverCode = QStringLiteral("UNDEFINED");
    bool isApproverDone = false;
    bool isForwardTarget = false;
    // The position in the box's response list of the user's unread response to mark "READ"; -1 for none.
    std::int64_t markReadAt = -1;
};
ResponseCheckApproval responseCheckApproval(const ApprovalInfo& info, const QString& me,
                                            const QList<BoxUserResponsePtr>& responses, ResponseCheckApproval current);

// Every item's value cleared, then each item takes the value of the first entry with the same page,
// index and parent index (all three present and equal).
void responseCheckFill(nlohmann::ordered_json& contents, const nlohmann::ordered_json& entries);


// ---- the layout, the approval banner and the document frame

// Which parts of the screen's row stand, for the layout's width and the state.
struct ResponseCheckRowInputs {
    ResponseCheckPlatform platform = ResponseCheckPlatform::desktop;
    double width = 0;
    bool isFormBox = false;
    bool isTreeOnly = false;
    bool showTreePanel = false;
    bool isMyApprovalTurn = false;
    QString nextApproverCode;
    bool showApprovalPanel = false;
    bool paintingMode = false;
};
struct ResponseCheckRow {
    bool paintingOnly = false;
    bool receiverPanel = false;
    // The receiver panel takes all the width the row leaves.
    bool receiverFillsRow = false;
    bool approvalPanel = false;
    bool contentColumn = false;
    bool propertiesPanel = false;
};
ResponseCheckRow responseCheckRow(const ResponseCheckRowInputs& in);

// The approval banner over the document of a box with an approval sequence.
struct ResponseCheckBanner {
    bool shown = false;
    QString text;
    bool red = false;
    // Distance from the bottom of the document area.
    int bottom = 5;
};
// `currentApproverName`: the display name of the approver whose turn it is (empty when none is chosen).
ResponseCheckBanner responseCheckBanner(bool hasApproval, const std::optional<ApprovalInfo>& info, bool isOwner,
                                        bool isMyApprovalTurn, const QString& currentApproverName);
// The handle of the next-approver panel.
bool responseCheckApprovalHandle(bool hasApproval, const std::optional<ApprovalInfo>& info, const QString& nextApproverCode,
                                 bool isMyApprovalTurn, const QString& me);
// Whether the item layer takes the response as editable over this box.
bool responseCheckResponseEditMode(const BoxMain& box, const std::optional<ApprovalInfo>& info, const QString& me);

// The first sketch of `page` among the store's sketch entries; -1 for none.
int responseCheckFirstSketchOf(const QList<nlohmann::ordered_json>& sketches, int page);

// The controls over the page for the sketches shown.
struct ResponseCheckSketchControls {
    bool shown = false;
    bool stepButton = false;
    QString stepLabel;
    QString toggleLabel;
    bool toggleBlue = false;
    bool authorRow = false;
    QString authorText;
    bool operator==(const ResponseCheckSketchControls&) const = default;
};
// `author`: the pool's user of the shown sketch (user code "0" when the pool does not know it).
ResponseCheckSketchControls responseCheckSketchControls(qsizetype sketchCount, int sketchIndex, bool showSketch,
                                                        const User* author, bool authorIsMe);

// Changes whenever a response of the box is added, removed or changes its status or date.
std::size_t responseCheckResponsesKey(const BoxMain& box);

// The zoom of the document frame: a scale factor within these limits.
inline constexpr double kResponseCheckMinZoom = 0.2;
inline constexpr double kResponseCheckMaxZoom = 20;
// `zoom` scaled by `factor` about `focus` (frame coordinates), its scale kept within the limits.
QTransform responseCheckZoomed(const QTransform& zoom, double factor, QPointF focus);

// ---- the state

struct ResponseCheckStores {
    ADMIN_CENTRAL_PROVIDER* ADCP = nullptr;
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    VOPA_SOCKETSERVICE_PROVIDER* socketService = nullptr;
    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    BOX_PAINTING_PROVIDER* BOX_PAINTER = nullptr;
    KEY_INTERFACE_PROVIDER* KEYBOARD_INTERFACE = nullptr;
    // Those of the context's window tree, else the process's own (a tree's admin and keys are its own).
    static ResponseCheckStores of(const QObject* context);
};

// The state of the response checking screen: every decision of it, so the rules are read without pixels.
// The screen widget builds from it on `changed()`.
class LayoutBoxResponseCheckViewState : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void()> onExit;
        BoxMainPtr box;
        QStringList treeTabs;
        bool fromBoxList = false;
        ResponseCheckPlatform platform = ResponseCheckPlatform::desktop;
        // Unset: the central state's sub-window flag.
        std::optional<bool> subWindow;
    };

    // `context`: the screen (its window's stores, dialogs, and whether it is shown).
    LayoutBoxResponseCheckViewState(Inputs inputs, QWidget* context, ResponseCheckStores stores);
    ~LayoutBoxResponseCheckViewState() override;

    void initState();
    // The load after the first frame.
    QCoro::Task<void> load();
    void refresh();
    void dispose();
    bool disposed() const { return m_disposed; }
    // Rebuild requests that reached the screen.
    int rebuildCount() const { return m_rebuilds; }
    const Inputs& inputs() const { return m_inputs; }

    // The document.
    QCoro::Task<void> openDocument();
    QCoro::Task<void> updatePdfDocument();
    QCoro::Task<void> onPdfPageChanged(int page);
    void setPageSizeDat(QSizeF constraints);
    void pageCorrection();
    void fitTPDFView();
    double setPdfViewSize(QSizeF constraints, int page);
    void previousPage();
    void nextPage();
    QString pageIndicatorText() const;
    // Closes the document (the close action) and runs onExit.
    void close();

    // A response over the document; only the first is shown.
    QCoro::Task<void> openBoxUserResponse(QList<BoxUserResponsePtr> responses);
    // Whether the signed-in user may see that response here (also what the exports may include).
    bool mayShowResponse(const BoxUserResponse& response) const;


    // ---- the layout and the document frame
    // The box's approval state, as the banner reads it.
    std::optional<ApprovalInfo> approvalState() const;
    ResponseCheckBanner banner() const;
    bool showsApprovalHandle() const;
    bool isResponseEditMode() const;
    // The content tab controllers follow the label counts, keeping the selected tab where it still exists.
    void syncTabControllers();
    // The sketch painter's mode follows the store's painting mode; its zoom stays off.
    void syncPainterMode();
    // Picks the page's sketch and gives its address ("" for none).
    QString chooseSketch();
    ResponseCheckSketchControls sketchControls() const;
    void sketch_switch();
    void sketchshow_switch();
    void onInteractionEnd();
    // The pointer over the document frame (desktop): the store's work-space flag, told only on a change.
    void setWorkSpaceHover(bool inside);
    bool lastContentTabSelected() const;
    // The size text the bottom bar shows when the frame was not measured again.
    void setOuterSizeText(QSizeF outer);

    // Stores.
    ADMIN_CENTRAL_PROVIDER* ADCP = nullptr;
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    BOX_PAINTING_PROVIDER* BOX_PAINTER = nullptr;
    VOPA_SOCKETSERVICE_PROVIDER* socketService = nullptr;
    KEY_INTERFACE_PROVIDER* KEYBOARD_INTERFACE = nullptr;
    UserPtr GUARD;

    bool isMyBox = false;
    bool isFormBox = false;
    VopaTabController* _treeTabController = nullptr;
    VopaTabController* _contentTabController = nullptr;
    QStringList treeTabLabels;
    QStringList ownerContentTabLabels;
    QStringList contentTabLabels;
    QTransform zoomController;
    BoxPdfPageController* pdfController = nullptr;
    QPdfDocument* pdfDocument = nullptr;
    std::optional<QSizeF> frameConstraints;
    // The page shown: its number and size.
    std::optional<int> current_page;
    QSizeF current_pageSize;
    std::optional<int> current_PageNumber;
    int default_PageNumber = 1;
    QPointF pdfOffset;
    double scaleratio = 1;
    double pageWidth = 0;
    double pageHeight = 0;
    double pageRatio = 1;
    double viewRatio = 1;
    QString debugSizeText = QStringLiteral("undefined");
    QString captureKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool isLoading = false;
    std::optional<ZorvFileData> documentFile;
    bool isExporting = false;
    bool isLandscape = false;
    bool showTreePanel = false;
    bool isHoverLoad = false;
    bool isHoverRefresh = false;
    bool isTreeOnly = false;
    bool isOpeningDocument = false;
    BoxUserResponsePtr currentResponse;
    UserPtr currentResponder;
    bool isMyApprovalTurn = false;
    QString nextApproverCode = QStringLiteral("UNDEFINED");
    QString currentApproverCode = QStringLiteral("UNDEFINED");
    bool isApproverDone = false;
    bool isForwardTarget = false;
    int sketchIndex = -1;
    UserPtr sketchAuthor;
    bool showSketch = true;
    double lastFrameWidth = -1;
    double lastFrameHeight = -1;
    bool showApprovalPanel = false;
    bool showChart = true;

    // ---- the menu bar and the exports (layout_box_response_check_menu.cpp, box_response_exports.cpp)
    // The bar over the screen, 60 high; it follows the state by itself. `constraints`: the screen's
    // size, until `context` has one.
    QWidget* buildMainMenuBar(QWidget* context, QSizeF constraints);
    // Empties the selections, the item layer and the document in one rebuild.
    void closeBox();
    void exitEditEnvironment();
    // The shown page rendered into the sketch panel's background and written as a PNG; none without
    // a page, without the frame or when writing fails.
    QCoro::Task<std::optional<QString>> captureScreenForSketch();
    // The bar's actions.
    void toggleTreeOnly();
    QCoro::Task<void> downloadBySelectedTab();
    void refreshSubWindow();
    QCoro::Task<void> toggleSketch();
    void _hoverLoad();
    void _exitLoad();
    void _hoverRefresh();
    void _exitRefresh();
    void _hoverSketch();
    void _exitSketch();
    bool inSubWindow() const;
    // The frame the sketch capture renders: the widget below the screen whose property
    // kCaptureKeyProperty holds `captureKey`.
    static constexpr const char* kCaptureKeyProperty = "captureKey";
    QWidget* captureBoundary() const;
    // The chosen responses of the response list, in selection order (the last response of each chosen
    // user); empty with `refused` set at the first one the user may not export.
    QList<BoxUserResponsePtr> selectedResponsesForExport(bool* refused) const;

    // The response made the shown one for an export: no status change, no privacy dialog. A response
    // that is not "DONE" shows no answers.
    void showResponseForExport(const BoxUserResponsePtr& response);
    // One response (or the document alone) as a PDF the user saves; the saved path.
    QCoro::Task<std::optional<QString>> exportBoxToPdf(BoxUserResponsePtr response);
    // Each response as a PDF in the application's folder, in response order, under the progress overlay.
    QCoro::Task<QStringList> exportSelectedBoxToPdf(QList<BoxUserResponsePtr> responses);
    // The responses' PDFs in one zip the user saves; the saved path.
    QCoro::Task<std::optional<QString>> exportSelectedBoxToZip(QList<BoxUserResponsePtr> responses);
    // The completed answers as a workbook the user saves.
    QCoro::Task<void> esportBoxToExcel(BoxMainPtr box);

    // ---- approval: approve, reject and the guard's notices (layout_box_response_check_approval.cpp)
    // The approve button; a second press while a step runs is ignored.
    QCoro::Task<void> approve_done();
    // The reject button: returns at once; the step holds `isLoading` until it has ended.
    void approve_reject();
    // The notices of this screen from the guard account to each target; returns at once.
    void sendMessageByGuard(QStringList targets, ChatMessage message);
    // The short message of a failed step; the kit's snack unless replaced (tests).
    std::function<void(const QString&)> showApprovalSnack;

signals:
    // The screen rebuilds from the state.
    void changed();

private:
    void setExporting(bool on);
    void showExportFailure(const QString& why, const QString& text);
    void showOverlay(const QString& text, VopaProgressNotifier* progress, VopaCompleter* completer);

    static QCoro::Task<void> syncPools(QPointer<LayoutBoxResponseCheckViewState> state, QString group, QString code);
    static QCoro::Task<void> openAndLoadItems(QPointer<LayoutBoxResponseCheckViewState> state);
    void rebuild();
    bool mounted() const;
    void closeItemLayer();
    void setLastContentTab(const QString& label);
    void closeDocument();
    void _onContentTabChanged();
    void _onTreeTabChanged();
    void _onTransformUpdated();
    QString me() const;

    Inputs m_inputs;
    QPointer<QWidget> m_context;
    bool m_disposed = false;
    bool m_resettingTransform = false;
    int m_rebuilds = 0;
    QList<QMetaObject::Connection> m_listeners;
};
