#pragma once

#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_state.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class QMovie;
class QPushButton;
class VopaChatBubble;
class VopaSwipeDetector;

// Where the parts that other screens build plug into a bubble. An empty hook leaves the row without
// that part (a box message then shows as text, a file-only message as its text).
struct VopaChatBubbleHooks {
    // Initialisation steps 3 and 4: the message's schedules and the rule-based hint.
    std::function<void(VopaChatBubbleState&)> initSchedules;
    // Initialisation step 5 for a message with a box code: sets boxExists, hasCurrentBox and the title.
    std::function<void(VopaChatBubbleState&)> resolveBoxNotice;
    // The box notice body; the box status in the status cluster.
    std::function<QWidget*(VopaChatBubble&, QWidget* parent)> boxNotice;
    std::function<QWidget*(VopaChatBubble&, QWidget* parent)> buildBoxStatus;
    // One attachment row per kind list ("SOUND", "VIDEO", ...).
    std::function<QWidget*(VopaChatBubble&, const QString& kind, const QList<ChatAttachment>& list, QWidget* parent)>
        build_attachmentWidget;
    std::function<QWidget*(VopaChatBubble&, QWidget* parent)> linkWidget;
    // The candidate chip over the body and the schedule chip after the reactions.
    std::function<QWidget*(VopaChatBubble&, QWidget* parent)> mScheduleWidget;
    std::function<QWidget*(VopaChatBubble&, QWidget* parent)> mScheduleWidgetNotEmpty;
    // The reactions row under the body.
    std::function<QWidget*(VopaChatBubble&, QWidget* parent)> emotionWidget;
    // The message menu at a global point (secondary click, long press).
    std::function<void(VopaChatBubble&, QPoint globalPosition)> showPopupMenuInChatInterface;
    // The share button's action.
    std::function<void(VopaChatBubble&)> shareMessage;
};
VopaChatBubbleHooks& vopaChatBubbleHooks();

// One message row of a chat room: the date pill, the message row (its own swipe detector) and the
// last-read line. Heights come from the state's layout, measured once per width; everything but the
// picture, the failed-send buttons and the hooks' parts is painted, so a row costs little to make.
class VopaChatBubble : public QWidget {
    Q_OBJECT
public:
    explicit VopaChatBubble(VopaChatBubbleInputs inputs, QWidget* parent = nullptr,
                            bool phone = vopaIsPhonePlatform());
    ~VopaChatBubble() override;

    VopaChatBubbleState& state() { return m_state; }
    const VopaChatBubbleState& state() const { return m_state; }
    QWidget* messageRow() const { return m_row; }
    // The message row itself, which takes the swipe.
    VopaSwipeDetector* swipeDetector() const { return m_swipe; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Redraws the bubble, or the room when the bubble is not shown (then false unless it shows again).
    bool refreshCif();
    // The state's cached picture file lookup; completes when it has run.
    QCoro::Task<void> initializeCachedImageFile(QString address);
    // The local copy of the message's picture, once known.
    QString cachedImageFile() const { return m_cachedImageFile; }
    // A picture's natural size became known: the row measures anew.
    void pictureSized(QSize size);
    // The box notice resolved anew (a look-up answered, a view closed): the body and the box status
    // are measured and placed again.
    void boxNoticeChanged();
    QWidget* boxStatus() const { return m_boxStatus; }
    QWidget* bodyWidget() const { return m_external; }
    // The text part's plain text selection ("" when nothing is selected).
    QString selectedText() const;

    // A list may keep this row for another message once it lets it go: a plain text message that
    // nobody has pressed, keyed or opened a menu on, so no answer to a tap can come back to it.
    bool recyclable() const;
    // Shows another plain text message as a new bubble would; false, and nothing changed, when this
    // row or the message is not of that kind.
    bool refill(VopaChatBubbleInputs inputs);

    // The schedule extraction: the menu form (the message menu's schedule action) and the chip's tap.
    QCoro::Task<void> do_extract_schedule_from_chatgpt();
    QCoro::Task<void> extractSchedules(bool menuForm);
    // The schedule chips read the message again and the row makes room for them.
    void relayoutScheduleChips();
    // The reactions row changed its height: the row measures anew.
    void reactionsResized();
    QWidget* reactionsWidget() const { return m_reactions; }
    QWidget* scheduleCandidateChip() const { return m_scheduleCandidate; }
    QWidget* scheduleChip() const { return m_scheduleChip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class VopaChatBubbleRow;
    // Everything that follows from the state: the row's message and actions, and the parts.
    void fill();
    void placeChildren();
    void buildFailedRow();
    void startPicture();

    VopaChatBubbleState m_state;
    VopaSwipeDetector* m_swipe = nullptr;
    QWidget* m_row = nullptr;
    QWidget* m_picture = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_delete = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_reactions = nullptr;
    QWidget* m_link = nullptr;
    QWidget* m_external = nullptr;
    QWidget* m_scheduleCandidate = nullptr;
    QWidget* m_scheduleChip = nullptr;
    QWidget* m_boxStatus = nullptr;
    double m_reactionsOnlyHeight = 0;
    bool m_answerPending = false;
    QString m_cachedImageFile;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Installs the bubble as the chat room's row builder (start-up calls it once).
void installVopaChatBubble();
