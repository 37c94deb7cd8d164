/*
 * Draws the menu bar of the response check screen and carries out what its entries do to the view
 * state. The bar builds its widgets once; a tap is queued and then calls a view-state method,
 * which changes flags or the box store, and the changed signals of state and store lead back to
 * sync, where looks and visibility are recomputed. Download picks an export from the label of the
 * current tab. Sketch renders the page into an image, writes it as a PNG and only then turns
 * painting mode on, after which the box is read again from the store's pool.
 */
#include "views/desktop_main/box/layout_box_response_check_view_state.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>

using Json = nlohmann::ordered_json;

namespace {

constexpr int kBarHeight = 60;
constexpr int kEntryWidth = 60;
constexpr int kReceiverPanelWidth = 331;
// Compared with a strict greater-than in sync: a width of 1070 still counts as narrow.
constexpr double kWideScreen = 1070;
// Pixel width of each sketch picture, whatever the window size; the height follows from the page's
// proportions.
constexpr int kSketchWidth = 2048;

const QColor kBarColour = QColor::fromRgba(0xFFFCFCFE);
const QColor kActiveBackground = QColor::fromRgba(0xFFEBEBEB);
const QColor kNoPage = QColor::fromRgba(0xFFBABABA);
const QColor kPainting = QColor::fromRgba(0xFFE0E0E0);
const QColor kIdle = QColor::fromRgba(0xFF505050);

// One column of the bar: an 18-point icon over a 12-point label.
class MenuEntry : public QWidget {
public:
    MenuEntry(const QString& objectName, QWidget* parent) : QWidget(parent) {
        setObjectName(objectName);
        setFixedSize(kEntryWidth, kBarHeight);
        setCursor(Qt::PointingHandCursor);
    }
    // Callbacks may stay empty; the event handlers below test them before calling.
    std::function<void()> onTap;
    std::function<void()> onEnter;
    std::function<void()> onLeave;

