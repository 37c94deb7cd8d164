/*
 * Shows a filled-in form response as a screen with a menu bar, the document page, floating sketch
 * buttons and a side panel. The first show creates the state object and the widgets; from then on
 * build() brings them up to date whenever the state signals a change or the widget is resized.
 * Taps and hovers go the other way, to methods of the state. While sketching is on, build() puts a
 * painter in place of the body. setPlatform belongs before the first show, because the state is
 * made from those inputs.
 */
#include "views/desktop_main/box/layout_box_response_view.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_painting_view.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kLightGrey(0xEE, 0xEE, 0xEE);
const QColor kDivider(0xDD, 0xDD, 0xDD);

// One pixel thick; the length comes from the layout. A plain QWidget paints no ground of its own,
// so the palette colour shows only with autoFillBackground on.
QWidget* divider(Qt::Orientation o, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, kDivider);
    line->setPalette(p);
    if (o == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// Children inherit this palette unless they set their own, but they show the colour only if they
// fill their background too.
void fill(QWidget* w, const QColor& c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// An icon tile of the menu bar: icon above label, highlighted while hovered or active. Its look changes
// in place: a tile rebuilt under the pointer would take a new enter event and rebuild again.
class ResponseMenuTile : public QWidget {
public:
    // `disabledLook` changes the colours only: a greyed tile still passes on taps, and the
    // receiver decides what they do. `hover` may be empty.
    ResponseMenuTile(const QString& name, const QString& icon, const QString& label, bool disabledLook,
                     std::function<void()> tap, std::function<void(bool)> hover, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_disabled(disabledLook), m_tap(std::move(tap)), m_hover(std::move(hover)) {
        setObjectName(name);
        setFixedWidth(60);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(3);
        m_pic = new QLabel(this);
        m_pic->setAlignment(Qt::AlignCenter);
        m_text = new QLabel(label, this);
        m_text->setObjectName(name + QStringLiteral("Label"));
        m_text->setAlignment(Qt::AlignCenter);
        QFont f = m_text->font();
        // A pixel size has to be above 0, hence the lower bound. A text scale of 1.5 starts at 18
        // pixels, and the loop below goes down from there until the label takes 58 pixels or less,
        // or the size is 7.
        f.setPixelSize(std::max(1, int(12 * getTextScaleFactor(this))));
        // Shrunk to fit the tile.
        while (f.pixelSize() > 7 && QFontMetrics(f).horizontalAdvance(label) > 58)
            f.setPixelSize(f.pixelSize() - 1);
        m_text->setFont(f);
        column->addWidget(m_pic);
        column->addWidget(m_text);
        // Draws the first look. m_look starts at -1, which equals neither 0 nor 1, so this call is
        // not taken for a repeat.
        setHighlighted(false);
    }
    void setHighlighted(bool on) {
        // The menu bar sets the look on every build, also when nothing changed; without this
        // return the icon would be rendered anew each time.
        if (m_look == int(on))
            return;
        m_look = int(on);
        setAutoFillBackground(on);
        QPalette bg = palette();
        bg.setColor(QPalette::Window, QColor(0xE3, 0xE8, 0xEF));
        setPalette(bg);
        // The disabled look wins over the highlight for the ink, while the background still
        // follows `on`.
        const QColor ink = m_disabled ? QColor(0xC0, 0xC0, 0xC0) : on ? QColor(Qt::black) : QColor(0x50, 0x50, 0x50);
        m_pic->setPixmap(vopaTintedSvg(m_icon, ink, QSize(18, 18), devicePixelRatioF()));
        QPalette p = m_text->palette();
        p.setColor(QPalette::WindowText, ink);
        m_text->setPalette(p);
    }
    bool highlighted() const { return m_look == 1; }

protected:
    // Only reports the pointer; the tile does not highlight itself. Its look is set by
    // buildMainMenuBar, from flags that the state holds.
    void enterEvent(QEnterEvent*) override {
        if (m_hover)
            m_hover(true);
    }
    void leaveEvent(QEvent*) override {
        if (m_hover)
            m_hover(false);
    }
    // The tap counts on release, and only inside the tile: a press that is dragged off and let go
    // elsewhere does nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_tap)
            m_tap();
    }

private:
    QString m_icon;
    bool m_disabled = false;
    // -1 before the first drawing, then 0 for plain and 1 for highlighted.
    int m_look = -1;
    QLabel* m_pic = nullptr;
    QLabel* m_text = nullptr;
    std::function<void()> m_tap;
    std::function<void(bool)> m_hover;
};

} // namespace

// ---- the screen

LayoutBoxResponseView::LayoutBoxResponseView(std::function<void()> onClose, BoxUserResponsePtr boxUserResponse,
                                             QWidget* parent)
    : QWidget(parent) {
    // The constructor only stores what it is given. State and child widgets are made in showEvent,
    // which leaves the caller time to set the platform.
    setObjectName(QStringLiteral("LayoutBoxResponseView"));
    setAutoFillBackground(true);
    m_inputs.onClose = std::move(onClose);
    m_inputs.boxUserResponse = std::move(boxUserResponse);
}

LayoutBoxResponseView::~LayoutBoxResponseView() {
    // Null when the widget was never shown. The call comes in the destructor's body, while the
    // child widgets still exist.
    if (m_state)
        m_state->dispose();
}

// Stores the two inputs without a rebuild, so the call itself changes nothing on screen.
void LayoutBoxResponseView::setPlatform(ResponseCheckPlatform platform, std::optional<bool> subWindow) {
    m_inputs.platform = platform;
    m_inputs.subWindow = subWindow;
}

void LayoutBoxResponseView::showEvent(QShowEvent*) {
    // Qt sends this event at each show, also after the widget was hidden. The widgets are built
    // once and the state is kept.
    if (m_state)
        return;
    m_state = new LayoutBoxResponseViewState(m_inputs, this, ResponseCheckStores::of(this));
    // Runs before the widgets are made, as those read the state: the page frame takes pageFrame
    // and captureKey from it.
    m_state->initState();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_menuBar = new QWidget(this);
    m_menuBar->setObjectName(QStringLiteral("responseMenuBar"));
    m_menuBar->setFixedHeight(60);
    m_menuRow = new QHBoxLayout(m_menuBar);
    m_menuRow->setContentsMargins(0, 0, 0, 0);
    m_menuRow->setSpacing(0);
    root->addWidget(m_menuBar);
    // Two lines in a row make a rule two pixels high.
    root->addWidget(divider(Qt::Horizontal, this));
    root->addWidget(divider(Qt::Horizontal, this));

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("responseViewBody"));
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QWidget(m_body);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_header = new QWidget(column);
    m_header->setObjectName(QStringLiteral("responseViewHeader"));
    m_header->setFixedHeight(44);
    fill(m_header, kLightGrey);
    auto* hl = new QHBoxLayout(m_header);
    hl->setContentsMargins(12, 0, 12, 0);
    m_headerTitle = new QLabel(m_header);
    QFont hf = m_headerTitle->font();
    hf.setPixelSize(14);
    hf.setBold(true);
    m_headerTitle->setFont(hf);
    hl->addWidget(m_headerTitle, 1);
    col->addWidget(m_header);
    col->addWidget(divider(Qt::Horizontal, column));
    m_pageArea = new QWidget(column);
    m_pageArea->setObjectName(QStringLiteral("responseViewPageArea"));
    auto* pa = new QVBoxLayout(m_pageArea);
    pa->setContentsMargins(2, 2, 2, 2);
    // Has to exist before the bottom bar, which asks it for its navigation row.
    m_frame = new BoxDocumentPageFrame(*m_state->pageFrame, m_pageArea);
    m_frame->setProperty("captureKey", m_state->captureKey);
    pa->addWidget(m_frame);
    col->addWidget(m_pageArea, 1);
    col->addWidget(divider(Qt::Horizontal, column));
    auto* bottom = new QWidget(column);
    bottom->setObjectName(QStringLiteral("responseViewBottomBar"));
    bottom->setFixedHeight(32);
    fill(bottom, kLightGrey);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 0, 8, 0);
    bl->addWidget(m_frame->navigationRow(bottom), 1);
    col->addWidget(bottom);
    row->addWidget(column, 1);
    m_propertiesDivider = divider(Qt::Vertical, m_body);
    row->addWidget(m_propertiesDivider);
    m_properties = buildPropertiesPanel();
    row->addWidget(m_properties);
    root->addWidget(m_body, 1);

    // A child of the page area but in none of its layouts: it floats over the page, and
    // buildSketchButtons sizes and places it by hand.
    m_sketchButtons = new QWidget(m_pageArea);
    m_sketchButtons->setObjectName(QStringLiteral("responseViewSketchButtons"));

    // Connected last, since build() uses the widgets made above. The direct call after it fills
    // them for the first time without waiting for a signal.
    connect(m_state, &LayoutBoxResponseViewState::changed, this, &LayoutBoxResponseView::build);
    build();
}

