/*
 * Shows a page for free-hand drawing, with buttons for pen, eraser, clearing and saving, and files
 * the result as a sketch in a box response. The free-hand controller holds the strokes, mode,
 * colour and width; buttons, pickers and canvas act on it, and its changed signal leads to
 * rebuild(), which brings the controls back in line. Pointer callbacks tell drawing from zooming
 * by a shared pointer count and zoom flag, and withdraw unwanted strokes with undo and redo steps.
 * Saving is a coroutine that renders a PNG, writes it, uploads it, updates the response and offers
 * a copy. The painter may be deleted while it waits, so a QPointer is tested before members are
 * used again.
 */
#include "views/desktop_main/box/box_painting_view.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_support_messages.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_phone_facilities.h"
#include "platform/vopa_progress.h"
#include "platform/widgets/vopa_free_hand_canvas_view.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/colorAndDrawModeSelector.h"
#include "vopa_provider_tree.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;

constexpr QRgb kPainterRed = 0xFFFF0000;
constexpr QRgb kGrey = 0xFFE0E0E0;
constexpr QRgb kActive = 0xFF6EA9E6;
constexpr QRgb kBarColor = 0xFFFCFCFE;
// Compared with the width of the whole window, not of the painter, in pickerPlace().
constexpr int kNarrowScreen = 640;
// A press later than this after the previous one, while an interaction runs, counts as a new first
// pointer instead of a further finger; exactly 133 ms still joins the gesture.
constexpr int kSecondPointerMs = 133;
// Side in pixels of the square picture that is saved when no background image sets the size.
constexpr int kOutputWithoutBackground = 256;

