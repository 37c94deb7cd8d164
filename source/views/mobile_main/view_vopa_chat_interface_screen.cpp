/*
 * Builds and runs the chat room's screen: the message list, the bar with search and notice banner
 * above it, the input area below it and the buttons floating over them. The room state owns the
 * data and reports changes; the screen gathers those reports into one redraw, which rebuilds the
 * columns, resets the list's item count and places the overlays. The message pool runs newest
 * first, so index 0 is the bottom row and the index after the last message is the room header.
 * Pages such as settings or the member list come from replaceable factories with built-in
 * fallbacks. Coroutines and row callbacks hold a QPointer to the screen, since it can be closed
 * while they wait.
 */
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_interface_setting.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "schedule_service/scheduleListScreens.h"
#include "library_widgets/component_vopabuttondesign_a.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colorPicker_widget.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_notice_widget.h"
#include "library_widgets/lib_vopa_picture_tool_button.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_url_opener.h"
#include "views/mobile_main/calendar_events_example.h"
#include "views/mobile_main/view_vopa_chat_interface_search.h"
#include "views/mobile_main/view_vopa_chat_interface_send.h"
#include "views/mobile_main/view_vopa_chat_interface_attachments.h"
#include "views/mobile_main/view_vopa_chat_interface_input.h"
#include "platform/vopa_clipboard.h"
#include "vopa_main_home.h"

#include <QCoroTimer>

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using Json = nlohmann::ordered_json;

namespace {

// The hooks live in function-local statics, which are built on first use. A setter can therefore
// run during the start of another source file without depending on the order of initialisation.
// Until one is set the function is empty, so callers test it before the call.
VopaChatInputFactory& inputFactory() {
    static VopaChatInputFactory f;
    return f;
}
std::function<QWidget*(const VopaChatRoomSettingArgs&)>& settingFactory() {
    static std::function<QWidget*(const VopaChatRoomSettingArgs&)> f;
    return f;
}
std::function<QWidget*(VopaChatDataPtr, QString, bool)>& memberListFactory() {
    static std::function<QWidget*(VopaChatDataPtr, QString, bool)> f;
    return f;
}
std::function<QWidget*(const GroupMain&, QStringList, std::function<QCoro::Task<void>(QStringList)>)>& invitePickerFactory() {
    static std::function<QWidget*(const GroupMain&, QStringList, std::function<QCoro::Task<void>(QStringList)>)> f;
    return f;
}
std::function<QWidget*(Json, QString, User, VopaChatDataPtr)>& fullTextFactory() {
    static std::function<QWidget*(Json, QString, User, VopaChatDataPtr)> f;
    return f;
}
std::function<void(QPointer<QWidget>, GroupMain, RoomMainPtr, UserPtr)>& profileOpener() {
    static std::function<void(QPointer<QWidget>, GroupMain, RoomMainPtr, UserPtr)> f;
    return f;
}

// A round button that floats over the list, which paints it again on every scroll step: its
// styled antialiased circle would go through the raster engine's thread pool each time.
QToolButton* roundIconButton(const QString& name, const QString& icon, const QColor& fg, int iconSize, int box,
                             const QColor& bg, QWidget* parent) {
    auto* b = new VopaPictureToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(box, box);
    b->setIconSize(QSize(iconSize, iconSize));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(vopaTintedSvg(icon, fg, QSize(iconSize, iconSize), 2.0)));
    // Half the box as radius makes the square a circle: a box of 40 gets 20 px. The colour is
    // written with its alpha, which the half-transparent button backgrounds need.
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:%1px;background:%2;}")
                         .arg(box / 2)
                         .arg(bg.name(QColor::HexArgb)));
    return b;
}

// A page that names the screen to come, with a close control so the user can go back.
QWidget* plannedPage(const QString& objectName, VopaAppBarType kind, const QString& title, const QString& text,
                     QWidget* extra = nullptr) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    page->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new VopaNavigationBar(kind, title, {}, page));
    // The extra widget is given to the page before it enters the layout, so it is destroyed
    // together with the page. It sits between the bar and the stretching body.
    if (extra) {
        extra->setParent(page);
        v->addWidget(extra);
    }
    v->addWidget(vopaPlannedScreen(objectName + QStringLiteral("Body"), text, page), 1);
    return page;
}

// Compact output with non-ASCII text left as UTF-8 instead of escapes. The library's default error
// handling is strict, so a string that is not valid UTF-8 makes dump() throw.
QString jsonText(const Json& j) { return QString::fromStdString(j.dump(-1, ' ', false)); }

} // namespace

// ---- rules

const QList<QColor>& vopaRoomBackgroundPresets() {
    // Rooms store their choice as an index into this list. Reordering or inserting entries would
    // recolour rooms that already have a choice, so a new colour belongs at the end.
    static const QList<QColor> presets = {
        QColor::fromRgba(0xFFC9D8EA), QColor::fromRgba(0xFFFAFAFA), QColor::fromRgba(0xFFE7E7E7),
        QColor::fromRgba(0xFFCCCDD0), QColor::fromRgba(0xFFDAD8F5), QColor::fromRgba(0xFFF3DDCD),
        QColor::fromRgba(0xFFE4C1EA), QColor::fromRgba(0xFFD6E6C9)};
    return presets;
}

// With eight presets, 0 to 7 are valid. Anything else, such as -1 for no choice or 8, falls back
// to the first colour instead of reading past the list.
QColor vopaRoomBackgroundColor(int index) {
    const QList<QColor>& p = vopaRoomBackgroundPresets();
    return index >= 0 && index < p.size() ? p[index] : p[0];
}

// Index 0 and a negative index pass 0.0 to mixColors() and ignore the opacity; from index 1 on the
// given opacity is used, for example 0.5 for index 3.
QColor vopaInputAreaColor(const QColor& background, int index, double opacity) {
    return mixColors(background, index < 1 ? 0.0 : opacity);
}

// The first rule that fits gives the title: the user's own room shows their name, then the
// override name, the display name and the first member who is not the user. With members A and B,
// user A and no names set, that is nameOf("B"), or the bare code "B" if no lookup was given. A
// room with nobody else gets a fixed text.
QString vopaChatRoomTitle(const RoomMain& room, const QString& myCode, const QString& myName,
                          const QString& myGroupCode, const std::function<QString(const QString&)>& nameOf) {
    if (room.privateType == QLatin1String("1")) {
        // The marker before the name is left out only when both the room and the user belong to
        // group "0".
        if (room.groupCode == QLatin1String("0") && myGroupCode == QLatin1String("0"))
            return myName;
        return QStringLiteral("(본인)") + myName;
    }
    QString title = !room.overrideRoomName.isEmpty() ? room.overrideRoomName : room.displayRoomName;
    if (!title.isEmpty())
        return title;
    const auto other = std::find_if(room.memberCodes.begin(), room.memberCodes.end(),
                                    [&](const QString& c) { return c != myCode; });
    if (other == room.memberCodes.end())
        return QStringLiteral("대화 상대가 없습니다.");
    return nameOf ? nameOf(*other) : *other;
}

// Pure rules over the room and its number of schedules. A room of private type "0" with a single
// member gets no member count, and the invite control needs room type "2" as well as private type
// "0".
VopaChatRoomBarControls vopaChatRoomBarControls(const RoomMain& room, int scheduleCount) {
    VopaChatRoomBarControls c;
    c.memberCount = room.privateType == QLatin1String("0") && room.memberCodes.size() > 1;
    c.schedule = scheduleCount > 0;
    c.invite = room.roomType == QLatin1String("2") && room.privateType == QLatin1String("0");
    return c;
}

QString vopaInviteAnnouncement(const QString& myDesc, const QStringList& invitedNames) {
    // value(0) yields an empty string for an empty list, so this branch covers no name as well as
    // one.
    if (invitedNames.size() < 2)
        return myDesc + QStringLiteral(" 님이 ") + invitedNames.value(0) + QStringLiteral(" 님을 초대했습니다.");
    // Two names, A and B, give the line with the number 2, a blank line and then "A B " with a
    // trailing space.
    QString text = myDesc + QStringLiteral(" 님이 친구 ") + QString::number(invitedNames.size()) +
                   QStringLiteral("명을 초대했습니다.\n\n");
    for (const QString& n : invitedNames)
        text += n + QLatin1Char(' ');
    return text;
}

// One row for each invited code, all with the same editor, room and group. Starting from an
// explicit array makes an empty list come out as [] and not as null.
Json vopaInviteRows(const QString& editor, const RoomMain& room, const QStringList& invitedCodes) {
    Json rows = Json::array();
    for (const QString& code : invitedCodes) {
        Json row = Json::object();
        row["editor"] = editor.toStdString();
        row["roomcode"] = room.roomCode.toStdString();
        row["groupcode"] = room.groupCode.toStdString();
        row["usercode"] = code.toStdString();
        row["del_yn"] = "N";
        row["message"] = "";
        rows.push_back(row);
    }
    return rows;
}

// ---- hooks

void setVopaChatInputFactory(VopaChatInputFactory f) { inputFactory() = std::move(f); }
// A setter replaces the hook for pages opened later; those already open are not touched. Setting
// an empty function brings the built-in fallback back.
void setVopaChatRoomSettingPageFactory(std::function<QWidget*(const VopaChatRoomSettingArgs&)> f) {
    settingFactory() = std::move(f);
}
void setVopaChatMemberListFactory(std::function<QWidget*(VopaChatDataPtr, QString, bool)> f) {
    memberListFactory() = std::move(f);
}
void setVopaChatInvitePickerFactory(
    std::function<QWidget*(const GroupMain&, QStringList, std::function<QCoro::Task<void>(QStringList)>)> f) {
    invitePickerFactory() = std::move(f);
}
void setVopaChatFullTextViewFactory(std::function<QWidget*(Json, QString, User, VopaChatDataPtr)> f) {
    fullTextFactory() = std::move(f);
}
void setVopaUserProfileOpener(std::function<void(QPointer<QWidget>, GroupMain, RoomMainPtr, UserPtr)> o) {
    profileOpener() = std::move(o);
}

