/*
 * Shows one schedule as a card and carries out the actions a user can take on it. Static rules
 * turn a schedule into colours, sheet entries, links and payloads; build() creates the card's
 * widgets from them, and paintEvent draws the frame behind. State changes such as a tap, an edit
 * or a new minute lead back to build(), which starts over from the shared schedule object.
 * Gestures open the action sheet, whose chosen text runSheetEntry maps to registering, copying,
 * maps, sharing or jumping to the message.
 */
#include "schedule_service/widgets/vopaScheduleItem.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_user.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_haptics.h"
#include "platform/vopa_phone_facilities.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_simple_dialog.h"
#include "schedule_service/scheduleCalendarService.h"
#include "schedule_service/scheduleEditScreen.h"
#include "schedule_service/util/generateICSContent.h"
#include "schedule_service/widgets/commonWidget_for_VopaSchedule_pill.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

const QColor kPinkAccent(0xFF, 0x40, 0x81);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kIndigoAccent(0x53, 0x6D, 0xFE);
const QColor kPurpleAccent(0xE0, 0x40, 0xFB);
const QColor kLightGrey(0xD3, 0xD3, 0xD3);
const QColor kRed(0xF4, 0x43, 0x36);

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

// A schedule that is today's but already over does not count, so it gets the past look without the
// blue frame or shadow.
bool todayActive(const VopaSchedule& s) { return s._checkIsTodaySchedule() && !s.checkPastSchedule(); }

QUrl linkWithQuery(const QString& base, const QString& key, const QString& value) {
    QUrl url(base);
    QUrlQuery query;
    // Percent-encoded as a URI component, so "&", "?" and "#" stay inside the value.
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

// Plain text format keeps markup typed into a title or description from being rendered; it shows
// as the characters themselves.
QLabel* line(const QString& name, const QString& text, int px, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(vopaFont(px, weight));
    return l;
}

} // namespace

// ---- rules ----

double _VopaScheduleItemState::nearness(const VopaSchedule& s) {
    // An upcoming schedule is measured to its start, any other to its end. A missing count, zero
    // or a negative one is taken as 1 day, which also avoids dividing by zero. One day gives 1.0,
    // cut to 0.5; 4 days give 0.25; 20 days give 0.05, raised to 0.1.
    const std::optional<int> days = s._checkIsUpcomingSchedule() ? s.daysUntilStart() : s.daysUntilEnd();
    const int d = days.value_or(1);
    return std::clamp(1.0 / std::max(d, 1), 0.1, 0.5);
}

// The first matching case sets the fill: past, then active today, then upcoming, then the rest.
// The last two halve the nearness, so their alpha lies between 0.05 and 0.25; a start 4 days away
// gives 0.125.
VopaScheduleCardLook _VopaScheduleItemState::look(const VopaSchedule& s, bool highlight) {
    VopaScheduleCardLook look;
    const bool past = s.checkPastSchedule();
    const bool today = todayActive(s);
    const double u = nearness(s);
    look.opacity = past ? 0.5 : 1.0;
    look.struckThrough = past;
    if (past)
        look.fill = withAlpha(kPinkAccent, 0.05);
    else if (today)
        look.fill = withAlpha(kBlue, 0.15);
    else if (s._checkIsUpcomingSchedule())
        look.fill = withAlpha(kIndigoAccent, u * 0.5);
    else
        look.fill = withAlpha(kPurpleAccent, u * 0.5);
    // A schedule without an id gets the red border ahead of the other cases, even when it is
    // today's and highlighted.
    if (!s.id)
        look.border = kRed;
    else if (today && highlight)
        look.border = kBlue;
    else
        look.border = withAlpha(kLightGrey, 0.35);
    look.borderWidth = today ? 2 : 1;
    look.shadow = today;
    return look;
}

// The returned texts are both the button labels and the keys that runSheetEntry compares, so a
// changed wording must be changed in both places. A schedule with neither a parent code nor a
// place gives an empty list, and the sheet then shows only its cancel button.
QStringList _VopaScheduleItemState::sheetEntries(const VopaSchedule& s) {
    const bool message = s.parentCode.has_value();
    const bool place = s.location && !s.location->isEmpty();
    QStringList out;
    if (message)
        out << QStringLiteral("일정 등록하기");
    if (place)
        out << QStringLiteral("장소 복사하기") << QStringLiteral("지도에서 보기");
    if (message)
        out << QStringLiteral("내용 공유하기") << QStringLiteral("메시지 보기");
    return out;
}

