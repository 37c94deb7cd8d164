#pragma once

#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"
#include "views/desktop_main/admin/view_vopa_admin_person_add.h"

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class AdminDataGrid;
class AdminRoomTreePanel;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class VopaWindowChannel;

// The "조직관리" section of the sub-window: the function bar, the room panel and the sheets.
class LayoutAdminManagerView : public QWidget {
    Q_OBJECT
public:
    // `channel`: the window's method-call channel, whose handler the page holds while it is shown.
    explicit LayoutAdminManagerView(VopaWindowChannel* channel = nullptr, QWidget* parent = nullptr);
    ~LayoutAdminManagerView() override;

    LayoutAdminManagerViewState& state() { return *m_state; }
    // The grid of the sheet at `index`, once it is shown.
    AdminDataGrid* grid(int index) const;
    QWidget* tabBar() const { return m_tabRow; }
    QLabel* statusLine() const { return m_status; }
    QPlainTextEdit* searchField() const { return m_search; }
    QWidget* functionBar() const { return m_bar; }
    AdminRoomTreePanel* treePanel() const { return m_treePanel; }
    QToolButton* personAddButton() const { return m_personAdd; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* downloadButton() const { return m_download; }
    // The download menu while it is open.
    QMenu* downloadMenu() const { return m_downloadMenu; }
    // The add-person dialog while it is open.
    AdminPersonAddDialog* personAddDialog() const { return m_personAddDialog; }
    void showPersonAddDialog();
    void openDownloadMenu();
    // Draws what changed now instead of at the next turn of the event loop.
    void redrawNow();
    int redraws() const { return m_redraws; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildFunctionBar();
    QWidget* buildSheetPanel();
    void paintBarButtons();
    QToolButton* barButton(const QString& name, const QString& caption);
    void scheduleRedraw();
    void redrawTabs();
    void redrawGrids();
    void placeFunctionBar();
    AdminDataGrid* makeGrid(int index);

    LayoutAdminManagerViewState* m_state;
    QPointer<VopaWindowChannel> m_channel;
    bool m_started = false;
    bool m_redrawQueued = false;
    bool m_inRedraw = false;
    bool m_redrawAgain = false;
    int m_redraws = 0;

    QWidget* m_bar = nullptr;
    QWidget* m_barSpacer = nullptr;
    QToolButton* m_personAdd = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_download = nullptr;
    QPointer<QMenu> m_downloadMenu;
    QPointer<AdminPersonAddDialog> m_personAddDialog;
    QWidget* m_searchBox = nullptr;
    QPlainTextEdit* m_search = nullptr;
    AdminRoomTreePanel* m_treePanel = nullptr;
    QWidget* m_tabRow = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_status = nullptr;
    // The grid of each open sheet, by the sheet's id.
    QHash<quint64, AdminDataGrid*> m_grids;
};
