#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <QPdfDocument>

// Where a page sits in its frame and how item units (a page 1280 wide) map onto it.
struct BoxPageGeometry {
    double pageWidth = 0;
    double pageHeight = 0;
    QPointF pdfOffset;
    double scaleratio = 1;
    double pageRatio = 1;
    double viewRatio = 1;
};

// Fits a page of `pageSize` (PDF units) into a frame of `frame` and centres it: the whole width when the
// frame is relatively taller than the page, else the whole height. A ratio that is not a number (an empty
// page or frame) keeps the previous size and offset.
BoxPageGeometry boxFitPage(QSizeF frame, QSizeF pageSize, const BoxPageGeometry& previous);
// "pdfSize:[w,h] [pageWidth,pageHeight]", two decimals each.
QString boxPageSizeText(QSizeF pageSize, const BoxPageGeometry& geometry);

// Page turning that wraps both ways; a page beyond the count gives 1.
int boxPreviousPage(int current, int count);
int boxNextPage(int current, int count);
int boxPageWithin(int page, int count);

// The page controller of a document frame: the open document, the current page (from 1) and jumps.
// The frame renders what it names; a jump reports the new page through pageChanged.
class BoxPdfPageController : public QObject {
    Q_OBJECT
public:
    // The document stays the caller's.
    BoxPdfPageController(QPdfDocument* document, int initialPage, QObject* parent = nullptr);
    QPdfDocument* document() const { return m_document; }
    void setDocument(QPdfDocument* document, int initialPage);
    // Whether the document has loaded without error.
    bool hasDocument() const;
    int pageCount() const;
    int page() const { return m_page; }
    // PDF units of a page from 1; empty outside the document.
    QSizeF pageSize(int page) const;
    void jumpToPage(int page);
    void previousPage() { if (hasDocument()) jumpToPage(boxPreviousPage(m_page, pageCount())); }
    void nextPage() { if (hasDocument()) jumpToPage(boxNextPage(m_page, pageCount())); }

signals:
    void pageChanged(int page);

private:
    QPointer<QPdfDocument> m_document;
    int m_page = 1;
};
