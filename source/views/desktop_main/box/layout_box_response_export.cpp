/*
 * Draws the values of a filled-in form over the pages of its PDF and saves the result where the
 * user chooses. exportBoxToPdf runs the whole path: it reads the document, registers the font, has
 * the drawing done on a worker thread, writes a copy to the application's folder and then asks for
 * a target. drawBoxItemsOnPdf makes a second PDF with a page for each page that gets items, and
 * the stamper lays it over the original. The font must be registered before the drawing starts, as
 * the worker knows it only by its family name.
 */
#include "views/desktop_main/box/layout_box_response_export.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_json.h"
#include "platform/vopa_file_host.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/box_pdf_stamp.h"
#include "views/desktop_main/box/sinature_pannel.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <QCoroFuture>

#include <algorithm>
#include <exception>

using Json = nlohmann::ordered_json;

namespace {

// Item coordinates count in units of a page this wide, whatever its real size. A page 640 points
// wide gives f = 640 / 1280 = 0.5, so an item at px 200 is drawn near 100 points from the left.
constexpr double kDesignWidth = 1280;
constexpr double kMinSignatureWidth = 320;
// In design units and multiplied by f alone: neither an item's fontscale nor textFactor changes a
// check mark.
constexpr double kCheckMarkSize = 18;

const QString kSaveDialogTitle = QStringLiteral("PDF 저장하기");
const QString kExportFailedText = QStringLiteral("PDF를 저장하지 못했습니다.");

// Reports one item that is left out; the caller then carries on, so one bad value does not cost
// the whole export. Name and reason go into one arg call and are replaced in a single pass, so a
// "%4" inside the name stays text.
void skipItem(const MovableBoxData& item, const QString& why) {
    zorvDebugPrint(QStringLiteral("%1 #%2 (%3): %4").arg(item.type).arg(item.index).arg(item.name, why),
                   QStringLiteral("exportBoxToPdf: item skipped"));
}

QFont exportFont(const QString& family, double points) {
    QFont font(family);
    font.setPointSizeF(points);
    // Unhinted metrics: the layout is the same at every scale of the page.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void drawTextIn(QPainter& painter, const MovableBoxData& item, const QString& family, double points,
                const QRectF& box, Qt::Alignment alignment, const QString& text) {
    if (text.isEmpty())
        return;
    // Written as a negation so that a NaN size is refused too, which a test for points <= 0 would
    // let through.
    if (!(points > 0)) {
        skipItem(item, QStringLiteral("font size %1").arg(points));
        return;
    }
    // A value wider or taller than its item is drawn smaller, down to a third of its size, and
    // then wrapped anywhere: it is never cut at the item's edges.
    int flags = int(alignment) | Qt::TextWordWrap;
    const double smallest = points / 3;
    // Also sets the painter's font, and drawText below relies on it: the last size tested is the
    // size drawn. The 0.01 absorbs rounding in the measured rectangle.
    const auto fits = [&](double size) {
        painter.setFont(exportFont(family, size));
        const QRectF needed = painter.boundingRect(box, flags, text);
        return needed.width() <= box.width() + 0.01 && needed.height() <= box.height() + 0.01;
    };
    // Goes down by a tenth at a time. From 10 points the sizes are 10, 9, 8.1 and so on to 3.49;
    // the next one, 3.14, lies below the third (3.33), so the loop ends there.
    double size = points;
    while (!fits(size) && size * 0.9 >= smallest)
        size *= 0.9;
    if (!fits(size)) {
        flags = int(alignment) | Qt::TextWrapAnywhere | Qt::TextDontClip;
        painter.setFont(exportFont(family, smallest));
    }
    painter.setPen(Qt::black);
    painter.drawText(box, flags, text);
}

// A check mark box: "V" for the boolean true, nothing for any other value.
void drawCheckMark(QPainter& painter, const MovableBoxData& item, const QString& family, double f, const Json& value,
                   const QRectF& box) {
    // The type is tested first because get<bool> throws on any other type. A text "true" or a
    // number 1 draws nothing.
    if (value.is_boolean() && value.get<bool>())
        drawTextIn(painter, item, family, kCheckMarkSize * f, box, Qt::AlignCenter, QStringLiteral("V"));
}

// The signature's SVG as a picture at least 320 pixels wide, in the item's proportions. Clipped to its
// view box when asked, so strokes beyond it stay out of a neighbouring slot.
std::optional<QImage> signatureImage(const MovableBoxData& item, const Json& value, double w, double h, bool clip) {
    if (!value.is_string()) {
        skipItem(item, QStringLiteral("signature value is no text"));
        return std::nullopt;
    }
    const QString svg = model_json::fromUtf8(value.get_ref<const std::string&>());
    // Tested before parsing, so refused text never reaches QSvgRenderer.
    if (!sinature_pannel::isDrawableSignatureSvg(svg)) {
        skipItem(item, QStringLiteral("signature refused"));
        return std::nullopt;
    }
    // Both sides grow by the same factor: 80 by 40 becomes 320 by 160. A width of 0 is left alone,
    // as it would divide by zero, and is refused below.
    if (w > 0 && w < kMinSignatureWidth) {
        h *= kMinSignatureWidth / w;
        w = kMinSignatureWidth;
    }
    // The range is tested before the cast, since converting a NaN or an oversized double to int is
    // undefined. Such a side becomes 0 and the item is skipped.
    const int width = w >= 1 && w < 1e5 ? int(w) : 0;
    const int height = h >= 1 && h < 1e5 ? int(h) : 0;
    if (width < 1 || height < 1) {
        skipItem(item, QStringLiteral("Invalid image dimensions."));
        return std::nullopt;
    }
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid()) {
        skipItem(item, QStringLiteral("signature SVG unreadable"));
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; cleared to transparent, it lets the document show
    // between the strokes.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF target(0, 0, width, height);
    const QSizeF view = renderer.viewBoxF().size();
    // Fits the view box into the picture undistorted and centred: a square view in a picture of
    // 320 by 160 becomes 160 by 160, starting at x = 80. Without a usable view box the target
    // stays the whole picture.
    if (view.width() > 0 && view.height() > 0) {
        const QSizeF fitted = view.scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((width - fitted.width()) / 2, (height - fitted.height()) / 2), fitted);
    }
    if (clip)
        painter.setClipRect(target);
    renderer.render(&painter, target);
    // Ended by hand: the return value is made from the image before the local painter is
    // destroyed, and an image should not be handed on while it is being painted.
    painter.end();
    return image;
}