// A null user is ignored. The opener, when set, takes over completely; the sheet below is built
// only without one.
void openUserProfile(QPointer<QWidget> context, const GroupMain& group, const RoomMainPtr& room, const UserPtr& user) {
    if (!user)
        return;
    selectionHaptic();
    if (const auto& o = profileOpener()) {
        o(context, group, room, user);
        return;
    }
    // Until the profile screens exist: the person's name and description on a sheet.
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("VopaUserProfilePlanned"));
    auto* v = new QVBoxLayout(card);
    auto* name = new QLabel(getUserNameFromInfomation(*user), card);
    name->setObjectName(QStringLiteral("profileName"));
    // The name is entered by people, and a label left on automatic detection would render markup
    // found in it.
    name->setTextFormat(Qt::PlainText);
    name->setFont(vopaFont(18, QFont::Bold));
    v->addWidget(name);
    auto* note = new QLabel(QStringLiteral("프로필 화면 (준비 중)"), card);
    note->setTextFormat(Qt::PlainText);
    v->addWidget(note);
    auto* close = new QPushButton(getLocalizedLabel(QStringLiteral("ok")), card);
    // The card is the context object as well as the captured pointer, so the connection ends when
    // the card is destroyed.
    QObject::connect(close, &QPushButton::clicked, card, [card] { vopaCloseCurrentPage(card); });
    v->addWidget(close);
    vopaSignalDetach(showVopaBottomSheet(context, card), "openUserProfile", zorvDebugPrint);
}

// ---- the state's side of the screen

void VopaChatRoomState::setBackgroundColorIndex(int index) {
    // The calls forwarded to the screen test its pointers first, because the screen's destructor
    // withdraws them before it deletes the state. Without a screen the setters do nothing.
    if (m_screenPart && m_screen)
        m_screenPart->setBackgroundColorIndex(index);
}

void VopaChatRoomState::updateBgColor(bool init) {
    if (m_screenPart && m_screen)
        m_screenPart->updateBgColor(init);
}

int VopaChatRoomState::backgroundColorIndex() const {
    // -1 stands for no screen, the same value range that means no chosen colour.
    return m_screenPart && m_screen ? m_screenPart->backgroundColorIndex() : -1;
}

QWidget* VopaChatRoomState::navigatorContext() const {
    return m_screenPart && m_screen ? m_screenPart->navigatorContext() : nullptr;
}

QWidget* VopaChatRoomState::rowOfMessage(const QString& msgCode) const {
    return m_screenPart && m_screen ? m_screenPart->rowOfMessage(msgCode) : nullptr;
}

// Repairs the order of the pool when its head cannot be the newest message. The sign is a read
// mark greater than the first code: with mark 120 and codes 100, 120, 90 the first is 100, so the
// pool is sorted to 120, 100, 90. In the usual case this costs two number conversions and no sort.
void VopaChatRoomState::applyOrderingGuard() {
    if (_MESSAGEPOOL.isEmpty() || !_MESSAGEPOOL.first() || isTemporaryCode(_MESSAGEPOOL.first()->code))
        return;
    bool okMark = false, okNewest = false;
    const qint64 mark = room()->lastRead.toLongLong(&okMark);
    const qint64 newest = _MESSAGEPOOL.first()->code.toLongLong(&okNewest);
    // A mark or code that is not a number allows no comparison, so the order is left alone.
    if (!okMark || !okNewest || mark <= newest)
        return;
    // Descending by number. Null entries and codes that are not numbers count as 0 and sink to the
    // end, where the stable sort keeps their order among themselves.
    std::stable_sort(_MESSAGEPOOL.begin(), _MESSAGEPOOL.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
        const auto v = [](const ChatMessagePtr& m) {
            bool ok = false;
            const qint64 x = m ? m->code.toLongLong(&ok) : 0;
            return ok ? x : 0;
        };
        return v(a) > v(b);
    });
}

// ---- the list's scrolling for the state

class VopaChatInterface::Scroller : public VopaChatListScroller {
public:
    // Lets the room state scroll by pool index without knowing the list widget.
    Scroller(VopaChatInterface* screen, VopaIndexedListView* list) : m_screen(screen), m_list(list) {}
    QCoro::Task<void> scrollTo(int index, double alignment, int durationMs) override {
        // The index is one of the pool as it is now: the list takes a pending redraw first.
        if (m_screen)
            m_screen->flushRedraw();
        QPointer<VopaIndexedListView> list = m_list;
        if (list)
            co_await list->scrollTo(index, alignment, durationMs);
    }
    void jumpTo(int index, double alignment) override {
        if (m_screen)
            m_screen->flushRedraw();
        if (m_list)
            m_list->jumpTo(index, alignment);
    }

private:
    // Watched, not owned: the screen owns this scroller, and the list is a child of the screen's
    // column.
    QPointer<VopaChatInterface> m_screen;
    QPointer<VopaIndexedListView> m_list;
};

// ---- the screen

VopaChatInterface::VopaChatInterface(const VopaChatInterfaceArgs& args, VopaChatRoomState::Platform platform,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("VopaChatInterface"));
    setAcceptDrops(true);
    // Created before the scroller and the signal connections that are handed to it further down;
    // it does not run until start() at the end of the constructor.
    m_state = new VopaChatRoomState(args, platform, this);
    m_sender = new VopaChatRoomSender(*this);
    m_attachments = new VopaChatRoomAttachments(*this);
    m_inputBar = new VopaChatInputBar(*this);
    m_state->setObjectName(QStringLiteral("VopaChatRoomState"));

    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("chatColumn"));
    auto* col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_list = new VopaIndexedListView(m_column);
    m_list->setObjectName(QStringLiteral("chatMessageList"));
    m_list->setCacheExtent(1280);
    m_list->setBuilder([this](int index, QWidget* parent) { return builder_MSGI(index, parent); });
    // Rows that scroll out can be reused. refill_MSGI() answers false for a row it cannot fill,
    // and such an index needs a newly built row.
    m_list->setRecycling(vopaKeepsChatBubble, [this](QWidget* row, int index) { return refill_MSGI(row, index); });
    // Presses on the rows' area arrive at the viewport and not at the list itself, so
    // eventFilter() has to watch the viewport.
    m_list->viewport()->installEventFilter(this);
    // Stretch 1 against 0 for the input area: the list takes the height that the input leaves
    // over.
    col->addWidget(m_list, 1);
    m_inputArea = new QWidget(m_column);
    m_inputArea->setObjectName(QStringLiteral("chatInputArea"));
    m_inputArea->setAutoFillBackground(true);
    m_inputLayout = new QVBoxLayout(m_inputArea);
    m_inputLayout->setContentsMargins(0, 0, 0, 0);
    m_inputLayout->setSpacing(0);
    col->addWidget(m_inputArea, 0);

    // A child of the screen and not part of the column's layout: it lies over the top of the list,
    // and placeOverlays() gives it its place.
    m_topColumn = new QWidget(this);
    m_topColumn->setObjectName(QStringLiteral("chatTopColumn"));
    m_topLayout = new QVBoxLayout(m_topColumn);
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->setSpacing(0);

    m_scrollButton = roundIconButton(QStringLiteral("chatScrollToBottom"), QStringLiteral(":/icons/arrow_downward.svg"),
                                     _backgroundColor, 24, 40, QColor::fromRgba(0xBAFFFFFF), this);
    m_scrollButton->setAccessibleName(QStringLiteral("scroll to bottom"));
    connect(m_scrollButton, &QToolButton::clicked, this, [this] { _scrollToBottom(); });
    m_scrollButton->hide();

    auto* prompt = new VopaButtonDesignA(
        QStringLiteral(" prompt"),
        [this] {
            m_sender->setInputText(QStringLiteral("@prompt:"));
            if (m_inputField)
                m_inputField->setFocus();
            // Once the prefix is in the field the button has done its part, and the redraw hides
            // it again.
            _isPromptMode = false;
            redraw();
        },
        QColor(Qt::white), QColor(Qt::black), QColor(Qt::black), 18, QStringLiteral(":/icons/command_key.svg"), this);
    prompt->setObjectName(QStringLiteral("chatPromptButton"));
    m_promptButton = prompt;
    m_promptButton->hide();

    m_scroller = std::make_unique<Scroller>(this, m_list);
    // The state gets a bare pointer while the unique_ptr here keeps ownership, so the destructor
    // has to take it back before the scroller goes.
    m_state->setScroller(m_scroller.get());
    m_state->setScreen(this);
    m_state->setScreenPart(this);
    // The room's notices come in bursts (a reply's merge, its read mark, the badge, the pool's
    // listeners) and each asked for the whole room again: they are taken together on the next turn
    // of the event loop. Direct calls of redraw() and the list's users still see it at once.
    connect(m_state, &VopaChatRoomState::changed, this, &VopaChatInterface::scheduleRedraw);
    connect(m_list, &VopaIndexedListView::positionsChanged, this,
            [this](const QList<VopaIndexedListView::Position>& positions) {
                // Copied into the state's own position type, so that the state does not depend on
                // the list widget's.
                QList<VopaItemPosition> out;
                out.reserve(positions.size());
                for (const auto& p : positions)
                    out << VopaItemPosition{p.index, p.leading, p.trailing};
                m_state->onItemPositionsChanged(out);
            });
    // The stored colour is read before the bar that shows it is built. The state starts only after
    // the scroller, the screen and both connections are in place, so what it reports while
    // starting is not missed.
    updateBgColor(true);
    buildTopColumn();
    m_state->start();
    redraw();
}

VopaChatInterface::~VopaChatInterface() {
    // Before the widgets go: their focus changes must not reach a half-destroyed screen.
    delete m_inputBar;
    m_inputBar = nullptr;
    // The state is deleted here and not left to the parent mechanism: children are destroyed after
    // the members of this class, and the state would by then hold a pointer to a scroller that no
    // longer exists.
    m_state->setScroller(nullptr);
    m_state->setScreenPart(nullptr);
    delete m_state;
    m_state = nullptr;
}

RoomMainPtr VopaChatInterface::room() const {
    RoomMainPtr r = m_state->chatData()->getRoomInfo();
    return r ? r : std::make_shared<RoomMain>();
}

