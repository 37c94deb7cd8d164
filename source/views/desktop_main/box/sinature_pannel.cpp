/*
 * Checks signature SVG text, renders it to pictures, turns pad strokes into PNGs, and provides the
 * preview widget and the signing dialog. The check is the gate: renderSignatureSvg() runs it
 * first, and the preview goes through that function on a worker thread. The dialog owns the pad's
 * controller and hands its results to the opener through three holders. save() fills them and
 * clearPad() empties them, while the preview follows the SVG holder.
 */
#include "views/desktop_main/box/sinature_pannel.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/widgets/vopa_free_hand_canvas_view.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/custom_button.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace sinature_pannel {
namespace {

// Logs the reason and gives back false, so a check can refuse with a single return statement;
// renderSignatureSvg() calls it for the log line alone.
bool refuse(const QString& why) {
    zorvDebugPrint(why, QStringLiteral("signature not drawn:"));
    return false;
}

// Every url(...) in the text points inside the document ("#id").
bool urlsStayInside(QStringView text) {
    // After each match the index moves past the bracket, blanks and quotes. In url( '#a') it goes
    // from 0 to 4 and stops at 6 on the '#', so the reference passes. The search resumes there, so
    // a second url( in the same value is tested too.
    qsizetype at = 0;
    while ((at = text.indexOf(u"url(", at, Qt::CaseInsensitive)) >= 0) {
        at += 4;
        while (at < text.size() && (text[at].isSpace() || text[at] == u'"' || text[at] == u'\''))
            ++at;
        if (at >= text.size() || text[at] != u'#')
            return false;
    }
    return true;
}

// Takes the local name without its namespace prefix, as xml.name() gives it, so a prefixed image
// element is caught too; upper and lower case count as the same.
bool isForbiddenElement(QStringView name) {
    return name.compare(u"image", Qt::CaseInsensitive) == 0 || name.compare(u"script", Qt::CaseInsensitive) == 0 ||
           name.compare(u"foreignObject", Qt::CaseInsensitive) == 0;
}

} // namespace

