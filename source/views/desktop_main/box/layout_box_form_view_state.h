#pragma once

#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "src/primitives/tree_controller.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_pdf_page_controller.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class ADMIN_CENTRAL_PROVIDER;
class BOX_INTERFACE_PROVIDER;
class KEY_INTERFACE_PROVIDER;
class QPdfDocument;
class VOPA_INTERFACE_PROVIDER;
class VopaTabController;

// ---- the rules of the form-writing view, without a screen

enum class BoxFormPlatform { desktop, phone, iPadOS };

inline constexpr int kBoxFormTreePanelWidth = 331;
inline constexpr int kBoxFormWideWidth = 739;

// Who the receiver picker leaves out: user codes and user types.
struct BoxFormPickerRules {
    QStringList excludedUserCodes;
    QStringList filteredUserTypeCodeList;
};
BoxFormPickerRules boxFormPickerRules(const QString& formType, bool hasApproval, const QString& myCode,
                                      const QString& myType);

// Whether the receiver panel shows at the available width: by the flag on the desktop and iPadOS; other
// phones also show it on a wide screen.
bool boxFormTreePanelVisible(BoxFormPlatform platform, bool isShowTreePanel, double width);
// The document information panel shows unless the receiver panel flag is on, always on the desktop.
bool boxFormShowsInformation(BoxFormPlatform platform, bool isShowTreePanel);
// Its label: "문서 정보" while the panel flag is on, else the title, or "제목 없음..." without one.
QString boxFormInformationLabel(bool isShowTreePanel, const BoxMain* document);
// "temporary_boxcode_" and five digits, drawn again while the store's document or pools hold that code.
QString boxFormTemporaryCode(const BOX_INTERFACE_PROVIDER& store, const std::function<int()>& draw);

// The items by index, ascending.
QList<MovableBoxDataPtr> boxFormSortedItems(const QList<MovableBoxDataPtr>& items);
// One {pageindex, index, parentindex, name, value} per item, in the order given.
QList<nlohmann::ordered_json> boxFormEntries(const QList<MovableBoxDataPtr>& sorted);
// The first required item without value that stops the send, or none. Items beyond `lastPage` cannot be
// filled and are not checked; a child whose parent names no item is checked as a top-level item.
MovableBoxDataPtr boxFormMissingRequired(const QList<MovableBoxDataPtr>& sorted, int lastPage);

// The approval and forward sequences of the first approval item of `contents`; a first "UNDEFINED"
// becomes `firstReceiver` when there is one.
struct BoxFormApproval {
    bool hasApproval = false;
    QStringList approvalSequence;
    QStringList forwardSequence;
};
BoxFormApproval boxFormApproval(const nlohmann::ordered_json& contents, const std::optional<QString>& firstReceiver);

// The people who get a notice of their own: the receivers and the owner, each once, without those in one
// of the receiver rooms (those get the room's notice).
UserList boxFormNoticePersons(const UserList& receivers, const UserPtr& owner, const QList<VopaChatDataPtr>& rooms);

// The notice text of a sent box.
QString boxFormNoticeText(const QString& title);

// ---- the state

struct BoxFormStores {
    ADMIN_CENTRAL_PROVIDER* ADCP = nullptr;
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    KEY_INTERFACE_PROVIDER* KEYBOARD_INTERFACE = nullptr;
    // Those of the context's window tree, else the process's own; without a tree, `ownAdmin` is used.
    static BoxFormStores of(const QObject* context, ADMIN_CENTRAL_PROVIDER* ownAdmin);
};

// The state of the form-writing view: the copy of the form, the opening of its PDF, the receiver choice
// and the send. The widget builds from it on `changed()`.
class LayoutBoxFormViewState : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    struct Inputs {
        std::function<void()> onClose;
        BoxMainPtr boxMain;
        BoxFormPlatform platform = BoxFormPlatform::desktop;
        // The temporary code's digits (tests); none: generateRandomCode.
        std::function<int()> drawCode;
    };

    // `context`: the view (its window's stores, the dialogs' parent, and whether it is shown).
    LayoutBoxFormViewState(Inputs inputs, QWidget* context);
    ~LayoutBoxFormViewState() override;

    // The copy and the controllers; the view calls it once it is made.
    void initState();
    // The steps after the first frame: fill-in mode, the document and its items.
    QCoro::Task<void> afterFirstFrame();
    QCoro::Task<void> openDocument();
    QCoro::Task<void> updatePdfDocument();
    // The send; a tap while one runs does nothing.
    QCoro::Task<void> saveBox();
    // The send button's tap: nothing without a page, else the send, not awaited.
    void onSendTap();
    QCoro::Task<void> exitEditEnvironment();
    void closeBox();
    void dispose();

    // The panel tab: the receiver panel shown or hidden, the receiver choice dropped.
    void togglePanel();
    // The picker's report.
    void onPickerReport(const Json& report);
    void _onTreeTabChanged();

    BoxFormPickerRules pickerRules() const;
    bool isShowTreePanel() const { return frame && frame->isShowTreePanel; }
    bool hasPage() const { return frame && frame->current_page.has_value(); }
    BoxPdfPageController* pdfController() const { return frame ? frame->pdfController : nullptr; }
    bool treePanelVisible(double width) const;
    BoxFormPlatform platform() const { return m_inputs.platform; }
    bool isPhone() const { return m_inputs.platform != BoxFormPlatform::desktop; }
    const BoxMainPtr& boxMain() const { return m_inputs.boxMain; }
    BoxMainPtr document() const;
    bool isSending() const { return m_sending; }
    int rebuilds() const { return m_rebuilds; }
    bool mounted() const;

    ADMIN_CENTRAL_PROVIDER* ADCP = nullptr;
    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    BOX_INTERFACE_PROVIDER* BOX_INTERFACE = nullptr;
    KEY_INTERFACE_PROVIDER* KEYBOARD_INTERFACE = nullptr;

    VopaTabController* _treeTabController = nullptr;
    VopaTabController* _contentTabController = nullptr;
    QStringList treeTabLabels;
    QStringList contentTabLabels;
    vopa_tree::TreeController treeController{false};
    // The page frame's state: the controller, the shown page, the geometry and the receiver-panel flag.
    BoxDocumentPageFrameState* frame = nullptr;
    // The opened document, the view's own; the frame shows it.
    QPdfDocument* pdfDocument = nullptr;
    bool isFormView = true;
    bool isHoverSave = false;
    bool isLoading = false;
    // The sends that reached the server (tests and the log).
    int sentCount = 0;

signals:
    void changed();

private:
    QCoro::Task<void> sendNotices(BoxMainPtr doc);
    QCoro::Task<void> caution(QString text);
    QCoro::Task<void> notice(QString text);
    QCoro::Task<void> snack(QString text);
    void rebuild();
    void resetDocumentView();
    void dropDocument();
    QString signedInGroup() const;
    UserPtr signedInUser() const;

    Inputs m_inputs;
    QPointer<QWidget> m_context;
    std::unique_ptr<ADMIN_CENTRAL_PROVIDER> m_ownAdmin;
    bool m_disposed = false;
    bool m_sending = false;
    int m_rebuilds = 0;
};