std::string u8(const QString& s) { return s.toStdString(); }
QString text(const Json& v) {
    // A string comes out without quotes and other values as their JSON form, so the number 3 and
    // the string "3" both give 3. The comparisons of user codes and page indexes below rely on
    // this.
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

QToolButton* makeToolButton(const QString& name, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    // The object name is the key by which toolButton() finds the button again.
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setIconSize(QSize(26, 26));
    b->setFixedSize(44, 44);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void tint(QToolButton* b, const QString& icon, QColor color) {
    // The colour is kept as a property too, in the form #aarrggbb, because it cannot be read back
    // from the finished icon.
    b->setProperty("tint", color.name(QColor::HexArgb));
    b->setIcon(QIcon(vopaTintedSvg(icon, color, QSize(26, 26), 2.0)));
}

// The page image recorded in the response's sketches, from the upload's answer.
Json pageImage(int page, const Json& stored) {
    // A named object, so that the references below can bind to it without a copy and stay valid
    // until the return.
    const Json empty = Json::object();
    // The key is tested first because operator[] on a const JSON object must not be used with a
    // key that is missing.
    const Json& data = stored.contains("content_data") && stored["content_data"].is_object() ? stored["content_data"] : empty;
    const Json& info = data.contains("infomation") && data["infomation"].is_object() ? data["infomation"] : empty;
    Json image = Json::object();
    image["pageindex"] = page;
    // value() gives null for a missing key, so the entry has the same set of keys whatever the
    // answer left out.
    image["content_type"] = stored.value("content_type", Json());
    image["filename"] = stored.value("filename", Json());
    image["extension"] = u8(text(info.value("extension", Json())).toUpper());
    image["filesize"] = info.value("filesize", Json());
    image["imagesize"] = info.value("imagesize", Json());
    return image;
}

// Puts the page image into the signed-in user's sketch entry: replacing that page's image, or
// appended; a user without an entry gets a new one.
void recordPageImage(Json& sketch, const QString& usercode, int page, Json image) {
    // Anything that is not a list, null included, is replaced by an empty list before the search.
    if (!sketch.is_array())
        sketch = Json::array();
    for (Json& entry : sketch) {
        // Entries that are not objects are passed over and left as they are. The first entry with
        // the user's code takes the image, and the search ends there.
        if (!entry.is_object() || text(entry.value("usercode", Json())) != usercode)
            continue;
        // An entry without a usable image list gets an empty one, so the push_back below has an
        // array to add to.
        if (!entry.contains("content_data") || !entry["content_data"].is_array())
            entry["content_data"] = Json::array();
        for (Json& existing : entry["content_data"])
            if (existing.is_object() && text(existing.value("pageindex", Json())) == QString::number(page)) {
                // Replaced in place, so the order of pages stays. With images for pages 1 and 3,
                // saving page 3 overwrites the second one, while saving page 4 appends a third.
                existing = std::move(image);
                return;
            }
        entry["content_data"].push_back(std::move(image));
        return;
    }
    Json entry = Json::object();
    entry["usercode"] = u8(usercode);
    entry["content_data"] = Json::array({std::move(image)});
    sketch.push_back(std::move(entry));
}

} // namespace

BoxSketchPainter::BoxSketchPainter(std::optional<int> page, BoxUserResponsePtr userResponse, QWidget* parent)
    : QWidget(parent), m_page(page), m_userResponse(std::move(userResponse)),
      m_controller(std::make_unique<VopaFreeHandController>()) {
    setObjectName(QStringLiteral("boxSketchPainter"));
    // The stores come from the window's tree when there is one, read without subscribing.
    const VopaProviderTree* tree = VopaProviderTree::of(parent);
    // Without a tree above the parent the shared instances serve instead. The pointers are not
    // owned here.
    BOX_INTERFACE = tree ? &tree->box() : &BOX_INTERFACE_INSTANCE;
    BOX_PAINTER = tree ? &tree->painting() : &BOX_PAINTING_PROVIDER::instance();
    zorvDebugPrint(QStringLiteral("PAGE_NUMBER:") + (m_page ? QString::number(*m_page) : QStringLiteral("null")));

    m_controller->setFreeStyleMode(VopaFreeStyleMode::draw);
    m_controller->setFreeStyleColor(QColor::fromRgba(kPainterRed));
    m_controller->setFreeStyleStrokeWidth(2.5);
    m_controller->setZoom(true, 1.0, 20.0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("sketchTopBar"));
    m_topBar->setAutoFillBackground(true);
    QPalette bar = m_topBar->palette();
    bar.setColor(QPalette::Window, QColor::fromRgba(kBarColor));
    m_topBar->setPalette(bar);
    auto* row = new QHBoxLayout(m_topBar);
    row->setContentsMargins(12, 6, 12, 6);
    m_erase = makeToolButton(QStringLiteral("sketchErase"), QStringLiteral("지우개"), m_topBar);
    m_draw = makeToolButton(QStringLiteral("sketchDraw"), QStringLiteral("그리기"), m_topBar);
    m_clear = makeToolButton(QStringLiteral("sketchClear"), QStringLiteral("모두 삭제"), m_topBar);
    m_save = makeToolButton(QStringLiteral("sketchSave"), getLocalizedLabel(QStringLiteral("save_label")), m_topBar);
    connect(m_erase, &QToolButton::clicked, this, &BoxSketchPainter::toggleFreeStyleErase);
    connect(m_draw, &QToolButton::clicked, this, &BoxSketchPainter::toggleFreeStyleDraw);
    connect(m_clear, &QToolButton::clicked, this, &BoxSketchPainter::clearAll);
    // The task is dropped at once: a QCoro task starts running when called and goes on after its
    // task object is gone.
    connect(m_save, &QToolButton::clicked, this, [this] { onSave_Painting(); });
    // A stretch before each button and one after the last spread the four buttons evenly over the
    // bar.
    for (QToolButton* b : {m_erase, m_draw, m_clear, m_save}) {
        row->addStretch(1);
        row->addWidget(b);
    }
    row->addStretch(1);

    // These callbacks serve both the pickers in the top bar and the floating ones, so either set
    // changes the same controller.
    const auto onColor = [this](QColor c) { m_controller->setFreeStyleColor(c); };
    const auto onWidth = [this](double w) { setFreeStyleStrokeWidth(w); };
    const auto onUndo = [this] {
        zorvDebugPrint(QStringLiteral("undo()"));
        m_controller->undo();
    };
    const auto onRedo = [this] { m_controller->redo(); };
    m_barPickers = new QWidget(m_topBar);
    auto* pickers = new QHBoxLayout(m_barPickers);
    pickers->setContentsMargins(0, 0, 0, 0);
    pickers->setSpacing(10);
    m_barColor = new ColorAndDrawingModeSelector(onColor, m_controller->freeStyleColor(), m_barPickers);
    m_barWidth = new StrokeWidthSelector(onWidth, onRedo, onUndo, m_controller->freeStyleStrokeWidth(), m_barPickers);
    pickers->addWidget(m_barColor);
    pickers->addWidget(m_barWidth);
    row->addWidget(m_barPickers);
    column->addWidget(m_topBar);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#E0E0E0;"));
    column->addWidget(divider);

    m_canvas = new VopaFreeHandCanvasView(m_controller.get(), this);
    m_canvas->setObjectName(QStringLiteral("sketchCanvas"));
    m_canvas->setCursor(Qt::CrossCursor);
    // Handed over as functions rather than values, so the answer follows the zoom flag and the
    // mode as they change during a gesture.
    m_canvas->panAllowed = [this] { return panAllowed(); };
    m_canvas->zoomAllowed = [this] { return zoomAllowed(); };
    m_canvas->onPointerDown = [this](QMouseEvent*) { pointerDown(); };
    m_canvas->onPointerMove = [this](QMouseEvent*) { pointerMove(); };
    m_canvas->onPointerUp = [this](QMouseEvent*) { pointerUp(); };
    m_canvas->onInteractionUpdate = [this] { interactionUpdate(); };
    m_canvas->onInteractionEnd = [this] { interactionEnd(); };
    // The stretch factor gives the canvas all the height the bar and the divider leave.
    column->addWidget(m_canvas, 1);

    // Over the canvas on narrow screens.
    m_floatWidth = new StrokeWidthSelector(onWidth, onRedo, onUndo, m_controller->freeStyleStrokeWidth(), this);
    m_floatColor = new ColorAndDrawingModeSelector(onColor, m_controller->freeStyleColor(), this);

    initBackground();
    // Connected after the buttons, pickers and canvas exist, since rebuild() touches them all. The
    // background set just before therefore causes no rebuild; the call at the end of the
    // constructor gives the controls their first state.
    connect(m_controller.get(), &VopaFreeHandController::changed, this, &BoxSketchPainter::rebuild);
    connect(&VopaAppLifecycle::instance(), &VopaAppLifecycle::lifecycleStateChanged, this,
            &BoxSketchPainter::onLifecycle);
    // The floating colour picker depends on the store's painting mode, so a change there has to
    // lay the pickers out again.
    if (BOX_INTERFACE)
        connect(BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, this, &BoxSketchPainter::layoutPickers);
    rebuild();
}

// The store is told while the members and child widgets still exist, because a changed signal it
// sends can still reach layoutPickers().
BoxSketchPainter::~BoxSketchPainter() {
    if (BOX_INTERFACE) {
        BOX_INTERFACE->boxDebugPrint(QStringLiteral("BoxSketchPainter dispose()"));
        BOX_INTERFACE->offPaintingMode();
    }
    // QObject's own destructor would cut this connection too, but only after the members of this
    // class are gone.
    disconnect(&VopaAppLifecycle::instance(), nullptr, this, nullptr);
}

QString BoxSketchPainter::sketchFilePath(int page) {
    // One file for each page number: page 3 ends in _3.png, and saving page 3 again writes to the
    // same path.
    return normalizeNFD2NFC(box_pdf_files::applicationDocumentsFolder() + QStringLiteral("/ZORQ_BOX_SKETCH_") +
                            QString::number(page) + QStringLiteral(".png"));
}

void BoxSketchPainter::debug(const QString& line) const { zorvDebugPrint(line); }

void BoxSketchPainter::initBackground() {
    const std::optional<QImage>& image = BOX_PAINTER->backgroundImage;
    debug(QStringLiteral("BOX_PAINTER.backgroundImage ") +
          (image ? QStringLiteral("QImage(%1x%2)").arg(image->width()).arg(image->height()) : QStringLiteral("null")));
    // Read once, at construction. Without an image the canvas gets no background, and saving falls
    // back to the fixed output size.
    if (image)
        m_controller->setBackground(*image);
}

void BoxSketchPainter::onFocus() { rebuild(); }

void BoxSketchPainter::onLifecycle(VopaAppLifecycleState state) {
    if (state != VopaAppLifecycleState::resumed)
        return;
    // A zoom still flagged from before the pause is dropped, so the next pointer starts without
    // it.
    m_isZooming = false;
    // Whatever the mode was, eraser included, the painter comes back in draw mode, by way of none.
    m_controller->setFreeStyleMode(VopaFreeStyleMode::none);
    m_controller->setFreeStyleMode(VopaFreeStyleMode::draw);
    rebuild();
}

void BoxSketchPainter::toggleFreeStyleDraw() {
    const VopaFreeStyleMode mode = m_controller->freeStyleMode();
    m_savedMode = mode == VopaFreeStyleMode::draw ? VopaFreeStyleMode::draw : VopaFreeStyleMode::none;
    // Draw goes to none; none and erase both go to draw, so the pen can be taken up without first
    // putting the eraser away. In mode none a drag can move the page off the phone, see
    // panAllowed().
    m_controller->setFreeStyleMode(mode == VopaFreeStyleMode::draw ? VopaFreeStyleMode::none : VopaFreeStyleMode::draw);
}

void BoxSketchPainter::toggleFreeStyleErase() {
    const VopaFreeStyleMode mode = m_controller->freeStyleMode();
    m_savedMode = mode == VopaFreeStyleMode::erase ? VopaFreeStyleMode::erase : VopaFreeStyleMode::none;
    // The counterpart for the eraser: erase goes to none, none and draw go to erase.
    m_controller->setFreeStyleMode(mode == VopaFreeStyleMode::erase ? VopaFreeStyleMode::none
                                                                    : VopaFreeStyleMode::erase);
}

void BoxSketchPainter::setFreeStyleStrokeWidth(double width) { m_controller->setFreeStyleStrokeWidth(width); }

void BoxSketchPainter::undo() {
    debug(QStringLiteral("undo"));
    m_controller->undo();
}

void BoxSketchPainter::redo() {
    debug(QStringLiteral("redo"));
    m_controller->redo();
}

void BoxSketchPainter::clearAll() {
    // With nothing drawn there is nothing to ask about; the button is only tinted grey, not
    // disabled, so the click still arrives here.
    if (m_controller->drawables().isEmpty())
        return;
    vopaHeavyImpactHaptic();
    // The question is answered later, when the painter may already be gone, so the action holds a
    // guarded pointer instead of this.
    QPointer<BoxSketchPainter> self(this);
    showVopaAlert(this, QString(), QStringLiteral("모두 삭제하고 다시 그리시겠어요?"),
                  {{getLocalizedLabel(QStringLiteral("no")), {}},
                   {getLocalizedLabel(QStringLiteral("yes")), [self] {
                        if (self)
                            self->m_controller->clearDrawables();
                    }}});
}

// ---- layout

BoxSketchPainter::PickerPlace BoxSketchPainter::pickerPlace() const {
    // A painter in a narrow part of a wide window still has its pickers in the top bar.
    const int w = window()->width();
    return w > kNarrowScreen ? PickerPlace::topBar : w < kNarrowScreen ? PickerPlace::floating : PickerPlace::none;
}

ColorAndDrawingModeSelector* BoxSketchPainter::colorPicker() const {
    // isVisibleTo() tells whether the picker would show once the painter does, so the answer is
    // right even before the painter is on screen, when isVisible() is false. The cast is needed
    // because it takes a non-const ancestor.
    if (m_barColor->isVisibleTo(const_cast<BoxSketchPainter*>(this)))
        return m_barColor;
    // Null when neither picker shows, which a caller has to expect.
    return m_floatColor->isVisibleTo(const_cast<BoxSketchPainter*>(this)) ? m_floatColor : nullptr;
}

StrokeWidthSelector* BoxSketchPainter::widthPicker() const {
    if (m_barWidth->isVisibleTo(const_cast<BoxSketchPainter*>(this)))
        return m_barWidth;
    return m_floatWidth->isVisibleTo(const_cast<BoxSketchPainter*>(this)) ? m_floatWidth : nullptr;
}

// Finds a button by the object name given in makeToolButton(); an unknown name gives null.
QToolButton* BoxSketchPainter::toolButton(const QString& name) const { return findChild<QToolButton*>(name); }

void BoxSketchPainter::rebuild() {
    const bool empty = m_controller->drawables().isEmpty();
    const VopaFreeStyleMode mode = m_controller->freeStyleMode();
    const QColor normal = Qt::black;
    // Grey goes before the active colour: with nothing drawn the eraser looks idle even in erase
    // mode. The draw button has no grey state, since drawing is possible on an empty canvas.
    tint(m_erase, QStringLiteral(":/icons/eraser.svg"),
         empty ? QColor::fromRgba(kGrey) : mode == VopaFreeStyleMode::erase ? QColor::fromRgba(kActive) : normal);
    tint(m_draw, QStringLiteral(":/icons/edit.svg"), mode == VopaFreeStyleMode::draw ? QColor::fromRgba(kActive) : normal);
    tint(m_clear, QStringLiteral(":/icons/delete.svg"), empty ? QColor::fromRgba(kGrey) : normal);
    tint(m_save, QStringLiteral(":/icons/save.svg"), empty ? QColor::fromRgba(kGrey) : normal);
    // The hidden pickers are updated as well, so they show the current colour and width when a
    // change of window width brings them up.
    for (ColorAndDrawingModeSelector* c : {m_barColor, m_floatColor})
        c->setCurrentColor(m_controller->freeStyleColor());
    for (StrokeWidthSelector* s : {m_barWidth, m_floatWidth})
        s->setCurrentWidth(m_controller->freeStyleStrokeWidth());
    layoutPickers();
    update();
}

void BoxSketchPainter::layoutPickers() {
    const PickerPlace place = pickerPlace();
    m_barPickers->setVisible(place == PickerPlace::topBar);
    const bool floating = place == PickerPlace::floating;
    m_floatWidth->setVisible(floating);
    // The floating colour picker needs the store's setPaintingMode() to answer true as well as a
    // narrow window; the width picker needs only the narrow window.
    m_floatColor->setVisible(floating && BOX_INTERFACE && BOX_INTERFACE->setPaintingMode());
    // Over the canvas, so that neither covers the top bar's buttons.
    const int edge = 5;
    // No layout holds the floating pickers, so they are placed by hand: in a painter 400 wide, a
    // picker 50 wide goes to x = 400 - 5 - 50 = 345. This one hangs from the top of the canvas,
    // the colour picker sits at the bottom right of the painter.
    m_floatWidth->move(width() - edge - m_floatWidth->width(), m_canvas->geometry().top() + edge);
    m_floatColor->move(width() - edge - m_floatColor->width(), height() - edge - m_floatColor->height());
    // The canvas is a sibling, so the pickers are raised to stay above it.
    m_floatWidth->raise();
    m_floatColor->raise();
}

void BoxSketchPainter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The floating pickers hang on the right and bottom edges, and a new size may also call for
    // the other set.
    layoutPickers();
}

