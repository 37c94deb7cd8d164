#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class ADMIN_CENTRAL_PROVIDER;
class AttributeScreen;
class BoxDocumentPageFrameState;
class QCheckBox;
class QStackedWidget;
class VopaTabController;

// The side columns of the box document views.
inline constexpr int kBoxSidePanelWidth = 331;

// The receivers of a send, ticked in three trees: the members of the public rooms, of the personal
// rooms, and the friends. The trees write the ticks into the store's receiver choice; every change of
// tab empties it, so a send takes the ticks of the tab shown since.
class BoxReceiverPanel : public QWidget {
    Q_OBJECT
public:
    // Empty labels: "우리의 방", "나만의 방", "친구".
    explicit BoxReceiverPanel(ADMIN_CENTRAL_PROVIDER& adcp, QStringList treeTabLabels = {}, QWidget* parent = nullptr);

    VopaTabController* tabController() const { return m_tabs; }
    const QStringList& treeTabLabels() const { return m_labels; }
    QWidget* tree(int index) const;

private:
    ADMIN_CENTRAL_PROVIDER& m_adcp;
    QStringList m_labels;
    VopaTabController* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
};

// The editor's properties column: "상세 정보", the "선택 입력 보기" switch of the store's
// isVisible_AttributeSelection (not for a form box), and, while a page is loaded, the attribute editors
// of the frame's current page over the faint "properties" mark.
class BoxPropertiesPanel : public QWidget {
    Q_OBJECT
public:
    explicit BoxPropertiesPanel(BoxDocumentPageFrameState& frame, QWidget* parent = nullptr);

    // Null while no page is loaded or for a form box.
    AttributeScreen* attributeScreen() const { return m_screen; }
    // Null for a form box.
    QCheckBox* selectionSwitch() const { return m_switch; }
    QWidget* body() const { return m_body; }
    void sync();

private:
    BoxDocumentPageFrameState& m_frame;
    QCheckBox* m_switch = nullptr;
    QWidget* m_body = nullptr;
    AttributeScreen* m_screen = nullptr;
};
