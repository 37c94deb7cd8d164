/*
 * Holds the state and rules behind an article's detail page, apart from drawing. initState()
 * builds the zoom animation and then fills the content; later changes of text size or zoom emit
 * redraw until the state is disposed. The rendering rules turn a parsed paragraph into styled
 * spans for the document renderer, and the address rules decide which links and attachments may be
 * opened. Viewers and messages go through a replaceable host object.
 */
#include "views/mobile_main/announcement/detail_page_state.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_gumbo_tree.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_url_opener.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/mobile_main/pdf_viewer.h"

#include <QEasingCurve>
#include <QUrl>
#include <QVariantAnimation>

#include <gumbo.h>

#include <limits>

using Json = nlohmann::ordered_json;

namespace {

VopaDetailHost* g_host = nullptr;

QString gumboText(const GumboNode* n) { return QString::fromStdString(vopaGumboText(n)); }

// Nothing is returned when the attribute is missing or the node is not an element, while an
// attribute without a value gives an empty string. The type check must come first because the
// element data shares its memory with other node kinds.
std::optional<QString> gumboAttr(const GumboNode* n, const char* name) {
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)
        return std::nullopt;
    if (const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name))
        return QString::fromUtf8(a->value);
    return std::nullopt;
}

// Blends the matrices entry by entry: t of 0 gives a, 1 gives b, and a scale going from 1 to 2
// stands at 1.5 halfway.
QTransform lerp(const QTransform& a, const QTransform& b, double t) {
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return QTransform(m(a.m11(), b.m11()), m(a.m12(), b.m12()), m(a.m13(), b.m13()), m(a.m21(), b.m21()),
                      m(a.m22(), b.m22()), m(a.m23(), b.m23()), m(a.m31(), b.m31()), m(a.m32(), b.m32()),
                      m(a.m33(), b.m33()));
}

} // namespace

// ---- host ----

void VopaDetailHost::showMedia(QWidget* context, QList<Json> items, int index) {
    openMediaViewer(context, std::move(items), index);
}

void VopaDetailHost::showPdf(QWidget* context, ZorvDownloadReply reply, Json information) {
    pdf_viewer::push(context, std::move(reply), std::move(information));
}

void VopaDetailHost::showSnack(QWidget* context, const QString& text) { showVopaSnackMessage(context, text); }

VopaDetailHost& VopaDetailHost::instance() {
    static VopaDetailHost own;
    // An installed host takes precedence over the built-in one.
    return g_host ? *g_host : own;
}

// The pointer is not owned, so the host must stay alive while it is installed. Null brings back
// the built-in host.
void VopaDetailHost::install(VopaDetailHost* host) { g_host = host; }

// ---- shared rules ----

bool detailBlank(const QString& text) { return text.trimmed().isEmpty(); }

// Every entry ends with a line break, the last one too: " a " and "b" give "a", a break, "b" and a
// break. A blank entry becomes an empty line.
QString detailParagraphText(const QStringList& texts) {
    QString out;
    for (const QString& t : texts)
        out += t.trimmed() + QLatin1Char('\n');
    return out;
}

// The lists are filtered independently. Removing a name does not remove the address at the same
// index.
void detailLinkFilters(QStringList& names, QStringList& urls) {
    names.removeIf([](const QString& n) { return n.contains(QStringLiteral("[ 바로보기 ]")); });
    urls.removeIf([](const QString& u) { return u.contains(QLatin1String("javascript")); });
}

QString detailCompleted(const QString& siteHome, const QString& src) {
    // The parts are simply joined, with no slash added, so one of them has to bring it.
    return isCompletedUrl(src) ? src : siteHome + src;
}

QString detailStripBrackets(const QString& text) { return checkUrl(text); }

// ---- state ----

VopaDetailPageState::VopaDetailPageState(QObject* parent) : QObject(parent) {}

VopaDetailPageState::~VopaDetailPageState() { dispose(); }

