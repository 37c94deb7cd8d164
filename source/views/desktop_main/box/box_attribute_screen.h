#pragma once

#include "views/desktop_main/box/models/movable_box_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AttributeBox;
class BOX_INTERFACE_PROVIDER;
class QVBoxLayout;

// The attribute editors of one page: one AttributeBox per top-level item in item order, or only the
// selected or focused ones while the store's isVisible_AttributeSelection is set. It follows every
// notice of the store on the next turn of the event loop; an item that stays keeps its editor (and
// the editor's focus), given the current record.
class AttributeScreen : public QWidget {
    Q_OBJECT
public:
    // `store`: none means the window's (else the process's own). A page of -1 lists nothing.
    explicit AttributeScreen(int pageNumber, QWidget* parent = nullptr, BOX_INTERFACE_PROVIDER* store = nullptr);

    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int pageNumber);
    QList<AttributeBox*> editors() const;
    // The items listed, by the rule above.
    static QList<MovableBoxDataPtr> listedItems(const BOX_INTERFACE_PROVIDER& store, int pageNumber);
    // Brings the editors in line with the store now.
    void rebuild();

private:
    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    int m_pageNumber;
    QVBoxLayout* m_column = nullptr;
    QList<QPointer<AttributeBox>> m_editors;
    bool m_queued = false;
};