UserPtr VopaChatInterface::senderOf(const ChatMessage& m) const {
    // One walk over the user pool between two redraws gives every row's sender, each the first
    // member of the room's group with the code, as PickUserFromPool finds it.
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Raised until the next redraw(), which empties the cache so that changed names and photos are
    // picked up.
    if (!m_senderIndexed) {
        m_senderIndexed = true;
        const QString group = m_state->chatData()->groupCode;
        for (const UserPtr& u : std::as_const(central.userPool))
            if (u && u->groupCode == group)
                m_senderCache.try_emplace(u->userCode, u);
    }
    auto known = m_senderCache.find(m.usercode);
    if (known == m_senderCache.end()) {
        // Not in the group at the walk: the pool may have grown since.
        UserPtr u = central.PickUserFromPool(m_state->chatData()->groupCode, m.usercode, true);
        // A code that cannot be found gets a placeholder of its own, which is cached as well.
        // Callers can dereference the result, and further rows of the same sender cost no new pool
        // search.
        known = m_senderCache.try_emplace(m.usercode, u ? u : std::make_shared<User>(User::placeholder())).first;
    }
    // Returned as a shared pointer, so the user stays alive for the caller after the cache is
    // cleared.
    return known->second;
}

QString VopaChatInterface::openRoomCode() const { return m_state->openRoomCode(); }
void VopaChatInterface::refresh() { m_state->refresh(); }
void VopaChatInterface::update_recent_chatmessages(int gap) { m_state->update_recent_chatmessages(gap); }
void VopaChatInterface::sendEmotionUpdateTask() { m_state->sendEmotionUpdateTask(); }

void VopaChatInterface::setNoticeMessage(const QString& method, const QString& roomcode, const QString& usercode,
                                         const QString& msgcode, const QString& override_, const QString& state) {
    m_state->setNoticeMessage(method, roomcode, usercode, msgcode, override_, state);
}

// Null when the pool holds no message with this code. The query is const for its callers although
// it may carry out a waiting redraw, hence the cast.
QWidget* VopaChatInterface::rowOfMessage(const QString& msgCode) const {
    // Rows are found by their place in the pool: a pending redraw places them first.
    const_cast<VopaChatInterface*>(this)->flushRedraw();
    const ChatMessageList& pool = m_state->messagePool();
    for (int i = 0; i < pool.size(); ++i)
        if (pool[i] && pool[i]->code == msgCode)
            return m_list->rowWidget(i);
    return nullptr;
}
void VopaChatInterface::sendScheduleUpdateTask() { m_state->sendScheduleUpdateTask(); }
void VopaChatInterface::onScrollToWidget(const QString& msgCode, bool animate, double alignedPosition, int durationMs) {
    m_state->onScrollToWidget(msgCode, animate, alignedPosition, durationMs);
}

QColor VopaChatInterface::inputAreaColor() const {
    return vopaInputAreaColor(_backgroundColor, _backgroundColorIndex, _backgroundOpacity);
}

void VopaChatInterface::updateBgColor(bool init) {
    if (!m_state)
        return;
    // Only the start reads the stored choice. Afterwards the screen stays mounted while a page
    // covers it: the settings page lies over the room when its picker sets the index and calls
    // this, and stores the choice only after.
    if (init) {
        const RoomMainPtr r = room();
        _backgroundColorIndex = getVopaPreferInt(m_state->chatData()->groupCode, r->roomCode);
        // A negative value means that nothing was chosen; colour and opacity then keep their
        // defaults.
        if (_backgroundColorIndex >= 0) {
            _backgroundColor = vopaRoomBackgroundColor(_backgroundColorIndex);
            _backgroundOpacity = 0.5;
        }
        // No redraw at this point: the constructor calls this before the bar is built and draws
        // the whole screen itself at the end.
        return;
    }
    if (_backgroundColorIndex >= 0) {
        _backgroundColor = vopaRoomBackgroundColor(_backgroundColorIndex);
        _backgroundOpacity = 0.5;
    }
    redraw();
}

void VopaChatInterface::paintEvent(QPaintEvent* event) {
    if (VOPA_INTERFACE_INSTANCE.isGame())
        return;
    QPainter p(this);
    // What is exposed is the page less its opaque children, many rectangles: a fill under that clip
    // goes span by span, over worker threads; under one rectangle's clip it is a plain fill.
    for (const QRect& r : event->region()) {
        p.setClipRect(r);
        p.fillRect(r, _backgroundColor);
    }
}

void VopaChatInterface::scheduleRedraw() {
    // The pool is read at once (a send's reply, the next notice): it is put in order now, and only
    // the rows wait.
    if (m_state)
        m_state->applyOrderingGuard();
    // Asked for by the redraw running now, as a direct call would have been, it is not done again.
    if (m_redrawPending || m_inRedraw)
        return;
    // Further reports in the same turn stop at the check above, so ten changes in a row lead to
    // one redraw. The queued call has this object as its target and is dropped by Qt if the screen
    // is destroyed first.
    m_redrawPending = true;
    QMetaObject::invokeMethod(this, &VopaChatInterface::flushRedraw, Qt::QueuedConnection);
}

// Does nothing unless a redraw is waiting. A direct redraw() lowers the flag, so the queued call
// that arrives later finds no work.
void VopaChatInterface::flushRedraw() {
    if (m_redrawPending)
        redraw();
}

// Brings everything visible in line with the state at once, without waiting for the event loop.
// Building the parts can ask for a redraw again; such a nested call returns at the guard instead
// of starting over inside a half-built screen.
void VopaChatInterface::redraw() {
    m_redrawPending = false;
    if (m_inRedraw || !m_state)
        return;
    m_inRedraw = true;
    m_senderCache.clear();
    m_senderIndexed = false;
    // The page covers itself with its colour: nothing under it needs painting first (with the game
    // flag it has no background and what is under it shows).
    setAttribute(Qt::WA_OpaquePaintEvent, !VOPA_INTERFACE_INSTANCE.isGame());
    const RoomMainPtr r = room();
    // Read before the top column is built, since the number of schedules decides whether the bar
    // has a schedule control. The screen size is likewise needed before the rows, which take their
    // width from it.
    _roomSchedules = SCHEDULE_INTERFACE_INSTANCE.get_Room_ChatSchedules(r->roomCode);
    _screenSize = size();
    // The pool must be in its final order before the rows are made, as a row is tied to its
    // message by index.
    m_state->applyOrderingGuard();

    buildTopColumn();
    buildInputArea();
    QPalette pal = m_inputArea->palette();
    pal.setColor(QPalette::Window, inputAreaColor());
    m_inputArea->setPalette(pal);

    const int n = int(m_state->messagePool().size());
    // One item more than there are messages: with 3 messages, 0 to 2 are bubbles and 3 is the room
    // header, so an empty room still shows its header.
    m_list->setItemCount(n + 1);
    m_list->rebuild();
    m_shownCount = n;

    // A new icon is a new look for the button, drawn again with its style sheet: only when the
    // room's colour changed.
    if (m_scrollIconColor != _backgroundColor) {
        m_scrollIconColor = _backgroundColor;
        m_scrollButton->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/arrow_downward.svg"), _backgroundColor,
                                                    QSize(24, 24), 2.0)));
    }
    m_scrollButton->setVisible(!m_state->isAtBottom());
    m_promptButton->setVisible(_isPromptMode);
    // Comes after the columns are built, because the top column's height may have changed with the
    // bar, the search field or the banner.
    placeOverlays();
    update();
    m_inRedraw = false;
    // Sent after the guard is lowered, so that a listener may call redraw() and have it take
    // effect.
    emit redrawn();
}

void VopaChatInterface::buildTopColumn() {
    const RoomMainPtr r = room();
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const UserPtr me = m_state->currentUser();
    // With nobody signed in, code and group fall back to "0" and the name stays empty, which keeps
    // the title rules usable.
    const QString myCode = me ? me->userCode : QStringLiteral("0");
    const QString myName = me ? me->userName : QString();
    const QString myGroup = me ? me->groupCode : QStringLiteral("0");
    const QString groupcode = r->groupCode;
    const QString title = vopaChatRoomTitle(*r, myCode, myName, myGroup, [&](const QString& code) {
        const UserPtr u = central.PickUserFromPool(groupcode, code, true);
        return getUserNameFromInfomation(u ? *u : User::placeholder());
    });
    const VopaChatRoomBarControls controls = vopaChatRoomBarControls(*r, int(_roomSchedules.size()));
    VopaNavigationBarOptions o;
    o.additional_statusbar_height = 0;
    o.visible_memberCount = r->privateType == QLatin1String("0");
    QFont titleFont = vopaFont(20, QFont::Bold);
    o.appbarTitleStyle = titleFont;
    o.appbarTitleColor = Qt::black;
    o.chatroom_bg_default = _backgroundColor;
    o.label_number = int(r->memberCodes.size());
    o.addtional_unread_count = central.getUnReadFullCount(r->roomCode);
    o.onTapTitleEvent = [this] { onTapTitleEvent(); };
    o.onCloseEvent = [this] { onClose_CIF_Event(); };
    o.onSearchEvent = [this] { onSearchEvent(); };
    o.onBoxEvent = [this] { onBoxEvent(); };
    o.onSettingEvent = [this] { onSettingEvent(); };
    if (controls.schedule)
        o.onScheduleEvent = [this] { onScheduleEvent(); };
    if (controls.invite)
        o.onTapInvitePersonEvent = [this] { onTapInvitePersonEvent(); };

    // The bar is made again only when what it shows changed: most redraws leave it as it is.
    const BarLook look{title, titleFont, _backgroundColor, o.label_number, o.addtional_unread_count,
                       o.visible_memberCount, controls.schedule, controls.invite};
    // The comparison covers only the fields of BarLook. Whatever else the bar is made to show must
    // be added there too, or a change of it would not reach the screen until some other field
    // changes.
    if (!m_bar || look != m_barLook) {
        if (m_bar) {
            m_topLayout->removeWidget(m_bar);
            m_bar->hide();
            // A bar control may be what asked for this redraw.
            m_bar->deleteLater();
        }
        m_bar = new VopaNavigationBar(VopaAppBarType::chat_room, title, o, m_topColumn);
        m_bar->setObjectName(QStringLiteral("chatNavigationBar"));
        // Index 0 keeps the new bar above the search bar, the divider and the banner, which stay
        // in the layout.
        m_topLayout->insertWidget(0, m_bar);
        m_bar->show();
        m_barLook = look;
    }

    // Made once and afterwards only shown or hidden, so the typed text and the focus survive the
    // redraws that each keystroke causes.
    if (!m_searchBar) {
        m_searchBar = buildSearchBar();
        m_topLayout->addWidget(m_searchBar);
        m_divider = VopaDivider::divider_h1wgrey25_forever(m_topColumn);
        m_divider->setObjectName(QStringLiteral("chatTopDivider"));
        m_topLayout->addWidget(m_divider);
    }
    m_searchBar->setVisible(_isSearchMode);
    const bool landscape = width() > height();
    // Remembered for resizeEvent(), which redraws the room only when the orientation differs from
    // the one built here.
    m_builtLandscape = landscape;
    syncNoticeBanner();
    // The divider gives way to the search bar and to an enabled banner.
    m_divider->setVisible(!_isSearchMode && (!_noticeBanner || !_isNoticeEnabled));
    if (_noticeBanner) {
        // A banner made by syncNoticeBanner() is already in this column; one with another parent
        // is moved here first.
        if (_noticeBanner->parentWidget() != m_topColumn) {
            _noticeBanner->setParent(m_topColumn);
            m_topLayout->addWidget(_noticeBanner, 0, Qt::AlignHCenter);
        }
        _noticeBanner->setVisible(_isNoticeEnabled && !landscape && !_isSearchMode);
    }
    // Lays the column out now, so that placeOverlays() reads a height that includes the changes
    // just made.
    m_topLayout->activate();
}

