#pragma once

#include "views/desktop_main/admin/view_vopa_admin_manager_menus.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"
#include "views/desktop_main/admin/view_vopa_admin_room_tree_model.h"

#include <QCoroTask>

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <tuple>

class QLabel;
class QLineEdit;
class QScrollArea;

#include "src/primitives/tree_node.h"

namespace vopa_tree {
class TreeView;
}

// The room and member pictures of the tree: one request per distinct address for the page's
// life, whatever the number of rows showing it or the rebuilds of the tree.
class AdminTreePictures : public QObject {
    Q_OBJECT
public:
    explicit AdminTreePictures(QObject* parent = nullptr);
    // The picture when it has arrived; a null one while it loads or when it failed. A row asking
    // while it loads is repainted when it arrives.
    QPixmap picture(const QString& url, QWidget* requester);
    int requestsStarted() const { return m_requests; }
    int requestsPending() const { return m_pending; }

private:
    struct Entry {
        QPixmap pixmap;
        bool loading = false;
        QList<QPointer<QWidget>> waiting;
    };
    void arrived(const QString& url, const QImage& image);

    QHash<QString, Entry> m_entries;
    int m_requests = 0;
    int m_pending = 0;
};

// A row of the tree with the gestures of the tree: a tap, a secondary tap (the right button), a
// press and a long press (the left button held for the platform's press-and-hold interval).
// Gestures without a handler go on to the widget below.
class AdminGestureWidget : public QWidget {
    Q_OBJECT
public:
    explicit AdminGestureWidget(QWidget* parent = nullptr);
    std::function<void()> onTap;
    std::function<void(QPoint global)> onSecondaryTap;
    // The left button went down; a long press may follow.
    std::function<void(QPoint global)> onLongPressDown;
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTimer m_hold;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_longFired = false;
};

// The root row: a list icon and "전체 구성원 (25명, 방 3개 )".
class AdminTreeRootRow : public AdminGestureWidget {
    Q_OBJECT
public:
    AdminTreeRootRow(const QString& text, QWidget* parent);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
};

// A room row: picture, name (two lines at most), count and rate.
class AdminTreeRoomRow : public AdminGestureWidget {
    Q_OBJECT
public:
    AdminTreeRoomRow(const RoomMainPtr& room, AdminTreePictures* pictures, QWidget* parent);
    RoomMainPtr room() const { return m_room; }
    QString nameText() const { return m_name; }
    // " (5명" for a room with members, else empty.
    QString countText() const { return m_count; }
    const AdminInvolvementRate& rate() const { return m_rate; }
    // ") " or " ".
    QString closingText() const { return m_closing; }
    bool emptyRoom() const { return m_count.isEmpty(); }
    QString pictureUrl() const { return m_url; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void layoutTexts();

    RoomMainPtr m_room;
    QPointer<AdminTreePictures> m_pictures;
    QString m_url;
    QString m_name;
    QString m_count;
    QString m_closing;
    AdminInvolvementRate m_rate;
    QStringList m_nameLines;
    int m_width = 0;
};

// A member leaf: the guide line, the thumbnail, the name line and the caption.
class AdminTreeMemberRow : public AdminGestureWidget {
    Q_OBJECT
public:
    AdminTreeMemberRow(const RoomMainPtr& room, const UserPtr& member, bool isLast, AdminTreePictures* pictures,
                       QWidget* parent);
    RoomMainPtr room() const { return m_room; }
    UserPtr member() const { return m_member; }
    const AdminMemberNodeText& texts() const { return m_text; }
    bool isLast() const { return m_last; }
    QString pictureUrl() const { return m_url; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RoomMainPtr m_room;
    UserPtr m_member;
    bool m_last;
    QPointer<AdminTreePictures> m_pictures;
    QString m_url;
    AdminMemberNodeText m_text;
    int m_width = 0;
};

// The left column of the administration page: the tab strip, the room tree, a divider and the
// create button. The tree is rebuilt only when rooms, members or expansion changed.
class AdminRoomTreePanel : public QWidget {
    Q_OBJECT
public:
    AdminRoomTreePanel(LayoutAdminManagerViewState* state, QWidget* page);

    // Rebuilds the tree when what it shows changed since the last build.
    void refresh();
    int builds() const { return m_builds; }
    vopa_tree::TreeView* treeView() const { return m_tree; }
    QWidget* treeArea() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* createButton() const { return m_create; }
    QWidget* tabStrip() const { return m_tabs; }
    AdminTreePictures* pictures() const { return m_pictures; }
    AdminTreeRootRow* rootRow() const;
    QList<AdminTreeRoomRow*> roomRows() const;
    QList<AdminTreeMemberRow*> memberRows() const;

    // The menus and the pop-up, also for tests; each completes once its menu has closed.
    QCoro::Task<void> openRootMenu(QPoint global);
    QCoro::Task<void> openRoomMenu(RoomMainPtr room, QPoint global, bool longPress);
    QCoro::Task<void> openMemberMenu(RoomMainPtr room, UserPtr member, QPoint global, bool longPress);
    // The room name pop-up at `position` (global): create, or modify with {title, roomcode}.
    void showOurRoomMakeAndEditDialog(ToolCmdMethod method, QPoint position, nlohmann::ordered_json data = {});

private:
    QWidget* tabBar_TreeView();
    QWidget* buttonWidget_OurRoom();
    QWidget* build_TreeNode_Main();
    vopa_tree::TreeNode build_TreeNode_UserItem(const RoomMainPtr& room, const UserPtr& member, bool isLast);
    QCoro::Task<void> deleteRoomCommand(RoomMainPtr room, bool longPress);
    // The chosen command once the menu has closed; none when it closed without a choice.
    QCoro::Task<std::optional<AdminTreeCommand>> runMenu(QPoint global, QList<AdminTreeMenuEntry> entries);

    QPointer<LayoutAdminManagerViewState> m_state;
    QPointer<QWidget> m_page;
    AdminTreePictures* m_pictures;
    QWidget* m_tabs = nullptr;
    QLabel* m_tabTitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    vopa_tree::TreeView* m_tree = nullptr;
    QWidget* m_create = nullptr;
    int m_builds = 0;
    // What the last build showed: room generation, tree generation and member row count.
    std::tuple<quint64, quint64, qsizetype> m_built{~quint64(0), ~quint64(0), -1};
};

// The room name pop-up: one field 48 high over the page's window; Enter submits the text as typed.
class AdminRoomNamePopup : public admin_menus::AdminWindowPopup {
    Q_OBJECT
public:
    AdminRoomNamePopup(QWidget* host, const QString& startText);
    ~AdminRoomNamePopup() override;
    QLineEdit* field() const { return m_field; }
    // Closes it after a submission.
    void closeAfterSubmit() { end(false); }

signals:
    void submitted(const QString& text);

protected:
    QWidget* firstFocus() const override;

private:
    QLineEdit* m_field;
    bool m_submitted = false;
};
