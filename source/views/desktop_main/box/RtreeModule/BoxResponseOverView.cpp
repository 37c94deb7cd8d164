/*
 * Lists the box's responses with status "DONE" as checkable tree nodes, or shows a faint icon and
 * a text when there is nothing to list. rebuild() turns the box's responseList into nodes and
 * hands them to the tree, which reports checks, taps and double taps back through callbacks in its
 * config. A changed selection is written as one record into the shared admin provider, while the
 * open button and a double tap go to the callback given at construction. The first show schedules
 * startNow(), which sets the current group that rebuild() depends on and then fetches the
 * responses.
 */
#include "views/desktop_main/box/RtreeModule/BoxResponseOverView.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_room.h"
#include "views/desktop_main/box/custom_button.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Compared exactly, so a status in other letter case gets no node.
const QString kDone = QStringLiteral("DONE");

// Turns one response entry into display text. A string is taken without its JSON quotes; other
// values become compact JSON, so 3 gives "3" and [1,2] gives "[1,2]". An entry that is no object,
// lacks "value" or holds null gives "null" and so still takes its place in the joined text.
QString valueText(const nlohmann::ordered_json& entry) {
    // The key has to be checked first, because operator[] on a const json object requires it to
    // exist.
    if (!entry.is_object() || !entry.contains("value"))
        return QStringLiteral("null");
    const nlohmann::ordered_json& v = entry["value"];
    if (v.is_null())
        return QStringLiteral("null");
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump(-1, ' ', false));
}

// Looked up by group and user code together. Both users of this helper handle a null result: the
// name falls back to a placeholder user, and the open rule treats the responder as no teacher.
UserPtr responder(const BoxUserResponse& r) {
    return VOPA_INTERFACE_INSTANCE.PickUserFromPool(r.groupcode, r.usercode);
}

QString responderName(const BoxUserResponse& r) {
    const UserPtr u = responder(r);
    return getUserNameFromInfomation(u ? *u : VOPA_INTERFACE_PROVIDER::placeholderUser());
}

// Prefers the box the response already links to and asks the response for it once that weak link
// has expired. convertZorvRTreeNodes() accepts null here and leaves the box title out.
BoxMainPtr parentOf(BoxUserResponse& r) {
    if (BoxMainPtr cached = r.parentBox.lock())
        return cached;
    return r.getParent();
}

// The faint box icon at the bottom right, pushed out by a quarter of its size.
class EmptyBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xFA, 0xFA, 0xFA));
        // The side is the geometric mean of width and height, so the icon's area equals the
        // widget's. At 800 x 450 it is 600: the icon starts at x 350, y 0 and runs 150, a quarter
        // of its side, past the right and bottom edges.
        const double side = std::sqrt(double(width()) * height());
        QSvgRenderer icon(QStringLiteral(":/icons/box_message_icon.svg"));
        // Set after the fill, so the background stays opaque and just the icon is faint.
        p.setOpacity(0.05);
        icon.render(&p, QRectF(width() - side * 0.75, height() - side * 0.75, side, side));
    }
};

} // namespace

// Keeps the full list when it fits in 80 characters or has at most five values. Otherwise the
// first three and last two values are fixed, and further leading values are added while the text
// with "..." still fits. A response without data gives "()".
QString genBoxResponseSearchingTable(const BoxUserResponse& response) {
    QStringList values;
    if (response.response)
        for (const nlohmann::ordered_json& entry : *response.response)
            values << valueText(entry);
    const auto text = [](const QStringList& parts) { return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')'); };
    const QString whole = text(values);
    if (whole.size() <= 80 || values.size() <= 5)
        return whole;
    const QStringList tail = values.mid(values.size() - 2);
    QStringList head = values.mid(0, 3);
    // Twenty values of 6 characters make 160 in full. With seven leading values the shortened text
    // is 77 characters and with eight it would be 85, so seven stay. The 80 is no hard limit: the
    // three leading and two last values stay even when they are longer than that.
    for (qsizetype i = 3; i < values.size() - 2; ++i) {
        QStringList next = head;
        next << values[i];
        if (text(next + QStringList{QStringLiteral("...")} + tail).size() > 80)
            break;
        head = std::move(next);
    }
    if (head.size() == values.size() - 2)
        return whole;
    return text(head + QStringList{QStringLiteral("...")} + tail);
}