    // What the state makes of the entry; the look is kept as properties for the tests.
    void present(const QString& label, const QString& icon, QColor colour, bool active, double opacity) {
        // sync calls this on each change of state or store, so an unchanged look must return here
        // to avoid needless repaints. A new visual attribute has to join this comparison, or a
        // change in it alone would never show.
        if (label == m_label && icon == m_icon && colour == m_colour && active == m_active && opacity == m_opacity)
            return;
        m_label = label;
        m_icon = icon;
        m_colour = colour;
        m_active = active;
        m_opacity = opacity;
        setProperty("label", label);
        setProperty("colour", colour);
        setProperty("active", active);
        setProperty("opacity", opacity);
        setAccessibleName(label);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The background is filled before the opacity is set, so a dimmed entry fades its icon and
        // label but not its active background.
        if (m_active)
            p.fillRect(rect(), kActiveBackground);
        p.setOpacity(m_opacity);
        const qreal dpr = devicePixelRatioF();
        // The tint is asked for at the screen's pixel ratio and drawn into an 18 by 18 logical
        // square, which keeps the icon sharp on dense displays.
        const QPixmap icon = vopaTintedSvg(m_icon, m_colour, QSize(18, 18), dpr);
        const double scale = getTextScaleFactor(this);
        QFont font = vopaFont(int(std::lround(12 * scale)));
        const int textHeight = QFontMetrics(font).height();
        // Centres icon, 4-point space and label as one block. With a text height of 16, top is (60
        // - 18 - 4 - 16) / 2 = 11 and the label starts at 11 + 22 = 33. A larger text scale moves
        // the icon up.
        const int top = (height() - 18 - 4 - textHeight) / 2;
        p.drawPixmap(QRect((width() - 18) / 2, top, 18, 18), icon);
        p.setFont(font);
        p.setPen(m_colour);
        const QString text = QFontMetrics(font).elidedText(m_label, Qt::ElideRight, width());
        p.drawText(QRect(0, top + 22, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the widget that was pressed, even when the pointer has moved
        // away, so the position test lets a user cancel a tap by dragging off the entry.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
    }
    void enterEvent(QEnterEvent*) override {
        if (onEnter)
            onEnter();
    }
    void leaveEvent(QEvent*) override {
        if (onLeave)
            onLeave();
    }

private:
    QString m_label;
    QString m_icon;
    QColor m_colour;
    bool m_active = false;
    double m_opacity = 1;
};

// Spacing is made of real widgets instead of layout spacing, so that sync can resize and hide the
// leading one.
QWidget* gap(int width, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedSize(width, kBarHeight);
    return w;
}

// The bar keeps its entries and follows the state: rebuilding widgets under the pointer would send
// them new enter events, and a hover handler rebuilds the screen.
class ResponseCheckMenuBar : public QWidget {
public:
    // Creates the entries from left to right, wires them and ends with a first sync, which gives
    // them their labels and visibility. The widgets belong to the bar through their Qt parent; the
    // state is held by reference and must still exist whenever sync runs.
    ResponseCheckMenuBar(LayoutBoxResponseCheckViewState& state, QWidget* context, QSizeF constraints, QWidget* parent)
        : QWidget(parent), m_state(state), m_context(context), m_constraints(constraints) {
        setObjectName(QStringLiteral("responseCheckMenuBar"));
        setFixedHeight(kBarHeight);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kBarColour);
        setPalette(pal);
        const bool phone = state.inputs().platform == ResponseCheckPlatform::phone;
        // The callbacks capture this guarded pointer, which turns null when the state is
        // destroyed, and not the bar itself.
        QPointer<LayoutBoxResponseCheckViewState> s(&state);
        // Actions run after the tap's event: they may rebuild or close the screen that holds the bar.
        const auto later = [s](void (*run)(LayoutBoxResponseCheckViewState&)) {
            return [s, run] {
                // The state is the context object, so Qt drops the queued call if the state dies
                // first. The test inside covers a state that was disposed between the tap and its
                // turn in the event loop.
                QMetaObject::invokeMethod(
                    s.data(), [s, run] { if (s && !s->disposed()) run(*s); }, Qt::QueuedConnection);
            };
        };
        // On a phone this yields an empty function, so enter and leave do nothing there. Elsewhere
        // the handler runs at once, unlike taps, which are queued.
        const auto hover = [s, phone](void (LayoutBoxResponseCheckViewState::*h)()) -> std::function<void()> {
            if (phone)
                return {};
            return [s, h] {
                if (s)
                    (s.data()->*h)();
            };
        };

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_leading = gap(16, this);
        m_leading->setObjectName(QStringLiteral("responseCheckMenuLeadingGap"));
        row->addWidget(m_leading);
        m_toggle = new MenuEntry(QStringLiteral("responseCheckMenuViewToggle"), this);
        m_toggle->onTap = later([](LayoutBoxResponseCheckViewState& st) { st.toggleTreeOnly(); });
        row->addWidget(m_toggle);
        row->addWidget(gap(10, this));
        m_download = new MenuEntry(QStringLiteral("responseCheckMenuDownload"), this);
        m_download->onTap = later([](LayoutBoxResponseCheckViewState& st) {
            vopaSignalDetach(st.downloadBySelectedTab(), "download", zorvDebugPrint);
        });
        m_download->onEnter = hover(&LayoutBoxResponseCheckViewState::_hoverLoad);
        m_download->onLeave = hover(&LayoutBoxResponseCheckViewState::_exitLoad);
        row->addWidget(m_download);
        if (!phone)
            row->addWidget(gap(10, this));
        m_refresh = new MenuEntry(QStringLiteral("responseCheckMenuRefresh"), this);
        m_refresh->onTap = later([](LayoutBoxResponseCheckViewState& st) { st.refreshSubWindow(); });
        m_refresh->onEnter = hover(&LayoutBoxResponseCheckViewState::_hoverRefresh);
        m_refresh->onLeave = hover(&LayoutBoxResponseCheckViewState::_exitRefresh);
        row->addWidget(m_refresh);
        row->addWidget(gap(10, this));
        m_sketch = new MenuEntry(QStringLiteral("responseCheckMenuSketch"), this);
        m_sketch->onTap = later([](LayoutBoxResponseCheckViewState& st) {
            vopaSignalDetach(st.toggleSketch(), "sketch", zorvDebugPrint);
        });
        m_sketch->onEnter = hover(&LayoutBoxResponseCheckViewState::_hoverSketch);
        m_sketch->onLeave = hover(&LayoutBoxResponseCheckViewState::_exitSketch);
        row->addWidget(m_sketch);
        row->addWidget(gap(10, this));
        // Takes up the free width, which pushes the close button to the right end.
        row->addStretch(1);
        VopaCustomButtonOptions close;
        close.function = later([](LayoutBoxResponseCheckViewState& st) { st.exitEditEnvironment(); });
        if (phone) {
            close.textSize = 14;
            close.padding = QMargins(15, 0, 15, 0);
        }
        QWidget* closeButton = buildCustomButton(getLocalizedLabel(QStringLiteral("close")), close, this);
        closeButton->setObjectName(QStringLiteral("responseCheckMenuClose"));
        row->addWidget(closeButton, 0, Qt::AlignVCenter);
        row->addWidget(gap(16, this));

        connect(&state, &LayoutBoxResponseCheckViewState::changed, this, &ResponseCheckMenuBar::sync);
        // Painting mode lives in the store, not in the state; without this connection the toggle
        // and sketch entries could miss a change of mode.
        if (BOX_INTERFACE_PROVIDER* store = state.BOX_INTERFACE)
            connect(store, &BOX_INTERFACE_PROVIDER::changed, this, &ResponseCheckMenuBar::sync);
        sync();
    }

    // Derives the whole look from the current state and keeps nothing between calls, so it can run
    // at any time and as often as signals arrive.
    void sync() {
        const LayoutBoxResponseCheckViewState& s = m_state;
        if (s.disposed())
            return;
        const ResponseCheckPlatform platform = s.inputs().platform;
        const bool phone = platform == ResponseCheckPlatform::phone;
        // Called without an argument, setPaintingMode reads the mode; setPaintingModeFlag is what
        // changes it. A null store counts as not painting.
        const bool painting = s.BOX_INTERFACE && s.BOX_INTERFACE->setPaintingMode();
        const bool noPage = !s.current_page;
        const bool sub = s.inSubWindow();

        // Uses the live width of the context and falls back to the constraints given at
        // construction when the context is gone or has no width yet.
        const double width = m_context && m_context->width() > 0 ? m_context->width() : m_constraints.width();
        bool wide = width > kWideScreen;
        // On a phone the width alone is not enough: the tree panel must also be on show beside the
        // content.
        if (phone)
            wide = wide && s.showTreePanel && !s.isTreeOnly;
        // The wide gap is 331, the narrow one 16. When the gap is hidden, for a form box or while
        // painting, the layout gives its width to the rest of the row.
        m_leading->setFixedWidth(wide ? kReceiverPanelWidth : 16);
        m_leading->setVisible(!s.isFormBox && !painting);

        m_toggle->setVisible(!sub && !s.isFormBox && platform != ResponseCheckPlatform::iPadOS);
        // The first match wins: no page, then painting, then tree only. With a page open, painting
        // and tree-only view together give the painting colour, matching toggleTreeOnly, which
        // refuses to switch while painting.
        const QColor toggleColour = noPage ? kNoPage : painting ? kPainting : s.isTreeOnly ? QColor(Qt::black) : kIdle;
        // The label names the view a tap leads to, not the one on show: tree-only view offers the
        // responses, the other view offers the status.
        if (s.isTreeOnly)
            m_toggle->present(getLocalizedLabel(QStringLiteral("view_response")), QStringLiteral(":/icons/stacked_squares.svg"),
                           toggleColour, true, 1);
        else
            m_toggle->present(getLocalizedLabel(QStringLiteral("view_status")), QStringLiteral(":/icons/bar_chart.svg"),
                           toggleColour, false, 1);

        // In tree-only view the entry is dimmed to 0.3 and stays in the idle colour. It still
        // takes taps, but downloadBySelectedTab returns at once in that view.
        m_download->present(getLocalizedLabel(QStringLiteral("download")), QStringLiteral(":/icons/file_download_outline.svg"),
                         s.isTreeOnly ? kIdle : s.isHoverLoad ? QColor(Qt::black) : kIdle, s.isHoverLoad,
                         s.isTreeOnly ? 0.3 : 1);

        m_refresh->setVisible(sub);
        m_refresh->present(QStringLiteral("새로고침"), QStringLiteral(":/icons/refresh.svg"),
                        noPage ? kNoPage : s.isHoverRefresh ? QColor(Qt::black) : kIdle, s.isHoverRefresh, 1);

        // Sketching is offered on the last tab: with three labels that is index 2. The empty check
        // keeps a size of 0 from being compared as index -1.
        const bool lastTab = s._contentTabController && !s.contentTabLabels.isEmpty() &&
                             s._contentTabController->index() == s.contentTabLabels.size() - 1;
        m_sketch->setVisible(!s.isTreeOnly && lastTab);
        m_sketch->present(getLocalizedLabel(QStringLiteral("sketch")), QStringLiteral(":/icons/edit.svg"),
                       noPage ? kNoPage : painting ? QColor(Qt::black) : kIdle, painting, 1);
    }

private:
    LayoutBoxResponseCheckViewState& m_state;
    QPointer<QWidget> m_context;
    QSizeF m_constraints;
    QWidget* m_leading = nullptr;
    MenuEntry* m_toggle = nullptr;
    MenuEntry* m_download = nullptr;
    MenuEntry* m_refresh = nullptr;
    MenuEntry* m_sketch = nullptr;
};

} // namespace

// The context serves twice: as Qt parent it owns the returned bar, and sync reads its width.
QWidget* LayoutBoxResponseCheckViewState::buildMainMenuBar(QWidget* context, QSizeF constraints) {
    return new ResponseCheckMenuBar(*this, context, constraints, context);
}

// An explicit input wins over the provider, even when it is false. Without an input, a missing
// provider means this is not a sub window.
bool LayoutBoxResponseCheckViewState::inSubWindow() const {
    return m_inputs.subWindow.value_or(VOPA_INTERFACE && VOPA_INTERFACE->isSubWindow);
}

// Clears the selection, modes and boxes in the shared providers, then drops the PDF objects, and
// rebuilds last so that the screen sees the emptied state.
void LayoutBoxResponseCheckViewState::closeBox() {
    if (ADCP)
        ADCP->currentSelectionRTreeNodes.clear();
    if (BOX_INTERFACE) {
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("closeBox!"));
        BOX_INTERFACE->clearSelection(QStringLiteral("closeBox"));
        BOX_INTERFACE->setPreviewMode(false);
        BOX_INTERFACE->setSelectMode(false);
        BOX_INTERFACE->setTransformMode(false);
        BOX_INTERFACE->boxes.clear();
    }
    // The controller is deleted before the document. Both pointers are nulled afterwards, so a
    // second closeBox deletes nothing.
    delete pdfController;
    pdfController = nullptr;
    // The document goes with its controller: nothing else draws it once the page is gone.
    delete pdfDocument;
    pdfDocument = nullptr;
    // An empty page number is what sync reads as no page, which greys the toggle, refresh and
    // sketch entries.
    current_page.reset();
    rebuild();
}

