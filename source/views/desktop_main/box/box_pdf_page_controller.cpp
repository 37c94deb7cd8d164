/*
 * Keeps the current page of a PDF document, counted from 1, and works out where a page sits in its
 * frame. Page turns end in jumpToPage, which brings the number within the document and then emits
 * pageChanged. The geometry functions hold no state of their own, so the caller hands the previous
 * geometry back in.
 */
#include "views/desktop_main/box/box_pdf_page_controller.h"

#include <QPdfDocument>

#include <cmath>

BoxPageGeometry boxFitPage(QSizeF frame, QSizeF pageSize, const BoxPageGeometry& previous) {
    BoxPageGeometry g = previous;
    g.pageRatio = pageSize.width() / pageSize.height();
    g.viewRatio = frame.width() / frame.height();
    if (std::isnan(g.pageRatio) || std::isnan(g.viewRatio)) {
        g.scaleratio = g.pageWidth / 1280.0;
        return g;
    }
    // A page of 600 x 800 (ratio 0.75) in a frame of 1000 x 800 (ratio 1.25) takes the second
    // branch: height 800, width 600, offset (200, 0) and scaleratio 600 / 1280 = 0.46875.
    if (g.viewRatio <= g.pageRatio) {
        g.pageWidth = frame.width();
        g.pageHeight = frame.width() / g.pageRatio;
        g.pdfOffset = QPointF(0, (frame.height() - g.pageHeight) / 2);
    } else {
        g.pageHeight = frame.height();
        g.pageWidth = frame.height() * g.pageRatio;
        g.pdfOffset = QPointF((frame.width() - g.pageWidth) / 2, 0);
    }
    g.scaleratio = g.pageWidth / 1280.0;
    return g;
}

QString boxPageSizeText(QSizeF pageSize, const BoxPageGeometry& g) {
    const auto n = [](double v) { return QString::number(v, 'f', 2); };
    return QStringLiteral("pdfSize:[") + n(pageSize.width()) + QLatin1Char(',') + n(pageSize.height()) +
           QStringLiteral("] [") + n(g.pageWidth) + QLatin1Char(',') + n(g.pageHeight) + QLatin1Char(']');
}

int boxPreviousPage(int current, int count) { return current <= 1 ? count : current - 1; }

int boxNextPage(int current, int count) { return current + 1 > count ? 1 : current + 1; }

int boxPageWithin(int page, int count) { return page > count || page < 1 ? 1 : page; }

BoxPdfPageController::BoxPdfPageController(QPdfDocument* document, int initialPage, QObject* parent)
    : QObject(parent) {
    setDocument(document, initialPage);
}

// Emits no pageChanged, and honours initialPage only when the document is already loaded;
// otherwise the page is 1.
void BoxPdfPageController::setDocument(QPdfDocument* document, int initialPage) {
    m_document = document;
    m_page = hasDocument() ? boxPageWithin(initialPage, pageCount()) : 1;
}

bool BoxPdfPageController::hasDocument() const {
    return m_document && m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() > 0;
}

int BoxPdfPageController::pageCount() const { return m_document ? m_document->pageCount() : 0; }

QSizeF BoxPdfPageController::pageSize(int page) const {
    if (!hasDocument() || page < 1 || page > pageCount())
        return {};
    // QPdfDocument counts its pages from 0.
    return m_document->pagePointSize(page - 1);
}

void BoxPdfPageController::jumpToPage(int page) {
    if (!hasDocument())
        return;
    m_page = boxPageWithin(page, pageCount());
    emit pageChanged(m_page);
}