void BoxSketchPainter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Grey shows around the page image; without one the transparent fill changes no pixel and what
    // lies beneath stays.
    p.fillRect(rect(), BOX_PAINTER->backgroundImage ? QColor::fromRgba(kGrey) : QColor(Qt::transparent));
}

// ---- pointer handling

bool BoxSketchPainter::panAllowed() const {
    // On a phone a single finger draws, so the page moves only while the zoom flag is set.
    if (vopaIsPhonePlatform())
        return m_isZooming;
    // Elsewhere a drag also moves the page when neither pen nor eraser is active; with a tool
    // active the drag belongs to the tool.
    return m_isZooming || (m_controller->zoomEnabled() && m_controller->freeStyleMode() == VopaFreeStyleMode::none);
}

bool BoxSketchPainter::zoomAllowed() const {
    if (vopaIsPhonePlatform())
        return m_isZooming;
    // Unlike panning, zooming off the phone does not depend on the mode, so it works with the pen
    // active too.
    return m_isZooming || m_controller->zoomEnabled();
}

// The history fix-ups run with the mode set to none, so that the steps draw nothing, and the mode
// saved in savedMode comes back after them.
void BoxSketchPainter::withModeNone(std::initializer_list<HistoryStep> steps) {
    // Taken afresh on each call, so the mode that comes back is the one in force just before the
    // steps.
    m_savedMode = m_controller->freeStyleMode();
    m_controller->setFreeStyleMode(VopaFreeStyleMode::none);
    // The steps run in the order listed, which decides the result.
    for (HistoryStep step : steps)
        step == HistoryStep::undo ? m_controller->undo() : m_controller->redo();
    m_controller->setFreeStyleMode(m_savedMode);
}