// onExit comes last because it may close the screen; nothing here touches the state after it.
void LayoutBoxResponseCheckViewState::exitEditEnvironment() {
    closeBox();
    if (m_inputs.onExit)
        m_inputs.onExit();
}

void LayoutBoxResponseCheckViewState::toggleTreeOnly() {
    if (BOX_INTERFACE && BOX_INTERFACE->setPaintingMode())
        return;
    zorvDebugPrint(QStringLiteral("수신 응답 현황 응답보기 상태보기 toggle"));
    isTreeOnly = !isTreeOnly;
    rebuild();
}

void LayoutBoxResponseCheckViewState::refreshSubWindow() { zorvDebugPrint(QStringLiteral("새로고침")); }

void LayoutBoxResponseCheckViewState::_hoverLoad() {
    // An enter event that finds the flag already set ends here, without another rebuild. The other
    // load and refresh handlers follow the same pattern.
    if (m_disposed || isHoverLoad)
        return;
    isHoverLoad = true;
    rebuild();
}
void LayoutBoxResponseCheckViewState::_exitLoad() {
    if (m_disposed || !isHoverLoad)
        return;
    isHoverLoad = false;
    rebuild();
}
void LayoutBoxResponseCheckViewState::_hoverRefresh() {
    if (m_disposed || isHoverRefresh)
        return;
    isHoverRefresh = true;
    rebuild();
}
void LayoutBoxResponseCheckViewState::_exitRefresh() {
    if (m_disposed || !isHoverRefresh)
        return;
    isHoverRefresh = false;
    rebuild();
}
void LayoutBoxResponseCheckViewState::_hoverSketch() {
    if (!m_disposed)
        rebuild();
}
void LayoutBoxResponseCheckViewState::_exitSketch() {
    if (!m_disposed)
        rebuild();
}

