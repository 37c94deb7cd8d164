#pragma once

#include "library_widgets/vopaMarkDown.h"

#include "library_widgets/lib_vopa_ui.h"
#include "models/model_Emotion.h"
#include "schedule_service/scheduleParser.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"
#include "views/mobile_main/view_vopa_chat_interface_builder.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QTextDocument;
class VopaChatInterfaceState;

// Bubble colours: own messages blue with white text, others' near-white with black text.
inline constexpr QRgb kVopaOwnBubbleColor = 0xFF6EA9E6;
inline constexpr QRgb kVopaOtherBubbleColor = 0xFFF8F8FF;

// One to three emoji sequences and nothing else, each two UTF-16 code units long.
bool isOnlyEmoji(const QString& text);

// Where every part of one bubble stands at one row width. Made by the state, without widgets, so the
// list can measure rows that it does not build.
struct VopaChatBubbleLayout {
    int width = -1;
    int height = 0;
    QRectF datePill;
    QString dateText;
    QRectF row;       // the whole message row (the search highlight covers it)
    QRectF avatar;    // the sender's picture
    QRectF name;      // the sender's name
    QString nameText;
    QRectF box;       // the bubble body
    QRectF tail;      // 24 × 24 at the top corner of the message's side
    QRectF reply;     // the reply preview inside the body
    QRectF replyPicture;
    QRectF replyTitle;
    QRectF replyName;
    QStringList replyTitleLines;
    QString replyNameText;
    QRectF replyDivider;
    QRectF text;      // the text (plain, emoji-only or markdown)
    QRectF fullText;  // "전체보기" with its line above
    QRectF picture;   // the picture frame of an image bubble
    QRectF unread;
    QRectF time;
    QString timeText; // elided to the room left beside the body
    QRectF cluster;   // the status cluster (unread count and time)
    QRectF boxStatus; // the box status at the top of the cluster
    QRectF failed;    // the failed-send row
    QRectF lastRead;
    QRectF share;
    // The text laid out once for this width; painting reuses it.
    std::shared_ptr<QTextLayout> textLayout;
    int textLines = 0;
    std::shared_ptr<QTextDocument> markdown;
    bool exceeds = false;
    // Kept free on the right of a text body for the schedule candidate chip.
    double chipRoom = 0;
    // The text's last line reaches under the candidate chip: the box grows so the chip sits below it.
    bool chipBelowText = false;
};

// What a box notice resolved for its bubble. Shared, so that the look-ups that finish after the bubble
// has gone write into it harmlessly.
struct VopaBubbleBoxData {
    BoxMainPtr currentBox;
    BoxUserResponsePtr currentBoxUserResponse;
    QString boxThumbnail;
    QString responseThumbnail;
    // In the order public rooms, personal rooms, people.
    QStringList receiverKindLabels;
    QStringList defaultReceiverKindLabels;
    bool involvement = false;
    // The server is being asked for a box that no pool holds.
    bool lookingUp = false;
};

// Every decision of one bubble: what shows, where, in which colour, what a tap does. A plain object:
// the widget draws it, tests read it.
class VopaChatBubbleState {
public:
    enum class Body { text, image, attachments, boxNotice };

    explicit VopaChatBubbleState(VopaChatBubbleInputs inputs, bool phone = vopaIsPhonePlatform());

    const VopaChatBubbleInputs& inputs() const { return m_in; }
    VopaChatBubbleInputs& mutableInputs() { return m_in; }
    const ChatMessage& message() const { return *m_in.message; }
    bool isPhone() const { return m_phone; }
    // The open chat room's state, as it was when the bubble was made; none when no room is open.
    VopaChatInterfaceState* getCIFstate() const;

    // ---- initialisation results
    double scale() const { return m_scale; }
    double maxBubbleWidth() const { return m_maxWidth; }
    double linkCardWidth() const { return m_linkWidth; }
    bool emojiOnly() const { return m_emojiOnly; }
    const QDateTime& messageDateTime() const { return m_messageDateTime; }
    const nlohmann::ordered_json& notificationInfomation() const;
    // Taken anew at every rebuild.
    void rebuild();

    // ---- the message record's processing mark
    bool isProcessing() const { return m_in.message->isProcessing; }
    void setProcessing(bool on) { m_in.message->isProcessing = on; }

    // ---- schedules found in the message
    // Every schedule of the message has ended (worked out with its schedules; false without any).
    bool isPastSchedule() const { return m_pastSchedule; }
    void setPastSchedule(bool past) { m_pastSchedule = past; }
    const ScheduleParser& scheduleParser() const { return m_scheduleParser; }
    // What the rule-based check found in the text (only whether it is empty matters).
    QList<Schedule> textScheduleHints;

