#pragma once

#include "models/model_group.h"
#include "models/model_invitecode.h"
#include "models/model_room.h"
#include "models/model_roster_import.h"
#include "models/model_user.h"
#include "library_widgets/lib_vopa_selectable_input_field.h"
#include "platform/vopa_window_channel.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_model.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_rows.h"
#include "src/primitives/tree_controller.h"

#include <QCoroTask>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class ADMIN_CENTRAL_PROVIDER;
class VOPA_INTERFACE_PROVIDER;
class VOPA_SOCKETSERVICE_PROVIDER;

// The titles of the two fixed sheets.
struct Admin_SheetTitles {
    QString newInviteCodes = QStringLiteral("신규 초대코드");
    QString allMembers = QStringLiteral("전체 구성원");
};

enum class AdminSheetKind { allMembers, newInviteCodes, room };

// One open sheet. Its kind is kept apart from its title, so that a room named like a fixed sheet
// still gets a room sheet; an invite-code sheet keeps the codes of its own issuing.
struct TapInfo {
    QString title;
    QString roomcode;
    AdminSheetKind kind = AdminSheetKind::room;
    QList<InviteCode> inviteCodes;
    // Tells the sheets apart for the view (two sheets may share a title).
    quint64 id = 0;
};

// The two modes of the room dialog.
enum class ToolCmdMethod { create, modify };

// Which tab is selected; replaced whenever a sheet opens or closes.
struct AdminTabController {
    int length = 0;
    int index = 0;
    std::function<void()> listener;
    void animateTo(int i) {
        index = i;
        if (listener)
            listener();
    }
};

// The one state object of the administration page: its own copies of the group's users, temporary
// users, our-rooms and memberships, the open sheets and their grids.
class LayoutAdminManagerViewState : public QObject {
    Q_OBJECT
public:
    static const QColor kSelectedTab;
    static const QColor kOtherTab;

    explicit LayoutAdminManagerViewState(QObject* parent = nullptr);
    ~LayoutAdminManagerViewState() override;

    VOPA_INTERFACE_PROVIDER* VOPA_INTERFACE = nullptr;
    VOPA_SOCKETSERVICE_PROVIDER* socketService = nullptr;
    // The nine input controllers; the state owns them.
    VopaTextController* searchController;
    VopaTextController *nameController, *typeController, *deptController, *dutyController, *subjectController,
        *gradeController, *classController, *numberController;
    bool isHoverPersonAdd = false;
    bool isHoverRefresh = false;
    bool isHoverDownloadFile = false;
    QStringList treeTabTitles;
    std::shared_ptr<AdminTabController> treeTabController;
    // Expansion of the room tree, by node key ("tree_main" for the root, positions for the rest).
    vopa_tree::TreeController treeController;
    int currentSheetIndex = 0;
    std::shared_ptr<AdminTabController> sheetTabController;
    QList<TapInfo> openSheets;
    QList<QColor> sheetColors;
    QList<QPointer<AdminGridModel>> gridStateManagers;
    QList<AdminGridColumns> gridColumns;
    QList<AdminGridRows> gridRows;
    bool downloadMenuController = false;
    QList<RoomMainPtr> ourRooms;
    UserList groupUsers;
    QStringList deptNames, userTypeNames, subjectNames;
    // Insertion-ordered sets that live as long as the page.
    QStringList deptNameSet, userTypeNameSet, subjectNameSet;
    Admin_SheetTitles sheetTitles;
    AdminGridRows memberRows;
    UserList selectedUsers;
    QString bottomStatusText;
    std::optional<QPoint> lastTapPosition;
    QStringList staffSheetHeaders;
    QStringList studentSheetHeaders;

    // The page is shown (not yet disposed); redraws and selections are skipped otherwise.
    bool mounted = true;

