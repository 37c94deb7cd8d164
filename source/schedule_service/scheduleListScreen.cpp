/*
 * Shows the schedules found with one chat message as a list of cards, with the message itself
 * below them. The state object holds schedules, selection and the past switch; its `changed`
 * signal leads to `redraw`, which replaces the bar and the whole list body from that state. Card
 * taps go to the state, while adding and editing run as coroutines that open the edit screen and
 * hand its result back to the state. The floating button passes the selection to the phone's
 * calendar service or, on a desktop, to a calendar file. Callbacks that may outlive the screen
 * hold it through a `QPointer`.
 */
#include "schedule_service/scheduleListScreen.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_slidable.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_user.h"
#include "platform/vopa_haptics.h"
#include "schedule_service/commonWidget_for_VopaSchedule.h"
#include "schedule_service/scheduleCalendarService.h"
#include "schedule_service/scheduleEditScreen.h"
#include "schedule_service/util/generateICSContent.h"
#include "schedule_service/widgets/commonWidget_for_VopaSchedule_pill.h"
#include "schedule_service/widgets/vopaScheduleItem.h"
#include "schedule_service/scheduleListScreens.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kLightBlue(0x6E, 0xA9, 0xE6);
const QColor kBlue(0x1E, 0x88, 0xE5);

QLabel* textLine(const QString& name, const QString& text, int px, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Titles, places and descriptions are user text; as plain text, any tags in them are shown
    // literally instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(vopaFont(px, weight));
    return l;
}