// Lists candidates without checking that they can be opened; showCalendarAppSelector filters them.
// The web entry is added only when the settings name a host, so the list holds three or four
// links.
QList<QPair<QString, QUrl>> _VopaScheduleItemState::mapLinks(const QString& location) {
    QList<QPair<QString, QUrl>> out{
        {QStringLiteral("T맵"), linkWithQuery(QStringLiteral("tmap://search"), QStringLiteral("name"), location)},
        {QStringLiteral("카카오맵"), linkWithQuery(QStringLiteral("kakaomap://search"), QStringLiteral("q"), location)},
        {QStringLiteral("네이버 지도"), linkWithQuery(QStringLiteral("nmap://search"), QStringLiteral("query"), location)},
    };
    const QString host = VopaSettings::instance().mapWebHost;
    if (!host.isEmpty()) {
        QUrl web;
        web.setScheme(QStringLiteral("https"));
        web.setHost(host);
        web.setPath(QStringLiteral("/maps/search/"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(location)));
        web.setQuery(query);
        if (web.isValid())
            out.append({QStringLiteral("구글지도"), web});
    }
    return out;
}

// No room, or a room of group "0", gives an empty text, and build() then leaves out the whole
// header row with its thumbnail. An override name wins over the displayed room name. On the home
// list, group "A" and room "B" give "A | B".
QString _VopaScheduleItemState::headerText(VopaAppBarType kind, const GroupMain* group, const RoomMain* room) {
    if (!room || room->groupCode == QLatin1String("0"))
        return {};
    QString text;
    if (group)
        text = group->groupName;
    const QString roomTitle = !room->overrideRoomName.isEmpty() ? room->overrideRoomName : room->displayRoomName;
    if (!roomTitle.isEmpty()) {
        if (kind == VopaAppBarType::grouplist_home)
            text += QStringLiteral(" | ");
        text += roomTitle;
    }
    return text;
}

// Builds the JSON text that goToMessage hands to the notification provider to reach the message.
// It gives none when either code is missing or the room cannot be found among the chat data.
std::optional<QString> _VopaScheduleItemState::messagePayload(const VopaSchedule& s) {
    if (!s.originCode || !s.parentCode)
        return std::nullopt;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const VopaChatDataPtr chat = central.getChatDataByRoomCode(QString::number(*s.originCode));
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room)
        return std::nullopt;
    // This group code is used only for rooms of private type "1"; other rooms carry their own.
    // Without a user, or with group "0", the first of the user's groups stands in, and "0" remains
    // if there is none.
    QString groupCode = central.currentUser ? central.currentUser->groupCode : QStringLiteral("0");
    if (groupCode == QLatin1String("0") && !central.userGroups.isEmpty())
        groupCode = central.userGroups.first().groupCode;
    nlohmann::ordered_json payload;
    payload["click_action"] = "";
    payload["groupCode"] = (room->privateType == QLatin1String("1") ? groupCode : room->groupCode).toStdString();
    payload["roomCode"] = room->roomCode.toStdString();
    payload["msgType"] = "instant";
    payload["msgCode"] = QString::number(*s.parentCode).toStdString();
    payload["pageRoute"] = "";
    payload["analytics_label"] = "";
    return QString::fromStdString(payload.dump(-1, ' ', false));
}

// Whole minutes from now to the nearer of start and end, in either direction. Started 90 minutes
// ago and ending in 30 gives 30; a distance of 90 seconds gives 1. It appears only in the debug
// title.
qint64 _VopaScheduleItemState::util_computeDuration(const VopaSchedule& s) {
    const qint64 now = VopaClock::instance().nowMs();
    qint64 ms = std::llabs(s.start.value.toMSecsSinceEpoch() - now);
    if (s.end)
        ms = std::min(ms, std::llabs(s.end->value.toMSecsSinceEpoch() - now));
    return ms / 60000;
}

// ---- action sheet ----