// One step back on balance: with strokes A, B and C the history goes to A B, then A, then A B. C
// is gone from the picture and A and B stay.
void BoxSketchPainter::withdrawLastStroke() { withModeNone({HistoryStep::undo, HistoryStep::undo, HistoryStep::redo}); }

void BoxSketchPainter::refreshHistory() {
    // No change on balance: with A and B the history goes to A, to empty, to A and back to A B.
    withModeNone({HistoryStep::undo, HistoryStep::undo, HistoryStep::redo, HistoryStep::redo});
}

void BoxSketchPainter::pointerDown() {
    const QDateTime now = VopaClock::instance().now();
    // A late press during an interaction restarts the count at one pointer. The very first press
    // has no earlier time to compare with and takes the other branch.
    if (m_lastPointerDown && m_lastPointerDown->msecsTo(now) > kSecondPointerMs && m_interacting) {
        m_isZooming = false;
        m_pointerCount = 1;
        refreshHistory();
    } else {
        const int before = m_pointerCount++;
        // The second finger turns the gesture into a zoom, and the stroke the first finger had
        // begun is taken back.
        if (before == 1) {
            m_isZooming = true;
            withdrawLastStroke();
            debug(QStringLiteral("-------------------------------------------- delete last point2"));
        } else if (before == 2) {
            m_isZooming = true;
            withModeNone({HistoryStep::redo, HistoryStep::redo, HistoryStep::undo, HistoryStep::undo, HistoryStep::redo,
                          HistoryStep::redo});
            debug(QStringLiteral("-------------------------------------------- delete last point3"));
        } else {
            // The first pointer: a plain stroke, no zoom.
            m_isZooming = false;
        }
        // Held at two, so a third finger does not raise it. On a phone one lifted finger then
        // brings the count to 1, which ends the zoom in pointerUp().
        m_pointerCount = std::min(m_pointerCount, 2);
    }
    // Set on both branches, so the time is measured from the previous press, not from the start of
    // the gesture.
    m_lastPointerDown = now;
    debug(QStringLiteral("----------> isZooming:%1 pointerCount:%2 mode:%3")
              .arg(m_isZooming ? QStringLiteral("true") : QStringLiteral("false"))
              .arg(m_pointerCount)
              .arg(vopaFreeStyleModeWord(m_controller->freeStyleMode())));
    rebuild();
}

