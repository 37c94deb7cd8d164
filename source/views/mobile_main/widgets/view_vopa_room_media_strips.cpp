/*
 * Lays out a room's images, videos and documents as strips that scroll sideways. The size
 * functions turn an item count or a width into rows, cell sizes and strip heights. Each grid fixes
 * its height, makes one cell per map and hands the cells to placeCells(), which fills the body
 * column by column and sizes it. The base strip tracks Shift and Control across the application
 * and moves on the wheel only while one is held. A tapped cell calls an opener callback; on the
 * desktop a document with a saved copy also offers a link that reveals the file.
 */
#include "views/mobile_main/widgets/view_vopa_room_media_strips.h"

#include "lib_data/file_url.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "models/model_chat_message.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using ojson = nlohmann::ordered_json;

namespace {

QString textOf(const ojson& map, const char* key) { return vopaMapText(map, key); }

QString infoText(const ojson& map, const char* key) {
    // An absent "infomation", or one that is not an object, reads as an empty field.
    const auto it = map.find("infomation");
    return it != map.end() && it->is_object() ? textOf(*it, key) : QString();
}

QPixmap errorPicture(int side) {
    return vopaTintedSvg(QStringLiteral(":/icons/warning.svg"), QColor(0xB0, 0xB0, 0xB0), QSize(side, side));
}

// A square picture cell that opens something when tapped.
class PictureCell : public VopaCardPicture {
public:
    PictureCell(const QString& url, std::function<void()> onTap, QWidget* parent)
        : VopaCardPicture(url, Fit::cover, Qt::AlignCenter, parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("mediaStripCell"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (state() != State::failed) {
            VopaCardPicture::paintEvent(e);
            return;
        }
        // The error icon at its own size, in the middle of a light cell.
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF2, 0xF2, 0xF2));
        // Static, so the icon is tinted once for all cells; local, because a QPixmap may be
        // created only after the application object exists.
        static const QPixmap icon = errorPicture(20);
        p.drawPixmap(QPoint((width() - 20) / 2, (height() - 20) / 2), icon);
    }
    // The press is taken here: left to the page around the strip, it would never come back as a tap.
    void mousePressEvent(QMouseEvent* e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    // The tap fires on release, and letting go outside the cell cancels it.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The lines of `text` that fit `width`, at most `maxLines`, the last cut with an ellipsis.
QStringList linesOf(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    while (out.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so it must be set before the start and length
        // are read.
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The unplaced rest is joined to the last line before eliding; that line fits by itself, so
    // without the rest it would get no ellipsis.
    if (!out.isEmpty() && consumed < text.size())
        out.last() = QFontMetricsF(font).elidedText(out.last() + text.mid(consumed), Qt::ElideRight, width);
    return out;
}

} // namespace

QString vopaMapText(const ojson& map, const char* key) {
    // Missing and null values both give an empty string. Other non-strings come out as JSON text,
    // so the number 42 reads "42".
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

int vopaMediaStripRows(int n) {
    if (n <= 0)
        return 0;
    // Both divisions round up: below 34 items a row stands for 10, from 34 on for 34. So 11 items
    // give 2 rows, 33 give 4, 34 give 1 and 35 give 2; the cap of 4 applies from 137 on.
    const int rows = n >= 34 ? (n + 33) / 34 : (n + 9) / 10;
    return std::min(rows, 4);
}

double vopaMediaStripHeight(int rows) { return rows > 0 ? 64.0 * rows : 1.0; }

// One row for every four documents, rounded up and held at 1 or 2: 0 gives 1, 5 gives 2, and 9
// would need 3 but gives 2.
int vopaDocumentStripRows(int n) { return std::clamp((n + 3) / 4, 1, 2); }

// Takes 37.5 px off the width and shares the rest among four cells: a width of 400 gives 90.625.
double vopaDocumentCellSize(double w) { return (w - 36 - 1.5) / 4; }

// The 20 px are the 10 px margins above and below that HorizontalDocumentGridView passes to
// placeCells().
double vopaDocumentStripHeight(int rows, double cell) { return rows * cell + 20; }

QString vopaImageCellUrl(const ojson& map) {
    // The full file address stands in when the thumbnail is missing, null or empty.
    const QString thumb = textOf(map, "thumb_w128");
    return thumb.isEmpty() ? textOf(map, "file") : thumb;
}

// Chooses a video cell's address and code, and may add "infomation" and "thumb_w64" to the
// caller's map. Without a thumbnail it takes the file's address; a thumbnail containing "=null"
// gets the file's code put in; any other is used as it stands. For a map marked VIDEO the address
// is then built anew from the code.
VopaVideoCellPicture vopaRepairVideoCell(ojson& map) {
    VopaVideoCellPicture out;
    QString t = textOf(map, "thumb_w128");
    const QString file = textOf(map, "file");
    QString c;
    if (t.isEmpty()) {
        t = file;
        c = file_url::codeAfterLastEquals(file);
    } else if (t.contains(QLatin1String("=null"))) {
        // With no '=' in the file address the code stays empty and the thumbnail keeps its
        // "=null".
        if (!file.contains(QLatin1Char('='))) {
            zorvDebugPrint(QStringLiteral("thumbnailUrl.contains(=null) ") + QStringLiteral("the file address has no code"));
        } else {
            QStringList parts = t.split(QLatin1Char('='));
            c = file_url::codeAfterLastEquals(file);
            // Replaces what follows the last '=': "a?x=null" with the code K7 becomes "a?x=K7".
            parts.last() = c;
            t = parts.join(QLatin1Char('='));
        }
    } else {
        c = file_url::codeAfterLastEquals(t);
    }
    const auto info = map.find("infomation");
    // A map without details is filled in as an IMAGE, so it skips the VIDEO branch and keeps the
    // address found above.
    if (info == map.end() || !info->is_object()) {
        map["infomation"] = {{"content_type", "IMAGE"}, {"filename", nullptr}, {"extension", nullptr},
                             {"identifier", nullptr}, {"filesize", nullptr}};
    } else if (infoText(map, "content_type") == QLatin1String("VIDEO")) {
        t = file_url::imageUrl(u"video_thumb_w128", c);
        // "thumb_w128" and "file" are left untouched, so a second call starts from the same
        // values.
        map["thumb_w64"] = t.toStdString();
    }
    out.url = t;
    out.code = c;
    return out;
}

QString vopaRoomMessageSavedCopy(const QString& msgcode) {
    if (msgcode.isEmpty())
        return {};
    for (const ChatMessagePtr& m : std::as_const(VOPA_INTERFACE_INSTANCE.chatMessages))
        if (m && m->code == msgcode) {
            // The first message with this code decides. Its recorded path counts only while the
            // file is still there, so a copy deleted since gives an empty result.
            if (m->cachedFilePath && !m->cachedFilePath->isEmpty() && QFileInfo(*m->cachedFilePath).isFile())
                return *m->cachedFilePath;
            return {};
        }
    return {};
}

// ---- the frame

VopaMediaStrip::VopaMediaStrip(int rows, QWidget* parent) : QScrollArea(parent), m_rows(std::max(rows, 0)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar would take rows' height; the strip moves by the wheel with Shift or Control.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // placeCells() sizes the body itself; a resizable body would be fitted to the viewport by the
    // scroll area.
    setWidgetResizable(false);
    setStyleSheet(QStringLiteral("VopaMediaStrip{background:white;border:none;} #mediaStripBody{background:white;}"));
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("mediaStripBody"));
    setWidget(m_body);
    // The modifier flags follow the key events of the whole application, as a keyboard listener does.
    qApp->installEventFilter(this);
    // A jump to the end holds while the page settles its layout.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_followEnd)
            horizontalScrollBar()->setValue(max);
    });
}

