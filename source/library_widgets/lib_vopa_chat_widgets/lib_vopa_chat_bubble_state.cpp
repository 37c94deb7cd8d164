/*
 * Works out what one chat message's bubble shows and where the parts of its row go. The
 * constructor settles the inputs, the width scale and the emoji test; small predicates then derive
 * sender, tail, colours, counts and body kind from them and from fields such as boxExists,
 * pictureSize and externalBody. makeLayout asks those predicates and turns the answers into
 * rectangles from top to bottom, and layout() keeps the result for one row width. The kept result
 * is compared by width alone, so a change to the message or to those fields needs rebuild() before
 * the next layout().
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_state.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_isolate.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_code_hash.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vopa_bubble;

bool isOnlyEmoji(const QString& text) { return isOnlyEmoji2(text); }

namespace {

// The width of a short row text (a sender's name, a time, a count): a room has few senders and
// its times repeat, so the widths are kept (per font, then per text, bounded by emptying). A row
// uses two or three fonts, found by comparison: hashing a font costs more than measuring the text.
double keptWidth(const QString& text, const QFont& font) {
    struct Kept {
        QFont font;
        VopaCodeMap<double> widths;
    };
    // Shared by all calls and guarded by no lock, so the callers have to stay on one thread.
    static std::vector<Kept> kept;
    auto k = std::find_if(kept.begin(), kept.end(), [&](const Kept& e) { return e.font == font; });
    if (k == kept.end()) {
        // A seventeenth font empties the whole list, widths included; they are simply measured
        // again on the next use.
        if (kept.size() >= 16)
            kept.clear();
        kept.push_back(Kept{font, {}});
        // push_back may have moved the elements, so the iterator from the search is replaced, not
        // reused.
        k = kept.end() - 1;
    }
    if (const auto it = k->widths.find(text); it != k->widths.end())
        return it->second;
    // Emptied before the insert, so the map never holds more than 4096 texts for a font.
    if (k->widths.size() >= 4096)
        k->widths.clear();
    return k->widths.emplace(text, QFontMetricsF(font).horizontalAdvance(text)).first->second;
}

// A short row text cut to its room; only a text that does not fit is cut.
QString elidedRowText(const QString& text, const QFont& font, double width) {
    // Qt takes U+009C as the separator between longer and shorter variants of one text. Such a
    // text goes through elidedText even when its measured width fits, because that call picks the
    // variant; returned as it is, it would keep the separator.
    if (keptWidth(text, font) <= width && !text.contains(QChar(0x9c)))
        return text;
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

// The inputs are moved into m_in first, so the body reads m_in and not the emptied parameter. The
// message stays shared with its other holders: the write to isProcessing at the end reaches them
// too.
VopaChatBubbleState::VopaChatBubbleState(VopaChatBubbleInputs inputs, bool phone)
    : m_in(std::move(inputs)), m_phone(phone) {
    // The other methods dereference the message without a test; an empty one stands in for null.
    if (!m_in.message)
        m_in.message = std::make_shared<ChatMessage>();
    const ChatMessage& m = *m_in.message;
    m_messageDateTime = m_in.messageTime ? *m_in.messageTime : GetDateTimeFromString(m.utctime);
    // The room width scales both widths: 0.5 at 210 px and narrower, 1.0 from 420 px.
    m_scale = std::clamp(m_in.width / 420.0, 0.5, 1.0);
    // 259.96 px at full scale. A room 315 px wide gives a scale of 0.75 and 194.97 px; at the
    // lower bound of 0.5 it is 129.98 px.
    m_maxWidth = 268 * 0.97 * m_scale;
    m_linkWidth = m_maxWidth;
    m_emojiOnly = isOnlyEmoji(m.message);
    // Read once here: a later change of the signed-in user does not reach this state. Empty when
    // nobody is signed in.
    m_signedInCode = VOPA_INTERFACE_INSTANCE.currentUser ? VOPA_INTERFACE_INSTANCE.currentUser->userCode : QString();
    // A row built for a message that is not failed clears the mark, so a later failure can be retried.
    if (!m_in.isFailed)
        m_in.message->isProcessing = false;
}

// Built on the first call and kept, so later changes to the message's codes do not show in it. The
// reference points into this object and lives no longer than it does.
const nlohmann::ordered_json& VopaChatBubbleState::notificationInfomation() const {
    if (!m_notificationInfomation) {
        const ChatMessage& m = *m_in.message;
        nlohmann::ordered_json n = nlohmann::ordered_json::object();
        n["method"] = "insert";
        n["roomcode"] = m.roomcode.toStdString();
        n["usercode"] = m_signedInCode.toStdString();
        n["msgcode"] = m.code.toStdString();
        n["override"] = "";
        n["state"] = "Y";
        m_notificationInfomation = std::move(n);
    }
    return *m_notificationInfomation;
}

VopaChatInterfaceState* VopaChatBubbleState::getCIFstate() const {
    return VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState();
}

// Tests bodyText() again, since the text shown can differ from the message the constructor tested,
// and drops the kept layout. References obtained from layout() before this call must not be used
// afterwards.
void VopaChatBubbleState::rebuild() {
    m_emojiOnly = isOnlyEmoji(bodyText());
    m_layout.reset();
}

// In a run of messages by one user the name and avatar come with the first, and again with any
// later one that shows its time.
bool VopaChatBubbleState::showsSender() const { return !m_in.isMine && (!m_in.isSameUserMessage || showsTime()); }

// The condition groups as (no time shown and same user): 2.5 px inside a run, 10 px otherwise.
double VopaChatBubbleState::topGap() const { return !showsTime() && m_in.isSameUserMessage ? 2.5 : 10; }

// The oldest message has nothing before it and so carries a divider; any other does when its
// calendar day differs, even if only minutes lie between the two.
bool VopaChatBubbleState::showsDateDivider() const {
    if (!m_in.olderTime)
        return true;
    return m_messageDateTime.date() != m_in.olderTime->date();
}

// The order is the priority: a box notice hides pictures and attachments, and a first image wins
// over attachment rows. makeLayout and showsTail rely on getting exactly one kind.
VopaChatBubbleState::Body VopaChatBubbleState::body() const {
    if (boxExists)
        return Body::boxNotice;
    if (!m_in.firstImage.isEmpty())
        return Body::image;
    if (hasAttachmentRows)
        return Body::attachments;
    return Body::text;
}

// The kinds come in the fixed order of the table, not in the order of attaching. Images have no
// entry there: a message with images alone passes the early return and still gives an empty list.
QStringList VopaChatBubbleState::attachmentKinds() const {
    const ChatMessage& m = message();
    if (m.attachedimages.isEmpty() && m.attachedvideos.isEmpty() && m.attachedsounds.isEmpty() &&
        m.attacheddocuments.isEmpty() && m.attachedarchives.isEmpty() && m.attachedexecutables.isEmpty() &&
        m.attachedotherfiles.isEmpty())
        return {};
    QStringList kinds;
    const std::pair<const char*, const QList<ChatAttachment>*> lists[] = {
        {"SOUND", &m.attachedsounds},         {"VIDEO", &m.attachedvideos},
        {"DOCUMENT", &m.attacheddocuments},   {"ARCHIVE", &m.attachedarchives},
        {"EXECUTEABLE", &m.attachedexecutables}, {"UNDEFINED", &m.attachedotherfiles}};
    for (const auto& [kind, list] : lists)
        if (!list->isEmpty())
            kinds << QString::fromLatin1(kind);
    return kinds;
}

// The two sides differ. On an own message a reply quote forces the tail, even over a picture or
// emoji, and otherwise any attachment row removes it. On another user's message a quote does not
// matter, and among the non-image attachments only videos remove it.
bool VopaChatBubbleState::showsTail() const {
    if (body() == Body::boxNotice)
        return false;
    if (m_in.isMine) {
        if (hasReply())
            return true;
        return showsTime() && m_in.firstImage.isEmpty() && !hasAttachmentRows && !m_emojiOnly;
    }
    return m_in.firstImage.isEmpty() && !m_emojiOnly && message().attachedvideos.isEmpty() &&
           (!m_in.isSameUserMessage || showsTime());
}

QColor VopaChatBubbleState::tailColor() const {
    return QColor::fromRgba(m_in.isMine ? kVopaOwnBubbleColor : kVopaOtherBubbleColor);
}

// Bare emoji stand without a background; a reply quote above them brings the fill back.
bool VopaChatBubbleState::bubbleFilled() const { return !(m_emojiOnly && !hasReply()); }

QColor VopaChatBubbleState::bubbleColor() const {
    return QColor::fromRgba(m_in.isMine ? kVopaOwnBubbleColor : kVopaOtherBubbleColor);
}

QColor VopaChatBubbleState::textColor() const { return m_in.isMine ? QColor(Qt::white) : QColor(Qt::black); }

bool VopaChatBubbleState::showsUnreadCount() const {
    if (unreadCount() < 1)
        return false;
    const std::optional<QString>& box = message().boxcode;
    // Own messages: only without a box code; others': also with an empty one.
    return m_in.isMine ? !box.has_value() : (!box.has_value() || box->isEmpty());
}

int VopaChatBubbleState::unreadCount() const { return int(message().unreads.size()); }

bool VopaChatBubbleState::showsShareButton(bool shareInstalled) const {
    // With a link card the card's surroundings carry the button.
    return shareInstalled && !hasLinkCard && (!m_in.firstImage.isEmpty() || hasAttachmentRows || hasCurrentBox);
}

// Emoji grow with the room: size 60 at full scale, 45 at 0.75 and 30 at the lower bound. Ordinary
// text keeps its size at any width.
QFont VopaChatBubbleState::textFont() const {
    if (m_emojiOnly)
        return vopaFont(int(std::lround(m_scale * 60)));
    return vopaFont(kTextSize);
}

bool VopaChatBubbleState::rendersMarkdown() const {
    return m_phone && !m_emojiOnly && globalMarkdownPatternRegistry().isMarkdown(message().message);
}

// 0 means no limit. `exceeds` says the text needs more than 25 lines: the desktop then shows 25
// and the phone drops to 20, while a text within 25 lines is shown whole on both.
int VopaChatBubbleState::maxLines(bool exceeds) const {
    if (!m_phone)
        return exceeds ? 25 : 0;
    return exceeds ? 20 : 25;
}

// The upper-cased extension of the first image, so callers can compare with "GIF" whatever the
// stored case. Empty without an image or when the extension is missing or no string.
QString VopaChatBubbleState::imageKind() const {
    const ChatMessage& m = message();
    if (m.attachedimages.isEmpty())
        return {};
    const std::optional<nlohmann::ordered_json>& info = m.attachedimages.first().infomation;
    if (!info || !info->is_object() || !info->contains("extension") || !(*info)["extension"].is_string()) {
        // The replace handler keeps dump() from throwing on text that is not valid UTF-8; this log
        // line must not break the drawing of a row.
        zorvDebugPrint(QStringLiteral("mainImageWidget: the attached image map has no readable extension: ") +
                       (info ? QString::fromStdString(info->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                             : QStringLiteral("null")));
        return {};
    }
    return QString::fromStdString((*info)["extension"].get<std::string>()).toUpper();
}

// The full file while the animation plays, the 256-px thumbnail otherwise, so the address changes
// with gifplayTimeFlag.
QString VopaChatBubbleState::gifAddress() const {
    const ChatMessage& m = message();
    if (m.attachedimages.isEmpty())
        return {};
    const ChatAttachment& a = m.attachedimages.first();
    return m_in.gifplayTimeFlag ? a.file : a.thumb_w256;
}

QString VopaChatBubbleState::replyThumbnail() const {
    if (!m_in.parent || m_in.parent->attachedimages.isEmpty())
        return {};
    return m_in.parent->attachedimages.first().thumb_w128;
}

// Takes the first that applies: the current box's title, the title of the parent's first link, the
// parent's text. A link title that is missing, empty or not a string falls through to the text.
// Line breaks go, because makeLayout wraps the title itself.
QString VopaChatBubbleState::replyTitle() const {
    if (!m_in.parent)
        return {};
    QString title;
    if (hasCurrentBox) {
        title = currentBoxTitle;
    } else {
        QString link;
        if (!m_in.parent->linkdatas.isEmpty()) {
            const nlohmann::ordered_json& first = m_in.parent->linkdatas.first();
            if (first.is_object() && first.contains("title") && first["title"].is_string())
                link = QString::fromStdString(first["title"].get<std::string>());
        }
        title = link.isEmpty() ? m_in.parent->message : link;
    }
    return removeNewLines(title);
}

// Looks the parent's author up within the signed-in user's group, or with an empty group code when
// nobody is signed in. The result can be null; makeLayout then uses the user name stored on the
// parent message.
UserPtr VopaChatBubbleState::replySender() const {
    if (!m_in.parent)
        return nullptr;
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return VOPA_INTERFACE_INSTANCE.PickUserFromPool(me ? me->groupCode : QString(), m_in.parent->usercode, true);
}

// The reference is good until rebuild() or a call with another width, either of which replaces the
// object behind it.
const VopaChatBubbleLayout& VopaChatBubbleState::layout(int rowWidth) const {
    if (!m_layout || m_layout->width != rowWidth)
        m_layout = std::make_shared<VopaChatBubbleLayout>(makeLayout(rowWidth));
    return *m_layout;
}

namespace {

// Lays the text out at `width` up to `limit` lines (0: all); returns the lines made and whether
// the text needed more than `limit`.
// QTextLayout breaks lines only at the line separator; it has the same length as a line feed, so
// cursor positions stay those of the message text.
QString forLayout(QString text) { return text.replace(QLatin1Char('\n'), QChar::LineSeparator); }

std::pair<int, bool> layText(QTextLayout& layout, double width, int limit) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    // Without this, QTextLayout drops most of its shaping data at endLayout() and has to redo it
    // for drawing.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The extra line stays in the layout, which then holds limit + 1 lines. Callers must go by
        // the returned count and not by lineCount().
        if (limit > 0 && lines == limit) {
            // One line past the limit tells that the text goes on; it is not shown.
            line.setLineWidth(width);
            more = true;
            break;
        }
        // Setting the width is what breaks the line, so the height may be read only after it.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    return {lines, more};
}

// How far the last shown line of a text body runs from the text's left edge.
double lastLineWidth(const VopaChatBubbleLayout& l) {
    // Goes by textLines, since the layout may hold more lines than are shown.
    if (l.textLayout && l.textLines > 0)
        return l.textLayout->lineAt(l.textLines - 1).naturalTextWidth();
    if (l.markdown) {
        const QTextBlock last = l.markdown->lastBlock();
        const QTextLayout* layout = last.layout();
        if (layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineAt(layout->lineCount() - 1);
            // A line's x is relative to its block's layout, whose position carries list and quote
            // indents; both are added to measure from the document's edge.
            return layout->position().x() + line.x() + line.naturalTextWidth();
        }
    }
    return 0;
}

} // namespace

// `y` runs down the row in row coordinates, while `inner` runs down inside the body from the
// body's own top. The body's place is known only once its width is, so its parts are laid out
// locally and moved later. The order matters: tail, cluster, share button and the rows below all
// read l.box.
VopaChatBubbleLayout VopaChatBubbleState::makeLayout(int W) const {
    VopaChatBubbleLayout l;
    l.width = W;
    const ChatMessage& m = message();
    const bool mine = m_in.isMine;
    double y = 0;
    if (showsDateDivider()) {
        l.dateText = vopaChatDateFormat(m_messageDateTime);
        const double tw = QFontMetricsF(vopaFont(12)).horizontalAdvance(l.dateText);
        // A date 60 px wide gives a pill of 104 px, which starts at x = 128 in a row of 360 px.
        const double pw = tw + 14 + 6 + 24;
        l.datePill = QRectF((W - pw) / 2, 8, pw, 24);
        // The pill's 8 px top margin, its 24 px height and 8 px below it.
        y = 40;
    }
    y += topGap();
    const double rowTop = y;
    // Other users' rows keep the avatar's column free even when no avatar is shown, so the bubbles
    // of a run line up.
    const double left = mine ? kSide : kSide + kAvatarMargin + 4;
    if (showsSender()) {
        l.avatar = QRectF(kSide, y, kAvatarMargin, kAvatarMargin);
        l.nameText = m_in.sender ? getShownUserName(*m_in.sender) : vopaIsolated(m.username);
        const QFont nf = vopaFont(12);
        l.name = QRectF(left, y, std::max(0.0, W - left - kSide), QFontMetricsF(nf).height());
        l.nameText = elidedRowText(l.nameText, nf, l.name.width());
        y += l.name.height() + 3;
    }
    const double maxW = m_maxWidth;
    const double bodyTop = y;
    double boxW = 0, boxH = 0;
    double inner = kPadY;
    const Body kind = body();
    const bool padded = kind == Body::text;
    if (hasReply() && (kind == Body::text || kind == Body::image)) {
        // Over a picture the quote runs from edge to edge; over text it keeps the text's side
        // padding.
        const double px = padded ? kPadX : 0;
        l.reply = QRectF(px, inner, maxW - 2 * px, 36);
        l.replyPicture = QRectF(l.reply.left() + 4, l.reply.top() + 2, 32, 32);
        const double tx = l.replyPicture.right() + 8;
        const double tw = std::max(10.0, l.reply.right() - tx - 4);
        const QFontMetricsF tf(vopaFont(12));
        const QString title = replyTitle();
        // Two lines at most, the second cut with an ellipsis.
        QTextLayout tl(title, vopaFont(12));
        tl.beginLayout();
        QTextLine first = tl.createLine();
        if (first.isValid()) {
            // The width has to be set before textLength() is read, as that is what decides where
            // the first line ends.
            first.setLineWidth(tw);
            l.replyTitleLines << title.mid(first.textStart(), first.textLength()).trimmed();
            QTextLine second = tl.createLine();
            if (second.isValid())
                l.replyTitleLines << tf.elidedText(title.mid(second.textStart()), Qt::ElideRight, tw);
        }
        tl.endLayout();
        const double th = tf.height() * std::max<qsizetype>(1, l.replyTitleLines.size());
        l.replyTitle = QRectF(tx, l.reply.top(), tw, th);
        const UserPtr sender = replySender();
        const QFontMetricsF nf(vopaFont(11));
        l.replyNameText = nf.elidedText(sender ? getUserNameFromInfomation(*sender) : m_in.parent->username,
                                        Qt::ElideRight, tw);
        l.replyName = QRectF(tx, l.replyTitle.bottom(), tw, nf.height());
        // Grows with the title: with title lines of 15 px and a name of 14 px, two lines need 30 +
        // 14 + 2 = 46 px, while one line needs 31 and gets the minimum of 36.
        l.reply.setHeight(std::max(36.0, l.replyName.bottom() - l.reply.top() + 2));
        inner = l.reply.bottom();
        if (replyDivider()) {
            l.replyDivider = QRectF(0, inner + 4.5, maxW, 1);
            inner += 10;
        } else if (kind == Body::text) {
            inner += 10;
        }
        boxW = maxW;
    }
    if (kind == Body::text) {
        const QString text = bodyText();
        // A message that holds schedules, or seems to, keeps 14 px on the right for its chip.
        l.chipRoom = m.hasSchedule == true ? 14 : 0;
        const double textW = maxW - 2 * kPadX - l.chipRoom;
        if (rendersMarkdown()) {
            // Measured in the 14-px font: more than 25 lines shows the first 300 characters.
            QTextLayout measure(forLayout(text), vopaFont(kTextSize));
            // Counts lines of the Markdown source, not of the rendered document, so the markup
            // characters count too.
            l.exceeds = layText(measure, textW, 25).second;
            auto doc = std::make_shared<VopaMarkdownDocument>();
            doc->setDefaultFont(vopaFont(kTextSize));
            doc->setDocumentMargin(0);
            const VopaMarkdownTheme& theme = m_in.isMine ? VopaMarkdownTheme::userSide : VopaMarkdownTheme::otherSide;
            vopaSetMarkdown(*doc, l.exceeds ? text.left(300) : text, theme.styleSheet());
            doc->setTextWidth(textW);
            const double idealW = std::min(textW, std::ceil(doc->idealWidth()));
            // The first width lets the document find its ideal width; the second shrinks it to
            // that, so a short text gets a narrow bubble. Rounding up keeps the last word from
            // wrapping.
            doc->setTextWidth(idealW);
            l.text = QRectF(kPadX, inner, idealW, std::ceil(doc->size().height()));
            l.markdown = std::move(doc);
        } else {
            auto layout = std::make_shared<QTextLayout>(forLayout(text), textFont());
            int lines = 0;
            if (m_emojiOnly) {
                // Emoji are shown in full at their large size, but whether they exceed is judged
                // in the ordinary text size, as for other messages.
                lines = layText(*layout, textW, 0).first;
                QTextLayout measure(forLayout(text), vopaFont(kTextSize));
                l.exceeds = layText(measure, textW, 25).second;
            } else {
                // The long-text measure and the shown text are one pass: same font, same width.
                const auto [made, more] = layText(*layout, textW, 25);
                l.exceeds = more;
                const int limit = maxLines(more);
                // For a text of 30 lines the pass stops at 25: the desktop shows all 25, the phone
                // the first 20. A limit of 0 comes only when the pass reached the end of the text.
                lines = limit > 0 ? std::min(made, limit) : made;
            }
            double natural = 0, h = 0;
            for (int i = 0; i < lines; ++i) {
                const QTextLine line = layout->lineAt(i);
                natural = std::max(natural, line.naturalTextWidth());
                h = line.y() + line.height();
            }
            l.textLines = lines;
            l.text = QRectF(kPadX, inner, std::min(textW, std::ceil(natural) + 1), std::ceil(h));
            l.textLayout = std::move(layout);
        }
        // A quote has already stretched the box to its full width, so the text takes all of its
        // room as well.
        if (hasReply())
            l.text.setWidth(textW);
        inner = l.text.bottom();
        if (l.exceeds) {
            l.fullText = QRectF(0, inner + 4, std::max(l.text.width() + 2 * kPadX, 80.0), 24);
            inner = l.fullText.bottom();
        }
        // The widest part decides, and 20 px is the least, so a nearly empty text still gives a
        // visible bubble.
        boxW = std::max({boxW, l.text.width() + 2 * kPadX + l.chipRoom, l.fullText.width(), 20.0});
        boxH = inner + kPadY;
        if (l.chipRoom > 0 && !l.exceeds) {
            // The chip sits on the bottom right corner; a last line that runs under it moves the chip
            // below the text instead of hiding its last characters.
            const double chipLeft = boxW - (m_in.isMine ? kCandidateInsetMine : kCandidateInsetOther) - kCandidateChip;
            // A pixel of slack: the chip's geometry is rounded out to whole pixels.
            if (l.text.left() + lastLineWidth(l) > chipLeft - 1) {
                l.chipBelowText = true;
                // One pixel more: the box's top may fall between pixels, and the chip's rounded
                // geometry would then reach up into the line.
                boxH = l.text.bottom() + 1 + kCandidateChip + kCandidateLift;
            }
        }
    } else if (kind == Body::image) {
        double ph;
        if (pictureSize.isValid() && pictureSize.width() > 0) {
            // At 259.96 px wide, a picture of 400 x 1200 would be 780 px high and is cut to 611; a
            // GIF keeps its full height. Until the size is known, a 16:9 place of 146 px is held.
            ph = maxW * pictureSize.height() / double(pictureSize.width());
            if (imageKind() != QLatin1String("GIF"))
                ph = std::min(ph, 2.35 * maxW);
        } else {
            ph = maxW * 9 / 16;
        }
        const double top = hasReply() ? inner + 4 : 0;
        l.picture = QRectF(0, top, maxW, std::max(1.0, std::round(ph)));
        boxW = maxW;
        boxH = l.picture.bottom();
    } else {
        // The size comes from outside. A body that is too wide is narrowed without a new height,
        // so externalBody has to be measured for this width beforehand.
        boxW = std::min(maxW, externalBody.width());
        boxH = externalBody.height();
    }
    const double boxX = mine ? W - kSide - boxW : left;
    l.box = QRectF(boxX, bodyTop, boxW, boxH);
    // The parts inside the body were placed from its top-left corner.
    const QPointF at = l.box.topLeft();
    // A new part placed in body coordinates has to join this list, or it stays at the row's
    // top-left corner. From here on everything is in row coordinates.
    for (QRectF* r : {&l.reply, &l.replyPicture, &l.replyTitle, &l.replyName, &l.replyDivider, &l.text, &l.fullText,
                      &l.picture})
        if (!r->isNull())
            r->translate(at);
    // The tail overlaps the box and sticks out 6 px past its outer edge.
    if (showsTail())
        l.tail = mine ? QRectF(l.box.right() - kTail + 6, l.box.top(), kTail, kTail)
                      : QRectF(l.box.left() - 6, l.box.top(), kTail, kTail);
    y = l.box.bottom();

    // The status cluster beside the body, on the inner side, bottom-aligned.
    const QFont small = vopaFont(11);
    const QFontMetricsF sf(small);
    const double room = mine ? l.box.left() - kSide - 4 : W - l.box.right() - kSide - 4;
    // Takes what is free between body and row edge: 30 px stay 30, 200 px become 90, and a
    // negative rest becomes 0.
    const double clusterW = std::clamp(room, 0.0, 90.0);
    if (clusterBesideBody()) {
        const double cx = mine ? l.box.left() - 4 - clusterW : l.box.right() + 4;
        // Stacks upwards from the body's bottom: time, unread count, box status. A missing item
        // leaves no gap, as the next one starts from the same `cy`.
        double cy = l.box.bottom();
        if (showsTime()) {
            l.timeText = elidedRowText(m_in.timeText, small, clusterW);
            l.time = QRectF(cx, cy - sf.height(), clusterW, sf.height());
            cy = l.time.top();
        }
        if (showsUnreadCount()) {
            l.unread = QRectF(cx, cy - sf.height(), clusterW, sf.height());
            cy = l.unread.top();
        }
        if (body() == Body::boxNotice && boxStatusSize.height() > 0) {
            l.boxStatus = QRectF(cx, cy - boxStatusSize.height(), clusterW, boxStatusSize.height());
            cy = l.boxStatus.top();
        }
        l.cluster = QRectF(cx, cy, clusterW, l.box.bottom() - cy);
    }
    // The share button keeps clear of the cluster and takes no room of its own.
    {
        const double side = 24;
        // Goes by the width of the drawn texts, not of the cluster, so the button stays close to
        // them. With a 40 px time it starts 72 px left of an own body, or 48 px right of another
        // user's.
        const double used = std::max(l.unread.isNull() ? 0.0 : keptWidth(QString::number(unreadCount()), small),
                                     l.time.isNull() ? 0.0 : keptWidth(l.timeText, small));
        const double sx = mine ? l.box.left() - 8 - used - side : l.box.right() + 8 + used;
        l.share = QRectF(sx, l.box.bottom() - side, side, side);
    }
    // With a link card the reactions add nothing here; the card's own height is added below the
    // row.
    if (reactionsHeight > 0 && !hasLinkCard)
        y += reactionsHeight;
    if (showsFailedRow()) {
        const QFontMetricsF bf(vopaFont(12));
        const double w = 14 + 6 + bf.horizontalAdvance(QStringLiteral(" 재전송 ")) +
                         bf.horizontalAdvance(QStringLiteral(" 삭제 ")) + 24;
        l.failed = QRectF(mine ? W - kSide - w : left, y + 4, w, 24);
        y = l.failed.bottom();
    }
    // A short body can end above the avatar's bottom; the row then reaches down to the avatar, so
    // the next row does not overlap it.
    if (!l.avatar.isNull())
        y = std::max(y, l.avatar.bottom());
    // The row starts below the date divider and ends before the link card and the last-read line,
    // which add to the total height only.
    l.row = QRectF(0, rowTop, W, y - rowTop + 2);
    y = l.row.bottom();
    if (hasLinkCard)
        y += linkCardHeight;
    if (showsLastRead()) {
        l.lastRead = QRectF(kSide, y + 8, W - 2 * kSide, 22);
        y = l.lastRead.bottom() + 4;
    }
    // Rounded up to whole pixels, so a fractional bottom edge is not cut off.
    l.height = int(std::ceil(y + 2));
    return l;
}