void BoxSketchPainter::pointerMove() {
    m_interacting = true;
    if (vopaIsPhonePlatform()) {
        // A zoom flag with fewer than two pointers left is out of date: it is dropped before the
        // move goes on, and the history is stepped once back and forth with the mode at none.
        if (m_pointerCount < 2 && m_isZooming) {
            m_isZooming = false;
            m_pointerCount = 0;
            withModeNone({HistoryStep::undo, HistoryStep::redo});
        }
        return;
    }
    // Off the phone pointerUp() does not count down, so a move with fewer than two pointers sets
    // the count to 0 and the next press is a first pointer again.
    if (m_pointerCount < 2) {
        m_isZooming = false;
        m_pointerCount = 0;
    }
}

void BoxSketchPainter::pointerUp() {
    if (vopaIsPhonePlatform()) {
        // The number of strokes at the lift is the mark against which interactionEnd() sees
        // whether the gesture has added one since.
        m_drawableCount = int(m_controller->drawables().size());
        --m_pointerCount;
        // The zoom needs two pointers: from 2 down to 1 it ends, while the remaining finger is
        // still counted.
        if (m_pointerCount < 2)
            m_isZooming = false;
        // Keeps the count from going below 0 when a lift comes without a counted press, such as
        // after pointerMove() has reset it.
        if (m_pointerCount < 1)
            m_pointerCount = 0;
        withModeNone({HistoryStep::undo, HistoryStep::redo});
        rebuild();
        return;
    }
    // Releasing the pointer ends a zoom whatever the count was; without a zoom the count is left
    // for pointerMove() or interactionEnd() to clear.
    if (m_isZooming) {
        m_isZooming = false;
        m_pointerCount = 0;
    }
    rebuild();
}