// The pointers refer into `items`, so they hold only while that list lives unchanged. A child's
// own page number is not looked at: it is drawn on its parent's page.
QList<const MovableBoxData*> childrenOf(const MovableBoxData& parent, const QList<MovableBoxData>& items) {
    QList<const MovableBoxData*> out;
    for (const MovableBoxData& item : items)
        if (item.parentindex == parent.index)
            out.append(&item);
    return out;
}

void drawItem(QPainter& painter, const MovableBoxData& s, const QList<MovableBoxData>& items, const QString& family,
              double f, double textFactor) {
    const QString& type = s.type;
    // Laid down before the value is looked at, so an empty format or date item still covers what
    // the document prints there. The patch stays one unit inside the item on each side.
    if (type == u"format" || type == u"date")
        painter.fillRect(QRectF((s.px + 1) * f, (s.py + 1) * f, (s.width - 2) * f, (s.height - 2) * f), Qt::white);
    // With fontscale 1, textFactor 20 and f = 0.5 this is 10 points.
    const double points = s.fontscale * textFactor * f;
    const BoxPdfTextBox box = boxPdfTextBox(s, f);
    const Json& value = s.value;
    auto text = [&](const QString& t) { drawTextIn(painter, s, family, points, box.rect, box.alignment, t); };

    // These three take strings only: a number or boolean value draws nothing here, and no debug
    // line is written.
    if (type == u"text" || type == u"number" || type == u"phone") {
        if (value.is_string())
            text(model_json::fromUtf8(value.get_ref<const std::string&>()));
    } else if (type == u"format" || type == u"list") {
        if (!value.is_null())
            text(model_json::textOf(value));
    } else if (type == u"date") {
        if (value.is_null())
            return;
        const std::optional<QString> date = boxPdfDateText(value);
        if (!date)
            skipItem(s, QStringLiteral("no date: ") + model_json::textOf(value));
        else
            text(*date);
    } else if (type == u"checkbox") {
        // The box grows by 7 units on each side, so the mark stays centred: an item at px 100 and
        // 20 wide gives 93 to 127, with the middle at 110.
        if (!value.is_null())
            drawCheckMark(painter, s, family, f, value,
                          QRectF((s.px - 7) * f, (s.py - 7) * f, (s.width + 14) * f, (s.height + 14) * f));
    } else if (type == u"radio") {
        // The options are child items whose px and py count from the parent's corner. With the
        // parent at 200 and a child at 30 the box starts at 200 + 30 - 6 = 224 units.
        for (const MovableBoxData* child : childrenOf(s, items))
            if (!child->value.is_null())
                drawCheckMark(painter, *child, family, f, child->value,
                              QRectF((s.px + child->px - 6) * f, (s.py + child->py - 6) * f,
                                     (child->width + 14) * f, (child->height + 14) * f));
    } else if (type == u"approval") {
        for (const MovableBoxData* child : childrenOf(s, items)) {
            if (child->value.is_null())
                continue;
            // The picture may have more pixels than the slot has points; drawImage scales it into
            // the rectangle.
            if (const auto image = signatureImage(*child, child->value, child->width * f, child->height * f, true))
                painter.drawImage(QRectF((s.px + child->px + 2) * f, (s.py + child->py + 2) * f,
                                         (child->width - 2) * f, (child->height - 2) * f),
                                  *image);
        }
    } else if (type == u"signature") {
        if (value.is_null())
            return;
        // Not clipped: strokes that leave the view box still show, as far as the picture reaches.
        if (const auto image = signatureImage(s, value, s.width * f, s.height * f, false))
            painter.drawImage(QRectF((s.px + 1) * f, (s.py + 1) * f, (s.width - 2) * f, (s.height - 2) * f), *image);
    } else {
        // Types not named above are drawn as plain text. Null becomes an empty text, which
        // drawTextIn ignores.
        text(value.is_null() ? QString() : model_json::textOf(value));
    }
}


