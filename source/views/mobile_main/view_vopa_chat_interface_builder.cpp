/*
 * Builds the rows of a chat room: message bubbles, the room header and a wrapper that leaves space
 * under a row. vopaBuildChatBubble asks the installed factory first and falls back to
 * VopaPlainTextBubble, whose height, painting and clicks all read the same cached layout and so
 * agree with each other. Free functions work out a row's time, sender and date line from its
 * neighbours in the pool, where index i + 1 is the older message. The factory, the recycler and
 * the set of codes being retried are shared by the whole process without a lock, so they belong to
 * the GUI thread.
 */
#include "views/mobile_main/view_vopa_chat_interface_builder.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "schedule_service/scheduleListScreens.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

VopaChatBubbleFactory& bubbleFactory() {
    static VopaChatBubbleFactory factory;
    return factory;
}

// Codes of messages whose retry was pressed. They live outside the bubble so that a rebuilt row
// for the same failed message still shows the arc and ignores more presses. A code leaves the set
// when a bubble that has not failed is built for it.
QSet<QString>& busyCodes() {
    static QSet<QString> codes;
    return codes;
}

constexpr int kPad = 10;
constexpr int kAvatar = 36;
constexpr int kMaxLines = 30;

// Scaled once and shared by the bubbles. The first call needs a running QGuiApplication, because a
// QPixmap cannot be made before it.
const QPixmap& defaultAvatar() {
    static const QPixmap pix = QPixmap(QStringLiteral(":/default_profile.png"))
                                   .scaled(kAvatar, kAvatar, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return pix;
}

// Where the parts of a plain bubble stand at one width.
struct BubbleLayout {
    int height = 0;
    // A part that is not shown keeps its null rectangle. Painting skips it through isNull, and
    // contains() is false for it, so it cannot be clicked either.
    QRect date;
    QRect lastRead;
    QRect avatar;
    QRect name;
    QRect box;
    QRect text;
    QRect time;
    QRect reads;
    QRect failed;
    QRect fullText;
    QRect quote;
    // The text as painted, shortened and ending in an ellipsis when `cut` is set; the message
    // itself stays whole.
    QString shownText;
    bool cut = false;
};

QFont textFont() { return vopaFont(14); }
QFont smallFont() { return vopaFont(11); }

// Stacks the parts downwards, with `y` as the running top edge. An own message with a box 33 high
// gives 4 + 33 + 4 = 41, and a date line adds 32 to make 73. in.message is dereferenced unchecked,
// so callers test it first.
BubbleLayout layoutFor(const VopaChatBubbleInputs& in, int width) {
    BubbleLayout l;
    const ChatMessage& m = *in.message;
    int y = 4;
    if (in.showsDateSeparator()) {
        l.date = QRect(0, y, width, 26);
        y += 32;
    }
    if (in.isLastRead) {
        l.lastRead = QRect(kPad, y, width - 2 * kPad, 24);
        y += 28;
    }
    const bool showSender = in.showsSender();
    const bool other = !in.isMine;
    const int left = other ? kPad + kAvatar + 8 : kPad;
    if (showSender) {
        l.avatar = QRect(kPad, y, kAvatar, kAvatar);
        l.name = QRect(left, y, width - left - kPad, 18);
        y += 20;
    }
    const QFontMetrics fm(textFont());
    // The 90 pixels leave room beside the box for the time and the count. At width 400 another
    // user's text starts at 54 and may be min(272, 256) = 256 wide; an own text may be min(272,
    // 300) = 272. The floor of 40 keeps very narrow rows from getting a zero or negative width.
    const int maxText = std::max(40, std::min(int(width * 0.68), width - left - 90));
    QString text = m.message;
    QRect r = fm.boundingRect(QRect(0, 0, maxText, 100000), Qt::TextWordWrap, text);
    if (r.height() > kMaxLines * fm.lineSpacing()) {
        // Long texts are cut; the full text opens in its own view.
        l.cut = true;
        // Binary search for the longest beginning that fits kMaxLines, about 14 measurements for
        // 10,000 characters. `mid` rounds up so that the search ends: with lo 4 and hi 5, rounding
        // down would try 4 again and again, while 5 either becomes lo or brings hi down to 4.
        int lo = 0, hi = int(text.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            const QRect t = fm.boundingRect(QRect(0, 0, maxText, 100000), Qt::TextWordWrap, text.left(mid));
            if (t.height() <= kMaxLines * fm.lineSpacing())
                lo = mid;
            else
                hi = mid - 1;
        }
        text = text.left(lo) + QStringLiteral("…");
        // Measured again because the added ellipsis can change the width or wrap onto another
        // line.
        r = fm.boundingRect(QRect(0, 0, maxText, 100000), Qt::TextWordWrap, text);
    }
    l.shownText = text;
    const int quoteH = in.parent ? 20 : 0;
    // A quote widens a short box to at least 160, or maxText if that is smaller. A text 100 wide
    // and 17 high, with a line height of 17 and a quote, gives a box of 160 + 24 = 184 by 17 + 16
    // + 20 = 53.
    const int boxW = std::max({r.width(), 8, quoteH ? std::min(maxText, 160) : 0}) + 2 * 12;
    const int boxH = std::max(r.height(), fm.height()) + 2 * 8 + (l.cut ? 22 : 0) + quoteH;
    const int boxX = other ? left : width - kPad - boxW;
    l.box = QRect(boxX, y, boxW, boxH);
    if (quoteH)
        l.quote = QRect(boxX + 12, y + 6, boxW - 24, quoteH - 4);
    l.text = QRect(boxX + 12, y + 8 + quoteH, boxW - 24, r.height());
    if (l.cut)
        l.fullText = QRect(boxX + 12, y + 8 + quoteH + r.height() + 2, boxW - 24, 20);
    const QFontMetrics sm(smallFont());
    // "pass" is a marker that the row shows no time, not a text to paint.
    const QString time = in.timeText == QLatin1String("pass") ? QString() : in.timeText;
    const int tw = sm.horizontalAdvance(time) + 2;
    const int rc = int(m.unreads.size());
    const int rw = rc > 0 ? sm.horizontalAdvance(QString::number(rc)) + 2 : 0;
    const int sideW = std::max(tw, rw);
    // The time and the count share one column on the inner side of the box: to the right of
    // another user's message and to the left of an own one.
    const int sideX = other ? l.box.right() + 5 : l.box.left() - 5 - sideW;
    if (!time.isEmpty())
        l.time = QRect(sideX, l.box.bottom() - sm.height(), sideW, sm.height());
    // The count sits one line above the time, or takes the time's place at the bottom when no time
    // is shown.
    if (rc > 0)
        l.reads = QRect(sideX, l.box.bottom() - sm.height() * (time.isEmpty() ? 1 : 2), sideW, sm.height());
    y += boxH;
    if (showSender)
        y = std::max(y, l.avatar.bottom() + 1);
    if (in.isFailed) {
        l.failed = QRect(0, y + 4, width, 24);
        y += 30;
    }
    l.height = y + 4;
    return l;
}

} // namespace

