/*
 * Shows one chat message as a widget that can be reused for another message. VopaChatBubble holds
 * the state, whose layout for a given width yields the rectangles that painting, hit tests and
 * child placement share; its child row paints the message and takes the mouse and keys. fill()
 * builds the optional parts through the hooks and writes their sizes into the state, and
 * placeChildren() then puts them at the laid-out places. Layout rectangles are in bubble
 * coordinates, so the row shifts them by its own top. Picture loads run as coroutines that can
 * outlast their widget, and a shared alive flag tells them whether they may still touch it.
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"

#include "lib_data/forever_cache_manager.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_file_cache.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_picture.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_paint_bands.h"
#include "library_widgets/lib_vopa_rounded_fill.h"
#include "library_widgets/lib_vopa_swipe_detector.h"
#include "platform/vopa_image_source.h"
#include "platform/vopa_url_opener.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStaticText>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vopa_bubble;

// One set of hooks for all bubbles. fill() reads most of them once, so a part whose hook is set
// later appears only in rows filled after that; the share and menu hooks are read at each paint or
// click.
VopaChatBubbleHooks& vopaChatBubbleHooks() {
    static VopaChatBubbleHooks hooks;
    return hooks;
}

namespace {

// Tinted icons, rendered once per colour and size: a list paints many rows.
const QPixmap& icon(const QString& resource, const QColor& color, int side, bool mirrored = false) {
    static QHash<QString, QPixmap> cache;
    // The key holds everything that changes the pixels, alpha and mirroring included, so a
    // mirrored tail and a plain one of the same colour stay apart.
    const QString key = resource + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                        QString::number(side) + (mirrored ? QStringLiteral("|m") : QString());
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPixmap pm = vopaTintedSvg(resource, color, QSize(side, side), 2.0);
        if (mirrored)
            pm = QPixmap::fromImage(pm.toImage().mirrored(true, false));
        // Set on both paths, since the pixmap made from the mirrored image is a new one. The ratio
        // makes the painter draw it at half its pixel size.
        pm.setDevicePixelRatio(2.0);
        it = cache.insert(key, pm);
    }
    // The reference points into the hash, and a later insert may move the entries. Draw or copy
    // the pixmap before asking for another icon.
    return *it;
}

const QString kTailSvg = QStringLiteral(":/etc/chatbubble_end_effector.svg");

// The local copy of a picture is used only from the client's own cache folders.
bool insideClientCache(const QString& path) {
    const QString file = QFileInfo(path).absoluteFilePath();
    for (const QString& folder : {VopaFileCache::defaultInstance().folder(), ForeverCacheManager::instance().folder()}) {
        // An empty name must be skipped, because QDir takes it for the current directory and files
        // below that would then match.
        if (folder.isEmpty())
            continue;
        // The closing slash ends the match at a folder boundary: the root /a/cache/ does not
        // accept /a/cache2/x.png.
        const QString root = QDir(folder).absolutePath() + QLatin1Char('/');
        if (file.startsWith(root))
            return true;
    }
    return false;
}

void drawPill(QPainter& p, const QRectF& r, const QString& text) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 38));
    // Its round ends give each row several spans.
    vopaPaintInBands(p, r, 12, [&] { p.drawRoundedRect(r, r.height() / 2, r.height() / 2); });
    // The 14 pixel icon starts 12 from the left and is centred in height. The text follows after a
    // gap of 6, and the 18 taken off its width below are that gap plus 12 of padding on the right.
    const QRectF ic(r.left() + 12, r.center().y() - 7, 14, 14);
    p.drawPixmap(ic.toRect(), icon(QStringLiteral(":/icons/calendar_month.svg"), Qt::white, 14));
    p.setPen(Qt::white);
    p.setFont(vopaFont(12));
    p.drawText(QRectF(ic.right() + 6, r.top(), r.right() - ic.right() - 18, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
}

// A short text of a row (name, time, counts), shaped once and drawn from its glyphs afterwards:
// a list paints its rows again on every scroll step. Placed as drawText places one line in a
// rectangle, and clipped to it likewise when it does not fit.
class RowText {
public:
    // Shapes the text again only when it or the font differs from the last draw, which is why a
    // row can move to another message without clearing these. The colour is the painter's current
    // pen, so the caller sets it first.
    void draw(QPainter& p, const QFont& font, const QRectF& r, Qt::Alignment align, const QString& text) {
        if (!m_made || !(font == m_font) || m_text.text() != text) {
            m_text = shaped(text, font);
            m_font = font;
            m_made = true;
        }
        p.setFont(font);
        const QSizeF size = m_text.size();
        double x = r.left();
        if (align & Qt::AlignRight)
            x = r.right() - size.width();
        else if (align & Qt::AlignHCenter)
            x = r.left() + (r.width() - size.width()) / 2;
        // The vertical place is the middle whatever the alignment says; only right and horizontal
        // centre are looked at, and everything else starts at the left.
        const double y = r.top() + (r.height() - size.height()) / 2;
        // Half a pixel of tolerance keeps rounding from causing a clip, which would cost a save
        // and restore for a text that fits.
        const bool fits = size.width() <= r.width() + 0.5 && size.height() <= r.height() + 0.5;
        if (!fits) {
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
        }
        p.drawStaticText(QPointF(x, y), m_text);
        if (!fits)
            p.restore();
    }

private:
    // Rows are made as the list scrolls and are mostly painted once, while their names and times
    // repeat from row to row: the shaped texts are shared (bounded by emptying).
    static QStaticText shaped(const QString& text, const QFont& font) {
        static QHash<std::pair<QString, QFont>, QStaticText> kept;
        const std::pair<QString, QFont> key(text, font);
        if (const auto it = kept.constFind(key); it != kept.constEnd())
            return *it;
        QStaticText t;
        t.setTextFormat(Qt::PlainText);
        t.setText(text);
        // Preparing with the font makes size() answer for that font, and draw() needs the size to
        // place the text.
        t.prepare(QTransform(), font);
        // At 2048 entries the cache is emptied and fills up again. Rows keep their own
        // QStaticText, so clearing takes nothing from them.
        if (kept.size() >= 2048)
            kept.clear();
        kept.insert(key, t);
        return t;
    }

    QStaticText m_text;
    QFont m_font;
    bool m_made = false;
};

// The sender's picture: the kit's framed profile square (a frame around a network picture, the
// default picture when there is none), drawn by the row itself, since a list makes one per row.
// The drawn square is shared by the rows of one sender.
class BubbleAvatar {
public:
    // The row it is drawn on, which holds the spinner while the picture loads.
    BubbleAvatar(const QString& url, int side, QWidget* row) : m_url(url), m_side(side) {
        // Starts in one of three states: failed without an address or image source, which shows
        // the default picture; loaded when the address was fetched before; otherwise loading with
        // a spinner.
        if (m_url.isEmpty() || !VopaImageSource::instance()) {
            m_state = State::failed;
        } else if (const auto known = pictures().constFind(m_url); known != pictures().constEnd()) {
            m_state = State::loaded;
            m_picture = *known;
        } else {
            m_spinner = placeholderCNI(std::nullopt, row);
            // The spinner and this flag have to exist before load() is called, since the coroutine
            // runs at once up to its first suspension and uses both when it finishes.
            m_alive = std::make_shared<bool>(true);
            load(m_alive, this, row, m_url);
        }
    }
    // Tells a running load that this object is gone; without it the load would write into freed
    // memory when the picture arrives.
    ~BubbleAvatar() {
        if (m_alive)
            *m_alive = false;
    }
    // load() keeps a plain pointer to this object, so it must not be copied to another address.
    BubbleAvatar(const BubbleAvatar&) = delete;
    BubbleAvatar& operator=(const BubbleAvatar&) = delete;

    // Placed at the whole pixel where the row's square lies.
    void place(const QPoint& topLeft) {
        m_at = topLeft;
        if (m_spinner)
            m_spinner->move(m_at.x() + (m_side - m_spinner->width()) / 2, m_at.y() + (m_side - m_spinner->height()) / 2);
    }
    // Drawn in the row's own coordinates, before any transform.
    void paint(QPainter& p, qreal dpr) {
        const QRectF r(0, 0, m_side, m_side);
        p.save();
        // The row's painter is shifted by the row's top, while m_at is already in row coordinates.
        // Dropping the transform keeps the shift from being applied twice.
        p.resetTransform();
        p.translate(m_at);
        p.setRenderHint(QPainter::Antialiasing);
        vopaDrawRoundedFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), (m_side + 1) * 20.5 / 48.0, vopaArgb(0xFFFCFCFE),
                            QPen(vopaArgb(0xFFBABABA), 1));
        if (m_state != State::loading) {
            // While loading, only the frame is drawn and the spinner widget shows above it.
            // Otherwise the clipped square is taken from the shared cache, or drawn once and kept
            // there.
            const QString key = squareKey(dpr);
            QPixmap square = drawnSquares().value(key);
            if (square.isNull()) {
                // Made in device pixels: a side of 40 at ratio 2 becomes 80 by 80 pixels, and the
                // ratio set next brings it back to 40 when painted.
                square = QPixmap((r.size() * dpr).toSize());
                square.setDevicePixelRatio(dpr);
                square.fill(Qt::transparent);
                QPainter sp(&square);
                sp.setRenderHint(QPainter::Antialiasing);
                QPainterPath clip;
                const double radius = vopaProfileCornerRadius(m_side);
                clip.addRoundedRect(r, radius, radius);
                sp.setClipPath(clip);
                vopaDrawCover(sp, r, m_state == State::loaded ? m_picture : VopaDefault::profile_default());
                sp.end();
                // Clearing here does not harm the square just made, because the local variable is
                // still holding it.
                if (drawnSquares().size() >= 256)
                    drawnSquares().clear();
                drawnSquares().insert(key, square);
            }
            p.drawPixmap(0, 0, square);
        }
        p.restore();
    }

private:
    enum class State { loading, loaded, failed };

    // By address: the pictures that came, and the squares drawn of them (by address, side and
    // pixel ratio; the default picture's under the empty address). Bounded by emptying.
    static QHash<QString, QPixmap>& pictures() {
        static QHash<QString, QPixmap> got;
        return got;
    }
    static QHash<QString, QPixmap>& drawnSquares() {
        static QHash<QString, QPixmap> squares;
        return squares;
    }
    // Failed pictures share the empty address, so rows showing the default picture use one square
    // for each side and pixel ratio.
    QString squareKey(qreal dpr) const {
        return (m_state == State::failed ? QString() : m_url) + QLatin1Char('|') + QString::number(m_side) +
               QLatin1Char('|') + QString::number(dpr);
    }
    // Static, with its arguments by value, so that nothing in the coroutine depends on the avatar
    // after a suspension. Without a source the image stays null and counts as failed.
    static QCoro::Task<void> load(std::shared_ptr<bool> alive, BubbleAvatar* self, QPointer<QWidget> row, QString url) {
        VopaImageSource* source = VopaImageSource::instance();
        QImage image;
        if (source)
            image = co_await source->loadImage(url);
        // Has to stand before the first use of self. The flag covers the avatar and the QPointer
        // the row, either of which may have gone during the load.
        if (!*alive || !row)
            co_return;
        self->m_spinner->hide();
        if (image.isNull()) {
            self->m_state = State::failed;
        } else {
            self->m_state = State::loaded;
            self->m_picture = QPixmap::fromImage(image);
            if (pictures().size() >= 256)
                pictures().clear();
            pictures().insert(url, self->m_picture);
            // A picture that came anew replaces a square drawn before for its address.
            drawnSquares().remove(self->squareKey(row->devicePixelRatioF()));
        }
        row->update();
    }

    QString m_url;
    int m_side;
    State m_state = State::loading;
    QPixmap m_picture;
    // A child of the row, which deletes it; the avatar only moves and hides it. Null when no load
    // was needed.
    QWidget* m_spinner = nullptr;
    QPoint m_at;
    std::shared_ptr<bool> m_alive;
};

} // namespace

// The message row, which is its own swipe area: everything from the sender's picture to the
// failed-send row. Its coordinates are the bubble's, shifted by the row's top. One widget for both,
// since a list makes and drops rows all the time it scrolls.
class VopaChatBubbleRow : public VopaSwipeDetector {
public:
    VopaChatBubbleRow(VopaChatBubble* bubble, nlohmann::ordered_json message,
                      std::function<void(const nlohmann::ordered_json&)> onSwipe, std::function<void()> onTap)
        : VopaSwipeDetector(bubble, std::move(message), std::move(onSwipe), std::move(onTap)), m_bubble(bubble) {
        setObjectName(QStringLiteral("bubbleRow"));
        // Focus on click lets the copy and select-all keys reach this row once it has been
        // clicked.
        setFocusPolicy(Qt::ClickFocus);
        setMouseTracking(false);
    }
    using VopaSwipeDetector::untouched;
    // Another message in this row: its actions, no selection, no picture yet.
    void reset(nlohmann::ordered_json message, std::function<void(const nlohmann::ordered_json&)> onSwipe,
               std::function<void()> onTap) {
        // The other text members need no clearing, since RowText compares its text on each draw.
        // Dropping the avatar also cuts off a picture still loading for the message before.
        retarget(std::move(message), std::move(onSwipe), std::move(onTap));
        m_anchor = m_cursor = 0;
        m_selecting = false;
        m_replyTitle.clear();
        m_avatar.reset();
    }
    void setAvatar(const QString& url, int side) { m_avatar = std::make_unique<BubbleAvatar>(url, side, this); }
    BubbleAvatar* avatar() const { return m_avatar.get(); }
    QString selectedText() const {
        const VopaChatBubbleLayout& l = layout();
        if (!l.textLayout || m_anchor == m_cursor)
            return {};
        const int a = std::min(m_anchor, m_cursor), b = std::max(m_anchor, m_cursor);
        // The anchor may lie after the cursor: anchor 5 and cursor 2 give 3 characters from
        // position 2. The line separators used inside the layout become newlines for the
        // clipboard.
        return l.textLayout->text().mid(a, b - a).replace(QChar::LineSeparator, QLatin1Char('\n'));
    }
    // Asks for no size, because placeChildren() sets the row's geometry from the layout.
    QSize sizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Uses the bubble's width, not the row's, so that row and bubble work from the same layout.
    const VopaChatBubbleLayout& layout() const { return m_bubble->m_state.layout(m_bubble->width()); }
    // With the row's top at 30, a click at y 5 in the row lies at y 35 in the bubble. Hit tests
    // use this form, and m_press is stored in it.
    QPointF toBubble(const QPointF& p) const { return p + QPointF(0, layout().row.top()); }
    int cursorAt(const QPointF& bubblePoint) const;
    void textMenu(const QPoint& global);

    VopaChatBubble* m_bubble;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_selecting = false;
    QPointF m_press;
    RowText m_name, m_time, m_unread, m_replyName, m_fullText;
    std::vector<RowText> m_replyTitle;
    std::unique_ptr<BubbleAvatar> m_avatar;
};

int VopaChatBubbleRow::cursorAt(const QPointF& at) const {
    const VopaChatBubbleLayout& l = layout();
    if (!l.textLayout || l.textLines == 0)
        return 0;
    const QPointF local = at - l.text.topLeft();
    for (int i = 0; i < l.textLines; ++i) {
        const QTextLine line = l.textLayout->lineAt(i);
        // The first line whose lower edge is below the point wins, so a point above the text lands
        // in the first line and one below it in the last. A drag beyond the text thus still
        // selects to a sensible place.
        if (local.y() < line.y() + line.height() || i == l.textLines - 1)
            return line.xToCursor(local.x());
    }
    return 0;
}

// Paints from back to front: search highlight, name, tail, bubble with its shadow, reply preview,
// text, counts, share button and finally the avatar. A null rectangle in the layout means that the
// message lacks that part.
void VopaChatBubbleRow::paintEvent(QPaintEvent*) {
    VopaChatBubbleState& s = m_bubble->m_state;
    const VopaChatBubbleLayout& l = layout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the layout's rectangles can be used unchanged.
    p.translate(0, -l.row.top());
    if (s.inputs().isSearchedItem) {
        QColor fill = QColor::fromRgba(kVopaOwnBubbleColor);
        fill.setAlphaF(0.5);
        QColor edge = QColor::fromRgba(kVopaOwnBubbleColor);
        edge.setAlphaF(0.85);
        p.setPen(QPen(edge, 0.5));
        p.setBrush(fill);
        p.drawRoundedRect(l.row.adjusted(2, 0.5, -2, -0.5), 10, 10);
    }
    if (!l.name.isNull()) {
        p.setPen(QColor(0x50, 0x50, 0x50));
        m_name.draw(p, vopaFont(12), l.name, Qt::AlignLeft | Qt::AlignVCenter, l.nameText);
    }
    if (!l.tail.isNull())
        p.drawPixmap(l.tail.toRect(), icon(kTailSvg, s.tailColor(), int(vopa_bubble::kTail), s.inputs().isMine));
    const bool textBody = s.body() == VopaChatBubbleState::Body::text;
    // Only text and image messages get a painted bubble; box notices and attachments are widgets
    // made in fill().
    if (textBody || s.body() == VopaChatBubbleState::Body::image) {
        if (s.bubbleFilled()) {
            if (!s.shadowTransparent())
                vopaDrawRoundedFill(p, l.box.translated(0, 1), 12, QColor(0, 0, 0, 18));
            vopaDrawRoundedFill(p, l.box, 12, s.bubbleColor());
        }
    }
    if (!l.replyTitle.isNull()) {
        const QColor fg = s.textColor();
        p.setPen(fg);
        const double lh = QFontMetricsF(vopaFont(12)).height();
        // One shaped text for each title line. Lines that stay the same between paints are not
        // shaped again.
        m_replyTitle.resize(size_t(l.replyTitleLines.size()));
        for (int i = 0; i < l.replyTitleLines.size(); ++i)
            m_replyTitle[size_t(i)].draw(
                p, vopaFont(12, QFont::Bold),
                QRectF(l.replyTitle.left(), l.replyTitle.top() + i * lh, l.replyTitle.width(), lh),
                Qt::AlignLeft | Qt::AlignVCenter, l.replyTitleLines[i]);
        QColor dim = fg;
        dim.setAlphaF(0.7);
        p.setPen(dim);
        m_replyName.draw(p, vopaFont(11), l.replyName, Qt::AlignLeft | Qt::AlignVCenter, l.replyNameText);
    }
    if (!l.replyDivider.isNull())
        p.fillRect(l.replyDivider, s.inputs().isMine ? QColor(255, 255, 255, 128) : QColor(128, 128, 128, 64));
    if (textBody) {
        if (l.markdown) {
            p.save();
            p.translate(l.text.topLeft());
            QAbstractTextDocumentLayout::PaintContext ctx;
            const VopaMarkdownTheme& theme =
                s.inputs().isMine ? VopaMarkdownTheme::userSide : VopaMarkdownTheme::otherSide;
            // The document's colours come from this palette at drawing time, so the same layout
            // can be drawn for either side's theme.
            ctx.palette.setColor(QPalette::Text, theme.textColor);
            ctx.palette.setColor(QPalette::Link, theme.linkColor);
            l.markdown->documentLayout()->draw(&p, ctx);
            p.restore();
        } else if (l.textLayout) {
            p.setPen(s.textColor());
            QList<QTextLayout::FormatRange> selection;
            if (m_anchor != m_cursor) {
                QTextLayout::FormatRange r;
                r.start = std::min(m_anchor, m_cursor);
                r.length = std::abs(m_cursor - m_anchor);
                r.format.setBackground(s.inputs().isMine ? QColor(255, 255, 255, 90) : QColor(110, 169, 230, 110));
                selection << r;
            }
            p.save();
            p.setClipRect(l.text.adjusted(-2, 0, 2, 0));
            for (int i = 0; i < l.textLines; ++i)
                l.textLayout->lineAt(i).draw(&p, l.text.topLeft());
            if (!selection.isEmpty()) {
                // The selected runs are drawn again over their background.
                for (int i = 0; i < l.textLines; ++i) {
                    const QTextLine line = l.textLayout->lineAt(i);
                    // The part of the selection inside this line. A selection from 3 to 9 and a
                    // line of 10 characters starting at 5 give 5 to 9; a line the selection does
                    // not reach is skipped.
                    const int a = std::max(selection[0].start, line.textStart());
                    const int b = std::min(selection[0].start + selection[0].length, line.textStart() + line.textLength());
                    if (a >= b)
                        continue;
                    const double x1 = line.cursorToX(a), x2 = line.cursorToX(b);
                    // This fill goes over text that is already drawn. Its colours are partly
                    // transparent, which keeps the letters visible.
                    p.fillRect(QRectF(l.text.left() + x1, l.text.top() + line.y(), x2 - x1, line.height()),
                               selection[0].format.background());
                }
            }
            p.restore();
        }
        if (!l.fullText.isNull()) {
            QColor line = s.textColor();
            line.setAlphaF(0.3);
            p.fillRect(QRectF(l.box.left(), l.fullText.top(), l.box.width(), 0.5), line);
            p.setPen(s.textColor());
            m_fullText.draw(p, vopaFont(12, QFont::Bold), l.fullText.adjusted(kPadX + 2, 0, 0, 0),
                            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("전체보기"));
        }
    }
    const QFont small = vopaFont(11);
    // The unread count and the time align right for own messages and left for others.
    const Qt::Alignment side = s.inputs().isMine ? Qt::AlignRight : Qt::AlignLeft;
    if (!l.unread.isNull()) {
        p.setPen(QColor::fromRgba(0xFF2F7BD9));
        m_unread.draw(p, small, l.unread, side | Qt::AlignVCenter, QString::number(s.unreadCount()));
    }
    if (!l.time.isNull()) {
        p.setPen(QColor(0, 0, 0, 115));
        m_time.draw(p, small, l.time, side | Qt::AlignVCenter, l.timeText);
    }
    // The release handler makes the same test, so the button can be clicked exactly when it is
    // painted.
    if (s.showsShareButton(bool(vopaChatBubbleHooks().shareMessage))) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawEllipse(l.share);
        p.drawPixmap(l.share.adjusted(5, 5, -5, -5).toRect(),
                     icon(QStringLiteral(":/icons/share_outline.svg"), Qt::white, 14));
    }
    // Over the row's own drawing and under its child widgets, as a child of its own stood.
    if (m_avatar)
        m_avatar->paint(p, devicePixelRatioF());
}

void VopaChatBubbleRow::mousePressEvent(QMouseEvent* e) {
    const QPointF at = toBubble(e->position());
    m_press = at;
    const VopaChatBubbleLayout& l = layout();
    // Anchor and cursor start equal, which stands for no selection; a drag then moves the cursor
    // alone. A left press elsewhere in the row drops an existing selection.
    if (e->button() == Qt::LeftButton && l.textLayout && l.text.contains(at)) {
        m_anchor = m_cursor = cursorAt(at);
        m_selecting = true;
        update();
    } else if (e->button() == Qt::LeftButton && m_anchor != m_cursor) {
        m_anchor = m_cursor = 0;
        update();
    }
    QWidget::mousePressEvent(e);
}

void VopaChatBubbleRow::mouseMoveEvent(QMouseEvent* e) {
    if (m_selecting) {
        m_cursor = cursorAt(toBubble(e->position()));
        update();
    }
}

void VopaChatBubbleRow::mouseReleaseEvent(QMouseEvent* e) {
    m_selecting = false;
    // A drag that selected text ends here, so that it does not also count as a click on what lies
    // under the pointer.
    if (e->button() != Qt::LeftButton || m_anchor != m_cursor)
        return;
    VopaChatBubbleState& s = m_bubble->m_state;
    const VopaChatBubbleInputs& in = s.inputs();
    const VopaChatBubbleLayout& l = layout();
    const QPointF at = toBubble(e->position());
    // Movement of more than 6 pixels, across and down added together, is no click: 3 across and 4
    // down make 7 and are dropped.
    if ((at - m_press).manhattanLength() > 6)
        return;
    // The first area that contains the point takes the click, so the order decides where areas
    // overlap. Missing callbacks make a click do nothing.
    if (l.avatar.contains(at)) {
        if (in.onProfile)
            in.onProfile();
    } else if (l.fullText.contains(at)) {
        if (in.onFullText)
            in.onFullText();
    } else if (s.showsShareButton(bool(vopaChatBubbleHooks().shareMessage)) && l.share.contains(at)) {
        vopaChatBubbleHooks().shareMessage(*m_bubble);
    } else if (!l.reply.isNull() && l.reply.contains(at) && !l.replyTitle.contains(at)) {
        // The title has a tap of its own that does nothing; the rest of the preview goes to the parent.
        if (in.onScrollTo && in.parent)
            in.onScrollTo(in.parent->code);
    } else if (!l.picture.isNull() && l.picture.contains(at)) {
        if (in.onMedia)
            in.onMedia();
    } else if (l.markdown && l.text.contains(at)) {
        // anchorAt expects document coordinates, hence the subtraction of the text's corner. It
        // gives an empty string where there is no link.
        const QString anchor = l.markdown->documentLayout()->anchorAt(at - l.text.topLeft());
        if (!anchor.isEmpty())
            vopaOpenWebLink(anchor);
    }
}

void VopaChatBubbleRow::mouseDoubleClickEvent(QMouseEvent* e) {
    const VopaChatBubbleState& s = m_bubble->m_state;
    const VopaChatBubbleLayout& l = layout();
    const QPointF at = toBubble(e->position());
    if (!l.reply.isNull() && l.reply.contains(at) && !l.replyTitle.contains(at)) {
        if (s.inputs().onScrollTo && s.inputs().parent)
            s.inputs().onScrollTo(s.inputs().parent->code);
        // Returns even without a scroll callback, so a double click on the preview does not start
        // a reply.
        return;
    }
    // The desktop replies on a double click on the bubble; phones do nothing.
    if (!s.isPhone() && l.box.contains(at) && s.inputs().onReply) {
        // Clears the selection the first press of the double click may have left before the reply
        // starts.
        m_anchor = m_cursor = 0;
        s.inputs().onReply();
    }
}

void VopaChatBubbleRow::textMenu(const QPoint& global) {
    const VopaChatBubbleLayout& l = layout();
    QMenu menu(this);
    const QIcon copyIcon(icon(QStringLiteral(":/icons/content_copy.svg"), Qt::black, 16));
    QAction* copy = menu.addAction(copyIcon, QStringLiteral("복사"));
    copy->setEnabled(m_anchor != m_cursor);
    QAction* all = menu.addAction(copyIcon, QStringLiteral("전체 선택"));
    // Blocks until the menu closes and gives null when it is dismissed, which matches neither
    // action.
    QAction* chosen = menu.exec(global);
    if (chosen == copy) {
        QGuiApplication::clipboard()->setText(selectedText());
    } else if (chosen == all && l.textLayout) {
        m_anchor = 0;
        // Selects the whole laid-out text, with the anchor at the start and the cursor behind the
        // last character.
        m_cursor = int(l.textLayout->text().size());
        update();
    }
}

void VopaChatBubbleRow::contextMenuEvent(QContextMenuEvent* e) {
    VopaChatBubbleState& s = m_bubble->m_state;
    const VopaChatBubbleLayout& l = layout();
    const QPointF at = toBubble(e->pos());
    if (!l.picture.isNull() && l.picture.contains(at))
        zorvDebugPrint(QStringLiteral("onLongPress_첨부이미지 메시지_showPopupMenu(context);"));
    if (!l.box.contains(at))
        return;
    // An installed message menu replaces the text's own menu, and the return keeps both from
    // opening.
    if (const auto& menu = vopaChatBubbleHooks().showPopupMenuInChatInterface) {
        menu(*m_bubble, e->globalPos());
        return;
    }
    // Until the message menu is there, the text offers its own actions.
    if (l.textLayout && s.body() == VopaChatBubbleState::Body::text)
        textMenu(e->globalPos());
}

void VopaChatBubbleRow::keyPressEvent(QKeyEvent* e) {
    // Without a selection the copy key is not taken here and goes to QWidget, leaving the
    // clipboard unchanged.
    if (e->matches(QKeySequence::Copy) && m_anchor != m_cursor) {
        QGuiApplication::clipboard()->setText(selectedText());
        return;
    }
    if (e->matches(QKeySequence::SelectAll) && layout().textLayout) {
        m_anchor = 0;
        m_cursor = int(layout().textLayout->text().size());
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- the bubble

VopaChatBubble::VopaChatBubble(VopaChatBubbleInputs inputs, QWidget* parent, bool phone)
    : QWidget(parent), m_state(std::move(inputs), phone) {
    // The height follows from the width through heightForWidth(), so a layout has to be told to
    // ask for it, and the vertical size is not stretched.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Created with an empty message and no callbacks; fill() gives it the real ones through
    // reset(), the same way a reused row gets them. m_row and m_swipe are the same widget under
    // two types.
    auto* row = new VopaChatBubbleRow(this, nlohmann::ordered_json(), {}, {});
    m_row = row;
    m_swipe = row;
    fill();
}

// Runs for a new and for a refilled bubble. Hooks that change the state come first, then the parts
// are made and their sizes stored, since the layout reserves room from those sizes.
void VopaChatBubble::fill() {
    setObjectName(m_state.inputs().key);
    const VopaChatBubbleHooks& hooks = vopaChatBubbleHooks();
    const ChatMessage& m = m_state.message();
    if (hooks.initSchedules)
        hooks.initSchedules(m_state);
    if (m.boxcode.has_value() && hooks.resolveBoxNotice && hooks.boxNotice)
        hooks.resolveBoxNotice(m_state);
    // Each flag needs both the data and a hook that can build the part, so no room is kept for
    // something that will not be shown.
    m_state.hasLinkCard = !m_state.inputs().linkdatas.isEmpty() && bool(hooks.linkWidget);
    m_state.hasAttachmentRows = !m_state.attachmentKinds().isEmpty() && bool(hooks.build_attachmentWidget);

    nlohmann::ordered_json swipeMessage = nlohmann::ordered_json::object();
    swipeMessage["msgcode"] = m.code.toStdString();
    // Copied into the swipe callback, so the callback does not reach into m_state, which refill()
    // replaces.
    const std::function<void()> onReply = m_state.inputs().onReply;
    static_cast<VopaChatBubbleRow*>(m_row)->reset(
        std::move(swipeMessage),
        [onReply](const nlohmann::ordered_json&) {
            if (onReply)
                onReply();
        },
        m_state.inputs().onUnfocus);

    // The row takes the taps on it (the profile callback).
    if (m_state.showsSender())
        static_cast<VopaChatBubbleRow*>(m_row)->setAvatar(m_state.inputs().senderPhoto, int(kAvatarMargin));
    if (m_state.hasReply()) {
        const QString thumb = m_state.replyThumbnail();
        QWidget* pic;
        if (!thumb.isEmpty()) {
            pic = new VopaNetworkImage(thumb, VopaDefault::profile_default(), VopaNetworkImage::Fit::cover, 6, m_row);
        } else {
            // Without a thumbnail the preview shows the sender's small picture, then the full one,
            // and an empty address when the sender is unknown.
            const UserPtr sender = m_state.replySender();
            const QString url = !sender ? QString()
                                : sender->userimagethumb.isEmpty() ? sender->userimage
                                                                   : sender->userimagethumb;
            VopaProfileThumbOptions o;
            o.size = 32;
            pic = commonProfileThumbImageWidget(url, o, m_row);
        }
        // placeChildren() finds the picture by this name, as no member points to it. Letting the
        // mouse through means a click on it reaches the row's own reply test.
        pic->setObjectName(QStringLiteral("replyPicture"));
        pic->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (m_state.body() == VopaChatBubbleState::Body::image) {
        vopaSignalDetach(initializeCachedImageFile(m_state.inputs().firstImage), "initializeCachedImageFile",
                         zorvDebugPrint);
        m_picture = new VopaChatBubblePicture(this, m_row);
        m_picture->setObjectName(QStringLiteral("bubblePicture"));
        // A picture decoded before for this message gives the row its height at once.
        const QSize known = static_cast<VopaChatBubblePicture*>(m_picture)->knownSize();
        if (known.isValid())
            m_state.pictureSize = known;
    } else if (m_state.body() == VopaChatBubbleState::Body::boxNotice) {
        m_external = hooks.boxNotice(*this, m_row);
    } else if (m_state.body() == VopaChatBubbleState::Body::attachments) {
        auto* column = new QWidget(m_row);
        column->setObjectName(QStringLiteral("bubbleAttachments"));
        int y = 0, w = 0;
        for (const QString& kind : m_state.attachmentKinds()) {
            const QList<ChatAttachment>& list = kind == QLatin1String("SOUND")     ? m.attachedsounds
                                                : kind == QLatin1String("VIDEO")   ? m.attachedvideos
                                                : kind == QLatin1String("DOCUMENT") ? m.attacheddocuments
                                                : kind == QLatin1String("ARCHIVE") ? m.attachedarchives
                                                : kind == QLatin1String("EXECUTEABLE") ? m.attachedexecutables
                                                                                       : m.attachedotherfiles;
            // A hook may return null for a kind, which leaves no gap. Rows of height 40 and 30 sit
            // at y 0 and 40 and make a column 70 high; the widest row sets the width.
            if (QWidget* row = hooks.build_attachmentWidget(*this, kind, list, column)) {
                const QSize sh = row->sizeHint();
                row->setGeometry(0, y, sh.width(), sh.height());
                y += sh.height();
                w = std::max(w, sh.width());
            }
        }
        column->resize(w, y);
        m_external = column;
    }
    // The attachment column has no layout and so no valid size hint. Taking the larger of hint and
    // actual size picks up the size it was given by resize().
    if (m_external)
        m_state.externalBody = m_external->sizeHint().expandedTo(m_external->size());
    if (m_state.body() == VopaChatBubbleState::Body::boxNotice && hooks.buildBoxStatus &&
        m_state.boxData->currentBox && !m_state.hasLinkCard)
        m_boxStatus = hooks.buildBoxStatus(*this, m_row);
    if (m_boxStatus)
        m_state.boxStatusSize = m_boxStatus->sizeHint();
    // A link card carries the reactions itself.
    if (hooks.emotionWidget && !m_state.hasLinkCard) {
        m_reactions = hooks.emotionWidget(*this, m_row);
        if (m_reactions)
            m_state.reactionsHeight = m_reactions->sizeHint().height();
    }
    // Kept apart because the schedule chip may raise reactionsHeight below;
    // relayoutScheduleChips() needs the reactions' own height to go back when the chip disappears.
    m_reactionsOnlyHeight = m_state.reactionsHeight;
    // The candidate chip sits on the bubble stack; the schedule chip follows the reactions, which the
    // link card carries instead when there is one.
    if (hooks.mScheduleWidget && m_state.body() != VopaChatBubbleState::Body::boxNotice)
        m_scheduleCandidate = hooks.mScheduleWidget(*this, m_row);
    if (hooks.mScheduleWidgetNotEmpty && !m_state.hasLinkCard)
        m_scheduleChip = hooks.mScheduleWidgetNotEmpty(*this, m_row);
    // The chip stands beside the reactions, so the strip takes the larger height and not the sum:
    // reactions of 20 and a chip of 22 give 26, the chip's height plus 4.
    if (m_scheduleChip && !m_scheduleChip->isHidden())
        m_state.reactionsHeight = std::max<double>(m_reactionsOnlyHeight, m_scheduleChip->sizeHint().height() + 4);
    if (m_state.hasLinkCard) {
        // A child of the bubble and not of the row: it lies below the row and is placed in bubble
        // coordinates.
        m_link = hooks.linkWidget(*this, this);
        if (m_link)
            m_state.linkCardHeight = m_link->sizeHint().height();
    }
    // Comes after the link card, because the failed-send buttons are put into that card when there
    // is one.
    if (m_state.inputs().isFailed)
        buildFailedRow();
}

// A file lookup may still be running; the flag keeps it from writing into the destroyed bubble.
VopaChatBubble::~VopaChatBubble() { *m_alive = false; }

namespace {
// The condition both for giving a bubble away and for taking a new message into it: plain text
// with no reply, failed send, picture or link. fill() then adds little beyond the sender's picture
// and the hooks' small parts.
bool plainInputs(const VopaChatBubbleInputs& in) {
    return in.message && vopaIsPlainTextMessage(*in.message) && !in.parent && !in.isFailed && in.firstImage.isEmpty() &&
           in.linkdatas.isEmpty();
}
} // namespace

// True when the bubble can take another message without leftovers: plain, no answer pending, the
// row untouched by a swipe, and none of the larger parts built.
bool VopaChatBubble::recyclable() const {
    if (m_answerPending || !plainInputs(m_state.inputs()) || !static_cast<VopaChatBubbleRow*>(m_row)->untouched())
        return false;
    if (m_picture || m_external || m_boxStatus || m_link || m_retry)
        return false;
    // The row is the bubble's only widget; the hooks' parts sit in the row.
    for (const QObject* child : children())
        if (child != m_row && child->isWidgetType())
            return false;
    return true;
}

// Gives false before changing anything when either the new message or the present bubble is not
// fit for reuse, so the caller can go on with another widget.
bool VopaChatBubble::refill(VopaChatBubbleInputs inputs) {
    if (!plainInputs(inputs) || !recyclable())
        return false;
    // The parts of the message before (the hooks' rows, the loading picture's spinner) go with it.
    const QList<QWidget*> parts = m_row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Deleting a part also deletes its own children, so the direct children of the row are enough.
    for (QWidget* part : parts)
        delete part;
    // These pointed to widgets just deleted. fill() sets them only when the matching hook exists,
    // so they must not keep the old values.
    m_reactions = m_scheduleCandidate = m_scheduleChip = nullptr;
    *m_alive = false;
    // A fresh flag and not the old one set back to true: coroutines of the former message hold the
    // old one and have to keep seeing false.
    m_alive = std::make_shared<bool>(true);
    m_cachedImageFile.clear();
    m_reactionsOnlyHeight = 0;
    m_state = VopaChatBubbleState(std::move(inputs), m_state.isPhone());
    fill();
    // A bubble that has no width yet is placed by its first resize.
    if (width() > 0)
        placeChildren();
    update();
    m_row->update();
    return true;
}

void VopaChatBubble::buildFailedRow() {
    // Buttons and spinner become children of the link card if there is one, and placeChildren()
    // then leaves their position alone.
    QWidget* host = m_state.hasLinkCard && m_link ? m_link : m_row;
    const auto button = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, host);
        b->setObjectName(name);
        b->setFlat(true);
        b->setFont(vopaFont(12));
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoFillBackground(false);
        return b;
    };
    m_retry = button(QStringLiteral(" 재전송 "), QStringLiteral("failedRetry"));
    m_delete = button(QStringLiteral(" 삭제 "), QStringLiteral("failedDelete"));
    m_spinner = whileProcessing(true, host);
    m_spinner->setObjectName(QStringLiteral("failedSpinner"));
    m_spinner->setFixedSize(14, 14);
    m_spinner->setVisible(m_state.isProcessing());
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // One press sends once: the mark stays until the room builds the row for a sent message.
        if (m_state.isProcessing())
            return;
        m_state.setProcessing(true);
        m_spinner->show();
        if (m_state.inputs().onRetry)
            m_state.inputs().onRetry();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_state.inputs().onDelete)
            m_state.inputs().onDelete();
    });
}

int VopaChatBubble::heightForWidth(int width) const { return m_state.layout(width).height; }

QSize VopaChatBubble::sizeHint() const {
    // Before the first resize the width from the inputs is used, with 1 as the least, so the
    // layout does not get zero.
    const int w = width() > 0 ? width() : std::max(1, m_state.inputs().width);
    return QSize(w, heightForWidth(w));
}

void VopaChatBubble::resizeEvent(QResizeEvent*) { placeChildren(); }

// Moves every part to its place in the current layout. Children of the row are shifted by the
// row's top: with the top at 30, a picture at y 50 in the bubble goes to y 20 in the row.
void VopaChatBubble::placeChildren() {
    const VopaChatBubbleLayout& l = m_state.layout(width());
    m_swipe->setRestGeometry(l.row.toRect());
    const QPointF shift(0, -l.row.top());
    const auto place = [&](QWidget* w, const QRectF& r) {
        if (w)
            w->setGeometry(r.translated(shift).toAlignedRect());
    };
    if (BubbleAvatar* avatar = static_cast<VopaChatBubbleRow*>(m_row)->avatar())
        avatar->place(l.avatar.translated(shift).toAlignedRect().topLeft());
    place(m_row->findChild<QWidget*>(QStringLiteral("replyPicture"), Qt::FindDirectChildrenOnly), l.replyPicture);
    place(m_picture, l.picture);
    if (m_external)
        place(m_external, QRectF(l.box.topLeft(), m_state.externalBody));
    if (m_reactions) {
        // The row may be wider than a short body; own rows grow to the left.
        const double w = std::max<double>(l.box.width(), m_reactions->sizeHint().width());
        // An own bubble from x 200 to 260 with reactions 100 wide puts them at 160, so they end at
        // the bubble's right edge; for others they start at its left edge.
        const double x = m_state.inputs().isMine ? l.box.right() - w : l.box.left();
        place(m_reactions, QRectF(x, l.box.bottom(), w, m_state.reactionsHeight));
    }
    // The box status takes the whole cluster: a tap-down anywhere on it opens the response check.
    if (m_boxStatus)
        place(m_boxStatus, l.cluster);
    if (m_scheduleCandidate && !m_scheduleCandidate->isHidden()) {
        const QSize sh = m_scheduleCandidate->sizeHint();
        const double right =
            l.box.right() - (m_state.inputs().isMine ? vopa_bubble::kCandidateInsetMine : vopa_bubble::kCandidateInsetOther);
        place(m_scheduleCandidate, QRectF(right - sh.width(), l.box.bottom() - vopa_bubble::kCandidateLift - sh.height(),
                                          sh.width(), sh.height()));
        // The candidate chip overlaps the bubble's lower edge, so it has to lie above the body's
        // widgets.
        m_scheduleCandidate->raise();
    }
    if (m_scheduleChip && !m_scheduleChip->isHidden()) {
        const QSize sh = m_scheduleChip->sizeHint();
        const double reactionsWidth = m_reactions ? m_reactions->sizeHint().width() : 0;
        // Own messages have the chip at the bubble's right edge, others directly after the
        // reactions, or at the left edge when there are none.
        const double x = m_state.inputs().isMine ? l.box.right() - sh.width() : l.box.left() + reactionsWidth;
        place(m_scheduleChip, QRectF(x, l.box.bottom() + 2, sh.width(), sh.height()));
    }
    if (m_link)
        m_link->setGeometry(QRectF(0, l.row.bottom(), width(), m_state.linkCardHeight).toRect());
    // Under a link card the card places them.
    if (m_retry && !(m_state.hasLinkCard && m_link)) {
        const QRectF f = l.failed.translated(shift);
        const int rw = m_retry->sizeHint().width(), dw = m_delete->sizeHint().width();
        // For an own message with the right edge at 300 and buttons 60 and 40 wide, retry starts
        // at 200 and the spinner at 180. For others the spinner comes first and the buttons start
        // 20 further right.
        int x = m_state.inputs().isMine ? int(f.right()) - rw - dw : int(f.left()) + 20;
        if (m_state.inputs().isMine)
            m_spinner->move(x - 20, int(f.center().y()) - 7);
        else
            m_spinner->move(int(f.left()), int(f.center().y()) - 7);
        m_retry->setGeometry(x, int(f.top()), rw, int(f.height()));
        m_delete->setGeometry(x + rw, int(f.top()), dw, int(f.height()));
    }
}

void VopaChatBubble::paintEvent(QPaintEvent*) {
    const VopaChatBubbleLayout& l = m_state.layout(width());
    // Most rows have neither: no painter for them.
    if (l.datePill.isNull() && l.lastRead.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!l.datePill.isNull())
        drawPill(p, l.datePill, l.dateText);
    if (!l.lastRead.isNull()) {
        // The notice line: cube icon and bold text of size 14.
        const QFont f = vopaFont(14, QFont::Bold);
        const QString text = QStringLiteral("여기까지 읽으셨습니다.");
        const double tw = QFontMetricsF(f).horizontalAdvance(text);
        // Centres icon, gap and text as one: 14 and 6 plus the text width. The text then starts 20
        // after the icon's left edge, with 2 pixels of slack against clipping.
        const double x = l.lastRead.center().x() - (tw + 14 + 6) / 2;
        p.drawPixmap(QRectF(x, l.lastRead.center().y() - 7, 14, 14).toRect(),
                     icon(QStringLiteral(":/icons/cube_outline.svg"), QColor(0x50, 0x50, 0x50), 14));
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setFont(f);
        p.drawText(QRectF(x + 20, l.lastRead.top(), tw + 2, l.lastRead.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text);
    }
}

void VopaChatBubble::relayoutScheduleChips() {
    // Null chips and widgets of another type from the hooks fail the cast and are passed over.
    for (QWidget* chip : {m_scheduleCandidate, m_scheduleChip})
        if (auto* c = qobject_cast<VopaMessageScheduleChip*>(chip))
            c->refresh();
    const double chipHeight = m_scheduleChip && !m_scheduleChip->isHidden() ? m_scheduleChip->sizeHint().height() + 4 : 0;
    const double under = std::max(m_reactionsOnlyHeight, chipHeight);
    // The room a text body keeps for the candidate chip follows the schedule flag, which a check
    // may set after the row was laid out.
    const bool chipRoom = m_state.body() == VopaChatBubbleState::Body::text && m_state.message().hasSchedule == true;
    // The layout is thrown away only when the strip's height or the need for chip room has
    // changed. It must happen before updateGeometry(), since the size hint reads the layout.
    if (under != m_state.reactionsHeight || (width() > 0 && (m_state.layout(width()).chipRoom > 0) != chipRoom)) {
        m_state.reactionsHeight = under;
        m_state.invalidateLayout();
        updateGeometry();
    }
    placeChildren();
    update();
}

void VopaChatBubble::reactionsResized() {
    m_reactionsOnlyHeight = m_reactions ? m_reactions->sizeHint().height() : 0;
    // Forces the new height through even when the schedule chip's height stays the larger.
    m_state.reactionsHeight = -1;
    relayoutScheduleChips();
}

// A visible bubble rebuilds itself; a hidden one asks its room to refresh. The result says whether
// this bubble was rebuilt.
bool VopaChatBubble::refreshCif() {
    if (isVisible()) {
        m_state.rebuild();
        relayoutScheduleChips();
        update();
        m_row->update();
        return true;
    }
    VopaChatInterfaceState* room = m_state.getCIFstate();
    if (!room)
        return false;
    // The room's refresh may delete this bubble, so members are reached through the guarded
    // pointer afterwards.
    QPointer<VopaChatBubble> self(this);
    room->refresh();
    if (self && self->isVisible()) {
        self->m_state.rebuild();
        self->placeChildren();
        self->update();
        return true;
    }
    return false;
}

void VopaChatBubble::pictureSized(QSize size) {
    // An unchanged size is ignored, which spares the list a new layout when the same picture
    // reports again.
    if (!size.isValid() || size == m_state.pictureSize)
        return;
    m_state.pictureSize = size;
    m_state.invalidateLayout();
    placeChildren();
    updateGeometry();
    update();
}

void VopaChatBubble::boxNoticeChanged() {
    const VopaChatBubbleHooks& hooks = vopaChatBubbleHooks();
    // The old status widget goes first and its size is reset, so that no room is kept if the new
    // state needs none.
    delete m_boxStatus;
    m_boxStatus = nullptr;
    m_state.boxStatusSize = {};
    if (m_state.body() == VopaChatBubbleState::Body::boxNotice && hooks.buildBoxStatus &&
        m_state.boxData->currentBox && !m_state.hasLinkCard) {
        m_boxStatus = hooks.buildBoxStatus(*this, m_row);
        if (m_boxStatus) {
            m_state.boxStatusSize = m_boxStatus->sizeHint();
            // A child added to a parent that is already visible stays hidden until it is shown.
            m_boxStatus->show();
        }
    }
    if (m_external)
        m_state.externalBody = m_external->sizeHint();
    m_state.rebuild();
    placeChildren();
    updateGeometry();
    update();
    m_row->update();
}

QString VopaChatBubble::selectedText() const { return static_cast<VopaChatBubbleRow*>(m_row)->selectedText(); }

QCoro::Task<void> VopaChatBubble::initializeCachedImageFile(QString address) {
    // Flag, message and codes are copied before the first suspension, as the bubble and its state
    // may be gone when the download ends.
    std::shared_ptr<bool> alive = m_alive;
    const ChatMessagePtr m = m_state.inputs().message;
    const QString room = m->roomcode, code = m->code;
    const QString stored = getVopaPreferString(QStringLiteral("chat_ImageCache"), room, code);
    // A path stored in the preferences takes precedence over the one the message carries.
    if (!stored.isEmpty())
        m->cachedFilePath = stored;
    if (!m->cachedFilePath || m->cachedFilePath->isEmpty()) {
        const QUrl url(address);
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
            zorvDebugPrint(QStringLiteral("initializeCachedImageFile: not a web address: ") + address);
            co_return;
        }
        const std::optional<VopaCachedFile> file = co_await getCachedFileFromUrl(address);
        if (!file)
            co_return;
        // Message and preference are updated even when the bubble is gone, so a later bubble for
        // this message finds the file; only the member needs the alive check.
        m->cachedFilePath = file->path;
        setVopaPreferString(QStringLiteral("chat_ImageCache"), room, code, file->path);
        if (*alive)
            m_cachedImageFile = file->path;
        co_return;
    }
    // A stored path that is gone, or that lies outside the client's cache, is forgotten.
    const QString path = *m->cachedFilePath;
    if (QFileInfo::exists(path) && insideClientCache(path)) {
        if (*alive)
            m_cachedImageFile = path;
        co_return;
    }
    // Nothing is downloaded in this run. With path and record removed, the next run for this
    // message takes the download branch.
    m->cachedFilePath.reset();
    removeVopaPreferRecord(QStringLiteral("chat_ImageCache"), room, code);
}

// Registers how a chat list makes bubbles and how it reuses them. Reuse has two steps: keeps
// decides whether a row may be put aside, and refill later gives it a new message.
void installVopaChatBubble() {
    setVopaChatBubbleFactory(
        [](const VopaChatBubbleInputs& inputs, QWidget* parent) -> QWidget* { return new VopaChatBubble(inputs, parent); });
    VopaChatBubbleRecycler recycler;
    recycler.keeps = [](QWidget* row) {
        auto* b = qobject_cast<VopaChatBubble*>(row);
        if (!b || !b->recyclable())
            return false;
        // Put aside, it answers to no message's name.
        b->setObjectName(QString());
        // Reached after the object name is cleared; fill() sets a new name from the next message's
        // key.
        return true;
    };
    recycler.refill = [](QWidget* row, VopaChatBubbleInputs inputs) {
        auto* b = qobject_cast<VopaChatBubble*>(row);
        // False for a row of another type or one that refuses the message, in which case the
        // bubble was not changed.
        return b && b->refill(std::move(inputs));
    };
    setVopaChatBubbleRecycler(std::move(recycler));
}