// Decides in two steps: the box's sender and the responder may open the response, whatever their
// type. Anyone else must be a teacher, and the responder must not be a known teacher; a responder
// missing from the user pool does not block a teacher.
bool boxResponseOpenActive(const BoxMain& box, const BoxUserResponse& response) {
    if (isMyCode(box.usercode) || isMyCode(response.usercode))
        return true;
    const User& me = VopaUserDirectory::instance().signedInUser();
    const UserPtr who = responder(response);
    return isTeacher(me) && !(who && isTeacher(*who));
}

// Each entry joins group, user and box code, such as "g1_u1_b1". The response code is not part of
// it, so two responses of one user to the same box give equal entries, and both are kept. Null
// nodes and nodes without a response are skipped.
nlohmann::ordered_json boxResponseSelectionRecord(const QString& groupcode, const RTreeNodeList& nodes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RTreeNodePtr& n : nodes)
        if (const BoxUserResponsePtr* r = n ? rtree::responseOf(n->payload) : nullptr; r && *r)
            list.push_back(((*r)->groupcode + QLatin1Char('_') + (*r)->usercode + QLatin1Char('_') + (*r)->boxcode)
                               .toStdString());
    // The record is built even when no node qualifies; its "responselist" is then an empty array,
    // not null.
    return nlohmann::ordered_json{{"groupcode", groupcode.toStdString()},
                                  {"boxcode", nullptr},
                                  {"checked", false},
                                  {"responselist", std::move(list)}};
}

