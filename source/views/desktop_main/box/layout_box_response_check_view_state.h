#pragma once

#include "lib_data/transfer_helper.h"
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

signals:
    // The screen rebuilds from the state.
    void changed();

private:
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
