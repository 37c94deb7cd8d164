/*
 * Shows the emoji reactions on a chat message and lets the signed-in user give or withdraw them.
 * The records live in EMOTION_INTERFACE_INSTANCE; a filtered summary of them is kept in the
 * bubble's state as emotionSummary, which the menu row, the bar and the sheet all read. A tap in
 * the menu row goes to vopaPostEmotion, a tap on the bar's pill opens the sheet, and the close
 * button on an own row there leads to vopaWithdrawEmotion. When the store signals a change, the
 * bar takes the summary again and asks the bubble for a new layout if its height differs. Requests
 * run as detached coroutines, so widgets used after a co_await are held by QPointer and tested
 * first.
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_emotion.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_haptics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using Json = nlohmann::ordered_json;

namespace {

// The reaction list and vopaIsCheckReaction share this constant, so the entry in the list and the
// test for the drawn icon cannot drift apart.
const QString kCheck = QString::fromUtf8("✅");

// Falls back to "0" when nobody is signed in, so callers can compare and send the code without
// testing for a null user.
QString myCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userCode : QStringLiteral("0");
}

// Null while no room state exists, so callers test the result before using it.
VopaChatInterfaceState* openRoom() { return VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState(); }

// The check mark on a filled green circle.
void drawCheckIcon(QPainter& p, const QRectF& r) {
    // The bar goes on drawing chip text with the same painter, so pen, brush and render hint are
    // put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0xB8, 0x5C));
    p.drawEllipse(r);
    QPainterPath check;
    // The three points are fractions of the rectangle, so the mark scales with the icon. At 24 px
    // it runs from (6.5, 12.5) down to (10.6, 16.6) and up to (18, 8.4).
    check.moveTo(r.left() + r.width() * 0.27, r.top() + r.height() * 0.52);
    check.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.69);
    check.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.35);
    // The stroke is 12 % of the width but at least 1.5 px: the 14 px chip icon gets about 1.7 and
    // the 24 px button icon about 2.9.
    p.setPen(QPen(Qt::white, std::max(1.5, r.width() * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
    p.restore();
}

QString recordsText(const QList<Emotion>& records) {
    Json list = Json::array();
    for (const Emotion& e : records)
        list.push_back(e.toJson());
    return QString::fromStdString(list.dump(-1, ' ', false));
}

// After a change from this bubble: the other members hear of it through the open room's task.
void tellOpenRoom() {
    if (VopaChatInterfaceState* room = openRoom()) {
        room->sendEmotionUpdateTask();
        room->refresh();
    }
}

// Does nothing on platforms other than phones, so callers need no check of their own.
void mediumHaptic() {
    if (vopaIsPhonePlatform())
        VopaHaptics::instance().impact(VopaHaptics::Impact::medium);
}

// Also the step from one row of chips to the next, so wrapped rows touch without a gap between
// them.
constexpr double kChipHeight = 22;
constexpr double kChipGap = 4;
// Free space at the left and right end inside the pill; chips() starts each row after it and
// pillWidth() adds it again at the right.
constexpr double kPillPad = 6;
constexpr int kChipFont = 14;

} // namespace

// ---- the six reactions

const QList<VopaReaction>& vopaReactions() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The order here is the order of the buttons in the menu row.
    static const QList<VopaReaction> list = {
        {QString::fromUtf8("❤️"), QStringLiteral("사랑해")},   {QString::fromUtf8("👍"), QStringLiteral("멋져요")},
        {kCheck, QStringLiteral("확인")},                       {QString::fromUtf8("😆"), QStringLiteral("재밌어요")},
        {QString::fromUtf8("😲"), QStringLiteral("놀랐어요")}, {QString::fromUtf8("😢"), QStringLiteral("슬퍼요")},
    };
    return list;
}

bool vopaIsCheckReaction(const QString& expression) { return expression == kCheck; }

QString vopaEmotionInfo(const QString& expression) {
    Json list = Json::array();
    list.push_back(Json{{"expression", expression.toStdString()}});
    return QString::fromStdString(list.dump(-1, ' ', false));
}

QFont vopaEmojiFont(int pixelSize) {
    QFont f;
    // Names in order of preference: both spellings of the emoji font come before the text font.
    f.setFamilies({QStringLiteral("NotoColorEmoji"), QStringLiteral("Noto Color Emoji"), QStringLiteral("NanumGothic")});
    f.setPixelSize(pixelSize);
    return f;
}

// ---- summaries

QList<EmotionGroup> vopaEmotionSummary(const ChatMessage& message) {
    // Works on a local list, so dropping groups below leaves the store's own data as it was.
    QList<EmotionGroup> groups = EMOTION_INTERFACE_INSTANCE.getSummaryForMSG(message.roomcode, message.code);
    // The remaining groups keep their order: with ❤️ from two users, 👍 from none and 😢 from one,
    // the result is ❤️, 😢. Later code relies on this, since a non-empty list means there is
    // something to draw.
    groups.erase(std::remove_if(groups.begin(), groups.end(), [](const EmotionGroup& g) { return g.usercodes.isEmpty(); }),
                 groups.end());
    return groups;
}

bool hasEmotion(const QList<EmotionGroup>& summary, const QString& expression, const QString& usercode) {
    // Both tests must hold for the same group; the user having reacted with another expression
    // does not count.
    return std::any_of(summary.begin(), summary.end(), [&](const EmotionGroup& g) {
        return g.expression == expression && g.usercodes.contains(usercode);
    });
}

QString vopaEmotionChipText(const EmotionGroup& group) {
    const QString count = QString::number(group.count());
    // The ✅ itself is left out because paintEvent draws it as an icon and chips() adds its 16 px
    // separately. A single ✅ therefore has an empty text, which both of them test for before
    // measuring or drawing.
    if (vopaIsCheckReaction(group.expression))
        return group.count() >= 2 ? QLatin1Char(' ') + count + QLatin1Char(' ') : QString();
    return group.count() >= 2 ? group.expression + count + QLatin1Char(' ') : group.expression;
}

QString vopaEmotionHeaderCount(const EmotionGroup& group) {
    // Two users already give "2명". An empty result tells the sheet header to show the expression
    // alone.
    return group.count() > 1 ? QString::number(group.count()) + QStringLiteral("명") : QString();
}

std::optional<QString> vopaOwnEmotionCode(const ChatMessage& message, const QString& expression,
                                          const QString& usercode) {
    // The newest live record wins when the pool holds more than one.
    std::optional<QString> code;
    // There is no break on purpose: a later match overwrites an earlier one, so the last match in
    // the store's list order is returned.
    for (const Emotion& e : EMOTION_INTERFACE_INSTANCE.getList(message.roomcode, message.code))
        if (e.usercode == usercode && e.expressions().contains(expression))
            code = e.emotioncode;
    return code;
}

// ---- posting and withdrawing

QCoro::Task<std::optional<QList<Emotion>>> vopaPostEmotion(QPointer<VopaChatBubble> bubble, ChatMessagePtr message,
                                                            QString expression) {
    if (!message)
        co_return std::nullopt;
    // The arguments are named locals, so they live in the coroutine frame for as long as the
    // request is suspended.
    const QString method = QStringLiteral("insert");
    const QString me = myCode();
    const QString code = message->code;
    const QString info = vopaEmotionInfo(expression);
    const QString room = message->roomcode;
    const std::optional<QList<Emotion>> answer =
        co_await EMOTION_INTERFACE_INSTANCE.setEmotionAsList(method, me, code, info, room);
    // Comes before the answer is checked, so the phone responds once the request has returned,
    // whatever it brought. Withdrawing gives the haptic only after a non-empty answer.
    mediumHaptic();
    if (!answer || answer->isEmpty())
        co_return answer;
    // The bubble may have been destroyed while the request ran. The log entry and the room's
    // update below do not depend on it.
    if (bubble)
        bubble->state().emotionSummary = vopaEmotionSummary(*message);
    zorvDebugCIF(QStringLiteral("setEmotion: ") + recordsText(*answer));
    tellOpenRoom();
    co_return answer;
}

QCoro::Task<bool> vopaWithdrawEmotion(ChatMessagePtr message, QString expression) {
    if (!message)
        co_return false;
    const QString me = myCode();
    // The "modify" request needs the code of the one record to withdraw, so it is looked up in the
    // store before anything is sent.
    const std::optional<QString> own = vopaOwnEmotionCode(*message, expression, me);
    // Without an own record no request goes out. The false result also leaves an open sheet as it
    // is.
    if (!own) {
        zorvDebugCIF(QStringLiteral("withdraw: no own reaction ") + expression + QStringLiteral(" on ") + message->code);
        co_return false;
    }
    const QString method = QStringLiteral("modify");
    const QString code = message->code;
    const QString info = vopaEmotionInfo(expression);
    const QString room = message->roomcode;
    const QString del = QStringLiteral("Y");
    const QString emotioncode = *own;
    const std::optional<QList<Emotion>> answer =
        co_await EMOTION_INTERFACE_INSTANCE.setEmotionAsList(method, me, code, info, room, del, emotioncode);
    if (!answer || answer->isEmpty())
        co_return false;
    mediumHaptic();
    // The bubble's summary is not retaken here as it is after posting; a bar picks the change up
    // through the store's changed signal.
    tellOpenRoom();
    co_return true;
}

// ---- the button and the menu row

VopaEmojiButton::VopaEmojiButton(QString expression, QWidget* parent)
    : QAbstractButton(parent), m_expression(std::move(expression)) {
    setObjectName(QStringLiteral("emojiButton"));
    // The button paints its emoji itself and has no text, so the expression is given to assistive
    // technology as its name.
    setAccessibleName(m_expression);
    setCursor(Qt::PointingHandCursor);
    // A click on a reaction leaves the keyboard focus with the widget that had it.
    setFocusPolicy(Qt::NoFocus);
}

void VopaEmojiButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.2);
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    if (vopaIsCheckReaction(m_expression)) {
        // The icon is centred at the size of the 24 px emoji font used below, so ✅ looks as large
        // as its neighbours; in a 40 px button it starts 8 px in.
        const double side = 24;
        drawCheckIcon(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
        return;
    }
    p.setFont(vopaEmojiFont(24));
    p.drawText(rect(), Qt::AlignCenter, m_expression);
}

QWidget* buildEmojiButton(const QString& expression, std::function<void()> onTap, QWidget* parent, bool enabled) {
    auto* b = new VopaEmojiButton(expression, parent);
    b->setEnabled(enabled);
    // A disabled button or an empty handler gets no connection at all. With the button as context
    // object the connection ends together with it.
    if (enabled && onTap)
        QObject::connect(b, &QAbstractButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}

QWidget* buildPopupEmotionItem(VopaChatBubble& bubble, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("emotionMenuRow"));
    row->setMinimumWidth(192);
    row->setFixedHeight(48);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 4, 8, 4);
    h->setSpacing(0);
    // User and summary are read once, while the row is built; a reaction that arrives while the
    // menu is open does not change the buttons.
    const QString me = myCode();
    const ChatMessagePtr message = bubble.state().inputs().message;
    // The bubble can go away while the menu is open. The message is captured separately, so
    // posting still works with an empty bubble pointer, as vopaPostEmotion allows.
    QPointer<VopaChatBubble> target(&bubble);
    for (const VopaReaction& r : vopaReactions()) {
        if (hasEmotion(bubble.state().emotionSummary, r.expression, me))
            continue;
        // One stretch before each button and one after the loop give equal gaps on all sides. When
        // the user has given all six reactions, the row holds just that last stretch.
        h->addStretch(1);
        h->addWidget(buildEmojiButton(
            r.expression,
            [target, message, r] {
                zorvDebugCIF(r.logName);
                vopaContextMenu().close();
                vopaSignalDetach(vopaPostEmotion(target, message, r.expression), "setEmotionAsList", zorvDebugCIF);
            },
            row));
    }
    h->addStretch(1);
    return row;
}

// ---- the bar

VopaEmotionBar::VopaEmotionBar(VopaChatBubble& bubble, QWidget* parent) : QWidget(parent), m_bubble(&bubble) {
    setObjectName(QStringLiteral("emotionBar"));
    setCursor(Qt::PointingHandCursor);
    // Filled before the first sizeHint(), which is computed from the bubble's summary; otherwise
    // the first layout would measure an old list.
    bubble.state().emotionSummary = vopaEmotionSummary(bubble.state().message());
    // Using the bar as receiver ends the connection when the bar is destroyed.
    connect(&EMOTION_INTERFACE_INSTANCE, &EMOTION_INTERFACE_PROVIDER::changed, this, &VopaEmotionBar::retake);
}

// The bar keeps no list of its own but refers to the one in the bubble's state. The static empty
// list gives the reference something to point to once the bubble is gone.
const QList<EmotionGroup>& VopaEmotionBar::groups() const {
    static const QList<EmotionGroup> none;
    return m_bubble ? m_bubble->state().emotionSummary : none;
}

QStringList VopaEmotionBar::chipTexts() const {
    QStringList out;
    for (const EmotionGroup& g : groups())
        out << (vopaIsCheckReaction(g.expression) ? QStringLiteral("[✅]") + vopaEmotionChipText(g) : vopaEmotionChipText(g));
    return out;
}

void VopaEmotionBar::retake() {
    if (!m_bubble)
        return;
    // Must be measured before the summary is replaced, because sizeHint() is derived from it.
    const int before = sizeHint().height();
    m_bubble->state().emotionSummary = vopaEmotionSummary(m_bubble->state().message());
    // The height is 0 without chips, 32 with one row and 22 more for each further row. Only such a
    // step needs a new bubble layout; otherwise it is enough to place the schedule chip again,
    // since the pill's width may have changed.
    if (sizeHint().height() != before)
        m_bubble->reactionsResized();
    else
        m_bubble->relayoutScheduleChips();
    update();
}

// Lays the chips out from left to right and wraps them. sizeHint(), pillWidth(), pillRect() and
// paintEvent() all go through it, so measuring and drawing agree. originX only shifts the result:
// the wrap limit moves along with it, so the rows are the same for any origin.
QList<VopaEmotionBar::Chip> VopaEmotionBar::chips(double originX) const {
    QList<Chip> out;
    // Has to be the font paintEvent() draws with, or the texts would not fit their rectangles.
    const QFontMetricsF fm(vopaEmojiFont(kChipFont));
    const double maxWidth = m_bubble ? std::max(60.0, m_bubble->state().maxBubbleWidth()) : 260.0;
    // The first row starts at 5: the pill's top edge is at 2 and 3 px of padding follow.
    double x = originX + kPillPad, y = 2 + 3;
    for (const EmotionGroup& g : groups()) {
        Chip c;
        c.check = vopaIsCheckReaction(g.expression);
        c.text = vopaEmotionChipText(g);
        // The icon takes 14 px and a 2 px gap, and another 2 px are spare around the content. A
        // single ✅ is 16 + 0 + 2 = 18 wide.
        const double w = (c.check ? 16 : 0) + (c.text.isEmpty() ? 0 : std::ceil(fm.horizontalAdvance(c.text))) + 2;
        // With a width of 260 the limit is 254: an 18 px chip at 240 would end at 258 and moves to
        // x = 6 in the next row. The second condition keeps the first chip of a row where it is
        // even when it is too wide, so no empty row appears.
        if (x + w > originX + maxWidth - kPillPad && x > originX + kPillPad) {
            x = originX + kPillPad;
            y += kChipHeight;
        }
        c.rect = QRectF(x, y, w, kChipHeight);
        x += w + kChipGap;
        out << c;
    }
    return out;
}

double VopaEmotionBar::pillWidth() const {
    // The widest row counts, which after wrapping need not be the one with the last chip, so the
    // right edge is taken over all chips.
    const QList<Chip> cs = chips(0);
    double right = 0;
    for (const Chip& c : cs)
        right = std::max(right, c.rect.right());
    return cs.isEmpty() ? 0 : right + kPillPad;
}

// An own row keeps the schedule chip's place at its right end free.
double VopaEmotionBar::reservedRight() const {
    if (!m_bubble || !m_bubble->state().inputs().isMine)
        return 0;
    QWidget* chip = m_bubble->scheduleChip();
    // isHidden() reports an explicit hide, not whether the chip is on screen yet, so the place is
    // also kept while the window is still being built. The 4 px are the gap to the pill.
    return chip && !chip->isHidden() ? chip->sizeHint().width() + 4 : 0;
}

QSize VopaEmotionBar::sizeHint() const {
    const QList<Chip> cs = chips(0);
    if (cs.isEmpty())
        return QSize(0, 0);
    // Padding below the last row, then 2 px under the pill. For a single ✅ the hint is 6 + 18 + 6
    // = 30 wide and 27 + 3 + 2 = 32 high.
    const double bottom = cs.last().rect.bottom() + 3;
    return QSize(int(std::ceil(pillWidth() + reservedRight())), int(std::ceil(bottom + 2)));
}

QRectF VopaEmotionBar::pillRect() const {
    const double w = pillWidth();
    if (w <= 0)
        return {};
    const QList<Chip> cs = chips(0);
    const double h = cs.last().rect.bottom() + 3 - 2;
    const bool mine = m_bubble && m_bubble->state().inputs().isMine;
    // On an own message the pill sits at the right, left of the schedule chip's place: in a 260 px
    // bar with 40 px reserved, a 30 px pill starts at 190. On other messages it starts at 0.
    const double x = mine ? width() - reservedRight() - w : 0;
    return QRectF(x, 2, w, h);
}

void VopaEmotionBar::paintEvent(QPaintEvent*) {
    const QRectF pill = pillRect();
    if (pill.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
    p.setBrush(QColor(255, 255, 255, 166));
    // One row already makes the pill 28 px high, so the cap of 13 applies and the corners look
    // alike for any number of rows.
    const double radius = std::min(pill.height() / 2, 13.0);
    p.drawRoundedRect(pill, radius, radius);
    p.setFont(vopaEmojiFont(kChipFont));
    p.setPen(QColor(0x30, 0x30, 0x30));
    for (const Chip& c : chips(pill.left())) {
        double x = c.rect.left() + 1;
        if (c.check) {
            drawCheckIcon(p, QRectF(x, c.rect.center().y() - 7, 14, 14));
            // The same 16 px that chips() counted for the icon, so the text starts where it was
            // measured.
            x += 16;
        }
        if (!c.text.isEmpty())
            p.drawText(QRectF(x, c.rect.top(), c.rect.right() - x + 2, c.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       c.text);
    }
}

void VopaEmotionBar::mouseReleaseEvent(QMouseEvent* e) {
    // The bar can be much wider than its pill; a release beside the pill does nothing.
    if (e->button() == Qt::LeftButton && m_bubble && pillRect().contains(e->position()))
        showVopaEmotionSheet(*m_bubble);
}

QWidget* emotionWidget(VopaChatBubble& bubble, QWidget* parent) { return new VopaEmotionBar(bubble, parent); }

// ---- the sheet

namespace {

// A section header: the expression (✅ as the icon) and the count; a tap folds the section.
class SheetHeader : public QWidget {
public:
    SheetHeader(const EmotionGroup& group, QWidget* body, QWidget* parent)
        : QWidget(parent), m_group(group), m_body(body) {
        setObjectName(QStringLiteral("emotionSheetHeader"));
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
    }
    // Built from the same count text as paintEvent(), so the sheet's headerTexts() matches what is
    // drawn.
    QString text() const {
        const QString count = vopaEmotionHeaderCount(m_group);
        return count.isEmpty() ? m_group.expression : m_group.expression + QLatin1Char(' ') + count;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double x = 16;
        if (vopaIsCheckReaction(m_group.expression)) {
            drawCheckIcon(p, QRectF(x, height() / 2.0 - 10, 20, 20));
            x += 26;
        } else {
            p.setFont(vopaEmojiFont(20));
            const double w = QFontMetricsF(p.font()).horizontalAdvance(m_group.expression);
            p.drawText(QRectF(x, 0, w + 4, height()), Qt::AlignLeft | Qt::AlignVCenter, m_group.expression);
            x += w + 8;
        }
        const QString count = vopaEmotionHeaderCount(m_group);
        if (!count.isEmpty()) {
            p.setFont(vopaFont(14, QFont::Bold));
            p.setPen(QColor(0x40, 0x40, 0x40));
            // The 40 px kept free at the right hold the arrow: 20 px wide, 16 px from the edge,
            // with 4 px between.
            p.drawText(QRectF(x, 0, width() - x - 40, height()), Qt::AlignLeft | Qt::AlignVCenter, count);
        }
        // isHidden() stays false for a body that was merely never shown, so a new sheet starts
        // with its sections marked as expanded.
        const QString arrow = m_body && m_body->isHidden() ? QStringLiteral(":/icons/expand_more.svg")
                                                           : QStringLiteral(":/icons/expand_less.svg");
        p.drawPixmap(width() - 16 - 20, (height() - 20) / 2,
                     vopaTintedSvg(arrow, QColor(0x60, 0x60, 0x60), QSize(20, 20), devicePixelRatioF()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && m_body) {
            // A folded body is shown and an open one hidden; the repaint after it turns the arrow
            // round.
            m_body->setVisible(m_body->isHidden());
            update();
        }
    }

private:
    EmotionGroup m_group;
    // The body belongs to the list widget beside the header, not to the header, hence the guarded
    // pointer.
    QPointer<QWidget> m_body;
};

} // namespace

VopaEmotionSheet::VopaEmotionSheet(ChatMessagePtr message, QList<EmotionGroup> groups, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_groups(std::move(groups)) {
    setObjectName(QStringLiteral("emotionSheet"));
    // Placed by resizeEvent() from the chosen fraction and not by a layout, so the area above it
    // stays free for the closing tap.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("emotionSheetPanel"));
    // A plain QWidget paints a style sheet background only with this attribute.
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("QWidget#emotionSheetPanel{background:#FFFFFF;border-top-left-radius:16px;"
                                          "border-top-right-radius:16px;border:1px solid rgba(0,0,0,20);}"));
    auto* v = new QVBoxLayout(m_panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_handle = new QWidget(m_panel);
    m_handle->setObjectName(QStringLiteral("emotionSheetHandle"));
    m_handle->setFixedHeight(24);
    m_handle->setCursor(Qt::SizeVerCursor);
    // The handle has no class of its own; its mouse events are handled in this sheet's
    // eventFilter().
    m_handle->installEventFilter(this);
    v->addWidget(m_handle);

    auto* scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("emotionSheetList"));
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 12);
    lv->setSpacing(0);
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    const QString myUser = me ? me->userCode : QStringLiteral("0");
    const QString myGroup = me ? me->groupCode : QStringLiteral("0");
    // Rows are built once from the groups handed over when the sheet opens; later changes in the
    // store do not alter them.
    for (const EmotionGroup& g : std::as_const(m_groups)) {
        auto* body = new QWidget(list);
        auto* bv = new QVBoxLayout(body);
        bv->setContentsMargins(16, 0, 16, 4);
        bv->setSpacing(2);
        for (const QString& usercode : g.usercodes) {
            // Can be null for a user the pool does not hold; the row is then still built, with an
            // empty picture address and the name "unknown".
            const UserPtr user = VOPA_INTERFACE_INSTANCE.PickUserFromPool(myGroup, usercode);
            auto* row = new QWidget(body);
            row->setObjectName(QStringLiteral("emotionSheetRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 4, 0, 4);
            h->setSpacing(10);
            const QString thumb = user ? (user->userimagethumb.isEmpty() ? user->userimage : user->userimagethumb) : QString();
            h->addWidget(commonProfileThumbImageWidget(thumb, {}, row));
            auto* name = new QLabel(row);
            name->setObjectName(QStringLiteral("emotionSheetName"));
            // Names are user input, so markup in them is shown as text and not interpreted.
            name->setTextFormat(Qt::PlainText);
            name->setFont(vopaFont(14));
            name->setText(user ? getUserNameFromInfomation(vopaUserNaming(*user))
                               : getUserNameFromInfomation(QStringLiteral("unknown")));
            h->addWidget(name, 1);
            // Withdrawing is offered on the signed-in user's own rows alone.
            if (usercode == myUser) {
                auto* cancel = new QToolButton(row);
                cancel->setObjectName(QStringLiteral("emotionWithdraw"));
                cancel->setAutoRaise(true);
                cancel->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), QColor(0x60, 0x60, 0x60),
                                                    QSize(18, 18), 2.0)));
                cancel->setIconSize(QSize(18, 18));
                cancel->setCursor(Qt::PointingHandCursor);
                const QString expression = g.expression;
                connect(cancel, &QToolButton::clicked, this, [this, expression] { withdraw(expression); });
                h->addWidget(cancel);
            }
            bv->addWidget(row);
        }
        // The header needs the finished body for folding, so it is created second but goes into
        // the layout first.
        auto* header = new SheetHeader(g, body, list);
        m_headers << header->text();
        lv->addWidget(header);
        lv->addWidget(body);
    }
    lv->addStretch(1);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
}

QStringList VopaEmotionSheet::headerTexts() const { return m_headers; }

void VopaEmotionSheet::setFraction(double f) {
    m_fraction = std::clamp(f, 0.3, 0.9);
    // The sheet's own size has not changed, so Qt sends no resize event; the handler is called
    // directly and ignores its argument.
    resizeEvent(nullptr);
}

void VopaEmotionSheet::resizeEvent(QResizeEvent*) {
    // The panel keeps to the bottom edge: at a height of 800 and a fraction of 0.5 it is 400 high
    // and starts at 400.
    const int h = int(std::lround(height() * m_fraction));
    m_panel->setGeometry(0, height() - h, width(), h);
}

void VopaEmotionSheet::showEvent(QShowEvent*) {
    // The dialog's quick pull closes the sheet only from its smallest size and never while the
    // handle is being dragged.
    if (VopaGeneralDialog* dialog = VopaGeneralDialog::of(this)) {
        QPointer<VopaEmotionSheet> self(this);
        // The small margin above 0.3 absorbs rounding in the fraction. The guarded pointer makes
        // the check answer false once the sheet is gone.
        dialog->setPullDownAllowed([self] { return self && !self->m_dragging && self->m_fraction <= 0.3001; });
    }
}

void VopaEmotionSheet::mousePressEvent(QMouseEvent* e) {
    // A tap above the panel closes the sheet.
    if (e->button() == Qt::LeftButton && e->position().y() < m_panel->y())
        vopaCloseCurrentPage(this);
}

bool VopaEmotionSheet::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // Just press, move and release on the handle are looked at; returning false lets other events
    // go their normal way.
    if (watched != m_handle ||
        (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease))
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    switch (t) {
    case QEvent::MouseButtonPress:
        m_dragging = me->button() == Qt::LeftButton;
        // Global coordinates are needed because the handle moves with the panel during the drag,
        // which would distort positions relative to it.
        m_lastY = me->globalPosition().y();
        return m_dragging;
    case QEvent::MouseMove:
        if (!m_dragging || height() <= 0)
            return false;
        // Moving up makes the difference negative and the panel taller: 80 px up in a sheet 800
        // high takes 0.5 to 0.6.
        setFraction(m_fraction - (me->globalPosition().y() - m_lastY) / height());
        // Updated even when the fraction was clamped, so turning back at a limit takes effect at
        // once.
        m_lastY = me->globalPosition().y();
        return true;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

void VopaEmotionSheet::withdraw(const QString& expression) {
    // While one request is under way, further taps are ignored; otherwise the same record could be
    // sent for withdrawal twice.
    if (m_busy)
        return;
    vopaSignalDetach(runWithdraw(expression), "withdraw setEmotionAsList", zorvDebugCIF);
}

QCoro::Task<void> VopaEmotionSheet::runWithdraw(QString expression) {
    QPointer<VopaEmotionSheet> self(this);
    m_busy = true;
    const ChatMessagePtr message = m_message;
    const bool done = co_await vopaWithdrawEmotion(message, expression);
    // The sheet can be closed while the request runs; after that neither m_busy nor `this` may be
    // touched.
    if (!self)
        co_return;
    // Cleared on failure too, so the user can try again in the sheet that stays open.
    m_busy = false;
    if (done)
        vopaCloseCurrentPage(this);
}

void showVopaEmotionSheet(VopaChatBubble& bubble) {
    // A copy, since the bubble's summary may be retaken while the sheet is open.
    const QList<EmotionGroup> groups = bubble.state().emotionSummary;
    if (groups.isEmpty())
        return;
    VopaChatInterfaceState* room = openRoom();
    // The room's navigator context is preferred, so the sheet covers the chat room; without one
    // the window holding the bubble is used.
    QPointer<QWidget> context = room && room->navigatorContext() ? room->navigatorContext() : bubble.window();
    auto* sheet = new VopaEmotionSheet(bubble.state().inputs().message, groups);
    vopaSignalDetach(showVopaBottomSheet(context, sheet), "emotion sheet", zorvDebugCIF);
}