// An unsaved schedule, drawn by this screen: a red frame on light grey.
class UnsavedScheduleCard : public QWidget {
public:
    // Width and colour of the frame are fixed here; a later change of the schedule shows up
    // through the new card that `redraw` builds.
    UnsavedScheduleCard(const VopaSchedule& s, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        // Red at 75 %, a stronger line for a schedule of today.
        m_border = QColor(0xF4, 0x43, 0x36);
        m_border.setAlphaF(0.75);
        m_width = s._checkIsTodaySchedule() ? 1.5 : 1.0;
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half pixels put a 1-pixel line on pixel centres, which keeps it sharp. On a card of
        // 100 by 60 the frame runs from 4.5 to 95.5 across and from 3.5 to 55.5 down.
        path.addRoundedRect(QRectF(rect()).adjusted(4.5, 3.5, -4.5, -4.5), 12, 12);
        p.fillPath(path, QColor(0xF5, 0xF5, 0xF5));
        p.setPen(QPen(m_border, m_width));
        p.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Letting go outside the card cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QColor m_border;
    double m_width;
};

// A click on a widget that has no clicked signal of its own.
class ClickFilter : public QObject {
public:
    using QObject::QObject;
    // While this is empty, events pass through untouched.
    std::function<void()> onClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            onClick) {
            onClick();
            // The release is consumed, so the watched widget does not handle it as well.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The state is a child of the screen and is destroyed with it. The bar and the list body are not
// made here but by the first `redraw`.
VopaScheduleListScreen::VopaScheduleListScreen(ChatMessagePtr message, QList<VopaSchedulePtr> schedules, QWidget* parent)
    : QWidget(parent), m_state(new _VopaScheduleListScreenState(std::move(message), std::move(schedules), this)) {
    setObjectName(QStringLiteral("VopaScheduleListScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(removedAppbar(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scheduleMessageList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the view, so long lines wrap and no horizontal scrolling is
    // needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll, 1);

    // A child of the screen but not of the layout, so it floats over the list; `layoutOverlays`
    // has to place it.
    m_registerButton = new QPushButton(QStringLiteral("캘린더에 등록"), this);
    m_registerButton->setObjectName(QStringLiteral("scheduleRegisterButton"));
    m_registerButton->setFont(vopaFont(15, 600));
    m_registerButton->setCursor(Qt::PointingHandCursor);
    m_registerButton->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/calendar_month.svg"), Qt::white, QSize(20, 20), 2.0)));
    m_registerButton->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:24px;background:#1E88E5;color:white;padding:12px 20px;}"));
    connect(m_registerButton, &QPushButton::clicked, this, &VopaScheduleListScreen::_registerSelectedSchedules);

    // Queued, because `changed` can come from a tap on a card that `redraw` is about to replace;
    // the tap handler returns first.
    connect(m_state, &_VopaScheduleListScreenState::changed, this, &VopaScheduleListScreen::redraw, Qt::QueuedConnection);
    redraw();
}

// Builds everything anew instead of updating widgets in place, so no card keeps an old selection
// or text. It may be called at any time after the layout and the register button exist.
void VopaScheduleListScreen::redraw() {
    // Runs before anything below reads the state.
    m_state->prepareRedraw();

    VopaNavigationBarOptions o;
    o.visible_complete = m_state->showsAddButton();
    o.disable_complete = false;
    o.customCompleteTapLabel = QStringLiteral("일정 추가");
    // The bar's callbacks keep a guarded pointer and do nothing once the screen is gone.
    QPointer<VopaScheduleListScreen> self(this);
    o.onTapCompleteEvent = [self] {
        if (self)
            self->onTapCompleteEvent();
    };
    o.onCloseEvent = [self] {
        if (self)
            vopaCloseCurrentPage(self);
    };
    auto* bar = new VopaNavigationBar(VopaAppBarType::setting, getLocalizedLabel(QStringLiteral("일정 등록하기")), o, this);
    bar->setObjectName(QStringLiteral("scheduleMessageBar"));
    if (m_bar) {
        // `replaceWidget` hands back the old layout item, which the caller must delete; the old
        // bar itself is not deleted with it.
        delete layout()->replaceWidget(m_bar, bar);
        // Deferred, because `onTapCompleteEvent` calls `redraw` from within a tap on this very
        // bar.
        m_bar->deleteLater();
    } else {
        // On the first run the bar goes between the top spacer widget at index 0 and the scroll
        // area.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, bar);
    }
    m_bar = bar;

    // The new body would otherwise start at the top after each tap; the old offset is put back at
    // the end.
    const int keep = m_scroll->verticalScrollBar()->value();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scheduleMessageBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    for (const VopaSchedulePtr& s : m_state->shownSchedules())
        column->addWidget(buildRow(s, body));
    column->addWidget(buildMessageCard(body));
    // Takes up the spare height, so a short list stays at the top instead of being spread out.
    column->addStretch(1);
    // Taking the old body out first matters: `setWidget` would delete it at once, along with a
    // card or button whose handler may still be running.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(body);
    m_body = body;
    m_scroll->verticalScrollBar()->setValue(keep);

    m_registerButton->setVisible(m_state->showsRegisterButton());
    // The new bar was added above the button in the stacking order, so the button is placed and
    // raised again.
    layoutOverlays();
}

// Picks the card by whether the schedule has an id: saved ones use the shared item widget, unsaved
// ones the card drawn here. Schedules of the current user are then wrapped in a row that can be
// slid away to delete them.
QWidget* VopaScheduleListScreen::buildRow(const VopaSchedulePtr& s, QWidget* parent) {
    QPointer<VopaScheduleListScreen> self(this);
    // Compared by pointer, which also works for unsaved schedules that have no id yet.
    const bool selected = m_state->selected() == s;
    QWidget* card = nullptr;
    if (s->id) {
        auto onSelected = [self, s](bool picked) {
            // Only a report of being picked toggles the state; a report with false is ignored.
            if (self && picked)
                self->m_state->_toggleSelection(s);
        };
        card = new VopaScheduleItem(this, s, VopaAppBarType::chat_room, onSelected, false, false, selected,
                                    s->isPastSchedule(), parent);
    } else {
        card = buildUnsavedCard(s, parent);
    }
    // Unsaved rows take a key of their own at each redraw.
    card->setProperty("rowKey", s->id ? QString::number(*s->id)
                                      : QStringLiteral("temporary_code_") + QString::number(generateRandomCode()));
    // Other people's schedules stay a bare card and so offer no deletion.
    if (!isMyCode(s->userCode))
        return card;
    auto* row = new VopaSlidableDismissRow(card, [self, s] {
        // The deletion is a coroutine and runs on after this callback returns; errors go to the
        // schedule log under the given name.
        if (self)
            vopaSignalDetach(self->m_state->deleteSchedule(s), "schedule delete", zorvDebugSCHEDULE);
    }, parent);
    // The wrapper is now the widget in the column, so it carries the same key as the card inside.
    row->setProperty("rowKey", card->property("rowKey"));
    return row;
}

// Lays out title, time, place and description over the painted frame. A past schedule gets a
// struck-out time line and is faded as a whole.
QWidget* VopaScheduleListScreen::buildUnsavedCard(const VopaSchedulePtr& s, QWidget* parent) {
    QPointer<VopaScheduleListScreen> self(this);
    const bool selected = m_state->selected() == s;
    const bool past = s->checkPastSchedule();
    auto* card = new UnsavedScheduleCard(*s, [self, s] {
        if (self)
            self->m_state->_toggleSelection(s);
    }, parent);
    card->setObjectName(QStringLiteral("scheduleUnsavedCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(3);
    column->addWidget(textLine(QStringLiteral("scheduleTitle"), s->title, 15, 600, card));
    QLabel* subtitle = textLine(QStringLiteral("scheduleSubtitle"), formatScheduleSubtitle(*s), 12, 400, card);
    QFont sf = subtitle->font();
    sf.setStrikeOut(past);
    subtitle->setFont(sf);
    subtitle->setStyleSheet(QStringLiteral("color:#616161;"));
    column->addWidget(subtitle);
    // An absent and an empty text are treated alike: no line at all, rather than a bare label. The
    // description below follows the same rule.
    if (s->location && !s->location->isEmpty())
        column->addWidget(textLine(QStringLiteral("scheduleLocation"), QStringLiteral("장소: ") + *s->location, 12, 400, card));
    if (s->description && !s->description->isEmpty())
        column->addWidget(
            textLine(QStringLiteral("scheduleDescription"), QStringLiteral("설명: ") + *s->description, 12, 400, card));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    // The check mark takes the place of the tag and the edit button, so a selected card has to be
    // deselected before it can be edited.
    if (selected) {
        auto* mark = new QLabel(card);
        mark->setObjectName(QStringLiteral("scheduleSelectedMark"));
        mark->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/check_circle_outline.svg"), kLightBlue, QSize(26, 26), 2.0));
        mark->setFixedSize(26, 26);
        // Fits the picture into the 26 by 26 label whatever its size in pixels.
        mark->setScaledContents(true);
        bottom->addWidget(mark);
    } else {
        if (const std::optional<VopaScheduleTag> tag = buildScheduleTag(*s))
            buildTagTextWidget(tag->text, QColor::fromRgba(tag->color), card);
        if (isMyCode(s->userCode)) {
            auto* edit = new QToolButton(card);
            edit->setObjectName(QStringLiteral("scheduleEdit"));
            edit->setAccessibleName(QStringLiteral("일정 편집하기"));
            edit->setIcon(QIcon(QStringLiteral(":/icons/edit.svg")));
            edit->setIconSize(QSize(18, 18));
            edit->setFixedSize(32, 32);
            edit->setCursor(Qt::PointingHandCursor);
            edit->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:16px;background:#EEF2F7;}"));
            // The edit runs as a detached coroutine; the lambda holds its own copy of the schedule
            // pointer, independent of the list.
            connect(edit, &QToolButton::clicked, this, [self, s] {
                if (self)
                    vopaSignalDetach(self->_editSchedule(s), "schedule edit", zorvDebugSCHEDULE);
            });
            bottom->addWidget(edit);
        }
    }
    column->addLayout(bottom);
    if (past) {
        // The effect applies to the card with all its children, so text and buttons fade together.
        // The card takes ownership of it.
        auto* fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.5);
        card->setGraphicsEffect(fade);
    }
    return card;
}

// Puts the past switch, the warning and the message box in one holder below the schedules. The
// message may be null; sender, time and preview then fall back to placeholders or an empty text.
QWidget* VopaScheduleListScreen::buildMessageCard(QWidget* parent) {
    const ChatMessagePtr& m = m_state->message;
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("scheduleMessageCard"));
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(6);

    const QString switchText = m_state->pastSwitchText();
    // An empty text from the state means there is nothing to switch, and the button is left out.
    if (!switchText.isEmpty()) {
        auto* b = new QPushButton(switchText, holder);
        b->setObjectName(QStringLiteral("schedulePastSwitch"));
        b->setFlat(true);
        b->setFont(vopaFont(13, 600));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;}")
                             .arg((m_state->showPast ? kLightBlue : kBlue).name()));
        connect(b, &QPushButton::clicked, this, [this] {
            m_state->switchPast();
            // Put off to the next turn of the event loop, since `redraw` replaces the body that
            // holds this button while its click is still being handled.
            QTimer::singleShot(0, this, &VopaScheduleListScreen::redraw);
        });
        v->addWidget(b, 0, Qt::AlignHCenter);
    }
    QLabel* warning = textLine(QStringLiteral("scheduleWarning"),
                               QStringLiteral("\u26A0\uFE0F 일정 정보가 메시지 내용과 다를 수 있어요. 꼭! 확인하세요."), 11, 400,
                               holder);
    warning->setStyleSheet(QStringLiteral("color:#9E9E9E;"));
    v->addWidget(warning);

    auto* card = new QWidget(holder);
    card->setObjectName(QStringLiteral("scheduleMessageBox"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("QWidget#scheduleMessageBox{background:#F0F1F3;border-radius:12px;}"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(12, 10, 12, 12);
    inner->setSpacing(6);

    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Without a logged-in user the group code "0" is used for the lookup.
    const QString groupcode = central.currentUser ? central.currentUser->groupCode : QStringLiteral("0");
    // Stays null when there is no message or the pool has no such user; the lines below then use
    // an empty picture and the placeholder user.
    const UserPtr sender = m ? central.PickUserFromPool(groupcode, m->usercode) : nullptr;
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(commonProfileThumbImageWidget(sender ? sender->userimagethumb : QString(), {}, card));
    auto* who = new QVBoxLayout;
    who->setSpacing(0);
    who->addWidget(textLine(QStringLiteral("scheduleSender"),
                            getUserNameFromInfomation(sender ? *sender : User::placeholder()), 13, 700, card));
    QLabel* time = textLine(QStringLiteral("scheduleMessageTime"),
                            getLocalTimeFormatString(m ? std::optional<QString>(m->utctime) : std::nullopt), 11, 400, card);
    time->setStyleSheet(QStringLiteral("color:#757575;"));
    who->addWidget(time);
    head->addLayout(who, 1);
    if (m_state->textOnly) {
        auto* copy = new QToolButton(card);
        copy->setObjectName(QStringLiteral("scheduleCopyMessage"));
        copy->setAccessibleName(QStringLiteral("복사하기"));
        copy->setIcon(QIcon(QStringLiteral(":/icons/content_copy.svg")));
        copy->setIconSize(QSize(18, 18));
        copy->setAutoRaise(true);
        copy->setCursor(Qt::PointingHandCursor);
        connect(copy, &QToolButton::clicked, this, [this] {
            // The message is read at the time of the click and not captured when the button is
            // built.
            QGuiApplication::clipboard()->setText(m_state->message ? m_state->message->message : QString());
            // Phones confirm with a light vibration and a toast at the top, desktops with a snack
            // message on this screen.
            if (vopaIsPhonePlatform()) {
                VopaHaptics::instance().impact(VopaHaptics::Impact::light);
                toastInfo(QStringLiteral("메시지를 내용을 복사했습니다."), VopaToastGravity::top);
            } else {
                showVopaSnackMessage(this, QStringLiteral("메시지 내용을 복사했습니다."));
            }
        });
        head->addWidget(copy, 0, Qt::AlignTop);
    }
    inner->addLayout(head);
    QWidget* preview = buildPreviewWidget(card);
    const bool pictures = m && !m->attachedimages.isEmpty();
    // Pictures get a narrow margin of 2, everything else 6, including a message that has only
    // videos.
    preview->setContentsMargins(pictures ? 2 : 6, pictures ? 2 : 6, pictures ? 2 : 6, pictures ? 2 : 6);
    inner->addWidget(preview);
    v->addWidget(card);
    // Room below the box, so that its end can be scrolled clear of the floating register button.
    v->addSpacing(80);
    return holder;
}

// Attachments win over text: a message with a video or a picture shows the first of them, the
// video if it has both. Otherwise the message text is shown with the parts that belong to
// schedules highlighted.
QWidget* VopaScheduleListScreen::buildPreviewWidget(QWidget* parent) {
    const ChatMessagePtr& m = m_state->message;
    if (m && (!m->attachedimages.isEmpty() || !m->attachedvideos.isEmpty())) {
        const bool video = !m->attachedvideos.isEmpty();
        const ChatAttachment first = video ? m->attachedvideos.first() : m->attachedimages.first();
        auto* box = new QWidget(parent);
        box->setObjectName(QStringLiteral("schedulePreviewMedia"));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        auto* image = new VopaNetworkImage(first.file, VopaDefault::school_default(), VopaNetworkImage::Fit::contain, 8, box);
        image->setObjectName(QStringLiteral("schedulePreviewImage"));
        image->setMinimumHeight(180);
        image->setCursor(Qt::PointingHandCursor);
        v->addWidget(image);
        // Without a file there is nothing to open, so the picture gets no click handler.
        if (!first.file.isEmpty()) {
            // A child of the picture, so the filter lives exactly as long as the widget it
            // watches.
            auto* click = new ClickFilter(image);
            // The attachment is captured by value, since `first` is a local that is gone by the
            // time of the click.
            click->onClick = [this, video, first] { openPreview(video, first); };
            image->installEventFilter(click);
        }
        return box;
    }
    QString html;
    const QString text = m ? m->message : QString();
    // Matched against all schedules, not just the shown ones, so hiding past rows does not change
    // the highlighting.
    for (const VopaMessageSpan& span : _VopaScheduleListScreenState::buildMessageSpans(text, m_state->allSchedules)) {
        // Escaping has to come before the line breaks are turned into tags, or the tags would be
        // escaped too. A text "a<b", a newline and "c" becomes "a&lt;b<br>c".
        QString escaped = span.text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += span.highlighted ? QStringLiteral("<span style=\"color:#1E88E5;font-weight:700;\">") + escaped +
                                       QStringLiteral("</span>")
                                 : QStringLiteral("<span style=\"color:#505050;\">") + escaped + QStringLiteral("</span>");
    }
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("schedulePreviewText"));
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div align=\"justify\">") + html + QStringLiteral("</div>"));
    label->setWordWrap(true);
    label->setFont(vopaFont(13));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const bool documents = m && !m->attacheddocuments.isEmpty();
    // The text gets its own padding of 8 only when the message carries no documents.
    if (!documents)
        label->setContentsMargins(8, 8, 8, 8);
    return label;
}

// Describes the attachment as one JSON entry and opens the viewer on it. It needs a message: it is
// reached from the click handler, which is installed only when there is one.
void VopaScheduleListScreen::openPreview(bool video, const ChatAttachment& first) {
    const ChatMessagePtr& msg = m_state->message;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString groupcode = central.currentUser ? central.currentUser->groupCode : QStringLiteral("0");
    const UserPtr sender = central.PickUserFromPool(groupcode, msg->usercode, true);
    nlohmann::ordered_json item;
    item["content_type"] = video ? "VIDEO" : "IMAGE";
    item["msgcode"] = msg->code.toStdString();
    item["usercode"] = msg->usercode.toStdString();
    item["userinfomation"] = getUserNameFromInfomation(sender ? *sender : User::placeholder()).toStdString();
    item["index"] = video ? msg->attachedvideos.size() : msg->attachedimages.size();
    item["file"] = first.file.toStdString();
    item["thumb_w128"] = first.thumb_w128.toStdString();
    item["thumb_w256"] = first.thumb_w256.toStdString();
    // A JSON null, not an empty string, stands for the absence of a cached file.
    item["cachedfile"] =
        msg->cachedFilePath ? nlohmann::ordered_json(msg->cachedFilePath->toStdString()) : nlohmann::ordered_json();
    item["time"] = msg->utctime.toStdString();
    openMediaViewer(this, {item}, 0, first.msgcode);
}

// Keeps the button 16 from the right edge and 24 from the bottom. On a screen of 400 by 700 a
// button of 140 by 48 lands at x = 400 - 140 - 16 = 244 and y = 700 - 48 - 24 = 628.
void VopaScheduleListScreen::layoutOverlays() {
    const QSize reg = m_registerButton->sizeHint();
    m_registerButton->setGeometry(width() - reg.width() - 16, height() - reg.height() - 24, reg.width(), reg.height());
    m_registerButton->raise();
}

void VopaScheduleListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout moves the register button, so each change of size has to do it.
    layoutOverlays();
}

// Phones get the whole selection, even an empty one, through the calendar service. Desktops write
// the first chosen schedule as calendar text and open it.
void VopaScheduleListScreen::_registerSelectedSchedules() {
    const QList<VopaSchedulePtr> chosen = m_state->selectedSchedules();
    if (vopaIsPhonePlatform()) {
        VopaScheduleCalendarService::registerSchedules(this, chosen);
        return;
    }
    zorvDebugSCHEDULE(QStringLiteral("DESKTOP: 스케쥴 등록 프로세스 실행"));
    zorvDebugSCHEDULE(QStringLiteral(" 입력 스케쥴: ") + vopaSchedulesJson(chosen));
    // Must come before `first()`, which is not allowed on an empty list.
    if (chosen.isEmpty())
        return;
    const VopaSchedule& s = *chosen.first();
    const QString ics = generateICSContent(s.title, s.start.value,
                                           s.end ? std::optional<QDateTime>(s.end->value) : std::nullopt, s.location,
                                           s.description);
    // Saving and opening run on as a detached task that is given the finished text, so it needs
    // nothing from this function's locals.
    vopaSignalDetach(saveAndOpenICS(ics), "saveAndOpenICS", zorvDebugSCHEDULE);
}

void VopaScheduleListScreen::onTapCompleteEvent() {
    zorvDebugSCHEDULE(QStringLiteral("onTapCompleteEvent()  ") + vopaSchedulesJson(m_state->allSchedules));
    // The state makes the new schedule first, so the edit screen and the list behind it work on
    // the same object.
    const VopaSchedulePtr fresh = m_state->addSchedule();
    vopaSignalDetach(_editSchedule(fresh), "schedule add", zorvDebugSCHEDULE);
    // Shows the new entry at once, without waiting for the edit screen: the coroutine above
    // returns here as soon as it suspends.
    redraw();
}

// Takes the pointer by value on purpose: the coroutine keeps its own copy while it waits, whereas
// a reference could dangle once the caller has returned.
QCoro::Task<void> VopaScheduleListScreen::_editSchedule(VopaSchedulePtr schedule) {
    // Has to be taken before the wait. The screen may be closed in the meantime, and afterwards
    // only `self` can tell.
    QPointer<VopaScheduleListScreen> self(this);
    const VopaSchedulePtr result = co_await VopaaScheduleEditScreen::open(this, schedule);
    // Broken UTF-8 in a text is replaced in the dump; the default handling would throw, just for a
    // log line.
    const QString resultText =
        result ? QString::fromStdString(result->toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
               : QStringLiteral("null");
    zorvDebugSCHEDULE(QStringLiteral("RETURN: _editSchedule(): ") + resultText);
    // Nothing above this point after the wait touches a member; from here on the screen is reached
    // through `self`.
    if (!self)
        co_return;
    // No result means there is nothing to apply, so the list is simply drawn again from the state
    // as it stands.
    if (!result) {
        self->redraw();
        co_return;
    }
    zorvDebugSCHEDULE(QStringLiteral("updatedupdatedupdatedupdated: ") + resultText);
    // Passes both the schedule the edit began with and the edited one, so the state can tell which
    // entry the result belongs to.
    self->m_state->applyEdit(schedule, result);
}