QWidget* buildBoxResponseEmptyScreen(const QString& text, QWidget* parent) {
    auto* screen = new EmptyBackdrop(parent);
    screen->setObjectName(QStringLiteral("boxResponseEmpty"));
    auto* lay = new QVBoxLayout(screen);
    lay->setContentsMargins(5, 5, 5, 5);
    lay->addStretch(1);
    auto* label = new QLabel(text, screen);
    label->setObjectName(QStringLiteral("boxResponseEmptyText"));
    // Plain text shows markup characters as they are and still honours the line break in the text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    label->setWordWrap(true);
    label->setFont(vopaFont(24, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color:#BDBDBD;background:transparent;"));
    lay->addWidget(label, 0, Qt::AlignRight | Qt::AlignBottom);
    return screen;
}

// ---- the overview

BoxResponseOverView::BoxResponseOverView(BoxMainPtr box, OpenResponses openResponses, ADMIN_CENTRAL_PROVIDER& adcp,
                                         QWidget* parent)
    : QWidget(parent), m_box(std::move(box)), m_openResponses(std::move(openResponses)), m_adcp(adcp) {
    setObjectName(QStringLiteral("BoxResponseOverView"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    lay->addWidget(m_stack);
    m_empty = buildBoxResponseEmptyScreen(QStringLiteral("박스메시지 응답 목록\n아직 제출된 응답이 없습니다."), m_stack);
    m_stack->addWidget(m_empty);
    ZorvRTreeViewConfig cfg;
    // The callbacks are stored in the tree's config, so they hold a guarded pointer and do nothing
    // once this view is gone.
    QPointer<BoxResponseOverView> self(this);
    cfg.onSelectionChanged = [self](RTreeNodeList nodes) {
        if (self)
            self->outputSelectedNodes(std::move(nodes));
    };
    cfg.hintText = QString::fromUtf8(kHint);
    cfg.viewType = RTreeViewType::boxresponse;
    cfg.useUnderlineType = 1;
    cfg.showViewTypeSwitch = false;
    cfg.checkboxAlignment = RCheckerPosition::start;
    cfg.onInputTab = [self](const RTreePayload& p) {
        if (self)
            self->onTabItem(p);
    };
    cfg.onInputDoubleTap = [self](const RTreePayload& p) {
        if (self)
            self->onDoubleTabItem(p);
    };
    m_tree = new ZorvRTreeView(cfg, m_stack);
    m_tree->setObjectName(QStringLiteral("boxResponseTree"));
    m_stack->addWidget(m_tree);
    // Connected after the stack, the empty screen and the tree exist, because rebuild() uses all
    // three. The direct call that follows picks the first screen without waiting for a signal.
    connect(&BOX_INTERFACE_INSTANCE, &BOX_INTERFACE_PROVIDER::changed, this, [this] { rebuild(); });
    rebuild();
}

void BoxResponseOverView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_started)
        return;
    m_started = true;
    // The zero timer lets the show event finish before the loading starts. With this view as its
    // context, it does not fire after the view is destroyed.
    QTimer::singleShot(0, this, [this] { vopaSignalDetach(startNow(), "BoxResponseOverView start", zorvDebugPrint); });
}

QCoro::Task<void> BoxResponseOverView::startNow() {
    // Set here as well, so a direct call made before the first show keeps showEvent() from
    // starting a second run.
    m_started = true;
    QPointer<BoxResponseOverView> self(this);
    // Once, not on every build: setting the current group starts a member load that rebuilds.
    if (!m_groupSet) {
        // Set before the group is changed, so a run started in the meantime does not set it again.
        m_groupSet = true;
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        const User& me = VopaUserDirectory::instance().signedInUser();
        QList<GroupMain> groups = central.getUserGroup(me.groupCode);
        if (!groups.isEmpty()) {
            GroupMain group = groups.first();
            group.groupMembers = sortUsersByType(group.groupMembers, UserSortType::name);
            group.removeDuplicatedMembers();
            central.setCurrentGroupInfo(group);
        }
    }
    // The local copy keeps the box alive across the waits. The view itself may be deleted during
    // either one, so self is checked before a member is used again.
    BoxMainPtr box = m_box;
    if (!box)
        co_return;
    co_await box->getResponses();
    if (!self)
        co_return;
    // Still nothing after the first request: ask once more with other arguments, then rebuild
    // whatever the outcome.
    if (box->responseList.isEmpty()) {
        co_await box->getResponses(true, false);
        if (!self)
            co_return;
        rebuild();
    }
}

// True once the signed-in user's group is known and the current group lists that user. Until then
// rebuild() shows the empty screen even if the box already has responses.
bool BoxResponseOverView::groupReady() const {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const User& me = VopaUserDirectory::instance().signedInUser();
    if (central.getUserGroup(me.groupCode).isEmpty())
        return false;
    for (const UserPtr& u : central.currentGroup.groupMembers)
        if (u && u->userCode == me.userCode)
            return true;
    return false;
}

bool BoxResponseOverView::isEmptyShown() const { return m_stack->currentWidget() == m_empty; }

// Makes the shown nodes match the finished responses, in the order of the box's list. It can run
// at any time after construction, and runs again on each change of the box provider.
void BoxResponseOverView::rebuild() {
    RTreeNodeList nodes;
    QHash<QString, RTreeNodePtr> kept;
    if (m_box && groupReady())
        for (const BoxUserResponsePtr& r : std::as_const(m_box->responseList))
            if (r && r->status == kDone) {
                // A node is reused when its response code is known and it still holds the same
                // response object. A reloaded response is a new object under the same code and
                // gets a new node, so the node does not show old data.
                RTreeNodePtr node = m_byCode.value(r->rescode);
                if (!node || !rtree::responseOf(node->payload) || *rtree::responseOf(node->payload) != r)
                    node = convertZorvRTreeNodes(r);
                kept.insert(r->rescode, node);
                nodes.append(node);
            }
    // Replacing the whole map drops nodes of responses that are gone. An empty build clears it
    // too, so the next filled one starts with new nodes.
    m_byCode = std::move(kept);
    m_nodes = nodes;
    if (nodes.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Starting from the tree's present config keeps the callbacks, hint and view type set in the
    // constructor; just the nodes change.
    ZorvRTreeViewConfig cfg = m_tree->config();
    cfg.nodes = nodes;
    m_tree->setConfig(cfg);
    m_stack->setCurrentWidget(m_tree);
}

// Name, box title, date and open state are read here and captured by the view builders. A reused
// node therefore keeps them until its response object is replaced.
RTreeNodePtr BoxResponseOverView::convertZorvRTreeNodes(const BoxUserResponsePtr& response) {
    auto node = std::make_shared<RTreeNode>();
    node->payload = response;
    const QString name = responderName(*response);
    const BoxMainPtr parent = parentOf(*response);
    node->title = QLatin1Char('[') + name + QStringLiteral("] ") + (parent ? parent->title : QString());
    node->searchKeywords = genBoxResponseSearchingTable(*response);
    node->subtitle = name;
    node->checkable = true;
    const double scale = getTextScaleFactor(this);
    // Rounded up so that scaled text is not cut: 72 at a scale of 1.1 is 79.2 and gives 80.
    node->viewHeight = int(std::ceil(72 * scale));
    const QString title = node->title;
    const QString when = getLocalTimeFormatString(response->moditydate.toUtcText());
    // Captures plain values and not this view, so the tree can build a card from the node at any
    // time.
    node->titleView = [name, title, when, scale](QWidget* parent) -> QWidget* {
        auto* card = new QFrame(parent);
        card->setObjectName(QStringLiteral("boxResponseCard"));
        card->setStyleSheet(QStringLiteral("#boxResponseCard{background:transparent;border:none;"
                                           "border-left:1px solid #E0E0E0;border-right:1px solid #E0E0E0;}"
                                           "QLabel{background:transparent;border:none;color:black;}"));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(8, 4, 8, 4);
        col->setSpacing(3);
        auto* author = new QLabel(getLocalizedLabel(QStringLiteral("author")) + QStringLiteral(": ") + name, card);
        author->setTextFormat(Qt::PlainText);
        author->setFont(vopaFont(int(std::round(14 * scale))));
        col->addWidget(author);
        auto* line = new QFrame(card);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:#E0E0E0;border:none;"));
        col->addWidget(line);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        for (int c = 0; c < 2; ++c) {
            auto* cell = new QLabel(c == 0 ? title : when, card);
            cell->setTextFormat(Qt::PlainText);
            cell->setFont(vopaFont(int(std::round(13 * scale))));
            // Lets a label shrink below its text width; otherwise a long title would push the two
            // equal columns apart.
            cell->setMinimumWidth(1);
            grid->addWidget(cell, 0, c);
        }
        col->addLayout(grid);
        return card;
    };
    // Without a box the button stays inactive: grey and with no function attached.
    const bool active = m_box && boxResponseOpenActive(*m_box, *response);
    QPointer<BoxResponseOverView> self(this);
    node->trailingView = [self, active, response](QWidget* parent) -> QWidget* {
        VopaCustomButtonOptions o;
        o.buttonColor = Qt::transparent;
        o.textColor = active ? QColor(Qt::black) : QColor(0xBD, 0xBD, 0xBD);
        if (active)
            o.function = [self, response] {
                if (self)
                    self->onOpenButton(response);
            };
        QWidget* button = buildCustomButton(getLocalizedLabel(QStringLiteral("open")), o, parent);
        button->setObjectName(QStringLiteral("boxResponseOpen_") + response->rescode);
        return button;
    };
    return node;
}

// Also runs for an empty selection, which then overwrites the former record with one that has an
// empty list.
void BoxResponseOverView::outputSelectedNodes(RTreeNodeList nodes) {
    m_lastSelection = std::move(nodes);
    const QString groupcode = VOPA_INTERFACE_INSTANCE.currentGroup.groupCode;
    // Assigns the whole list, so it holds exactly one record whatever was selected before.
    m_adcp.currentSelectionBoxResponseRTreeNodes = {boxResponseSelectionRecord(groupcode, m_lastSelection)};
    nlohmann::ordered_json logged = nlohmann::ordered_json::array();
    for (const nlohmann::ordered_json& record : std::as_const(m_adcp.currentSelectionBoxResponseRTreeNodes))
        logged.push_back(record);
    zorvDebugPrint(QStringLiteral("ADCP.currentSelectionBoxResponseRTreeNodes: ") +
                   QString::fromStdString(logged.dump(-1, ' ', false)));
}

namespace {
QString payloadText(const RTreePayload& payload) {
    if (const BoxUserResponsePtr* r = rtree::responseOf(payload); r && *r)
        return QString::fromStdString((*r)->toJson().dump(-1, ' ', false));
    return QStringLiteral("null");
}
} // namespace

// A single tap is just logged; opening takes a double tap or the button.
void BoxResponseOverView::onTabItem(const RTreePayload& payload) {
    zorvDebugPrint(QStringLiteral("BoxResponseTreeView.onTabItem() ") + payloadText(payload));
}

void BoxResponseOverView::onDoubleTabItem(const RTreePayload& payload) {
    zorvDebugPrint(QStringLiteral("BoxResponseTreeView.onDoubleTabItem() ") + payloadText(payload));
    // Whatever the open button's rule: the check screen's own confirmations guard the opening.
    if (const BoxUserResponsePtr* r = rtree::responseOf(payload); r && *r && m_openResponses)
        m_openResponses({*r});
}

// Hands the response over as a list of one, the form the callback expects, and then logs its
// codes.
void BoxResponseOverView::onOpenButton(const BoxUserResponsePtr& response) {
    if (!response)
        return;
    if (m_openResponses)
        m_openResponses({response});
    const nlohmann::ordered_json info{{"boxcode", response->boxcode.toStdString()},
                                      {"usercode", response->usercode.toStdString()},
                                      {"rescode", response->rescode.toStdString()}};
    zorvDebugPrint(QStringLiteral("BoxResponseTreeView.convertZorvRTreeNodes() 열기:") +
                   QString::fromStdString(info.dump(-1, ' ', false)));
}
