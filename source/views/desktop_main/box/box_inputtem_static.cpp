/*
 * Shows one form item of a page as a control and lets the user fill it in. build() derives font,
 * geometry and flags from the shared record, then fits child widgets or painted text to the item's
 * type; paintEvent draws what has no widget of its own. Typing, a tick and a cleared date are
 * written straight into the record, while a chosen date or list entry goes to the store as a
 * changed copy. Groups contain further controls of this class. Signatures pass through a holder
 * whose change signal starts an asynchronous drawing, and a generation number discards outdated
 * results.
 */
#include "views/desktop_main/box/box_inputtem_static.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/constants/colors.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/dynamic_formatting_form.h"
#include "views/desktop_main/box/sinature_pannel.h"
#include "views/mobile_main/calendar_events_example.h"
#include "vopa_provider_tree.h"

#include <QAbstractItemView>
#include <QCache>
#include <QComboBox>
#include <QDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <QCoroTask>

#include <bit>
#include <cmath>

using Json = nlohmann::ordered_json;

// ---- phone numbers

BoxEditValue KoreanPhoneNumberFormatter::formatEditUpdate(const BoxEditValue&, const BoxEditValue& newValue) {
    // Old punctuation is removed first, so the separators are placed afresh for the new length on
    // each edit. The cursor goes to the end, because the characters before its former position may
    // have shifted.
    static const QRegularExpression notDialable(QStringLiteral("[^\\d+]"));
    QString digits = newValue.text;
    digits.remove(notDialable);
    const QString formatted = _formatPhoneNumber(digits);
    return {formatted, int(formatted.size())};
}

// Chooses the grouping by prefix and length; the input is expected to hold digits and plus signs
// only. A leading plus goes to the international form.
QString KoreanPhoneNumberFormatter::_formatPhoneNumber(const QString& text) {
    if (text.startsWith(QLatin1Char('+')))
        return _formatInternationalPhoneNumber(text);
    const qsizetype n = text.size();
    const QChar hyphen = QLatin1Char('-');
    // The two digit area code is grouped while it is being typed: 02123 becomes 02-123, 021234567
    // becomes 02-123-4567, and from ten digits on the middle group takes four, as in 02-1234-5678.
    if (text.startsWith(QLatin1String("02"))) {
        if (n <= 2)
            return text;
        if (n <= 5)
            return text.left(2) + hyphen + text.mid(2);
        if (n <= 9)
            return text.left(2) + hyphen + text.mid(2, 3) + hyphen + text.mid(5);
        return text.left(2) + hyphen + text.mid(2, 4) + hyphen + text.mid(6);
    }
    // Other numbers are grouped only when complete: 0311234567 becomes 031-123-4567 and
    // 01012345678 becomes 010-1234-5678. With any other length the digits stay plain, so the
    // hyphens vanish again at twelve.
    if (n == 10)
        return text.left(3) + hyphen + text.mid(3, 3) + hyphen + text.mid(6);
    if (n == 11)
        return text.left(3) + hyphen + text.mid(3, 4) + hyphen + text.mid(7);
    return text;
}

// Groups only numbers that begin with 82 and go on after it; others come back as they were. The
// digits after the plus decide the form: 8210 gives +82 10, 82101234 gives +82 10-1234, and
// 821012345678 gives +82 10-1234-5678.
QString KoreanPhoneNumberFormatter::_formatInternationalPhoneNumber(const QString& text) {
    const QString d = text.mid(1);
    const qsizetype m = d.size();
    const QString plus = QStringLiteral("+");
    if (!d.startsWith(QLatin1String("82")) || m <= 2)
        return plus + d;
    if (m <= 4)
        return plus + d.left(2) + QLatin1Char(' ') + d.mid(2);
    if (m <= 8)
        return plus + d.left(2) + QLatin1Char(' ') + d.mid(2, 2) + QLatin1Char('-') + d.mid(4);
    return plus + d.left(2) + QLatin1Char(' ') + d.mid(2, 2) + QLatin1Char('-') + d.mid(4, 4) + QLatin1Char('-') +
           d.mid(8);
}

namespace {

constexpr QRgb kBlue = 0xFF6EA9E6;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGrey = 0xFF858585;

// Keeps the longest leading part of the text that the pattern (anchored at the start) matches.
BoxInputFormatter allowFilter(const QString& pattern) {
    return [re = QRegularExpression(pattern)](const BoxEditValue& oldValue, const BoxEditValue& newValue) {
        // A pattern that does not match captures nothing, so the whole text is dropped in that
        // case.
        const QString kept = re.match(newValue.text).captured(0);
        if (kept == newValue.text)
            return newValue;
        // What was typed is dropped where the text stops matching; the cursor stays where it was.
        return BoxEditValue{kept, int(std::min<qsizetype>(oldValue.cursor, kept.size()))};
    };
}

// The content alignment places the whole text or widget inside the box, while the text alignment
// sets the lines within an input field. They can differ: TOP_CENTER centres painted content but
// aligns typed text to the left.
struct Placement {
    Qt::Alignment content;
    Qt::Alignment text;
};

Placement placementOf(const QString& align) {
    static const QHash<QString, Placement> table{
        {QStringLiteral("CENTER"), {Qt::AlignCenter, Qt::AlignHCenter}},
        {QStringLiteral("CENTER_LEFT"), {Qt::AlignVCenter | Qt::AlignLeft, Qt::AlignLeft}},
        {QStringLiteral("CENTER_RIGHT"), {Qt::AlignVCenter | Qt::AlignRight, Qt::AlignRight}},
        {QStringLiteral("TOP_CENTER"), {Qt::AlignTop | Qt::AlignHCenter, Qt::AlignLeft}},
        {QStringLiteral("TOP_LEFT"), {Qt::AlignTop | Qt::AlignLeft, Qt::AlignLeft}},
        {QStringLiteral("TOP_RIGHT"), {Qt::AlignTop | Qt::AlignRight, Qt::AlignRight}},
        {QStringLiteral("BOTTOM_CENTER"), {Qt::AlignBottom | Qt::AlignHCenter, Qt::AlignHCenter}},
        {QStringLiteral("BOTTOM_LEFT"), {Qt::AlignBottom | Qt::AlignLeft, Qt::AlignLeft}},
        {QStringLiteral("BOTTOM_RIGHT"), {Qt::AlignBottom | Qt::AlignRight, Qt::AlignRight}},
    };
    // An unknown or empty alignment is treated as centred.
    return table.value(align, Placement{Qt::AlignCenter, Qt::AlignHCenter});
}

// Gives the plain text of a JSON value: null becomes empty, a string loses its quotes, and the
// rest is written as compact JSON, so true reads "true" and 12 reads "12". Non-ASCII characters
// are kept instead of being escaped.
QString textFormOf(const Json& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false));
}