    // ---- start, reload, refresh ----
    // Looks up the central state and the signal service, starts the first reload (which then opens the
    // all-members sheet), takes the window's method-call handler and sets up the tab controllers.
    void start(VopaWindowChannel* channel = nullptr);
    // After the first frame: the presence signal and the dialog context.
    void afterFirstFrame(QWidget* context);
    // Reloads everything. One runs at a time; one asked for meanwhile runs once after it.
    QCoro::Task<void> infomation_update();
    // Reopens the open sheets after a reload; completes after the reload has been started.
    QCoro::Task<void> REFRESH_ALL();
    void resetAllContent();
    void openAllContentsSheet();
    // Opens a room's sheet, or selects it when that room's sheet is open (entry of the room tree).
    void openRoomSheet(const RoomMainPtr& room);
    // Opens a sheet of the latest invite-code issuing (entry of the invite-code command).
    void openInviteCodesSheet();
    std::optional<QString> _handleMethodCallback(const QString& call, qint64 fromWindowId);
    // The page goes: the window's handler is handed back.
    void dispose();

    // ---- tabs ----
    void _initializeTabController(int currentIdx = -1);
    void deleteTab(int index);
    void onTabTapped(int index);
    void selectSheet(int index);
    AdminSheetKind sheetKind(int index) const;
    RoomMainPtr sheetRoom(int index) const;

    // ---- grid ----
    // Builds the columns and rows of the sheet at `index` when it has none yet.
    void setGridContextFunctionSetup(int index);
    AdminGridColumns setGridColumns(int index);
    AdminGridRows setGridRows(int index, bool isInit = false);
    void setGridRowsCheckState();
    void update_BottomStatusBar();
    void onGridLoaded(int index, AdminGridModel* manager);
    void onRowChecked(bool checked);
    // The rows checked on the sheet, as users, and the menu of the member commands.
    void openGridContextMenu(int index, QPoint globalPosition);
    // A cell edit that the grid has taken.
    QCoro::Task<void> onCellChanged(int index, AdminGridRowPtr row, QString key, QString oldValue, QString newValue);
    // The close button of a room chip in the room cell.
    QCoro::Task<void> closeRoomChip(int index, AdminGridRowPtr row, QString roomcode);
    // The add icon or the area after the chips of a room cell.
    void openAddRoomPopup(int index, const AdminGridRowPtr& row, QPoint globalPosition);
    RoomMainPtr ourRoom(const QString& roomcode) const;

    // ---- search ----
    void _onSearchChanged(int index);
    // The search field changed; the field's new text when the query was rewritten.
    std::optional<QString> onSearchFieldChanged(const QString& text);

    // ---- member commands ----
    // Made when the grid menu opens; the commands it starts keep it.
    struct GridMenuContext {
        int sheetIndex = -1;
        TapInfo sheet;
        QPoint position;
        UserList users;     // the page's records of the checked rows, in row order
        AdminGridRows rows; // those rows
        QString namesText;
        RoomMainPtr sheetRoom;
        QStringList deptCandidates;
        QStringList subjectCandidates;
    };
    enum class GridCommand { addRoom, removeRoom, issueCodes, deptInput, subjectInput, deleteUsers };
    struct GridMenuEntry {
        GridCommand command;
        QString title;
        QString icon;
    };
    // Checked rows whose user has left `groupUsers` are skipped.
    GridMenuContext gridMenuContext(QPoint position, const UserList& users, const AdminGridRows& rows, int index) const;
    QList<GridMenuEntry> buildPopupMenuForGridView(const GridMenuContext& context) const;
    // The rooms "방 추가" offers, in `ourRooms` order.
    QList<RoomMainPtr> roomsToAdd(const GridMenuContext& context) const;
    // The rooms the room cell offers one user ({tabid, userinfo, thisroom}).
    QList<RoomMainPtr> tinyRoomCandidates(const nlohmann::ordered_json& arguments) const;
    // "방 추가" after the room was picked: adds, clears the check marks, shows the message.
    void addChosenToRoom(const GridMenuContext& context, const QString& roomcode);
    // "방 빼기".
    void removeChosenFromRoom(const GridMenuContext& context);
    // "초대코드 생성"; completes after the reply.
    QCoro::Task<void> issueChosenInviteCodes(GridMenuContext context);
    // "사용자 지우기" once confirmed; the signed-in user is never deleted.
    void deleteChosenUsers(const GridMenuContext& context);
    // The chosen users without the signed-in user.
    UserList deletableUsers(const GridMenuContext& context) const;
    // The room cell's choice for one user.
    void addOneToRoom(const nlohmann::ordered_json& arguments, const QString& roomcode);