// Turns the first selected tree node into the responses to export. The result is all or nothing:
// one response that may not be shown empties the list and sets refused, which lets the caller tell
// a refusal from an empty selection. Passing null for refused is allowed.
QList<BoxUserResponsePtr> LayoutBoxResponseCheckViewState::selectedResponsesForExport(bool* refused) const {
    if (refused)
        *refused = false;
    QList<BoxUserResponsePtr> chosen;
    const BoxMainPtr& box = m_inputs.box;
    if (!ADCP || ADCP->currentSelectionBoxResponseRTreeNodes.isEmpty() || !box)
        return chosen;
    const Json& record = ADCP->currentSelectionBoxResponseRTreeNodes.first();
    // Both a record that is no object and a missing key end up as record.end(), so the next test
    // handles the two cases together.
    const auto list = record.is_object() ? record.find("responselist") : record.end();
    if (list == record.end() || !list->is_array())
        return chosen;
    for (const Json& entry : *list) {
        if (!entry.is_string())
            continue;
        // The user code is the second part between underscores: a_u12_b gives u12. An entry
        // without an underscore has one part and is skipped.
        const QStringList parts = QString::fromStdString(entry.get<std::string>()).split(QLatin1Char('_'));
        if (parts.size() < 2)
            continue;
        // The loop runs on after a match, so the last response of a user wins: with matches at
        // positions 0 and 3, the one at 3 is taken.
        BoxUserResponsePtr last;
        for (const BoxUserResponsePtr& r : std::as_const(box->responseList))
            if (r && r->usercode == parts.at(1))
                last = r;
        if (!last)
            continue;
        // Returns an empty list and not the responses gathered so far, so a partly permitted
        // selection is never exported in part.
        if (!mayShowResponse(*last)) {
            if (refused)
                *refused = true;
            return {};
        }
        chosen.append(last);
    }
    return chosen;
}