// Sees the events of the whole application because of the filter on qApp, and consumes none
// itself: each goes on to the base class, which uses the body's resize events to update the scroll
// bars.
bool VopaMediaStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(event);
        Qt::KeyboardModifiers mods = k->modifiers();
        // The modifier key itself is reported before it counts as held (press) or after (release).
        const bool press = event->type() == QEvent::KeyPress;
        if (k->key() == Qt::Key_Shift)
            mods.setFlag(Qt::ShiftModifier, press);
        if (k->key() == Qt::Key_Control)
            mods.setFlag(Qt::ControlModifier, press);
        const bool shift = mods.testFlag(Qt::ShiftModifier);
        const bool control = mods.testFlag(Qt::ControlModifier);
        // Repeats of a held key change neither flag and cause no repaint.
        if (shift != m_shift || control != m_control) {
            m_shift = shift;
            m_control = control;
            update();
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void VopaMediaStrip::wheelEvent(QWheelEvent* event) {
    // Pixel deltas, as touchpads send them, go first; a plain wheel reports only angles, often 120
    // a notch, which are used here as pixels.
    const int dy = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
    if ((m_shift || m_control) && dy != 0) {
        // Turning the wheel towards the user moves on to later maps.
        m_followEnd = false;
        // With m_followEnd cleared, a later range change no longer pulls the strip back to the
        // end. A delta of −120 moves it from 200 to 320, and setValue() keeps the result within
        // the range.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dy);
        event->accept();
        return;
    }
    // Left to the page around the strip.
    event->ignore();
}

void VopaMediaStrip::jumpToEnd() {
    // The maximum may still be 0 before the layout is done; the flag repeats the jump at each
    // range change until the user scrolls with the wheel.
    m_followEnd = true;
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

// Fills column by column, top to bottom, and then sizes the body. The cells must already be
// children of the body, since only their geometry is set here.
void VopaMediaStrip::placeCells(QList<QWidget*> cells, double cell, double mainGap, double crossGap, double margin) {
    m_cells = std::move(cells);
    const int rows = std::max(m_rows, 1);
    // Rounds up so that a partly filled last column counts: 5 cells in 2 rows need 3 columns.
    const int columns = int((m_cells.size() + rows - 1) / rows);
    for (int i = 0; i < m_cells.size(); ++i) {
        // With 2 rows, index 5 lands in column 2, row 1, both counted from 0.
        const int col = i / rows;
        const int row = i % rows;
        const double x = margin + col * (cell + mainGap);
        const double y = margin + row * (cell + crossGap);
        // Positions are rounded but sides are cut down, so neighbours do not overlap: cells of
        // 62.75 px with gaps of 2.5 start at 0, 65 and 131 and are 62 px wide.
        m_cells.at(i)->setGeometry(QRect(int(std::round(x)), int(std::round(y)), int(std::floor(cell)), int(std::floor(cell))));
    }
    const double width = margin * 2 + std::max(0, columns) * cell + std::max(0, columns - 1) * mainGap;
    const double height = margin * 2 + rows * cell + (rows - 1) * crossGap;
    // The scroll range follows from this size; rounding up keeps the last column whole.
    m_body->resize(int(std::ceil(width)), int(std::ceil(height)));
}

// ---- images and videos

namespace {

// Square cells across the strip's height, 2.5 px apart.
double squareCell(int rows) {
    // Two rows share 128 px less one gap of 2.5, which leaves 62.75 px each.
    const int r = std::max(rows, 1);
    return (vopaMediaStripHeight(rows) - 2.5 * (r - 1)) / r;
}

void frameStrip(VopaMediaStrip* strip, int rows) {
    strip->setFixedHeight(int(std::ceil(vopaMediaStripHeight(rows))));
    // A new style sheet replaces the one from the base constructor entirely, so the body's rule
    // has to be repeated.
    strip->setStyleSheet(QStringLiteral(
        "VopaMediaStrip{background:white;border:1px solid #E0E0E0;border-radius:6px;} #mediaStripBody{background:white;}"));
}

} // namespace

HorizontalImageGridView::HorizontalImageGridView(QList<ojson> maps, int rows, VopaMediaOpener openMediaViewer,
                                                 QWidget* parent)
    : VopaMediaStrip(rows, parent) {
    setObjectName(QStringLiteral("HorizontalImageGridView"));
    frameStrip(this, rows);
    QList<QWidget*> cells;
    for (const ojson& map : maps) {
        const QString msgcode = textOf(map, "msgcode");
        // Each cell keeps the whole list and its own message code, so the opener learns both what
        // to show and which item was tapped. The body owns the cells.
        cells << new PictureCell(vopaImageCellUrl(map), [maps, msgcode, openMediaViewer] {
            if (openMediaViewer)
                openMediaViewer(maps, msgcode);
        }, m_body);
    }
    placeCells(cells, squareCell(rows), 2.5, 2.5, 0);
}

HorizontalVideoGridView::HorizontalVideoGridView(QList<ojson>* maps, int rows, VopaMediaOpener openMediaViewer,
                                                 VopaAttachmentOpener openAttachmentData, bool desktop, QWidget* parent)
    : VopaMediaStrip(rows, parent) {
    setObjectName(QStringLiteral("HorizontalVideoGridView"));
    frameStrip(this, rows);
    QList<QWidget*> cells;
    // The repair writes into the caller's list, so the pointer must not be null; it is used only
    // during construction.
    for (ojson& map : *maps) {
        const VopaVideoCellPicture picture = vopaRepairVideoCell(map);
        const QString msgcode = textOf(map, "msgcode");
        const ojson snapshot = map;
        const QList<ojson> all = *maps;
        cells << new PictureCell(picture.url, [=] {
            // The desktop opens the tapped attachment alone; otherwise the viewer gets the list
            // and the message code.
            if (desktop) {
                if (openAttachmentData)
                    openAttachmentData(snapshot);
            } else if (openMediaViewer) {
                openMediaViewer(all, msgcode);
            }
        }, m_body);
    }
    placeCells(cells, squareCell(rows), 2.5, 2.5, 0);
}

// ---- documents

VopaDocumentCell::VopaDocumentCell(ojson map, double size, bool desktop, VopaAttachmentOpener open, QWidget* parent)
    : QWidget(parent), m_map(std::move(map)), m_desktop(desktop), m_open(std::move(open)) {
    setObjectName(QStringLiteral("documentCell"));
    setCursor(Qt::PointingHandCursor);
    // The cell is still hidden, so Qt holds the resize event back until it is shown, and
    // resizeEvent() can count on m_link.
    resize(int(size), int(size));
    m_name = infoText(m_map, "filename");
    m_extension = infoText(m_map, "extension");
    m_time = vopaChatListTimeFormat(GetDateTimeFromString(textOf(m_map, "time"))).trimmed();
    auto* link = new QLabel(QStringLiteral("파일위치"), this);
    link->setObjectName(QStringLiteral("documentLocationLink"));
    link->setFont(vopaFont(10));
    link->setStyleSheet(QStringLiteral("color:#1E6FE8;"));
    link->setCursor(Qt::PointingHandCursor);
    link->adjustSize();
    // The cell takes the press and tells the link from the card by where it landed.
    link->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_link = link;
    // Comes last because refresh() needs the map and the link.
    refresh();
}

// Looks up the saved copy again and shows the link only if there is one. Off the desktop the path
// stays empty, so the link stays hidden.
void VopaDocumentCell::refresh() {
    m_cached = m_desktop ? vopaRoomMessageSavedCopy(textOf(m_map, "msgcode")) : QString();
    m_link->setVisible(!m_cached.isEmpty());
    update();
}

// Pins the link to the right, 2 px above the time row. The padding of 8 and the small font must
// match paintEvent(), or the two would drift apart.
void VopaDocumentCell::resizeEvent(QResizeEvent*) {
    const int pad = 8;
    const int rowHeight = QFontMetrics(vopaFont(10)).height();
    m_link->move(width() - pad - m_link->width(), height() - pad - rowHeight - 2 - m_link->height());
}

void VopaDocumentCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(0xE3, 0xE3, 0xE3), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 8, 8);
    const double pad = 8;
    const QFont nameFont = vopaFont(12);
    p.setFont(nameFont);
    p.setPen(QColor(0x30, 0x30, 0x30));
    const double lineHeight = QFontMetricsF(nameFont).height();
    const QFont small = vopaFont(10);
    // Keeps two small lines free under the name, for the time row and the link above it, plus 6
    // px.
    const double reserved = QFontMetricsF(small).height() * 2 + 6;
    const int fit = std::max(1, int((height() - 2 * pad - reserved) / lineHeight));
    double y = pad;
    for (const QString& line : linesOf(m_name, nameFont, width() - 2 * pad, std::min(10, fit))) {
        p.drawText(QRectF(pad, y, width() - 2 * pad, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    p.setFont(small);
    p.setPen(QColor(0x80, 0x80, 0x80));
    const double rowHeight = QFontMetricsF(small).height();
    const QRectF row(pad, height() - pad - rowHeight, width() - 2 * pad, rowHeight);
    const double timeWidth = QFontMetricsF(small).horizontalAdvance(m_time);
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, m_time);
    // The extension ends 5 px to the left of the time, whose width was measured for this.
    p.drawText(row.adjusted(0, 0, -(timeWidth + 5), 0), Qt::AlignRight | Qt::AlignVCenter, m_extension);
}

void VopaDocumentCell::mousePressEvent(QMouseEvent* e) { e->setAccepted(e->button() == Qt::LeftButton); }

void VopaDocumentCell::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    // The link lies on the card, so it is tested first; otherwise a tap on it would open the
    // attachment.
    if (m_link->isVisible() && m_link->geometry().contains(e->position().toPoint())) {
        // Shows the saved copy selected in the file manager; never runs it.
        vopaRevealSavedCopy(m_cached, this);
        return;
    }
    if (m_open)
        m_open(m_map);
}

HorizontalDocumentGridView::HorizontalDocumentGridView(QList<ojson> maps, int rows, double cellSize,
                                                       VopaAttachmentOpener openAttachmentData, bool desktop,
                                                       QWidget* parent)
    : VopaMediaStrip(rows, parent), m_cellSize(cellSize) {
    setObjectName(QStringLiteral("HorizontalDocumentGridView"));
    setFixedHeight(int(std::ceil(vopaDocumentStripHeight(rows, cellSize))));
    // Inside a 10-px margin the rows share rows × cell, 5 px apart.
    const int r = std::max(rows, 1);
    // Two rows at a cell size of 90 give (180 − 5) / 2 = 87.5 px; with the gap and both margins
    // they fill the 200 px height set above.
    const double cell = (r * cellSize - 5.0 * (r - 1)) / r;
    QList<QWidget*> cells;
    for (const ojson& map : maps)
        cells << new VopaDocumentCell(map, cell, desktop, openAttachmentData, m_body);
    placeCells(cells, cell, 5, 5, 10);
}

// Needed when a message's saved copy appears or goes away, as cells look it up only when built and
// here. The cast holds because the constructor puts nothing but document cells into m_cells.
void HorizontalDocumentGridView::refresh() {
    for (QWidget* w : std::as_const(m_cells))
        static_cast<VopaDocumentCell*>(w)->refresh();
}