    // Puts the users into the room and sends the entries (not waited for); the entries sent.
    // `groupcode` goes into the entries; empty: the signed-in user's.
    QList<nlohmann::ordered_json> addMembersToRoom(const RoomMainPtr& room, const UserList& users,
                                                   const QString& logText = QString(),
                                                   const QString& groupcode = QString());
    // Takes the users out of the room and sends the entries (not waited for).
    QList<nlohmann::ordered_json> removeMembersFromRoom(const RoomMainPtr& room, const UserList& users,
                                                        std::optional<int> sheetIndex);
    // After a 200: the central state's public room lists follow the membership entries.
    void addMember(const QList<nlohmann::ordered_json>& entries, const RoomMainPtr& room);
    void removeMember(const QList<nlohmann::ordered_json>& entries);
    // Issues one code per user; none when the request failed (no sheet opens then). An empty
    // `groupcode` is the signed-in user's; a null `invitercode` goes as null.
    QCoro::Task<std::optional<QList<InviteCode>>> issueInviteCodes(UserList users, QString groupcode = QString(),
                                                                   QString invitercode = QString());
    // Sets one field ("userdept" or "subject") of the users and rows and sends the change.
    void setUsersFieldValue(const QString& key, const QString& value, const UserList& users, const AdminGridRows& rows);

    // ---- room tree ----
    // "모두 접기": every room closed, the root left open. "모두 펴기": every node open.
    void collapseTree();
    void expandTree();
    // Counts the changes of the tree's expansion that its view has to be rebuilt for.
    quint64 treeGeneration() const { return m_treeGeneration; }
    // The page's record of a member the tree shows (the tree's members come from the user pool);
    // a copy of it when the page has none, so the pool's record is never changed.
    UserPtr pageUserOf(const UserPtr& member) const;
    // The rooms "방 추가" of a member node offers: every our-room but the node's own.
    QList<RoomMainPtr> memberNodeRooms(const RoomMainPtr& nodeRoom) const;
    // "방 추가" of a member node once the room was picked; false when that room is gone.
    bool addMemberNodeToRoom(const UserPtr& member, const QString& roomcode);
    // "방 빼기" of a member node; the node leaves the tree when the server took it.
    void removeMemberNodeFromRoom(const RoomMainPtr& room, const UserPtr& member);
    // "초대코드 생성" of a member node.
    QCoro::Task<void> issueMemberNodeInviteCode(UserPtr member);
    // Invite codes for every member of a room: the current group's code, and the signed-in user as
    // inviter only from the long-press menu.
    QCoro::Task<void> issueRoomInviteCodes(RoomMainPtr room, bool fromLongPress);

    // ---- room commands ----
    // Creates the room with the name as typed, then reloads; false when the server made none.
    QCoro::Task<bool> createOurRoom(QString name);
    // The page's copy follows only once the server took the change; false (and a snack) otherwise.
    QCoro::Task<bool> renameOurRoom(QString roomcode, QString name);
    // Picks, uploads and sets the room's picture; false when it was not changed.
    QCoro::Task<bool> setRoomImageoData(GroupMain group, RoomMainPtr room, User user);
    // A room with members is never deleted: the menus explain why instead.
    bool roomDeleteNeedsAlert(const RoomMainPtr& room) const;
    QCoro::Task<bool> deleteOurRoom(RoomMainPtr room);

    // ---- add-person dialog ----
    // The temporary user the dialog's inputs describe, as it is sent; `now` gives both times.
    nlohmann::ordered_json temporaryUserJson(const QDateTime& now) const;
    // Records the temporary user, reloads and rebuilds the member rows, then clears the inputs
    // ("만들기" all eight, "계속 만들기" the four with choices). False when the request failed.
    QCoro::Task<bool> createTemporaryUser(bool continueMaking);

    // ---- roster import ----
    // The whole import, from choosing the file to the confirmation. A press while one runs is ignored.
    QCoro::Task<void> bulk_upload_wholeUserInformations_And_PublicRoomSetup();
    bool rosterImportRunning() const { return m_rosterImporting; }
    // Reads one roster CSV; `pass` "teacher" or "student" for a second file after that table.
    QCoro::Task<void> _csv_uploasd_process(QString path, int cntTypeCount = 0, QString pass = QString());
    // The failure dialog; completes when it is closed.
    QCoro::Task<void> showMessageDialogFail(QString message);
    // The read-failure dialog; the text also goes to the clipboard.
    QCoro::Task<void> showMessageDialogReadFail(QString message);
    // The confirmation; "확인" sends the upload list in one request. Completes when it closes.
    QCoro::Task<void> showMessageDialogSuccess_for_upload_wholeInformations(QString message);
    // Sends the upload list; false (and nothing else done) when the server refused it.
    QCoro::Task<bool> sendRosterUpload();
    // The upload dialog while it is open: the import's dialogs open over it.
    QPointer<QWidget> uploadDialog;
    RosterBuilder rosterBuilder;

