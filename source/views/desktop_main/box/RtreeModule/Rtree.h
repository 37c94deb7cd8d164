#pragma once

#include "models/model_room.h"
#include "models/model_user.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QAbstractScrollArea;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// What a node stands for; the view only asks whether it is a user or a response.
using RTreePayload = std::variant<std::monostate, UserPtr, RoomMainPtr, BoxUserResponsePtr>;

struct RTreeNode;
// The owner and the view hold the very same nodes: the view changes their flags in place.
using RTreeNodePtr = std::shared_ptr<RTreeNode>;
using RTreeNodeList = QList<RTreeNodePtr>;

struct RTreeNode {
    RTreePayload payload;
    QString title;
    std::optional<QString> searchKeywords;
    bool isParent = false;
    bool checked = false;
    bool checkable = false;
    bool partial = false;
    std::optional<QString> thumbImage;
    QString subtitle;
    RTreeNodeList children;
    bool expanded = false;
    std::optional<bool> statusMark;
    // Widgets made when the row comes in sight: one in place of title and subtitle (it lets the row
    // take the taps), one at the row's right end (its taps stay its own). `viewHeight` is the row's
    // height when either is set (0: the usual height).
    std::function<QWidget*(QWidget* parent)> titleView;
    std::function<QWidget*(QWidget* parent)> trailingView;
    int viewHeight = 0;
};

enum class RTreeViewType { members, chatroommembers, boxresponse };
enum class RCheckerPosition { start, end };

struct ZorvRTreeViewConfig {
    std::function<void(RTreeNodeList)> onSelectionChanged;
    QString hintText;
    RTreeNodeList nodes;
    RTreeViewType viewType = RTreeViewType::members;
    RCheckerPosition checkboxAlignment = RCheckerPosition::end;
    bool isCheckableView = true;
    bool isGridType = false;
    // Accepted and without effect: any number of nodes can be checked.
    std::optional<bool> isSingleSelection;
    std::function<void(const RTreePayload&)> onInputDoubleTap;
    std::function<void(const RTreePayload&)> onInputTab;
    bool showViewTypeSwitch = true;
    int useUnderlineType = 0;
};

// The flag rules of the tree, apart from any widget.
namespace rtree {

constexpr int kCardWidth = 75;
constexpr int kCardColumn = 64;
constexpr int kChildIndent = 50;

// The node and all its descendants, depth first; no other flag changes.
void setNodeCheckStatus(RTreeNode& node, bool value);
// `partial` of each top-level parent with children: whether a direct child is checked.
void updateParentCheckStatus(const RTreeNodeList& nodes);
// The shown top-level nodes that are checked or partly checked, in order.
RTreeNodeList selectionReport(const RTreeNodeList& nodes);
// Case folding only; an empty text gives `nodes` itself. Matching parents are expanded in place;
// parents kept for their children are new nodes.
RTreeNodeList filterNodes(const RTreeNodeList& nodes, const QString& text);
// Whole cards of 75 pixels that fit, at least one.
int cardsPerRow(int width);

const UserPtr* userOf(const RTreePayload& payload);
const BoxUserResponsePtr* responseOf(const RTreePayload& payload);
const RoomMainPtr* roomOf(const RTreePayload& payload);

} // namespace rtree

class ZorvRTreeCanvas;

// The checkable tree behind every receiver, member and response picker: a header (all/release,
// search, list/grid switch) over one painted scrolling area, so that thousands of rows stay cheap.
class ZorvRTreeView : public QWidget {
    Q_OBJECT
public:
    explicit ZorvRTreeView(ZorvRTreeViewConfig config, QWidget* parent = nullptr);
    ~ZorvRTreeView() override;

    // A rebuilt owner's configuration: its values again, its node list under the current search.
    void setConfig(ZorvRTreeViewConfig config);
    const ZorvRTreeViewConfig& config() const { return m_config; }

    const RTreeNodeList& shownNodes() const { return m_shownNodes; }
    // shownNodes, or the configuration's nodes while shownNodes is empty.
    const RTreeNodeList& listOnShow() const;
    bool allChecked() const { return m_allChecked; }
    bool isGridLayoutShown() const;
    ZorvRTreeCanvas* canvas() const { return m_canvas; }

    // The tap handlers, as the painted rows call them.
    void onNodeCheckChanged(RTreeNode& node, std::optional<bool> value);
    void toggleExpansion(const RTreeNodePtr& node);
    void onDoubleTap(const RTreeNodePtr& node);
    void onCheckBoxChanged(RTreeNode& node, bool value);
    void onCardTap(const RTreeNodePtr& node);
    void onAllButton();
    // Every node unchecked, drawn so, and nothing reported: for an owner that has emptied the
    // selection the ticks stood for.
    void uncheckAll();
    void onThumbnailTap(const RTreeNodePtr& node);

private:
    void applySearch(const QString& text);
    void report();
    void rebuild();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ZorvRTreeViewConfig m_config;
    RTreeNodeList m_shownNodes;
    bool m_allChecked = false;
    QPushButton* m_allButton = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_switch = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    ZorvRTreeCanvas* m_canvas = nullptr;
};
