/*
 * Turns the rows, dates and links read from school sites into values the board page can show, and
 * runs the page's fetches. A JSON row becomes a BoardRowLook, and boardCardFor() wraps that in a
 * BoardCard whose build function calls buildBoardRowCard() whenever the page is drawn. Parsing
 * helpers report unreadable input as an empty optional rather than an error. The coroutines hold
 * the page state through a QPointer and test it again after a wait, because the page may have
 * closed meanwhile; isProcessing keeps a second article from being opened during a fetch.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_board_rows.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/mobile_main/pdf_viewer.h"
#include "views/mobile_main/announcement/detail_page_view.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

std::optional<QString> boardRowValue(const Json& row, const char* key) {
    const auto it = row.find(key);
    // A number or null under the key counts as absent, while an empty string is returned as an
    // empty string.
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QList<VopaHtmlElement> boardRowCells(const VopaHtmlElement& tr) {
    QList<VopaHtmlElement> cells;
    for (const VopaHtmlElement& child : tr.children())
        if (child.tagName() == QLatin1String("td"))
            cells << child;
    return cells;
}

std::optional<QString> boardFirstText(const VopaHtmlElement& scope, const QString& selector) {
    const VopaHtmlElement e = scope.querySelector(selector);
    if (!e)
        return std::nullopt;
    // A match without text gives an empty string, which callers can tell apart from no match.
    return e.text();
}

std::optional<qlonglong> boardDateNumber(const QString& date) {
    QString digits = date;
    digits.remove(QLatin1Char('.'));
    // Only ASCII digits with an optional sign make a number, as the sites' integer reading does.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    bool ok = false;
    // "2024.03.05" becomes 20240305. Blanks around the digits are accepted, and a number too large
    // for 64 bits clears ok and gives none.
    const qlonglong value = digits.trimmed().toLongLong(&ok);
    if (!ok || !number.match(digits).hasMatch())
        return std::nullopt;
    return value;
}

bool boardDateNumberIsNew(const std::optional<QString>& date, const QDate& today, const QString& todayFormat) {
    if (!date)
        return false;
    if (date->contains(QLatin1Char(':')))
        return true;
    const std::optional<qlonglong> posted = boardDateNumber(*date);
    if (!posted)
        return false;
    bool ok = false;
    const qlonglong now = today.toString(todayFormat).toLongLong(&ok);
    // With today 20240305, a post of 20240303 gives 2 and is new, while 20240302 gives 3 and is
    // not. A later date gives a negative difference and counts as new. todayFormat must have the
    // same digit layout as the site's dates, or the subtraction compares unlike numbers.
    return ok && now - *posted < 3;
}

QString boardScheduleTitle(const QString& title) {
    QStringList pieces = title.split(QLatin1Char('-'));
    // "-A-B" splits into an empty piece, "A" and "B", and comes out as "A-B"; "A--B" also becomes
    // "A-B". Further empty pieces stay and keep their dashes.
    const qsizetype empty = pieces.indexOf(QString());
    if (empty >= 0)
        pieces.removeAt(empty);
    return pieces.join(QLatin1Char('-')).trimmed();
}

QStringList boardSchedulePieces(const QString& date) {
    QStringList pieces = date.split(QLatin1Char('~'));
    // "~03.05" gives the single piece "03.05", and an empty date gives an empty list, so callers
    // must check the size before taking a piece.
    const qsizetype empty = pieces.indexOf(QString());
    if (empty >= 0)
        pieces.removeAt(empty);
    return pieces;
}

std::optional<QDateTime> boardParseIsoDate(const QString& text) {
    // Groups 1 to 3 are year, month and day, 4 to 7 hour, minute, second and fraction, 8 the whole
    // zone, and 9 to 11 its sign, hours and minutes. A zone can follow only a time, because its
    // group lies inside the time's.
    static const QRegularExpression iso(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only; a day such as 2024-02-30 is turned away here.
    if (!day.isValid())
        return std::nullopt;
    // The fraction is brought to exactly three digits to be read as milliseconds: "5" becomes
    // "500" and "123456" becomes "123". Without a fraction it stays empty and reads as 0.
    QString fraction = m.captured(7).left(3);
    while (!fraction.isEmpty() && fraction.size() < 3)
        fraction += QLatin1Char('0');
    // Groups that did not match convert to 0, so a bare date means midnight. An hour of 24 makes
    // the time invalid and the result none.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
    if (!time.isValid())
        return std::nullopt;
    // Without a zone the value stays in local time.
    if (m.captured(8).isEmpty())
        return QDateTime(day, time);
    // With an offset the moment is read as UTC.
    int offset = 0;
    if (!m.captured(9).isEmpty()) {
        // "+09:00" gives 32400 seconds, so 08:00 on 5 March becomes 23:00 UTC on 4 March. A "Z"
        // leaves group 9 empty and the offset at 0.
        offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        if (m.captured(9) == QLatin1String("-"))
            offset = -offset;
    }
    return QDateTime(day, time, QTimeZone(offset)).toUTC();
}

VopaCalendarEvent boardCalendarEvent(const QString& title, const QDateTime& start, const std::optional<QDateTime>& end) {
    VopaCalendarEvent e;
    e.title = title;
    e.description = QString();
    e.date = start.date();
    e.startTime = start;
    // VopaEventListSheet::dateLine() adds a second day only when endDate is set and differs from
    // date, so a one-day event may come without an end.
    if (end)
        e.endDate = end->date();
    e.color = QColor(0x21, 0x96, 0xF3);
    return e;
}

// The address is compared after parsing, not as a string prefix, because text added straight after
// the host can change which host is meant. The port is compared as written: one that is spelled
// out differs from one left out, even if it is the scheme's default.
bool boardOnSite(const QString& hurl, const QString& address, const QString& what) {
    const QUrl site(hurl);
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || site.host().isEmpty() || url.scheme() != site.scheme() || url.host() != site.host() ||
        url.port() != site.port() || !url.userInfo().isEmpty()) {
        zorvDebugPrint(QStringLiteral("article address refused: not on the site ") + site.toString(QUrl::RemovePath),
                       what);
        return false;
    }
    return true;
}

namespace {

QFont cardFont(double px, bool bold = false) {
    return vopaFont(std::max(8, int(std::lround(px))), bold ? QFont::Bold : QFont::Normal);
}

// One line that ends in an ellipsis when it is given less than its width.
class ElidedLine : public QLabel {
public:
    using QLabel::QLabel;
    // A plain label asks for the width of its whole text as its minimum; a width of 0 lets the
    // layout squeeze it so that the ellipsis can appear.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // The cut is made at paint time for the current width, while text() keeps the full line
        // that buildBoardRowCard() measures.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
    }
};

} // namespace

// Placement, highlights and the leading column keep their defaults, so a caller can adjust them on
// the returned look.
BoardRowLook boardTrimmedRowLook(const Json& row, const QDate& today) {
    auto trimmed = [&row](const char* key) {
        const std::optional<QString> v = boardRowValue(row, key);
        return v ? std::optional<QString>(v->trimmed()) : std::nullopt;
    };
    BoardRowLook look;
    look.id = trimmed("id");
    look.badge = !look.id || look.id->isEmpty();
    look.title = trimmed("title").value_or(QString());
    look.author = trimmed("author");
    look.date = trimmed("date");
    look.isNew = boardDateNumberIsNew(look.date, today, QStringLiteral("yyyyMMdd"));
    return look;
}

QWidget* buildBoardRowCard(const BoardRowLook& look, QWidget* parent, double scale, bool showWriter) {
    // Sizes grow at 0.8 of the layout scale and never fall below their base: scale 1.25 still
    // gives 1, scale 2 gives 1.6.
    const double k = std::max(1.0, scale * 0.8);
    auto* outer = new QWidget(parent);
    outer->setObjectName(QStringLiteral("boardRowCard"));
    auto* outerLay = new QVBoxLayout(outer);
    // The margin leaves room for the shadow, which is drawn outside the card's own rectangle.
    outerLay->setContentsMargins(4, 4, 4, 4);
    auto* card = new QFrame(outer);
    card->setObjectName(QStringLiteral("boardRowCardBody"));
    QString sheet = QStringLiteral("#boardRowCardBody { background: white; border-radius: 4px; }");
    if (look.darkHighlight)
        sheet += QStringLiteral("#boardRowCardBody:hover, #boardRowCardBody:focus { background: rgba(0,0,0,117); }");
    else if (look.pressHighlight)
        sheet += QStringLiteral("#boardRowCardBody:hover { background: rgba(0,0,0,18); }");
    card->setStyleSheet(sheet);
    // A frame takes no focus by default, so the :focus rule above would not apply without this.
    if (look.darkHighlight)
        card->setFocusPolicy(Qt::TabFocus);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(128, 128, 128, 77));
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(1);
    card->setGraphicsEffect(shadow);
    outerLay->addWidget(card);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(int(10 * k));

    // One width for the leading column of every card, so that the titles line up.
    auto* leadBox = look.leadColumn ? new QWidget(card) : nullptr;
    if (leadBox) {
        leadBox->setFixedWidth(int(44 * k));
        auto* lead = new QVBoxLayout(leadBox);
        lead->setContentsMargins(0, 0, 0, 0);
        lead->setSpacing(2);
        if (!look.badge) {
            auto* id = new VopaLinesLabel(look.id.value_or(QString()), 2, card);
            id->setObjectName(QStringLiteral("boardRowId"));
            id->setFont(cardFont(14 * k, true));
            lead->addWidget(id);
        } else {
            auto* badge = new QLabel(QStringLiteral("공지"), card);
            badge->setObjectName(QStringLiteral("boardRowBadge"));
            badge->setFont(cardFont(13 * k, true));
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("color: white; background: rgba(110,169,230,217); border-radius: 5px;"
                                                "padding: 2px 6px;"));
            lead->addWidget(badge, 0, Qt::AlignHCenter);
        }
        if (look.isNew) {
            auto* mark = new QLabel(card);
            mark->setObjectName(QStringLiteral("boardRowNew"));
            const int side = int(22 * k);
            mark->setPixmap(QIcon(QStringLiteral(":/icons/fiber_new_outline.svg")).pixmap(side, side));
            mark->setFixedSize(side, side);
            lead->addWidget(mark, 0, Qt::AlignHCenter);
        }
        // Keeps the number or badge and the mark at the top when the title column is taller.
        lead->addStretch(1);
        row->addWidget(leadBox);
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(int(3 * k));
    auto* title = new VopaLinesLabel(look.title, 2, card);
    title->setObjectName(QStringLiteral("boardRowTitle"));
    title->setFont(cardFont(14 * k));
    column->addWidget(title);

    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    const QString greyed = QStringLiteral("color: rgba(0,0,0,186);");
    QLabel* author = nullptr;
    if (look.author && showWriter) {
        author = new ElidedLine(getLocalizedLabel(QStringLiteral("author")) + QStringLiteral(": ") + *look.author, card);
        author->setObjectName(QStringLiteral("boardRowAuthor"));
        author->setTextFormat(Qt::PlainText);
        author->setFont(cardFont(12 * k));
        author->setStyleSheet(greyed);
        // A long author name is cut so that the date still follows it.
        author->setMaximumWidth(QFontMetrics(author->font()).horizontalAdvance(author->text()) + 1);
        // With afterAuthor the author line may grow, but only up to its maximum width, so a short
        // name does not push the date away.
        line->addWidget(author, look.dateAt == BoardRowLook::DateAt::afterAuthor ? 1 : 0);
    }
    if (look.dateAt == BoardRowLook::DateAt::rightEnd)
        line->addStretch(1);
    if (look.date) {
        line->addSpacing(int(10 * k));
        auto* date = new QLabel(QStringLiteral("작성일: ") + *look.date, card);
        date->setObjectName(QStringLiteral("boardRowDate"));
        date->setTextFormat(Qt::PlainText);
        date->setFont(cardFont(12 * k));
        date->setStyleSheet(greyed);
        line->addWidget(date);
    }
    // Without an author, this stretch takes the free width and keeps the date at the left.
    if (look.dateAt == BoardRowLook::DateAt::afterAuthor)
        line->addStretch(author ? 0 : 1);
    column->addLayout(line);
    row->addLayout(column, 1);
    return outer;
}

BoardCard boardCardFor(const BoardRowLook& look, const Json& row, std::function<void()> onTap) {
    BoardCard card;
    card.title = look.title;
    card.date = look.date.value_or(QString());
    card.writer = look.author.value_or(QString());
    card.badge = look.badge ? QStringLiteral("공지") : QString();
    card.isNew = look.isNew;
    card.row = row;
    card.onTap = std::move(onTap);
    // The look is captured by value because the page calls build again at each rebuild, long after
    // the caller's look has gone.
    card.build = [look](QWidget* parent, double scale, bool showWriter) {
        return buildBoardRowCard(look, parent, scale, showWriter);
    };
    return card;
}

// The parameters are taken by value so that the coroutine keeps its own copies while the request
// is under way.
QCoro::Task<void> boardOpenArticleByGet(QPointer<Announcement_Collection_ViewState> self, QString url, QString what,
                                        std::function<QWidget*(const QString& html)> page) {
    if (!self || self->isProcessing)
        co_return;
    if (self->mounted) {
        // Set before the wait, so that a second tap during the fetch returns at the first check.
        self->isProcessing = true;
        self->setState();
    }
    const VopaSiteReply reply = co_await vopaSiteGet(url);
    // The page may have been destroyed during the request, and then nothing of it may be touched.
    if (!self)
        co_return;
    if (!reply.replied || !reply.error.isEmpty()) {
        zorvDebugPrint(QStringLiteral("no reply: ") + reply.error, what);
    } else if (reply.status == 200) {
        // The sheet is started without being awaited, so the processing mark goes off while the
        // article is still open.
        if (self->context)
            vopaSignalDetach(showVopaBottomSheet(self->context, page(reply.text())), "board detail", zorvDebugPrint);
    } else {
        zorvDebugPrint(QStringLiteral("gustureError: ") + QString::number(reply.status));
    }
    if (self->mounted) {
        self->isProcessing = false;
        self->setState();
    }
}

bool boardLoaderMayStart(Announcement_Collection_ViewState& st) {
    if (st.hurl.isEmpty()) {
        // Once isLoading is off, the page's buildStatusPanel() leaves out the spinner.
        st.isLoading = false;
        st.setState();
        return false;
    }
    return st.mounted;
}

namespace {

QCoro::Task<void> readFirstPage(QPointer<Announcement_Collection_ViewState> self, QString groupCode,
                                BoardFamily::Reader read, BoardFamily::ListBuilder build, QString kind) {
    const int first = 1;
    QCoro::Task<std::optional<BoardReaderResult>> task = read(self, groupCode, first);
    const std::optional<BoardReaderResult> result = co_await std::move(task);
    // A closed page, a reader without a result or a family without a list builder leaves the board
    // as it was.
    if (self && self->mounted && result && build)
        build(*self, *result, groupCode, kind);
}

} // namespace

QCoro::Task<void> boardReadFirstPages(QPointer<Announcement_Collection_ViewState> self, QString groupCode,
                                      BoardFamily family) {
    if (!self || !family.noticeReader || !family.newsletterReader)
        co_return;
    // A QCoro task starts running when it is called, so both reads are under way before the first
    // co_await. Awaiting each call directly would run them one after the other.
    QCoro::Task<void> notice = readFirstPage(self, groupCode, family.noticeReader, family.listBuilder, family.noticeKind);
    QCoro::Task<void> newsletter =
        readFirstPage(self, groupCode, family.newsletterReader, family.listBuilder, family.newsletterKind);
    co_await std::move(notice);
    co_await std::move(newsletter);
}

std::function<void()> boardTap(std::function<QCoro::Task<void>()> tap, const char* what) {
    // The closure owns the tap but keeps only the pointer `what`, so that text must outlive it, as
    // a string literal does. Each click starts a new task.
    return [tap = std::move(tap), what] { vopaBoardDetach(tap(), what); };
}