// Walks the text once as XML tokens and refuses at the first thing not allowed. Malformed or
// cut-off XML ends the loop through atEnd() and is refused by the error test after it, so true
// means the text was read to its end.
bool isDrawableSignatureSvg(const QString& svg) {
    const QByteArray bytes = svg.toUtf8();
    if (bytes.isEmpty())
        return refuse(QStringLiteral("empty"));
    // The limit counts UTF-8 bytes, not characters: exactly 262144 bytes pass, 262145 do not, and
    // a Korean syllable counts as three.
    if (bytes.size() > kMaxSignatureSvgBytes)
        return refuse(QStringLiteral("%1 bytes").arg(bytes.size()));
    QXmlStreamReader xml(bytes);
    bool sawRoot = false;
    bool inStyle = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // The document type comes before the root element, so the text is refused before an entity
        // declared in it could be expanded.
        case QXmlStreamReader::DTD:
            return refuse(QStringLiteral("DOCTYPE"));
        case QXmlStreamReader::EntityReference:
            return refuse(QStringLiteral("entity reference"));
        // The xml declaration at the top is reported as StartDocument, not as a processing
        // instruction, so it passes through the default branch.
        case QXmlStreamReader::ProcessingInstruction:
            // xml-stylesheet would fetch a style sheet from elsewhere.
            return refuse(QStringLiteral("processing instruction"));
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (!sawRoot && name != u"svg")
                return refuse(QStringLiteral("root element ") + name.toString());
            sawRoot = true;
            if (isForbiddenElement(name))
                return refuse(QStringLiteral("<") + name.toString() + QStringLiteral(">"));
            inStyle = name == u"style";
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const QStringView value = attribute.value();
                // name() leaves out the prefix, so xlink:href is tested like href. "#g1" passes,
                // while a file name, a web address or embedded data does not start with '#' and is
                // refused.
                if (attribute.name() == u"href" && !value.trimmed().startsWith(u'#'))
                    return refuse(QStringLiteral("reference ") + value.toString());
                if (!urlsStayInside(value))
                    return refuse(QStringLiteral("url ") + value.toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            inStyle = false;
            break;
        case QXmlStreamReader::Characters:
            // CSS can load a sheet with @import and a plain quoted name, without any url(, so both
            // forms are looked for. Text outside a style element is not tested.
            if (inStyle && (xml.text().contains(u"@import", Qt::CaseInsensitive) || !urlsStayInside(xml.text())))
                return refuse(QStringLiteral("style sheet reference"));
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return refuse(xml.errorString());
    if (!sawRoot)
        return refuse(QStringLiteral("no svg element"));
    return true;
}

QImage renderSignatureSvg(const QString& svg, const QSize& size) {
    if (size.isEmpty() || !isDrawableSignatureSvg(svg))
        return {};
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid()) {
        refuse(QStringLiteral("unreadable"));
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF target(QPointF(0, 0), QSizeF(size));
    const QSizeF view = renderer.viewBoxF().size();
    // A view box of 300 by 100 in a picture of 512 by 256 is scaled to 512 by about 170.7 and
    // moved down by about 42.7. Without a usable view box the target stays the whole picture.
    if (view.width() > 0 && view.height() > 0) {
        const QSizeF fitted = view.scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
    }
    renderer.render(&painter, target);
    return image;
}

namespace {

// Gives the largest rectangle of the content's proportions that fits the frame, centred. Content
// of 100 by 100 in 512 by 256 becomes 256 by 256 at x 128, y 0.
QRectF fittedIn(const QSizeF& content, const QSizeF& frame) {
    const QSizeF fitted = content.scaled(frame, Qt::KeepAspectRatio);
    return QRectF(QPointF((frame.width() - fitted.width()) / 2, (frame.height() - fitted.height()) / 2), fitted);
}

std::optional<QByteArray> encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

// Uses the whole canvas as the source, so the strokes keep their place and relative size on the
// pad.
std::optional<QByteArray> exportWhitePng(const VopaFreeHandController& pad) {
    if (pad.drawables().isEmpty() || pad.canvasSize().isEmpty())
        return std::nullopt;
    QImage image(kExportSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QRectF canvas(QPointF(0, 0), pad.canvasSize());
    pad.paint(p, fittedIn(canvas.size(), QSizeF(kExportSize)), canvas, false);
    p.end();
    return encodePng(image);
}

// Uses the strokes' bounding box as the source, so blank space around them is dropped. Bounds
// without width or height give no picture.
std::optional<QByteArray> exportFittedPng(const VopaFreeHandController& pad) {
    const QRectF bounds = pad.drawingBounds();
    if (pad.drawables().isEmpty() || bounds.isEmpty())
        return std::nullopt;
    QImage image(kExportSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    pad.paint(p, fittedIn(bounds.size(), QSizeF(kExportSize)), bounds, false);
    p.end();
    return encodePng(image);
}

} // namespace sinature_pannel

// ---- preview

namespace {
constexpr QSize kPreviewSize(192, 96);
constexpr int kPreviewPadding = 8;
constexpr int kCardWidth = 512;
constexpr int kCardPadding = 16;
constexpr int kButtonGap = 10;
} // namespace

SignatureSvgView::SignatureSvgView(VopaTextHolder* holder, QWidget* parent) : QWidget(parent), m_holder(holder) {
    setObjectName(QStringLiteral("signaturePreview"));
    setFixedSize(kPreviewSize);
    if (holder)
        connect(holder, &VopaChangeNotifier::changed, this, &SignatureSvgView::follow);
    follow();
}

// Drops the old picture at once, then renders the holder's text on a worker thread. Each call
// raises m_generation, and a result is taken only if its number is still current, so a slow render
// of an older signature cannot replace a newer one.
void SignatureSvgView::follow() {
    const quint64 generation = ++m_generation;
    m_picture = QImage();
    m_parsing = false;
    const std::optional<QString> svg = m_holder ? m_holder->value() : std::nullopt;
    if (svg && !svg->isEmpty()) {
        m_parsing = true;
        // 192 by 96 less 8 on each side leaves 176 by 80. At a device pixel ratio of 2 the picture
        // is rendered at 352 by 160 and tagged with that same captured ratio, so it still covers
        // 176 by 80 when painted.
        const QSize inner = kPreviewSize - QSize(2 * kPreviewPadding, 2 * kPreviewPadding);
        const qreal dpr = devicePixelRatioF();
        const QString text = *svg;
        // Read off the UI thread: the text came from another user and may be long.
        auto* watcher = new QFutureWatcher<QImage>(this);
        // The watcher is a child of this widget and the widget is the handler's context, so the
        // handler does not run once the widget is gone. Connecting before setFuture() keeps
        // finished() from being missed.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, dpr] {
            watcher->deleteLater();
            if (generation != m_generation)
                return;
            m_parsing = false;
            m_picture = watcher->result();
            m_picture.setDevicePixelRatio(dpr);
            update();
        });
        watcher->setFuture(box_pdf_files::runOffThread(
            [text, inner, dpr] { return sinature_pannel::renderSignatureSvg(text, inner * dpr); }));
    }
    update();
}

void SignatureSvgView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF inner = QRectF(rect()).adjusted(kPreviewPadding, kPreviewPadding, -kPreviewPadding, -kPreviewPadding);
    if (m_parsing) {
        p.fillRect(inner, QColor::fromRgba(0xFFADD8E6));
        p.setPen(Qt::black);
        p.setFont(vopaFont(12));
        p.drawText(inner, Qt::AlignCenter, QStringLiteral("parsing data(svg)"));
        return;
    }
    if (!m_picture.isNull())
        p.drawImage(inner.topLeft(), m_picture);
}