// Chooses the export by the tab's localized label, not its index, so the tab labels must come from
// the same label keys as the comparisons here. The data sheet exports the whole box, the response
// list exports the selection, and other tabs export the response on show.
QCoro::Task<void> LayoutBoxResponseCheckViewState::downloadBySelectedTab() {
    // One export at a time: each one moves the shown response and the store's items.
    if (isTreeOnly || isExporting || m_disposed || !_contentTabController || contentTabLabels.isEmpty())
        co_return;
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    const int index = _contentTabController->index();
    // value() gives a default for an index outside the list, such as -1, where at() would assert.
    const QString label = contentTabLabels.value(index);
    zorvDebugPrint(QStringLiteral("선택된 탭: %1 %2").arg(index).arg(label));
    if (label == getLocalizedLabel(QStringLiteral("data_sheet"))) {
        co_await esportBoxToExcel(m_inputs.box);
        co_return;
    }
    if (label == getLocalizedLabel(QStringLiteral("response_list"))) {
        if (!ADCP || ADCP->currentSelectionBoxResponseRTreeNodes.isEmpty())
            co_return;
        bool refused = false;
        const QList<BoxUserResponsePtr> chosen = selectedResponsesForExport(&refused);
        if (refused) {
            QStringList actions;
            actions << getLocalizedLabel(QStringLiteral("ok"));
            co_await vopaShowAlert(m_context, QString(), QStringLiteral("다른 사람의 응답은 내려받을 수 없습니다. 선택을 해제하고 다시 시도해주세요."),
                                   actions);
            co_return;
        }
        // Two or more responses go into one zip. A single one is first made the shown response and
        // then exported as PDF; an empty choice ends without a message.
        if (chosen.size() >= 2) {
            co_await exportSelectedBoxToZip(chosen);
        } else if (chosen.size() == 1) {
            showResponseForExport(chosen.first());
            co_await exportBoxToPdf(chosen.first());
        }
        co_return;
    }
    // The local copy fixes the export to the response shown now, even if currentResponse changes
    // while the export is awaited.
    const BoxUserResponsePtr shown = currentResponse;
    co_await exportBoxToPdf(shown);
}