void VopaDetailPageState::initState() {
    scaleGesturesOn = vopaIsPhonePlatform();
    zoomController = new QVariantAnimation(this);
    zoomController->setDuration(300);
    zoomController->setStartValue(0.0);
    zoomController->setEndValue(1.0);
    // The ease-out curve of the zoom: cubic (0, 0) (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    zoomController->setEasingCurve(curve);
    connect(zoomController, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The animation runs from 0 to 1 and this blends the matrix between the two ends set by
        // animateTo(). Zooming in enables scale gestures; zooming back disables them again except
        // on phones, where they stay on.
        transformation = lerp(m_from, m_to, v.toDouble());
        if (m_zoomingIn)
            scaleGesturesOn = true;
        else if (!vopaIsPhonePlatform())
            scaleGesturesOn = false;
        setState();
    });
    // Comes last, so the zoom controller is already in place when the content is filled.
    fillContent();
}

void VopaDetailPageState::dispose() {
    // The destructor calls this again after an explicit dispose, so a second call must do nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    if (zoomController)
        zoomController->stop();
}

void VopaDetailPageState::setState() {
    // Late callbacks may still arrive here after disposal; they no longer cause a redraw.
    if (!m_disposed)
        emit redraw();
}

void VopaDetailPageState::smallerText() {
    const double next = fontOffset - 1.5;
    // Steps that would reach -10 or less are refused. Starting from 0 the smallest offset is -9,
    // since the next step would be -10.5.
    if (next > -10)
        fontOffset = next;
    if (logsTextSize())
        zorvDebugPrint(QString::number(fontOffset));
    setState();
}

void VopaDetailPageState::largerText() {
    // The mirror of the smaller-text guard: +10 or more is refused.
    const double next = fontOffset + 1.5;
    if (next < 10)
        fontOffset = next;
    if (logsTextSize())
        zorvDebugPrint(QString::number(fontOffset));
    setState();
}

bool VopaDetailPageState::openLink() { return openWebAddress(linkTarget()); }

QList<Json> VopaDetailPageState::viewerItems(const QStringList& images) const {
    QList<Json> items;
    for (qsizetype i = 0; i < images.size(); ++i) {
        Json item = Json::object();
        item["index"] = int(i);
        item["file"] = images.at(i).toStdString();
        // The key is present with a null value or absent altogether, depending on the page class.
        if (viewerCachedFile())
            item["cachedfile"] = nullptr;
        item["time"] = "";
        items << item;
    }
    return items;
}

void VopaDetailPageState::onTap_showImages(const QStringList& images, int index) {
    VopaDetailHost::instance().showMedia(context, viewerItems(images), index);
}

void VopaDetailPageState::onTap_showImage(const QString& address) {
    // The address as it is, in the class's map form.
    VopaDetailHost::instance().showMedia(context, VopaDetailPageState::viewerItems({address}), 0);
}

// The content list may hold addresses as written in the article while the drawn ones are
// completed, so both forms are compared. The first match wins for a repeated image, and -1 means
// the image is not in the list.
int VopaDetailPageState::imageIndex(const QString& drawnAddress) const {
    for (qsizetype i = 0; i < contentImages.size(); ++i)
        if (completedImage(contentImages.at(i)) == drawnAddress || contentImages.at(i) == drawnAddress)
            return int(i);
    return -1;
}

void VopaDetailPageState::openDrawnImage(const QString& drawnAddress) {
    const int index = imageIndex(drawnAddress);
    // A picture outside the content list is shown alone; a listed one opens the whole series at
    // its place.
    if (index < 0)
        onTap_showImage(drawnAddress);
    else
        onTap_showImages(contentImages, index);
}

void VopaDetailPageState::animateTo(const QTransform& target, bool zoomingIn) {
    // Starts from what is shown now, even in the middle of a running animation, so the picture
    // does not jump.
    m_from = transformation;
    m_to = target;
    m_zoomingIn = zoomingIn;
    if (!zoomController)
        return;
    // A new animation replaces the running one and starts from 0.
    zoomController->stop();
    zoomController->setCurrentTime(0);
    zoomController->start();
}