// Brings the banner widget in line with the state's entry in three ways: without an entry the
// widget goes, with an unchanged generation it stays as it is, and with a new generation it is
// replaced.
void VopaChatInterface::syncNoticeBanner() {
    _isNoticeEnabled = m_state->isNoticeEnabled();
    const std::optional<VopaNoticeEntry>& e = m_state->noticeBanner();
    if (!e) {
        if (_noticeBanner) {
            _noticeBanner->hide();
            // Deleted later and not at once, because one of the banner's own controls may be what
            // led here.
            _noticeBanner->deleteLater();
        }
        _noticeBanner = nullptr;
        return;
    }
    // Keeping the widget preserves what the user did with it, such as having unfolded it; a redraw
    // for a new message must not reset that.
    if (_noticeBanner && m_noticeBannerGeneration == m_state->noticeBannerGeneration())
        return;
    if (_noticeBanner) {
        _noticeBanner->hide();
        _noticeBanner->deleteLater();
    }
    m_noticeBannerGeneration = m_state->noticeBannerGeneration();
    QPointer<VopaChatInterface> self(this);
    // A copy for the callbacks: the state may replace its entry while this banner can still be
    // tapped.
    const VopaNoticeEntry entry = *e;
    VopaNoticeAction onTapLink;
    // Link and image actions are set only if the notice has a link or an image, otherwise the
    // banner gets an empty function for them.
    if (!entry.link.isEmpty())
        onTapLink = [link = entry.link] { vopaOpenWebLink(link); };
    VopaNoticeAction onTapImage;
    if (!entry.image.isEmpty())
        onTapImage = [self, entry] {
            if (self)
                self->openNoticeImage(entry);
        };
    VopaNoticeBannerOptions options;
    // Going through the URL's path drops a query before the suffix is taken: "photo.gif?w=200"
    // gives the path "photo.gif" and the suffix "gif", which matches after the change to upper
    // case.
    options.isGIF = QFileInfo(QUrl(entry.image).path()).suffix().toUpper().contains(QLatin1String("GIF"));
    options.thumbImageUrl = entry.thumb;
    // An owner with code "0" is passed as null, so the banner does not take a placeholder for a
    // person.
    auto* banner = new VopaNoticeArticleItem(
        entry.description, m_state->chatData()->groupCode, entry.image, m_state->isNoticeVisible(), entry.link,
        [self] {
            if (self)
                self->m_state->onDoNotOpenAgain();
        },
        onTapLink,
        [self] {
            if (self)
                vopaSignalDetach(self->openNoticeList(), "CIF notice list", zorvDebugCIF);
        },
        onTapImage, room()->roomCode, entry.owner && entry.owner->userCode != QLatin1String("0") ? entry.owner : nullptr,
        options, m_topColumn);
    _noticeBanner = banner;
    m_topLayout->addWidget(banner, 0, Qt::AlignHCenter);
    // Folded, unfolded or opened, the banner changes its own height without a redraw of the room:
    // the top column follows it, or the bar takes up the difference.
    connect(banner, &VopaNoticeArticleItem::rebuilt, this, [this] {
        m_topLayout->activate();
        placeOverlays();
    });
}

// Opens the list of notices, waits until it is closed by either route, and then reloads messages
// and notices, since they may have changed meanwhile.
QCoro::Task<void> VopaChatInterface::openNoticeList() {
    QPointer<VopaChatInterface> self(this);
    // Only a focused field makes the opening wait; without one the page comes at once. The screen
    // may be closed during the pause, hence the check after it.
    if (m_inputField && m_inputField->hasFocus()) {
        unfocusTextField();
        co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms("cif.noticeListDelay", 486)));
        if (!self)
            co_return;
    }
    auto* page = new VopaArticleListView(m_state->chatData(), Articletype::notification, QStringLiteral("공지 목록"),
                                         m_state->noticeEntries());
    if (VopaNavigator* nav = VopaNavigator::of(this)) {
        nav->push(page);
        co_await VopaNavigator::waitClosed(page);
    } else {
        co_await showVopaBottomSheet(this, page);
    }
    if (!self)
        co_return;
    m_state->update_recent_chatmessages(0);
    co_await m_state->updateChatRoomNotices(QStringLiteral("VopaArticleView() outed"));
}

// Opens the image only if the notice's message is among the loaded ones, because the path of the
// cached file is taken from that message. A notice without an image or message does nothing.
void VopaChatInterface::openNoticeImage(const VopaNoticeEntry& e) {
    if (e.image.isEmpty())
        return;
    ChatMessagePtr m;
    for (const ChatMessagePtr& c : std::as_const(VOPA_INTERFACE_INSTANCE.chatMessages))
        if (c && c->code == e.msgcode) {
            m = c;
            break;
        }
    if (!m)
        return;
    Json item = Json::object();
    item["from"] = "CHAT";
    item["msgcode"] = e.msgcode.toStdString();
    item["usercode"] = e.usercode.toStdString();
    item["userinfomation"] = e.owner ? getUserNameFromInfomation(*e.owner).toStdString() : std::string();
    item["index"] = 0;
    item["file"] = e.image.toStdString();
    // JSON null marks a picture that has no cached file, as distinct from an empty path.
    item["cachedfile"] = m->cachedFilePath ? Json(m->cachedFilePath->toStdString()) : Json();
    item["time"] = e.time.toStdString();
    unfocusTextField();
    openMediaViewer(this, QList<Json>{item}, 0, e.msgcode);
}

namespace {

// The search bar floats over the rows as the bar above it does: the room colour at 80 % over its
// backdrop, so that the rows scrolling under it do not show through the field.
class SearchBarBackdrop : public QWidget {
public:
    // The colour comes as a function and is asked for at each paint, so a changed room colour
    // shows without building the bar again.
    SearchBarBackdrop(std::function<QColor()> colour, QWidget* parent) : QWidget(parent), m_colour(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (vopaDrawsOwnBackdrop(this))
            return;
        QPainter p(this);
        const QImage behind = vopaBlurredBackdrop(this, 5.0);
        if (!behind.isNull())
            p.drawImage(QPointF(0, 0), behind);
        QColor c = m_colour();
        // The alpha is scaled and not replaced: an opaque colour goes from 1.0 to 0.8, one at 0.5
        // goes to 0.4.
        c.setAlphaF(c.alphaF() * 0.8);
        p.fillRect(rect(), c);
    }

private:
    std::function<QColor()> m_colour;
};

} // namespace

// Called once by buildTopColumn(). The lens and the end control are children of the field and lie
// over its padding of 30 px on either side, so typed text does not run under them.
QWidget* VopaChatInterface::buildSearchBar() {
    auto* bar = new SearchBarBackdrop([this] { return _backgroundColor; }, m_topColumn);
    bar->setObjectName(QStringLiteral("chatSearchBar"));
    auto* v = new QVBoxLayout(bar);
    v->setContentsMargins(0, 0, 0, 5);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(0);
    m_searchField = new QLineEdit(bar);
    m_inputBar->watchSearchField(m_searchField);
    m_searchField->setObjectName(QStringLiteral("chatSearchField"));
    m_searchField->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_chatmessage_hint")));
    m_searchField->setFixedHeight(36);
    m_searchField->setFont(vopaFont(14));
    m_searchField->setStyleSheet(QStringLiteral(
        "QLineEdit { background: rgba(0,0,0,18); border: none; border-radius: 10px; padding-left: 30px; "
        "padding-right: 30px; color: black; }"));
    auto* lens = new QLabel(m_searchField);
    lens->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(18, 18), 2.0));
    // 9 px above, 18 px of icon and 9 px below fill the field's height of 36.
    lens->setGeometry(8, 9, 18, 18);
    auto* end = new QToolButton(m_searchField);
    end->setObjectName(QStringLiteral("chatSearchEnd"));
    end->setAutoRaise(true);
    end->setCursor(Qt::PointingHandCursor);
    end->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    // Sets picture, accessible name and place of the end control together. For a field 300 wide it
    // starts at 270 and ends at 294, which leaves 6 px to the edge. It has to run again when the
    // text or the width changes.
    const auto updateEnd = [end, this] {
        const bool text = !m_searchField->text().isEmpty();
        end->setIcon(QIcon(vopaTintedSvg(text ? QStringLiteral(":/icons/cancel.svg")
                                              : QStringLiteral(":/icons/calendar_month.svg"),
                                         QColor(0x70, 0x70, 0x70), text ? QSize(18, 18) : QSize(20, 20), 2.0)));
        end->setIconSize(text ? QSize(18, 18) : QSize(20, 20));
        end->setAccessibleName(text ? QStringLiteral("clear") : QStringLiteral("calendar"));
        end->setGeometry(m_searchField->width() - 30, 6, 24, 24);
    };
    updateEnd();
    // One control with two jobs, chosen by the same test as its icon: with text in the field it
    // clears the search, with an empty field it opens the calendar over all messages.
    connect(end, &QToolButton::clicked, this, [this] {
        if (!m_searchField->text().isEmpty()) {
            m_searchField->clear();
            updateSearched_chatmessages();
            redraw();
        } else {
            vopaSignalDetach(openDateBrowser(), "CIF date browser", zorvDebugCIF);
        }
    });
    // Each edit searches anew and jumps to the last hit, which is also the one
    // updateSearched_chatmessages() selects, so the list and the counter agree.
    connect(m_searchField, &QLineEdit::textChanged, this, [this, updateEnd] {
        updateEnd();
        updateSearched_chatmessages();
        if (!_searchedMessages.isEmpty())
            onScrollToWidget2(_searchedMessages.last()->code);
        redraw();
    });
    row->addWidget(m_searchField, 1);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("chatSearchClose"));
    close->setAutoRaise(true);
    close->setFixedSize(50, 36);
    close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::black, QSize(24, 24), 2.0)));
    close->setIconSize(QSize(24, 24));
    close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    connect(close, &QToolButton::clicked, this, [this] { closeSearch(); });
    row->addWidget(close);
    v->addLayout(row);
    // Keep the end control at the field's right edge as the field resizes.
    struct Follower : QObject {
        std::function<void()> f;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize)
                f();
            // False lets the resize go on to the field itself.
            return false;
        }
    };
    auto* follower = new Follower;
    // Owned by the field it watches, so the two are destroyed together.
    follower->setParent(m_searchField);
    follower->f = updateEnd;
    m_searchField->installEventFilter(follower);
    // Starts hidden; buildTopColumn() shows it in search mode.
    bar->hide();
    return bar;
}