// The family of the export font, registered once for the same bytes. On the thread of the application.
std::optional<QString> registerExportFont(const QByteArray& bytes) {
    // Static state without a lock, which is why the calls have to stay on one thread. Other bytes
    // register a further font and take over the cache; the earlier font is not removed here.
    static QByteArray registeredBytes;
    static QString registeredFamily;
    if (!registeredFamily.isEmpty() && registeredBytes == bytes)
        return registeredFamily;
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    // A negative id means that Qt refused the data. Nothing is cached then, so the next call tries
    // again.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return std::nullopt;
    registeredBytes = bytes;
    registeredFamily = families.first();
    return registeredFamily;
}

// Title and responder are server text: one safe component. Separators become "_" first, so a "/" in
// the title keeps the responder in the name.
QString exportFileName(QString name) {
    // For example, "[A]1/2" is passed on as "[A]1_2.pdf".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return vopa_safe_name::component(name + QStringLiteral(".pdf"), QStringLiteral("box.pdf"));
}

// The reason goes to the debug output only; the user sees the same fixed text for every failure.
void showFailure(const QString& why) {
    zorvDebugPrint(why, QStringLiteral("exportBoxToPdf:"));
    showVopaCommonTextSnack(currentScreenContext, kExportFailedText, QSizeF(320, 56), QPointF(24, 24));
}

// Clears the busy state on every way out, also when the task ends early.
class ExportingGuard {
public:
    // Reports busy at once. In a coroutine the guard lives in the frame, so the destructor runs at
    // each co_return and also when the frame is destroyed while suspended.
    explicit ExportingGuard(BoxResponsePdfExport::ExportingCallback callback) : m_callback(std::move(callback)) {
        set(true);
    }
    ~ExportingGuard() { set(false); }
    ExportingGuard(const ExportingGuard&) = delete;
    ExportingGuard& operator=(const ExportingGuard&) = delete;
    // A false is passed on only after a true: the calls true, false, false reach the callback as
    // true, false. The busy state can therefore be cleared early without the destructor reporting
    // it again.
    void set(bool on) {
        if (m_callback && (on || m_on))
            m_callback(on);
        m_on = on;
    }

private:
    BoxResponsePdfExport::ExportingCallback m_callback;
    bool m_on = false;
};

} // namespace