VopaScheduleActionSheet::VopaScheduleActionSheet(const QStringList& entries, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("vopaScheduleActionSheet"));
    setModal(true);
    // The sheet deletes itself once it is closed, which is why lastSheet is a QPointer that turns
    // null by itself.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setStyleSheet(QStringLiteral(
        "QDialog#vopaScheduleActionSheet{background:transparent;}"
        "QWidget#sheetGroup{background:#F7F7F8;border-radius:14px;}"
        "QPushButton{border:none;background:transparent;color:#1E88E5;padding:14px;}"
        "QPushButton#sheetCancel{background:white;border-radius:14px;font-weight:600;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("sheetGroup"));
    group->setAttribute(Qt::WA_StyledBackground, true);
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const QString& entry : entries) {
        auto* b = new QPushButton(entry, group);
        b->setObjectName(QStringLiteral("sheetEntry"));
        b->setFont(vopaFont(17));
        connect(b, &QPushButton::clicked, this, [this, entry] {
            // Must be set before accept(), because the listener on finished reads it. Cancelling
            // leaves it unset, and nothing is run.
            chosen = entry;
            accept();
        });
        rows->addWidget(b);
    }
    group->setVisible(!entries.isEmpty());
    column->addWidget(group);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    cancel->setFont(vopaFont(17, 600));
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(cancel);
}

void VopaScheduleActionSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The position is worked out from the window of the parent, not from the card itself. Without
    // a parent the dialog stays where Qt puts it and does not slide.
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host)
        return;
    const int w = std::min(host->width(), 520);
    resize(w, sizeHint().height());
    const QPoint origin = host->mapToGlobal(QPoint(0, 0));
    // Centred across the window with its lower edge on the window's lower edge. A window 900 wide
    // gives a sheet 520 wide, 190 from the left.
    const QPoint rest(origin.x() + (host->width() - w) / 2, origin.y() + host->height() - height());
    // Slides up from the bottom edge.
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(200);
    slide->setStartValue(QPoint(rest.x(), origin.y() + host->height()));
    slide->setEndValue(rest);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- card ----

QPointer<VopaScheduleActionSheet> VopaScheduleItem::lastSheet;

// The schedule must not be null: it is read here and in every build. The context is the widget
// that dialogs, the edit screen and the calendar service are opened on; the card itself stands in
// when the context is gone.
VopaScheduleItem::VopaScheduleItem(QWidget* context, VopaSchedulePtr schedule, VopaAppBarType kind,
                                   std::function<void(bool)> onSelected, bool bounce, bool highlight, bool selected,
                                   bool isPastSchedule, QWidget* parent)
    : QWidget(parent), m_context(context), m_schedule(std::move(schedule)), m_kind(kind),
      m_onSelected(std::move(onSelected)), m_bounceOn(bounce), m_highlight(highlight), m_selected(selected),
      m_isPastSchedule(isPastSchedule) {
    setObjectName(QStringLiteral("VopaScheduleItem"));
    setAttribute(Qt::WA_Hover, true);
    // The card paints its own tinted frame: whatever ground the list sets must not cover it.
    setStyleSheet(QStringLiteral("QLabel, QWidget#scheduleCardContent{background:transparent;}"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("scheduleCardContent"));
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_content);

    _ticker = new QTimer(this);
    _ticker->setSingleShot(true);
    connect(_ticker, &QTimer::timeout, this, &VopaScheduleItem::onMinute);
    m_lastMinute = VopaClock::instance().now().time().minute();
    // Only a card that is today's when it is made starts the ticker; after that onMinute arms it
    // again each time.
    if (m_schedule->_checkIsTodaySchedule())
        scheduleNextMinute();

    m_bounce = new QVariantAnimation(this);
    m_bounce->setDuration(600);
    m_bounce->setEasingCurve(QEasingCurve::OutBounce);
    // Only the end is fixed here. The start depends on the card's height, which showEvent reads
    // when the card first appears.
    m_bounce->setEndValue(0.0);
    connect(m_bounce, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_content->move(0, int(std::lround(v.toDouble())));
    });

    // One timer tells a tap from a long press: if it fires after 500 ms the sheet opens, and if
    // the release comes first the timer is stopped and the release may count as a tap.
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(500);
    connect(m_longPress, &QTimer::timeout, this, &VopaScheduleItem::showLocationActionSheet);
    build();
}

