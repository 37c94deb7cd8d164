/*
 * Builds the attachment cards and link preview cards of a chat bubble and runs the downloads,
 * openings and saves behind them. An attachment is first reduced to VopaAttachmentCardFacts, then
 * vopaFindSavedCopy adds whether a recorded copy is still on disk, and the card draws and acts
 * from those facts. Downloads are counted in the bubble's state, so the cards of one bubble turn
 * their rings together and are refreshed together when one ends. Link previews take the same path
 * from JSON to facts to card, and VopaLinkSurroundings places the time, share button, reactions
 * and chip around it. Heights are computed apart from painting, so both sides must keep using the
 * same fonts, line limits and paddings. installVopaBubbleFiles hands the two builders to the
 * bubble's hooks.
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"

#include "lib_data/file_url.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/transfer_helper.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_user.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_image_source.h"
#include "platform/vopa_url_opener.h"
#include "views/mobile_main/pdf_viewer.h"
#include "vopa_main_home_root.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

using ojson = nlohmann::ordered_json;

namespace {

// Renders an icon once per resource, colour and size and reuses it in later paints. The reference
// points into the hash, so it should be used before the next call, which may insert an entry and
// move the others.
const QPixmap& tinted(const QString& resource, const QColor& color, int side) {
    static QHash<QString, QPixmap> cache;
    const QString key = resource + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(side);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPixmap pm = vopaTintedSvg(resource, color, QSize(side, side), 2.0);
        // The pixmap is drawn at twice the density; without this mark it would appear at double
        // size.
        pm.setDevicePixelRatio(2.0);
        it = cache.insert(key, pm);
    }
    return *it;
}

// Gives an empty text for numbers, null and other types, where get<std::string>() would throw.
QString textOf(const ojson& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return {};
}

// Looks a key up without throwing or inserting: null for a non-object as well as for a missing
// key. The pointer refers into `object` and is valid no longer than that.
const ojson* member(const ojson& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts only complete http and https addresses with a host. A relative path has no scheme and
// fails, as does a local file address.
bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Lays `text` out at `width` up to `maxLines`, the last shown line cut with an ellipsis.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList out;
    if (text.isEmpty() || width <= 0)
        return out;
    QString flat = text;
    // QTextLayout breaks lines at the separator character, not at '\n'. One character replaces
    // one, so the positions reported by the layout still fit `flat`.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF fm(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line receives all the remaining text, and elidedText() shortens it
        // only when it is too wide. With a limit of four, three lines come from the layout and the
        // fourth from here; with a limit of one this happens at once.
        if (out.size() == maxLines - 1) {
            QString rest = flat.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Removes the separator and the spaces left over at the break, which would otherwise be
        // drawn.
        out << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return out;
}

// Rounded up to whole pixels. Height calculation and painting both step by this value, so the last
// line cannot slip out of a card.
double lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

// The fonts are functions shared by measuring and painting; a size changed here changes both
// together.
QFont titleFont() { return vopaFont(13, QFont::Bold); }
QFont sizeFont() { return vopaFont(11); }
QFont extensionFont() { return vopaFont(10, QFont::Bold); }
QFont buttonFont() { return vopaFont(12); }

// Card measures.
constexpr double kCardPad = 8;
constexpr double kCircle = 36;
// Height of the desktop button row, used by vopaAttachmentCardHeight to reserve it and by
// placeChildren to fill it.
constexpr double kButtons = 26;
constexpr double kCardGap = 6;

// The kinds that pressFirst and phoneTap agree to download. The strings are compared exactly and
// vopaAttachmentLook uses the same spellings, "EXECUTEABLE" included, so a change must be made in
// both places.
const QStringList& sixKinds() {
    static const QStringList kinds = {QStringLiteral("SOUND"),   QStringLiteral("VIDEO"),
                                      QStringLiteral("DOCUMENT"), QStringLiteral("ARCHIVE"),
                                      QStringLiteral("EXECUTEABLE"), QStringLiteral("UNDEFINED")};
    return kinds;
}

// Tells savedCopyIsOf whether the single record of a message can belong to more than one card.
int filesOf(const ChatMessage& m) {
    return int(m.attachedsounds.size() + m.attachedvideos.size() + m.attacheddocuments.size() +
               m.attachedarchives.size() + m.attachedexecutables.size() + m.attachedotherfiles.size());
}

// The record keeps one saved copy per message. With several files in a message it belongs to the card
// whose file it is (the saved name is the file's, perhaps with " (n)" before its extension).
bool savedCopyIsOf(const QString& path, const QString& fileName, int files) {
    // With one file there is nothing to tell apart, so a copy the user saved under a different
    // name still counts.
    if (files <= 1)
        return true;
    // The wanted name goes through the same cleaning as the names used for saving; comparing the
    // raw name could miss a file that was saved from it.
    const QString want = vopa_safe_name::component(fileName);
    const QString have = QFileInfo(path).fileName();
    if (have == want)
        return true;
    const QFileInfo w(want);
    // Just the last extension is split off: "a.tar.gz" gives the stem "a.tar" and the suffix
    // ".gz".
    const QString stem = w.completeBaseName();
    const QString suffix = w.suffix().isEmpty() ? QString() : QLatin1Char('.') + w.suffix();
    if (!have.startsWith(stem + QStringLiteral(" (")) || !have.endsWith(QStringLiteral(")") + suffix))
        return false;
    // Cuts out what stands between " (" and ")". For "report (2).pdf" that starts at 6 + 2 = 8 and
    // is 14 - 6 - 3 - 4 = 1 character long: "2".
    const QString n = have.mid(stem.size() + 2, have.size() - stem.size() - 3 - suffix.size());
    bool ok = false;
    n.toInt(&ok);
    // A number is required, so "report (draft).pdf" is not taken for a copy of "report.pdf".
    return ok;
}

void drawRing(QPainter& p, const QRectF& circle, const QColor& color, int angle) {
    // Qt counts arc angles in sixteenths of a degree and counter-clockwise. The negated start
    // makes the ring turn clockwise as the angle grows, and the 270 degree span leaves a quarter
    // open so the motion can be seen.
    QPen pen(color, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(circle.adjusted(-3, -3, 3, 3), -angle * 16, 270 * 16);
}

} // namespace

// ---- the picture

VopaCardPicture::VopaCardPicture(const QString& url, Fit fit, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), m_fit(fit), m_alignment(alignment) {
    setObjectName(QStringLiteral("cardPicture"));
    // Clicks pass through to the card below, which handles the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = placeholderCNI(std::nullopt, this);
    m_spinner->setFixedSize(30, 30);
    // Started from the event loop, so that a picture the cache answers at once still finds the
    // caller's failure handler and sizes in place.
    QTimer::singleShot(0, this, [this, url] {
        // An address that cannot be loaded goes through arrived() like a failed download, so the
        // failure picture and handler apply here too.
        if (!isWebAddress(url) || !VopaImageSource::instance()) {
            arrived(QImage());
            return;
        }
        // Decoded at about twice the area, which covers every fit but the natural size of a large picture.
        load(this, url, QSize(1024, 1024));
    });
}

// Gets the widget as a guarded pointer instead of using `this`, because the picture may be
// destroyed while the image is on its way.
QCoro::Task<void> VopaCardPicture::load(QPointer<VopaCardPicture> self, QString url, QSize shown) {
    VopaImageSource* source = VopaImageSource::instance();
    // Not a conditional around the co_await: GCC 12 hands back a broken image from one (width 0).
    QImage image;
    if (source)
        image = co_await source->loadImageAt(url, shown);
    // If the widget is gone, the image is simply dropped.
    if (self)
        self->arrived(image);
}

// The one place where loading ends, for success and failure alike. A null image means failure and
// brings up failurePicture if the owner set one.
void VopaCardPicture::arrived(const QImage& image) {
    m_state = image.isNull() ? State::failed : State::loaded;
    if (!image.isNull())
        m_picture = QPixmap::fromImage(image);
    else if (failurePicture)
        m_picture = *failurePicture;
    m_spinner->hide();
    update();
    // Called last, after state and spinner are settled; the link card's handler hides this widget
    // and switches to its placeholder.
    if (m_state == State::failed && onFailed)
        onFailed();
}

void VopaCardPicture::paintEvent(QPaintEvent*) {
    if (m_state == State::loading) {
        // The spinner is centred on painting, so it follows the size the owner gives the picture
        // after construction.
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
        return;
    }
    // Reached after a failure without a failure picture; the area then stays as the card painted
    // it.
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The card's rounded top corners; the bottom edge stays square.
    clip.addRoundedRect(QRectF(0, 0, width(), height() + cornerRadius), cornerRadius, cornerRadius);
    p.setClipPath(clip.intersected([this] {
        QPainterPath r;
        r.addRect(QRectF(rect()));
        return r;
    }()));
    const QRectF area(rect());
    const QSizeF natural = m_picture.deviceIndependentSize();
    if (natural.isEmpty())
        return;
    // The failure picture fills the area whatever fit was asked for.
    Fit fit = m_state == State::failed ? Fit::cover : m_fit;
    QSizeF shown = natural;
    switch (fit) {
    case Fit::fitWidth:
        // Full width with the height following the proportions: 400 x 200 in an area 260 wide
        // becomes 260 x 130.
        shown = QSizeF(area.width(), area.width() * natural.height() / natural.width());
        break;
    case Fit::fitHeight:
        shown = QSizeF(area.height() * natural.width() / natural.height(), area.height());
        break;
    case Fit::natural:
        // Uses the size stated by the owner when there is one, because the loaded image may have
        // been reduced to the requested 1024 x 1024.
        if (naturalSize && !naturalSize->isEmpty())
            shown = *naturalSize;
        break;
    case Fit::cover:
    case Fit::contain: {
        const double sx = area.width() / natural.width(), sy = area.height() / natural.height();
        // Cover takes the larger scale and lets the excess be clipped, contain the smaller one so
        // that everything shows. For 400 x 200 in 260 x 146 the scales are 0.65 and 0.73: cover
        // gives 292 x 146, contain 260 x 130.
        const double s = fit == Fit::cover ? std::max(sx, sy) : std::min(sx, sy);
        shown = natural * s;
        break;
    }
    }
    double x = area.left() + (area.width() - shown.width()) / 2;
    double y = area.top() + (area.height() - shown.height()) / 2;
    // Matters when the picture is taller than the area: its top stays visible and the cut falls at
    // the bottom.
    if (m_alignment & Qt::AlignTop)
        y = area.top();
    // The target is in widget units, but the source rectangle is in the pixmap's own pixels, hence
    // size() and not the device independent size.
    p.drawPixmap(QRectF(QPointF(x, y), shown), m_picture, QRectF(QPointF(0, 0), m_picture.size()));
}

// ---- kinds, sizes, titles

VopaAttachmentLook vopaAttachmentLook(const QString& kind, const QString& upperExtension) {
    // Returns icon, colour, thumbnail type and thumbnail alignment. An empty thumbnail type means
    // that the card has no picture area.
    if (kind == QLatin1String("VIDEO"))
        return {QStringLiteral(":/icons/videocam.svg"), QColor::fromRgba(0xFFFFAAAA), QStringLiteral("video_thumb"),
                Qt::AlignCenter};
    if (kind == QLatin1String("SOUND"))
        return {QStringLiteral(":/icons/attachment_waveform.svg"), QColor(Qt::black), QString(), Qt::AlignCenter};
    // Of the documents only a PDF has a thumbnail, aligned to the top so that cropping keeps the
    // head of the page. The extension must already be upper case; vopaAttachmentMapFacts sees to
    // that.
    if (kind == QLatin1String("DOCUMENT"))
        return {QStringLiteral(":/icons/attachment_document.svg"), QColor::fromRgba(0xFFAAAAFF),
                upperExtension == QLatin1String("PDF") ? QStringLiteral("pdf_thumb") : QString(), Qt::AlignTop};
    if (kind == QLatin1String("ARCHIVE"))
        return {QStringLiteral(":/icons/attachment_archive.svg"), QColor::fromRgba(0xFFBABABA), QString(), Qt::AlignCenter};
    if (kind == QLatin1String("EXECUTEABLE"))
        return {QStringLiteral(":/icons/attachment_application.svg"), QColor::fromRgba(0xFFBABFBF), QString(),
                Qt::AlignCenter};
    // Serves "UNDEFINED" as well as any kind not named above.
    return {QStringLiteral(":/icons/attachment_cloud_download.svg"), QColor::fromRgba(0xFFE066E5), QString(),
            Qt::AlignCenter};
}

QString vopaAttachmentSizeLabel(const std::optional<ojson>& infomation) {
    double size = 0;
    if (infomation) {
        // Reading a number out of another JSON type would throw, so a size sent as text counts as
        // missing.
        if (const ojson* v = member(*infomation, "filesize"); v && v->is_number())
            size = v->get<double>();
    }
    // A size that cannot be one counts as none.
    if (!std::isfinite(size) || size < 0)
        size = 0;
    // The unit is the largest one that reaches 1: 1572864 gives "1.5Mb", 2048 gives "2.0Kb" and
    // 512 gives "512b". Zero does not take the byte form and reads "0.0Kb".
    const double m = size / 1048576.0;
    if (m >= 1)
        return QString::number(m, 'f', 1) + QStringLiteral("Mb");
    const double k = size / 1024.0;
    if (k < 1 && size > 0)
        return QString::number(size, 'f', 0) + QStringLiteral("b");
    return QString::number(k, 'f', 1) + QStringLiteral("Kb");
}

QString vopaAttachmentTitle(const QString& fileName) {
    // Cuts at the last dot: "a.tar.gz" becomes "a.tar" and a name without a dot stays whole. A
    // name with its sole dot in front gives an empty title, for which the card still keeps one
    // line free.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

// Depends on the attachment alone and not on the disk; whether a copy exists is added by
// vopaFindSavedCopy. Missing or oddly typed fields leave empty texts.
VopaAttachmentCardFacts vopaAttachmentMapFacts(const ChatAttachment& a) {
    VopaAttachmentCardFacts f;
    f.kind = a.content_type;
    if (a.infomation && a.infomation->is_object()) {
        if (const ojson* name = member(*a.infomation, "filename"))
            f.fileName = textOf(*name);
        if (const ojson* ext = member(*a.infomation, "extension"))
            f.extension = textOf(*ext).toUpper();
    }
    f.title = vopaAttachmentTitle(f.fileName);
    f.sizeText = QStringLiteral("용량: ") + vopaAttachmentSizeLabel(a.infomation);
    const VopaAttachmentLook look = vopaAttachmentLook(f.kind, f.extension);
    // The address is built from the attachment's own filename field, whereas the title above comes
    // from "filename" inside its information.
    if (!look.thumbType.isEmpty() && !a.filename.isEmpty())
        f.thumbnail = file_url::imageUrl(look.thumbType, a.filename);
    if (!downloadsDirectory.isEmpty())
        f.localPath = QDir(downloadsDirectory).filePath(vopa_safe_name::component(f.fileName));
    return f;
}

// Decides whether a card offers opening or saving. The path in the message and the stored record
// must agree and the file must exist; then the record has to belong to this card's file. On
// success `cached` is set and localPath points to the real copy.
void vopaFindSavedCopy(ChatMessage& m, VopaAttachmentCardFacts& f, bool* fromRecord) {
    if (fromRecord)
        *fromRecord = false;
    const QString name = QStringLiteral("chat_FileCache");
    const QString record = getVopaPreferString(name, m.roomcode, m.code);
    // Nothing in memory yet, as after a restart: the stored record is adopted if its file still
    // exists, and deleted if not, so the next look need not test it again.
    if (!m.cachedFilePath || m.cachedFilePath->isEmpty()) {
        if (record.isEmpty())
            return;
        if (!QFileInfo(record).isFile()) {
            m.cachedFilePath.reset();
            removeVopaPreferRecord(name, m.roomcode, m.code);
            return;
        }
        m.cachedFilePath = record;
        // Set just on the call that adopts the record; later calls find the path in memory.
        // refresh() uses this to start its PDF check once and not on every redraw.
        if (fromRecord)
            *fromRecord = true;
    } else if (*m.cachedFilePath != record || !QFileInfo(record).isFile()) {
        // Only a copy this client saved and recorded counts; the file may also have gone.
        return;
    }
    if (!savedCopyIsOf(record, f.fileName, filesOf(m)))
        return;
    f.cached = true;
    f.localPath = record;
}

QString vopaDefaultSavePath(const QString& fileName) {
    // An empty result means no usable folder, which makes pressFirst save without a target so that
    // the dialog asks.
    if (downloadsDirectory.isEmpty())
        return {};
    // The standard folder need not exist yet; when it cannot be made the save dialog asks instead.
    if (!QFileInfo(downloadsDirectory).isDir() && !QDir().mkpath(downloadsDirectory)) {
        zorvDebugDIO(downloadsDirectory, QStringLiteral("downloads folder cannot be made:"));
        return {};
    }
    return vopa_safe_name::freshPathInside(downloadsDirectory, fileName);
}

double vopaAttachmentCardHeight(const VopaAttachmentCardFacts& f, double width, bool desktop) {
    // Pictures keep a 16:9 area: a width of 260 gives 146. placeChildren and paintEvent repeat
    // this formula and must change along with it.
    double h = f.thumbnail.isEmpty() ? 0 : std::round(width * 9.0 / 16.0);
    // Three paddings and the circle are taken off: 260 - 24 - 36 = 200 px for the text, the same
    // width paintEvent arrives at.
    const double textW = width - 3 * kCardPad - kCircle;
    // An empty title still counts as one line, matching the line paintEvent skips in that case.
    const int lines = std::max<qsizetype>(1, wrapped(f.title, titleFont(), textW, 4).size());
    double column = lines * lineHeight(titleFont()) + 2 + lineHeight(sizeFont());
    if (desktop)
        column += 4 + kButtons;
    const double icon = kCircle + 2 + lineHeight(extensionFont());
    // Text column and icon column stand side by side, so the taller one sets the height.
    h += kCardPad + std::max(column, icon) + kCardPad;
    return std::ceil(h);
}

QSize vopaAttachmentRowSize(const QList<VopaAttachmentCardFacts>& cards, double cardWidth, double maxWidth, bool desktop) {
    double w = 0, h = 0;
    for (const VopaAttachmentCardFacts& f : cards) {
        // The gap goes between cards only: two cards of 260 need 526.
        w += (w > 0 ? kCardGap : 0) + cardWidth;
        h = std::max(h, vopaAttachmentCardHeight(f, cardWidth, desktop));
    }
    // Wider than the bubble: the row scrolls sideways, with room for its bar.
    if (w > maxWidth + 0.5) {
        // The 8 px match the fixed height that build_attachmentWidget gives the scroll bar, so the
        // bar does not cover the cards.
        w = maxWidth;
        h += 8;
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QCoro::Task<void> recordCachedAttachmentfile(ChatMessagePtr m, QString path) {
    if (!m)
        co_return;
    const QString name = QStringLiteral("chat_FileCache");
    // A path without a file removes the record, so that it never points to something that was not
    // saved.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        removeVopaPreferRecord(name, m->roomcode, m->code);
        co_return;
    }
    // Message and record are set to the same path; vopaFindSavedCopy accepts a copy only while the
    // two are equal.
    m->cachedFilePath = path;
    setVopaPreferString(name, m->roomcode, m->code, path);
    zorvDebugCHATMSG(QStringLiteral("RUNTIME_RECORD.recordCachedAttachmentfile() ") + path + QLatin1Char(' ') + m->code +
                     QLatin1Char(' ') + m->roomcode + QLatin1Char(' ') + m->usercode);
}

void vopaShowFailureSnack(QWidget* context) {
    QWidget* target = context ? context->window() : currentScreenContext.data();
    const QSizeF box(120, 48);
    QPointF offset(24, 24);
    // Centres the box: in a window of 400 x 300 it starts at (140, 126). With no window at all the
    // fixed offset is used.
    if (target)
        offset = QPointF((target->width() - box.width()) / 2, (target->height() - box.height()) / 2);
    vopaSignalDetach(showVopaCommonTextSnack(target, QStringLiteral("실패."), box, offset), "showVopaCommonTextSnack",
                     zorvDebugPrint);
}

// Gives whether the file was opened or shown in its folder. A missing file returns false without a
// message, even when reportRefusal is set.
bool vopaOpenSavedCopy(const QString& path, bool reportRefusal, QWidget* context) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (!mayOpenWithViewer(path)) {
        // Programs, scripts and anything a viewer does not show are shown where they are, never run.
        zorvDebugDIO(QUrl::fromLocalFile(path).toString(), QStringLiteral("saved file revealed, not opened:"));
        // A null context keeps the reveal quiet, so a caller that wants no failure message does
        // not get one by this route either.
        return vopaRevealSavedCopy(path, reportRefusal ? context : nullptr);
    }
    if (VopaFileHost::instance().openFile(path))
        return true;
    zorvDebugDIO(QStringLiteral("Could not launch ") + QUrl::fromLocalFile(path).toString());
    if (reportRefusal)
        vopaShowFailureSnack(context);
    return false;
}

bool vopaRevealSavedCopy(const QString& path, QWidget* context) {
    if (VopaFileHost::instance().revealFile(path)) {
        zorvDebugPrint(QStringLiteral("Explorer에서 파일 열기 성공: ") + path + QStringLiteral("!"));
        return true;
    }
    zorvDebugPrint(QStringLiteral("Explorer를 열 수 없습니다: ") + path);
    // The context has two uses: it says where the message appears, and null means that none is
    // wanted.
    if (context)
        vopaShowFailureSnack(context);
    return false;
}

// ---- the card

VopaAttachmentCard::VopaAttachmentCard(VopaChatBubble& bubble, ChatAttachment attachment, QWidget* parent)
    : QWidget(parent), m_bubble(&bubble), m_attachment(std::move(attachment)) {
    setObjectName(QStringLiteral("attachmentCard"));
    setCursor(Qt::PointingHandCursor);
    const bool desktop = !bubble.state().isPhone();
    // This first call fills m_facts, which decide below whether a thumbnail is made. Buttons and
    // timer do not exist yet; refresh() tests for them.
    refresh();
    if (!m_facts.thumbnail.isEmpty()) {
        const VopaAttachmentLook look = vopaAttachmentLook(m_facts.kind, m_facts.extension);
        auto* pic = new VopaCardPicture(m_facts.thumbnail, VopaCardPicture::Fit::cover, look.thumbAlignment, this);
        pic->setObjectName(QStringLiteral("attachmentThumbnail"));
        // Shown in place of a thumbnail that cannot be loaded, so the reserved area does not stay
        // blank.
        pic->failurePicture = VopaDefault::profile_default();
        pic->cornerRadius = 10;
        m_thumb = pic;
        auto* badge = new QLabel(this);
        badge->setObjectName(QStringLiteral("attachmentBadge"));
        // Thumbnails occur for videos and PDF documents, so whatever is not a PDF gets the video
        // badge.
        const bool pdf = m_facts.extension == QLatin1String("PDF") && m_facts.kind == QLatin1String("DOCUMENT");
        badge->setPixmap(tinted(pdf ? QStringLiteral(":/icons/attachment_pdf_badge.svg") : QStringLiteral(":/icons/videocam.svg"),
                                Qt::white, 20));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(26, 26);
        badge->setStyleSheet(QStringLiteral("background:rgba(0,0,0,120);border-radius:6px;"));
        // The badge lies over the card and would otherwise take the click meant for it.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge = badge;
    }
    if (desktop) {
        const auto button = [this](const QString& name) {
            auto* b = new QPushButton(this);
            b->setObjectName(name);
            b->setFlat(true);
            b->setFont(buttonFont());
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QPushButton{color:#2F7BD9;border:none;padding:2px 6px;}"
                                            "QPushButton:hover{background:rgba(47,123,217,30);border-radius:4px;}"));
            return b;
        };
        m_first = button(QStringLiteral("attachmentFirst"));
        m_second = button(QStringLiteral("attachmentSecond"));
        connect(m_first, &QPushButton::clicked, this,
                [this] { vopaSignalDetach(pressFirst(), "attachmentFirst", zorvDebugCHATMSG); });
        connect(m_second, &QPushButton::clicked, this,
                [this] { vopaSignalDetach(pressSecond(), "attachmentSecond", zorvDebugCHATMSG); });
    }
    m_ringTimer = new QTimer(this);
    m_ringTimer->setInterval(60);
    connect(m_ringTimer, &QTimer::timeout, this, [this] {
        // 24 degrees every 60 ms make a full turn in 15 steps, about 0.9 seconds.
        m_ringAngle = (m_ringAngle + 24) % 360;
        update();
    });
    // The second call labels the new buttons, starts the ring if a download is already running and
    // places the children.
    refresh();
}

// Brings the card in line with disk, message and running downloads. It rebuilds the facts from the
// attachment each time, so a copy deleted in the meantime turns the buttons back from opening to
// saving.
void VopaAttachmentCard::refresh() {
    if (!m_bubble)
        return;
    VopaChatBubbleState& s = m_bubble->state();
    const ChatMessagePtr m = s.inputs().message;
    m_facts = vopaAttachmentMapFacts(m_attachment);
    bool fromRecord = false;
    vopaFindSavedCopy(*m, m_facts, &fromRecord);
    // Runs when the saved copy was just taken over from the stored record and the message has
    // documents.
    if (fromRecord && !m->attacheddocuments.isEmpty())
        vopaStartPdfScheduleCheck(m, s.messageDateTime());
    if (m_first) {
        // With a saved copy the buttons read "open" and "show file", otherwise "save" and "save
        // as". pressFirst and pressSecond branch on the same flag.
        m_first->setText(m_facts.cached ? QStringLiteral("열기") : QStringLiteral("저장"));
        m_second->setText(m_facts.cached ? QStringLiteral("파일보기") : QStringLiteral("다른 이름으로 저장"));
    }
    if (m_ringTimer) {
        // The timer runs only while the ring is shown, and an active timer is not restarted, which
        // keeps the rotation even.
        if (showsRing() && !m_ringTimer->isActive())
            m_ringTimer->start();
        else if (!showsRing())
            m_ringTimer->stop();
    }
    // Needed after the labels change, because button widths and positions follow from their texts.
    placeChildren();
    update();
}

bool VopaAttachmentCard::showsRing() const {
    if (!m_bubble)
        return false;
    const VopaChatBubbleState& s = m_bubble->state();
    // The download counter belongs to the bubble, so one running download turns the ring on each
    // of its cards, not just on the one tapped.
    return s.message().code.contains(QLatin1String("temporary_code")) || s.attachmentDownloads > 0;
}

QSize VopaAttachmentCard::sizeHint() const {
    const double w = m_bubble ? m_bubble->state().maxBubbleWidth() : 260;
    const bool desktop = m_bubble && !m_bubble->state().isPhone();
    return QSize(int(std::ceil(w)), int(vopaAttachmentCardHeight(m_facts, w, desktop)));
}

void VopaAttachmentCard::resizeEvent(QResizeEvent*) { placeChildren(); }

void VopaAttachmentCard::placeChildren() {
    const double w = width();
    const double thumbH = m_facts.thumbnail.isEmpty() ? 0 : std::round(w * 9.0 / 16.0);
    if (m_thumb)
        m_thumb->setGeometry(0, 0, int(w), int(thumbH));
    if (m_badge) {
        m_badge->move(int(w) - 8 - m_badge->width(), int(thumbH) - 8 - m_badge->height());
        // Keeps the badge above the thumbnail it overlaps.
        m_badge->raise();
    }
    if (m_first) {
        const int bh = int(kButtons);
        const int y = height() - int(kCardPad) - bh;
        // The buttons are lined up from the right: the second ends at the padding and the first
        // stands directly to its left.
        const int sw = m_second->sizeHint().width(), fw = m_first->sizeHint().width();
        const int right = int(w - kCardPad);
        m_second->setGeometry(right - sw, y, sw, bh);
        m_first->setGeometry(right - sw - fw, y, fw, bh);
    }
}

void VopaAttachmentCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px outline lies on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.setBrush(QColor::fromRgba(0xFFFCFCFE));
    p.drawRoundedRect(r, 10, 10);
    const double thumbH = m_facts.thumbnail.isEmpty() ? 0 : std::round(width() * 9.0 / 16.0);
    const VopaAttachmentLook look = vopaAttachmentLook(m_facts.kind, m_facts.extension);
    const QRectF circle(kCardPad, thumbH + kCardPad, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    QColor fill = look.color;
    fill.setAlpha(60);
    p.setBrush(fill);
    p.drawEllipse(circle);
    const QRectF ic(circle.center().x() - 10, circle.center().y() - 10, 20, 20);
    p.drawPixmap(ic.toRect(), tinted(look.icon, look.color == Qt::black ? QColor(Qt::black) : look.color.darker(160), 20));
    // The ring takes the place of the extension text, so the card's height stays the same during a
    // download.
    if (showsRing()) {
        drawRing(p, circle, look.color, m_ringAngle);
    } else {
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setFont(extensionFont());
        p.drawText(QRectF(circle.left() - 6, circle.bottom() + 2, kCircle + 12, lineHeight(extensionFont())),
                   Qt::AlignCenter, QFontMetricsF(extensionFont()).elidedText(m_facts.extension, Qt::ElideRight, kCircle + 12));
    }
    const double tx = circle.right() + kCardPad;
    // For a card of 260 this is 260 - 52 - 8 = 200, the width vopaAttachmentCardHeight wraps with;
    // a difference would change the number of lines.
    const double tw = width() - tx - kCardPad;
    double y = circle.top();
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.setFont(titleFont());
    const double th = lineHeight(titleFont());
    for (const QString& line : wrapped(m_facts.title, titleFont(), tw, 4)) {
        p.drawText(QRectF(tx, y, tw, th), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += th;
    }
    // Keeps the size text at its usual place when there is no title, as counted in the height.
    if (m_facts.title.isEmpty())
        y += th;
    y += 2;
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setFont(sizeFont());
    p.drawText(QRectF(tx, y, tw, lineHeight(sizeFont())), Qt::AlignLeft | Qt::AlignVCenter, m_facts.sizeText);
}

void VopaAttachmentCard::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the card before releasing cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        vopaSignalDetach(tap(), "attachmentTap", zorvDebugCHATMSG);
}

void VopaAttachmentCard::contextMenuEvent(QContextMenuEvent* e) {
    // The hook is optional; without it a right click does nothing.
    if (m_bubble && vopaChatBubbleHooks().showPopupMenuInChatInterface)
        vopaChatBubbleHooks().showPopupMenuInChatInterface(*m_bubble, e->globalPos());
}

void VopaAttachmentCard::redrawBubble() {
    if (!m_bubble)
        return;
    // All cards of the bubble share the download counter, so each has to update its ring and
    // labels.
    for (VopaAttachmentCard* card : m_bubble->findChildren<VopaAttachmentCard*>())
        card->refresh();
}

ojson VopaAttachmentCard::attachmentMap() const {
    ojson map = ojson::object();
    map["content_type"] = m_attachment.content_type.toStdString();
    map["file"] = m_attachment.file.toStdString();
    map["filename"] = m_attachment.filename.toStdString();
    map["msgcode"] = m_attachment.msgcode.toStdString();
    // The information becomes an empty object when there is none, so readers of the map can look
    // keys up without a null test.
    map["infomation"] = m_attachment.infomation ? *m_attachment.infomation : ojson::object();
    return map;
}

QCoro::Task<void> VopaAttachmentCard::tap() {
    if (!m_bubble)
        co_return;
    if (m_bubble->state().isPhone()) {
        co_await phoneTap();
        co_return;
    }
    // Looks at the disk again just before acting, since the file may have been moved or deleted
    // since the last redraw.
    refresh();
    VopaChatBubbleState& s = m_bubble->state();
    // On the desktop a tap on the card opens an existing copy and never starts a download; saving
    // is left to the buttons.
    if (!m_facts.cached || s.isProcessing())
        co_return;
    // The flag is held around the opening so that another action on this bubble that checks it
    // does not start meanwhile.
    s.setProcessing(true);
    // Failures stay silent here, while the "open" button in pressFirst reports them.
    vopaOpenSavedCopy(m_facts.localPath, false, this);
    s.setProcessing(false);
}

QCoro::Task<void> VopaAttachmentCard::pressFirst() {
    if (!m_bubble)
        co_return;
    refresh();
    VopaChatBubbleState& s = m_bubble->state();
    if (m_facts.cached) {
        if (s.isProcessing())
            co_return;
        s.setProcessing(true);
        zorvDebugPrint(QStringLiteral("열기"));
        vopaOpenSavedCopy(m_facts.localPath, true, this);
        s.setProcessing(false);
        co_return;
    }
    zorvDebugPrint(QStringLiteral("저장"));
    // Lets one download run per bubble through this button and refuses kinds outside the known
    // six.
    if (s.attachmentDownloads > 0 || !sixKinds().contains(m_facts.kind))
        co_return;
    // Unknown downloads folder: the desktop save asks with its dialog.
    std::optional<QString> target;
    if (const QString fresh = vopaDefaultSavePath(m_facts.fileName); !fresh.isEmpty())
        target = fresh;
    co_await save(std::move(target));
}

QCoro::Task<void> VopaAttachmentCard::pressSecond() {
    if (!m_bubble)
        co_return;
    refresh();
    if (m_facts.cached) {
        // With a saved copy this button shows the file in its folder; without one it saves through
        // the dialog, which is what the missing path below asks for.
        vopaRevealSavedCopy(m_facts.localPath, this);
        co_return;
    }
    zorvDebugPrint(QStringLiteral("다른 이름으로 저장 ") + m_facts.localPath);
    co_await save(std::nullopt);
}

// Downloads the file, records the copy and refreshes the bubble. Card and bubble may both be
// destroyed while it waits, so everything needed afterwards is copied or guarded before the first
// co_await. Without a path the user is asked for one.
QCoro::Task<void> VopaAttachmentCard::save(std::optional<QString> path) {
    QPointer<VopaAttachmentCard> self(this);
    QPointer<VopaChatBubble> bubble = m_bubble;
    const ChatMessagePtr m = m_bubble->state().inputs().message;
    // Raised before the download starts, so the ring appears at once and pressFirst refuses a
    // second one. Each path that still finds the bubble lowers it again below.
    ++m_bubble->state().attachmentDownloads;
    redrawBubble();
    const QString address = m_attachment.file;
    const QString name = m_facts.fileName;
    const ZorvDownloadResult result =
        co_await downloadAndSaveFile_desktop_with_Caching(this, std::move(path), address, name, true);
    // Recorded before the bubble is tested: a finished download counts even if the user has left
    // the room, and is found when the message is shown again.
    if (result.ok())
        co_await recordCachedAttachmentfile(m, result.reply->requestPath);
    else if (!result.cancelled)
        zorvDebugCHATMSG(QStringLiteral("attachment save failed: ") + result.error);
    if (!bubble)
        co_return;
    // Clamped, so the counter cannot go below zero and upset showsRing().
    bubble->state().attachmentDownloads = std::max(0, bubble->state().attachmentDownloads - 1);
    // A cancelled save is the user's own choice and gets no failure message.
    if (!result.ok() && !result.cancelled)
        vopaShowFailureSnack(bubble);
    // Goes through the guarded bubble and not through redrawBubble(), because this card may no
    // longer exist.
    for (VopaAttachmentCard* card : bubble->findChildren<VopaAttachmentCard*>())
        card->refresh();
    Q_UNUSED(self);
}

QCoro::Task<void> VopaAttachmentCard::phoneTap() {
    // m_bubble is used without a test here; tap(), which calls this, has just made it and nothing
    // was awaited in between.
    VopaChatBubbleState& s = m_bubble->state();
    if (s.attachmentDownloads > 0 || !sixKinds().contains(m_facts.kind))
        co_return;
    QPointer<VopaChatBubble> bubble = m_bubble;
    const ChatMessagePtr m = s.inputs().message;
    const QString kind = m_facts.kind;
    const bool pdf = kind == QLatin1String("DOCUMENT") && m_facts.extension == QLatin1String("PDF");
    // Taken before waiting, since the card's members may be gone when the PDF viewer needs the
    // map.
    const ojson map = attachmentMap();
    ++s.attachmentDownloads;
    redrawBubble();
    ZorvDownloadResult result;
    // Videos are fetched from the whole attachment map, other kinds from address and file name.
    if (kind == QLatin1String("VIDEO")) {
        result = co_await CachedDownloadProcessor(this, map);
    } else {
        const QString address = m_attachment.file;
        const QString name = m_facts.fileName;
        result = co_await downloadAndSaveFile_with_Caching(this, address, name);
    }
    // On the phone only a PDF is recorded as a saved copy.
    if (pdf && result.ok())
        co_await recordCachedAttachmentfile(m, result.reply->requestPath);
    if (!bubble)
        co_return;
    bubble->state().attachmentDownloads = std::max(0, bubble->state().attachmentDownloads - 1);
    for (VopaAttachmentCard* card : bubble->findChildren<VopaAttachmentCard*>())
        card->refresh();
    if (!result.ok()) {
        if (!result.cancelled)
            vopaShowFailureSnack(bubble);
        co_return;
    }
    if (pdf) {
        VopaChatInterfaceState* room = bubble->state().getCIFstate();
        // The PDF page opens over the chat room when its navigator is known, otherwise over the
        // bubble.
        QWidget* context = room && room->navigatorContext() ? room->navigatorContext() : bubble.data();
        pdf_viewer::push(context, *result.reply, map);
    } else if (kind == QLatin1String("VIDEO")) {
        // The surrounding view may handle media itself. If it set no handler, the viewer opens
        // with all videos of this message, starting at the first.
        if (bubble->state().inputs().onMedia) {
            bubble->state().inputs().onMedia();
        } else {
            QList<ojson> videos;
            for (const ChatAttachment& a : m->attachedvideos) {
                ojson v = ojson::object();
                v["content_type"] = a.content_type.toStdString();
                v["file"] = a.file.toStdString();
                v["msgcode"] = m->code.toStdString();
                v["infomation"] = a.infomation ? *a.infomation : ojson::object();
                videos << v;
            }
            openMediaViewer(bubble.data(), videos, 0, m->code);
        }
    }
}

QWidget* build_attachmentWidget(VopaChatBubble& bubble, const QString& kind, const QList<ChatAttachment>& attachments,
                                QWidget* parent) {
    Q_UNUSED(kind);
    const VopaChatBubbleState& s = bubble.state();
    const double cardW = s.maxBubbleWidth();
    // Made without a parent because it may be thrown away; setWidget() hands it to the scroll area
    // later.
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("attachmentRowCards"));
    QList<VopaAttachmentCardFacts> facts;
    double x = 0;
    int h = 0;
    QList<VopaAttachmentCard*> cards;
    for (const ChatAttachment& a : attachments) {
        // An entry without a content type gets no card and takes no space in the row.
        if (a.content_type.isEmpty())
            continue;
        auto* card = new VopaAttachmentCard(bubble, a, inner);
        const QSize sh = card->sizeHint();
        cards << card;
        facts << card->facts();
        h = std::max(h, sh.height());
        card->move(int(x), 0);
        x += cardW + kCardGap;
    }
    if (cards.isEmpty()) {
        delete inner;
        return nullptr;
    }
    // The final height is known only after the loop, so all cards are then brought to that of the
    // tallest.
    for (VopaAttachmentCard* card : cards)
        card->resize(int(std::ceil(cardW)), h);
    // x has one gap too many after the last card: two cards of 260 leave it at 532, and the row is
    // 526 wide.
    inner->resize(int(std::ceil(x - kCardGap)), h);
    const QSize size = vopaAttachmentRowSize(facts, cardW, s.maxBubbleWidth(), !s.isPhone());
    auto* row = new QScrollArea(parent);
    row->setObjectName(QStringLiteral("attachmentRow"));
    row->setFrameShape(QFrame::NoFrame);
    row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is set on or off explicitly to match vopaAttachmentRowSize, which added its height
    // in the same case.
    row->setHorizontalScrollBarPolicy(inner->width() > size.width() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    row->horizontalScrollBar()->setFixedHeight(8);
    row->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    row->viewport()->setAutoFillBackground(false);
    row->setWidget(inner);
    row->setFixedSize(size);
    return row;
}

// ---- link preview card

QString vopaLinkHostText(const QString& homepage) {
    QString host = homepage;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (host.startsWith(scheme)) {
            host = host.mid(scheme.size());
            break;
        }
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return host;
}

VopaLinkCardFacts vopaLinkCardFacts(const ojson& preview) {
    VopaLinkCardFacts f;
    // A preview that is not an object gives empty facts, from which a card with the placeholder
    // can still be drawn.
    if (!preview.is_object())
        return f;
    const auto text = [&](const char* key) {
        const ojson* v = member(preview, key);
        return v ? textOf(*v) : QString();
    };
    f.url = text("url");
    f.homepage = text("homepage");
    f.title = text("title");
    f.description = text("description");
    const QString thumb = text("thumbimage");
    // Other addresses leave the picture empty, which makes the card show its link placeholder.
    if (isWebAddress(thumb))
        f.picture = thumb;
    const qsizetype dot = thumb.lastIndexOf(QLatin1Char('.'));
    f.svg = dot >= 0 && thumb.mid(dot + 1).toUpper() == QLatin1String("SVG");
    if (f.svg && f.picture.isEmpty()) {
        zorvDebugPrint(QStringLiteral("linkWidget: the SVG picture is not a web address: ") + thumb);
        // Cleared so that `svg` always implies a usable picture address; the card relies on that
        // when it decides on the placeholder.
        f.svg = false;
    }
    if (const ojson* image = member(preview, "image"); image && image->is_object()) {
        const ojson* w = member(*image, "width");
        const ojson* h = member(*image, "height");
        if (w && w->is_number())
            f.width = w->get<double>();
        if (h && h->is_number())
            f.height = h->get<double>();
        if (const ojson* edge = member(*image, "edge"); edge && edge->is_object()) {
            int channel[4] = {0, 0, 0, 0};
            // The edge colour counts only if all four channels are finite numbers; a partial one
            // would give a wrong colour, so it stays unset.
            bool all = true;
            const char* keys[4] = {"r", "g", "b", "a"};
            for (int i = 0; i < 4; ++i) {
                const ojson* c = member(*edge, keys[i]);
                if (!c || !c->is_number()) {
                    all = false;
                    break;
                }
                const double v = c->get<double>();
                if (!std::isfinite(v)) {
                    all = false;
                    break;
                }
                // Rounds down and wraps into 0 to 255, also for negative values: 300 becomes 44,
                // -1 becomes 255 and 12.7 becomes 12. QColor needs channels in that range.
                channel[i] = int(((static_cast<long long>(std::floor(v)) % 256) + 256) % 256);
            }
            if (all)
                f.edge = QColor(channel[0], channel[1], channel[2], channel[3]);
        }
    }
    f.hostText = vopaLinkHostText(f.homepage);
    return f;
}

// Chooses how the picture fills an area W wide and 0.421875 W high, from the colour at its edge
// and its stated size. Without an edge colour it takes the full width.
VopaCardPicture::Fit vopaLinkPictureFit(const VopaLinkCardFacts& f, double W) {
    using Fit = VopaCardPicture::Fit;
    if (!f.edge)
        return Fit::fitWidth;
    // An unknown width does not count as small.
    const bool small = f.width && *f.width < W;
    const int alpha = f.edge->alpha();
    if (alpha > 24) {
        const double mean = (f.edge->red() + f.edge->green() + f.edge->blue()) / 3.0;
        // A nearly white or nearly black edge, such as 255, 255, 255 with a mean of 255, shows the
        // picture at full height. Other visible edge colours keep a small picture at its own size.
        if (mean > 250 || mean < 5)
            return Fit::fitHeight;
        return small ? Fit::natural : Fit::fitWidth;
    }
    // From here on the edge is almost transparent. The proportions are needed next, and a height
    // of zero must not reach the division.
    if (!f.width || !f.height || *f.height == 0)
        return Fit::fitWidth;
    const double aspect = *f.width / *f.height;
    // True for proportions below about 1.82, so 300 x 200 at 1.5 takes the full height, provided
    // the picture is not small.
    if (0.011 * aspect < 0.02 && !small)
        return Fit::fitHeight;
    if (small)
        return Fit::natural;
    // 1 / 0.421875 is about 2.37, the proportions of the area itself. Up to that the picture
    // covers it; a wider one is fitted to the width so that its sides are not cut.
    return aspect <= 1 / 0.421875 ? Fit::cover : Fit::fitWidth;
}

QColor vopaLinkAreaColor(const VopaLinkCardFacts& f) {
    // Only an almost opaque edge colour continues the picture into the free space around it;
    // otherwise that space is white.
    if (f.edge && f.edge->alpha() > 250)
        return *f.edge;
    return QColor(Qt::white);
}

namespace {

constexpr double kLinkPad = 8;
QFont linkTitleFont() { return vopaFont(13, QFont::Bold); }
QFont linkTextFont() { return vopaFont(12); }
QFont linkHostFont() { return vopaFont(11); }

// The card itself: the picture area and the text area.
class VopaLinkCard : public QWidget {
public:
    VopaLinkCard(VopaChatBubble& bubble, const VopaLinkCardFacts& facts, double width, QWidget* parent)
        : QWidget(parent), m_bubble(&bubble), m_facts(facts), m_width(width) {
        setObjectName(QStringLiteral("linkCard"));
        setCursor(Qt::PointingHandCursor);
        // Decided from the facts alone; a picture that fails to load later switches the card over
        // through onFailed.
        const bool placeholder = m_facts.picture.isEmpty() && !m_facts.svg;
        if (!placeholder) {
            // An SVG is always shown whole; the edge colour and size rules apply to the other
            // pictures.
            const auto fit = m_facts.svg ? VopaCardPicture::Fit::contain : vopaLinkPictureFit(m_facts, width);
            auto* pic = new VopaCardPicture(m_facts.picture, fit, Qt::AlignCenter, this);
            pic->setObjectName(m_facts.svg ? QStringLiteral("linkSvgPicture") : QStringLiteral("linkPicture"));
            // The handler runs after loading, when the bubble or the card may be gone; each is
            // tested on its own.
            QPointer<VopaChatBubble> b(&bubble);
            QPointer<VopaLinkCard> self(this);
            pic->onFailed = [b, self, pic] {
                // Not tried again for this message in this run: later redraws show the placeholder.
                if (b) {
                    // The address is blanked in the message and in the bubble's own copy of the
                    // previews, since a rebuilt card reads the copy and a rebuilt bubble may start
                    // from the message.
                    ChatMessage& m = *b->state().inputs().message;
                    if (!m.linkdatas.isEmpty() && m.linkdatas.first().is_object())
                        m.linkdatas.first()["thumbimage"] = "";
                    QList<ojson>& shown = b->state().mutableInputs().linkdatas;
                    if (!shown.isEmpty() && shown.first().is_object())
                        shown.first()["thumbimage"] = "";
                }
                if (self) {
                    self->m_placeholder = true;
                    pic->hide();
                    self->update();
                }
            };
            pic->cornerRadius = 10;
            // Both measures must be known; otherwise the natural fit falls back to the size of the
            // loaded image.
            if (m_facts.width && m_facts.height)
                pic->naturalSize = QSizeF(*m_facts.width, *m_facts.height);
            m_picture = pic;
        }
        m_placeholder = placeholder;
        const QSize sh = sizeHint();
        resize(sh);
        if (m_picture)
            m_picture->setGeometry(0, 0, int(m_width), int(areaHeight()));
    }
    bool showsPlaceholder() const { return m_placeholder; }
    // The picture area's fixed proportions: a card 320 wide has an area 135 high.
    // vopaLinkCardHeight and vopaLinkPictureFit use the same factor.
    double areaHeight() const { return std::round(m_width * 0.421875); }
    QSize sizeHint() const override { return QSize(int(m_width), int(vopaLinkCardHeight(m_facts, m_width))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        // Background, picture area and text are cut to the rounded corners.
        p.setClipPath(clip);
        p.fillRect(rect(), QColor::fromRgba(0xFFFCFCFE));
        const QRectF area(0, 0, m_width, areaHeight());
        p.fillRect(area, vopaLinkAreaColor(m_facts));
        if (m_placeholder) {
            p.fillRect(area, QColor(0xEE, 0xEE, 0xEE));
            const QRectF ic(area.center().x() - 20, area.center().y() - 20, 40, 40);
            p.drawPixmap(ic.toRect(), tinted(QStringLiteral(":/icons/link.svg"), QColor(0x9E, 0x9E, 0x9E), 40));
        }
        double y = area.bottom() + kLinkPad;
        const double tw = m_width - 2 * kLinkPad;
        // Draws one text block and moves y below it. Line limits and fonts must match
        // vopaLinkCardHeight, or the last lines would fall outside the card.
        const auto lines = [&](const QString& text, const QFont& font, int max, const QColor& color) {
            p.setFont(font);
            p.setPen(color);
            const double lh = lineHeight(font);
            for (const QString& line : wrapped(text, font, tw, max)) {
                p.drawText(QRectF(kLinkPad, y, tw, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lh;
            }
        };
        if (!m_facts.title.isEmpty())
            lines(m_facts.title, linkTitleFont(), 2, QColor(0x20, 0x20, 0x20));
        lines(m_facts.description, linkTextFont(), 5, QColor(0x50, 0x50, 0x50));
        lines(m_facts.hostText, linkHostFont(), 1, QColor(0x8A, 0x8A, 0x8A));
        // The outline is drawn without the clip, which would eat into its outer half.
        p.setClipping(false);
        p.setPen(QPen(QColor(0, 0, 0, 30), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_bubble)
            vopaOpenLinkPreview(m_bubble->state().message().linkdatas);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (m_bubble && vopaChatBubbleHooks().showPopupMenuInChatInterface)
            vopaChatBubbleHooks().showPopupMenuInChatInterface(*m_bubble, e->globalPos());
    }

private:
    QPointer<VopaChatBubble> m_bubble;
    VopaLinkCardFacts m_facts;
    double m_width;
    QWidget* m_picture = nullptr;
    bool m_placeholder = false;
};

// The card with the bubble's parts around it: the time column, the share button, the reactions
// and the schedule chip, and the failed-send buttons under the card.
class VopaLinkSurroundings : public QWidget {
public:
    VopaLinkSurroundings(VopaChatBubble& bubble, QWidget* parent) : QWidget(parent), m_bubble(&bubble) {
        setObjectName(QStringLiteral("linkSurroundings"));
        VopaChatBubbleState& s = bubble.state();
        const VopaChatBubbleHooks& hooks = vopaChatBubbleHooks();
        // Needs at least one preview; linkWidget checks that before it creates this widget.
        const VopaLinkCardFacts facts = vopaLinkCardFacts(s.inputs().linkdatas.first());
        m_card = new VopaLinkCard(bubble, facts, s.linkCardWidth(), this);
        // Reactions and schedule chip come from hooks that may not be installed, and the rest of
        // the class treats both widgets as optional.
        if (hooks.emotionWidget)
            m_reactions = hooks.emotionWidget(bubble, this);
        if (hooks.mScheduleWidgetNotEmpty)
            m_chip = hooks.mScheduleWidgetNotEmpty(bubble, this);
        // The button needs its hook and some further content in the bubble: a first image,
        // attachment rows or a current box. A link alone gets none.
        m_share = bool(hooks.shareMessage) && (!s.inputs().firstImage.isEmpty() || s.hasAttachmentRows || s.hasCurrentBox);
    }
    QSize sizeHint() const override {
        double h = kTop + m_card->sizeHint().height();
        h += underHeight();
        if (m_bubble && m_bubble->state().inputs().isFailed)
            h += 28;
        return QSize(m_bubble ? m_bubble->width() : m_card->width(), int(std::ceil(h + 4)));
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    // The chip may have been shown or hidden since the last resize, so the places are worked out
    // again.
    void showEvent(QShowEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        if (!m_bubble)
            return;
        const VopaChatBubbleState& s = m_bubble->state();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF sf(vopaFont(11));
        p.setFont(vopaFont(11));
        const bool mine = s.inputs().isMine;
        const Qt::Alignment side = mine ? Qt::AlignRight : Qt::AlignLeft;
        // The column is filled from the bottom: time first, then the unread count above it.
        // Without the time the count moves down to its place.
        double cy = m_time.bottom();
        if (s.showsTime()) {
            p.setPen(QColor(0, 0, 0, 115));
            p.drawText(QRectF(m_time.left(), cy - sf.height(), m_time.width(), sf.height()), side | Qt::AlignVCenter,
                       sf.elidedText(s.inputs().timeText, Qt::ElideRight, m_time.width()));
            cy -= sf.height();
        }
        if (s.showsUnreadCount()) {
            p.setPen(QColor::fromRgba(0xFF2F7BD9));
            p.drawText(QRectF(m_time.left(), cy - sf.height(), m_time.width(), sf.height()), side | Qt::AlignVCenter,
                       QString::number(s.unreadCount()));
        }
        if (m_share) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 30));
            p.drawEllipse(m_shareRect);
            p.drawPixmap(m_shareRect.adjusted(5, 5, -5, -5).toRect(),
                         tinted(QStringLiteral(":/icons/share_outline.svg"), Qt::white, 14));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_share && m_bubble && m_shareRect.contains(e->position()) && vopaChatBubbleHooks().shareMessage)
            vopaChatBubbleHooks().shareMessage(*m_bubble);
    }

private:
    static constexpr double kTop = 4;
    // Reactions and chip share one row under the card, so the larger height counts and not the
    // sum. A hidden chip takes no room.
    double underHeight() const {
        double h = 0;
        if (m_reactions)
            h = std::max<double>(h, m_reactions->sizeHint().height());
        if (m_chip && !m_chip->isHidden())
            h = std::max<double>(h, m_chip->sizeHint().height() + 4);
        return h;
    }
    // Works out all positions from the current width. Own messages hang on the right with time and
    // share button to the left of the card; others stand beside the avatar's place with both to
    // the right.
    void place() {
        if (!m_bubble)
            return;
        const VopaChatBubbleState& s = m_bubble->state();
        const bool mine = s.inputs().isMine;
        const double W = width();
        const QSize card = m_card->sizeHint();
        const double timeW = 64, shareW = 24;
        double x;
        if (mine) {
            x = W - vopa_bubble::kSide - card.width();
            m_time = QRectF(x - 4 - timeW, kTop, timeW, card.height());
            m_shareRect = QRectF(m_time.left() - 4 - shareW, kTop + card.height() - shareW, shareW, shareW);
        } else {
            x = vopa_bubble::kSide + vopa_bubble::kAvatarMargin + 4;
            m_time = QRectF(x + card.width() + 4, kTop, timeW, card.height());
            m_shareRect = QRectF(m_time.right() + 4, kTop + card.height() - shareW, shareW, shareW);
        }
        m_card->setGeometry(int(x), int(kTop), card.width(), card.height());
        double y = kTop + card.height();
        if (m_reactions) {
            const QSize rh = m_reactions->sizeHint();
            // The bar gets the full card width and aligns its pill inside by itself.
            m_reactions->setGeometry(int(x), int(y), card.width(), rh.height());
        }
        if (m_chip && !m_chip->isHidden()) {
            const QSize ch = m_chip->sizeHint();
            const double reactionsWidth = m_reactions ? m_reactions->sizeHint().width() : 0;
            // On an own message the chip ends at the card's right edge, in the place the reaction
            // bar keeps free; on others it follows directly after the reactions.
            const double cx = mine ? x + card.width() - ch.width() : x + reactionsWidth;
            m_chip->setGeometry(int(cx), int(y + 2), ch.width(), ch.height());
        }
        y += underHeight();
        // The bubble made the failed-send buttons here; they stand under the card.
        auto* retry = findChild<QWidget*>(QStringLiteral("failedRetry"), Qt::FindDirectChildrenOnly);
        auto* remove = findChild<QWidget*>(QStringLiteral("failedDelete"), Qt::FindDirectChildrenOnly);
        auto* spinner = findChild<QWidget*>(QStringLiteral("failedSpinner"), Qt::FindDirectChildrenOnly);
        // Placed only when both buttons exist; the spinner is optional and stands to their left.
        if (retry && remove) {
            const int rw = retry->sizeHint().width(), dw = remove->sizeHint().width();
            const int bx = mine ? int(x + card.width()) - rw - dw : int(x) + 20;
            retry->setGeometry(bx, int(y + 4), rw, 24);
            remove->setGeometry(bx + rw, int(y + 4), dw, 24);
            if (spinner)
                spinner->move(mine ? bx - 20 : int(x), int(y + 4 + 5));
        }
        update();
    }

    QPointer<VopaChatBubble> m_bubble;
    VopaLinkCard* m_card = nullptr;
    QWidget* m_reactions = nullptr;
    QWidget* m_chip = nullptr;
    bool m_share = false;
    QRectF m_time;
    QRectF m_shareRect;
};

} // namespace

// Adds up what the card paints, from top to bottom: picture area, padding, title, description,
// host and padding. At W = 320 it starts with 135 + 8 and wraps the texts at 304. An empty text
// adds nothing, because wrapped() returns no lines for it.
double vopaLinkCardHeight(const VopaLinkCardFacts& f, double W) {
    const double tw = W - 2 * kLinkPad;
    double h = std::round(W * 0.421875) + kLinkPad;
    if (!f.title.isEmpty())
        h += wrapped(f.title, linkTitleFont(), tw, 2).size() * lineHeight(linkTitleFont());
    h += wrapped(f.description, linkTextFont(), tw, 5).size() * lineHeight(linkTextFont());
    h += wrapped(f.hostText, linkHostFont(), tw, 1).size() * lineHeight(linkHostFont());
    return std::ceil(h + kLinkPad);
}

bool vopaOpenLinkPreview(const QList<ojson>& previews) {
    if (previews.isEmpty() || !previews.first().is_object())
        return false;
    const ojson& first = previews.first();
    const ojson* url = member(first, "url");
    if (!url || !url->is_string())
        return false;
    // The web-link opener completes the address once it has seen its own scheme (only http and https
    // are opened); an address that cannot be completed ends the attempt.
    const QString link = textOf(*url);
    // formatURL() is used just to test that the address can be completed; the opener below
    // receives the original text.
    if (link.trimmed().isEmpty() || !QUrl(formatURL(link), QUrl::StrictMode).isValid())
        return false;
    if (vopaOpenWebLink(link))
        return true;
    // The homepage is the second choice, tried once the preview's own address was refused by the
    // opener.
    const ojson* home = member(first, "homepage");
    if (!home || !home->is_string() || textOf(*home).trimmed().isEmpty())
        return false;
    return vopaOpenWebLink(textOf(*home));
}

QWidget* linkWidget(VopaChatBubble& bubble, QWidget* parent) {
    // Null tells the caller that there is no card. The check also protects the constructor, which
    // takes the first preview without looking.
    if (bubble.state().inputs().linkdatas.isEmpty())
        return nullptr;
    auto* w = new VopaLinkSurroundings(bubble, parent);
    w->resize(w->sizeHint());
    return w;
}

// Sets the bubble's hooks for attachment rows and link cards. It has to run before bubbles are
// built that should show them, as the builders are reached through these hooks.
void installVopaBubbleFiles() {
    VopaChatBubbleHooks& hooks = vopaChatBubbleHooks();
    hooks.build_attachmentWidget = build_attachmentWidget;
    hooks.linkWidget = linkWidget;
}