std::optional<QString> boxPdfExportFontFamily(QString* error) {
    const QString fontPath = box_pdf_files::exportFontPath();
    // The font file is read again only when it is another file than the one registered.
    static QString knownPath;
    static QDateTime knownTime;
    static qint64 knownSize = -1;
    static QString knownFamily;
    const QFileInfo info(fontPath);
    // Path, size and modification time together identify the file last registered. They are stored
    // on success only, so after a failure the next call reads the file again.
    if (!knownFamily.isEmpty() && knownPath == fontPath && info.exists() && info.size() == knownSize &&
        info.lastModified() == knownTime)
        return knownFamily;
    QString why;
    const std::optional<QByteArray> bytes = box_pdf_files::readWholeFile(fontPath, &why);
    std::optional<QString> family = bytes ? registerExportFont(*bytes) : std::nullopt;
    // Tells two failures apart: with `bytes` present the file was read but gave no font family,
    // otherwise `why` holds the read error.
    if (!family && error)
        *error = fontPath + QStringLiteral(": ") + (bytes ? QStringLiteral("no font") : why);
    if (family) {
        knownPath = fontPath;
        knownTime = info.lastModified();
        knownSize = info.size();
        knownFamily = *family;
    }
    return family;
}

// The rectangle is 14 units wider and higher than the item, and the offsets in the table shift it
// to suit the alignment. For an item at px 100 and 50 wide, CENTER gives 93 to 157, whose middle
// 125 is the item's own; CENTER_LEFT starts at 101 and CENTER_RIGHT ends at 149.
BoxPdfTextBox boxPdfTextBox(const MovableBoxData& item, double f) {
    struct Row {
        const char16_t* align;
        Qt::Alignment alignment;
        double dx;
        double dy;
    };
    static const Row rows[] = {
        {u"CENTER", Qt::AlignHCenter | Qt::AlignVCenter, -8, -8},
        {u"CENTER_LEFT", Qt::AlignLeft | Qt::AlignVCenter, 0, -8},
        {u"CENTER_RIGHT", Qt::AlignRight | Qt::AlignVCenter, -16, -8},
        {u"TOP_CENTER", Qt::AlignHCenter | Qt::AlignTop, -8, 0},
        {u"TOP_LEFT", Qt::AlignLeft | Qt::AlignTop, 0, 0},
        {u"TOP_RIGHT", Qt::AlignRight | Qt::AlignTop, -16, 0},
        {u"BOTTOM_CENTER", Qt::AlignHCenter | Qt::AlignBottom, -8, -16},
        {u"BOTTOM_LEFT", Qt::AlignLeft | Qt::AlignBottom, 0, -16},
        {u"BOTTOM_RIGHT", Qt::AlignRight | Qt::AlignBottom, -16, -16},
    };
    // Used when `align` matches no row: centred too, but without the offsets of CENTER, so the
    // text sits 8 units further right and down.
    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    double left = item.px;
    double top = item.py;
    for (const Row& row : rows) {
        if (item.align == QStringView(row.align)) {
            alignment = row.alignment;
            left = item.px + row.dx;
            top = item.py + row.dy;
            break;
        }
    }
    return {QRectF((left + 1) * f, (top + 1) * f, (item.width + 14) * f, (item.height + 14) * f), alignment};
}

