#pragma once

#include "library_widgets/lib_vopa_popup_menu.h"

#include <QMenu>
#include "views/desktop_main/box/box_list_card_view.h"
#include "views/desktop_main/box/box_list_widgets.h"

#include <QPointer>
#include <QWidget>

class BOX_INTERFACE_PROVIDER;
class VOPA_SOCKETSERVICE_PROVIDER;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;
class QLineEdit;
class VopaTabController;

// What both desktop box lists share: the list frame (header, content, bottom bar), the properties
// panel above 1070 px, the card cache, the opened view laid over the whole screen, the pool
// synchronisations and the first-frame records. The lists fill the sections.
class BoxListViewBase : public QWidget {
    Q_OBJECT
public:
    ~BoxListViewBase() override;

    BoxPageType pageType() const { return m_pageType; }
    BOX_INTERFACE_PROVIDER& store() const { return *m_store; }

    // The signal service the first-frame record goes through (the run's own unless a test sets one).
    VOPA_SOCKETSERVICE_PROVIDER* socketService = nullptr;

    // State.
    QString searchText;
    bool isCardOpening = false;
    BoxMainPtr selectedBox;
    bool isEmptyList = true;
    QString emptyText;

    // Recomputes the sections from the pools and shows them.
    void rebuild();
    // The view laid over the list, or nullptr.
    QWidget* openedView() const { return m_opened; }
    // The close callback of every view the list opens.
    void exitEditEnvironment();
    // The right-click menu's entries of the shown page.
    virtual QList<ZorvPopupMenuItem> contextMenuItems() = 0;

    // For tests and pictures.
    QLineEdit* searchField() const { return m_search; }
    BoxListPropertiesPanel* propertiesPanel() const { return m_panel; }
    BoxScaleBar* bottomBar() const { return m_bottom; }
    BoxEmptyScreen* emptyScreen() const { return m_empty; }
    VopaTabController* tabController() const { return m_tabs; }
    int rebuildCount() const { return m_rebuilds; }
    BoxCardListView* cardView() const { return m_cards; }
    // Pool synchronisations started and those answered with changes.
    int poolStarts() const { return m_poolStarts; }
    // Pool synchronisations of any list still running (they outlive a closed list).
    static int pendingPoolSyncs();

protected:
    BoxListViewBase(BoxPageType type, QString signalCode, QStringList tabLabels, BOX_INTERFACE_PROVIDER* store,
                    QWidget* parent);
    // The sections of this build, in order (only those with cards).
    virtual void fillSections() = 0;
    virtual bool searchShown(int listAreaWidth, int frameWidth) const = 0;
    // Puts a bar above the row (the document list's menu bar) and moves the search field to its end.
    void installMenuBar(QWidget* bar, QHBoxLayout* barLayout);

    // Adds a section with these cards when there are any.
    void addSection(const QString& title, const QList<BoxListEntry>& entries, bool& expanded);
    void openView(QWidget* view);
    // Preview, select and transform modes off and the item list emptied.
    void modesOff();
    // `updateBoxPool` of the signed-in user, without waiting; rebuilds on a non-empty answer when
    // `rebuildOnChange`.
    void startPoolSync(bool rebuildOnChange);
    void select(const BoxListEntry& e);
    // A press outside the cards: nothing is highlighted any more.
    void deselect();
    void showContextMenu(QPoint globalPosition);
    virtual void open(const BoxListEntry& e) = 0;
    // After the opened view closed, before the rebuild.
    virtual void viewClosed() {}

    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* m_search = nullptr;
    QWidget* m_searchHolder = nullptr;
    VopaTabController* m_tabs = nullptr;

private:
    void layoutForWidth();
    void firstFrame();

    BoxPageType m_pageType;
    QString m_signalCode;
    BOX_INTERFACE_PROVIDER* m_store;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_listArea = nullptr;
    QVBoxLayout* m_areaColumn = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_panelDivider = nullptr;
    BoxListPropertiesPanel* m_panel = nullptr;
    QStackedWidget* m_content = nullptr;
    BoxEmptyScreen* m_empty = nullptr;
    BoxCardListView* m_cards = nullptr;
    QList<BoxCardListView::Section> m_pending;
    BoxScaleBar* m_bottom = nullptr;
    QPointer<QWidget> m_opened;
    bool m_firstFrameDone = false;
    bool m_building = false;
    int m_rebuilds = 0;
    int m_poolStarts = 0;
};