void VopaChatInterface::closeSearch() {
    _isSearchMode = false;
    if (m_searchField) {
        // Clearing would otherwise run the textChanged handler with its own search and redraw. The
        // hits are reset by hand below, and a single redraw follows.
        const QSignalBlocker block(m_searchField);
        m_searchField->clear();
    }
    _searchedMessages.clear();
    _searchEventsByDay.clear();
    _searchIndex = -1;
    selectionHaptic();
    redraw();
}

// Empties the area and fills it from top to bottom: progress line while sending, then the
// navigation, reply or message bar, then the emoji panel. A bar that still fits is reused, so that
// typing is not disturbed by redraws.
void VopaChatInterface::buildInputArea() {
    // Everything but a kept input bar is built anew.
    QWidget* keptInput = nullptr;
    const bool navigation = !_searchedMessages.isEmpty();
    // 0 is the search navigation, 1 the reply bar and 2 the plain one. Hits win over a reply, so
    // the navigation takes the place of both bars while a search has results.
    const int mode = navigation ? 0 : _isReplyMode ? 1 : 2;
    const QString replyKey = _replyTarget ? _replyTarget->code : QString();
    while (QLayoutItem* item = m_inputLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Mode and reply target must both match. Answering A and then B keeps mode 1 but
            // changes the key, so the bar is rebuilt. The navigation is not kept, as its counter
            // and date change. The progress line and the panel carry no mode, which reads as 0, so
            // they fall out here as well.
            if (w->property("inputMode").toInt() == mode && mode != 0 &&
                w->property("replyKey").toString() == replyKey && !keptInput) {
                keptInput = w;
            } else {
                // The one message field lives on from bar to bar: it leaves before the bar goes, or
                // the next input bar would have none.
                if (QWidget* field = m_inputBar->messageInputField(); field && w->isAncestorOf(field)) {
                    field->hide();
                    field->setParent(this);
                }
                // Out of the tree at once (a control in it may be what asked for this redraw).
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
        }
        // takeAt() hands the layout item over to the caller. Deleting it removes the item only;
        // the widget has been kept or released above.
        delete item;
    }
    if (_isSending) {
        auto* bar = new QProgressBar(m_inputArea);
        bar->setObjectName(QStringLiteral("chatSendingProgress"));
        bar->setAccessibleName(QStringLiteral("Linear progress indicator"));
        // An empty range makes Qt show a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(2);
        bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:transparent;} "
                                          "QProgressBar::chunk{background:#6EA9E6;}"));
        m_inputLayout->addWidget(bar);
    }
    QWidget* center = keptInput;
    if (!center) {
        if (navigation) {
            center = searcheMessageNavigationWidget();
        } else if (const VopaChatInputFactory& f = inputFactory()) {
            center = f(*this, _isReplyMode, m_inputArea);
        }
        // Also reached when the factory is set but returns null, so the area does not end up
        // without a bar. A reply needs a target as well as the mode; without one the plain bar is
        // used.
        if (!center)
            center = _isReplyMode && _replyTarget ? m_inputBar->messageReplyInputWidget(m_inputArea)
                                                  : m_inputBar->messageInputWidget(m_inputArea);
        // Tags for the next pass, which compares them to decide whether this bar can stay.
        center->setProperty("inputMode", mode);
        center->setProperty("replyKey", replyKey);
    }
    m_inputLayout->addWidget(center);
    center->show();
    m_inputBar->syncEmojiToggle();
    m_inputLayout->addSpacing(5);
    if (_isEmojiPanelOpen) {
        auto* panel = new QLabel(QStringLiteral("준비 중인 서비스입니다."), m_inputArea);
        panel->setObjectName(QStringLiteral("chatEmojiPanel"));
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment(Qt::AlignCenter);
        panel->setFont(vopaFont(12));
        panel->setStyleSheet(QStringLiteral("color: #505050;"));
        // On phones the panel takes the part of the greatest keyboard height that the keyboard
        // does not cover now: 300 with 120 still covered leaves 180. The clamp below keeps a
        // keyboard taller than the remembered maximum from giving a negative height.
        const double h = vopaIsPhonePlatform() ? _maxKeyboardHeight - _keyboardHeight : _maxKeyboardHeight;
        panel->setFixedHeight(int(std::max(0.0, h)));
        m_inputLayout->addWidget(panel);
    }
    // Shown now, so that the area has its height in this pass.
    for (int i = 0; i < m_inputLayout->count(); ++i)
        if (QWidget* w = m_inputLayout->itemAt(i)->widget())
            w->show();
}

// Takes the place of the input bar while there are hits. It is built again on each redraw, so its
// labels are fixed texts taken from the current index.
QWidget* VopaChatInterface::searcheMessageNavigationWidget() {
    auto* row = new QWidget(m_inputArea);
    row->setObjectName(QStringLiteral("messageInputWidgetKey"));
    row->setProperty("searchNavigation", true);
    auto* h = new QHBoxLayout(row);
    const bool desktop = !vopaIsPhonePlatform();
    h->setContentsMargins(0, desktop ? 16 : 0, 0, desktop ? 16 : 0);
    h->setSpacing(0);
    h->addWidget(setSideDynamicMargin(true, row));
    const int count = int(_searchedMessages.size());
    // The index counts from 0 and the label from 1: index 4 of 10 hits reads "5/10", and -1 reads
    // "0/10".
    auto* counter = new QPushButton(QString::number(_searchIndex + 1) + QLatin1Char('/') + QString::number(count), row);
    counter->setObjectName(QStringLiteral("searchCounter"));
    counter->setFlat(true);
    counter->setFont(vopaFont(14));
    counter->setStyleSheet(QStringLiteral("QPushButton{color:#9A9A9A;border:none;background:transparent;}"));
    h->addWidget(counter);
    h->addSpacing(8);
    // Stays empty when the index points at no hit, which also avoids reading outside the list.
    QString date;
    if (_searchIndex >= 0 && _searchIndex < count)
        date = getLocalTimeFormatString(_searchedMessages[_searchIndex]->utctime, QStringLiteral("yyyy년 MM월 dd일"));
    auto* dateButton = new QPushButton(date, row);
    dateButton->setObjectName(QStringLiteral("searchDate"));
    dateButton->setFlat(true);
    dateButton->setFont(vopaFont(12));
    dateButton->setStyleSheet(QStringLiteral("QPushButton{color:#9A9A9A;border:none;background:transparent;}"));
    connect(dateButton, &QPushButton::clicked, this,
            [this] { vopaSignalDetach(openHitsCalendar(), "CIF hits calendar", zorvDebugCIF); });
    h->addWidget(dateButton);
    h->addStretch(1);
    h->addSpacing(10);
    const QColor circle = QColor::fromRgba(0xBAFFFFFF);
    // Grey marks the first hit here and the last hit on the other arrow. It is a matter of colour
    // only: the button stays enabled and its click still goes to searchStep().
    auto* up = roundIconButton(QStringLiteral("searchUp"), QStringLiteral(":/icons/arrow_upward.svg"),
                               _searchIndex == 0 ? QColor(Qt::gray) : QColor(Qt::black), 20, 36, circle, row);
    connect(up, &QToolButton::clicked, this, [this] { searchStep(-1); });
    h->addWidget(up);
    h->addStretch(1);
    auto* down = roundIconButton(QStringLiteral("searchDown"), QStringLiteral(":/icons/arrow_downward.svg"),
                                 _searchIndex == count - 1 ? QColor(Qt::gray) : QColor(Qt::black), 20, 36, circle, row);
    connect(down, &QToolButton::clicked, this, [this] { searchStep(1); });
    h->addWidget(down);
    h->addStretch(1);
    h->addWidget(setSideDynamicMargin(true, row));
    return row;
}

// Places by hand what no layout covers. The column fills the screen, the top column lies over it,
// and the two buttons are raised last so that they stay above both.
void VopaChatInterface::placeOverlays() {
    m_column->setGeometry(rect());
    const int topH = m_topLayout->sizeHint().height();
    m_topColumn->setGeometry(0, 0, width(), topH);
    m_topColumn->raise();
    const bool desktop = !vopaIsPhonePlatform();
    // Reply mode and desktop do not add up here: either or both give 50. On a phone without a
    // reply the scroll button's lower edge lies 69 above the bottom, otherwise 119.
    const int offset = _isReplyMode ? 50 : (desktop ? 50 : 0);
    const QSize bs = m_scrollButton->size();
    // For a width of 400 the right edge is 400 - (200 - 24) = 224, so the button, 40 wide, starts
    // at 184, close to the middle.
    const int right = width() - (width() / 2 - 24);
    m_scrollButton->move(right - bs.width(), height() - offset - 69 - bs.height());
    m_scrollButton->raise();
    const QSize ps = m_promptButton->sizeHint();
    m_promptButton->resize(ps);
    // Here the two do add up: a phone without a reply gives 48 + 0 + 8 = 56, a desktop with one 48
    // + 50 + 50 = 148.
    const int promptBottom = 48 + (_isReplyMode ? 50 : 0) + (desktop ? 50 : 8);
    m_promptButton->move(0, height() - promptBottom - ps.height());
    m_promptButton->raise();
}

bool VopaChatInterface::eventFilter(QObject* watched, QEvent* event) {
    // A tap anywhere on the list takes the focus from the input.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        unfocusTextField();
    // The press is passed on and not consumed, so scrolling and taps on a bubble still work.
    return QWidget::eventFilter(watched, event);
}

