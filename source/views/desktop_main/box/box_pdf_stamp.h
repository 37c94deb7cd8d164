#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The PDF side of a response export: the form's pages read with qpdf, and pages of drawings placed
// over them. qpdf stays inside this file pair (its headers do not build as C++20 with every compiler).

struct BoxPdfPageBox {
    double llx = 0, lly = 0, urx = 0, ury = 0; // the page's visible area in PDF points, normalised
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

class BoxPdfStamper {
public:
    // Throws std::exception when the bytes are no readable PDF.
    explicit BoxPdfStamper(const QByteArray& document);
    ~BoxPdfStamper();
    BoxPdfStamper(const BoxPdfStamper&) = delete;
    BoxPdfStamper& operator=(const BoxPdfStamper&) = delete;

    std::vector<BoxPdfPageBox> pageBoxes() const;
    // Places page i of the drawings over document page pages[i] (its top edge on the page's top edge)
    // and writes the document with its own streams untouched. Empty with the reason in error when the
    // drawings have another page count; throws std::exception on unreadable drawings.
    std::optional<QByteArray> stamp(const QByteArray& drawings, const std::vector<size_t>& pages, QString& error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
