/*
 * Finds schedules in chat messages and shows them as a chip on the bubble. When a bubble is set
 * up, the message's known schedules are used first, then hints parsed from its text, then a
 * background check of an attached PDF; the last two apply to the user's own messages. The answer
 * is kept in the message's hasSchedule and vopaSchedule, and from these and isProcessing the chip
 * derives whether and how it is drawn. A click or the menu runs extractSchedules(), which opens
 * the known schedules or asks the AI service for them, stores the result and opens the list
 * screen. installVopaBubbleSchedules() must run before bubbles can use these steps.
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"

#include "ai_service/open_ai_service.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_chat_message.h"
#include "models/model_user.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "schedule_service/scheduleListScreens.h"
#include "schedule_service/scheduleParser.h"
#include "utils/parser_pdf.h"
#include "views/desktop_main/box/box_pdf_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <QCoroFuture>

using Json = nlohmann::ordered_json;

namespace {

const QString kNotFound = QStringLiteral("메시지에서 스케쥴정보를 찾지 못했습니다.");
// A failed request is not an answer without schedules; the user may try again.
const QString kRequestFailed = QStringLiteral("스케쥴정보를 가져오지 못했습니다. 잠시 후 다시 시도해주세요.");

// The PDF in a temporary file: loading from a path reads the document at once, so the status is
// known when load returns, and a locked or broken file reports its error there.
struct OpenedPdf {
    // Declared before the document, so it is destroyed after it: the temporary file outlasts the
    // document that reads from it.
    QTemporaryFile file;
    QPdfDocument document;
    bool ok = false;
    QString error;
    explicit OpenedPdf(const QByteArray& bytes) {
        if (bytes.isEmpty()) {
            error = QStringLiteral("empty file");
            return;
        }
        // The flush matters because the document opens the file by name and would miss bytes still
        // in the write buffer.
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
            error = QStringLiteral("temporary file");
            return;
        }
        const QPdfDocument::Error e = document.load(file.fileName());
        // A document that loads but has no pages counts as not ok, so callers can rely on at least
        // one page.
        ok = e == QPdfDocument::Error::None && document.pageCount() > 0;
        if (!ok)
            error = QStringLiteral("load error %1").arg(int(e));
    }
    // Closes the document while the temporary file still exists; the file is removed only when its
    // own destructor runs afterwards.
    ~OpenedPdf() { document.close(); }
};

// One page's text lines; none when the page cannot be read.
std::optional<QStringList> pageLines(QPdfDocument& document, int page) {
    if (page < 0 || page >= document.pageCount())
        return std::nullopt;
    // Besides the usual line ends this splits at the Unicode line and paragraph separators. "\r\n"
    // stands first so that it makes one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n|\u2028|\u2029"));
    return document.getAllText(page).text().split(lineBreak);
}

// The result of a PDF check. A non-empty error means the file was not read, so hasSchedule = false
// then says nothing about its content.
struct PdfCheck {
    int pageCount = 0;
    bool hasSchedule = false;
    QString error;
};

// Parses line by line and stops at the first line with a schedule, so a hit on page 1 of 200
// leaves the other pages unread. The reference time goes to the parser with each line. The
// question filter is off, as in a message that carries a document.
PdfCheck checkPdf(const QByteArray& bytes, const QDateTime& reference) {
    PdfCheck result;
    OpenedPdf pdf(bytes);
    if (!pdf.ok) {
        result.error = pdf.error;
        return result;
    }
    result.pageCount = pdf.document.pageCount();
    const ScheduleParser parser;
    for (int page = 0; page < result.pageCount && !result.hasSchedule; ++page) {
        const std::optional<QStringList> lines = pageLines(pdf.document, page);
        if (!lines)
            break;
        for (const QString& line : *lines)
            if (!parser.parse(line, reference, false).isEmpty()) {
                result.hasSchedule = true;
                break;
            }
    }
    return result;
}

// Started outside the coroutines: a capture inside a coroutine body lost a reference of the
// implicitly shared bytes with the compiler in use.
QFuture<PdfCheck> startPdfCheck(const QByteArray& bytes, const QDateTime& reference) {
    // The lambda holds its own copies of the bytes and the time, because the caller's may be gone
    // before the worker runs.
    return box_pdf_files::runOffThread([bytes, reference] { return checkPdf(bytes, reference); });
}
QFuture<QStringList> startPageTexts(const QByteArray& bytes);

// Null when no room is open. Callers look it up again after each wait, since the room can close or
// change in the meantime.
VopaChatInterfaceState* openRoom() { return VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState(); }

// The extension from the attachment's JSON information in lower case, or an empty string when the
// information is absent, not an object, or holds no string there.
QString lowerExtension(const ChatAttachment& a) {
    if (!a.infomation || !a.infomation->is_object())
        return {};
    const auto it = a.infomation->find("extension");
    return it != a.infomation->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).toLower()
                                                        : QString();
}

// Prefers the name in the JSON information and falls back to the attachment's own filename field.
QString infoFileName(const ChatAttachment& a) {
    if (a.infomation && a.infomation->is_object()) {
        const auto it = a.infomation->find("filename");
        if (it != a.infomation->end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return a.filename;
}

// The floating snack of the not-found notice.
class NotFoundSnack : public QLabel {
public:
    NotFoundSnack(const QString& text, QWidget* window, const QString& name = QStringLiteral("scheduleNotFoundSnack"))
        : QLabel(text, window) {
        setObjectName(name);
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setFont(vopaFont(14));
        setStyleSheet(QStringLiteral("QLabel{background:rgba(40,40,40,230);color:white;border-radius:8px;padding:12px;}"));
        const int w = std::max(0, window->width() - 40);
        // A label without a usable height for this width falls back to 48 pixels.
        const int h = heightForWidth(w) > 0 ? heightForWidth(w) : 48;
        // A bottom margin of the window height minus 120 puts the bar near the top.
        const int bottomMargin = window->height() - 120;
        // The window height cancels out: the bar's lower edge lies at y = 120, so a 48 pixel bar
        // starts at 72. One taller than 120 would start above the window and is moved to the top
        // below.
        setGeometry(20, window->height() - bottomMargin - h, w, h);
        if (geometry().top() < 0)
            move(20, 0);
        show();
        raise();
        // The snack is the timer's context object, so if the window is destroyed first and takes
        // the snack with it, the timer no longer fires.
        QTimer::singleShot(VopaTiming::ms("schedule.notFoundSnack", 1000), this, &QObject::deleteLater);
    }
};

// Clears the message's processing mark and redraws its bubble on every way out of an extraction.
struct ProcessingGuard {
    // The shared pointer keeps the message alive until the mark is cleared. The bubble may be
    // deleted during the extraction, so it is held weakly and redrawn only if it still exists.
    ChatMessagePtr message;
    QPointer<VopaChatBubble> bubble;
    ~ProcessingGuard() {
        message->isProcessing = false;
        if (bubble)
            bubble->refreshCif();
    }
};

} // namespace

// ---- PDF text

QStringList quickExtractTextFromPDFByteData(const QByteArray& bytes) {
    QStringList pages;
    OpenedPdf pdf(bytes);
    // An unreadable PDF gives an empty list, the same answer as a failed download in
    // extractPDFAllPageTexts().
    if (!pdf.ok)
        return pages;
    for (int page = 0; page < pdf.document.pageCount(); ++page) {
        const std::optional<QStringList> lines = pageLines(pdf.document, page);
        if (!lines)
            break;
        QString text;
        for (const QString& line : *lines)
            text += line + QLatin1Char('\n');
        pages << text;
    }
    return pages;
}

namespace {
QFuture<QStringList> startPageTexts(const QByteArray& bytes) {
    return box_pdf_files::runOffThread([bytes] { return quickExtractTextFromPDFByteData(bytes); });
}
} // namespace

QCoro::Task<QStringList> extractPDFAllPageTexts(QString address, QString fileName) {
    // Both a missing file and an empty response skip the extraction and return no pages.
    const std::optional<ZorvFileData> file = co_await downloadAndSaveFile_with_Caching2(address, fileName);
    QStringList pages;
    if (file && !file->response.data.isEmpty())
        pages = co_await startPageTexts(file->response.data);
    zorvDebugCHATMSG(QStringLiteral("extractPDFAllPageTexts pages: %1 [%2]").arg(pages.size()).arg(pages.join(QStringLiteral(", "))));
    co_return pages;
}

// The parameters are taken by value so that they live in the coroutine frame across the wait. An
// unreadable PDF is logged and reported as having no schedule.
QCoro::Task<bool> quickPdfScheduleChecker(QByteArray bytes, QString msgCode, QDateTime reference) {
    QElapsedTimer watch;
    watch.start();
    const PdfCheck check = co_await startPdfCheck(bytes, reference);
    if (!check.error.isEmpty())
        zorvDebugSCHEDULE(QStringLiteral("quickPdfScheduleChecker() not read: ") + check.error);
    zorvDebugSCHEDULE(QStringLiteral("quickPdfScheduleChecker() #msgCode: ") + msgCode + QStringLiteral(", pageCount:") +
                      QString::number(check.pageCount) + QStringLiteral(", hasSchedule: ") +
                      (check.hasSchedule ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" 실행시간: ") +
                      QString::number(watch.elapsed()) + QStringLiteral("ms"));
    co_return check.hasSchedule;
}

// Runs only for the user's own message that has no answer yet and whose attachment is already
// cached as a .pdf file; nothing is downloaded for it.
void vopaStartPdfScheduleCheck(ChatMessagePtr message, QDateTime reference) {
    if (!message || message->hasSchedule.has_value() || !isMyCode(message->usercode) || !message->cachedFilePath)
        return;
    const QString path = *message->cachedFilePath;
    if (QLatin1Char('.') + QFileInfo(path).suffix().toUpper() != QLatin1String(".PDF") || !QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        zorvDebugSCHEDULE(QStringLiteral("quickPdfScheduleChecker() cannot read ") + path);
        return;
    }
    QByteArray bytes = file.readAll();
    // The lambda captures nothing and takes its data as parameters. Parameters are moved into the
    // coroutine frame, while captures would vanish with the temporary lambda once this statement
    // ends.
    vopaSignalDetach(
        [](ChatMessagePtr m, QByteArray data, QDateTime at) -> QCoro::Task<void> {
            const bool found = co_await quickPdfScheduleChecker(std::move(data), m->code, at);
            // An extraction may have settled the answer while the check ran, and that answer is
            // kept.
            if (!m->hasSchedule.has_value())
                m->hasSchedule = found;
        }(std::move(message), std::move(bytes), std::move(reference)),
        "quickPdfScheduleChecker", zorvDebugSCHEDULE);
}

// ---- bubble steps

bool vopaSchedulesArePast(const QList<VopaSchedulePtr>& schedules, const QDateTime& now) {
    // Without this an empty list would pass the loop and count as past.
    if (schedules.isEmpty())
        return false;
    for (const VopaSchedulePtr& s : schedules) {
        // A schedule lasts until its end, or its start when it has none. At 12:00, one from 10:00
        // to 13:00 is not past, one at 10:00 without an end is, and one ending at exactly 12:00 is
        // past too.
        const QDateTime until = s->end ? s->end->value : s->start.value;
        if (until > now)
            return false;
    }
    return true;
}

void vopaInitBubbleSchedules(VopaChatBubbleState& state) {
    const ChatMessagePtr m = state.inputs().message;
    if (!m)
        return;
    const QList<VopaSchedulePtr> schedules = m->getSchedulesFromPool();
    if (!schedules.isEmpty()) {
        m->hasSchedule = true;
        state.setPastSchedule(vopaSchedulesArePast(schedules, VopaClock::instance().now()));
    }
    // An answer already found, whether true or false, is not worked out again, and other people's
    // messages are neither parsed nor checked.
    if (m->hasSchedule.has_value() || !isMyCode(m->usercode))
        return;
    if (schedules.isEmpty()) {
        // A question about a date is no announcement, unless a picture or document carries one.
        const bool filterQuestion = state.inputs().firstImage.isEmpty() && m->attacheddocuments.isEmpty();
        state.textScheduleHints = state.scheduleParser().parse(m->message, state.messageDateTime(), filterQuestion);
        if (!state.textScheduleHints.isEmpty())
            m->hasSchedule = true;
    }
    // The PDF is read only when the text gave no hint, as a hint has already set the answer.
    if (!m->attacheddocuments.isEmpty() && !m->hasSchedule.has_value())
        vopaStartPdfScheduleCheck(m, state.messageDateTime());
}

// Builds the address from the configured API host and percent-encodes it, so a space in the stored
// name becomes %20.
QString vopaChatPicturePublicUrl(const QString& storedName) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(VopaSettings::instance().apiHost);
    url.setPath(QStringLiteral("/images/chat/") + storedName);
    return url.toString(QUrl::FullyEncoded);
}

namespace {
// Phones show a toast at the top; elsewhere a snack is placed in the open room's window, and
// without a room nothing is shown.
void scheduleNotice(const QString& text) {
    if (vopaIsPhonePlatform()) {
        toastInfo(text, VopaToastGravity::top);
        return;
    }
    VopaChatInterfaceState* room = openRoom();
    QWidget* context = room ? room->navigatorContext() : nullptr;
    if (!context)
        return;
    // Not stored anywhere: the window owns the snack, and the snack deletes itself after its time.
    new NotFoundSnack(text, context->window());
}
} // namespace

void pop_ne_schedule_events() { scheduleNotice(kNotFound); }

void vopaScheduleTopSnack(const QString& text, QWidget* window) {
    if (window)
        new NotFoundSnack(text, window, QStringLiteral("scheduleTopSnack"));
}

// ---- the chip

VopaMessageScheduleChip::VopaMessageScheduleChip(VopaChatBubble& bubble, Kind kind, QWidget* parent)
    : QWidget(parent), m_bubble(&bubble), m_kind(kind) {
    setObjectName(kind == Kind::candidate ? QStringLiteral("scheduleCandidateChip") : QStringLiteral("scheduleChip"));
    setCursor(Qt::PointingHandCursor);
    m_spin = new QTimer(this);
    m_spin->setInterval(40);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // 30 degrees every 40 ms makes 12 steps, so one turn takes 480 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    // The order counts: the message's list is brought up to date first, refresh() then derives
    // visibility and look from it, and the bubble lays its chips out last, with the new size. The
    // chip is the connection's context, so it ends with the chip.
    connect(&SCHEDULE_INTERFACE_INSTANCE, &SCHEDULE_INTERFACE_PROVIDER::changed, this, [this] {
        if (m_bubble && m_bubble->state().inputs().message)
            m_bubble->state().inputs().message->getSchedulesFromPool();
        refresh();
        if (m_bubble)
            m_bubble->relayoutScheduleChips();
    });
    follow();
}

// The two kinds exclude each other: the candidate needs an empty schedule list, the other a filled
// one. While hasSchedule is unset the candidate stays hidden, as only an actual true matches.
bool VopaMessageScheduleChip::shows() const {
    if (!m_bubble || !m_bubble->state().inputs().message)
        return false;
    const ChatMessage& m = m_bubble->state().message();
    if (m_kind == Kind::candidate)
        return m.hasSchedule == true && m.vopaSchedule.isEmpty();
    return !m.vopaSchedule.isEmpty();
}

// Processing goes before everything else, so a chip with schedules also turns into the ring. The
// bubble is used unchecked here; callers ask shows() first.
VopaMessageScheduleChip::Look VopaMessageScheduleChip::look() const {
    const ChatMessage& m = m_bubble->state().message();
    if (m.isProcessing)
        return Look::ring;
    return m.vopaSchedule.isEmpty() ? Look::check : Look::pill;
}

bool VopaMessageScheduleChip::light() const { return m_bubble && m_bubble->state().isPastSchedule(); }

QString VopaMessageScheduleChip::countText() const { return QLatin1Char(' ') + QString::number(m_bubble->state().message().vopaSchedule.size()); }

// Derives everything from the message again: the bubble's past flag, the visibility, the spin
// timer and the geometry. It must run after each change to the message that the chip should show.
void VopaMessageScheduleChip::follow() {
    if (m_bubble) {
        const ChatMessage& m = m_bubble->state().message();
        m_bubble->state().setPastSchedule(vopaSchedulesArePast(m.vopaSchedule, VopaClock::instance().now()));
    }
    const bool visible = shows();
    setVisible(visible);
    // The timer runs only while a visible ring needs it, so idle chips in a long room cause no
    // repaints.
    if (visible && look() == Look::ring)
        m_spin->start();
    else
        m_spin->stop();
    updateGeometry();
    update();
}

void VopaMessageScheduleChip::refresh() { follow(); }

QSize VopaMessageScheduleChip::sizeHint() const {
    if (!shows())
        return QSize(0, 0);
    // The candidate sits on the body's edge: small enough to leave the text readable.
    if (look() != Look::pill)
        return m_kind == Kind::candidate ? QSize(int(vopa_bubble::kCandidateChip), int(vopa_bubble::kCandidateChip))
                                         : QSize(24, 24);
    const int text = QFontMetrics(vopaFont(12, QFont::Bold)).horizontalAdvance(countText());
    // Left margin, icon, text and right margin: a count 11 pixels wide gives 8 + 14 + 11 + 10 =
    // 43. paintEvent() places icon and text by the same 8 and 14, so they belong together.
    return QSize(8 + 14 + text + 10, 24);
}

void VopaMessageScheduleChip::paintEvent(QPaintEvent*) {
    if (!shows())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Past schedules get a light fill with a border and dark ink, others a dark fill with white
    // ink.
    const bool past = light();
    const QColor fill = past ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x14, 0x14, 0x14);
    const QColor ink = past ? QColor(0x30, 0x30, 0x30) : Qt::white;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(past ? QPen(QColor(0xC8, 0xC8, 0xC8), 1) : Qt::NoPen);
    p.setBrush(fill);
    const Look l = look();
    if (l == Look::pill) {
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QRectF ic(8, r.center().y() - 7, 14, 14);
        p.drawPixmap(ic.toRect(), vopaTintedSvg(QStringLiteral(":/icons/calendar_month.svg"), ink, QSize(14, 14), 2.0));
        p.setPen(ink);
        p.setFont(vopaFont(12, QFont::Bold));
        p.drawText(QRectF(ic.right(), 0, width() - ic.right() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
        return;
    }
    const double side = std::min(r.width(), r.height());
    const QRectF circle(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    p.drawEllipse(circle);
    if (l == Look::ring) {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start angle
        // therefore turns the three-quarter arc clockwise as m_angle grows.
        p.drawArc(circle.adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25), -m_angle * 16, 270 * 16);
        return;
    }
    QPainterPath check;
    // The points are fractions of the circle's side, so the check mark scales with the chip. With
    // a side of 20 it runs from (5.6, 10.4) over (8.8, 13.6) to (14.6, 7.2), measured from the
    // circle's corner.
    check.moveTo(circle.left() + side * 0.28, circle.top() + side * 0.52);
    check.lineTo(circle.left() + side * 0.44, circle.top() + side * 0.68);
    check.lineTo(circle.left() + side * 0.73, circle.top() + side * 0.36);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

void VopaMessageScheduleChip::mousePressEvent(QMouseEvent* e) {
    // Kept here: passed on, the press reaches the room's list, which takes the focus from the input
    // and rebuilds the bubble, so the chip would be gone before its release.
    e->accept();
}

// Counts as a click only for the left button released inside the chip, so dragging off it cancels.
void VopaMessageScheduleChip::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !m_bubble)
        return;
    vopaSignalDetach(m_bubble->extractSchedules(false), "event_scheduleWidget", zorvDebugSCHEDULE);
}

QWidget* event_scheduleWidget(VopaChatBubble& bubble, VopaMessageScheduleChip::Kind kind, QWidget* parent) {
    return new VopaMessageScheduleChip(bubble, kind, parent);
}

QWidget* mScheduleWidget(VopaChatBubble& bubble, QWidget* parent) {
    return event_scheduleWidget(bubble, VopaMessageScheduleChip::Kind::candidate, parent);
}

QWidget* mScheduleWidgetNotEmpty(VopaChatBubble& bubble, QWidget* parent) {
    return event_scheduleWidget(bubble, VopaMessageScheduleChip::Kind::schedules, parent);
}

// Fills the bubble's hooks, through which bubbles reach the schedule steps and both chip kinds.
void installVopaBubbleSchedules() {
    VopaChatBubbleHooks& hooks = vopaChatBubbleHooks();
    hooks.initSchedules = vopaInitBubbleSchedules;
    hooks.mScheduleWidget = mScheduleWidget;
    hooks.mScheduleWidgetNotEmpty = mScheduleWidgetNotEmpty;
}

// ---- the extraction

QCoro::Task<void> VopaChatBubble::do_extract_schedule_from_chatgpt() { return extractSchedules(true); }

// Handles one request from the chip (menuForm false) or the menu (true). Known schedules open
// directly; otherwise text, PDF content and addresses are gathered, sent to the AI service, and
// the reply is stored and shown. The work continues if the bubble is deleted meanwhile, because
// after the first wait it uses the message and the guarded self pointer.
QCoro::Task<void> VopaChatBubble::extractSchedules(bool menuForm) {
    QPointer<VopaChatBubble> self(this);
    // Its answer comes back to this bubble: it must not be reused for another message.
    m_answerPending = true;
    // Message and writing time are taken before any wait, while the bubble certainly exists. The
    // isProcessing test below keeps a second click from starting another request for the same
    // message.
    const ChatMessagePtr m = m_state.inputs().message;
    const QDateTime writingTime = m_state.messageDateTime();
    if (!m || m->isProcessing)
        co_return;
    if (menuForm && !isVisible()) {
        zorvDebugSCHEDULE(QStringLiteral("do_extract_schedule_from_chatgptEEEE"), QStringLiteral("true"));
        co_return;
    }

    // Schedules already known are shown as they are, without asking the service again.
    const QList<VopaSchedulePtr> kept = m->getSchedulesFromPool();
    if (!kept.isEmpty()) {
        zorvDebugSCHEDULE(QStringLiteral("일정 등록하기 프로세스...실행"));
        m->isProcessing = true;
        if (VopaChatInterfaceState* room = openRoom())
            vopaSignalDetach(openVopaScheduleListScreen(room->navigatorContext(), m, kept), "VopaScheduleListScreen",
                             zorvDebugSCHEDULE);
        m->isProcessing = false;
        refreshCif();
        co_return;
    }

    m->isProcessing = true;
    // A message picked from the menu may have no detected schedule. Setting this makes the
    // candidate chip visible, so its ring can show the progress.
    if (menuForm)
        m->hasSchedule = true;
    // Created after the mark is set and before the first wait, so every later return or exception
    // clears the mark and redraws the bubble.
    ProcessingGuard guard{m, self};
    refreshCif();

    // The document's text: the server's first, the local copy's only when the server has none.
    QString serverText, contexts;
    bool hasPdf = false;
    if (!m->attacheddocuments.isEmpty()) {
        const ChatAttachment doc = m->attacheddocuments.first();
        zorvDebugSCHEDULE(QString::fromStdString(doc.infomation ? doc.infomation->dump(-1, ' ', false) : std::string()),
                          QStringLiteral("DOCUMENT:"));
        if (lowerExtension(doc) == QLatin1String("pdf")) {
            hasPdf = true;
            try {
                serverText = co_await extractPdfTextFromTesu(doc.file);
                QString documentText = serverText;
                if (documentText.isEmpty())
                    documentText = (co_await extractPDFAllPageTexts(doc.file, infoFileName(doc))).join(QLatin1Char('\n')).trimmed();
                if (documentText.isEmpty()) {
                    zorvDebugSCHEDULE(QStringLiteral("📅 PDF 파일 내용 중 스케쥴 정보 확인되지 않음."));
                    // With no text from either source the candidate is withdrawn and the service
                    // is not asked.
                    m->hasSchedule = false;
                    co_return;
                }
                contexts = co_await ScheduleParser().extractScheduleContexts(documentText);
            } catch (const std::exception& e) {
                zorvDebugSCHEDULE(QStringLiteral("📅 PDF 파일 내용 파악 중 에러."), QString::fromUtf8(e.what()));
                contexts = serverText;
            }
        }
    }

    // For a PDF the message's own text is left out. Text read from the local copy enters only
    // through the extracted contexts.
    const QString lead = hasPdf ? serverText : m->message;
    const QString body = contexts.isEmpty() ? lead : lead + QLatin1Char(' ') + contexts;
    // Nothing at all to send: no text, link or picture. The user gets a dialog and the candidate
    // is withdrawn.
    if (body.isEmpty() && m->linkdatas.isEmpty() && m->attachedimages.isEmpty()) {
        if (VopaChatInterfaceState* room = openRoom())
            vopaSignalDetach(vopaShowAlert(room->navigatorContext(), getLocalizedLabel(QStringLiteral("notification")), kNotFound,
                                           {getLocalizedLabel(QStringLiteral("ok"))}),
                             "schedule not found dialog", zorvDebugSCHEDULE);
        m->hasSchedule = false;
        co_return;
    }

    const QString mode = !m->attachedimages.isEmpty() ? QStringLiteral("image_url")
                         : !m->linkdatas.isEmpty()    ? QStringLiteral("text_link")
                                                      : QStringLiteral("text");
    QStringList addresses;
    if (!m->linkdatas.isEmpty()) {
        for (const Json& link : m->linkdatas)
            if (link.is_object() && link.contains("url") && link["url"].is_string())
                addresses << QString::fromStdString(link["url"].get<std::string>());
    } else {
        for (const ChatAttachment& picture : m->attachedimages)
            addresses << vopaChatPicturePublicUrl(picture.filename);
    }
    // Local wall-clock time without an offset, so a message written at nine ends in T09:00:00.
    const QString localTime = writingTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const OpenAIScheduleReply reply = co_await OpenAIService().requestVopaSchedule(localTime, body, mode, addresses);

    // The reply has three outcomes: a failed request, an answer that is no list, and a list that
    // may be empty. Only the last one changes the message's schedules.
    const OpenAIScheduleReading reading = OpenAIService::readScheduleReply(reply, *m);
    if (reading.requestFailed) {
        // The failure's own text holds no list: logged, and the user told the request failed.
        zorvDebugSCHEDULE(QStringLiteral("❌ JSON 배열 형식이 아님. 응답 내용: ") + reply.text);
        scheduleNotice(kRequestFailed);
        co_return;
    }
    // Ends without a notice and leaves hasSchedule as it stands; the guard still clears the
    // processing mark.
    if (!reading.isList)
        co_return;
    if (!reading.schedules.isEmpty()) {
        m->vopaSchedule = reading.schedules;
        Json list = Json::array();
        for (const VopaSchedulePtr& s : reading.schedules)
            list.push_back(s->toJson());
        // Saved under the room code and message code, so each message has its own stored list.
        setVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), m->roomcode, m->code,
                            QString::fromStdString(list.dump(-1, ' ', false)));
        m->hasSchedule = true;
        // The bubble may have gone during the request. The result is already in the message, so
        // only the redraw is skipped.
        if (self)
            self->refreshCif();
        if (VopaChatInterfaceState* room = openRoom()) {
            co_await openVopaScheduleListScreen(room->navigatorContext(), m, reading.schedules);
            // The room is looked up anew: it may have closed or changed while the list screen was
            // open.
            if (VopaChatInterfaceState* still = openRoom())
                still->refresh();
        }
    } else {
        // Nothing usable came back (an empty list, or only items without a start).
        m->hasSchedule = false;
        // Clears the list along with the flag, so neither chip kind remains visible.
        m->vopaSchedule.clear();
        pop_ne_schedule_events();
    }
    zorvDebugSCHEDULE(QStringLiteral("✅ scheduleResult: ") + vopaSchedulesJson(reading.schedules));
}