    // ---- parts the later issues fill in (set by their hooks)
    bool boxExists = false;
    bool hasCurrentBox = false;
    QString currentBoxTitle;
    std::shared_ptr<VopaBubbleBoxData> boxData = std::make_shared<VopaBubbleBoxData>();
    // The text the body shows instead of the message's own (a deleted box); the record keeps its text.
    std::optional<QString> shownText;
    QString bodyText() const { return shownText ? *shownText : message().message; }
    // The box status's size at the top of the status cluster.
    QSizeF boxStatusSize;
    bool hasAttachmentRows = false;
    bool hasLinkCard = false;
    // Heights of the parts that hooks build (reactions row and schedule chip, link card) and the
    // size of a body that a hook builds (attachment rows, box notice).
    double reactionsHeight = 0;
    double linkCardHeight = 0;
    QSizeF externalBody;
    // File downloads of this bubble's cards in flight (the busy flag: set while above zero).
    int attachmentDownloads = 0;
    // The message's reaction summary, taken on every build and after a reaction from the menu.
    QList<EmotionGroup> emotionSummary;

    // ---- the row
    bool showsTime() const { return m_in.timeText != QLatin1String("pass"); }
    bool showsSender() const;
    double topGap() const;
    bool showsDateDivider() const;
    bool showsLastRead() const { return m_in.isLastRead; }
    Body body() const;
    // The non-empty kind lists that get attachment rows, in their fixed order.
    QStringList attachmentKinds() const;
    bool showsTail() const;
    QColor tailColor() const;
    bool bubbleFilled() const;
    // Emoji-only text draws no shadow.
    bool shadowTransparent() const { return m_emojiOnly; }
    QColor bubbleColor() const;
    QColor textColor() const;
    bool showsUnreadCount() const;
    int unreadCount() const;
    bool clusterBesideBody() const { return !hasLinkCard; }
    bool showsFailedRow() const { return m_in.isFailed && !hasLinkCard; }
    bool showsShareButton(bool shareInstalled) const;

    // ---- text
    QFont textFont() const;
    bool rendersMarkdown() const;
    // The line limit for the text, or 0 for none.
    int maxLines(bool exceeds) const;

    // ---- picture
    // The upper-cased "extension" of the first attached image; "" when the map cannot be read.
    QString imageKind() const;
    // The still or animated GIF address; "" for none.
    QString gifAddress() const;
    bool showsGifBadge() const { return imageKind() == QLatin1String("GIF") && !gifAddress().isEmpty(); }
    // The shown picture's natural size, once it is known (a null size before).
    QSize pictureSize;

    // ---- reply preview
    bool hasReply() const { return bool(m_in.parent); }
    QString replyThumbnail() const;
    QString replyTitle() const;
    UserPtr replySender() const;
    bool replyDivider() const { return hasReply() && m_in.firstImage.isEmpty(); }

    // Where the parts stand at a row width; laid out once per width.
    const VopaChatBubbleLayout& layout(int rowWidth) const;
    void invalidateLayout() { m_layout.reset(); }

private:
    VopaChatBubbleLayout makeLayout(int rowWidth) const;

    VopaChatBubbleInputs m_in;
    bool m_phone = false;
    double m_scale = 1.0;
    double m_maxWidth = 268 * 0.97;
    double m_linkWidth = 268 * 0.97;
    bool m_emojiOnly = false;
    QDateTime m_messageDateTime;
    // Made when first asked for (the message menu), as of the user signed in when the row was made.
    QString m_signedInCode;
    mutable std::optional<nlohmann::ordered_json> m_notificationInfomation;
    bool m_pastSchedule = false;
    ScheduleParser m_scheduleParser;
    mutable std::shared_ptr<VopaChatBubbleLayout> m_layout;
};

// The measures of a row that the layout and the paint share.
namespace vopa_bubble {
inline constexpr double kSide = 8;         // the row's outer margin
inline constexpr double kAvatarMargin = 28; // others' rows keep it for the picture
inline constexpr double kPadX = 5;          // the text sits at the maximum width minus 10
inline constexpr double kPadY = 7;
inline constexpr double kTail = 24;
inline constexpr int kTextSize = 14;
// The schedule candidate chip over the bubble's bottom edge: its side, its lift off the bottom and
// its distance from the right edge on the user's own and on others' messages.
inline constexpr double kCandidateChip = 20;
inline constexpr double kCandidateLift = 3;
inline constexpr double kCandidateInsetMine = 11;
inline constexpr double kCandidateInsetOther = 3;
} // namespace vopa_bubble
