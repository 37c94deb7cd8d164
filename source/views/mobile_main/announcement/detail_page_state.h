#pragma once

#include "lib_data/transfer_helper.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <nlohmann/json.hpp>

#include <optional>

class QVariantAnimation;
class QWidget;
struct GumboInternalNode;

// One styled piece of a paragraph of an article body.
struct DetailSpan {
    enum class Kind { text, styled, link, image };
    Kind kind = Kind::text;
    QString text;
    QColor color;       // styled
    double size = 0;    // styled
    int weight = 400;   // styled
    QString href;       // link; empty: a tap opens nothing
    QString image;      // image: its address
};

// A "p" element as the paragraph rule draws it.
struct DetailParagraph {
    QColor color;
    double size = 12;
    QList<DetailSpan> spans;
};

// Where the rest of the application meets the detail pages: the media viewer, the PDF viewer page
// and the snack. Tests install a recording one.
class VopaDetailHost {
public:
    virtual ~VopaDetailHost() = default;
    virtual void showMedia(QWidget* context, QList<nlohmann::ordered_json> items, int index);
    virtual void showPdf(QWidget* context, ZorvDownloadReply reply, nlohmann::ordered_json information);
    virtual void showSnack(QWidget* context, const QString& text);

    static VopaDetailHost& instance();
    // Not owned; nullptr restores the application's own.
    static void install(VopaDetailHost* host);
};

// The state shared by the five article pages: what the page shows, the text size, the zoom and the
// openings. Each page class fills the content its own way and opens attachments its own way.
class VopaDetailPageState : public QObject {
    Q_OBJECT
public:
    enum class Fit { cover, contain };

    explicit VopaDetailPageState(QObject* parent = nullptr);
    ~VopaDetailPageState() override;

    // ---- constructor arguments shared by the classes ----
    QString groupCode;
    QString boardLabel;
    QString articleUrl;
    QString siteHome;
    QString pageHtml;

    // ---- page state ----
    QTransform transformation;
    QVariantAnimation* zoomController = nullptr;
    bool scaleGesturesOn = false;
    double fontOffset = 0.0;
    QString pageTitle;
    QString contentText;
    QString contentHtml;
    QStringList contentImages;
    QStringList attachmentNames;
    QStringList attachmentUrls;
    bool contentEmpty = false;
    bool zoomed = false;
    // Where viewers, dialogs and snacks open.
    QPointer<QWidget> context;

    // Opening: gestures, the zoom controller and the content.
    void initState();
    void dispose();
    // The content loading of the class.
    virtual void init() = 0;
    // What opening fills the content with: `init` unless the class has its content ready.
    virtual void fillContent() { init(); }

    // ---- what sets the classes apart ----
    virtual bool notoSans() const { return true; }
    virtual double boldFactor() const { return 1.0; }
    virtual bool nfcSpans() const { return false; }
    // The address of an inline "img" of a paragraph.
    virtual QString inlineImageAddress(const QString& src) const = 0;
    // An entry of contentImages as the image column loads it.
    virtual QString columnImageAddress(const QString& entry) const { return entry; }
    virtual Fit columnFit() const { return Fit::contain; }
    virtual bool columnZoomButton() const { return true; }
    // The column's viewer opens as the touch goes down instead of on a tap.
    virtual bool viewerOnPress() const { return false; }
    virtual QColor inlineZoomCircle() const { return QColor::fromRgba(0x50FFFFFF); }
    // What the link button opens.
    virtual QString linkTarget() const { return articleUrl; }
    // The item maps of the media viewer.
    virtual QList<nlohmann::ordered_json> viewerItems(const QStringList& images) const;
    // Whether those maps carry "cachedfile".
    virtual bool viewerCachedFile() const { return true; }
    // The address of an image of the body completed as contentImages' entries were.
    virtual QString completedImage(const QString& src) const { return src; }
    virtual bool logsTextSize() const { return false; }
    // The download button of row `index`.
    virtual void openAttachment(int index) = 0;

    // ---- actions ----
    void smallerText();
    void largerText();
    virtual bool openLink();
    void onTap_showImages(const QStringList& images, int index);
    void onTap_showImage(const QString& address);
    // The position of an image the body draws among contentImages (-1 when it is none of them).
    int imageIndex(const QString& drawnAddress) const;
    // A tap on an image the body draws: the viewer over contentImages at its place, or on the
    // image alone when it is none of them.
    void openDrawnImage(const QString& drawnAddress);
    void onDoubleTapDownView(QPointF tap);
    // `end`: the matrix a pan or pinch ended with; none for a reset.
    void onInteractionEnd(std::optional<QTransform> end);
    // A pan or pinch moved the page area.
    void setTransformation(const QTransform& matrix);

    // ---- rendering rules ----
    static QHash<QString, QString> _parseInlineStyles(const QString& style);
    static QColor _parseColor(const QString& text);
    // "font-size" with every "pt" removed, read as a number; none when absent or not a number.
    static std::optional<double> styleSize(const QHash<QString, QString>& styles);
    DetailParagraph paragraphRule(const GumboInternalNode* p) const;
    QList<DetailSpan> _parseHtmlToTextSpans(const GumboInternalNode* node, double floor) const;

    // ---- addresses ----
    // Opens a page's address with the browser after parsing it: only http and https.
    static bool openWebAddress(const QString& address);
    // siteHome followed by an entry, kept only while it stays on the site's scheme, host and port.
    std::optional<QString> siteAddress(const QString& entry) const;
    // The text after the last "." (the whole text without one), lower case.
    static QString extensionOf(const QString& text);

    void setState();

signals:
    void redraw();

protected:
    void animateTo(const QTransform& target, bool zoomingIn);

private:
    QTransform m_from;
    QTransform m_to;
    bool m_zoomingIn = false;
    bool m_disposed = false;
};

// Blank: empty once trimmed.
bool detailBlank(const QString& text);
// Paragraph text: each text trimmed and followed by a line break.
QString detailParagraphText(const QStringList& texts);
// The link filters: names holding "[ 바로보기 ]" and addresses holding "javascript" go, each list
// on its own.
void detailLinkFilters(QStringList& names, QStringList& urls);
// An address is made whole: kept when it begins with http:// or https://, else siteHome in front.
QString detailCompleted(const QString& siteHome, const QString& src);
// Removes ( ) { } [ ] < >.
QString detailStripBrackets(const QString& text);