// The name and picture are left out for own messages and for a row that continues the same user's
// run without a time of its own. If the same user's row does show a time, the sender appears
// again.
bool VopaChatBubbleInputs::showsSender() const {
    return !isMine && !(isSameUserMessage && timeText == QLatin1String("pass"));
}

// The oldest row has no older time and so gets a date line. Other rows get one when their calendar
// date differs from the older row's: 23:59 followed by 00:01 does, 00:01 followed by 23:59 on the
// same day does not.
bool VopaChatBubbleInputs::showsDateSeparator() const {
    if (!message)
        return false;
    if (!olderTime)
        return true;
    return GetDateTimeFromString(message->utctime).date() != olderTime->date();
}

// Installing an empty factory brings back the plain bubble for all messages.
void setVopaChatBubbleFactory(VopaChatBubbleFactory factory) { bubbleFactory() = std::move(factory); }

// The factory can decline a message by returning null, and the plain bubble is built instead, so
// the caller gets a widget either way.
QWidget* vopaBuildChatBubble(const VopaChatBubbleInputs& inputs, QWidget* parent) {
    if (const VopaChatBubbleFactory& f = bubbleFactory())
        if (QWidget* w = f(inputs, parent))
            return w;
    return new VopaPlainTextBubble(inputs, parent);
}

