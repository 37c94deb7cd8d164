#pragma once

#include "library_widgets/lib_vopa_indexed_list_view.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "models/model_code_hash.h"
#include "schedule_service/model_vopa_schedule.h"
#include "views/mobile_main/calendar_utils.h"
#include "views/mobile_main/view_vopa_chat_interface.h"
#include "views/mobile_main/view_vopa_chat_interface_builder.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QLabel;
class QToolButton;
class QVBoxLayout;
class VopaChatInterface;
class VopaChatRoomSender;
class VopaChatRoomAttachments;
class VopaChatInputBar;

// ---- the screen's rules, apart from the widgets

// The background presets, in index order.
const QList<QColor>& vopaRoomBackgroundPresets();
// The page colour of a stored choice (-1: none).
QColor vopaRoomBackgroundColor(int index);
// The input area's colour.
QColor vopaInputAreaColor(const QColor& background, int index, double opacity);
// The bar's title for a room.
QString vopaChatRoomTitle(const RoomMain& room, const QString& myCode, const QString& myName,
                          const QString& myGroupCode, const std::function<QString(const QString& code)>& nameOf);
// Which of the bar's controls the room shows.
struct VopaChatRoomBarControls {
    bool memberCount = false;
    bool schedule = false;
    bool invite = false;
};
VopaChatRoomBarControls vopaChatRoomBarControls(const RoomMain& room, int scheduleCount);
// The invitation's announcement.
QString vopaInviteAnnouncement(const QString& myDesc, const QStringList& invitedNames);
// The rows sent with an invitation, one per invited user.
nlohmann::ordered_json vopaInviteRows(const QString& editor, const RoomMain& room, const QStringList& invitedCodes);

// ---- hooks for the parts that other screens provide

// The input bar (or, in reply mode, the reply strip with the bar under it) of the room.
using VopaChatInputFactory = std::function<QWidget*(VopaChatInterface& screen, bool replyMode, QWidget* parent)>;
void setVopaChatInputFactory(VopaChatInputFactory factory);
// The room settings page, pushed over the room.
struct VopaChatRoomSettingArgs {
    VopaChatDataPtr chatData;
    QList<nlohmann::ordered_json> imageContents;
    QList<nlohmann::ordered_json> videoContents;
    QList<nlohmann::ordered_json> documentContents;
    bool isPrivate = false;
};
void setVopaChatRoomSettingPageFactory(std::function<QWidget*(const VopaChatRoomSettingArgs&)> factory);
// The room's member list, pushed over the room.
void setVopaChatMemberListFactory(
    std::function<QWidget*(VopaChatDataPtr chatData, QString titleLabel, bool isNew)> factory);
// The invite picker, in the bottom sheet; it hands the chosen user codes to `onDone` and waits for it.
void setVopaChatInvitePickerFactory(std::function<QWidget*(const GroupMain& group, QStringList memberCodes,
                                                           std::function<QCoro::Task<void>(QStringList)> onDone)>
                                        factory);
// A message's full text (the notice detail view of kind message), in the bottom sheet.
void setVopaChatFullTextViewFactory(
    std::function<QWidget*(nlohmann::ordered_json contents, QString description, User owner, VopaChatDataPtr chatDriver)>
        factory);
// A user's profile, over the room.
void setVopaUserProfileOpener(
    std::function<void(QPointer<QWidget> context, GroupMain group, RoomMainPtr room, UserPtr user)> opener);
void openUserProfile(QPointer<QWidget> context, const GroupMain& group, const RoomMainPtr& room, const UserPtr& user);

// The chat room screen: the message list over the input area, the top column (bar, search bar,
// divider or notice banner) drawn over the list, and the floating scroll and prompt buttons. It
// owns the room's state and redraws on its `changed()`.
class VopaChatInterface : public QWidget, public VopaChatInterfaceState {
    Q_OBJECT
public:
    explicit VopaChatInterface(const VopaChatInterfaceArgs& args, VopaChatRoomState::Platform platform = {},
                               QWidget* parent = nullptr);
    ~VopaChatInterface() override;

    VopaChatRoomState* state() const { return m_state; }
    // The room's sending: compose, record, announce, resend and remove.
    VopaChatRoomSender* sender() const { return m_sender; }
    // Files into the room: picker, clipboard, drops, gallery and camera.
    VopaChatRoomAttachments* attachments() const { return m_attachments; }
    // The input bar and the reply strip.
    VopaChatInputBar* inputBar() const { return m_inputBar; }
    VopaIndexedListView* listView() const { return m_list; }
    VopaNavigationBar* navigationBar() const { return m_bar; }
    QLineEdit* searchField() const { return m_searchField; }

    // ---- fields the input bar, the sending and the notices read and set
    QColor _backgroundColor = QColor::fromRgba(0xFFC9D8EA);
    int _backgroundColorIndex = 0;
    double _backgroundOpacity = 0;
    QList<VopaSchedulePtr> _roomSchedules;
    QSize _screenSize;
    double _maxKeyboardHeight = 336;
    double _keyboardHeight = 0;
    bool _isSending = false;
    bool _isReplyMode = false;
    ChatMessagePtr _replyTarget;
    bool _isPromptMode = false;
    bool _isEmojiPanelOpen = false;
    bool _isSearchMode = false;
    ChatMessageList _searchedMessages;
    int _searchIndex = -1;
    bool _highlightSearchHits = true;
    VopaEventMap _searchEventsByDay;
    // The notice banner, placed under the bar; the notices set it.
    QPointer<QWidget> _noticeBanner;
    bool _isNoticeEnabled = true;
    // The font size of the field's text; none: the default.
    std::optional<double> emojiFontSize;