// Qt deletes the child widgets after this body has run, so the animation is stopped first and
// cannot move content that no longer exists.
VopaScheduleItem::~VopaScheduleItem() {
    _ticker->stop();
    m_bounce->stop();
}

bool VopaScheduleItem::tickerRunning() const { return _ticker->isActive(); }

void VopaScheduleItem::scheduleNextMinute() {
    // Wakes at the next wall-clock minute of the clock; no polling in between.
    const QDateTime now = VopaClock::instance().now();
    // At 42.3 seconds past the minute this is 42300, so the timer is set to 17700 ms.
    const int msIntoMinute = now.time().second() * 1000 + now.time().msec();
    _ticker->start(std::max(1, 60000 - msIntoMinute));
}

void VopaScheduleItem::onMinute() {
    const int minute = VopaClock::instance().now().time().minute();
    // A timer that fires slightly early still sees the old minute. It then rebuilds nothing and is
    // armed again for the short time left.
    if (minute != m_lastMinute) {
        m_lastMinute = minute;
        _update();
    }
    scheduleNextMinute();
}

void VopaScheduleItem::_update() {
    // A hidden card skips the work, while the ticker goes on; it catches up at the first new
    // minute in which it is visible.
    if (!isVisible())
        return;
    // The tag is stored before build() runs, since build() prefers the stored tag over working one
    // out.
    m_tag = buildScheduleTag(*m_schedule);
    m_cachedTag = m_tag ? m_tag->text : QString();
    build();
}