// Finds the widget to capture by its property value among all descendants of the context. The
// first match decides: if it is hidden, the result is null and the search does not go on.
QWidget* LayoutBoxResponseCheckViewState::captureBoundary() const {
    if (!m_context)
        return nullptr;
    const QList<QWidget*> all = m_context->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (w->property(kCaptureKeyProperty).toString() == captureKey)
            return w->isVisible() ? w : nullptr;
    return nullptr;
}

// Renders the frame enlarged, cuts the page out of it, passes the picture to the painter and
// returns the path of the PNG. An empty result means failure. There is no co_await inside, so the
// coroutine does not suspend between finding the frame and rendering it.
QCoro::Task<std::optional<QString>> LayoutBoxResponseCheckViewState::captureScreenForSketch() {
    QWidget* frame = captureBoundary();
    if (!current_page || !frame)
        co_return std::nullopt;
    const double w = current_pageSize.width();
    const double h = current_pageSize.height();
    const double W = frame->width();
    const double H = frame->height();
    const QString page = QString::number(*current_page);
    const auto fail = [this](const QString& why) {
        if (BOX_INTERFACE)
            BOX_INTERFACE->boxDebugPrint(QStringLiteral("Error rendering image: ") + why);
        return std::optional<QString>();
    };
    // Guards the divisions below. Written as a negated test, it also rejects NaN sizes, which a
    // comparison with <= 0 would let through.
    if (!(w > 0 && h > 0 && W > 0 && H > 0))
        co_return fail(QStringLiteral("no page size"));
    // Keeps the page's proportions: 595 x 842 gives 842 * 2048 / 595, about 2898. In a frame of
    // 1000 x 842, wider than the page, r is 2898 / 842, about 3.44, which makes the page 595 *
    // 3.44, about 2048, wide. In a frame narrower than the page, r maps the frame's width to 2048
    // instead.
    const double targetHeight = h * kSketchWidth / w;
    // The page in points is compared with the frame in logical pixels, as the frame lays it out.
    const double r = W >= w ? targetHeight / H : kSketchWidth / W;
    const QSizeF cut(kSketchWidth, targetHeight);
    if (BOX_INTERFACE)
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("captureScreenForSketch: frame %1 x %2, ratio %3, offset %4, %5, cut %6 x %7")
                                         .arg(W)
                                         .arg(H)
                                         .arg(r)
                                         .arg(pdfOffset.x())
                                         .arg(pdfOffset.y())
                                         .arg(cut.width())
                                         .arg(cut.height()));
    // Rounded up so that a fractional last row or column is not lost; 2898.2 becomes 2899.
    const QSize renderedSize(int(std::ceil(W * r)), int(std::ceil(H * r)));
    QImage rendered(renderedSize, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be had, and painting on it would produce nothing.
    if (rendered.isNull())
        co_return fail(QStringLiteral("the frame is too large to render"));
    rendered.fill(Qt::transparent);
    // The busy indicator of this very step is no part of the page every viewer of the sketch sees.
    QList<QWidget*> hidden;
    for (QWidget* busy : frame->findChildren<QWidget*>(QStringLiteral("responseCheckBusy")))
        if (busy->isVisible()) {
            busy->hide();
            hidden << busy;
        }
    {
        QPainter painter(&rendered);
        // Scaling the painter makes the widgets draw themselves at the larger size, so text stays
        // sharper than in an enlarged screenshot. The inner block ends the painter before the
        // image is read.
        painter.scale(r, r);
        frame->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    // Brings back just the indicators hidden above; those that were already hidden stay hidden. No
    // return may be placed between the two loops, or the indicators would stay away.
    for (QWidget* busy : std::as_const(hidden))
        busy->show();
    QImage picture(kSketchWidth, int(targetHeight), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        co_return fail(QStringLiteral("no picture of %1 x %2").arg(kSketchWidth).arg(int(targetHeight)));
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // Source and target have the same size, so this copies without scaling. The page offset is
        // in frame pixels and needs the factor r: 202.5 at 3.44 starts the cut near 697.
        painter.drawImage(QRectF(QPointF(0, 0), cut), rendered, QRectF(pdfOffset * r, cut));
    }
    // The painter gets its picture before the file is written. If writing fails, toggleSketch
    // finds painting mode still off and clears the picture again.
    if (BOX_PAINTER)
        BOX_PAINTER->setBackgroundImage(picture);
    // The page number is the only variable part of the file name, so a new capture of page 3
    // overwrites the previous one for page 3.
    const QString path =
        normalizeNFD2NFC(box_pdf_files::applicationDocumentsFolder() + QStringLiteral("/temp_boxsketch_") + page + QStringLiteral(".png"));
    if (!picture.save(path, "PNG"))
        co_return fail(path + QStringLiteral(": not written"));
    co_return path;
}

// Leaves painting mode if it is on, otherwise captures the page and enters it, then refreshes box,
// response and sketches. isLoading guards the switch: a second tap during a capture skips it and
// goes straight to the refresh.
QCoro::Task<void> LayoutBoxResponseCheckViewState::toggleSketch() {
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    BOX_INTERFACE_PROVIDER* store = BOX_INTERFACE;
    if (!store || m_disposed)
        co_return;
    store->boxDebugPrint(QStringLiteral("onTAB 스케치!_checkView2 ") + (isLoading ? QStringLiteral("true") : QStringLiteral("false")));
    if (!isLoading) {
        isLoading = true;
        if (mounted()) {
            // Raised before the rebuild and the capture, because the frame leaves out its sketches
            // while this flag is set.
            store->setCapturingFlag(true);
            rebuild();
            if (store->setPaintingMode()) {
                if (BOX_PAINTER)
                    BOX_PAINTER->setBackgroundImage(std::nullopt);
                store->setPaintingModeFlag(false);
                isLoading = false;
                rebuild();
                pageCorrection();
            } else {
                pageCorrection();
                showOverlay(QStringLiteral("준비 중···"), nullptr, nullptr);
                const std::optional<QString> file = co_await captureScreenForSketch();
                // The state may have been destroyed during the wait, so self is tested before the
                // member m_disposed is read.
                if (!self || m_disposed)
                    co_return;
                // Painting mode starts only with a written picture. The flags are settled before
                // rebuild, so the screen is built for the finished step and not for the capture.
                if (file) {
                    store->setPaintingModeFlag(true);
                    store->setCapturingFlag(false);
                    isLoading = false;
                    rebuild();
                }
            }
            // Also when the capture failed: the frame shows its sketches again.
            store->setCapturingFlag(false);
        }
        // Also reached when the screen was not mounted; without it, later taps would never get
        // past the guard.
        isLoading = false;
    }
    // Covers both leaving the mode and a failed capture: outside painting mode the painter keeps
    // no background.
    if (!store->setPaintingMode() && BOX_PAINTER)
        BOX_PAINTER->setBackgroundImage(std::nullopt);
    // Without a shown response there is nothing to refresh the sketches of.
    const BoxMainPtr box = m_inputs.box;
    if (!currentResponse || !box) {
        rebuild();
        co_return;
    }
    // Looks up the pool's current box by its code. If there is none, or the screen is gone, the
    // old box and response stay as they are.
    const QList<BoxMainPtr> pooled = store->getBoxFromPool(box->boxcode);
    if (pooled.isEmpty() || !pooled.first() || !mounted())
        co_return;
    m_inputs.box = pooled.first();
    store->setDocument(m_inputs.box, false, false);
    // The response is looked up again by its code because the old pointer came from the previous
    // box. It may be absent from the new one, hence the null test before the sketches are set.
    currentResponse = m_inputs.box->getResponseByresCode(currentResponse->rescode);
    if (currentResponse)
        store->setSketches(currentResponse->getSketchData(current_page.value_or(1)));
    showSketch = true;
    rebuild();
}