// True if the message carries nothing beyond its text. A new kind of attachment in ChatMessage has
// to be added to this chain, or messages carrying it would count as plain.
bool vopaIsPlainTextMessage(const ChatMessage& m) {
    return !m.boxcode.has_value() && m.parent.isEmpty() && !m.isFailed && m.linkdatas.isEmpty() &&
           m.attachedimages.isEmpty() && m.attachedvideos.isEmpty() && m.attachedsounds.isEmpty() &&
           m.attacheddocuments.isEmpty() && m.attachedarchives.isEmpty() && m.attachedexecutables.isEmpty() &&
           m.attachedotherfiles.isEmpty();
}

namespace {
VopaChatBubbleRecycler& bubbleRecycler() {
    static VopaChatBubbleRecycler recycler;
    return recycler;
}
} // namespace

void setVopaChatBubbleRecycler(VopaChatBubbleRecycler recycler) { bubbleRecycler() = std::move(recycler); }

// Both callbacks have to be set, because a row that is kept but cannot be refilled is of no use to
// the caller.
bool vopaKeepsChatBubble(QWidget* row) {
    const VopaChatBubbleRecycler& r = bubbleRecycler();
    return row && r.keeps && r.refill && r.keeps(row);
}

// False covers a null row, a missing callback and a callback that refuses the row; in the first
// two cases `inputs` is simply dropped.
bool vopaRefillChatBubble(QWidget* row, VopaChatBubbleInputs inputs) {
    const VopaChatBubbleRecycler& r = bubbleRecycler();
    return row && r.refill && r.refill(row, std::move(inputs));
}

bool VopaPlainTextBubble::isBusy(const QString& msgCode) { return busyCodes().contains(msgCode); }

VopaPlainTextBubble::VopaPlainTextBubble(VopaChatBubbleInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
    setObjectName(m_inputs.key);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    const QString code = m_inputs.message ? m_inputs.message->code : QString();
    if (!m_inputs.isFailed) {
        // A bubble that has not failed ends the retry state of its code, so a later failure of the
        // same message can be retried again.
        busyCodes().remove(code);
        return;
    }
    // The failed-message controls.
    const auto button = [this](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        // paintEvent finds the two buttons by these names, so a rename has to be made in both
        // places.
        b->setObjectName(name);
        b->setFlat(true);
        b->setFont(vopaFont(12));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { color: #505050; border: none; background: transparent; }"));
        return b;
    };
    QPushButton* retry = button(QStringLiteral(" 재전송 "), QStringLiteral("bubbleRetry"));
    QPushButton* remove = button(QStringLiteral(" 삭제 "), QStringLiteral("bubbleDelete"));
    connect(retry, &QPushButton::clicked, this, [this, code] {
        // Further presses do nothing while the code is marked. The mark is kept per message, so it
        // also holds for another bubble of the same message.
        if (busyCodes().contains(code))
            return;
        if (m_inputs.onRetry)
            m_inputs.onRetry();
        busyCodes().insert(code);
        update();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_inputs.onDelete)
            m_inputs.onDelete();
    });
}

struct VopaPlainTextBubble::Layout : BubbleLayout {
    // -1 matches no real width, so a layout that was never filled in cannot be taken for a valid
    // one.
    int width = -1;
};

// Measures again only when the width changes, since cutting a long text is costly and heights,
// paints and clicks all ask for it. The cache is keyed by width alone, so code that changes
// m_inputs must also drop m_layout. The reference is valid until a call with another width.
const VopaPlainTextBubble::Layout& VopaPlainTextBubble::layoutAt(int width) const {
    if (!m_layout || m_layout->width != width) {
        auto l = std::make_shared<Layout>();
        static_cast<BubbleLayout&>(*l) = layoutFor(m_inputs, width);
        l->width = width;
        m_layout = std::move(l);
    }
    return *m_layout;
}

int VopaPlainTextBubble::heightForWidth(int width) const {
    // Without a message there is nothing to lay out, and layoutFor must not be reached.
    return m_inputs.message ? layoutAt(width).height : 1;
}

