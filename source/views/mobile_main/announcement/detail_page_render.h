#pragma once

#include "views/mobile_main/announcement/detail_page_state.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QTextDocument>
#include <QTextFormat>
#include <QWidget>

// An article body as a text document: paragraphs by the page's paragraph and span rules, every
// other element through the document's HTML subset. Images come only from http and https
// addresses, through the file cache; a page's markup never runs code.
class VopaDetailDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit VopaDetailDocument(QObject* parent = nullptr);

    // Text sizes of the rules are pixel sizes; the document speaks points.
    static double pointsFor(double pixels) { return pixels * 0.75; }
    static double pixelsOf(double points) { return points / 0.75; }
    // Marks an image format that spans the whole width.
    static constexpr int kFullWidth = QTextFormat::UserProperty + 1;

    // Rebuilds the document from the state's body HTML, text size and class rules.
    void render(const VopaDetailPageState& state);
    // Sets the width and sizes the images for it.
    void layoutFor(double width);
    // The addresses of the images drawn across the full width, in document order, with their
    // positions in the document.
    QList<QPair<int, QString>> fullWidthImages() const;
    // The drawn images, whatever their kind: address and rectangle.
    QList<QPair<QString, QRectF>> imageRects() const;
    // The picture of the address has arrived (or failed for good).
    bool isLoaded(const QString& address) const { return m_images.contains(address) && !m_loading.contains(address); }
    // Takes over the pictures another document has already loaded.
    void adoptImages(const VopaDetailDocument& other);
    // An image arrived (or failed: a null image).
    void imageArrived(const QString& address, const QImage& image);

signals:
    void imagesChanged();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;
    double m_width = 0;
};

// The HTML view of a page: the document, its links, its images and the zoom buttons of the
// full-width images. A double tap zooms the page.
class VopaDetailHtmlView : public QWidget {
    Q_OBJECT
public:
    VopaDetailHtmlView(VopaDetailPageState* state, QWidget* parent = nullptr);

    VopaDetailDocument* document() const { return m_doc; }
    void rebuild();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The zoom buttons: image address and circle.
    QList<QPair<QString, QRectF>> zoomButtons() const;
    // What a tap at the point does; true when it did something.
    bool tapAt(QPointF point);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QPointer<VopaDetailPageState> m_state;
    VopaDetailDocument* m_doc = nullptr;
};
