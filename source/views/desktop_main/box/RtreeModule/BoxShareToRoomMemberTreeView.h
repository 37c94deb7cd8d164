#pragma once

#include "views/desktop_main/box/RtreeModule/Rtree.h"

#include "models/model_group.h"

#include <QWidget>

#include <QCoroTask>

class ADMIN_CENTRAL_PROVIDER;
class QLabel;
class QStackedLayout;

// The rooms of one kind with their members, for the author to pick the receivers of a box. Each
// report replaces the receiver selection record.
class BoxShareToRoomMemberTreeView : public QWidget {
    Q_OBJECT
public:
    BoxShareToRoomMemberTreeView(VOPAROOMTYPE roomType, ADMIN_CENTRAL_PROVIDER& adcp, QWidget* parent = nullptr);

    // Null until the first build has ended.
    ZorvRTreeView* treeView() const { return m_tree; }
    const RTreeNodeList& lastSelection() const { return m_lastSelection; }
    const RTreeNodeList& previousBuild() const { return m_previous; }
    // Builds that have ended (also the ones a newer build overtook).
    int finishedBuilds() const { return m_finished; }

    void outputSelectedNodes(RTreeNodeList nodes);
    void refreshADCP();
    QCoro::Task<void> refreshList();

private:
    QCoro::Task<void> buildTreeNodeMain();
    RTreeNodePtr roomNode(const RoomMainPtr& room, const GroupMain& group) const;
    void carryOver(const RTreeNodeList& fresh) const;

    VOPAROOMTYPE m_roomType;
    ADMIN_CENTRAL_PROVIDER& m_adcp;
    QString m_hint;
    RTreeNodeList m_previous;
    RTreeNodeList m_lastSelection;
    ZorvRTreeView* m_tree = nullptr;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_waiting = nullptr;
    // Only the newest of overlapping builds is shown and kept as the base of the next carry-over.
    int m_newestBuild = 0;
    int m_finished = 0;
};