// Paints from back to front, so the order of the blocks matters: the search highlight lies under
// everything and the texts come after the box. Pen, brush and font carry over from block to block,
// so a block that is moved must still set what it relies on.
void VopaPlainTextBubble::paintEvent(QPaintEvent*) {
    if (!m_inputs.message)
        return;
    const BubbleLayout& l = layoutAt(width());
    const ChatMessage& m = *m_inputs.message;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_inputs.isSearchedItem) {
        QColor fill = QColor::fromRgba(0xFF6EA9E6);
        fill.setAlphaF(0.5);
        QColor border = QColor::fromRgba(0xFF6EA9E6);
        border.setAlphaF(0.85);
        p.fillRect(rect(), fill);
        p.setPen(border);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QFont small = smallFont();
    if (!l.date.isNull()) {
        p.setFont(small);
        const QString d = vopaChatDateFormat(GetDateTimeFromString(m.utctime));
        const int w = QFontMetrics(small).horizontalAdvance(d) + 24;
        // The pill follows its text and is centred in the row: a date 76 wide gives 100. Its
        // height of 26 with a radius of 13 makes the ends fully round.
        const QRect pill(l.date.center().x() - w / 2, l.date.y(), w, l.date.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawRoundedRect(pill, 13, 13);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, d);
    }
    if (!l.lastRead.isNull()) {
        p.setFont(small);
        p.setPen(QColor(0, 0, 0, 120));
        p.drawText(l.lastRead, Qt::AlignCenter, QStringLiteral("여기까지 읽으셨습니다."));
        const int y = l.lastRead.center().y();
        // The two lines leave a gap of 160 around the centre for the text. At width 400 they run
        // from 10 to 119 and from 279 to 389.
        p.drawLine(l.lastRead.left(), y, l.lastRead.center().x() - 80, y);
        p.drawLine(l.lastRead.center().x() + 80, y, l.lastRead.right(), y);
    }
    if (!l.avatar.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(l.avatar, 12, 12);
        // The clip is undone right after the picture; left in place, it would also cut off the
        // name and everything painted later.
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(l.avatar, defaultAvatar());
        p.restore();
        p.setFont(vopaFont(12));
        p.setPen(QColor(0x50, 0x50, 0x50));
        const QString name = m_inputs.sender ? getUserNameFromInfomation(*m_inputs.sender) : m.username;
        p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, l.name.width()));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_inputs.isMine ? QColor(0xFF, 0xF0, 0x9A) : QColor(Qt::white));
    p.drawRoundedRect(l.box, 12, 12);
    if (!l.quote.isNull() && m_inputs.parent) {
        p.setFont(vopaFont(11));
        p.setPen(QColor(0, 0, 0, 120));
        // Line breaks become spaces because the quote has a single line, which is then shortened
        // to the width of the box.
        const QString q = QStringLiteral("↳ ") + m_inputs.parent->username + QStringLiteral(": ") +
                          QString(m_inputs.parent->message).replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.drawText(l.quote, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(q, Qt::ElideRight, l.quote.width()));
    }
    p.setPen(Qt::black);
    p.setFont(textFont());
    p.drawText(l.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, l.shownText);
    if (!l.fullText.isNull()) {
        p.setFont(vopaFont(12, QFont::Bold));
        p.setPen(QColor::fromRgba(0xFF6EA9E6));
        p.drawText(l.fullText, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("전체보기"));
    }
    p.setFont(small);
    if (!l.reads.isNull()) {
        p.setPen(QColor(0xE6, 0xB4, 0x22));
        p.drawText(l.reads, (m_inputs.isMine ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QString::number(m.unreads.size()));
    }
    if (!l.time.isNull()) {
        p.setPen(QColor(0, 0, 0, 110));
        p.drawText(l.time, (m_inputs.isMine ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, m_inputs.timeText);
    }
    if (!l.failed.isNull()) {
        auto* retry = findChild<QPushButton*>(QStringLiteral("bubbleRetry"));
        auto* remove = findChild<QPushButton*>(QStringLiteral("bubbleDelete"));
        if (retry && remove) {
            const int rw = retry->sizeHint().width();
            const int dw = remove->sizeHint().width();
            // The buttons are placed here because their height in the row comes from the layout.
            // For an own message at width 400 with buttons 50 and 40 wide, x is 300: retry covers
            // 300 to 350 and delete ends at 390, kPad before the edge.
            const int x = m_inputs.isMine ? width() - kPad - rw - dw : kPad + kAvatar + 8;
            retry->setGeometry(x, l.failed.y(), rw, l.failed.height());
            remove->setGeometry(x + rw, l.failed.y(), dw, l.failed.height());
            if (busyCodes().contains(m.code)) {
                p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2));
                p.setBrush(Qt::NoBrush);
                // Angles are in sixteenths of a degree, so 270 * 16 draws three quarters of a
                // circle. It stands 4 pixels left of the retry button.
                p.drawArc(QRect(x - 18, l.failed.center().y() - 7, 14, 14), 0, 270 * 16);
            }
        }
    }
}

