#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class AttributeBox;
class BOX_INTERFACE_PROVIDER;
class KEY_INTERFACE_PROVIDER;
class MovableBoxScreen;
class QVBoxLayout;

// One page of the open box with the page layer over it, fitted into the widget and centred as the
// editor fits its page, until the form editor exists. It feeds its key events to the pressed-key
// state and answers the editor keys the layer needs: "S" select mode, "T" transform mode (with a
// selection), Escape both off with the selection cleared, Ctrl+Z undo and Ctrl+Shift+Z redo; a tap
// on the page outside the items clears the selection.
class BoxEditPageHost : public QWidget {
    Q_OBJECT
public:
    BoxEditPageHost(BOX_INTERFACE_PROVIDER& store, KEY_INTERFACE_PROVIDER& keys, QImage page, int pageNumber,
                    QWidget* parent = nullptr);

    MovableBoxScreen* layer() const { return m_layer; }
    QRectF pageRect() const { return m_pageRect; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitPage();

    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    QPointer<KEY_INTERFACE_PROVIDER> m_keys;
    QImage m_page;
    int m_pageNumber;
    QRectF m_pageRect;
    MovableBoxScreen* m_layer = nullptr;
    QPointF m_pressAt;
    bool m_pressed = false;
};

// The attribute editors of the page's selected top-level items, in item order, in the 331-px column
// beside the page, until the form editor's properties panel exists. It follows every notice of the
// store on the next turn of the event loop; an item that stays keeps its editor, given the current record.
class BoxEditAttributePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 331;

    BoxEditAttributePanel(BOX_INTERFACE_PROVIDER& store, int pageNumber, QWidget* parent = nullptr);

    QList<AttributeBox*> editors() const;
    // Brings the editors in line with the store now.
    void rebuild();

private:
    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    int m_pageNumber;
    QVBoxLayout* m_column = nullptr;
    QList<QPointer<AttributeBox>> m_editors;
    bool m_queued = false;
};

// Opens a page of a box from the pools (or the server) as editor frames in a window of its own over
// the main one, with the attribute panel at its right: the start-up option --edit-page calls it. False, with one debug line, when the box or
// the page cannot be had.
namespace box_edit_page {

QCoro::Task<bool> openEditPage(QPointer<QWidget> window, QString boxcode, int page);

} // namespace box_edit_page
