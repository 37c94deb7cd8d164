/*
 * Lays out the administration page: a function bar on top, the room tree at the left, and sheet
 * tabs over a stack of data grids with a status line below. The widgets hold little of their own:
 * user actions go to the state object, whose changed signal leads to a redraw that copies tabs,
 * grids, status and search text back from it. Changes are gathered, so several in one turn of the
 * event loop cost one redraw. Grids are kept by sheet id and reused between redraws, while the
 * tabs are made anew. The state's callbacks must be set before it is started.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_grid.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_menus.h"
#include "views/desktop_main/admin/view_vopa_admin_person_add.h"
#include "views/desktop_main/admin/view_vopa_admin_room_tree.h"
#include "views/desktop_main/admin/view_vopa_admin_roster_import.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only the thickness is fixed, at 1 pixel; the surrounding layout stretches the other side.
QWidget* line(QWidget* parent, bool horizontal) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("background:#E0E0E0;"));
    if (horizontal)
        w->setFixedHeight(1);
    else
        w->setFixedWidth(1);
    return w;
}

// One sheet tab: rounded top corners in the sheet's colour, the close button and the title.
class AdminSheetTab : public QWidget {
public:
    AdminSheetTab(const QString& title, QColor colour, bool selected, QWidget* parent)
        : QWidget(parent), m_colour(colour), m_selected(selected) {
        setFixedHeight(40);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(10, 0, 26, 0);
        h->setSpacing(10);
        close = new QToolButton(this);
        close->setObjectName(QStringLiteral("adminTabClose"));
        close->setAccessibleName(QStringLiteral("닫기"));
        close->setAutoRaise(true);
        close->setFixedSize(14, 14);
        close->setIconSize(QSize(10, 10));
        close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close_tab.svg"), QColor(0, 0, 0, 102), QSize(10, 10), 2.0)));
        close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
        h->addWidget(close);
        auto* label = new QLabel(title, this);
        label->setObjectName(QStringLiteral("adminTabTitle"));
        QFont f;
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color:rgba(0,0,0,222);background:transparent;"));
        h->addWidget(label);
    }
    QToolButton* close = nullptr;
    // The class has no Q_OBJECT and so no signals of its own; redrawTabs() sets this callback
    // after construction, and an empty one is ignored.
    std::function<void()> onTap;
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves 2 pixels free at the top and 3 at the right, where the shadow shows. On a tab 100
        // wide the shape ends at 97 and the shadow, shifted by 3, ends at 100.
        const QRectF r = QRectF(rect()).adjusted(0, 2, -3, 0);
        QPainterPath shape;
        shape.moveTo(r.bottomLeft());
        shape.lineTo(r.left(), r.top() + 8);
        // The control point is the square corner itself, so the curve starts and ends 8 pixels
        // from it and gives the rounded corner.
        shape.quadTo(r.topLeft(), QPointF(r.left() + 8, r.top()));
        shape.lineTo(r.right() - 8, r.top());
        shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + 8));
        shape.lineTo(r.bottomRight());
        shape.closeSubpath();
        p.fillPath(shape.translated(3, 3), QColor(128, 128, 128, 51));
        p.fillPath(shape, m_colour);
        if (m_selected)
            p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), QColor(0, 0, 0, 79));
    }
    // A press on the title arrives here too, because a plain QLabel passes mouse presses on to its
    // parent. A press on the close button is taken by that button, so closing a tab does not also
    // select it.
    void mousePressEvent(QMouseEvent*) override {
        if (onTap)
            onTap();
    }

private:
    QColor m_colour;
    bool m_selected;
};

// The pale download entry: a press only closes its menu.
class ClosingEntry : public QLabel {
public:
    ClosingEntry(const QString& text, QMenu* menu) : QLabel(text, menu), m_menu(menu) {}

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_menu->close(); }

private:
    QMenu* m_menu;
};

} // namespace

// The widgets are built first because redrawNow() at the end writes into the tree panel, tab row,
// status line and search field. The callbacks come next and start() after them, so the state can
// call them from its first step.
LayoutAdminManagerView::LayoutAdminManagerView(VopaWindowChannel* channel, QWidget* parent)
    : QWidget(parent), m_state(new LayoutAdminManagerViewState(this)), m_channel(channel) {
    setObjectName(QStringLiteral("LayoutAdminManagerView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFC, 0xFC, 0xFE));
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildFunctionBar());
    v->addWidget(line(this, true));
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    m_treePanel = new AdminRoomTreePanel(m_state, this);
    h->addWidget(m_treePanel);
    h->addWidget(line(this, false));
    h->addWidget(buildSheetPanel(), 1);
    v->addLayout(h, 1);

    connect(m_state, &LayoutAdminManagerViewState::changed, this, &LayoutAdminManagerView::scheduleRedraw);
    QPointer<LayoutAdminManagerView> self(this);
    // The callbacks are stored in the state and may be called late, so they hold the page through
    // a QPointer and not through a bare this.
    m_state->showSnack = [self](const QString& text) {
        if (self)
            showVopaCommonTextSnack(self.data(), text, QSizeF(360, 64), QPointF(24, 24));
    };
    QPointer<LayoutAdminManagerViewState> state(m_state);
    m_state->gridContextMenu = [self, state](QPoint at, UserList users, AdminGridRows rows, int index) {
        admin_menus::showPopupMenu_for_GridView(self.data(), state, at, users, rows, index);
    };
    m_state->addRoomPopup = [self, state](QPoint at, nlohmann::ordered_json arguments) {
        admin_menus::popUp_function_for_tinyRoomWidget_cmd_addRoom(self.data(), state, at, arguments);
    };
    m_state->showUploadFileDialog = [self, state] {
        if (!self || !state)
            return;
        // At most one upload dialog stays open: an earlier one is finished with result 0, which is
        // QDialog::Rejected, before the new one takes its place.
        if (auto* open = qobject_cast<QDialog*>(state->uploadDialog.data()))
            open->done(0);
        auto* dialog = new AdminUploadDialog(state.data(), self.data());
        dialog->setAttribute(Qt::WA_DeleteOnClose, true);
        state->uploadDialog = dialog;
        dialog->open();
    };
    m_state->start(channel);
    // Draws at once instead of waiting for the event loop, so the page has its content before it
    // is first shown. A redraw that start() may have queued then finds nothing left to do.
    redrawNow();
}

LayoutAdminManagerView::~LayoutAdminManagerView() {
    // An editor still open commits while the grids go; this page no longer takes it.
    for (AdminDataGrid* g : std::as_const(m_grids)) {
        // The connections made in makeGrid() use lambdas that reach into this page and its state.
        // They are cut for both the model and the grid, since each sends signals of its own.
        g->model()->disconnect(this);
        g->disconnect(this);
    }
    // When the navigation frame swaps pages it has already disposed this state, so on that path
    // this is the second call.
    m_state->dispose();
    // Cleared only while it still points here, so that it neither dangles nor wipes out a screen
    // that has registered since.
    if (currentScreenContext == this)
        currentScreenContext = nullptr;
}

// Needs m_bar to exist. The button has no icon or colours yet; paintBarButtons() supplies them,
// and the event filter installed here lets the page follow the pointer over it.
QToolButton* LayoutAdminManagerView::barButton(const QString& name, const QString& caption) {
    auto* b = new QToolButton(m_bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setAccessibleName(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(64, 50);
    b->setCursor(Qt::PointingHandCursor);
    b->installEventFilter(this);
    return b;
}

QWidget* LayoutAdminManagerView::buildFunctionBar() {
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("adminFunctionBar"));
    m_bar->setFixedHeight(60);
    // The bar gets its width from the page's layout after the page's own resize.
    m_bar->installEventFilter(this);
    auto* h = new QHBoxLayout(m_bar);
    h->setContentsMargins(8, 4, 16, 4);
    h->setSpacing(6);
    m_barSpacer = new QWidget(m_bar);
    m_barSpacer->setFixedWidth(332);
    h->addWidget(m_barSpacer);
    m_personAdd = barButton(QStringLiteral("adminPersonAdd"), QStringLiteral("추가"));
    m_refresh = barButton(QStringLiteral("adminRefresh"), QStringLiteral("새로고침"));
    m_download = barButton(QStringLiteral("adminDownload"), getLocalizedLabel(QStringLiteral("download")));
    // Runs only after all three buttons exist, because it paints every one of them.
    paintBarButtons();
    connect(m_personAdd, &QToolButton::clicked, this, &LayoutAdminManagerView::showPersonAddDialog);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_state->REFRESH_ALL(); });
    connect(m_download, &QToolButton::clicked, this, &LayoutAdminManagerView::openDownloadMenu);
    h->addWidget(m_personAdd);
    h->addWidget(m_refresh);
    h->addWidget(m_download);
    h->addStretch(1);

    m_searchBox = new QWidget(m_bar);
    m_searchBox->setFixedWidth(400);
    auto* sh = new QHBoxLayout(m_searchBox);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(4);
    sh->addWidget(vopaSvgIconWidget(QStringLiteral(":/icons/search.svg"), QColor(0x50, 0x50, 0x50), QSize(18, 18),
                                    QStringLiteral("검색"), m_searchBox));
    m_search = new QPlainTextEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("adminSearchField"));
    m_search->setPlaceholderText(
        QStringLiteral("예) '교직원 -담임', '2학년,3학년 담임', '보호자', '유형:학생 -1학년 3반'\n"
                       "검색어 or 칼럼명:검색어 / AND(띄어쓰기,탭), OR(쉼표,줄넘김), NOT(-값)"));
    // Tab types a tab character here instead of leaving the field, since the search syntax accepts
    // a tab as an AND separator.
    m_search->setTabChangesFocus(false);
    m_search->setFixedHeight(52);
    m_search->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #E0E0E0;border-radius:6px;background:white;"
                                           "font-size:11px;}"));
    connect(m_search, &QPlainTextEdit::textChanged, this, [this] {
        // The state may answer with a text to show in place of the typed one. Signals are blocked
        // while it is set, or this handler would be entered again, and the cursor is moved to the
        // end because setPlainText() puts it back at the start.
        if (const std::optional<QString> shown = m_state->onSearchFieldChanged(m_search->toPlainText())) {
            const QSignalBlocker block(m_search);
            m_search->setPlainText(*shown);
            m_search->moveCursor(QTextCursor::End);
        }
    });
    sh->addWidget(m_search, 1);
    h->addWidget(m_searchBox);
    // The blank and the search field come and go with the bar's width, so only the buttons may set
    // the narrowest page; otherwise the page could never get narrow enough to drop them.
    m_barSpacer->hide();
    m_searchBox->hide();
    // A layout leaves hidden widgets out of its minimum size, so the measurement must follow the
    // two hide() calls. The explicit minimum also stays in force when placeFunctionBar() shows the
    // widgets again.
    m_bar->setMinimumWidth(h->minimumSize().width());
    return m_bar;
}

// Restyles all three buttons from the hover flags in the state. The icon is a ready-tinted picture
// that the style sheet's text colour does not reach, so a hover change needs a new icon as well as
// a new style.
void LayoutAdminManagerView::paintBarButtons() {
    const auto paint = [](QToolButton* b, const QString& icon, bool hover) {
        b->setIcon(QIcon(vopaTintedSvg(icon, hover ? QColor(Qt::black) : QColor(0x50, 0x50, 0x50), QSize(18, 18), 2.0)));
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;background:%1;color:%2;font-size:11px;}")
                             .arg(hover ? QStringLiteral("#EBEBEB") : QStringLiteral("#FCFCFE"),
                                  hover ? QStringLiteral("black") : QStringLiteral("#505050")));
    };
    paint(m_personAdd, QStringLiteral(":/icons/person_add.svg"), m_state->isHoverPersonAdd);
    paint(m_refresh, QStringLiteral(":/icons/refresh.svg"), m_state->isHoverRefresh);
    paint(m_download, QStringLiteral(":/icons/download_file.svg"), m_state->isHoverDownloadFile);
}

bool LayoutAdminManagerView::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the bar before the search box is created, hence the test for it.
    if (watched == m_bar && event->type() == QEvent::Resize && m_searchBox)
        placeFunctionBar();
    const bool crossing = event->type() == QEvent::Enter || event->type() == QEvent::Leave;
    if (crossing && m_state->mounted) {
        const bool in = event->type() == QEvent::Enter;
        // Finds the hover flag of the button that was entered or left. The bar itself is watched
        // too, but matches none of them and gives null.
        bool* flag = watched == m_personAdd ? &m_state->isHoverPersonAdd
                     : watched == m_refresh ? &m_state->isHoverRefresh
                     : watched == m_download ? &m_state->isHoverDownloadFile
                                             : nullptr;
        // Restyling is skipped when the flag already has the new value. The event is not
        // swallowed: it goes on to its widget through the base class below.
        if (flag && *flag != in) {
            *flag = in;
            paintBarButtons();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LayoutAdminManagerView::showPersonAddDialog() {
    zorvDebugPrint(QStringLiteral("사용자 추가: 다이얼로그.  showPersonAddDialog()"));
    if (m_personAddDialog)
        m_personAddDialog->deleteLater();
    auto* dialog = new AdminPersonAddDialog(m_state, this);
    // open() returns immediately, so the dialog cannot live on the stack; it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    m_personAddDialog = dialog;
    dialog->open();
}

void LayoutAdminManagerView::openDownloadMenu() {
    // A second press while the menu exists does not open another one.
    if (m_downloadMenu)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("adminDownloadMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu#adminDownloadMenu{background:#FCFCFE;border:1px solid rgba(0,0,0,24);"
                                       "border-radius:10px;padding:6px 0px;}"
                                       "QMenu#adminDownloadMenu::item{padding:10px 24px;font-size:13px;color:#2C2731;}"
                                       "QMenu#adminDownloadMenu::item:selected{background:#EBEBEB;}"));
    QAction* excel = menu->addAction(QStringLiteral("Microsoft Excel (.xlsx)"));
    excel->setObjectName(QStringLiteral("adminExportXlsx"));
    // Shown like a disabled entry; pressing it only closes the menu.
    auto* pdfLabel = new ClosingEntry(QStringLiteral("PDF (.pdf)"), menu);
    pdfLabel->setObjectName(QStringLiteral("adminExportPdf"));
    pdfLabel->setStyleSheet(QStringLiteral("QLabel{padding:10px 24px;font-size:13px;color:#EBEBEB;background:transparent;}"));
    auto* pdf = new QWidgetAction(menu);
    pdf->setDefaultWidget(pdfLabel);
    menu->addAction(pdf);
    connect(excel, &QAction::triggered, this, [this] { m_state->exportSheetToXlsx(); });
    connect(menu, &QMenu::aboutToHide, this, [this] { m_state->downloadMenuController = false; });
    m_downloadMenu = menu;
    // The flag follows the menu's life on screen: set just before popup(), which does not block,
    // and cleared by aboutToHide however the menu is closed.
    m_state->downloadMenuController = true;
    // The menu's top left corner goes to the button's bottom left corner, 50 pixels below its top.
    menu->popup(m_download->mapToGlobal(QPoint(0, m_download->height())));
}

QWidget* LayoutAdminManagerView::buildSheetPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("adminSheetPanel"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("adminTabBar"));
    scroll->setFixedHeight(44);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the tab row fill the bar when there are few tabs and scroll sideways when they need
    // more room.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:rgba(224,224,224,77);border-bottom:1px solid #BABABA;}"));
    m_tabRow = new QWidget(scroll);
    m_tabRow->setObjectName(QStringLiteral("adminTabRow"));
    m_tabRow->setStyleSheet(QStringLiteral("#adminTabRow{background:transparent;}"));
    m_tabLayout = new QHBoxLayout(m_tabRow);
    m_tabLayout->setContentsMargins(4, 4, 4, 0);
    m_tabLayout->setSpacing(2);
    // This stretch stays the last item of the row. Tabs are inserted in front of it, and
    // redrawTabs() relies on it when it clears the row.
    m_tabLayout->addStretch(1);
    scroll->setWidget(m_tabRow);
    v->addWidget(scroll);
    m_body = new QStackedWidget(panel);
    m_body->setObjectName(QStringLiteral("adminSheetBody"));
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("adminNoSheet"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAutoFillBackground(true);
    m_empty->setStyleSheet(QStringLiteral("QLabel{background:white;color:rgba(186,186,186,77);font-size:24px;}"));
    m_body->addWidget(m_empty);
    v->addWidget(m_body, 1);
    v->addWidget(line(panel, true));
    m_status = new QLabel(panel);
    m_status->setObjectName(QStringLiteral("adminStatusLine"));
    m_status->setFixedHeight(32);
    m_status->setAlignment(Qt::AlignCenter);
    QFont f;
    f.setPixelSize(13);
    f.setWeight(QFont::Light);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    m_status->setFont(f);
    m_status->setStyleSheet(QStringLiteral("QLabel{background:#FCFCFE;color:#2C2731;}"));
    v->addWidget(m_status);
    return panel;
}

// Translates a tab position into the sheet's id and looks up its grid. Gives null for a position
// out of range and for a sheet whose grid has not been made.
AdminDataGrid* LayoutAdminManagerView::grid(int index) const {
    if (index < 0 || index >= m_state->openSheets.size())
        return nullptr;
    return m_grids.value(m_state->openSheets.at(index).id);
}

// Ten changes in a row queue a single redraw. A change that arrives while a redraw is running only
// sets a flag, and redrawNow() then makes another pass.
void LayoutAdminManagerView::scheduleRedraw() {
    if (m_inRedraw) {
        m_redrawAgain = true;
        return;
    }
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    QTimer::singleShot(0, this, [this] {
        // A direct redrawNow() in the meantime clears the flag, and the timer then has nothing to
        // do.
        if (m_redrawQueued)
            redrawNow();
    });
}

// Copies the state into the widgets. The calls made on the way can change the state again, so the
// pass is repeated while that happens, but at most four times: after the fourth pass rounds is 4
// and the loop ends, so changes that trigger each other cannot hang the page.
void LayoutAdminManagerView::redrawNow() {
    m_redrawQueued = false;
    if (m_inRedraw) {
        m_redrawAgain = true;
        return;
    }
    m_inRedraw = true;
    int rounds = 0;
    do {
        m_redrawAgain = false;
        ++m_redraws;
        LayoutAdminManagerViewState& s = *m_state;
        // After tabs are closed the controller's index can lie past the end: index 2 with two
        // sheets left becomes 1. The test for an empty list is needed because std::clamp requires
        // its upper bound not to be below the lower one.
        if (s.sheetTabController && !s.openSheets.isEmpty())
            s.currentSheetIndex = std::clamp(s.sheetTabController->index, 0, int(s.openSheets.size()) - 1);
        redrawGrids();
        redrawTabs();
        m_treePanel->refresh();
        m_status->setText(s.bottomStatusText);
        // The text is replaced only when it differs, which keeps the user's cursor in place during
        // ordinary redraws. Blocking signals keeps the new text from being reported back as typed
        // input.
        if (m_search->toPlainText() != s.searchController->text()) {
            const QSignalBlocker block(m_search);
            m_search->setPlainText(s.searchController->text());
        }
    } while (m_redrawAgain && ++rounds < 4);
    m_inRedraw = false;
}

void LayoutAdminManagerView::redrawTabs() {
    // Stops at one item, which leaves the trailing stretch in the row.
    while (m_tabLayout->count() > 1) {
        QLayoutItem* item = m_tabLayout->takeAt(0);
        if (QWidget* w = item->widget()) {
            // The old tab lives on until the event loop deletes it. Without its name, a lookup by
            // object name finds the new tab and not the old one.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting the item does not delete
        // its widget, so both are released separately.
        delete item;
    }
    LayoutAdminManagerViewState& s = *m_state;
    if (!s.sheetTabController || s.openSheets.isEmpty())
        return;
    for (int i = 0; i < s.openSheets.size(); ++i) {
        // A sheet without an entry in the colour list falls back to kOtherTab.
        const QColor colour = s.sheetColors.value(i, LayoutAdminManagerViewState::kOtherTab);
        auto* tab = new AdminSheetTab(s.openSheets.at(i).title, colour, i == s.currentSheetIndex, m_tabRow);
        tab->setObjectName(QStringLiteral("adminSheetTab%1").arg(i));
        tab->setProperty("tabColour", colour.name());
        // The tab remembers its position, not the sheet's id. That works because the whole row is
        // made again in every redraw.
        tab->onTap = [this, i] { m_state->onTabTapped(i); };
        connect(tab->close, &QToolButton::clicked, this, [this, i] { m_state->deleteTab(i); });
        m_tabLayout->insertWidget(i, tab);
    }
}

// The index must be valid in openSheets, gridColumns and gridRows, which redrawGrids() checks
// before calling. The new grid is filed under the sheet's id and connected to the state.
AdminDataGrid* LayoutAdminManagerView::makeGrid(int index) {
    LayoutAdminManagerViewState& s = *m_state;
    auto* model = new AdminGridModel;
    model->setColumns(s.gridColumns.at(index));
    model->setRows(s.gridRows.at(index));
    QPointer<LayoutAdminManagerViewState> state(m_state);
    // Gives an empty name when the state is gone or the room code is unknown.
    auto roomName = [state](const QString& code) -> QString {
        const RoomMainPtr r = state ? state->ourRoom(code) : nullptr;
        return r ? r->roomName : QString();
    };
    const TapInfo sheet = s.openSheets.at(index);
    auto* g = new AdminDataGrid(model, roomName, sheet.kind == AdminSheetKind::room ? sheet.roomcode : QString(), m_body);
    const quint64 id = sheet.id;
    // Looks up the sheet's present position whenever a signal arrives, because a grid outlives
    // changes in the tab order. With ids 5, 7 and 9, the grid of 9 starts at position 2; after 5
    // is closed it reports 1. Once its own sheet is closed it reports -1, which the state's
    // methods then receive.
    auto at = [this, id]() -> int {
        for (int i = 0; i < m_state->openSheets.size(); ++i)
            if (m_state->openSheets.at(i).id == id)
                return i;
        return -1;
    };
    connect(model, &AdminGridModel::rowChecked, this, [this](const AdminGridRowPtr&, bool checked) {
        m_state->onRowChecked(checked);
    });
    connect(model, &AdminGridModel::cellChanged, this,
            [this, at](const AdminGridRowPtr& row, const QString& key, const QString& oldValue, const QString& newValue) {
                m_state->onCellChanged(at(), row, key, oldValue, newValue);
            });
    connect(g, &AdminDataGrid::chipCloseClicked, this,
            [this, at](const AdminGridRowPtr& row, const QString& code) { m_state->closeRoomChip(at(), row, code); });
    connect(g, &AdminDataGrid::addRoomClicked, this,
            [this, at](const AdminGridRowPtr& row, QPoint pos) { m_state->openAddRoomPopup(at(), row, pos); });
    connect(g, &AdminDataGrid::contextMenuAt, this, [this, at](QPoint pos) {
        // The position is stored before the menu is opened, so the state already has it during
        // that call.
        m_state->lastTapPosition = pos;
        m_state->openGridContextMenu(at(), pos);
    });
    m_body->addWidget(g);
    m_grids.insert(id, g);
    return g;
}

// Brings the grids in line with the open sheets: drops those whose sheet is closed, creates
// missing ones, reloads those whose columns or rows differ, and finally picks the page to show.
void LayoutAdminManagerView::redrawGrids() {
    LayoutAdminManagerViewState& s = *m_state;
    QSet<quint64> open;
    for (const TapInfo& t : std::as_const(s.openSheets))
        open.insert(t.id);
    for (auto it = m_grids.begin(); it != m_grids.end();) {
        if (!open.contains(it.key())) {
            it.value()->deleteLater();
            m_body->removeWidget(it.value());
            // erase() returns the next entry, so the iterator moves forward by itself only in the
            // other branch.
            it = m_grids.erase(it);
        } else {
            ++it;
        }
    }
    const QString roomWord = getLocalizedLabel(QStringLiteral("public_chatlist"));
    for (int i = 0; i < s.openSheets.size(); ++i) {
        s.setGridContextFunctionSetup(i);
        // The column and row lists can be shorter than the list of sheets. The loop then stops at
        // the first sheet without data, and that sheet has no grid until a later redraw.
        if (i >= s.gridColumns.size() || i >= s.gridRows.size())
            break;
        AdminDataGrid* g = m_grids.value(s.openSheets.at(i).id);
        bool loaded = false;
        if (!g) {
            g = makeGrid(i);
            loaded = true;
        } else {
            // Columns and rows are compared first and set only on a difference, so a redraw caused
            // by something else, such as a new status text, does not reload the grid.
            if (g->model()->columns() != s.gridColumns.at(i)) {
                g->model()->setColumns(s.gridColumns.at(i));
                g->applyColumns();
                loaded = true;
            }
            if (g->model()->rows() != s.gridRows.at(i)) {
                g->model()->setRows(s.gridRows.at(i));
                loaded = true;
            }
        }
        // Covers new grids as well as reloaded ones. The widths are fitted before the state is
        // told that the grid is loaded.
        if (loaded) {
            g->fitColumns(roomWord);
            s.onGridLoaded(i, g->model());
        }
    }
    const bool showing = s.sheetTabController && !s.openSheets.isEmpty();
    // This is null as well when the current sheet has no grid, and the page then falls back to the
    // empty view with the group's name.
    AdminDataGrid* current = showing ? grid(s.currentSheetIndex) : nullptr;
    if (current) {
        m_body->setCurrentWidget(current);
    } else {
        m_empty->setText(s.VOPA_INTERFACE ? s.VOPA_INTERFACE->currentGroup.groupName : QString());
        m_body->setCurrentWidget(m_empty);
    }
}

void LayoutAdminManagerView::placeFunctionBar() {
    // Both limits are exclusive. A bar 1025 wide shows the blank and the search field, one 800
    // wide only the search field, and one exactly 700 wide neither.
    m_barSpacer->setVisible(m_bar->width() > 1024);
    m_searchBox->setVisible(m_bar->width() > 700);
}

void LayoutAdminManagerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeFunctionBar();
    // A show event comes each time the page is shown again, but the state's first-frame step must
    // run once only.
    if (m_started)
        return;
    m_started = true;
    QPointer<LayoutAdminManagerView> self(this);
    // After the first frame: the presence signal and the dialog context.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_state->afterFirstFrame(self.data());
    });
}