void VopaPlainTextBubble::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_inputs.message || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const BubbleLayout& l = layoutAt(width());
    const QPoint at = event->position().toPoint();
    // The order decides overlaps: the full-text line lies inside the box, so it has to be tested
    // before the box. A part without a handler falls through to the next test.
    if (l.avatar.contains(at) && m_inputs.onProfile)
        m_inputs.onProfile();
    else if (l.fullText.contains(at) && m_inputs.onFullText)
        m_inputs.onFullText();
    else if (l.box.contains(at) && m_inputs.onMedia)
        m_inputs.onMedia();
    else if (l.quote.contains(at) && m_inputs.parent && m_inputs.onScrollTo)
        m_inputs.onScrollTo(m_inputs.parent->code);
}

void VopaPlainTextBubble::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_inputs.message)
        return;
    QMenu menu(this);
    // The actions that need the message hold this shared pointer, so it stays alive while the menu
    // is open even if the pool drops it.
    const ChatMessagePtr m = m_inputs.message;
    menu.addAction(QStringLiteral("답장"), this, [this] {
        if (m_inputs.onReply)
            m_inputs.onReply();
    });
    menu.addAction(QStringLiteral("공지"), this, [this, m] {
        if (m_inputs.onNotice)
            m_inputs.onNotice(QStringLiteral("insert"), m->roomcode, m->usercode, m->code, QString(), QStringLiteral("Y"));
    });
    if (m_inputs.parent && m_inputs.onScrollTo) {
        const QString parentCode = m_inputs.parent->code;
        menu.addAction(QStringLiteral("원본 메시지로 이동"), this, [this, parentCode] { m_inputs.onScrollTo(parentCode); });
    }
    // The message's schedules, until the bubbles' own schedule chips stand in for this entry.
    if (!m->getSchedulesFromPool().isEmpty())
        menu.addAction(QStringLiteral("일정등록"), this, [this, m] {
            // The coroutine gets the widget and the message as parameters, which are copied into
            // its frame. Captures would live in the temporary lambda and be gone after the first
            // suspension. The widget is passed as a QPointer because the row may be destroyed
            // while the schedule screen is open.
            vopaSignalDetach(
                [](QPointer<QWidget> context, ChatMessagePtr message) -> QCoro::Task<void> {
                    co_await openVopaScheduleListScreen(context, message, message->getSchedulesFromPool());
                    // Looked up after the wait, since the room may have been closed in the
                    // meantime.
                    if (VopaChatInterfaceState* room = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState())
                        room->refresh();
                }(this, m),
                "bubble schedules", zorvDebugSCHEDULE);
        });
    menu.exec(event->globalPos());
}

// ---- rules

bool vopaIsOwnMessage(const ChatMessage& m, const QString& myCode) { return m.usercode == myCode; }

// Checks the index before reading pool[i], then parses both times for the overload below. Callers
// that already hold the parsed times can call that one directly.
QString vopaRowTimeText(const ChatMessageList& pool, int i, const QString& myCode) {
    if (i < 0 || i >= pool.size() || !pool[i])
        return QString();
    return vopaRowTimeText(pool, i, myCode, GetDateTimeFromString(pool[i]->utctime), vopaOlderTime(pool, i));
}