void LayoutBoxResponseView::resizeEvent(QResizeEvent*) {
    // A resize can come before the first show, when there is nothing to build yet. Later ones
    // matter because the side panel depends on the width and the sketch buttons sit at the right
    // edge.
    if (m_state)
        build();
}

// Made once; build() only switches its visibility and the faint text. It finds the area and the
// foot by object name and uses the result without a test, so the names here must stay the same as
// there.
QWidget* LayoutBoxResponseView::buildPropertiesPanel() {
    auto* panel = new QWidget(m_body);
    panel->setObjectName(QStringLiteral("responseViewProperties"));
    // A fixed width, so when the window is resized the page column beside it takes the whole
    // change.
    panel->setFixedWidth(331);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* head = new QLabel(getLocalizedLabel(QStringLiteral("detailed_info")), panel);
    head->setObjectName(QStringLiteral("responseViewPropertiesTitle"));
    head->setFixedHeight(44);
    head->setContentsMargins(12, 0, 0, 0);
    QFont f = head->font();
    f.setPixelSize(12);
    head->setFont(f);
    fill(head, kLightGrey);
    col->addWidget(head);
    col->addWidget(divider(Qt::Horizontal, panel));
    auto* area = new QLabel(QStringLiteral("properties"), panel);
    area->setObjectName(QStringLiteral("responseViewPropertiesArea"));
    area->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    QFont af = area->font();
    af.setPixelSize(24);
    area->setFont(af);
    area->setStyleSheet(QStringLiteral("color: #E6E6E6; padding: 8px"));
    col->addWidget(area, 1);
    col->addWidget(divider(Qt::Horizontal, panel));
    auto* foot = new QWidget(panel);
    foot->setObjectName(QStringLiteral("responseViewPropertiesFoot"));
    foot->setFixedHeight(32);
    col->addWidget(foot);
    return panel;
}