void VopaDetailPageState::onDoubleTapDownView(QPointF p) {
    if (zoomed) {
        // A second double tap zooms back, because a call without an end matrix always returns to
        // the normal view.
        onInteractionEnd(std::nullopt);
        return;
    }
    // Twice the size around p, after what the page area already shows.
    const QTransform target = QTransform::fromTranslate(-p.x(), -p.y()) * QTransform::fromScale(2, 2) *
                              QTransform::fromTranslate(p.x(), p.y()) * transformation;
    zoomed = true;
    animateTo(target, true);
}

void VopaDetailPageState::onInteractionEnd(std::optional<QTransform> end) {
    if (end) {
        transformation = *end;
        // A gesture that ends at a scale of 1.3 or more keeps its view. Anything smaller, such as
        // 1.2, glides back to the identity matrix.
        if (transformation.m11() >= 1.3)
            return;
    }
    zoomed = false;
    animateTo(QTransform(), false);
}

void VopaDetailPageState::setTransformation(const QTransform& matrix) {
    transformation = matrix;
    setState();
}

// ---- rendering rules ----

QHash<QString, QString> VopaDetailPageState::_parseInlineStyles(const QString& style) {
    QHash<QString, QString> out;
    if (style.isEmpty())
        return out;
    for (const QString& part : style.split(QLatin1Char(';'))) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        // Just parts with exactly one colon are kept, so a value that contains a colon itself is
        // dropped. A property given twice keeps the later value. Names are not lowercased, so
        // lookups need the spelling used in the article.
        if (pieces.size() == 2)
            out.insert(pieces.at(0).trimmed(), pieces.at(1).trimmed());
    }
    return out;
}

QColor VopaDetailPageState::_parseColor(const QString& text) {
    if (!text.startsWith(QLatin1Char('#')))
        return QColor::fromRgba(0xFF000000);
    const QString digits = text.mid(1);
    // 32-bit arithmetic: more than eight digits is no colour value at all.
    bool ok = false;
    const qulonglong n = digits.size() <= 8 ? digits.toULongLong(&ok, 16) : 0;
    // The number conversion would accept a sign or a 0x prefix, which are not part of a colour, so
    // they are refused here and give black.
    if (!ok || digits.contains(QLatin1Char('x'), Qt::CaseInsensitive) || digits.startsWith(QLatin1Char('+')) ||
        digits.startsWith(QLatin1Char('-')))
        return QColor::fromRgba(0xFF000000);
    // Adds full opacity to six digits: #FF0000 becomes 0xFFFF0000.
    const quint32 value = quint32(0xFF000000u + quint32(n));
    return QColor::fromRgba(value);
}