QFont valueFont(double pixels) {
    // Pixel sizes are whole numbers of at least 1, so 28.8 becomes 29 and a tiny scale still
    // yields a valid font.
    QFont font = vopaFont(std::max(1, int(std::lround(pixels))), 400);
    return font;
}

// The height of the text laid out at the font within the width, wrapping at words or anywhere.
double laidOutHeight(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set on each line before its height is read, since it decides how
        // much text the line takes.
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The standard date-time text, or several forms it is met in.
std::optional<QDateTime> parseDateValue(const QString& text) {
    // The first form is the one _updateDate writes. These forms carry no zone and are read as
    // local time.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return t;
    }
    // ISO text may carry a zone, so its result is converted to local time. The second attempt is
    // for text with a space where the standard has a T.
    QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!iso.isValid())
        iso = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
    if (iso.isValid())
        return iso.toLocalTime();
    return std::nullopt;
}

// The parameters are taken by value, so the coroutine holds its own guarded pointer, and a choice
// made after the control is gone has no effect.
QCoro::Task<void> runDateChoice(QPointer<BoxInputItem_static> control, QDateTime day) {
    if (control)
        control->_updateDate(day);
    co_return;
}

// The bottom sheet of the date items: as wide as the window, 480 high at most.
class DateSheet : public QDialog {
public:
    DateSheet(QWidget* window, QWidget* content) : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog) {
        setObjectName(QStringLiteral("boxDateSheet"));
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        setAutoFillBackground(true);
        if (window) {
            const QRect area = window->window()->geometry();
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. For a window at
            // top 100 with height 900, bottom is 999 and the sheet starts at 999 - 480 + 1 = 520,
            // ending flush with the window.
            const int h = std::min(480, area.height());
            setGeometry(area.left(), area.bottom() - h + 1, area.width(), h);
        } else {
            resize(480, 480);
        }
    }
};


// The outline of a control's box: its rect inset by half the border, square or with round corners.
struct BoxOutline {
    QSize size;
    double borderWidth = 0;
    bool square = true;
    double radius = 0;

    QPainterPath path() const {
        // Half the border width on each side keeps a stroke of that width, centred on the path,
        // fully inside the widget.
        const QRectF box = QRectF(QPointF(), QSizeF(size)).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
        QPainterPath shape;
        if (square)
            shape.addRect(box);
        else
            shape.addRoundedRect(box, radius, radius);
        return shape;
    }
};

// The outlines filled, by size and colour, for the controls of the process (the UI thread's).
QCache<QString, QImage>& boxOutlineFills() {
    // The cost of an entry is counted in KiB, so the limit of 8 * 1024 amounts to 8 MiB of
    // pictures. The cache owns them and deletes the ones it evicts.
    static QCache<QString, QImage> cache(8 * 1024);
    return cache;
}

// Fills the outline as the painter would in place, from a picture kept per size and colour: every
// control is painted anew over each page, and the raster engine hands each antialiased fill this
// large to its thread pool. The picture is copied at a whole device pixel, so its pixels are those
// drawn in place; painters that do more than scale by the screen's density and move by whole
// pixels draw in place. (The border is stroked in place: through a picture its antialiased edge
// came out a step off.)
void fillOutline(QPainter& p, const BoxOutline& outline, const QColor& fill) {
    // Controls that are not editable, and groups, get a transparent fill and leave here without
    // touching the cache.
    if (fill.alpha() == 0)
        return;
    const auto draw = [&](QPainter& on) {
        on.setRenderHint(QPainter::Antialiasing);
        on.fillPath(outline.path(), fill);
    };
    const QTransform t = p.deviceTransform();
    const double dpr = t.m11();
    const QSizeF device = QSizeF(outline.size) * dpr;
    const auto whole = [](double v) { return v == std::floor(v); };
    // The picture may stand in for direct painting only at one equal positive scale, a whole pixel
    // offset and a whole device size, with full opacity and normal blending. If one of these
    // fails, copying could resample or blend differently, so the outline is painted directly.
    const bool plain = t.type() <= QTransform::TxScale && dpr > 0 && t.m22() == dpr && whole(t.dx()) &&
                       whole(t.dy()) && whole(device.width()) && whole(device.height()) && !device.isEmpty() &&
                       p.opacity() == 1.0 && p.compositionMode() == QPainter::CompositionMode_SourceOver;
    // The values' bits, not their text.
    const double values[] = {device.width(), device.height(), dpr, outline.borderWidth,
                             outline.square ? 0 : outline.radius};
    QString key;
    // Five doubles of 8 bytes make 20 characters of 16 bits, and the colour adds 2, so 22 are
    // reserved.
    key.reserve(int(sizeof(values)) / 2 + 2);
    for (const double v : values) {
        const auto bits = std::bit_cast<quint64>(v);
        // Each 64 bit pattern is cut into four 16 bit characters. The key is only compared and
        // hashed, so it need not be valid text.
        for (int i = 0; i < 4; ++i)
            key += QChar(char16_t(bits >> (16 * i)));
    }
    key += QChar(char16_t(fill.rgba()));
    key += QChar(char16_t(fill.rgba() >> 16));
    QCache<QString, QImage>& cache = boxOutlineFills();
    const QImage* picture = plain ? cache.object(key) : nullptr;
    if (plain && !picture) {
        auto* made = new QImage(device.toSize(), QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter below works in logical units, and the same path serves
        // for the picture and for direct painting.
        made->setDevicePixelRatio(dpr);
        made->fill(Qt::transparent);
        {
            // The inner scope ends the painter before the picture is handed to the cache, which
            // may delete it at once.
            QPainter on(made);
            draw(on);
        }
        // None when larger than the whole cache.
        picture = cache.insert(key, made, std::max<qsizetype>(1, made->sizeInBytes() / 1024)) ? made : nullptr;
    }
    if (picture) {
        p.drawImage(QPointF(0, 0), *picture);
        return;
    }
    // Saving and restoring keeps the changed render hint from leaking into the caller's painter.
    p.save();
    draw(p);
    p.restore();
}

} // namespace

// ---- the control