// Rebuilds the row only when something that shapes it has changed; otherwise only the highlights
// are refreshed. This keeps hovering from replacing the tile under the pointer.
void LayoutBoxResponseView::buildMainMenuBar() {
    LayoutBoxResponseViewState& s = *m_state;
    const QStringList entries = s.menuEntries();
    const bool painting = s.BOX_INTERFACE && s.BOX_INTERFACE->setPaintingMode();
    const BoxUserResponsePtr& r = s.boxUserResponse();
    const bool done = r && r->status == QLatin1String("DONE");
    // Entry names followed by three flags as 0 or 1: "download,send|011" means no painting, a page
    // loaded and the response done. Whatever changes the structure of the row has to go into this
    // key, or the old row stays. The hover flags are not part of it, since they change only the
    // look.
    const QString key =
        entries.join(QLatin1Char(',')) + QStringLiteral("|%1%2%3").arg(painting).arg(bool(s.current_page)).arg(done);
    // The tiles are looked up by name each time, as a rebuild replaces them. A name without a tile
    // is passed over: findChild gives null, and dynamic_cast keeps it null.
    const auto highlight = [&] {
        const auto set = [this](const char* name, bool on) {
            if (auto* tile = dynamic_cast<ResponseMenuTile*>(m_menuBar->findChild<QWidget*>(QLatin1String(name))))
                tile->setHighlighted(on);
        };
        set("responseMenu_download", s.isHoverDownload);
        set("responseMenu_send", s.isHoverSend);
        set("responseMenu_sketch", painting);
    };
    if (key == m_menuKey) {
        highlight();
        return;
    }
    m_menuKey = key;
    // Later: a tap on an entry may be what rebuilds the bar.
    while (QLayoutItem* item = m_menuRow->takeAt(0)) {
        // Detached from the bar at once, so that the lookup by name cannot return an old tile that
        // still waits for its deletion. Spacers have no widget. takeAt hands over the layout item
        // in both cases, hence the delete below.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // The callbacks hold this pointer instead of `s`: it turns null when the state is destroyed,
    // so a late tap or hover does nothing.
    QPointer<LayoutBoxResponseViewState> st(m_state);
    const bool noPage = !s.current_page;
    const bool desktop = s.platform() == ResponseCheckPlatform::desktop;
    // Without a colour the default of the options stays in place.
    const auto textButton = [&](const QString& name, const QString& label, std::function<void()> tap,
                                std::optional<QColor> color) {
        VopaCustomButtonOptions o;
        o.textSize = 14;
        o.padding = desktop ? QMargins(20, 0, 20, 0) : QMargins(15, 0, 15, 0);
        if (color)
            o.buttonColor = *color;
        o.function = std::move(tap);
        QWidget* b = buildCustomButton(label, o, m_menuBar);
        b->setObjectName(name);
        m_menuRow->addWidget(b, 0, Qt::AlignVCenter);
    };
    // The order of these blocks is the order on screen from left to right; `entries` only decides
    // which of them appear.
    if (entries.contains(QStringLiteral("download")))
        m_menuRow->addWidget(new ResponseMenuTile(
            QStringLiteral("responseMenu_download"), QStringLiteral(":/icons/file_download_outline.svg"),
            getLocalizedLabel(QStringLiteral("download")), false,
            [st] {
                if (st)
                    vopaSignalDetach(st->exportPdf(), "exportBoxToPdf", zorvDebugPrint);
            },
            [st](bool on) {
                if (st)
                    st->setHoverDownload(on);
            },
            m_menuBar));
    if (entries.contains(QStringLiteral("cancel"))) {
        m_menuRow->addSpacing(16);
        // A finished response changes the label and the colour only; the tap runs
        // cancelEditResponse either way.
        textButton(QStringLiteral("responseMenu_cancel"),
                   getLocalizedLabel(done ? QStringLiteral("response_complete_line") : QStringLiteral("cancel")),
                   [st] {
                       if (st)
                           vopaSignalDetach(st->cancelEditResponse(), "cancelEditResponse", zorvDebugPrint);
                   },
                   done ? std::optional<QColor>(QColor(0x50, 0x50, 0x50)) : std::nullopt);
    }
    if (entries.contains(QStringLiteral("send"))) {
        m_menuRow->addSpacing(10);
        // Stays empty off the desktop, and the tile then ignores enter and leave. The download
        // tile reports hovering on every platform.
        std::function<void(bool)> hover;
        if (desktop)
            hover = [st](bool on) {
                if (st)
                    st->setHoverSend(on);
            };
        m_menuRow->addWidget(new ResponseMenuTile(
            QStringLiteral("responseMenu_send"), QStringLiteral(":/icons/cube_outline.svg"),
            getLocalizedLabel(QStringLiteral("send")), noPage,
            [st] {
                if (st)
                    vopaSignalDetach(st->sendSharedForm(), "sendSharedForm", zorvDebugPrint);
            },
            hover, m_menuBar));
    }
    m_menuRow->addSpacing(10);
    if (entries.contains(QStringLiteral("sketch"))) {
        std::function<void(bool)> hover;
        // Whether the pointer came or went is dropped here: the sketch tile is highlighted by the
        // painting mode, and hovering only asks for a refresh.
        if (desktop)
            hover = [st](bool) {
                if (st)
                    st->refresh();
            };
        m_menuRow->addWidget(new ResponseMenuTile(
            QStringLiteral("responseMenu_sketch"), QStringLiteral(":/icons/edit.svg"),
            getLocalizedLabel(QStringLiteral("sketch")), noPage,
            [st] {
                if (st)
                    vopaSignalDetach(st->onSketchTap(), "sketch", zorvDebugPrint);
            },
            hover, m_menuBar));
    }
    m_menuRow->addSpacing(10);
    // Takes up the free width, so what follows stands at the right end.
    m_menuRow->addStretch(1);
    // Both entries run the same handler, which is not told which of them was tapped.
    for (const QString& entry : {QStringLiteral("respond"), QStringLiteral("save")})
        if (entries.contains(entry))
            textButton(QStringLiteral("responseMenu_") + entry, getLocalizedLabel(entry),
                       [st] {
                           if (st)
                               st->onRespondOrSave();
                       },
                       std::nullopt);
    // Decides only about the gap before the close button. The pointers in the chain may be null,
    // so they are tested from the outside in.
    const bool hasItems = entries.contains(QStringLiteral("respond")) || entries.contains(QStringLiteral("save")) ||
                          (s.BOX_INTERFACE && s.BOX_INTERFACE->boxDocument && s.BOX_INTERFACE->boxDocument->contents &&
                           !s.BOX_INTERFACE->boxDocument->contents->empty());
    if (hasItems && !s.isResponseEditMode)
        m_menuRow->addSpacing(8);
    if (entries.contains(QStringLiteral("close")))
        textButton(QStringLiteral("responseMenu_close"), getLocalizedLabel(QStringLiteral("close")),
                   [st] {
                       if (st)
                           st->exitEditEnvironment();
                   },
                   std::nullopt);
    m_menuRow->addSpacing(16);
    // New tiles start plain, so the current hover and painting looks are put on again after a
    // rebuild.
    highlight();
}

// Makes the floating buttons anew on each build. It reads the sketch index and the author from the
// state, so build() calls it only after pullPage.
void LayoutBoxResponseView::buildSketchButtons() {
    LayoutBoxResponseViewState& s = *m_state;
    // Direct children are enough, as deeper widgets go with them. Deletion is put off because a
    // tap on one of these buttons may be what led here.
    for (QWidget* w : m_sketchButtons->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    const qsizetype count = s.BOX_INTERFACE ? s.BOX_INTERFACE->sketches.size() : 0;
    // A negative index is treated like having no sketches: the whole group is hidden.
    if (count == 0 || s.sketchIndex < 0) {
        m_sketchButtons->hide();
        return;
    }
    // Every platform other than the desktop gets the narrower padding.
    const bool phone = s.platform() != ResponseCheckPlatform::desktop;
    const double textSize = phone ? 14 : 14;
    const QMargins padding = phone ? QMargins(10, 0, 10, 0) : QMargins(20, 0, 20, 0);
    auto* col = new QWidget(m_sketchButtons);
    auto* cl = new QVBoxLayout(col);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(10);
    auto* rowW = new QWidget(col);
    auto* rl = new QHBoxLayout(rowW);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    rl->addStretch();
    QPointer<LayoutBoxResponseViewState> st(m_state);
    // The switch button needs a second sketch to go to, and it goes away while sketches are
    // hidden.
    if (count >= 2 && s.isShowSketch) {
        VopaCustomButtonOptions o;
        o.textSize = textSize;
        o.padding = padding;
        o.buttonColor = QColor(255, 255, 255, 200);
        o.textColor = QColor(0x1E, 0x88, 0xE5);
        o.border = QPen(Qt::white, 1);
        o.function = [st] {
            if (st)
                st->sketch_switch();
        };
        // The index counts from 0 and the label from 1, so index 0 reads as sketch 1.
        QWidget* next = buildCustomButton(getLocalizedLabel(QStringLiteral("sketch")) + QLatin1Char(' ') +
                                              QString::number(s.sketchIndex + 1),
                                          o, rowW);
        next->setObjectName(QStringLiteral("responseViewSketchNext"));
        rl->addWidget(next);
        rl->addSpacing(2.5);
    }
    VopaCustomButtonOptions o;
    o.textSize = textSize;
    o.padding = padding;
    o.buttonColor = QColor(255, 255, 255, 200);
    o.border = QPen(Qt::white, 1);
    // The colour tells what is shown now, blue for a visible sketch and black for a hidden one;
    // the label below names what the tap will do.
    o.textColor = s.isShowSketch ? QColor(0x1E, 0x88, 0xE5) : Qt::black;
    o.function = [st] {
        if (st)
            st->sketchshow_switch();
    };
    QWidget* show = buildCustomButton(getLocalizedLabel(s.isShowSketch ? QStringLiteral("hide") : QStringLiteral("view_sketch")),
                                      o, rowW);
    show->setObjectName(QStringLiteral("responseViewSketchShow"));
    show->setFixedWidth(s.isShowSketch ? 80 : 94);
    rl->addWidget(show);
    cl->addWidget(rowW);
    // The author line goes with a visible sketch only, and a user with the code "0" gets none.
    if (s.sketchUser && s.isShowSketch && s.sketchUser->userCode != QLatin1String("0")) {
        auto* author = new QWidget(col);
        author->setObjectName(QStringLiteral("responseViewSketchAuthor"));
        auto* al = new QHBoxLayout(author);
        al->setContentsMargins(0, 0, 8, 0);
        al->addStretch();
        auto* icon = new QLabel(author);
        icon->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/edit.svg"), Qt::red, QSize(16, 16), devicePixelRatioF()));
        auto* name = new QLabel(isMe(*s.sketchUser) ? getLocalizedLabel(QStringLiteral("my_sketch"))
                                                    : getUserNameFromInfomation(*s.sketchUser),
                                author);
        name->setObjectName(QStringLiteral("responseViewSketchAuthorName"));
        al->addWidget(icon);
        al->addWidget(name);
        cl->addWidget(author);
    }
    // A widget added to a parent that is already visible stays hidden until it is shown. No layout
    // manages this one, so its size is worked out and set by hand, together with that of its
    // parent.
    col->show();
    col->adjustSize();
    m_sketchButtons->resize(col->sizeHint());
    col->resize(m_sketchButtons->size());
    // 5 below the area's top, 2 beyond its right edge.
    m_sketchButtons->move(m_pageArea->width() - m_sketchButtons->width() + 2, 5);
    // With an area 800 wide and buttons 180 wide, the left edge lies at 800 - 180 + 2 = 622.
    // raise() keeps the group above the page frame, which shares the area.
    m_sketchButtons->show();
    m_sketchButtons->raise();
}

// Has to stand repeated calls, as each change signal and resize leads here: most widgets are
// updated in place, and the painter is made and dropped as the mode changes. It uses the state
// without a test, so it must not run before showEvent has made it.
void LayoutBoxResponseView::build() {
    LayoutBoxResponseViewState& s = *m_state;
    buildMainMenuBar();
    // Painting mode alone is not enough: until viewConstraints is there as well, the normal page
    // stays.
    const bool painting = s.BOX_INTERFACE && s.BOX_INTERFACE->setPaintingMode() && s.viewConstraints;
    if (painting) {
        // Made once for a stretch of painting, with the page and response of that moment; later
        // builds only show it again. The cast below holds because showEvent installs a QVBoxLayout
        // as the root.
        if (!m_painter) {
            m_painter = new BoxSketchPainter(s.current_page, s.boxUserResponse(), this);
            m_painter->setObjectName(QStringLiteral("responseViewPainter"));
            static_cast<QVBoxLayout*>(layout())->addWidget(m_painter, 1);
        }
        // Hidden rather than destroyed, so the page is back at once when painting ends. Nothing
        // below runs until then, and the first build afterwards brings it up to date.
        m_body->hide();
        m_painter->show();
        return;
    }
    if (m_painter)
        m_painter->deleteLater();
    // The old painter is deleted later, as the change that ended the painting may come from inside
    // it. With the pointer null, the next time starts with a new painter for the page shown then.
    m_painter = nullptr;
    m_body->show();
    const bool loaded = bool(s.current_page);
    m_header->setVisible(s.isSubWindow());
    const BoxMainPtr doc = s.BOX_INTERFACE ? s.BOX_INTERFACE->boxDocument : nullptr;
    // The title stays empty until a page is loaded, even when the document is already known.
    m_headerTitle->setText(loaded && doc ? doc->title : QString());
    // A width of exactly 720 does not count as wide. The panel takes 331 pixels, which a narrower
    // window leaves to the page.
    const bool wide = s.platform() == ResponseCheckPlatform::desktop && width() > 720;
    m_properties->setVisible(wide);
    m_propertiesDivider->setVisible(wide);
    // The area keeps its place; its faint text shows once a page is loaded.
    m_properties->findChild<QLabel*>(QStringLiteral("responseViewPropertiesArea"))
        ->setText(loaded ? QStringLiteral("properties") : QString());
    m_properties->findChild<QWidget*>(QStringLiteral("responseViewPropertiesFoot"))->setVisible(s.isSubWindow());
    // The border is two pixels wide in every case and only changes its colour, so the page does
    // not move when work space or preview mode switches.
    QString border = QStringLiteral("transparent");
    if (s.BOX_INTERFACE && s.BOX_INTERFACE->workSpaceOn() && loaded)
        border = s.BOX_INTERFACE->isPreviewMode ? QStringLiteral("#505050") : QStringLiteral("#1E88E5");
    // The id selector keeps border and background to the area itself; without it the children
    // would take them over too.
    m_pageArea->setStyleSheet(QStringLiteral("#responseViewPageArea { border: 2px solid %1; background: %2; }")
                                  .arg(border, loaded ? QStringLiteral("#9E9E9E") : QStringLiteral("transparent")));
    m_frame->screenBody = m_body;
    // The order counts: the state pushes its flags before the frame syncs and pulls the page after
    // it. The sketch buttons come last, as they are made from what the state holds by then.
    s.pushFlags();
    m_frame->sync();
    // The frame has chosen the sketch of the page shown.
    s.pullPage();
    buildSketchButtons();
}