void VopaChatInterface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _screenSize = size();
    placeOverlays();
    // The banner belongs to portrait only: a window turned upright or flat shows or hides it.
    const bool landscape = width() > height();
    // Other resizes only move the overlays. The test for the bar skips a resize that comes before
    // the first build, when there is nothing to redraw.
    if (m_bar && landscape != m_builtLandscape)
        redraw();
}

// ---- the list's rows

QWidget* VopaChatInterface::builder_MSGI(int index, QWidget* parent) {
    // The pool is read at the moment the list asks for the row, so the item count set by redraw()
    // and the pool have to agree; that is why index-based calls flush a waiting redraw first.
    const ChatMessageList& pool = m_state->messagePool();
    const int n = int(pool.size());
    // The index after the last message is the oldest end of the list, where the room header
    // stands.
    if (index >= n) {
        const RoomMainPtr r = room();
        return vopaBuildChatRoomHeader(vopaChatRoomHeaderTexts(*r, m_state->currentUserDesc(),
                                                               m_state->currentUserName(), m_state->currentGroupName()),
                                       parent);
    }
    const VopaChatBubbleInputs inputs = bubbleInputs(index);
    // The newest row keeps a gap under it.
    if (index == 0)
        return new VopaChatRowGap(vopaBuildChatBubble(inputs, nullptr), 16, parent);
    return vopaBuildChatBubble(inputs, parent);
}

// Fills a kept row with another message, for plain text messages in the middle of the list. False
// leaves the row unused for this index, and builder_MSGI() is the way to make one.
bool VopaChatInterface::refill_MSGI(QWidget* row, int index) {
    const ChatMessageList& pool = m_state->messagePool();
    // The newest row (with its gap) and the room header are rows of their own kind.
    if (index <= 0 || index >= int(pool.size()) || !pool[index] || !vopaIsPlainTextMessage(*pool[index]))
        return false;
    return vopaRefillChatBubble(row, bubbleInputs(index));
}

// Collects all that a bubble needs, so that building a row and refilling one show the same message
// alike. A null entry in the pool gives empty inputs.
VopaChatBubbleInputs VopaChatInterface::bubbleInputs(int index) {
    const ChatMessageList& pool = m_state->messagePool();
    const ChatMessagePtr m = pool.value(index);
    VopaChatBubbleInputs in;
    if (!m)
        return in;
    const QString myCode = m_state->signedInCode();
    in.key = QStringLiteral("msgCode:") + m->code;
    in.firstImage = m->attachedimages.isEmpty() ? QString() : m->attachedimages.first().file;
    // The message's time is read once for its label, its bubble and its GIF flag.
    const std::optional<QDateTime> utc = parsedUtc(m->utctime);
    // The next index is the older neighbour. value() returns null past the end, so the oldest
    // message simply has no older time.
    if (const ChatMessagePtr older = pool.value(index + 1)) {
        const std::optional<QDateTime> olderUtc = parsedUtc(older->utctime);
        in.olderTime = olderUtc ? olderUtc->addSecs(9 * 3600) : GetDateTimeFromString(older->utctime);
    }
    // The parsed time is UTC and is shown nine hours ahead, so 20:00 becomes 05:00 of the next
    // day. Both this time and the older one are shifted alike, which keeps them comparable. A text
    // that gives no parsed time goes through GetDateTimeFromString() instead.
    in.messageTime = utc ? utc->addSecs(9 * 3600) : GetDateTimeFromString(m->utctime);
    in.timeText = vopaRowTimeText(pool, index, myCode, *in.messageTime, in.olderTime);
    in.isFailed = m->isFailed;
    const ChatMessagePtr mark = m_state->lastReadScrollTarget();
    // Compared by code and not by pointer, because the mark may be another object for the same
    // message.
    in.isLastRead = mark && mark->code == m->code;
    in.isMine = vopaIsOwnMessage(*m, myCode);
    in.width = _screenSize.width();
    in.message = m;
    in.linkdatas = m->linkdatas;
    in.sender = senderOf(*m);
    in.senderPhoto = in.sender->userimagethumb;
    in.parent = getParentMessage(m->parent);
    in.isSameUserMessage = vopaIsSameUserMessage(pool, index);
    // The flag is lowered by openDateBrowser(), which puts the whole pool into the hit list;
    // without it each row would be marked as found.
    in.isSearchedItem = _highlightSearchHits && std::any_of(_searchedMessages.begin(), _searchedMessages.end(),
                                                            [&](const ChatMessagePtr& h) { return h && h->code == m->code; });
    // The flag picks a picture's address only: the clock is read for rows with pictures.
    in.gifplayTimeFlag = !m->attachedimages.isEmpty() && vopaGifPlayTimeFlag(utc, VopaClock::instance().nowUtc());

    // The callbacks can be called after the screen has gone, so each tests this pointer. They hold
    // the message as a shared pointer, which keeps it alive even if the pool drops it.
    QPointer<VopaChatInterface> self(this);
    // Set only for messages with pictures or videos; other bubbles get no media action.
    if (!m->attachedimages.isEmpty() || !m->attachedvideos.isEmpty())
        in.onMedia = [self, m] {
            if (self)
                self->openMedia(m);
        };
    in.onNotice = [self](QString method, QString roomcode, QString usercode, QString msgcode, QString override_,
                         QString state) {
        if (self)
            self->setNoticeMessage(method, roomcode, usercode, msgcode, override_, state);
    };
    in.onProfile = [self, m] {
        if (self)
            self->openProfileOf(m);
    };
    in.onFullText = [self, m] {
        if (self)
            vopaSignalDetach(self->fullTextView(m), "CIF full text", zorvDebugCIF);
    };
    in.onReply = [self, m] {
        if (self)
            self->onReplyFunction(m);
    };
    in.onScrollTo = [self](QString code) {
        if (self)
            self->onScrollToWidget(code);
    };
    in.onDelete = [self, m] {
        if (self)
            self->m_sender->onTapDeleteFunction(m);
    };
    in.onRetry = [self, m] {
        if (self)
            self->m_sender->onTapRetryFunction(m);
    };
    in.onUnfocus = [self] {
        if (self)
            self->unfocusTextField();
    };
    return in;
}

// A small ring of recent results. It pays off because a row asks for its neighbour's time, which
// is the neighbour's own time when that row is built next.
std::optional<QDateTime> VopaChatInterface::parsedUtc(const QString& utctime) {
    // Besides saving a parse, this keeps an empty text from matching a slot that has not been
    // filled yet.
    if (utctime.isEmpty())
        return std::nullopt;
    for (const auto& [text, time] : m_parsedTimes)
        if (text == utctime)
            return time;
    // Overwrites the slots in turn: after the last one the index returns to 0, so the entry
    // written longest ago goes first.
    auto& slot = m_parsedTimes[m_parsedNext];
    m_parsedNext = (m_parsedNext + 1) % m_parsedTimes.size();
    slot = {utctime, vopaParseDateTime(utctime)};
    return slot.second;
}

ChatMessagePtr VopaChatInterface::getParentMessage(const QString& parentCode) const {
    return vopaParentMessage(m_state->messagePool(), parentCode);
}

void VopaChatInterface::onReplyFunction(const ChatMessagePtr& message) {
    if (!message)
        return;
    zorvDebugCIF(QStringLiteral("onReplyFunction ") + message->code);
    VOPA_INTERFACE_INSTANCE.setKbdfocused(true);
    _isReplyMode = true;
    _replyTarget = message;
    // Mode and target are set before this, as buildInputArea() picks the bar by them. The focus
    // follows after it, because the redraw may have put a new bar in place.
    redraw();
    if (m_inputField)
        m_inputField->setFocus();
}

// Takes the focus from both fields and closes the emoji panel in the state of the screen. The
// panel itself disappears with the next redraw, which is left to the caller.
void VopaChatInterface::unfocusTextField() {
    if (m_inputField)
        m_inputField->clearFocus();
    if (m_searchField)
        m_searchField->clearFocus();
    VOPA_INTERFACE_INSTANCE.setKbdfocused(false);
    _isEmojiPanelOpen = false;
}

// A message with both kinds opens its videos. Without a file in the first attachment nothing is
// opened and the focus stays where it was.
void VopaChatInterface::openMedia(const ChatMessagePtr& m) {
    const bool video = !m->attachedvideos.isEmpty();
    const QList<ChatAttachment>& list = video ? m->attachedvideos : m->attachedimages;
    if (list.isEmpty() || list.first().file.isEmpty())
        return;
    unfocusTextField();
    // A reference to the state's own list: it is edited below, and the viewer gets its address and
    // not a copy.
    QList<Json>& room = video ? m_state->_videoContents : m_state->_imageContents;
    // The attachment's own message code is preferred, with the message's code when that is empty.
    const QString code = list.first().msgcode.isEmpty() ? m->code : list.first().msgcode;
    m_state->_msgAttachmentSetup(m, senderOf(*m));
    if (video && !list.first().content_type.isEmpty()) {
        // The viewer tells pictures from videos by the information's content type.
        for (Json& e : room) {
            if (!e.is_object() || e.value("msgcode", std::string()) != code.toStdString())
                continue;
            // operator[] adds the key with null if it is missing, which the next test turns into
            // an object. A content type that is already there is kept.
            Json& info = e["infomation"];
            if (!info.is_object())
                info = Json::object();
            if (!info.contains("content_type"))
                info["content_type"] = list.first().content_type.toStdString();
        }
    }
    openMediaViewer(this, &room, 0, code);
}

// Looks among the room's members first and then in the user pool. The pool's entry with code "0"
// is its placeholder for an unknown user, so it opens no profile, and neither does a sender found
// nowhere.
void VopaChatInterface::openProfileOf(const ChatMessagePtr& m) {
    const RoomMainPtr r = room();
    r->memberSetupCompletion();
    UserPtr user;
    for (const UserPtr& u : std::as_const(r->members))
        if (u && u->userCode == m->usercode) {
            user = u;
            break;
        }
    if (!user) {
        const UserPtr pooled = VOPA_INTERFACE_INSTANCE.PickUserFromPool(m_state->currentGroup().groupCode, m->usercode);
        if (pooled && pooled->userCode != QLatin1String("0"))
            user = pooled;
    }
    if (!user)
        return;
    openUserProfile(this, m_state->currentGroup(), r, user);
    redraw();
}