void BoxSketchPainter::interactionUpdate() { m_interacting = true; }

void BoxSketchPainter::interactionEnd() {
    m_interacting = false;
    // Three things must hold before a stroke is withdrawn: a tool is active, more than one pointer
    // is counted, and there are more strokes than at the last mark. A stroke made by one pointer
    // fails the second test and stays.
    if (m_controller->freeStyleMode() != VopaFreeStyleMode::none && m_pointerCount > 1 &&
        m_controller->drawables().size() > m_drawableCount) {
        debug(QStringLiteral("==== withdraw the stroke of the gesture"));
        // The same steps as withdrawLastStroke(), but with the current mode left on.
        m_controller->undo();
        m_controller->undo();
        m_controller->redo();
    }
    // Counted after the withdrawal, so the next gesture is compared with the strokes that stay.
    m_drawableCount = int(m_controller->drawables().size());
    // The flag and the count are cleared here on all platforms, so the next gesture starts from
    // zero. This has to come after the test above, which reads the count.
    m_isZooming = false;
    m_pointerCount = 0;
    m_controller->undo();
    m_controller->redo();
    rebuild();
    debug(QStringLiteral("onInteractionEnd isZooming:%1 pointerCount:%2 drawableCount:%3")
              .arg(m_isZooming ? QStringLiteral("true") : QStringLiteral("false"))
              .arg(m_pointerCount)
              .arg(m_drawableCount));
}

// ---- saving