void VopaScheduleItem::build() {
    // The old widgets are deleted at once, so no pointer to them may be kept across a call. The
    // old layout has to go too, because a widget that still has a layout does not accept a new
    // one.
    qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete m_content->layout();
    // The pill was a child of the content and has just been deleted with it.
    m_tagPill = nullptr;
    const VopaSchedule& s = *m_schedule;
    const VopaScheduleCardLook look = _VopaScheduleItemState::look(s, m_highlight);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;

    const GroupMain* group = nullptr;
    if (m_kind == VopaAppBarType::grouplist_home && s.groupCode)
        for (const GroupMain& g : std::as_const(central.userGroups))
            if (g.groupCode == *s.groupCode) {
                // Points into the provider's own list, so it is good only within this call and
                // must not be stored.
                group = &g;
                break;
            }
    RoomMainPtr room;
    // The room is looked up only for these two kinds. For other kinds it stays null, headerText
    // returns nothing and the card has no header.
    if ((m_kind == VopaAppBarType::grouplist_home || m_kind == VopaAppBarType::chatList) && s.groupCode && s.originCode)
        for (const VopaChatDataPtr& chat : central.getChatDataByGroupCode(*s.groupCode))
            if (RoomMainPtr r = chat->getRoomInfo(); r && r->roomCode == QString::number(*s.originCode)) {
                room = r;
                break;
            }

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(2);
    const QString header = _VopaScheduleItemState::headerText(m_kind, group, room.get());
    if (!header.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        if (group) {
            VopaProfileThumbOptions thumb;
            thumb.scale = 0.8;
            row->addWidget(commonProfileThumbImageWidget(group->groupImageThumb, thumb, m_content));
        }
        QLabel* h = line(QStringLiteral("scheduleHeader"), header, 12, 600, m_content);
        h->setStyleSheet(QStringLiteral("color:#1E88E5;"));
        row->addWidget(h, 1);
        column->addLayout(row);
    }
    if (m_kind != VopaAppBarType::chat_room)
        column->addSpacing(3);

    QString titleText = s.title;
    if (DEBUGFLAG)
        titleText += QStringLiteral(" (%1)").arg(_VopaScheduleItemState::util_computeDuration(s));
    QLabel* title = line(QStringLiteral("scheduleTitle"), titleText, 15, 600, m_content);
    QFont tf = title->font();
    tf.setStrikeOut(look.struckThrough);
    title->setFont(tf);
    column->addWidget(title);
    if (DEBUGFLAG) {
        QLabel* debug = line(QStringLiteral("scheduleDebug"),
                             QStringLiteral("id:%1 today:%2")
                                 .arg(s.id ? QString::number(*s.id) : QStringLiteral("null"))
                                 .arg(s._checkIsTodaySchedule() ? QStringLiteral("true") : QStringLiteral("false")),
                             11, 400, m_content);
        debug->setStyleSheet(QStringLiteral("color:red;"));
        column->addWidget(debug);
    }
    QLabel* date = line(QStringLiteral("scheduleDate"),
                        (s.end ? QStringLiteral("기간: ") : QStringLiteral("날짜: ")) + formatScheduleSubtitle(s), 12, 400,
                        m_content);
    QFont df = date->font();
    df.setStrikeOut(look.struckThrough);
    date->setFont(df);
    column->addWidget(date);
    if (s.location && !s.location->isEmpty()) {
        auto* place = new QPushButton(QStringLiteral("장소: ") + *s.location, m_content);
        place->setObjectName(QStringLiteral("scheduleLocation"));
        place->setFont(vopaFont(12));
        place->setFlat(true);
        place->setCursor(Qt::PointingHandCursor);
        place->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#1E88E5;text-align:left;padding:0;}"));
        connect(place, &QPushButton::clicked, this, [this] {
            vopaSignalDetach(showCalendarAppSelector(), "map choice", zorvDebugSCHEDULE);
        });
        column->addWidget(place);
    }
    if (s.description && !s.description->isEmpty())
        column->addWidget(line(QStringLiteral("scheduleDescription"), QStringLiteral("설명: ") + *s.description, 12,
                               400, m_content));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    // A selected card shows the check mark in place of the edit button and carries no tag pill.
    // Otherwise the button appears only when isMyCode accepts the schedule's user code.
    if (m_selected) {
        auto* mark = new QLabel(m_content);
        mark->setObjectName(QStringLiteral("scheduleSelectedMark"));
        mark->setPixmap(QIcon(QStringLiteral(":/icons/check_circle_outline.svg")).pixmap(24, 24));
        bottom->addWidget(mark);
    } else if (isMyCode(s.userCode)) {
        auto* edit = new QToolButton(m_content);
        edit->setObjectName(QStringLiteral("scheduleEdit"));
        edit->setAccessibleName(QStringLiteral("일정 편집하기"));
        edit->setIcon(QIcon(QStringLiteral(":/icons/edit.svg")));
        edit->setIconSize(QSize(18, 18));
        edit->setFixedSize(32, 32);
        edit->setCursor(Qt::PointingHandCursor);
        edit->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:16px;background:#EEF2F7;}"));
        connect(edit, &QToolButton::clicked, this, [this] {
            vopaSignalDetach(_editSchedule(), "schedule edit", zorvDebugSCHEDULE);
        });
        bottom->addWidget(edit);
    }
    column->addLayout(bottom);

    if (!m_selected) {
        // Before _update has stored a tag, the cached text is empty and the tag is worked out
        // here. Later builds use the stored one until the next update.
        const std::optional<VopaScheduleTag> tag = m_cachedTag.isEmpty() ? buildScheduleTag(s) : m_tag;
        if (tag)
            m_tagPill = buildTagTextWidget(tag->text, QColor::fromRgba(tag->color), m_content);
    }

    if (look.opacity < 1.0) {
        // The widget owns its effect and deletes the previous one when a new one is set, so
        // repeated builds do not pile up effects. Setting null brings a card back to full opacity.
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(look.opacity);
        setGraphicsEffect(fade);
    } else {
        setGraphicsEffect(nullptr);
    }
    update();
}

void VopaScheduleItem::paintEvent(QPaintEvent*) {
    const VopaScheduleCardLook look = currentLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame is inset from the widget's edges to leave room for the shadow, with the most room
    // at the bottom, where the shadow reaches furthest.
    const QRectF frame = QRectF(rect()).adjusted(4, 3, -4, -5);
    if (look.shadow) {
        // A soft blue shadow: a few widening translucent outlines under the card.
        for (int i = 4; i >= 1; --i) {
            // For i = 4 the outline extends 3.5 to each side, 1.5 above and 5.5 below, with radius
            // 16. The layers overlap, so the blue is strongest close to the card.
            QPainterPath shade;
            shade.addRoundedRect(frame.adjusted(-i + 0.5, -i + 2.5, i - 0.5, i + 1.5), 12 + i, 12 + i);
            p.fillPath(shade, withAlpha(kBlue, 0.05));
        }
    }
    QPainterPath path;
    path.addRoundedRect(frame, 12, 12);
    // The tint is translucent, so white goes under it; otherwise the list's ground would change
    // the colour.
    p.fillPath(path, Qt::white);
    p.fillPath(path, look.fill);
    p.setPen(QPen(look.border, look.borderWidth));
    p.drawPath(path);
}