BoxInputItem_static::BoxInputItem_static(MovableBoxDataPtr boxData, double scaleRatio, QPointF pdfOffset,
                                         QSizeF canvasSize, bool isEditable, bool isResponseEditMode,
                                         bool isReviewMode, int approvalOrder, QWidget* parent,
                                         BOX_INTERFACE_PROVIDER* store)
    : QWidget(parent), m_boxData(std::move(boxData)), m_scaleRatio(scaleRatio), m_pdfOffset(pdfOffset),
      m_canvasSize(canvasSize), m_isEditable(isEditable), m_isResponseEditMode(isResponseEditMode),
      m_isReviewMode(isReviewMode), m_approvalOrder(approvalOrder), m_store(store),
      m_calendarDay(QDateTime::currentDateTime()) {
    setObjectName(QStringLiteral("boxInputItem"));
    // Falls back from the given store to the provider tree's, then to the global instance.
    if (!m_store) {
        const VopaProviderTree* tree = VopaProviderTree::of(parent);
        m_store = tree ? &tree->box() : &BOX_INTERFACE_INSTANCE;
    }
    // The holders are children of the control and live as long as it does. The drawing is
    // connected before build(), so that a value set by buildSignature is already followed.
    m_signatureSvg = new VopaTextHolder(this);
    m_signatureImage = new VopaBytesHolder(this);
    m_signatureFitImage = new VopaBytesHolder(this);
    connect(m_signatureSvg, &VopaChangeNotifier::changed, this, &BoxInputItem_static::followSignature);
    build();
}

BoxInputItem_static::~BoxInputItem_static() = default;

BOX_INTERFACE_PROVIDER& BoxInputItem_static::store() const { return m_store ? *m_store : BOX_INTERFACE_INSTANCE; }

bool BoxInputItem_static::isTypeOneOf(std::initializer_list<const char*> types) const {
    for (const char* t : types)
        if (m_boxData->type == QLatin1String(t))
            return true;
    return false;
}

// Takes over another shared record and rebuilds around it. A null record is ignored, because the
// rest of the class dereferences m_boxData without checking.
void BoxInputItem_static::setBoxData(MovableBoxDataPtr boxData) {
    if (!boxData)
        return;
    m_boxData = std::move(boxData);
    build();
}

// Has to run after a change to the record that affects how the control looks. It sets the flags
// and the geometry first, since the builders it calls afterwards depend on them.
void BoxInputItem_static::build() {
    MovableBoxData& item = *m_boxData;
    // At scale 1.5 and font scale 1 this gives 12 * 1.5 * 1.6 = 28.8 pixels.
    m_fontSize = 12 * m_scaleRatio * item.fontscale * 1.6;
    const QString& type = item.type;
    if (type == QLatin1String("checkbox")) {
        m_isGroup = false;
        // The fixed size is written into the shared record itself, so other holders of the record
        // see 36 by 36 as well.
        item.width = 36;
        item.height = 36;
    } else if (type == QLatin1String("radio") || type == QLatin1String("approval")) {
        m_isGroup = true;
    } else if (type != QLatin1String("signature")) {
        m_isGroup = false;
    }
    m_notCheckBox = type != QLatin1String("checkbox");

    // Record positions are in unscaled page units: they are multiplied by the ratio, moved by the
    // page offset and rounded to whole pixels. The geometry has to be final before the next call,
    // because fields, lists and signatures are sized from it.
    setGeometry(QRectF(item.px * m_scaleRatio + m_pdfOffset.x(), item.py * m_scaleRatio + m_pdfOffset.y(),
                       item.width * m_scaleRatio, item.height * m_scaleRatio)
                    .toRect());
    buildDynamicInputItem();
    update();
}

QRectF BoxInputItem_static::contentRect() const { return QRectF(rect()); }

// Resets what the previous build left behind, removes the child widgets that do not belong to the
// current type, and then builds that type's content. Widgets of a matching type stay, so a refresh
// does not disturb them.
void BoxInputItem_static::buildDynamicInputItem() {
    MovableBoxData& item = *m_boxData;
    m_shownText.clear();
    m_showCalendarRow = false;
    m_hideContent = false;
    const bool filled = item.isFilled();
    const bool textKind = isTypeOneOf({"text", "number", "phone"});
    if (!textKind)
        dropField();
    if (item.type != QLatin1String("list"))
        dropList();
    if (!isTypeOneOf({"radio", "approval"}))
        dropChildren();

    if (textKind) {
        if (m_isReviewMode && !filled) {
            // In review mode an empty field shows neither a widget nor a hint. The other types
            // handle emptiness in the same spirit through m_hideContent.
            dropField();
            m_hideContent = true;
        } else {
            buildTextField();
        }
    } else if (item.type == QLatin1String("format")) {
        if (m_isReviewMode && !filled)
            m_hideContent = true;
        else
            m_shownText = item.value.is_null() ? _generateFormattedString(item) : textFormOf(item.value);
    } else if (item.type == QLatin1String("date")) {
        if (!item.value.is_null()) {
            const std::optional<QDateTime> t = parseDateValue(textFormOf(item.value));
            // A value that cannot be read as a date is shown as three dots, while the stored value
            // stays untouched.
            m_shownText = t ? QStringLiteral("%1년 %2월 %3일").arg(t->date().year()).arg(t->date().month()).arg(t->date().day())
                            : QStringLiteral("...");
        } else if (m_isReviewMode) {
            m_hideContent = true;
        } else {
            // Without a value the row with icon and label is painted. The label needs an editable
            // or response mode, the icon an editable control only.
            m_showCalendarRow = true;
            if (m_isEditable || m_isResponseEditMode)
                m_shownText = (item.bnecessity ? QStringLiteral("*") : QString()) + item.name;
        }
    } else if (item.type == QLatin1String("list")) {
        buildList();
    } else if (item.type == QLatin1String("radio") || item.type == QLatin1String("approval")) {
        buildGroup();
    } else if (item.type == QLatin1String("signature")) {
        buildSignature();
    }
}

// ---- decoration

QColor BoxInputItem_static::fillColor() const {
    // A group paints no background or frame of its own; its children bring theirs.
    if (!m_isEditable || m_isGroup)
        return Qt::transparent;
    QColor c = m_boxData->color;
    // The record's own alpha is scaled and not replaced, so a half transparent colour ends up at
    // 0.1.
    c.setAlphaF(c.alphaF() * 0.2f);
    return c;
}

QColor BoxInputItem_static::borderColor() const {
    if (!m_isEditable || m_isGroup)
        return Qt::transparent;
    QColor c;
    // Being filled takes precedence over being required: a required item changes from red to blue
    // as soon as it has a value.
    if (m_boxData->isFilled()) {
        c = QColor::fromRgba(kBlue);
        c.setAlphaF(0.5f);
    } else if (m_boxData->bnecessity) {
        c = QColor::fromRgba(kRed);
        c.setAlphaF(0.5f);
    } else {
        c = QColor::fromRgba(kGrey);
    }
    return c;
}