QString vopaRowTimeText(const ChatMessageList& pool, int i, const QString& myCode, const QDateTime& time,
                        const std::optional<QDateTime>& older) {
    // The first and last rows are formatted without an older time. In a pool of 4, rows 1 and 2
    // are compared with rows 2 and 3, and then only if both rows are own messages or both are not.
    const int n = int(pool.size());
    if (i < 0 || i >= n || !pool[i])
        return QString();
    // Compared with the older row only between the ends and on the same side.
    const bool compared = i > 0 && i < n - 1 && pool[i + 1] &&
                          vopaIsOwnMessage(*pool[i], myCode) == vopaIsOwnMessage(*pool[i + 1], myCode);
    return vopaChatTimeFormat(time, compared ? older : std::nullopt);
}

// Needs a neighbour on both sides, so the newest and the oldest row are not counted as a
// continuation: in a pool of 5, only rows 1 to 3 can be.
bool vopaIsSameUserMessage(const ChatMessageList& pool, int i) {
    const int n = int(pool.size());
    return n > 2 && i > 0 && i < n - 1 && pool[i] && pool[i + 1] && pool[i + 1]->usercode == pool[i]->usercode;
}

// No value for the last row, a bad index or an empty slot; showsDateSeparator then shows the date.
std::optional<QDateTime> vopaOlderTime(const ChatMessageList& pool, int i) {
    if (i < 0 || i + 1 >= pool.size() || !pool[i + 1])
        return std::nullopt;
    return GetDateTimeFromString(pool[i + 1]->utctime);
}

bool vopaGifPlayTimeFlag(const QString& utctime, const QDateTime& now) {
    return vopaGifPlayTimeFlag(utctime.isEmpty() ? std::nullopt : vopaParseDateTime(utctime), now);
}

// True for the first 20 seconds after the message: sent at 12:00:00, it holds at 12:00:19 and ends
// at exactly 12:00:20. A time that is missing gives false.
bool vopaGifPlayTimeFlag(const std::optional<QDateTime>& utc, const QDateTime& now) {
    return utc && utc->addSecs(20) > now;
}

// Null if the parent is not in this pool, for example when the reply is listed without it. The
// pool is walked from the start on each call.
ChatMessagePtr vopaParentMessage(const ChatMessageList& pool, const QString& parentCode) {
    if (parentCode.isEmpty())
        return nullptr;
    for (const ChatMessagePtr& m : pool)
        if (m && m->code == parentCode)
            return m;
    return nullptr;
}

// Picks the texts by privateType first; roomType matters only when that is neither "1" nor "2".
// Fields a branch does not set keep the defaults of the struct.
VopaChatRoomHeaderTexts vopaChatRoomHeaderTexts(const RoomMain& room, const QString& userdesc,
                                                const QString& username, const QString& groupname) {
    static const QString kPolite = QStringLiteral(
        "“바른 말, 고운 말”을 사용해 주세요. 저희 ’주식회사 브렌보‘은 ‘건전하고 따뜻한 소통문화 만들기’에 힘쓰고 "
        "있습니다. 이에 여러분도 동참해 주시기를 부탁드립니다. 감사합니다.");
    VopaChatRoomHeaderTexts t;
    const QString hello = getLocalizedLabel(QStringLiteral("hello"));
    if (room.privateType == QLatin1String("1")) {
        t.pictureSize = 200;
        t.text = userdesc + QStringLiteral(" 님의 개인 방입니다.");
        t.centred = true;
        t.maxLines = 40;
    } else if (room.privateType == QLatin1String("2")) {
        t.pictureSize = 200;
        t.text = hello + QStringLiteral("! ") + username +
                 QStringLiteral(" 님. 이 방은 보파지기 방입니다. '보파' 이용 중 발견된 불편사항을 메시지로 남겨주세요.");
        t.closing = QStringLiteral("감사합니다.");
        t.black = true;
        // 0 means no limit: textRect caps the height only for values above 0.
        t.maxLines = 0;
    } else {
        t.text = hello + QStringLiteral("! ") + userdesc;
        if (room.roomType == QLatin1String("1"))
            t.text += QStringLiteral(" 님, 이 방은 \"") + groupname +
                      QStringLiteral("\" 에서 운영(배정 및 퇴장) 관리하는 채팅 방입니다.\n\n") + kPolite;
        else
            t.text += QStringLiteral(" 님, ") + kPolite;
    }
    return t;
}

