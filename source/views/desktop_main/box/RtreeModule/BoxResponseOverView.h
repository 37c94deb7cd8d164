#pragma once

#include "views/desktop_main/box/RtreeModule/Rtree.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QCoroTask>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>

class ADMIN_CENTRAL_PROVIDER;
class QStackedWidget;

// The entry values of a response as one short list text: "(a, b, c)", shortened near 80 characters
// to the leading values, "..." and the last two.
QString genBoxResponseSearchingTable(const BoxUserResponse& response);
// Whether the open button of `response` of `box` is active for the signed-in user.
bool boxResponseOpenActive(const BoxMain& box, const BoxUserResponse& response);
// The one response selection record for the reported nodes, in their order.
nlohmann::ordered_json boxResponseSelectionRecord(const QString& groupcode, const RTreeNodeList& nodes);
// The empty screen of the response views: the faint box icon and the two-line text.
QWidget* buildBoxResponseEmptyScreen(const QString& text, QWidget* parent = nullptr);

// The submitted responses of a sent box as a checkable list: each opens over the document, and the
// chosen ones reach the response selection record for the export.
class BoxResponseOverView : public QWidget {
    Q_OBJECT
public:
    using OpenResponses = std::function<void(QList<BoxUserResponsePtr>)>;
    BoxResponseOverView(BoxMainPtr box, OpenResponses openResponses, ADMIN_CENTRAL_PROVIDER& adcp,
                        QWidget* parent = nullptr);

    static constexpr const char* kHint = "제목 작성자 내용";

    // The first-frame step at once (tests; a shown view runs it after its first frame).
    QCoro::Task<void> startNow();
    // Builds the nodes or the empty screen again from the box's responses.
    void rebuild();

    bool isEmptyShown() const;
    ZorvRTreeView* tree() const { return m_tree; }
    const RTreeNodeList& nodes() const { return m_nodes; }
    const RTreeNodeList& lastSelection() const { return m_lastSelection; }

    void outputSelectedNodes(RTreeNodeList nodes);
    void onTabItem(const RTreePayload& payload);
    void onDoubleTabItem(const RTreePayload& payload);
    void onOpenButton(const BoxUserResponsePtr& response);

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool groupReady() const;
    RTreeNodePtr convertZorvRTreeNodes(const BoxUserResponsePtr& response);

    BoxMainPtr m_box;
    OpenResponses m_openResponses;
    ADMIN_CENTRAL_PROVIDER& m_adcp;
    bool m_started = false;
    bool m_groupSet = false;
    RTreeNodeList m_nodes;
    RTreeNodeList m_lastSelection;
    // Nodes kept by response code across rebuilds, so their check marks stay.
    QHash<QString, RTreeNodePtr> m_byCode;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    ZorvRTreeView* m_tree = nullptr;
};