void VopaScheduleItem::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The bounce belongs to the first showing only; hiding and showing the card again does not
    // replay it.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (m_bounceOn) {
        // After the first frame, from 35 % of the card's height to rest.
        m_bounce->setStartValue(height() * 0.35);
        // Moved before the animation starts, so the first frame does not show the content at rest
        // and then jump. A card 100 high begins 35 lower.
        m_content->move(0, int(height() * 0.35));
        QTimer::singleShot(0, this, [this] { m_bounce->start(); });
    }
}

void VopaScheduleItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Puts the content back at the top, except while the bounce runs or is still waiting for the
    // first showing, when this would disturb its offset.
    if (m_bounce->state() != QAbstractAnimation::Running && !(m_bounceOn && !m_shownOnce))
        m_content->move(0, 0);
}

void VopaScheduleItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_longPress->start();
    QWidget::mousePressEvent(event);
}

void VopaScheduleItem::mouseReleaseEvent(QMouseEvent* event) {
    // Has to be read before the timer is stopped. False means the long press already fired or a
    // double click stopped it, so the release is not a tap.
    const bool wasPressed = m_longPress->isActive();
    m_longPress->stop();
    if (event->button() == Qt::LeftButton && wasPressed && vopaIsPhonePlatform()) {
        m_selected = true;
        if (m_onSelected)
            m_onSelected(true);
        build();
    }
    QWidget::mouseReleaseEvent(event);
}

void VopaScheduleItem::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so the timer is not started again and the
    // release that follows selects nothing.
    m_longPress->stop();
    if (event->button() == Qt::LeftButton)
        showLocationActionSheet();
}

void VopaScheduleItem::contextMenuEvent(QContextMenuEvent* event) {
    // On phones the event is left alone, since the long press opens the sheet there.
    if (!vopaIsPhonePlatform()) {
        event->accept();
        showLocationActionSheet();
    }
}

void VopaScheduleItem::showLocationActionSheet() {
    VopaHaptics::instance().impact(VopaHaptics::Impact::light);
    auto* sheet = new VopaScheduleActionSheet(_VopaScheduleItemState::sheetEntries(*m_schedule), this);
    lastSheet = sheet;
    // The sheet is opened without blocking, and its answer arrives later through finished; the
    // guard covers a card that has gone by then.
    QPointer<VopaScheduleItem> self(this);
    connect(sheet, &QDialog::finished, this, [self, sheet](int) {
        if (self && sheet->chosen)
            self->runSheetEntry(*sheet->chosen);
    });
    sheet->open();
}

// Compares the text with the labels from sheetEntries; a text that matches none does nothing.
void VopaScheduleItem::runSheetEntry(const QString& entry) {
    const VopaSchedule& s = *m_schedule;
    if (entry == QStringLiteral("일정 등록하기")) {
        if (vopaIsPhonePlatform()) {
            if (m_onSelected)
                m_onSelected(m_selected);
            m_selected = true;
            build();
        }
        _registerSelectedSchedules();
    } else if (entry == QStringLiteral("장소 복사하기")) {
        const QString place = s.location.value_or(QString());
        QGuiApplication::clipboard()->setText(place);
        const QString text = place + QStringLiteral(" 장소를 복사했습니다.");
        if (vopaIsPhonePlatform())
            toastInfo(text, VopaToastGravity::top);
        else
            showVopaSnackMessage(this, text);
    } else if (entry == QStringLiteral("지도에서 보기")) {
        vopaSignalDetach(showCalendarAppSelector(), "map choice", zorvDebugSCHEDULE);
    } else if (entry == QStringLiteral("내용 공유하기")) {
        const QString message = s.toShareMessage();
        zorvDebugSCHEDULE(message);
        VopaPhoneFacilities::instance().shareText(message);
    } else if (entry == QStringLiteral("메시지 보기")) {
        goToMessage();
    }
}