std::optional<double> VopaDetailPageState::styleSize(const QHash<QString, QString>& styles) {
    const auto it = styles.constFind(QStringLiteral("font-size"));
    if (it == styles.constEnd())
        return std::nullopt;
    QString text = *it;
    // "14pt" gives 14, and a bare number is taken as it is. Any other unit, such as "14px", fails
    // the conversion, and the caller uses its default.
    text.remove(QStringLiteral("pt"));
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

DetailParagraph VopaDetailPageState::paragraphRule(const GumboInternalNode* p) const {
    const QHash<QString, QString> styles = _parseInlineStyles(gumboAttr(p, "style").value_or(QString()));
    DetailParagraph out;
    double size = styleSize(styles).value_or(12);
    // The minimum applies before the reader's offset is added. A paragraph of 10pt with an offset
    // of 3 becomes 12 and then 15.
    if (size < 12)
        size = 12;
    out.size = size + fontOffset;
    out.color = _parseColor(styles.value(QStringLiteral("color"), QStringLiteral("#000000")));
    out.spans = _parseHtmlToTextSpans(p, 12 + fontOffset);
    return out;
}

QList<DetailSpan> VopaDetailPageState::_parseHtmlToTextSpans(const GumboInternalNode* node, double floor) const {
    QList<DetailSpan> out;
    if (!node || (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE))
        return out;
    // Other elements are looked through: their content joins the spans in order, at any depth.
    vopaGumboWalk(node, [&](const GumboNode* child, int depth) {
        // The node handed in is only the frame; its own style is handled by paragraphRule().
        if (depth == 0)
            return VopaGumboStep::descend;
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA) {
            DetailSpan s;
            s.text = QString::fromUtf8(child->v.text.text);
            out << s;
            return VopaGumboStep::skip;
        }
        if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE)
            return VopaGumboStep::skip; // comments
        const GumboTag tag = child->v.element.tag;
        if (tag == GUMBO_TAG_SPAN) {
            const QHash<QString, QString> styles = _parseInlineStyles(gumboAttr(child, "style").value_or(QString()));
            DetailSpan s;
            s.kind = DetailSpan::Kind::styled;
            // A styled span is taken as one piece with all the text inside it. The walk does not
            // enter it, so styles of elements nested in it are not read.
            s.text = gumboText(child);
            if (nfcSpans())
                s.text = s.text.normalized(QString::NormalizationForm_C);
            s.color = _parseColor(styles.value(QStringLiteral("color"), QStringLiteral("#000000")));
            const bool bold = styles.value(QStringLiteral("font-weight")) == QLatin1String("bold");
            s.weight = bold ? 700 : 400;
            double size = styleSize(styles).value_or(floor);
            // Bold text has its own minimum. With a floor of 12 and a factor of 1.5, a bold span
            // without a size gets 18, while one of 20pt keeps 20.
            const double least = bold ? floor * boldFactor() : floor;
            if (size < least)
                size = least;
            s.size = size;
            out << s;
        } else if (tag == GUMBO_TAG_A) {
            DetailSpan s;
            s.kind = DetailSpan::Kind::link;
            s.text = gumboText(child);
            s.href = gumboAttr(child, "href").value_or(QString());
            out << s;
        } else if (tag == GUMBO_TAG_IMG) {
            const std::optional<QString> src = gumboAttr(child, "src");
            if (!src)
                return VopaGumboStep::skip; // an image without an address is left out
            DetailSpan s;
            s.kind = DetailSpan::Kind::image;
            s.image = inlineImageAddress(*src);
            out << s;
        } else {
            // The element itself adds nothing, but its children are visited next, so text inside
            // other tags is not lost.
            return VopaGumboStep::descend;
        }
        return VopaGumboStep::skip;
    });
    return out;
}

// ---- addresses ----

bool VopaDetailPageState::openWebAddress(const QString& address) {
    // Parsing percent-encodes blanks, quotes and braces; the scheme decides whether it opens.
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // A missing host is refused along with other schemes, so script, file and relative addresses
    // never reach the opener.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        zorvDebugPrint(QStringLiteral("address not opened: only http and https addresses are opened"));
        return false;
    }
    return VopaUrlOpener::instance().openWebAddress(url);
}

std::optional<QString> VopaDetailPageState::siteAddress(const QString& entry) const {
    // The entry is appended as plain text, so one that starts with a dot or an at sign could
    // change the host. The joined address is therefore parsed again, and scheme, host and port
    // must equal those of the home address, with no user information.
    const QString joined = siteHome + entry;
    const QUrl home(siteHome), url(joined, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().compare(home.scheme(), Qt::CaseInsensitive) != 0 ||
        url.host().compare(home.host(), Qt::CaseInsensitive) != 0 || url.port() != home.port() ||
        !url.userInfo().isEmpty()) {
        zorvDebugPrint(QStringLiteral("attachment address refused: it leaves the school site"));
        return std::nullopt;
    }
    return joined;
}

QString VopaDetailPageState::extensionOf(const QString& text) {
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // "Plan.PDF" gives "pdf". Text without a dot is returned whole in lower case, and a trailing
    // dot gives an empty string.
    return (dot < 0 ? text : text.mid(dot + 1)).toLower();
}