std::optional<QString> boxPdfDateText(const Json& value) {
    const QString text = model_json::textOf(value).trimmed();
    QDate date;
    // Tries the text as it stands, then with blanks turned into "T", each form first as a moment
    // and then as a bare date. The day is taken as written: a time ending in Z keeps its UTC day
    // and is not moved to local time.
    for (const QString& candidate : {text, QString(text).replace(QLatin1Char(' '), QLatin1Char('T'))}) {
        const QDateTime moment = QDateTime::fromString(candidate, Qt::ISODateWithMs);
        if (moment.isValid()) {
            date = moment.date();
            break;
        }
        date = QDate::fromString(candidate, Qt::ISODate);
        if (date.isValid())
            break;
    }
    if (!date.isValid())
        return std::nullopt;
    // Only the year is padded: year 987 and month 03 come out as "0987년 3월".
    return QStringLiteral("%1년 %2월 %3일").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month()).arg(date.day());
}

// `items` has to be the full list, as radio and approval items look up their children in it. A
// caller tells failure by a non-empty `error`.
BoxPdfOverlay drawBoxItemsOnPdf(const QByteArray& document, const QList<MovableBoxData>& items,
                                const QString& fontFamily, double textFactor) {
    BoxPdfOverlay out;
    try {
        BoxPdfStamper pdf(document);
        const std::vector<BoxPdfPageBox> boxes = pdf.pageBoxes();

        // The pages that get something drawn, each with its top-level items in the store's order.
        struct Drawn {
            size_t page;
            BoxPdfPageBox box;
            QList<const MovableBoxData*> items;
        };
        std::vector<Drawn> drawn;
        // pageindex counts from 1, while `page` counts from 0 for the stamper. Items with a page
        // number outside the document match no pass and are not drawn.
        for (size_t n = 1; n <= boxes.size(); ++n) {
            Drawn d{n - 1, boxes[n - 1], {}};
            for (const MovableBoxData& item : items)
                if (item.pageindex == qint64(n) && item.parentindex < 0)
                    d.items.append(&item);
            // A page without area would give neither a usable scale nor a page size.
            if (!d.items.isEmpty() && d.box.width() > 0 && d.box.height() > 0)
                drawn.push_back(std::move(d));
        }
        if (drawn.empty()) {
            out.bytes = document;
            return out;
        }

        // One page of drawings per drawn page, the size of that page, at one unit per point.
        QByteArray overlayBytes;
        {
            // At the end of this block painter, writer and buffer are closed in that order, so
            // overlayBytes is a finished PDF before it is stamped.
            QBuffer buffer(&overlayBytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            // At 72 dots per inch one painter unit is one PDF point, so lengths and font sizes
            // multiplied by f can be used as they are.
            writer.setResolution(72);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
            QPainter painter;
            for (size_t i = 0; i < drawn.size(); ++i) {
                const double width = drawn[i].box.width();
                const double height = drawn[i].box.height();
                // Set before the page is started, as a page size applies to pages begun after it.
                // begin() opens the first page and newPage() the others.
                writer.setPageSize(
                    QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
                if (i == 0 ? !painter.begin(&writer) : !writer.newPage()) {
                    out.error = QStringLiteral("the drawing page could not be started");
                    return out;
                }
                painter.setRenderHint(QPainter::Antialiasing);
                // Taken from the width and used for both axes, so drawings keep their proportions.
                // Pages of different width get different factors.
                const double f = width / kDesignWidth;
                for (const MovableBoxData* item : std::as_const(drawn[i].items))
                    drawItem(painter, *item, items, fontFamily, f, textFactor);
            }
            painter.end();
        }

        // Entry i names the document page that overlay page i belongs to. With items on pages 2
        // and 5 only, the overlay has two pages and this list is 1, 4.
        std::vector<size_t> pages;
        for (const Drawn& d : drawn)
            pages.push_back(d.page);
        if (std::optional<QByteArray> bytes = pdf.stamp(overlayBytes, pages, out.error))
            out.bytes = std::move(*bytes);
    } catch (const std::exception& e) {
        // Exceptions end here and become an error text, so the awaiting coroutine has one kind of
        // failure to check.
        out.bytes.clear();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

// The arguments are taken by value: a coroutine can go on after its caller's variables are gone,
// and references to them would dangle after a co_await.
QCoro::Task<std::optional<QString>> BoxResponsePdfExport::exportBoxToPdf(std::optional<ZorvFileData> documentFile,
                                                                          QList<MovableBoxData> items,
                                                                          BoxUserResponse response,
                                                                          ExportingCallback setExporting) {
    // Returns before the guard exists, so without a document the callback is not called at all.
    if (!documentFile || documentFile->cachedFile.path.isEmpty())
        co_return std::nullopt;
    ExportingGuard exporting(std::move(setExporting));

    // The response does not keep its box alive; when the box is gone the export goes on with an
    // empty title.
    const std::shared_ptr<BoxMain> box = response.parentBox.lock();
    const QString title = normalizeNFD2NFC(box ? box->title : QString());
    QString error;
    const std::optional<QByteArray> document = box_pdf_files::readWholeFile(documentFile->cachedFile.path, &error);
    if (!document) {
        showFailure(documentFile->cachedFile.path + QStringLiteral(": ") + error);
        co_return std::nullopt;
    }
    const QString initialFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    // Leaves before the font is loaded, so a form without items can be exported even where the
    // font is missing. No copy goes to the application's folder, and the file is not opened
    // afterwards.
    if (items.isEmpty()) {
        // Nothing to draw: the document goes out as it is, under the title alone.
        const QString name = exportFileName(title);
        std::optional<QString> chosen =
            co_await VopaFileHost::instance().askSavePath(kSaveDialogTitle, name, initialFolder);
        exporting.set(false);
        // An empty answer counts as a cancel, which is no failure: the user sees no message.
        if (!chosen || chosen->isEmpty())
            co_return std::nullopt;
        const QString target = normalizeNFD2NFC(*chosen);
        if (!box_pdf_files::writeWholeFile(target, *document, &error)) {
            showFailure(target + QStringLiteral(": ") + error);
            co_return std::nullopt;
        }
        co_return target;
    }

    const std::optional<QString> family = boxPdfExportFontFamily(&error);
    if (!family) {
        showFailure(error);
        co_return std::nullopt;
    }
    // A responder missing from the pool gets the placeholder user's name, so the export does not
    // depend on the lookup.
    const UserPtr responder = VOPA_INTERFACE_INSTANCE.PickUserFromPool(response.groupcode, response.usercode);
    const QString exportName = QStringLiteral("[") +
                               (responder ? getUserNameFromInfomation(*responder)
                                          : getUserNameFromInfomation(VOPA_INTERFACE_PROVIDER::placeholderUser())) +
                               QStringLiteral("]") + title;
    const QString fileName = exportFileName(exportName);

    // Built apart from the co_await: a lambda inside the awaited expression is destroyed twice by GCC 12.
    QFuture<BoxPdfOverlay> drawing = box_pdf_files::runOffThread(
        [bytes = *document, items, font = *family] { return drawBoxItemsOnPdf(bytes, items, font); },
        box_pdf_files::drawingThreads());
    // Suspends instead of blocking, so the window stays responsive while the worker draws.
    const BoxPdfOverlay written = co_await drawing;
    if (!written.error.isEmpty()) {
        showFailure(written.error);
        co_return std::nullopt;
    }
    // This copy is written before the user is asked, so it remains even when the dialog is
    // cancelled. An empty path counts as a failure too.
    const QString copyPath = vopa_safe_name::pathInside(box_pdf_files::applicationDocumentsFolder(), fileName);
    if (copyPath.isEmpty() || !box_pdf_files::writeWholeFile(copyPath, written.bytes, &error)) {
        showFailure(fileName + QStringLiteral(": ") + error);
        co_return std::nullopt;
    }
    // The dialog waits for the user and not for work, so the busy state ends before it opens.
    exporting.set(false);

    std::optional<QString> chosen = co_await VopaFileHost::instance().askSavePath(kSaveDialogTitle, fileName, initialFolder);
    exporting.set(false);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    const QString target = normalizeNFD2NFC(*chosen);
    if (!box_pdf_files::writeWholeFile(target, written.bytes, &error)) {
        showFailure(target + QStringLiteral(": ") + error);
        co_return std::nullopt;
    }
    // The file is already written, so neither call changes the result. Sharing is tried only when
    // opening reports false.
    if (!VopaFileHost::instance().openFile(target))
        VopaFileHost::instance().shareFile(target, QStringLiteral("application/pdf"), title);
    co_return target;
}