void VopaScheduleItem::goToMessage() {
    const VopaSchedule& s = *m_schedule;
    // If the open chat is this schedule's room, scrolling to the message is enough. Otherwise the
    // notification route is taken, and nothing happens when no payload can be built.
    VopaChatInterfaceState* open = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState();
    if (open && s.originCode && s.parentCode && open->openRoomCode() == QString::number(*s.originCode)) {
        open->onScrollToWidget(QString::number(*s.parentCode));
        // The schedule list under the sheet closes too.
        vopaCloseCurrentPage(this);
        return;
    }
    if (const std::optional<QString> payload = _VopaScheduleItemState::messagePayload(s))
        vopaSignalDetach(VOPA_NOTIFICATION_INSTANCE.moveToCIF(*payload), "moveToCIF", zorvDebugSCHEDULE);
}

// Offers map applications for the schedule's place, whatever its name suggests. The list of links
// is a local of the coroutine and no member is read after the wait, so the answer can be handled
// even if the card has gone.
QCoro::Task<void> VopaScheduleItem::showCalendarAppSelector() {
    QPointer<VopaScheduleItem> self(this);
    QPointer<QObject> context(m_context ? static_cast<QObject*>(m_context.data()) : this);
    QList<QPair<QString, QUrl>> offered;
    for (const auto& link : _VopaScheduleItemState::mapLinks(m_schedule->location.value_or(QString())))
        if (VopaPhoneFacilities::instance().canLaunchUrl(link.second))
            offered << link;
    QStringList labels;
    // Labels follow the order of the offered links, so the chosen index picks the right link;
    // filtering one list alone would break that.
    for (const auto& link : offered)
        labels << link.first;
    const std::optional<int> chosen =
        co_await VopaSimpleDialogHost::instance().choose(context, QStringLiteral("지도앱 선택"), labels);
    if (chosen && *chosen >= 0 && *chosen < offered.size())
        VopaPhoneFacilities::instance().launchUrlExternal(offered.at(*chosen).second);
    Q_UNUSED(self);
}

void VopaScheduleItem::_registerSelectedSchedules() {
    const VopaSchedule& s = *m_schedule;
    // Phones hand this one schedule to the calendar service; the desktop writes a calendar file
    // and opens it.
    if (vopaIsPhonePlatform()) {
        VopaScheduleCalendarService::registerSchedules(m_context ? m_context.data() : this, {m_schedule});
        return;
    }
    zorvDebugSCHEDULE(QStringLiteral("DESKTOP: 스케쥴 등록 프로세스 실행"));
    const QString ics = generateICSContent(s.title, s.start.value,
                                           s.end ? std::optional<QDateTime>(s.end->value) : std::nullopt, s.location,
                                           s.description);
    vopaSignalDetach(saveAndOpenICS(ics), "saveAndOpenICS", zorvDebugSCHEDULE);
}

QCoro::Task<void> VopaScheduleItem::_editSchedule() {
    QPointer<VopaScheduleItem> self(this);
    // Keeps a pointer of its own, because the card may be deleted while the edit screen is open;
    // the edit can then still be stored.
    const VopaSchedulePtr mine = m_schedule;
    const VopaSchedulePtr returned = co_await VopaaScheduleEditScreen::open(m_context ? m_context.data() : this, mine);
    // The replace handler swaps invalid UTF-8 for a substitute character, where the default would
    // throw in the middle of logging.
    zorvDebugSCHEDULE(returned ? QString::fromStdString(returned->toJson().dump(-1, ' ', false,
                                                                               nlohmann::ordered_json::error_handler_t::replace))
                               : QStringLiteral("null"));
    // Copies the result into the existing object, so other holders of the same schedule see the
    // edit. Nothing is copied when the screen returned none or the very same object.
    if (returned && returned != mine)
        mine->setData(*returned);
    // Runs after setData, since build() reads the schedule anew; the guard is tested first because
    // the card may no longer exist.
    if (self && self->isVisible())
        self->build();
}
