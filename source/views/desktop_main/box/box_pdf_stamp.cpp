#include "views/desktop_main/box/box_pdf_stamp.h"

#include <QRegularExpression>

// Only the standard smart pointers of the qpdf interface.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>

namespace {

QString number(double v) { return QString::number(v, 'f', 4); }

// The page's visible area in PDF points.
QPDFObjectHandle::Rectangle pageBox(QPDFPageObjectHelper& page) {
    QPDFObjectHandle::Rectangle r = page.getCropBox(false, false).getArrayAsRectangle();
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// Qt's writer names each glyph of the text layer by the lowest code point that shares it, so the space
// of some fonts (NanumGothic's among them) reads back as a control character and copied text loses its
// blanks. Nothing drawn here is a control character: a glyph named by one is the blank.
std::string mendedToUnicode(const std::string& cmap) {
    static const QRegularExpression array(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression control(QStringLiteral("<00(?:0[1-9A-Fa-f]|1[0-9A-Fa-f])>"));
    static const QRegularExpression single(
        QStringLiteral("^(<([0-9A-Fa-f]{4})> <\\2> )<00(?:0[1-9A-Fa-f]|1[0-9A-Fa-f])>$"),
        QRegularExpression::MultilineOption);
    const QString text = QString::fromLatin1(cmap.data(), qsizetype(cmap.size()));
    QString out;
    qsizetype done = 0;
    for (auto it = array.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(done, m.capturedStart() - done);
        out += m.captured().replace(control, QStringLiteral("<0020>"));
        done = m.capturedEnd();
    }
    out += QStringView(text).mid(done);
    out.replace(single, QStringLiteral("\\1<0020>"));
    return out.toLatin1().toStdString();
}

void mendTextLayer(QPDFPageObjectHelper& page) {
    QPDFObjectHandle fonts = page.getAttribute("/Resources", false).getKey("/Font");
    if (!fonts.isDictionary())
        return;
    for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle cmap = fonts.getKey(key).getKey("/ToUnicode");
        if (!cmap.isStream())
            continue;
        const std::shared_ptr<Buffer> data = cmap.getStreamData();
        const std::string before(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        const std::string after = mendedToUnicode(before);
        if (after != before)
            cmap.replaceStreamData(after, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
}

QByteArray toBytes(const std::shared_ptr<Buffer>& buffer) {
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

struct BoxPdfStamper::Impl {
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

BoxPdfStamper::BoxPdfStamper(const QByteArray& document) : d(std::make_unique<Impl>()) {
    d->pdf.setSuppressWarnings(true);
    d->pdf.processMemoryFile("document", document.constData(), size_t(document.size()));
    d->pages = QPDFPageDocumentHelper(d->pdf).getAllPages();
}

BoxPdfStamper::~BoxPdfStamper() = default;

std::vector<BoxPdfPageBox> BoxPdfStamper::pageBoxes() const {
    std::vector<BoxPdfPageBox> out;
    for (QPDFPageObjectHelper& page : d->pages) {
        const QPDFObjectHandle::Rectangle r = pageBox(page);
        out.push_back({r.llx, r.lly, r.urx, r.ury});
    }
    return out;
}

std::optional<QByteArray> BoxPdfStamper::stamp(const QByteArray& drawings, const std::vector<size_t>& pages,
                                               QString& error) {
    QPDF& pdf = d->pdf;
    QPDF overlay;
    overlay.setSuppressWarnings(true);
    overlay.processMemoryFile("overlay", drawings.constData(), size_t(drawings.size()));
    std::vector<QPDFPageObjectHelper> overlayPages = QPDFPageDocumentHelper(overlay).getAllPages();
    if (overlayPages.size() != pages.size()) {
        error = QStringLiteral("the drawing pages are incomplete");
        return std::nullopt;
    }
    for (QPDFPageObjectHelper& page : overlayPages)
        mendTextLayer(page);
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper& page = d->pages.at(pages[i]);
        const QPDFObjectHandle::Rectangle box = pageBox(page);
        QPDFObjectHandle form = pdf.copyForeignObject(overlayPages[i].getFormXObjectForPage());
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        resources.mergeResources(QPDFObjectHandle::parse("<< /XObject << >> >>"));
        int suffix = 1;
        const std::string name = resources.getUniqueResourceName("/Fx", suffix);
        resources.getKey("/XObject").replaceKey(name, form);
        // The drawing page's height is whole points: its top edge goes on the page's top edge.
        const QPDFObjectHandle::Rectangle drawnBox = overlayPages[i].getMediaBox().getArrayAsRectangle();
        const double dy = box.ury - (drawnBox.ury - drawnBox.lly);
        const QString place = QStringLiteral("q 1 0 0 1 %1 %2 cm %3 Do Q\n")
                                  .arg(number(box.llx - drawnBox.llx), number(dy - drawnBox.lly),
                                       QString::fromStdString(name));
        // The page's own content keeps its graphics state to itself.
        page.addPageContents(pdf.newStream("q\n"), true);
        page.addPageContents(pdf.newStream("\nQ\n" + place.toStdString()), false);
    }
    QPDFWriter writer(pdf);
    // The streams go out as they came in: nothing of the original is decoded and packed again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setOutputMemory();
    writer.write();
    return toBytes(writer.getBufferSharedPointer());
}