QCoro::Task<void> BoxSketchPainter::onSave_Painting() {
    // The flag keeps a second click from starting another save while this one waits for the upload
    // or a dialog.
    if (m_isSaving || m_controller->drawables().isEmpty())
        co_return;
    m_isSaving = true;
    debug(QStringLiteral("onSave_Painting()"));
    QPointer<BoxSketchPainter> self(this);
    // Without a page number there is neither a file name nor a sketch entry to save to. This and
    // the other early return below must clear the flag by hand.
    if (!m_page) {
        m_isSaving = false;
        co_return;
    }
    const int page = *m_page;
    const std::optional<QImage>& background = BOX_PAINTER->backgroundImage;
    // The sketch is rendered at the pixel size of the background, so its pixels match those of the
    // page image. The size is worked out before the waits, as the reference leads into the store.
    const QSize size(background ? background->width() : kOutputWithoutBackground,
                     background ? background->height() : kOutputWithoutBackground);
    // The box of 100 × 100 starts 50 left of the middle, which centres it across: in a window 800
    // wide it starts at 350.
    if (QWidget* w = window())
        showVopaCommonTextSnack(w, QStringLiteral("준비 중···"), QSizeF(100, 100),
                                QPointF(w->width() / 2.0 - 50, w->height() / 2.0));

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        m_controller->renderImage(size).save(&buffer, "PNG");
    }
    // A failed encoding shows as an empty array; nothing is written or uploaded then.
    if (bytes.isEmpty()) {
        m_isSaving = false;
        co_return;
    }
    // Written under the application's own folder: the same name each time would otherwise replace a
    // file of the user's in the documents folder.
    const QString path = sketchFilePath(page);
    QString error;
    // Stands in the name proposed for the user's copy until the parent box gives its own title.
    QString title = QStringLiteral("BOX");
    bool written = false;
    // A failed write is only logged. The upload and the copy both depend on the written flag, so
    // control falls through to the end, where the saving flag is cleared.
    if (!box_pdf_files::writeWholeFile(path, bytes, &error)) {
        debug(QStringLiteral("Error rendering image: ") + error);
    } else {
        written = true;
        m_writtenFile = path;
        debug(QStringLiteral("Image saved at: ") + path);
    }

    BoxUserResponsePtr response = m_userResponse;
    // Without a response there is nothing to attach the sketch to; the written file is still
    // offered as a copy below.
    if (written && response) {
        const User me = VopaUserDirectory::instance().signedInUser();
        Json info = Json::object();
        info["content_type"] = "IMAGE";
        info["tag"] = "boxsketch";
        info["filename"] = u8(QFileInfo(path).fileName());
        info["extension"] = "PNG";
        info["identifier"] = u8(getUserNameFromInfomation(me));
        info["filesize"] = bytes.size();
        info["imagesize"] = Json::array({size.width(), size.height()});
        Json map = Json::object();
        map["content_type"] = "IMAGE";
        map["msgcode"] = "undefined";
        map["usercode"] = u8(me.userCode);
        map["userinfomation"] = u8(getUserNameFromInfomation(me));
        map["index"] = 9999999;
        map["fileindex"] = 0;
        map["file"] = u8(path);
        map["thumb_w128"] = "";
        map["thumb_w256"] = "";
        map["infomation"] = std::move(info);
        map["time"] = u8(VopaClock::instance().now().toString(Qt::ISODateWithMs));
        // Built apart from the co_await: GCC destroys a lambda (QStringLiteral) inside an awaited
        // expression twice.
        const QStringList paths{path};
        const QString uploadType = QStringLiteral("box");
        const QString contentType = QStringLiteral("IMAGE");
        const QList<Json> maps{map};
        const Json reply = co_await uploadFiles(this, paths, uploadType, maps, contentType);
        // The task ends here if the painter was deleted during the upload; neither the response
        // nor the user's copy is dealt with then.
        if (!self)
            co_return;
        debug(QStringLiteral("스케치 업로드 at: boxCode:") + response->boxcode + QStringLiteral(", rescode:") +
              response->rescode);
        debug(QStringLiteral("전송 결과 result: ") + QString::fromStdString(reply.dump(-1, ' ', false)));

        if (!reply.is_array() || reply.empty()) {
            // Nothing was stored: say so, so that the user does not take the sketch for saved.
            showVopaSnackMessage(window(), QStringLiteral("스케치를 저장하지 못했습니다."));
        } else {
            if (!response->sketch)
                response->sketch = makeBoxJsonList();
            // One path was sent, so the first element of the answer is taken as this page's file.
            recordPageImage(*response->sketch, me.userCode, page, pageImage(page, reply.at(0)));
            debug(QStringLiteral("스케치 저장하기 : ") + QString::fromStdString(response->sketch->dump(-1, ' ', false)));
            QList<Json> sketch;
            for (const Json& entry : *response->sketch)
                sketch.append(entry);
            // Awaited before the fetch below: a fetch answered before the update would hand back the
            // old sketch list, and setData would drop the page just saved.
            co_await response->updateSketch(sketch);
            if (!self)
                co_return;

            BoxMainPtr parent = response->getParent();
            if (!parent) {
                debug(QStringLiteral("Error rendering image: ") + QStringLiteral("no parent box of ") + response->boxcode);
            } else {
                title = parent->title;
                const QList<BoxUserResponsePtr> fetched = co_await parent->getResponses(false, false);
                if (!self)
                    co_return;
                // Looks for the freshly fetched response with the same code and takes over its
                // data, at most once. The object already held is left out, so it is not copied
                // onto itself.
                for (const BoxUserResponsePtr& r : fetched)
                    if (r && r.get() != response.get() && r->rescode == response->rescode) {
                        response->setData(*r);
                        break;
                    }
                // Comes after the fetched data is taken over, so the store gets the page's
                // sketches from the updated response.
                BOX_INTERFACE->setSketches(response->getSketchData(page));

                // A user who sketches on their own response gets no notice.
                if (!isMyCode(response->usercode)) {
                    const UserPtr guard = VopaUserDirectory::instance().pickUserFromPool(me.groupCode, QStringLiteral("1"));
                    // The title of the open document goes before that of the box.
                    const QString docTitle = BOX_INTERFACE->boxDocument ? BOX_INTERFACE->boxDocument->title : parent->title;
                    // The page number is named from page 2 on: page 1 gives just the title, page 3
                    // gives the number 3 before it.
                    const QString notice = page < 2 ? QStringLiteral("첨삭 스케치가 등록되었습니다.\n ") + docTitle
                                                    : QStringLiteral("첨삭 스케치가 등록되었습니다.\n 페이지:") +
                                                          QString::number(page) + QLatin1Char(' ') + docTitle;
                    const std::optional<QString> boxcode = parent->boxcode;
                    const ChatMessage message =
                        co_await api_chatDrive::gen_SimpleChatMessage_overrideSender(*guard, boxcode, notice);
                    if (!self)
                        co_return;
                    api_chatDrive::sendMessageByGuard(self.data(), QStringList{response->usercode}, message);
                }
            }
        }
    }
    // Offered even when the upload failed, as the file on disk is complete by then. The saving
    // flag stays set until the user has answered and the copy is done.
    if (written)
        co_await keepCopy(path, title);
    if (self)
        m_isSaving = false;
}

