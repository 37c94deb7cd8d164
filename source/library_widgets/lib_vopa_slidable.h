#pragma once

#include "models/model_group.h"
#include "models/model_room.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QToolButton;
class QVariantAnimation;

// The swipe actions of a room row, in pane order: "mute" (not in the user's own room), "pin", and
// "leave" (personal list only).
QStringList vopaChatListSlideActions(const QString& privateKind, VOPAROOMTYPE kind);
// The pane's share of the row: the unit 0.125 times (actions + 1).
double vopaSlideExtentRatio(int actions);
// Where a released drag settles: `revealed` is the shown part of the pane as a share of the row.
// A closed row opens from 0.8 × the extent; an open row stays open down to 0.9 × the extent.
bool vopaSlideSettlesOpen(double revealed, double extentRatio, bool wasOpen);

// Closes every other row of a list when one opens, and all of them on a tap elsewhere.
class VopaSlidableGroup : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void opened(QWidget* row);
    void closeAll(QWidget* except = nullptr);
    void add(QWidget* row);

private:
    QList<QPointer<QWidget>> m_rows;
};

// A room row that reveals its actions at the end side when dragged towards the start (mouse or
// touch), keyed by the room code.
class VopaChatListSlidableWraper : public QWidget {
    Q_OBJECT
public:
    VopaChatListSlidableWraper(int openIndex, int index, QWidget* card, std::function<void(int)> onSlideChanged,
                               std::function<void()> onLeave, std::function<void()> onMute,
                               std::function<void()> onPin, RoomMainPtr room, VOPAROOMTYPE kind,
                               VopaSlidableGroup* group = nullptr, QWidget* parent = nullptr);

    QString roomcode() const { return m_roomcode; }
    int index() const { return m_index; }
    // A kept row that moved in the list.
    void setIndex(int index) { m_index = index; }
    int openIndex() const { return m_openIndex; }
    QStringList actions() const { return m_actions; }
    double extentRatio() const { return vopaSlideExtentRatio(int(m_actions.size())); }
    double openThreshold() const { return 0.8 * extentRatio(); }
    double closeThreshold() const { return 0.9; }
    // The pane's buttons, made on first use: most rows are never slid.
    QList<QToolButton*> actionButtons();
    QWidget* card() const { return m_card; }

    bool isOpen() const { return m_open; }
    // The pane's shown width in pixels.
    int revealed() const { return m_offset; }
    void open();
    void close(bool animated = true);

    // The swipe row's notice: the row that opened.
    void _onActionSlideNotification(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void watch(QObject* o);
    void ensurePane();
    QVariantAnimation* animation();
    void setOffset(int px);
    void settleTo(int px);
    int paneWidth() const;

    int m_openIndex;
    int m_index;
    QWidget* m_card;
    std::function<void(int)> m_onSlideChanged;
    QString m_roomcode;
    QStringList m_actions;
    // What each action button will look like and do, as the room was when the row was made.
    struct Action {
        QString name;
        QString icon;
        QColor background;
        std::function<void()> run;
    };
    QList<Action> m_actionSpecs;
    QWidget* m_pane = nullptr;
    QList<QToolButton*> m_buttons;
    QPointer<VopaSlidableGroup> m_group;
    QVariantAnimation* m_anim = nullptr;
    int m_offset = 0;
    bool m_open = false;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    int m_pressOffset = 0;
};

// A row that is deleted by dragging it toward the start (mouse or touch): a red pane with a white
// delete icon shows at the end side; released past `dismissThreshold` of the width it slides out
// and reports, else it springs back.
class VopaSlidableDismissRow : public QWidget {
    Q_OBJECT
public:
    VopaSlidableDismissRow(QWidget* child, std::function<void()> onDismissed, QWidget* parent = nullptr);

    static constexpr double dismissThreshold = 0.4;
    QWidget* child() const { return m_child; }
    // The shown width of the red pane in pixels.
    int revealed() const { return m_offset; }
    bool isDismissed() const { return m_dismissed; }
    // What a completed swipe does: slides the row out, then reports.
    void dismiss();

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QObject* o);
    void setOffset(int px);

    QWidget* m_child;
    std::function<void()> m_onDismissed;
    QVariantAnimation* m_anim = nullptr;
    int m_offset = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_dismissed = false;
    QPoint m_pressPos;
};
