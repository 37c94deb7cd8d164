#pragma once

#include "views/desktop_main/box/RtreeModule/Rtree.h"

#include <QWidget>

#include <QCoroTask>

class ADMIN_CENTRAL_PROVIDER;

// The members of the signed-in user's group, for the author to pick single receivers of a box.
class BoxShareToFriendTreeView : public QWidget {
    Q_OBJECT
public:
    explicit BoxShareToFriendTreeView(ADMIN_CENTRAL_PROVIDER& adcp, QWidget* parent = nullptr);

    // Null while the tab shows an empty area.
    ZorvRTreeView* treeView() const { return m_tree; }
    const RTreeNodeList& lastSelection() const { return m_lastSelection; }

    void outputSelectedNodes(RTreeNodeList nodes);
    // Builds the member nodes again; checks carry over by user code.
    void buildTreeNodeMain();

private:
    QCoro::Task<void> afterFirstFrame();
    void onCentralChanged();
    static QStringList memberCodes();

    ADMIN_CENTRAL_PROVIDER& m_adcp;
    QString m_hint;
    RTreeNodeList m_lastSelection;
    ZorvRTreeView* m_tree = nullptr;
    // The members last built from, so that other notices of the central state rebuild nothing.
    bool m_built = false;
    QStringList m_builtCodes;
};