namespace {

// The header sizes itself from its texts: its rows are measured before they are first shown.
class ChatRoomHeader : public QWidget {
public:
    ChatRoomHeader(const VopaChatRoomHeaderTexts& t, QWidget* parent) : QWidget(parent), m_t(t) {
        setObjectName(QStringLiteral("chatRoomHeader"));
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        m_art = QPixmap(QStringLiteral(":/brenvo_basic_linedraw.png"))
                    .scaled(t.pictureSize, t.pictureSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    bool hasHeightForWidth() const override { return true; }
    // The width is ignored because the text wraps at a fixed 200. The sum must match the positions
    // in paintEvent: with a picture of 200, a gap of 10 and a text 32 high it is 120 + 200 + 10 +
    // 32 + 16 = 378, plus one line if there is a closing text.
    int heightForWidth(int) const override {
        int h = 120 + m_t.pictureSize + gap() + textRect().height();
        if (!m_t.closing.isEmpty())
            h += QFontMetrics(font12()).height();
        return h + 16;
    }
    QString text() const { return m_t.text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int x = (width() - m_t.pictureSize) / 2;
        const QRectF pic(x, 120, m_t.pictureSize, m_t.pictureSize);
        QPainterPath clip;
        clip.addRoundedRect(pic, 21.35, 21.35);
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(pic.toRect(), m_art);
        p.restore();
        QColor border(Qt::gray);
        border.setAlphaF(0.15);
        p.setPen(border);
        // The clip path is used again as the outline, after the restore so that the line is not
        // clipped to half its thickness.
        p.drawPath(clip);
        p.setFont(font12());
        p.setPen(m_t.black ? QColor(Qt::black) : QColor(0, 0, 0, 77));
        QRect r = textRect();
        // textRect gives only a size; this puts the column of 200 in the middle, below the picture
        // and the gap.
        r.moveTo((width() - 200) / 2, 120 + m_t.pictureSize + gap());
        p.drawText(r, Qt::TextWordWrap | (m_t.centred ? Qt::AlignHCenter : Qt::AlignLeft), m_t.text);
        if (!m_t.closing.isEmpty())
            p.drawText(QRect(r.left(), r.bottom() + 1, 200, QFontMetrics(font12()).height()), Qt::AlignRight,
                       m_t.closing);
    }

private:
    static QFont font12() { return vopaFont(12, QFont::ExtraLight); }
    int gap() const { return m_t.pictureSize == 300 ? 16 : 10; }
    QRect textRect() const {
        const QFontMetrics fm(font12());
        QRect r = fm.boundingRect(QRect(0, 0, 200, 100000), Qt::TextWordWrap, m_t.text);
        // Lines beyond the limit fall outside the rectangle, where drawText clips them.
        if (m_t.maxLines > 0)
            r.setHeight(std::min(r.height(), m_t.maxLines * fm.lineSpacing()));
        // The measured width can be smaller than the column. At 143, for example, a centred text
        // would be centred in 143 pixels and stand too far left.
        r.setWidth(200);
        return r;
    }
    VopaChatRoomHeaderTexts m_t;
    QPixmap m_art;
};

} // namespace

QWidget* vopaBuildChatRoomHeader(const VopaChatRoomHeaderTexts& t, QWidget* parent) { return new ChatRoomHeader(t, parent); }

// Takes over the row as a child, so the row is destroyed with the wrapper. `row` must not be null.
VopaChatRowGap::VopaChatRowGap(QWidget* row, int gap, QWidget* parent) : QWidget(parent), m_row(row), m_gap(gap) {
    row->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Asks the row for its height at this width if it depends on the width, and otherwise uses its
// size hint. A row of 41 with a gap of 6 gives 47.
int VopaChatRowGap::heightForWidth(int width) const {
    const int h = m_row->hasHeightForWidth() ? m_row->heightForWidth(width) : m_row->sizeHint().height();
    return h + m_gap;
}

// Gives the row the full width and leaves the gap free at the bottom, the reverse of the sum in
// heightForWidth.
void VopaChatRowGap::resizeEvent(QResizeEvent*) { m_row->setGeometry(0, 0, width(), height() - m_gap); }