// ---- panel

namespace {

// The white drawing area with its watermark; the pad lies over it.
class SignatureArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The outline is inset by half a pixel so that its one-pixel pen falls wholly inside the
    // widget. Opacity is lowered only after box and border are drawn, so just the watermark is
    // faint.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(box, Qt::white);
        p.setPen(QPen(QColor::fromRgba(0xFFE0E0E0), 1));
        p.drawPath(box);
        QFont f = vopaFont(64);
        f.setBold(true);
        p.setFont(f);
        p.setOpacity(0.35);
        p.setPen(QColor::fromRgba(0xFFE0E0E0));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("서명하기"));
    }
};

// The dialog's card: white with rounded corners.
class SignatureCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The radius of 16 is the one resizeEvent() cuts the window mask with; the two have to change
    // together.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(card, QColor::fromRgba(0xFFF5F5F7));
    }
};

QWidget* panelButton(const QString& name, const QString& label, QColor color, std::function<void()> action,
                     QWidget* parent) {
    VopaCustomButtonOptions options;
    options.buttonColor = color;
    options.function = std::move(action);
    options.padding = QMargins(14, 0, 14, 0);
    QWidget* b = buildCustomButton(label, options, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// A ratio that is zero, negative, NaN or infinite is replaced by 2.0, because fitInto() divides by
// it. The preview is built only when the holder has a value now, and before fitInto(), which
// counts its height.
SignaturePanel::SignaturePanel(VopaTextHolder* svgHolder, VopaBytesHolder* imageHolder,
                               VopaBytesHolder* fitImageHolder, double aspectRatio, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_svgHolder(svgHolder), m_imageHolder(imageHolder),
      m_fitImageHolder(fitImageHolder), m_aspectRatio(aspectRatio > 0 && std::isfinite(aspectRatio) ? aspectRatio : 2.0),
      m_padControl(std::make_unique<VopaFreeHandController>()) {
    setObjectName(QStringLiteral("signaturePanel"));
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    m_padControl->setFreeStyleMode(VopaFreeStyleMode::draw);
    m_padControl->setFreeStyleColor(Qt::black);
    m_padControl->setVariableWidth(1.0, 10.0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new SignatureCard(this);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(0);

    m_area = new SignatureArea(m_card);
    m_area->setObjectName(QStringLiteral("signatureArea"));
    auto* areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_pad = new VopaFreeHandCanvasView(m_padControl.get(), m_area);
    m_pad->setObjectName(QStringLiteral("signaturePad"));
    m_pad->setCursor(Qt::CrossCursor);
    m_pad->panAllowed = [] { return false; };
    m_pad->zoomAllowed = [] { return false; };
    areaLayout->addWidget(m_pad);
    column->addWidget(m_area);
    column->addSpacing(kButtonGap);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(panelButton(QStringLiteral("signatureCancel"), getLocalizedLabel(QStringLiteral("cancel")),
                               QColor::fromRgba(0xFF8E8E93), [this] { reject(); }, m_card));
    row->addWidget(panelButton(QStringLiteral("signatureClear"), QStringLiteral("지우기"),
                               QColor::fromRgba(0xFFE57373), [this] { clearPad(); }, m_card));
    // Signing on a phone has no counterpart here; the button is shown without an action.
    row->addWidget(panelButton(QStringLiteral("signatureMobile"), QStringLiteral("모바일 서명"),
                               QColor::fromRgba(0xFF9E9E9E), {}, m_card));
    row->addWidget(panelButton(QStringLiteral("signatureSave"), getLocalizedLabel(QStringLiteral("save_label")),
                               QColor::fromRgba(0xFF000F1F), [this] { save(); }, m_card));
    column->addLayout(row);

    if (svgHolder && svgHolder->value()) {
        m_preview = new SignatureSvgView(svgHolder, m_card);
        column->addWidget(m_preview, 0, Qt::AlignRight);
    }
    const QWidget* over = parent ? parent->window() : nullptr;
    fitInto(over ? over->size() : QSize(1280, 960));
}

SignaturePanel::~SignaturePanel() = default;

// For a window of 1280 by 960 without preview, 74 pixels go to gap, buttons and padding, which
// leaves 838 for the area. A ratio of 2 gives 480 by 240; a ratio of 0.5 would need a height of
// 960, so the area is narrowed to 419 by 838 and the card to 451.
void SignaturePanel::fitInto(const QSize& windowSize) {
    // The card is 512 wide, narrower when the window is; a flat item gives a flat area, and a tall
    // one is narrowed until the whole card fits the window's height.
    const int margin = 24;
    const int below = kButtonGap + 32 + (m_preview ? kPreviewSize.height() : 0) + 2 * kCardPadding;
    int cardWidth = std::min(kCardWidth, windowSize.width() - 2 * margin);
    int areaWidth = cardWidth - 2 * kCardPadding;
    const int maxAreaHeight = std::max(40, windowSize.height() - 2 * margin - below);
    if (areaWidth / m_aspectRatio > maxAreaHeight)
        areaWidth = int(maxAreaHeight * m_aspectRatio);
    areaWidth = std::max(areaWidth, 120);
    cardWidth = areaWidth + 2 * kCardPadding;
    // A very flat ratio such as 1000 rounds 0.48 down to 0; the floor of 1 keeps the area from
    // vanishing.
    const int areaHeight = std::max(1, int(std::lround(areaWidth / m_aspectRatio)));
    m_area->setFixedSize(areaWidth, areaHeight);
    m_card->setFixedWidth(cardWidth);
    m_card->adjustSize();
    adjustSize();
}

// m_card is null until the constructor has built it, so an early resize leaves the mask alone. The
// card is a direct child, so its geometry is already in window coordinates.
void SignaturePanel::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!m_card)
        return;
    // Without a compositing window manager a translucent window's corners come out black: the
    // window is cut to the card's rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_card->geometry()), 16, 16);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// Empties the holders immediately, not on save, so cancelling afterwards does not bring the old
// signature back.
void SignaturePanel::clearPad() {
    m_padControl->resetDrawing();
    if (m_svgHolder)
        m_svgHolder->setValue(std::nullopt);
    if (m_imageHolder)
        m_imageHolder->setValue(std::nullopt);
    if (m_fitImageHolder)
        m_fitImageHolder->setValue(std::nullopt);
}

// An export that fails gives nullopt, which empties its holder, so an old picture is not left
// beside the new SVG text.
void SignaturePanel::save() {
    const std::optional<QString> svg = m_padControl->toSvg();
    // Nothing drawn keeps the signature the item had; only "지우기" takes it away.
    if (!svg) {
        accept();
        return;
    }
    if (m_svgHolder)
        m_svgHolder->setValue(svg);
    if (m_imageHolder)
        m_imageHolder->setValue(sinature_pannel::exportWhitePng(*m_padControl));
    if (m_fitImageHolder)
        m_fitImageHolder->setValue(sinature_pannel::exportFittedPng(*m_padControl));
    accept();
}