// The message is taken by value, so the shared pointer in the coroutine's frame keeps it alive
// during the pause and while the sheet is open.
QCoro::Task<void> VopaChatInterface::fullTextView(ChatMessagePtr m) {
    QPointer<VopaChatInterface> self(this);
    if (m_inputField && m_inputField->hasFocus()) {
        unfocusTextField();
        co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms("cif.fullTextDelay", 486)));
        if (!self)
            co_return;
    }
    // A copy: the pool's placeholder user is shared by every caller and must keep its name.
    User owner = *senderOf(*m);
    // For an unknown sender the name carried by the message itself is shown instead of the
    // placeholder's.
    if (owner.userCode == QLatin1String("0"))
        owner.userName = m->username;
    Json contents = Json::object();
    contents["contents"] = {{"time", m->utctime.toStdString()}};
    QWidget* view = nullptr;
    if (const auto& f = fullTextFactory())
        view = f(contents, m->message, owner, m_state->chatData());
    // Covers both a missing factory and one that returned null.
    if (!view) {
        auto* text = new QLabel(m->message);
        text->setObjectName(QStringLiteral("fullTextBody"));
        // Message text is shown as typed; markup in it is not rendered.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        view = plannedPage(QStringLiteral("VopaArticleView"), VopaAppBarType::exit, getUserNameFromInfomation(owner),
                           QStringLiteral("공지 상세 화면 (준비 중)"), text);
    }
    co_await showVopaBottomSheet(this, view);
}

// ---- the bar's events

void VopaChatInterface::onTapTitleEvent() {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const RoomMainPtr r = room();
    const UserPtr me = m_state->currentUser();
    // In this kind of room the partner's code comes from the room's private information, and the
    // member list is set from it before a person is chosen below. A missing or odd record gives an
    // empty code.
    if (r->privateType == QLatin1String("3")) {
        UserList users{me};
        const std::string second = r->privateInformation.is_object()
                                       ? r->privateInformation.value("usercode2", std::string())
                                       : std::string();
        if (UserPtr partner = central.PickUserFromPool(r->groupCode, QString::fromStdString(second), true))
            users << partner;
        m_state->chatData()->setRoomMember(users);
    }
    // A private room with fewer than three members opens one person's profile, other rooms the
    // member list. Type "1" shows the user, type "2" the user with code "1", and any other type
    // the first member who is not the user. With members A and B and user A, that is B.
    if (r->privateType != QLatin1String("0") && r->memberCodes.size() < 3) {
        UserPtr user;
        if (r->privateType == QLatin1String("1")) {
            user = me;
        } else if (r->privateType == QLatin1String("2")) {
            user = central.PickUserFromPool(r->groupCode, QStringLiteral("1"), true);
        } else {
            const UserList members = r->memberSetupCompletion();
            if (members.isEmpty())
                return;
            // The user is the fallback when no other member is found.
            user = me;
            for (const UserPtr& u : members)
                if (u && u->userCode != m_state->signedInCode()) {
                    user = u;
                    break;
                }
        }
        openUserProfile(this, m_state->currentGroup(), r, user);
        redraw();
        return;
    }
    QWidget* page = nullptr;
    const QString label = getLocalizedLabel(QStringLiteral("chat_partner"));
    if (const auto& f = memberListFactory())
        page = f(m_state->chatData(), label, m_state->isNewRoom());
    if (!page)
        page = plannedPage(QStringLiteral("VopaChatMemberList"), VopaAppBarType::memberlist, label,
                           QStringLiteral("대화상대 목록 (VopaChatMemberList)\n구성원 목록이 여기에 표시됩니다."));
    // A pushed page is followed by afterMemberList(), which fetches recent messages once it
    // closes.
    if (VopaNavigator* nav = VopaNavigator::of(this)) {
        nav->push(page);
        vopaSignalDetach(afterMemberList(page), "CIF member list", zorvDebugCIF);
    } else {
        vopaSignalDetach(showVopaBottomSheet(this, page), "CIF member list", zorvDebugCIF);
    }
}

// The page is held by a QPointer because it can be destroyed before this coroutine looks at it
// again.
QCoro::Task<void> VopaChatInterface::afterMemberList(QPointer<QWidget> page) {
    QPointer<VopaChatInterface> self(this);
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    m_state->update_recent_chatmessages(0);
}

// Announces the exit and closes without waiting for the send. The service is passed separately
// from the state: the state is deleted with the screen, possibly during the send, and the interval
// must still be set afterwards.
void VopaChatInterface::onClose_CIF_Event() {
    VOPA_SOCKETSERVICE_PROVIDER* service = m_state->signalService();
    vopaSignalDetach(
        [](QPointer<VopaChatRoomState> s, VOPA_SOCKETSERVICE_PROVIDER* service) -> QCoro::Task<void> {
            if (!s)
                co_return;
            co_await s->sendOrvaneSignalTask(QStringLiteral("CIF.exiting"), QStringLiteral("exiting"));
            if (service)
                service->setHeartbeatInterval(10);
        }(QPointer<VopaChatRoomState>(m_state), service),
        "CIF.exiting", zorvDebugCIF);
    // Set before the close, since the screen may not be usable after it.
    setProperty("result", VOPA_INTERFACE_INSTANCE.auto_navigation_flag);
    vopaCloseCurrentPage(this);
}

void VopaChatInterface::onSearchEvent() {
    _isSearchMode = !_isSearchMode;
    // Comes before the focus changes, because it makes the search field visible that is to receive
    // the focus.
    redraw();
    if (_isSearchMode) {
        if (m_inputField)
            m_inputField->clearFocus();
        if (m_searchField)
            m_searchField->setFocus();
        VOPA_INTERFACE_INSTANCE.setKbdfocused(true);
    } else {
        if (m_inputField)
            m_inputField->clearFocus();
        if (m_searchField)
            m_searchField->clearFocus();
        VOPA_INTERFACE_INSTANCE.setKbdfocused(false);
    }
}

void VopaChatInterface::onScheduleEvent() {
    const QString roomcode = room()->roomCode;
    // The major schedules are read now, while the full list is the one taken at the last redraw.
    vopaSignalDetach(showVopaScheduleListAllSheet(this, SCHEDULE_INTERFACE_INSTANCE.get_Room_ChatMajorSchedules(roomcode),
                                                  _roomSchedules, VopaAppBarType::chat_room),
                     "CIF schedule sheet", zorvDebugCIF);
}

// Opens the picker and hands it a callback that runs the invitation. If the screen has gone by
// then, the callback does nothing.
void VopaChatInterface::onTapInvitePersonEvent() {
    QPointer<VopaChatInterface> self(this);
    // Awaited by the picker: it stays open until the memberships are recorded.
    const std::function<QCoro::Task<void>(QStringList)> done = [self](QStringList codes) -> QCoro::Task<void> {
        if (self)
            co_await self->onInvitePersons(std::move(codes));
    };
    QWidget* picker = nullptr;
    if (const auto& f = invitePickerFactory())
        picker = f(m_state->currentGroup(), room()->memberCodes, done);
    if (!picker)
        picker = plannedPage(QStringLiteral("VopaChatInviteMembersView"), VopaAppBarType::invite,
                             getLocalizedLabel(QStringLiteral("invite")),
                             QStringLiteral("초대할 구성원 선택 (VopaChatInviteMembersView)\n구성원 목록이 여기에 표시됩니다."));
    // The screen's pointer goes in as a parameter and so lives in the coroutine's frame while the
    // sheet is open.
    vopaSignalDetach(
        [](QPointer<VopaChatInterface> s, QWidget* sheet) -> QCoro::Task<void> {
            co_await showVopaBottomSheet(s.data(), sheet);
            if (s) {
                s->unfocusTextField();
                s->redraw();
            }
        }(self, picker),
        "CIF invite sheet", zorvDebugCIF);
}

// Resolves the codes to users, adds them to the room, and asks the server to record them.
// Acceptance is followed by a room signal and a message that names the invited; refusal takes the
// members back out. An empty choice ends at once.
QCoro::Task<void> VopaChatInterface::onInvitePersons(QStringList codes) {
    if (codes.isEmpty())
        co_return;
    QPointer<VopaChatInterface> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const RoomMainPtr r = room();
    const QString groupcode = r->groupCode;
    UserList invited;
    for (const QString& code : std::as_const(codes)) {
        // Each lookup may wait, so the screen is checked again inside the loop.
        const UserList found = co_await central.checkAndSetupUserPool(groupcode, code);
        if (!self)
            co_return;
        // Codes that lead to no user, or to the placeholder with code "0", are left out without
        // stopping the others.
        if (!found.isEmpty() && found.first() && found.first()->userCode != QLatin1String("0"))
            invited << found.first();
    }
    if (invited.isEmpty()) {
        zorvDebugCIF(QStringLiteral("onInvitePersons: none of the chosen users was found"));
        co_return;
    }
    // Kept for the way back: members A, B with B, C invited become A, B, C, and a refusal restores
    // A, B.
    const QStringList before = r->memberCodes;
    QStringList invitedCodes;
    QStringList names;
    for (const UserPtr& u : std::as_const(invited)) {
        invitedCodes << u->userCode;
        names << getUserNameFromInfomation(*u);
        // The test keeps a person who is already in the room from being listed twice.
        if (!r->memberCodes.contains(u->userCode))
            r->memberCodes << u->userCode;
    }
    // The member objects are derived from the codes, so this call follows each change of
    // memberCodes in this function.
    r->memberSetupCompletion();
    const QString text = vopaInviteAnnouncement(m_state->currentUserDesc(), names);
    const Json rows = vopaInviteRows(m_state->signedInCode(), *r, invitedCodes);
    const std::optional<QString> reply = co_await HttpHelper().updateUserRoomInformation(jsonText(rows));
    if (!self)
        co_return;
    if (!reply) {
        // Refused: the room keeps the members it had, and nobody is told of an invitation.
        r->memberCodes = before;
        r->memberSetupCompletion();
        redraw();
        co_await vopaSendDialog(QString(), QStringLiteral("초대하지 못했습니다. 잠시 후 다시 시도해 주세요."),
                                getLocalizedLabel(QStringLiteral("ok")));
        co_return;
    }
    // Sent only after the server has accepted, so the others do not reload a room whose members
    // are not recorded yet.
    sendTaskSignal_UPDATE_ROOMINFO(*m_state->signalService(), *r);
    // The send takes the field's text, whatever kind of field the bar has.
    m_sender->setInputText(text);
    VopaChatSendArgs sendArgs;
    sendArgs.message = text;
    vopaSignalDetach(m_sender->zorvSendMessage(sendArgs), "CIF zorvSendMessage", zorvDebugCIF);
    redraw();
}