// Path and title are taken by value, so they live in the coroutine's frame through the waits.
QCoro::Task<void> BoxSketchPainter::keepCopy(QString path, QString title) {
    QPointer<BoxSketchPainter> self(this);
    const bool phone = vopaIsPhonePlatform();
    // The alert closes before it runs a button's action, so the answer comes through a completer
    // that the action completes; it goes with the painter.
    auto answer = std::make_shared<bool>(false);
    QPointer<VopaCompleter> answered = new VopaCompleter(this);
    const auto reply = [answer, answered](bool yes) {
        *answer = yes;
        // The answer is stored before this call, because completing may resume the waiting
        // coroutine at once, and it reads the answer right away.
        if (answered)
            answered->complete();
    };
    showVopaAlert(this, QString(),
                  phone ? QStringLiteral("사진첩에 저장할까요?") : QStringLiteral("스케치한 페이지를 디스크에 저장할까요?"),
                  {{getLocalizedLabel(QStringLiteral("no")), [reply] { reply(false); }},
                   {getLocalizedLabel(QStringLiteral("ok")), [reply] { reply(true); }}});
    // If a button was pressed already, the signal has gone out and waiting for it would not end,
    // so the wait is skipped.
    if (answered && !answered->isCompleted())
        co_await qCoro(answered.data(), &VopaCompleter::completed);
    if (answered)
        answered->deleteLater();
    // No answer counts as no, since the shared value starts as false.
    if (!self || !*answer)
        co_return;
    if (phone) {
        VopaPhoneFacilities::instance().saveImageToGallery(path);
        co_return;
    }
    // The name is the title, the local time in square brackets and the suffix of the written file.
    const QString suggested = title + QStringLiteral("_[") +
                              getLocalTimeFormatString(VopaClock::instance().now().toString(Qt::ISODateWithMs)) +
                              QStringLiteral("]") + QLatin1Char('.') + QFileInfo(path).suffix();
    const QString dialogTitle = QStringLiteral("스케치 저장하기:");
    // The title is free text and may hold characters that a file name cannot, so the proposal goes
    // through this first, with BOX.png as the fallback.
    const QString proposed = vopa_safe_name::component(suggested, QStringLiteral("BOX.png"));
    // No value means the dialog was cancelled, and nothing is copied.
    const std::optional<QString> chosen = co_await VopaFileHost::instance().askSavePath(dialogTitle, proposed, QString());
    if (!chosen)
        co_return;
    // The user's own copy; a failure to write it is not reported.
    const std::optional<QByteArray> bytes = box_pdf_files::readWholeFile(path);
    // The copy is made from the bytes of the written file rather than a new rendering, so strokes
    // added since the save began are not in it. If the file cannot be read, no copy is made.
    if (bytes)
        box_pdf_files::writeWholeFile(normalizeNFD2NFC(*chosen), *bytes);
}
