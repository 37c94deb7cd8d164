/*
 * Resolves the box behind a chat message, draws its card and the status beside it, and opens the
 * page for it. vopaResolveBoxNotice runs first and fills the state's shared box data from the
 * pools; the card body and the status widget read that data. If the pools lead nowhere but the
 * code is a number, the body shows a spinner while a detached look-up asks the server, then
 * applyResolved updates the flags and the row. A press goes through openBoxPage, which lets one
 * page per message be open and updates the box pool after the page exits.
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_box.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_vertical_bar_graph.h"
#include "views/desktop_main/box/layout_box_response_check_view.h"
#include "views/desktop_main/box/layout_box_response_view.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Gives an empty string when there is no current user, so callers need no null check of their own.
QString myUserCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userCode : QString();
}

QString myGroupCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->groupCode : QString();
}

// A missing box, canvas or URL all give an empty string.
QString thumbnailOf(const BoxMainPtr& box) {
    return box && box->canvas ? box->canvas->thumbnailUrl.value_or(QString()) : QString();
}

bool isForm(const QString& type) { return type.contains(QLatin1String("FORM_BOXMESSAGE")); }

// An absent value, an empty array and JSON that is not an array all count as no contents.
// vopaBoxNoticeStatus then judges the box by who has read it instead of who has finished.
bool hasContents(const BoxMain& box) { return box.contents && box.contents->is_array() && !box.contents->empty(); }

// The receivers become the people who hold a response, as far as the user pool knows them.
void receiversFromResponses(VopaBubbleBoxData& d, BoxMain& box) {
    // Writes into the box's own receivers object, so a later resolveReceiverKinds on the same box
    // finds the users directly. The label is appended, not replaced, so both callers first make
    // sure the list is empty.
    UserList users;
    QStringList codes;
    for (const BoxUserResponsePtr& r : std::as_const(box.responseList))
        if (r)
            // The pool answers an unknown code with its placeholder user, which is left out.
            if (UserPtr u = VOPA_INTERFACE_INSTANCE.PickUserFromPool(box.groupcode, r->usercode);
                u && u->userCode == r->usercode) {
                users << u;
                codes << u->userCode;
            }
    box.receivers->groupcode = box.groupcode;
    box.receivers->boxcode = box.boxcode;
    box.receivers->users = users;
    box.receivers->userlist = codes;
    d.receiverKindLabels << getLocalizedLabel(QStringLiteral("friend"));
}

// Runs detached, so it holds the data and the box by value. The labels it adds need no redraw:
// openBoxPage reads them when a page is opened and uses the default kinds while they are still
// missing.
QCoro::Task<void> loadResponsesForKinds(std::shared_ptr<VopaBubbleBoxData> d, BoxMainPtr box) {
    const QList<BoxUserResponsePtr> got = co_await box->getResponses(true, false);
    BOX_INTERFACE_INSTANCE.addAllUserRCVBoxPool(got);
    // The wait may have let another resolve change the box or fill the labels. Without this check
    // a late answer would label the wrong box or add a second label.
    if (d->currentBox == box && d->receiverKindLabels.isEmpty())
        receiversFromResponses(*d, *box);
}

// Who the box went to, as receiver kinds, and whether I am one of the people or the sender.
void resolveReceiverKinds(const std::shared_ptr<VopaBubbleBoxData>& data, const QString& me) {
    VopaBubbleBoxData& d = *data;
    d.receiverKindLabels.clear();
    const BoxMainPtr box = d.currentBox;
    if (!box)
        return;
    // Being the sender is enough for involvement; the user list further down is searched only when
    // this is false.
    d.involvement = box->usercode == me;
    BoxReciversObject& to = *box->receivers;
    bool pub = false, personal = false;
    // Rooms already attached to the receivers are used as they are. Otherwise each room code is
    // matched against the chats, and the rooms found are stored in the receivers, so the next call
    // takes this shorter branch.
    if (!to.rooms.isEmpty()) {
        for (const RoomMainPtr& room : std::as_const(to.rooms)) {
            pub = pub || (room && room->roomType == QLatin1String("1"));
            personal = personal || (room && room->roomType == QLatin1String("2"));
        }
    } else {
        const QList<VopaChatDataPtr> all = VOPA_INTERFACE_INSTANCE.getAllChatData();
        for (const QString& code : std::as_const(to.roomlist))
            for (const VopaChatDataPtr& chat : all) {
                const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
                if (!room || room->roomCode != code)
                    continue;
                to.rooms << room;
                pub = pub || room->roomType == QLatin1String("1");
                personal = personal || room->roomType == QLatin1String("2");
                // One chat per code is enough; going on could add the same room twice.
                break;
            }
    }
    // Each kind is added once however many rooms have it: three rooms of type "1" and one of type
    // "2" give two labels, public before personal.
    if (pub)
        d.receiverKindLabels << getLocalizedLabel(QStringLiteral("public_chatlist"));
    if (personal)
        d.receiverKindLabels << getLocalizedLabel(QStringLiteral("personal_chatlist"));
    if (!to.users.isEmpty()) {
        d.receiverKindLabels << getLocalizedLabel(QStringLiteral("friend"));
        if (!d.involvement)
            for (const UserPtr& u : std::as_const(to.users))
                d.involvement = d.involvement || (u && u->userCode == me);
    }
    // The responses are a fallback for a box whose rooms and users gave no kind. Pooled responses
    // answer at once; without them a detached request fills the labels later.
    if (!d.receiverKindLabels.isEmpty())
        return;
    const QList<BoxUserResponsePtr> live = BOX_INTERFACE_INSTANCE.getUserRCVboxFromPool(box->boxcode, QString());
    if (!live.isEmpty()) {
        box->responseList = live;
        receiversFromResponses(d, *box);
        return;
    }
    vopaSignalDetach(loadResponsesForKinds(data, box), "getResponses", zorvDebugPrint);
}

// The box store is shared by the whole program. It is reset before a page opens and again on exit,
// so modes and listed boxes do not carry over from one to the other.
void prepareBoxStore() {
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    store.setPreviewMode(false);
    store.setSelectMode(false);
    store.setTransformMode(false);
    store.boxes.clear();
}

// ---- the card row

class VopaBubbleBoxNoticeBody : public QWidget {
public:
    VopaBubbleBoxNoticeBody(VopaChatBubble& bubble, QWidget* parent) : QWidget(parent), m_bubble(&bubble) {
        setObjectName(QStringLiteral("bubbleBoxNotice"));
        build();
    }
    // The card anew from the bubble's box data (a rebuild keeps the card and its state).
    void build() {
        // Goes through three cases in order: looking up, nothing to show, and a card. It can be
        // called again at any time; a card of the same kind is rebuilt in place, and one of the
        // other kind is deleted first.
        const VopaChatBubbleState& s = m_bubble->state();
        const VopaBubbleBoxData& d = *s.boxData;
        if (d.lookingUp) {
            if (!m_loading) {
                m_loading = whileProcessing(true, this);
                m_loading->setObjectName(QStringLiteral("boxNoticeLoading"));
                m_loading->setFixedSize(20, 20);
            }
            m_size = QSize(int(s.maxBubbleWidth()), 48);
            // Centres the 20 pixel spinner in a row 48 high: the top is (48 - 20) / 2 = 14, and a
            // width of 300 puts it at x = 140.
            m_loading->move((m_size.width() - 20) / 2, 14);
            resize(m_size);
            return;
        }
        // The look-up is over, so the spinner goes before either card is placed. Deleting a null
        // pointer does nothing, which covers a body that had no spinner.
        delete m_loading;
        m_loading = nullptr;
        if (!d.currentBox && !d.currentBoxUserResponse) {
            m_size = QSize(0, 0);
            return;
        }
        const QString type = d.currentBox ? d.currentBox->type : QString();
        // The received card needs both the received type and my response. Received forms do not
        // come this way, because resolveBoxData drops the response for them, and they get the
        // ordinary box card.
        const bool received = type == QLatin1String("RCV_BOXMESSAGE") && d.currentBoxUserResponse;
        // The click handlers capture this guarded pointer instead of the raw one, and openBoxPage
        // returns if the bubble has gone.
        const QPointer<VopaChatBubble> bubble(m_bubble);
        if (received) {
            delete m_card;
            m_card = nullptr;
            BoxRCVCardInputs in;
            in.thumbnail = d.responseThumbnail;
            in.response = d.currentBoxUserResponse;
            in.width = s.maxBubbleWidth();
            in.scale = 1;
            in.isChatItem = true;
            if (m_received) {
                m_received->rebuild(in);
            } else {
                const auto open = [bubble] {
                    vopaSignalDetach(vopaOpenBoxResponseView(bubble), "LayoutBoxResponseView", zorvDebugPrint);
                };
                m_received = new BoxRCVCardWidget(in, {open, {}, {}, open}, this);
                m_received->setObjectName(QStringLiteral("boxRCVCard"));
                m_received->show();
            }
            m_size = m_received->sizeHint();
            m_received->setGeometry(0, 0, m_size.width(), m_size.height());
        } else if (d.currentBox) {
            delete m_received;
            m_received = nullptr;
            BoxCardInputs in;
            in.thumbnail = d.boxThumbnail;
            in.box = d.currentBox;
            in.scale = 1;
            in.isChatItem = true;
            in.flexiable_width = s.maxBubbleWidth();
            if (m_card) {
                m_card->rebuild(in);
            } else {
                // A box card opens the response check, while the received card above opens the
                // response view.
                const auto open = [bubble] {
                    vopaSignalDetach(vopaOpenBoxResponseCheck(bubble), "LayoutBoxResponseCheckView", zorvDebugPrint);
                };
                m_card = new BoxCardWidget(in, {open, {}, open}, this);
                m_card->setObjectName(QStringLiteral("boxCard"));
                m_card->show();
            }
            m_size = m_card->sizeHint();
            m_card->setGeometry(0, 0, m_size.width(), m_size.height());
        }
        resize(m_size);
        // Counts finished card builds; the spinner and the empty case return before this.
        ++m_builds;
    }
    QSize sizeHint() const override { return m_size; }
    int builds() const { return m_builds; }

private:
    VopaChatBubble* m_bubble;
    QWidget* m_loading = nullptr;
    BoxCardWidget* m_card = nullptr;
    // At most one of m_card and m_received exists at a time, since build deletes one before it
    // makes the other.
    BoxRCVCardWidget* m_received = nullptr;
    QSize m_size;
    int m_builds = 0;
};

// ---- the status beside the card; it covers the whole cluster, whose tap-down opens the check

class VopaBubbleBoxStatus : public QWidget {
public:
    VopaBubbleBoxStatus(VopaChatBubble& bubble, QWidget* parent) : QWidget(parent), m_bubble(&bubble) {
        setObjectName(QStringLiteral("bubbleBoxStatus"));
        // The status is worked out once, here, so the widget is a snapshot: later changes to the
        // responses do not show in this instance.
        const VopaChatBubbleState& s = bubble.state();
        const BoxMainPtr box = s.boxData->currentBox;
        const QString me = myUserCode();
        m_mine = s.inputs().isMine;
        // m_content stays at its default, an invalid size, which isEmpty reports as empty, so
        // paintEvent draws nothing.
        if (!box)
            return;
        m_status = vopaBoxNoticeStatus(*box, me);
        // Two different questions: m_mine is about the chat message and decides the side and the
        // counts, m_sender is about the box and decides whether the text shows.
        m_sender = box->usercode == me;
        if (m_status.kind == VopaBoxNoticeStatus::Kind::text && m_sender && !m_status.text.isEmpty()) {
            const QFontMetricsF fm(vopaFont(10));
            const QRectF r = fm.boundingRect(QRectF(0, 0, 200, 200), Qt::AlignRight, m_status.text);
            // Rounded up so that no part of a glyph is cut, with 2 pixels more in height: a text
            // measured as 23.4 by 21.2 takes 24 by 24.
            m_content = QSize(int(std::ceil(r.width())), int(std::ceil(r.height())) + 2);
        } else if (m_status.kind == VopaBoxNoticeStatus::Kind::graph) {
            m_graph = verticalBarGraphGeometry(m_mine, 1, m_status.total, m_status.done, m_status.unread, 10, 50);
            // The counts show on the user's own messages only.
            if (!m_mine) {
                m_graph.openColor = Qt::transparent;
                m_graph.unreadColor = Qt::transparent;
            }
            // The height is fixed at 55 whatever the bars need; paintEvent moves the graph down to
            // stand on the bottom edge.
            m_content = QSize(int(std::ceil(m_graph.size.width())), 55);
        }
    }
    QSize sizeHint() const override { return m_content; }
    const VopaBoxNoticeStatus& status() const { return m_status; }
    bool showsText() const { return m_status.kind == VopaBoxNoticeStatus::Kind::text && m_sender; }
    bool showsGraph() const { return m_status.kind == VopaBoxNoticeStatus::Kind::graph; }
    bool showsCounts() const { return showsGraph() && m_mine; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Also covers a text status for someone who is not the sender, and a finished form, whose
        // text is empty.
        if (m_content.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Toward the body: right of the cluster for own messages, left for others'.
        const double x = m_mine ? width() - m_content.width() : 0;
        if (showsText()) {
            p.setFont(vopaFont(10));
            p.setPen(QColor::fromRgba(0xFF1E88E5));
            p.drawText(QRectF(x, 0, m_content.width(), m_content.height()), Qt::AlignRight | Qt::AlignTop, m_status.text);
        } else if (showsGraph()) {
            // A graph 40 high starts at 55 - 40 = 15, so graphs of different heights share one
            // base line.
            p.translate(x, 55 - m_graph.size.height());
            paintVerticalBarGraph(p, m_graph);
        }
    }
    // A left press is accepted here and does not reach the row behind. With no box it still calls
    // the opener, which then returns without opening anything. Other buttons go to QWidget, which
    // ignores them, so they pass on to the parent.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && m_bubble) {
            const VopaBubbleBoxData& d = *m_bubble->state().boxData;
            if (d.currentBox)
                zorvDebugPrint(QStringLiteral("chat_infomation.currentBox ") +
                               QString::fromStdString(d.currentBox->receivers->toJson().dump()) + QLatin1Char(' ') +
                               d.receiverKindLabels.join(QLatin1Char(',')));
            vopaSignalDetach(vopaOpenBoxResponseCheck(m_bubble), "LayoutBoxResponseCheckView", zorvDebugPrint);
            e->accept();
            return;
        }
        QWidget::mousePressEvent(e);
    }

private:
    // Guarded, because this widget does not control how long the bubble lives; a press after the
    // bubble has gone falls through to QWidget.
    QPointer<VopaChatBubble> m_bubble;
    VopaBoxNoticeStatus m_status;
    VerticalBarGraphGeometry m_graph;
    QSize m_content;
    bool m_mine = false;
    bool m_sender = false;
};

// ---- the look-up of a box that no pool holds

void applyResolved(VopaChatBubble& bubble) {
    // Sets the same flags as vopaResolveBoxNotice, this time from the server's answer, so a change
    // to one belongs in both. It expects lookingUp to be cleared already; otherwise boxExists
    // would stay true for a box that was not found.
    VopaChatBubbleState& s = bubble.state();
    VopaBubbleBoxData& d = *s.boxData;
    s.boxExists = d.currentBox || d.lookingUp;
    s.hasCurrentBox = d.currentBox || d.currentBoxUserResponse;
    s.currentBoxTitle = d.currentBox ? d.currentBox->title : QString();
    if (!s.boxExists)
        s.shownText = kVopaDeletedBoxText;
    // The cast skips a body that is some other widget. The body is built before boxNoticeChanged
    // so that the row measures its new size.
    if (auto* body = dynamic_cast<VopaBubbleBoxNoticeBody*>(bubble.bodyWidget())) {
        body->build();
        body->setVisible(s.boxExists);
    }
    bubble.boxNoticeChanged();
}

// The box that no pool held, from the server: with all its responses, put into the pool.
QCoro::Task<void> fetchBoxData(std::shared_ptr<VopaBubbleBoxData> d, QString boxcode, QString sender) {
    // The parameters are taken by value because they must outlive this wait. An empty optional
    // means the request failed, an empty list that no box was found; both end as no box.
    const std::optional<QList<BoxMainPtr>> got =
        co_await HttpBoxHelper().fetchBoxByCode(boxcode, myGroupCode(), sender);
    BoxMainPtr box;
    // Only a box whose deletion mark is exactly "N" is accepted, so a deleted box is handled like
    // one that does not exist.
    if (got && !got->isEmpty() && got->first() && got->first()->del_yn == QLatin1String("N"))
        box = got->first();
    if (box) {
        co_await box->getResponses(true, false);
        BOX_INTERFACE_INSTANCE.addUserBoxPool(box);
        // Continues with the pool's own object where it has one, so the bubble and other users of
        // the pool see the same box.
        if (const BoxMainPtr pooled = BOX_INTERFACE_INSTANCE.findPooledBox(box->boxcode))
            box = pooled;
        d->currentBox = box;
        d->boxThumbnail = thumbnailOf(box);
        if (box->hasApproval)
            box->getApprovalInfo();
        // Must come after currentBox is set, because the receiver kinds are read from it.
        resolveReceiverKinds(d, myUserCode());
    } else {
        zorvDebugPrint(QStringLiteral("getboxbycode: no box ") + boxcode + (got ? QString() : QStringLiteral(" (failed)")));
    }
    // Reached with or without a box. While this flag is set, build keeps showing the spinner.
    d->lookingUp = false;
}

// The bubble may be deleted during the request. The data is shared, so the fetch still finishes
// and fills the pool; only the update of the row is skipped.
QCoro::Task<void> lookUpBox(QPointer<VopaChatBubble> bubble, std::shared_ptr<VopaBubbleBoxData> d, QString boxcode,
                            QString sender) {
    co_await fetchBoxData(d, boxcode, sender);
    if (bubble)
        applyResolved(*bubble);
}

// ---- the openers

QCoro::Task<void> syncAfterExit(QPointer<VopaChatBubble> bubble) {
    const QList<BoxMainPtr> got = co_await updateBoxPool(myGroupCode(), myUserCode());
    // No boxes returned, or a row that is gone or hidden, means there is nothing to redraw.
    if (got.isEmpty() || !bubble || !bubble->isVisible())
        co_return;
    if (auto* body = dynamic_cast<VopaBubbleBoxNoticeBody*>(bubble->bodyWidget()))
        body->build();
    bubble->boxNoticeChanged();
    bubble->refreshCif();
}

QCoro::Task<void> openBoxPage(QPointer<VopaChatBubble> bubble, bool check) {
    if (!bubble)
        co_return;
    VopaChatBubbleState& s = bubble->state();
    const std::shared_ptr<VopaBubbleBoxData> d = s.boxData;
    const ChatMessagePtr message = s.inputs().message;
    // The lock sits on the message, not the widget, so it covers the card, the status and both
    // kinds of page together.
    if (!message || message->isProcessing)
        co_return;
    if (check ? !d->currentBox : !d->currentBoxUserResponse)
        co_return;
    // Set after the early returns, so none of them has to clear it. From here on each way out
    // must, or the message could not be opened again.
    message->isProcessing = true;
    prepareBoxStore();

    VopaNavigator* navigator = VopaNavigator::of(bubble);
    if (!navigator)
        navigator = navigatorKey;
    // The exit handler has to be given to the page's constructor, before the page exists. This
    // shared holder is captured empty and filled below; its guarded pointer becomes null if the
    // page is deleted first.
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> onExit = [page, bubble, navigator = QPointer<VopaNavigator>(navigator)] {
        zorvDebugPrint(QStringLiteral("Close!"));
        if (*page && navigator)
            navigator->closePage(*page);
        prepareBoxStore();
        vopaSignalDetach(syncAfterExit(bubble), "updateBoxPool", zorvDebugPrint);
    };
    const QString type = d->currentBox ? d->currentBox->type : QString();
    VopaBoxViewFactory& views = vopaBoxViewFactory();
    if (check) {
        const QStringList kinds = d->receiverKindLabels.isEmpty() ? d->defaultReceiverKindLabels : d->receiverKindLabels;
        zorvDebugPrint(QStringLiteral("currentBox!.type ") + type);
        *page = views.responseCheck(onExit, d->currentBox, kinds, d->involvement);
    } else {
        zorvDebugPrint(QStringLiteral("currentBoxUserResponse 2/  currentBox!.type ") + type);
        *page = views.responseView(onExit, d->currentBoxUserResponse);
    }
    // Without a navigator a page may already have been made. Nothing else has taken it over, so it
    // is deleted here; deleting null is harmless when the factory made none.
    if (!*page || !navigator) {
        zorvDebugPrint(QStringLiteral("box view: nowhere to open"));
        delete page->data();
        message->isProcessing = false;
        co_return;
    }
    navigator->push(*page);
    // After this wait only the local message is used, because s refers into a bubble that may have
    // been deleted by then.
    co_await VopaNavigator::waitClosed(*page);
    message->isProcessing = false;
}

QWidget* boxNotice(VopaChatBubble& bubble, QWidget* parent) {
    auto* body = new VopaBubbleBoxNoticeBody(bubble, parent);
    const VopaChatBubbleState& s = bubble.state();
    // The look-up starts here and not in vopaResolveBoxNotice because it needs the bubble to
    // report back to, and that step has only the state.
    if (s.boxData->lookingUp)
        vopaSignalDetach(lookUpBox(QPointer<VopaChatBubble>(&bubble), s.boxData, s.message().boxcode.value_or(QString()),
                                   s.message().usercode),
                         "getboxbycode", zorvDebugPrint);
    return body;
}

QWidget* buildBoxStatus(VopaChatBubble& bubble, QWidget* parent) { return new VopaBubbleBoxStatus(bubble, parent); }

} // namespace

// Examples: someone else's "BOXMESSAGE" becomes "RCV_BOXMESSAGE", and my own answered
// "RCV_FORM_BOXMESSAGE" goes back to "FORM_BOXMESSAGE". Types already in received form otherwise
// pass unchanged, so applying it twice is harmless.
QString vopaBoxNoticeDisplayType(const QString& type, const BoxUserResponse& response, const QString& me) {
    if (response.usercode == me && response.sendercode == me && response.status == QLatin1String("DONE"))
        return type.contains(QLatin1String("FORM")) ? QStringLiteral("FORM_BOXMESSAGE") : QStringLiteral("BOXMESSAGE");
    if (type == QLatin1String("BOXMESSAGE"))
        return QStringLiteral("RCV_BOXMESSAGE");
    if (type == QLatin1String("FORM_BOXMESSAGE"))
        return QStringLiteral("RCV_FORM_BOXMESSAGE");
    return type;
}

VopaBoxNoticeStatus vopaBoxNoticeStatus(const BoxMain& box, const QString& me) {
    VopaBoxNoticeStatus out;
    int n = 0, u = 0, d = 0;
    for (const BoxUserResponsePtr& r : box.responseList) {
        if (!r)
            continue;
        ++n;
        u += r->status == QLatin1String("UNREAD");
        d += r->status == QLatin1String("DONE");
    }
    const bool contents = hasContents(box);
    // With contents each response must be DONE; without contents it is enough that none is UNREAD.
    // No responses at all is not complete.
    out.complete = contents ? d == n && n > 0 : u == 0 && n > 0;
    if (isForm(box.type)) {
        for (const BoxUserResponsePtr& r : box.responseList) {
            // The sender's own response is left out of a form's counts: the sender DONE, one other
            // DONE and one UNREAD give total 2, done 1, unread 1.
            if (!r || r->usercode == box.usercode)
                continue;
            ++out.total;
            out.unread += r->status == QLatin1String("UNREAD");
            out.done += r->status == QLatin1String("DONE");
        }
        if (box.hasApproval) {
            QString word;
            // Approval data that is absent or cannot be parsed leaves the word empty, so the form
            // counts as open.
            if (box.approvalInfo)
                if (const std::optional<ApprovalInfo> info = ApprovalInfo::fromJson(*box.approvalInfo))
                    word = info->approval_status;
            out.closed = word == QLatin1String("DONE") || word == QLatin1String("APPROVED") ||
                         word == QLatin1String("REJECTED");
        } else {
            const QString word = box.status.value_or(QString());
            out.closed = word == QLatin1String("DONE") || word == QLatin1String("CLOSED") ||
                         word == QLatin1String("LOCKED") || word == QLatin1String("HIDDEN");
        }
    } else {
        out.total = n;
        out.unread = u;
        out.done = d;
        // Forms get no text, so a closed or complete form shows nothing beside its card. Three
        // responses with contents give "완료\n3개".
        out.text = contents ? QStringLiteral("완료\n%1개").arg(n) : QStringLiteral("모두\n읽음");
    }
    (void)me;
    // The graph is for boxes still in progress. With contents, responses DONE, DONE and UNREAD
    // give a graph of total 3, done 2, unread 1.
    if (out.complete || out.total < 1 || out.closed) {
        out.kind = VopaBoxNoticeStatus::Kind::text;
    } else {
        out.kind = VopaBoxNoticeStatus::Kind::graph;
        // Without contents there is nothing to finish, so done is set to the total and the unread
        // count alone shows progress.
        if (!contents)
            out.done = out.total;
    }
    return out;
}

namespace {

// The box and my response of a box notice from the pools; true when the notice leads anywhere.
bool resolveBoxData(const std::shared_ptr<VopaBubbleBoxData>& data, const QString& code, bool& numeric) {
    VopaBubbleBoxData& d = *data;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    const QString me = myUserCode();
    d.defaultReceiverKindLabels = {getLocalizedLabel(QStringLiteral("public_chatlist")),
                                   getLocalizedLabel(QStringLiteral("personal_chatlist")),
                                   getLocalizedLabel(QStringLiteral("friend"))};
    numeric = false;
    // The conversion serves only as a test: "123" passes, while "12a", an empty code or a number
    // too large for 64 bits fails and skips the pools.
    code.toLongLong(&numeric);
    if (numeric) {
        const QList<BoxMainPtr> own = store.getBoxFromPool(code);
        if (!own.isEmpty() && own.first()) {
            // Fills the responses from the pool only when the box has none, so a list already
            // loaded is kept.
            if (own.first()->responseList.isEmpty())
                own.first()->responsesFromPool();
            d.currentBox = own.first();
            d.boxThumbnail = thumbnailOf(d.currentBox);
        }
        const QList<BoxUserResponsePtr> mine = store.getUserRCVboxFromPool(code, me);
        if (!mine.isEmpty() && mine.first()) {
            d.currentBoxUserResponse = mine.first();
            // Only the response's own copy of its parent changes its type for showing.
            if (const BoxMainPtr copy = d.currentBoxUserResponse->getCopiedParent()) {
                // The copy replaces the box found above, because it can carry the type for showing
                // without changing the pooled box.
                d.currentBox = copy;
                d.responseThumbnail = thumbnailOf(copy);
                copy->type = vopaBoxNoticeDisplayType(copy->type, *d.currentBoxUserResponse, me);
            }
        }
    } else {
        zorvDebugPrint(QStringLiteral("box notice: unreadable box code ") + code);
    }
    resolveReceiverKinds(data, me);
    // With the response dropped, a form is drawn as a box card and opens the response check
    // instead of the response view.
    if (d.currentBoxUserResponse && d.currentBox &&
        (d.currentBox->type == QLatin1String("RCV_FORM_BOXMESSAGE") ||
         d.currentBox->type == QLatin1String("FORM_BOXMESSAGE")))
        d.currentBoxUserResponse = nullptr;
    bool exists = false;
    if (d.currentBox) {
        exists = true;
        if (d.currentBox->hasApproval)
            d.currentBox->getApprovalInfo();
    } else if (d.currentBoxUserResponse) {
        // A response without a box still counts as existing if its parent can be reached.
        exists = d.currentBoxUserResponse->copiedParentBox || d.currentBoxUserResponse->getParent();
    }
    return exists;
}

} // namespace

void vopaResolveBoxNotice(VopaChatBubbleState& s) {
    const std::shared_ptr<VopaBubbleBoxData> data = s.boxData;
    VopaBubbleBoxData& d = *data;
    bool numeric = false;
    const bool exists = resolveBoxData(data, s.message().boxcode.value_or(QString()), numeric);
    // A box that nothing here leads to is asked of the server; the row waits for it.
    d.lookingUp = !exists && numeric;
    s.boxExists = exists || d.lookingUp;
    s.hasCurrentBox = d.currentBox || d.currentBoxUserResponse;
    s.currentBoxTitle = d.currentBox ? d.currentBox->title : QString();
    if (!s.boxExists)
        s.shownText = kVopaDeletedBoxText;
    // Comes last so that the state is rebuilt with the new flags, title and text.
    s.rebuild();
}

QCoro::Task<VopaBoxCheckOpening> vopaBoxForResponseCheck(QString boxcode, QString sender) {
    auto data = std::make_shared<VopaBubbleBoxData>();
    bool numeric = false;
    // The order of the operands matters: resolveBoxData sets numeric before it is read. Unlike the
    // bubble, this caller waits for the server's answer, so it has no need of the lookingUp flag.
    if (!resolveBoxData(data, boxcode, numeric) && numeric)
        co_await fetchBoxData(data, boxcode, sender);
    VopaBoxCheckOpening out;
    out.box = data->currentBox;
    out.receiverKinds = data->receiverKindLabels.isEmpty() ? data->defaultReceiverKindLabels : data->receiverKindLabels;
    out.involvement = data->involvement;
    co_return out;
}

// A single instance for the whole program, returned by reference, so either function can be
// replaced for all later openings. The views are made without a parent; openBoxPage hands them to
// the navigator or deletes them.
VopaBoxViewFactory& vopaBoxViewFactory() {
    static VopaBoxViewFactory factory{
        [](std::function<void()> onExit, BoxMainPtr box, QStringList receiverKinds, bool involvement) -> QWidget* {
            return new LayoutBoxResponseCheckView(std::move(onExit), std::move(box), std::move(receiverKinds),
                                                  involvement);
        },
        [](std::function<void()> onExit, BoxUserResponsePtr response) -> QWidget* {
            return new LayoutBoxResponseView(std::move(onExit), std::move(response));
        }};
    return factory;
}

QCoro::Task<void> vopaOpenBoxResponseCheck(QPointer<VopaChatBubble> bubble) {
    return openBoxPage(std::move(bubble), true);
}

QCoro::Task<void> vopaOpenBoxResponseView(QPointer<VopaChatBubble> bubble) {
    return openBoxPage(std::move(bubble), false);
}

// Replaces these three hooks and leaves the others as they are. The resolve hook must run before
// the two widget hooks, which read the box data it fills.
void installVopaBubbleBoxNotice() {
    VopaChatBubbleHooks& hooks = vopaChatBubbleHooks();
    hooks.resolveBoxNotice = vopaResolveBoxNotice;
    hooks.boxNotice = boxNotice;
    hooks.buildBoxStatus = buildBoxStatus;
}