void VopaChatInterface::onSettingEvent() {
    unfocusTextField();
    VopaChatRoomSettingArgs args;
    args.chatData = m_state->chatData();
    args.imageContents = m_state->_imageContents;
    args.videoContents = m_state->_videoContents;
    args.documentContents = m_state->_documentContents;
    args.isPrivate = m_state->isPrivateRoom();
    QWidget* page = nullptr;
    // The factory's page is used if there is one; an empty hook or a null result leads to the
    // built-in settings page.
    if (const auto& f = settingFactory())
        page = f(args);
    if (!page)
        page = new ChatInterfaceSettingPage(args.chatData, args.imageContents, args.videoContents,
                                            args.documentContents, args.isPrivate);
    if (VopaNavigator* nav = VopaNavigator::of(this)) {
        nav->push(page);
        vopaSignalDetach(afterSettingPage(page), "CIF setting page", zorvDebugCIF);
    } else {
        vopaSignalDetach(showVopaBottomSheet(this, page), "CIF setting page", zorvDebugCIF);
    }
}

// After the settings close, messages are fetched again and the presence is sent anew with the
// plain room code.
QCoro::Task<void> VopaChatInterface::afterSettingPage(QPointer<QWidget> page) {
    QPointer<VopaChatInterface> self(this);
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    m_state->update_recent_chatmessages(0);
    m_state->sendOrvaneSignal(QStringLiteral("CIF onSettingEvent."), std::nullopt);
}

void VopaChatInterface::onBoxEvent() {
    unfocusTextField();
    redraw();
}

void VopaChatInterface::_scrollToBottom() {
    // Index 0 is the newest message, so scrolling to it means going to the bottom. The click does
    // not wait for the movement to end.
    vopaSignalDetach(m_list->scrollTo(0, 0.01, 333, QEasingCurve(QEasingCurve::OutCubic)), "CIF _scrollToBottom",
                     zorvDebugCIF);
}

// ---- search

void VopaChatInterface::updateSearched_chatmessages() {
    zorvDebugCIF(QStringLiteral("About(updateSearched_chatDrivers)"));
    const QString text = m_searchField ? m_searchField->text() : QString();
    // An empty text ends the search: with the hits gone, buildInputArea() returns to the message
    // bar at the next redraw.
    if (text.isEmpty()) {
        _searchedMessages.clear();
        _searchEventsByDay.clear();
        _searchIndex = -1;
        return;
    }
    // The sender's name is supplied through a function, so the search itself needs no access to
    // the user pool.
    _searchedMessages = vopaSearchChatMessages(m_state->messagePool(), text, [this](const ChatMessage& m) {
        return senderOf(m)->userName;
    });
    // Selects the last hit: 5 hits give index 4, and none gives -1, the value for no selection.
    _searchIndex = int(_searchedMessages.size()) - 1;
    _searchEventsByDay = vopaSearchEventsByDay(_searchedMessages);
}

void VopaChatInterface::onScrollToWidget2(const QString& msgCode) {
    // The index is one of the pool as it is now: the list takes a pending redraw first.
    flushRedraw();
    const ChatMessageList& pool = m_state->messagePool();
    // A code that is not in the pool leaves 0, so the list goes to the newest message.
    int index = 0;
    for (qsizetype i = 0; i < pool.size(); ++i)
        if (pool[i] && pool[i]->code == msgCode) {
            index = int(i);
            break;
        }
    m_list->jumpTo(index, 0.01);
}

void VopaChatInterface::searchStep(int delta) {
    if (_searchedMessages.isEmpty())
        return;
    // The result is used as an index right away, so vopaSearchStep() has to return a value from 0
    // to the number of hits minus 1. The empty list, which has no such value, is handled above.
    _searchIndex = vopaSearchStep(_searchIndex, int(_searchedMessages.size()), delta);
    onScrollToWidget2(_searchedMessages[_searchIndex]->code);
    redraw();
}

QCoro::Task<void> VopaChatInterface::_updateDate(QDateTime day) {
    const int a = vopaSearchIndexForDay(_searchEventsByDay, _searchedMessages, day.date());
    // Negative means that the day leads to no message. The current hit is skipped too, which saves
    // a jump and a redraw.
    if (a < 0 || a == _searchIndex)
        co_return;
    // The upper limit keeps the index inside the hit list.
    _searchIndex = std::min(a, int(_searchedMessages.size()) - 1);
    onScrollToWidget2(_searchedMessages[_searchIndex]->code);
    redraw();
}

// Shared by both calendars: it shows the days in _searchEventsByDay, starting at the given date,
// and returns when the sheet is closed. A chosen day goes through _updateDate(), which moves the
// list behind the sheet.
QCoro::Task<void> VopaChatInterface::showCalendar(QDate first) {
    QPointer<VopaChatInterface> self(this);
    auto* calendar = new TableEventsCalendar(
        first, _searchEventsByDay,
        [self](QDateTime day) -> QCoro::Task<void> {
            if (self)
                co_await self->_updateDate(day);
        },
        true);
    calendar->setObjectName(QStringLiteral("chatSearchCalendar"));
    calendar->setFixedHeight(480);
    // The calendar closes the sheet it sits on; as its own context object it also ends the
    // connection when destroyed.
    connect(calendar, &TableEventsCalendar::closed, calendar, [calendar] { vopaCloseCurrentPage(calendar); });
    co_await showVopaBottomSheet(this, calendar);
}

// Browses all messages by day without a search text. For the time of the calendar the whole pool
// serves as the hit list, so _updateDate() works as it does for a search, and everything is reset
// afterwards.
QCoro::Task<void> VopaChatInterface::openDateBrowser() {
    QPointer<VopaChatInterface> self(this);
    const ChatMessageList& pool = m_state->messagePool();
    _highlightSearchHits = false;
    // The last position is the newest message, since the list below is filled from oldest to
    // newest: 50 messages give 49.
    _searchIndex = int(pool.size()) - 1;
    _searchEventsByDay.clear();
    _searchedMessages.clear();
    // Walks the pool backwards because it runs newest first; null entries are skipped, so the
    // later steps can dereference each hit.
    for (auto it = pool.crbegin(); it != pool.crend(); ++it)
        if (*it)
            _searchedMessages << *it;
    _searchEventsByDay = vopaSearchEventsByDay(_searchedMessages);
    co_await showCalendar(QDate::currentDate());
    if (!self)
        co_return;
    // Back to no search. Leaving the pool in the hit list would keep the navigation in the input
    // area and, with the flag raised again, mark the rows.
    _searchIndex = -1;
    _searchEventsByDay.clear();
    _searchedMessages.clear();
    _highlightSearchHits = true;
    redraw();
}

// Unlike openDateBrowser() this keeps the hits, so the calendar offers the days of the current
// search and the counter goes on from the chosen one.
QCoro::Task<void> VopaChatInterface::openHitsCalendar() {
    _highlightSearchHits = true;
    // Today is the starting page unless the current hit has a valid day.
    QDate first = QDate::currentDate();
    if (_searchIndex >= 0 && _searchIndex < _searchedMessages.size()) {
        const QDate d = vopaSearchDayOf(*_searchedMessages[_searchIndex]);
        if (d.isValid())
            first = d;
    }
    co_await showCalendar(first);
}

// ---- the reply strip's photo

QString VopaChatInterface::getUserImageFromChatDriver(const QString& groupcode, const QString& usercode) {
    const RoomMainPtr r = room();
    const auto find = [&]() -> UserPtr {
        for (const UserPtr& u : std::as_const(r->members))
            if (u && u->userCode == usercode)
                return u;
        return nullptr;
    };
    UserPtr u = find();
    if (!u) {
        r->memberSetupCompletion();
        u = find();
    }
    if (!u) {
        u = VOPA_INTERFACE_INSTANCE.PickUserFromPool(groupcode, usercode, true);
        if (!u)
            u = std::make_shared<User>(User::placeholder());
    }
    return u->userimagethumb;
}

QWidget* VopaChatInterface::userProfileThumbImageWidget(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("replyProfileThumb"));
    row->setFixedHeight(48);
    auto* h = new QHBoxLayout(row);
    // Margins of 7 above and below leave 34 of the 48, which is the size of the photo set below.
    h->setContentsMargins(0, 7, 0, 7);
    const QString groupcode = m_state->currentUser() ? m_state->currentUser()->groupCode : QStringLiteral("0");
    const QString url =
        _replyTarget ? getUserImageFromChatDriver(groupcode, _replyTarget->usercode) : QString();
    VopaProfileThumbOptions options;
    options.size = 34;
    h->addWidget(commonProfileThumbImageWidget(url, options, row));
    return row;
}

// ---- drops

void VopaChatInterface::dragEnterEvent(QDragEnterEvent* event) {
    m_dragging = true;
    // Accepting here is what makes Qt deliver the move and drop events that follow.
    event->acceptProposedAction();
    update();
}

void VopaChatInterface::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
    update();
}

void VopaChatInterface::dragLeaveEvent(QDragLeaveEvent*) {
    m_dragging = false;
    update();
}

void VopaChatInterface::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the flag has to be lowered here as well.
    m_dragging = false;
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    // The details are collected only in debug mode, because finding a file's MIME type can mean
    // reading from the file.
    if (DEBUGFLAG) {
        const QMimeDatabase mimes;
        int position = 0;
        for (const QUrl& url : urls) {
            const QString path = url.toLocalFile();
            const QFileInfo info(path);
            zorvDebugCIF(QStringLiteral("_attachmentDropFiles(#") + QString::number(++position) + QStringLiteral(")  ") +
                         path + QLatin1Char(' ') + path.section(QLatin1Char('\\'), -1) +
                         QStringLiteral(" file.lastModified: ") + info.lastModified().toString(Qt::ISODate) +
                         QStringLiteral(" file.length: ") + QString::number(info.size()) + QStringLiteral(" mimeType: ") +
                         mimes.mimeTypeForFile(info).name() + QLatin1Char(' '));
        }
    }
    // The paths are taken out of the event now: its MIME data is only good during this handler,
    // while the attaching runs on after it.
    vopaSignalDetach(m_attachments->_attachmentDropFiles(vopaLocalPathsOf(urls)), "CIF _attachmentDropFiles",
                     zorvDebugCIF);
    event->acceptProposedAction();
    redraw();
}
