/*
 * Turns a list of picture files into a PDF with one page per picture and hands back the path or an
 * error text. The coroutine runs the blocking writer on another thread, so the writer must touch
 * no widgets. Failure travels as text: the empty text from the writer means success, and the
 * coroutine moves any other text into the result's error.
 */
#include "views/desktop_main/box/layout_box_edit_view_images.h"

#include "lib_data/transfer_helper.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/box_pdf_files.h"

#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {
constexpr double kPictureBoxWidth = 2048;
} // namespace

QSizeF pictureToPdfPageSize(const QSizeF& pixels) {
    // Only the width is limited, and the height follows in proportion: 4096 x 3000 pixels become
    // 2048 x 1500 points, while 1000 x 5000 stays as it is.
    if (pixels.width() <= kPictureBoxWidth)
        return pixels;
    return QSizeF(kPictureBoxWidth, pixels.height() * kPictureBoxWidth / pixels.width());
}

QString writePdfFromImages(const QStringList& paths, const QString& target) {
    if (paths.isEmpty())
        return QStringLiteral("no pictures");
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return target + QStringLiteral(": ") + out.errorString();
    QPdfWriter writer(&out);
    // At 72 dots per inch one device unit is one point, so the page rectangle in points below can
    // serve directly as painter coordinates.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    QPainter painter;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QImageReader reader(paths[i]);
        // A picture whose orientation mark says it is turned counts turned.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            // The painter is ended before the file is cancelled, because ending it lets the writer
            // finish its output into `out`.
            if (painter.isActive())
                painter.end();
            out.cancelWriting();
            return paths[i] + QStringLiteral(": ") + reader.errorString();
        }
        writer.setPageSize(QPageSize(pictureToPdfPageSize(QSizeF(picture.size())), QPageSize::Point, QString(),
                                     QPageSize::ExactMatch));
        // The first picture opens the document through begin() and later ones add a page; both
        // take the page size set just before.
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage()) {
            if (painter.isActive())
                painter.end();
            out.cancelWriting();
            return target + QStringLiteral(": the PDF page could not be started");
        }
        painter.drawImage(writer.pageLayout().fullRect(QPageLayout::Point), picture);
    }
    painter.end();
    if (!out.commit())
        return target + QStringLiteral(": ") + out.errorString();
    return {};
}

QCoro::Task<GeneratedPdfFile> generatePdfFromImages(QStringList paths) {
    GeneratedPdfFile result;
    QString path = normalizeNFD2NFC(box_pdf_files::applicationDocumentsFolder() + QStringLiteral("/사진.pdf"));
    // Built apart from the co_await: a lambda inside the awaited expression is destroyed twice by GCC 12.
    QFuture<QString> writing = box_pdf_files::runOffThread([paths, path] { return writePdfFromImages(paths, path); });
    QString error = co_await writing;
    if (!error.isEmpty()) {
        zorvDebugPrint(error, QStringLiteral("generatePdfFromImages:"));
        result.error = std::move(error);
        co_return result;
    }
    zorvDebugPrint(QStringLiteral("PDF saved to ") + path);
    result.path = std::move(path);
    co_return result;
}