    // ---- export ----
    // Writes the selected sheet to a workbook at a path from the save dialog. False when nothing was
    // written (no sheet, cancelled, or a failure, which is reported).
    QCoro::Task<bool> exportSheetToXlsx();

    // ---- hooks of the screens ----
    std::function<void(QPoint, UserList, AdminGridRows, int)> gridContextMenu;
    std::function<void(QPoint, nlohmann::ordered_json)> addRoomPopup;
    // Shows a snack message on the page.
    std::function<void(const QString&)> showSnack;
    // Opens the roster upload dialog.
    std::function<void()> showUploadFileDialog;
    // Requests of the commands still out (tests wait for them).
    int pendingRequests() const { return m_pendingRequests; }

    // Test and benchmark counters.
    int reloadRuns() const { return m_reloadRuns; }
    bool reloading() const { return m_reloading; }
    quint64 roomGeneration() const { return m_roomGeneration; }

signals:
    // Redraw the page.
    void changed();
    // Every reload run has finished.
    void reloadsIdle();

private:
    QCoro::Task<void> reloadOnce();
    QCoro::Task<void> runRosterImport();
    // Sends the membership entries; after a 200 the central state follows, otherwise the page
    // says so and shows the server's state again.
    void sendMembershipEntries(QList<nlohmann::ordered_json> entries, RoomMainPtr room, bool adding, QString logText);
    // Sends user-information entries; a failure is said and the server's state shown again.
    void sendUserInformationEntries(QList<nlohmann::ordered_json> entries, QString failureText);
    void failed(const QString& text);
    // The snack message, while the page is shown.
    void said(const QString& text);
    // Sends one room information map (with a room, its members are told); the reply, none on failure.
    QCoro::Task<std::optional<nlohmann::ordered_json>> sendRoomInformation(nlohmann::ordered_json info, RoomMainPtr room);
    void refreshGrid(int index);
    UserPtr groupUser(const QString& usercode) const;
    AdminGridRowPtr memberRowOf(const QString& usercode) const;
    // The local steps of a chip close; the membership entry to send and the room.
    std::optional<std::pair<nlohmann::ordered_json, RoomMainPtr>> takeOutOfRoom(int index, const AdminGridRowPtr& row,
                                                                              const QString& roomcode);
    void paintTabs(int selected);
    void refreshSearchCache(AdminGridRow& row);
    void redraw();
    void handBackHandler();

    QPointer<VopaWindowChannel> m_channel;
    VopaWindowChannel::Handler m_previousHandler;
    int m_pendingRequests = 0;
    bool m_rosterImporting = false;
    bool m_reloading = false;
    bool m_reloadAgain = false;
    int m_reloadRuns = 0;
    quint64 m_nextSheetId = 1;
    quint64 m_roomGeneration = 0;
    quint64 m_treeGeneration = 0;
    AdminGridRows m_rowsIndexed;
    QHash<QString, AdminGridRowPtr> m_rowByCode;
};

// The update record of one cell edit, in its key order; `now` gives "usermodifytime".
nlohmann::ordered_json adminCellUpdateRecord(const User& editor, const nlohmann::ordered_json& userinfo,
                                             const QString& key, const QString& oldValue, const QString& newValue,
                                             const QDateTime& now);
// The type word of the page back to its type code ("교직원" "1", "학생" "2", "일반" "3", else "4").
QString adminTypeCodeOfWord(const QString& word);
// The type word of a type code ("1" "교직원", "2" "학생", "3" "일반", else "기타").
QString adminTypeWordOfCode(const QString& code);
// The member row of a user (none when it cannot be built).
// `dates` memoises the date texts over one build.
AdminGridRowPtr adminMemberRow(User& user, QHash<QString, QString>* dates = nullptr);
AdminGridRowPtr adminInviteRow(const InviteCode& code);