    // Redraws the screen from the fields and the state.
    void redraw();
    // A redraw on the next turn of the event loop, one for however many are asked for meanwhile.
    void scheduleRedraw();
    // Runs the scheduled redraw now, when one is pending.
    void flushRedraw();
    // The item builder of the list: the header at index = number of messages, else a row.
    QWidget* builder_MSGI(int index, QWidget* parent);
    // A row the list kept, given the message at `index` when it is of the kind the row can show.
    bool refill_MSGI(QWidget* row, int index);
    VopaChatBubbleInputs bubbleInputs(int index);
    ChatMessagePtr getParentMessage(const QString& parentCode) const;
    void onReplyFunction(const ChatMessagePtr& message);
    void unfocusTextField();
    // The text of the input bar's field; the input bar registers its field here.
    void setMessageInputField(QWidget* field) { m_inputField = field; }
    QWidget* messageInputField() const { return m_inputField; }

    // ---- the bar's events
    void onTapTitleEvent();
    void onClose_CIF_Event();
    void onSearchEvent();
    void onScheduleEvent();
    void onTapInvitePersonEvent();
    void onSettingEvent();
    void onBoxEvent();
    QCoro::Task<void> onInvitePersons(QStringList codes);
    void _scrollToBottom();
    bool _isKeyboardVisible() const { return false; }

    // ---- the background
    void setBackgroundColorIndex(int index) override { _backgroundColorIndex = index; }
    void updateBgColor(bool init = false) override;
    int backgroundColorIndex() const override { return _backgroundColorIndex; }
    QColor inputAreaColor() const;

    // ---- search
    void updateSearched_chatmessages();
    void onScrollToWidget2(const QString& msgCode);
    void searchStep(int delta);
    QCoro::Task<void> openDateBrowser();
    QCoro::Task<void> openHitsCalendar();
    QCoro::Task<void> _updateDate(QDateTime day);
    void closeSearch();

    // ---- the reply strip's photo
    QString getUserImageFromChatDriver(const QString& groupcode, const QString& usercode);
    QWidget* userProfileThumbImageWidget(QWidget* parent);

    // ---- VopaChatInterfaceState (the key's entry points reach the state)
    QString openRoomCode() const override;
    void refresh() override;
    void update_recent_chatmessages(int gap) override;
    void sendEmotionUpdateTask() override;
    void sendScheduleUpdateTask() override;
    void onScrollToWidget(const QString& msgCode, bool animate = true, double alignedPosition = 0.01,
                          int durationMs = 100) override;
    void setNoticeMessage(const QString& method, const QString& roomcode, const QString& usercode,
                          const QString& msgcode, const QString& override_ = {},
                          const QString& state = QStringLiteral("Y")) override;
    QWidget* navigatorContext() const override { return const_cast<VopaChatInterface*>(this); }
    QWidget* rowOfMessage(const QString& msgCode) const override;

signals:
    // Every redraw, after the widgets follow the fields.
    void redrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Scroller;
    void buildTopColumn();
    void buildInputArea();
    void placeOverlays();
    QWidget* buildSearchBar();
    QWidget* searcheMessageNavigationWidget();
    QCoro::Task<void> showCalendar(QDate first);
    QCoro::Task<void> fullTextView(ChatMessagePtr m);
    QCoro::Task<void> afterSettingPage(QPointer<QWidget> page);
    QCoro::Task<void> afterMemberList(QPointer<QWidget> page);
    // ---- the notice banner and its actions
    void syncNoticeBanner();
    QCoro::Task<void> openNoticeList();
    void openNoticeImage(const VopaNoticeEntry& e);
    int m_noticeBannerGeneration = 0;
    void openMedia(const ChatMessagePtr& m);
    void openProfileOf(const ChatMessagePtr& m);
    RoomMainPtr room() const;
    UserPtr senderOf(const ChatMessage& m) const;
    mutable VopaCodeMap<UserPtr> m_senderCache;
    mutable bool m_senderIndexed = false;
    // A message's UTC time, from the few read last: a row reads its own and its older neighbour's,
    // and the next row built is mostly that neighbour.
    std::optional<QDateTime> parsedUtc(const QString& utctime);
    std::array<std::pair<QString, std::optional<QDateTime>>, 4> m_parsedTimes;
    size_t m_parsedNext = 0;

    VopaChatRoomState* m_state = nullptr;
    VopaChatRoomSender* m_sender = nullptr;
    VopaChatRoomAttachments* m_attachments = nullptr;
    VopaChatInputBar* m_inputBar = nullptr;
    std::unique_ptr<Scroller> m_scroller;
    VopaIndexedListView* m_list = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_inputArea = nullptr;
    QVBoxLayout* m_inputLayout = nullptr;
    QWidget* m_topColumn = nullptr;
    QVBoxLayout* m_topLayout = nullptr;
    VopaNavigationBar* m_bar = nullptr;
    // What the bar was made from.
    struct BarLook {
        QString title;
        QFont titleFont;
        QColor background;
        int members = 0;
        int unread = 0;
        bool memberCount = false;
        bool schedule = false;
        bool invite = false;
        bool operator==(const BarLook&) const = default;
    };
    BarLook m_barLook;
    QWidget* m_searchBar = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_divider = nullptr;
    QToolButton* m_scrollButton = nullptr;
    QColor m_scrollIconColor; // the colour its icon was made in
    QWidget* m_promptButton = nullptr;
    QPointer<QWidget> m_inputField;
    int m_shownCount = -1;
    bool m_inRedraw = false;
    bool m_redrawPending = false;
    bool m_builtLandscape = false;
    bool m_dragging = false;
};
