#pragma once

#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

// ---- the picture of a file card or a link card

// A picture loaded through the kit's image source (the long-lived image cache), drawn by one fit.
// Only http and https addresses are asked for; anything else fails at once.
class VopaCardPicture : public QWidget {
    Q_OBJECT
public:
    enum class Fit { fitWidth, fitHeight, natural, cover, contain };
    VopaCardPicture(const QString& url, Fit fit, Qt::Alignment alignment, QWidget* parent = nullptr);

    enum class State { loading, loaded, failed };
    State state() const { return m_state; }
    Fit fit() const { return m_fit; }
    // Called once when the picture fails (after the failure picture, if any, is set).
    std::function<void()> onFailed;
    // What stands in for a failed picture; none leaves the area empty.
    std::optional<QPixmap> failurePicture;
    // The size the picture is drawn at in the natural fit (measured when the preview was made);
    // none: the decoded picture's own.
    std::optional<QSizeF> naturalSize;
    // Rounded top corners, for a picture at the top of a card.
    double cornerRadius = 0;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void arrived(const QImage& image);
    static QCoro::Task<void> load(QPointer<VopaCardPicture> self, QString url, QSize shown);

    Fit m_fit;
    Qt::Alignment m_alignment;
    State m_state = State::loading;
    QPixmap m_picture;
    QWidget* m_spinner = nullptr;
};

// ---- attachment cards

// How a kind of file is shown.
struct VopaAttachmentLook {
    QString icon;       // resource of the 20-px icon
    QColor color;       // the kind colour
    QString thumbType;  // "video_thumb", "pdf_thumb" or "" for no thumbnail
    Qt::Alignment thumbAlignment = Qt::AlignCenter;
};
VopaAttachmentLook vopaAttachmentLook(const QString& kind, const QString& upperExtension);

// "1.4Mb", "488.3Kb", "500b", "0.0Kb": `filesize` as a real number, 0 when absent or not a number.
QString vopaAttachmentSizeLabel(const std::optional<nlohmann::ordered_json>& infomation);
// The file name without its last extension.
QString vopaAttachmentTitle(const QString& fileName);

// Everything one card shows, worked out afresh on every redraw.
struct VopaAttachmentCardFacts {
    QString kind;
    QString fileName;
    QString title;
    QString extension; // upper-cased, without the dot
    QString sizeText;  // "용량: " and the size label
    QString thumbnail; // the server-made still, or ""
    bool cached = false;
    QString localPath; // the saved copy when cached, else the default save path ("" while unknown)
};
// The map's own facts and its kind's thumbnail, without the cache lookup.
VopaAttachmentCardFacts vopaAttachmentMapFacts(const ChatAttachment& attachment);
// The saved copy of the message's file: one preference read and one existence test. A record whose
// file is gone is removed when the message had no path in memory. `fromRecord` tells that the path
// was just taken from the record (the PDF check may start then).
void vopaFindSavedCopy(ChatMessage& message, VopaAttachmentCardFacts& facts, bool* fromRecord = nullptr);
// The default save path: the file name inside the downloads folder, never an existing file's path.
QString vopaDefaultSavePath(const QString& fileName);

// Card measures, shared by the widget and the layout benchmark.
double vopaAttachmentCardHeight(const VopaAttachmentCardFacts& facts, double width, bool desktop);
QSize vopaAttachmentRowSize(const QList<VopaAttachmentCardFacts>& cards, double cardWidth, double maxWidth, bool desktop);

// Records a saved copy of the message's file in the message and in its cache record; removes the
// record when no file is there.
QCoro::Task<void> recordCachedAttachmentfile(ChatMessagePtr message, QString path);

// Opens a copy the client saved with its application. A program or script is never launched: it is
// revealed instead. With `reportRefusal`, a refusal by the system shows "실패." over `context`.
// A missing file is ignored. True when the system took it.
bool vopaOpenSavedCopy(const QString& path, bool reportRefusal, QWidget* context);
// Reveals a saved copy in the file manager; "실패." over `context` when the system refuses.
bool vopaRevealSavedCopy(const QString& path, QWidget* context);
// "실패." centred in the context's window.
void vopaShowFailureSnack(QWidget* context);

// One file card of a bubble. It holds no state of its own: `refresh()` works the facts out again.
class VopaAttachmentCard : public QWidget {
    Q_OBJECT
public:
    VopaAttachmentCard(VopaChatBubble& bubble, ChatAttachment attachment, QWidget* parent);

    const VopaAttachmentCardFacts& facts() const { return m_facts; }
    bool showsRing() const;
    QPushButton* firstButton() const { return m_first; }
    QPushButton* secondButton() const { return m_second; }
    // Works out the cached state, local path and labels again and redraws.
    void refresh();
    QSize sizeHint() const override;

    // The gestures and buttons (tests drive them directly too).
    QCoro::Task<void> tap();
    QCoro::Task<void> pressFirst();
    QCoro::Task<void> pressSecond();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QCoro::Task<void> save(std::optional<QString> path);
    QCoro::Task<void> phoneTap();
    void redrawBubble();
    nlohmann::ordered_json attachmentMap() const;
    void placeChildren();

    QPointer<VopaChatBubble> m_bubble;
    ChatAttachment m_attachment;
    VopaAttachmentCardFacts m_facts;
    QWidget* m_thumb = nullptr;
    QWidget* m_badge = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_second = nullptr;
    QTimer* m_ringTimer = nullptr;
    int m_ringAngle = 0;
};

QWidget* build_attachmentWidget(VopaChatBubble& bubble, const QString& kind, const QList<ChatAttachment>& attachments,
                                QWidget* parent);

// ---- the link preview card

struct VopaLinkCardFacts {
    QString url;
    QString homepage;
    QString title;
    QString description;
    QString picture;   // the absolute http or https picture address, or ""
    bool svg = false;
    std::optional<QColor> edge;
    std::optional<double> width;
    std::optional<double> height;
    QString hostText;
};
VopaLinkCardFacts vopaLinkCardFacts(const nlohmann::ordered_json& preview);
// `homepage` without a leading "http://" or "https://" and then without a leading "www.".
QString vopaLinkHostText(const QString& homepage);
// How the picture fits the area of a card `cardWidth` wide.
VopaCardPicture::Fit vopaLinkPictureFit(const VopaLinkCardFacts& facts, double cardWidth);
// The area's background: the edge colour when its alpha is above 250, else white.
QColor vopaLinkAreaColor(const VopaLinkCardFacts& facts);
// The card's height at a card width (without its surroundings).
double vopaLinkCardHeight(const VopaLinkCardFacts& facts, double cardWidth);

// Opens the first preview's link; when the system refuses, its home page once. Failures end quietly.
bool vopaOpenLinkPreview(const QList<nlohmann::ordered_json>& previews);

QWidget* linkWidget(VopaChatBubble& bubble, QWidget* parent);

// Installs the file cards and the link card into the bubble's hooks (start-up calls it once).
void installVopaBubbleFiles();