double BoxInputItem_static::borderWidth() const {
    // A required item that is still empty gets a heavier frame. The stroke and the inset of the
    // outline both use this width, so they stay in step.
    return (m_boxData->bnecessity && !m_boxData->isFilled()) ? 1.35 * m_scaleRatio : m_scaleRatio;
}

bool BoxInputItem_static::squareCorners() const {
    if (!m_isEditable)
        return true;
    const MovableBoxData& item = *m_boxData;
    // m_notCheckBox is set by build(), so a tick box inside a group keeps its round corners while
    // other children get square ones.
    return item.focus || item.isselected || (item.parentindex >= 0 && m_notCheckBox);
}

// Empty when the item has no limit (below 1) or no input field. The length counts UTF-16 units, as
// the limit check in _onTextChanged does, so a character outside the basic plane counts as two.
QString BoxInputItem_static::counterText() const {
    if (m_boxData->limitcount < 1 || !m_field)
        return {};
    return QStringLiteral("%1/%2").arg(fieldText().size()).arg(m_boxData->limitcount);
}

// Paints in layers: base and tint, then the clipped content, then the counter, and the border last
// so that nothing covers it. Input fields and the list selector are child widgets and draw
// themselves on top.
void BoxInputItem_static::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    const double bw = borderWidth();
    const BoxOutline outline{size(), bw, squareCorners(), 5 * s};

    const bool lightened = isTypeOneOf({"format", "date"});
    const QColor light = m_isEditable ? mixColors(item.color) : QColor(Qt::white);
    // Some types get a base colour first, and the translucent tint from fillColor() then goes over
    // it.
    if (lightened)
        fillOutline(p, outline, light);
    else if (item.type == QLatin1String("list") && !m_isEditable)
        fillOutline(p, outline, Qt::white);
    fillOutline(p, outline, fillColor());

    const Placement place = placementOf(item.align);
    const QRectF inner = QRectF(rect()).adjusted(s, s, -s, -s);
    p.save();
    p.setClipRect(rect());
    if (!m_hideContent) {
        p.setFont(valueFont(m_fontSize));
        if (item.type == QLatin1String("checkbox")) {
            const double mark = 24 * s;
            // The mark area is 24 units plus one on each side. In a box of 36 units, centring
            // leaves (36 - 26) / 2 = 5 on each side; a missing left or right flag, and likewise
            // top or bottom, means centred.
            QRectF markBox(0, 0, mark + 2 * s, mark + 2 * s);
            const QRectF area = QRectF(rect());
            const Qt::Alignment a = place.content;
            markBox.moveLeft(a & Qt::AlignLeft ? 0 : a & Qt::AlignRight ? area.width() - markBox.width()
                                                                        : (area.width() - markBox.width()) / 2);
            markBox.moveTop(a & Qt::AlignTop ? 0 : a & Qt::AlignBottom ? area.height() - markBox.height()
                                                                       : (area.height() - markBox.height()) / 2);
            // Only a true boolean shows the tick; null and other kinds of value count as not
            // ticked.
            if (item.value.is_boolean() && item.value.get<bool>()) {
                const QRectF m = markBox.adjusted(s, s, -s, -s);
                QPainterPath check;
                // The tick's three points are fractions of the mark area, so its shape holds at
                // each scale, and the pen never gets thinner than one pixel.
                check.moveTo(m.left() + m.width() * 0.18, m.top() + m.height() * 0.52);
                check.lineTo(m.left() + m.width() * 0.40, m.top() + m.height() * 0.74);
                check.lineTo(m.left() + m.width() * 0.84, m.top() + m.height() * 0.28);
                p.setPen(QPen(Qt::black, std::max(1.0, 3 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(check);
            }
        } else if (item.type == QLatin1String("signature") && !m_signaturePicture.isNull() && !m_parsing) {
            // The picture holds device pixels, so its size is divided by its ratio to get the
            // logical size for centring: 200 by 80 at ratio 2 takes 100 by 40.
            const QSizeF size = QSizeF(m_signaturePicture.size()) / m_signaturePicture.devicePixelRatio();
            QRectF target(QPointF(), size);
            target.moveCenter(QRectF(rect()).center());
            p.drawImage(target, m_signaturePicture);
        } else if (item.type == QLatin1String("signature") && m_parsing) {
            p.fillRect(inner, Qt::black);
            p.setPen(Qt::white);
            p.setFont(vopaFont(12));
            p.drawText(inner, Qt::AlignCenter, QStringLiteral("parsing data(svg)"));
        } else if (m_showCalendarRow) {
            const double icon = 24 * s;
            const QFontMetricsF fm(p.font());
            const double textWidth = m_shownText.isEmpty() ? 0 : fm.horizontalAdvance(m_shownText);
            const double gap = (m_isEditable && !m_shownText.isEmpty()) ? 4 * s : 0;
            // The row is measured as a whole so that icon and label are aligned together. An icon
            // of 24, a gap of 4 and a label of 50 make 78; in an inner width of 98 the row starts
            // 10 from the left.
            const double rowWidth = (m_isEditable ? icon : 0) + gap + textWidth;
            double x = inner.left() + (inner.width() - rowWidth) / 2;
            if (place.content & Qt::AlignLeft)
                x = inner.left();
            else if (place.content & Qt::AlignRight)
                x = inner.right() - rowWidth;
            if (m_isEditable) {
                // The pixmap size is rounded up to whole units and then drawn into the exact
                // fractional icon size, so it is shrunk and not stretched.
                const QPixmap pix = vopaTintedSvg(QStringLiteral(":/icons/calendar_month.svg"), QColor::fromRgba(kBlue),
                                                  QSize(int(std::ceil(icon)), int(std::ceil(icon))), devicePixelRatioF());
                p.drawPixmap(QRectF(x, inner.center().y() - icon / 2, icon, icon), pix, QRectF(pix.rect()));
                x += icon + gap;
            }
            p.setPen(QColor::fromRgba(item.bnecessity ? kRed : kGrey));
            p.drawText(QRectF(x, inner.top(), inner.right() - x, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       m_shownText);
        } else if (!m_shownText.isEmpty()) {
            p.setPen(Qt::black);
            p.drawText(inner, int(place.content) | Qt::TextWordWrap, m_shownText);
        }
    }
    // Ends the clip and drops the content's font and pen, so the counter and the border set their
    // own.
    p.restore();

    const QString counter = counterText();
    if (!counter.isEmpty()) {
        p.setPen(QColor::fromRgba(kGrey));
        p.setFont(vopaFont(std::max(1, int(std::lround(12 * s)))));
        p.drawText(QRectF(rect()).adjusted(0, 0, -2 * s, 0), Qt::AlignRight | Qt::AlignBottom, counter);
    }
    const QColor border = borderColor();
    if (border.alpha() > 0) {
        p.setPen(QPen(border, bw));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline.path());
    }
}

// ---- taps

void BoxInputItem_static::mousePressEvent(QMouseEvent* event) {
    // A single line field can be lower than the box, so a press beside it but inside the control
    // still puts the focus into it.
    if (m_field && event->button() == Qt::LeftButton)
        m_field->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void BoxInputItem_static::mouseReleaseEvent(QMouseEvent* event) {
    // The release counts only inside the control, so moving off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

// Starts the action of the item's type. A list is absent because its selector handles its own
// clicks, and for radio and approval groups nothing happens here, as the tap belongs to their
// children.
void BoxInputItem_static::tap() {
    if (!m_isEditable || !isVisible())
        return;
    const QString& type = m_boxData->type;
    if (type == QLatin1String("checkbox"))
        toggleCheckbox();
    else if (type == QLatin1String("date"))
        openDateSheet();
    else if (type == QLatin1String("format"))
        openFormatDialog();
    else if (type == QLatin1String("signature"))
        openSignaturePanel();
    else if (m_field)
        m_field->setFocus(Qt::MouseFocusReason);
}

// ---- text, number and phone

QList<BoxInputFormatter> BoxInputItem_static::_getInputFormatters() const {
    // Accepts an optional minus, digits and one decimal part: 1.2.3 is cut to 1.2. Unfinished
    // input such as a lone minus passes, so that typing can go on.
    if (m_boxData->type == QLatin1String("number"))
        return {allowFilter(QStringLiteral("^-?\\d*(\\.\\d*)?"))};
    // The order matters: the filter first cuts the text at the first character it does not accept,
    // then the formatter sets the separators in what is left.
    if (m_boxData->type == QLatin1String("phone"))
        return {allowFilter(QStringLiteral("^[+\\d-]*")), &KoreanPhoneNumberFormatter::formatEditUpdate};
    return {};
}

QString BoxInputItem_static::fieldText() const {
    if (auto* line = qobject_cast<QLineEdit*>(m_field))
        return line->text();
    if (auto* edit = qobject_cast<QTextEdit*>(m_field))
        return edit->toPlainText();
    return {};
}

void BoxInputItem_static::dropField() {
    if (!m_field)
        return;
    // The filter goes first, so that focus events sent while the field is being destroyed do not
    // come back to this control.
    m_field->removeEventFilter(this);
    delete m_field;
    m_field = nullptr;
}

// Creates the input field if needed and brings an existing one up to date with the record. Reusing
// the widget keeps its focus, cursor and selection across refreshes.
void BoxInputItem_static::buildTextField() {
    MovableBoxData& item = *m_boxData;
    // The limit of 64 is compared with the unscaled height, so zooming does not switch a field
    // between one line and several. The two kinds are different widgets, hence the field is
    // dropped when the kind changes.
    const bool multiline = item.type == QLatin1String("text") && item.height >= 64;
    if (m_field && multiline != m_fieldMultiline)
        dropField();
    const Placement place = placementOf(item.align);
    const QColor hintColor = QColor::fromRgba(item.bnecessity ? kRed : kGrey);
    const QString hint = (m_isEditable || m_isResponseEditMode)
                             ? (item.bnecessity ? QStringLiteral("*") : QString()) +
                                   (item.name.isEmpty() ? QStringLiteral("입력...") : item.name)
                             : QString();
    if (!m_field) {
        m_fieldMultiline = multiline;
        if (multiline) {
            auto* edit = new QTextEdit(this);
            edit->setAcceptRichText(false);
            edit->setFrameShape(QFrame::NoFrame);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->document()->setDocumentMargin(0);
            edit->viewport()->setAutoFillBackground(false);
            connect(edit, &QTextEdit::textChanged, this, &BoxInputItem_static::_onTextChanged);
            m_field = edit;
        } else {
            auto* line = new QLineEdit(this);
            line->setFrame(false);
            line->setTextMargins(0, 0, 0, 0);
            connect(line, &QLineEdit::textChanged, this, &BoxInputItem_static::_onTextChanged);
            // Return stores the text as it stands in the field, which the change handler has
            // already formatted.
            connect(line, &QLineEdit::returnPressed, this, [this] { writeFieldValue(fieldText()); });
            m_field = line;
        }
        m_field->setObjectName(QStringLiteral("boxInputField"));
        m_field->setAttribute(Qt::WA_TranslucentBackground);
        m_field->setAutoFillBackground(false);
        m_field->installEventFilter(this);
        m_field->show();
    }
    m_field->setEnabled(m_isEditable);
    m_field->setFont(valueFont(m_fontSize));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::black);
    // A field that cannot be edited is disabled, and without these colours the style would draw
    // its text greyed out.
    pal.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
    pal.setColor(QPalette::PlaceholderText, hintColor);
    pal.setColor(QPalette::Disabled, QPalette::PlaceholderText, hintColor);
    m_field->setPalette(pal);
    Qt::InputMethodHints hints = Qt::ImhMultiLine;
    if (item.type == QLatin1String("number"))
        hints = Qt::ImhFormattedNumbersOnly;
    else if (item.type == QLatin1String("phone"))
        hints = Qt::ImhDialableCharactersOnly;
    m_field->setInputMethodHints(hints);

    // Only string values reach the field; a number or boolean in the record shows as empty.
    const QString shown = item.value.is_string() ? QString::fromStdString(item.value.get<std::string>()) : QString();
    if (auto* line = qobject_cast<QLineEdit*>(m_field)) {
        line->setAlignment((place.text & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        line->setPlaceholderText(hint);
        // The line is no higher than it needs to be and is placed by the content alignment: in a
        // control 40 high, a line of 20 starts at 10 when centred, at 0 for top and at 20 for
        // bottom.
        const int h = std::min(height(), line->sizeHint().height());
        int top = (height() - h) / 2;
        if (place.content & Qt::AlignTop)
            top = 0;
        else if (place.content & Qt::AlignBottom)
            top = height() - h;
        line->setGeometry(0, top, width(), h);
    } else if (auto* edit = qobject_cast<QTextEdit*>(m_field)) {
        edit->setPlaceholderText(hint);
        QTextOption option = edit->document()->defaultTextOption();
        option.setAlignment(place.text & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit->document()->setDefaultTextOption(option);
        edit->setGeometry(rect());
    }
    // Only a text that differs is set, so a refresh leaves the cursor of a field being typed in alone.
    if (fieldText() != shown) {
        // Setting the text emits a change signal; the flag stops _onTextChanged from treating it
        // as typing and writing it back.
        m_applyingEdit = true;
        if (auto* line = qobject_cast<QLineEdit*>(m_field))
            line->setText(shown);
        else if (auto* edit = qobject_cast<QTextEdit*>(m_field))
            edit->setPlainText(shown);
        m_applyingEdit = false;
    }
    // The formatters and the limit check compare the next edit with this state, so it has to match
    // what the field now shows.
    m_lastEdit = {fieldText(), int(fieldText().size())};
}

// Runs each edit through the formatters, the length limit and, for plain text, the fit to the box,
// then puts the corrected text and cursor back and stores the result. The limit comes after the
// formatters, so inserted hyphens count towards it.
void BoxInputItem_static::_onTextChanged() {
    if (m_applyingEdit || !m_field)
        return;
    auto* line = qobject_cast<QLineEdit*>(m_field);
    auto* edit = qobject_cast<QTextEdit*>(m_field);
    BoxEditValue value{fieldText(), line ? line->cursorPosition() : edit->textCursor().position()};
    for (const BoxInputFormatter& f : _getInputFormatters())
        value = f(m_lastEdit, value);
    const std::int64_t limit = m_boxData->limitcount;
    if (limit >= 1 && value.text.size() > limit) {
        // A field already at its limit refuses more; a longer paste keeps its first `limit` characters.
        if (m_lastEdit.text.size() >= limit)
            value = m_lastEdit;
        else
            value = {value.text.left(qsizetype(limit)), int(limit)};
    }
    if (m_boxData->type == QLatin1String("text")) {
        // The text has to fit the box: the last characters go until it does, the cursor to the end.
        const double h = m_boxData->height * m_scaleRatio;
        // Boxes higher than 128 pixels on screen keep 64 pixels free: a height of 200 leaves 136,
        // while a height of 100 is used in full.
        const double room = h - (h > 128 ? 64 : 0);
        const double w = m_boxData->width * m_scaleRatio;
        const QFont font = valueFont(m_fontSize);
        if (laidOutHeight(value.text, font, w) > room) {
            qsizetype lo = 0;
            // The whole text is known not to fit, so the search for the longest fitting beginning
            // starts one character shorter. If not even one character fits, the result is empty.
            qsizetype hi = value.text.size() - 1;
            while (lo < hi) {
                // Rounding up is needed for the loop to end when lo and hi are neighbours. With 10
                // characters of which 6 fit, it tries 5 (fits), 7 (too high) and 6 (fits), then
                // stops at 6.
                const qsizetype mid = (lo + hi + 1) / 2;
                if (laidOutHeight(value.text.left(mid), font, w) > room)
                    hi = mid - 1;
                else
                    lo = mid;
            }
            value = {value.text.left(lo), int(lo)};
        }
    }
    if (value.text != fieldText()) {
        // The corrected text is set under the flag, because the signal it causes would otherwise
        // enter this method again.
        m_applyingEdit = true;
        if (line) {
            line->setText(value.text);
        } else {
            edit->setPlainText(value.text);
        }
        m_applyingEdit = false;
    }
    // Setting a text moves the widget's cursor, so the wanted position is restored afterwards. For
    // the multi-line editor it is also kept within the text, as QTextCursor refuses positions
    // outside the document.
    if (line) {
        if (line->cursorPosition() != value.cursor)
            line->setCursorPosition(value.cursor);
    } else {
        QTextCursor c = edit->textCursor();
        if (c.position() != value.cursor) {
            c.setPosition(std::min<int>(value.cursor, int(value.text.size())));
            edit->setTextCursor(c);
        }
    }
    m_lastEdit = value;
    writeFieldValue(value.text);
    // The counter and the border colour depend on the new value, so the control is repainted as
    // well as the field.
    update();
}

// Stores an empty text as null and not as an empty string. No store update or undo entry is made
// here, so typing does not cause a notice for each key.
void BoxInputItem_static::writeFieldValue(const QString& text) {
    // Straight into the shared record: the saving views read it from the store's items.
    m_boxData->value = text.isEmpty() ? Json() : Json(text.toStdString());
}

bool BoxInputItem_static::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        zorvDebugPrint(QStringLiteral("textInputFocus()"));
    // Loses no event: the control only repaints and passes the event on to the base class.
    if (watched == m_field && event->type() == QEvent::FocusOut)
        update();
    return QWidget::eventFilter(watched, event);
}

// ---- date

void BoxInputItem_static::_updateDate(QDateTime day) {
    const QString text = day.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    MovableBoxChanges changes;
    changes.value = Json(text.toStdString());
    store().updateBox(m_boxData->index, m_boxData->copyWith(changes));
}

// Unlike _updateDate, this edits the shared record in place and rebuilds at once, which brings the
// calendar row back.
void BoxInputItem_static::clearDate() {
    m_boxData->value = Json();
    build();
}

// Opens the calendar in a sheet and returns at once; the choice arrives later through the
// callback. The content has no parent at first and becomes the sheet's when its layout takes it,
// so it is deleted with the sheet on closing.
void BoxInputItem_static::openDateSheet() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* sheet = new DateSheet(window(), content);
    // The button for clearing appears only when there is a date to clear.
    if (!m_boxData->value.is_null()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 16, 0);
        row->addStretch();
        // Guarded pointers are used because the control can be rebuilt away while the sheet is
        // open, and the sheet can be gone before the button's action runs.
        QPointer<BoxInputItem_static> self(this);
        QPointer<QDialog> sheetPtr(sheet);
        VopaCustomButtonOptions options;
        options.function = [self, sheetPtr] {
            if (self)
                self->clearDate();
            if (sheetPtr)
                sheetPtr->close();
        };
        QWidget* clear = buildCustomButton(QStringLiteral("지우기"), options, content);
        clear->setObjectName(QStringLiteral("dateClear"));
        row->addWidget(clear);
        column->addLayout(row);
    }
    QPointer<BoxInputItem_static> self(this);
    auto* calendar = new TableEventsCalendar(
        m_calendarDay.date(), std::nullopt, [self](QDateTime day) { return runDateChoice(self, day); }, false, content);
    column->addWidget(calendar, 1);
    connect(calendar, &TableEventsCalendar::closed, sheet, &QDialog::close);
    sheet->open();
}

// ---- checkbox and radio

void BoxInputItem_static::toggleCheckbox() {
    MovableBoxData& item = *m_boxData;
    const bool was = item.value.is_boolean() && item.value.get<bool>();
    item.value = !was;
    BOX_INTERFACE_PROVIDER& s = store();
    s.updateBox(item.index, m_boxData);
    if (item.parentindex >= 0) {
        MovableBoxDataPtr parentItem;
        for (const MovableBoxDataPtr& b : s.boxes)
            if (b && b->index == item.parentindex) {
                parentItem = b;
                break;
            }
        if (parentItem && parentItem->type == QLatin1String("radio")) {
            // The list is a snapshot, so store updates inside the loop below do not change what is
            // being walked. A child's position in it is also its position in the parent's entries.
            const QList<MovableBoxDataPtr> siblings = s.getChildrens(parentItem->index);
            Json& entries = *parentItem->radioitems;
            // Entries that are missing or are not objects are skipped; the array is never extended
            // here.
            const auto setEntry = [&entries](qsizetype position, const Json& value) {
                if (entries.is_array() && position < qsizetype(entries.size()) && entries[size_t(position)].is_object())
                    entries[size_t(position)]["value"] = value;
            };
            for (qsizetype i = 0; i < siblings.size(); ++i)
                if (siblings[i]->index == item.index)
                    setEntry(i, item.value);
            // With several choices allowed, siblings that already have a value are left alone and
            // null ones become false. From true, false, null, a tap on the second gives true,
            // true, false; with a single choice it gives false, true, false.
            const bool multiple = parentItem->isalterflag;
            for (qsizetype i = 0; i < siblings.size(); ++i) {
                const MovableBoxDataPtr& other = siblings[i];
                if (other->index == item.index || (multiple && !other->value.is_null()))
                    continue;
                other->value = false;
                s.updateBox(other->index, other);
                setEntry(i, false);
            }
        }
    }
    build();
}

void BoxInputItem_static::dropChildren() {
    qDeleteAll(m_children);
    m_children.clear();
}

// Matches the child controls to the store's children by position, reusing a control where it can.
// The children are controls of this same class, so their taps are handled by toggleCheckbox and
// the other type actions.
void BoxInputItem_static::buildGroup() {
    const MovableBoxData& item = *m_boxData;
    const bool approval = item.type == QLatin1String("approval");
    if (approval && m_isResponseEditMode) {
        dropChildren();
        return;
    }
    const QList<MovableBoxDataPtr> children = store().getChildrens(item.index);
    // A different number of children rebuilds them all, so the positions in m_children stay equal
    // to those in the store's list.
    if (children.size() != m_children.size())
        dropChildren();
    for (qsizetype j = 0; j < children.size(); ++j) {
        bool enabled = m_isEditable;
        // An order of -1 or less lets the approval children follow the group. Otherwise only the
        // child at that position is editable: with order 1 it is the second one, even if the group
        // itself is not.
        if (approval)
            enabled = m_approvalOrder <= -1 ? m_isEditable : j == m_approvalOrder;
        // Whether a control is editable is set when it is created, so a child is kept only if that
        // still holds; otherwise a new one takes its place below.
        if (j < m_children.size() && m_children[j]->m_isEditable == enabled) {
            m_children[j]->setBoxData(children[j]);
            continue;
        }
        // Child positions are relative to the group, hence the zero offset with the same scale.
        // Handing on m_store keeps the whole group on one store.
        auto* child = new BoxInputItem_static(children[j], m_scaleRatio, QPointF(0, 0), QSizeF(item.width, item.height),
                                              enabled, false, false, -1, this, m_store);
        child->show();
        if (j < m_children.size()) {
            delete m_children[j];
            m_children[j] = child;
        } else {
            m_children.append(child);
        }
    }
}

// ---- list

void BoxInputItem_static::dropList() {
    delete m_list;
    m_list = nullptr;
}

// Works on a copy of the entries, settles which one is selected and writes its name into the
// record, then shows it as a selector or, when not editable, as painted text.
void BoxInputItem_static::buildList() {
    MovableBoxData& item = *m_boxData;
    m_listEntries.clear();
    if (item.listitems && item.listitems->is_array())
        for (const Json& e : *item.listitems)
            m_listEntries.append(e.is_object() ? e : Json::object());
    if (!m_listEntries.isEmpty()) {
        const QString value = textFormOf(item.value);
        int selected = -1;
        // The stored value decides first. Only if no name equals it do the entries' own flags
        // count, searched from the end, so the last flagged entry wins.
        for (int i = 0; i < m_listEntries.size(); ++i)
            if (!item.value.is_null() && textFormOf(m_listEntries[i].value("name", Json())) == value) {
                selected = i;
                break;
            }
        if (selected < 0)
            for (int i = int(m_listEntries.size()) - 1; i >= 0; --i)
                if (m_listEntries[i].value("value", Json()) == Json(true)) {
                    selected = i;
                    break;
                }
        // A neutral entry is placed in front unless the list already begins with one, and the
        // selected position moves along: with A and B and the value B, the position goes from 1 to
        // 2. With nothing selected, position 0 is taken, which is the neutral entry.
        if (textFormOf(m_listEntries.first().value("name", Json())) != QLatin1String("...")) {
            Json head = Json::object();
            head["name"] = "...";
            head["value"] = selected < 0;
            m_listEntries.prepend(head);
            if (selected >= 0)
                ++selected;
        }
        if (selected < 0)
            selected = 0;
        item.value = m_listEntries[selected].value("name", Json());
        m_listEntries[selected]["value"] = true;
    }
    if (!m_isEditable) {
        dropList();
        m_shownText = textFormOf(item.value);
        return;
    }
    if (!m_list) {
        m_list = new QComboBox(this);
        m_list->setObjectName(QStringLiteral("boxListSelector"));
        m_list->setFrame(false);
        // The activated signal comes only from the user's choice, not from setCurrentIndex, so a
        // rebuild does not act like a selection.
        connect(m_list, &QComboBox::activated, this, [this](int i) { chooseListEntry(m_list->itemText(i)); });
        m_list->setStyleSheet(QStringLiteral("QComboBox { background: transparent; color: black; border: none; }"));
        m_list->show();
    }
    // Keeps the refill and the new index below from sending signals to listeners.
    const QSignalBlocker block(m_list);
    // Refilled only when the entries changed: every store notice rebuilds the control.
    QStringList names;
    for (const Json& e : std::as_const(m_listEntries))
        names.append(textFormOf(e.value("name", Json())));
    QStringList shown;
    for (int i = 0; i < m_list->count(); ++i)
        shown.append(m_list->itemText(i));
    if (shown != names) {
        m_list->clear();
        m_list->addItems(names);
    }
    m_list->setCurrentIndex(int(m_list->findText(textFormOf(item.value))));
    const QFont font = valueFont(m_fontSize);
    // Setting a font makes the widget lay itself out again, so an unchanged one is left alone.
    if (m_list->font() != font)
        m_list->setFont(font);
    m_list->setGeometry(rect());
}

// Flags the entry of the given name in the shared list and stores the name as the new value.
// Entries with equal names are all flagged.
void BoxInputItem_static::chooseListEntry(const QString& name) {
    if (!m_isEditable || !isVisible())
        return;
    MovableBoxData& item = *m_boxData;
    // If the name is in none of the stored entries, as with a neutral entry added by buildList,
    // all flags go off and the value becomes the empty text.
    bool found = false;
    if (item.listitems && item.listitems->is_array())
        for (Json& e : *item.listitems) {
            if (!e.is_object())
                continue;
            const bool chosen = textFormOf(e.value("name", Json())) == name;
            e["value"] = chosen;
            found = found || chosen;
        }
    MovableBoxChanges changes;
    changes.value = Json(found ? name.toStdString() : std::string()); // the empty text clears the value
    changes.listItems = item.listitems;
    BOX_INTERFACE_PROVIDER& s = store();
    // Read before the update, because item refers to the record held now, which the store's notice
    // may lead to replace.
    const std::int64_t page = item.pageindex;
    s.updateBox(item.index, m_boxData->copyWith(changes));
    // The undo entry follows the update, so it is taken with the new value already in the store.
    s.addUndoBuffer(QString::fromLatin1(box_undo_kind::ATTRIBUTE_CHANGED_INPUT_ITEM), int(page));
}

// ---- format

QString BoxInputItem_static::_generateFormattedString(MovableBoxData& item) {
    QString text = item.formatcode;
    if (!item.formatitems || !item.formatitems->is_array())
        return text;
    int i = 1;
    for (Json& entry : *item.formatitems) {
        text.replace(QStringLiteral("${value%1}").arg(i), QStringLiteral("   "));
        // A side effect on the shared record: entries whose value is missing or not a string get
        // an empty string.
        if (entry.is_object() && !entry.value("value", Json()).is_string())
            entry["value"] = "";
        ++i;
    }
    return text;
}

void BoxInputItem_static::openFormatDialog() {
    // The dialog works on a JSON form of the record and is given the store, so it does not hold
    // this control's record.
    auto* dialog = new DynamicForm_For_FromatInputItems(m_boxData->toJson(), window(), m_store);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// ---- signature

void BoxInputItem_static::buildSignature() {
    // An empty or null value leaves the holder as it is. The explicit call afterwards is needed
    // because a holder that already has this value may not signal a change.
    if (m_boxData->value.is_string() && !m_boxData->value.get_ref<const std::string&>().empty())
        m_signatureSvg->setValue(QString::fromStdString(m_boxData->value.get<std::string>()));
    followSignature();
}

// Brings record and picture in line with the holder. Without a drawing, or with one that is
// refused, the name is shown; otherwise a picture is requested and the control shows a parsing
// notice until it arrives.
void BoxInputItem_static::followSignature() {
    if (m_boxData->type != QLatin1String("signature"))
        return;
    MovableBoxData& item = *m_boxData;
    const std::optional<QString>& svg = m_signatureSvg->value();
    const auto showName = [this, &item] {
        // Raising the number makes the finished handler below ignore its result, which would
        // otherwise replace the name with an old picture.
        ++m_renderGeneration; // a drawing still being read is dropped
        m_signaturePicture = QImage();
        m_renderedSvg.clear();
        m_parsing = false;
        m_shownText = item.name;
        update();
    };
    if (!svg) {
        item.value = Json();
        showName();
        return;
    }
    const std::string text = svg->toStdString();
    if (!(item.value.is_string() && item.value.get_ref<const std::string&>() == text)) {
        item.value = text;
        // A child's record can be a different object from the store's entry with the same index,
        // so the drawing is copied there as well.
        if (item.parentindex >= 0)
            for (const MovableBoxDataPtr& b : store().boxes)
                if (b && b->index == item.index && b != m_boxData) {
                    b->value = text;
                    break;
                }
    }
    // A signature from someone else that is not a plain drawing is not drawn: the name stands.
    if (!sinature_pannel::isDrawableSignatureSvg(*svg)) {
        showName();
        return;
    }
    m_shownText.clear();
    const QSize target = size();
    // The picture is kept while the text is the same and it still fits. One of 100 by 40 stays in
    // a control of 120 by 50, but at 80 by 50 the bounded size is 80 by 40, which differs, so it
    // is drawn again.
    if (*svg == m_renderedSvg && !m_signaturePicture.isNull() &&
        (m_signaturePicture.size() / m_signaturePicture.devicePixelRatio()).boundedTo(target) ==
            m_signaturePicture.size() / m_signaturePicture.devicePixelRatio())
        return;
    // Each request gets its own number, and only the result of the latest one is accepted when
    // several overlap.
    const quint64 generation = ++m_renderGeneration;
    m_parsing = true;
    const qreal dpr = devicePixelRatioF();
    const QString source = *svg;
    // The watcher belongs to the control, so if the control is destroyed first, the result is
    // simply not delivered.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, dpr, source] {
        // Deleted later and not at once, because the watcher is still sending the signal that led
        // here.
        watcher->deleteLater();
        if (generation != m_renderGeneration)
            return;
        m_parsing = false;
        m_signaturePicture = watcher->result();
        // The picture was requested in device pixels; the ratio turns its size back into logical
        // units for painting and for the check above.
        m_signaturePicture.setDevicePixelRatio(dpr);
        m_renderedSvg = source;
        // A failed drawing falls back to the name. As the picture is null, the next call does not
        // take the early return and tries again.
        if (m_signaturePicture.isNull())
            m_shownText = m_boxData->name;
        update();
    });
    // The future is set after the connection, so a quick finish is not missed. The task captures
    // copies only and does not touch the control.
    watcher->setFuture(box_pdf_files::runOffThread(
        [source, target, dpr] { return sinature_pannel::renderSignatureSvg(source, target * dpr); }));
    update();
}

void BoxInputItem_static::openSignaturePanel() {
    // A record without a height would divide by zero, so a square is assumed.
    const double ratio = m_boxData->height > 0 ? m_boxData->width / m_boxData->height : 1.0;
    // The panel shares the control's holders: a drawing put into m_signatureSvg comes back through
    // its change signal to followSignature.
    auto* panel = new SignaturePanel(m_signatureSvg, m_signatureImage, m_signatureFitImage, ratio, window());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->open();
}
