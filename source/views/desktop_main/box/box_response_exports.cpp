/*
 * Turns the responses to a box into workbooks, PDFs and zip archives. The first half works without
 * the screen: forEachResponseRow matches answers to items and feeds the workbook writer row by
 * row, and further helpers make file names and pack archives. The second half holds coroutines of
 * the check screen, which load a response into the shared store, copy its items, draw them on
 * worker threads, keep a working copy in the application's folder and then ask the user for a
 * target. The screen may close during any wait, so they test a QPointer to it after each co_await
 * before going on.
 */
#include "views/desktop_main/box/box_response_exports.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_json.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_progress.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_check_view_state.h"
#include "views/desktop_main/box/layout_box_response_export.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <deque>
#include <map>
#include <tuple>
#include <xlsxwriter.h>
#include <zip.h>

using Json = nlohmann::ordered_json;

namespace box_response_exports {

namespace {

// Excel refuses longer cell texts.
constexpr qsizetype kCellLimit = 32767;
// Counted in the writer's character units, not in pixels.
constexpr double kColumnWidth = 100;

const Json kNull;

// A lookup that cannot fail: a value that is no object, or lacks the key, gives the static kNull,
// so the returned reference stays good and callers need only test the type of what they get. The
// const operator[] of the library must not be used on a missing key.
const Json& member(const Json& map, const char* key) {
    if (!map.is_object())
        return kNull;
    const auto it = map.find(key);
    return it == map.end() ? kNull : *it;
}

QString text(const Json& v) { return v.is_string() ? model_json::fromUtf8(v.get_ref<const std::string&>()) : QString(); }

// An item without a type, or with one that is not a string, reads as empty text here and so still
// gets a column.
bool isColumn(const Json& item) {
    const QString type = text(member(item, "type"));
    return type != u"approval" && type != u"radio";
}

// Separators become "_" before the gate, so a "/" in a title keeps the rest of the name.
QString safeComponent(QString name, const QString& fallback) {
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return vopa_safe_name::component(name, fallback);
}

// Cut at a code point, never inside a surrogate pair.
QString cutToCellLimit(QString s) {
    if (s.size() <= kCellLimit)
        return s;
    // If unit 32766 is the first half of a pair, the cut moves from 32767 to 32766 and the whole
    // pair is dropped.
    qsizetype at = kCellLimit;
    if (s.at(at - 1).isHighSurrogate())
        --at;
    s.truncate(at);
    return s;
}

// Items are matched to answers by page, index and parent index, all integers.
using Place = std::tuple<qint64, qint64, qint64>;
// One missing or non-integer part makes the whole place unknown; a number stored as 1.0 counts as
// non-integer too. Such an entry can then be matched by position alone.
std::optional<Place> placeOf(const Json& map) {
    const Json& p = member(map, "pageindex");
    const Json& i = member(map, "index");
    const Json& pi = member(map, "parentindex");
    if (!p.is_number_integer() || !i.is_number_integer() || !pi.is_number_integer())
        return std::nullopt;
    return Place{p.get<qint64>(), i.get<qint64>(), pi.get<qint64>()};
}

} // namespace

namespace {

enum class CellKind { date, signature, checkbox, other };

CellKind cellKind(const Json& item) {
    const Json& type = member(item, "type");
    if (!type.is_string())
        return CellKind::other;
    const std::string& t = type.get_ref<const std::string&>();
    return t == "date" ? CellKind::date
         : t == "signature" ? CellKind::signature
         : t == "checkbox" ? CellKind::checkbox
                            : CellKind::other;
}

// Null gives a blank cell for every kind, so unanswered items need no special case in the callers.
QString cellText(CellKind kind, const Json& value) {
    if (value.is_null())
        return QString();
    switch (kind) {
    case CellKind::date: {
        if (!value.is_string())
            return QString();
        // Plain dates, the usual answer, without the date-time parse.
        const QDate day = QDate::fromString(text(value), Qt::ISODate);
        // "2024-03-05" becomes "2024년 3월 5일": the year is padded to four digits, month and day are
        // not. What this parse refuses goes to boxPdfDateText, and a text refused there as well
        // leaves the cell blank.
        if (day.isValid())
            return QStringLiteral("%1년 %2월 %3일").arg(day.year(), 4, 10, QLatin1Char('0')).arg(day.month()).arg(day.day());
        return boxPdfDateText(value).value_or(QString());
    }
    // The cell tells that a signature exists; the signature data itself stays out of the sheet.
    case CellKind::signature:
        return model_json::textOf(value).isEmpty() ? QString() : getLocalizedLabel(QStringLiteral("complete"));
    // Just a boolean true gives the mark. A text such as "true" leaves the cell blank.
    case CellKind::checkbox:
        return value.is_boolean() && value.get<bool>() ? QStringLiteral("V") : QString();
    case CellKind::other:
        break;
    }
    return cutToCellLimit(model_json::textOf(value));
}

// A cell as the writer takes it, UTF-8. A text answer goes over as the document holds it when no cut
// can be needed (a text of at most the limit in bytes has at most that many UTF-16 units), saving the
// decoding and encoding of every cell.
QByteArray cellBytes(CellKind kind, const Json& value) {
    // The test is on bytes and errs on the slow side: 11000 Hangul syllables take 33000 bytes, so
    // they go through cellText although they are within the limit in UTF-16 units, and come out
    // uncut. Text that is not valid UTF-8 takes the same way round and is re-encoded.
    if (kind == CellKind::other && value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        const QByteArrayView bytes(s.data(), qsizetype(s.size()));
        if (bytes.size() <= kCellLimit && bytes.isValidUtf8())
            return bytes.toByteArray();
    }
    return cellText(kind, value).toUtf8();
}

} // namespace

QString workbookCell(const Json& item, const Json& value) { return cellText(cellKind(item), value); }

// onHeaders is called exactly once and before the first onRow, also when the box has no item list
// (the headers are then empty). Each row has one value per header, in the same order, blank where
// nothing was answered. The row list is filled again for the next response, so a callback that
// wants to keep it must take a copy.
void forEachResponseRow(const BoxMain& box, const std::function<void(const QStringList&)>& onHeaders,
                        const std::function<void(const QList<QByteArray>&)>& onRow) {
    QStringList headers;
    const Json& contents = box.contents ? *box.contents : kNull;
    if (!contents.is_array()) {
        onHeaders(headers);
        return;
    }
    struct Column {
        CellKind kind;
        // Index in contents, not the column number, because skipped items still count. With a
        // text, a radio and a date item, the date is column 1 but has position 2, and the answers
        // are looked up at 2.
        qsizetype position;
        // Apart from a flag: GCC 12 misreads an optional tuple kept in a list as uninitialised.
        bool hasPlace;
        Place place;
    };
    QList<Column> columns;
    for (size_t n = 0; n < contents.size(); ++n) {
        const Json& item = contents[n];
        if (!item.is_object() || !isColumn(item))
            continue;
        const std::optional<Place> place = placeOf(item);
        columns.append({cellKind(item), qsizetype(n), place.has_value(), place.value_or(Place{0, 0, 0})});
        QString header = text(member(item, "name"));
        const Json& page = member(item, "pageindex");
        // Items on later pages get the page in their header, as in "Name.p2"; those on page 1 keep
        // the plain name.
        if (page.is_number_integer() && page.get<qint64>() > 1)
            header += QStringLiteral(".p") + QString::number(page.get<qint64>());
        headers.append(header);
    }
    onHeaders(headers);
    std::map<Place, const Json*> byPlace;
    // One row's cells at a time, the list's room kept from row to row.
    QList<QByteArray> row;
    row.reserve(columns.size());
    for (const BoxUserResponsePtr& r : box.responseList) {
        // Open or empty responses give no row at all, so row numbers do not follow the indexes of
        // responseList. The status is compared without regard to case.
        if (!r || !r->response || !r->response->is_array() || r->response->empty() ||
            r->status.toUpper() != u"DONE")
            continue;
        const Json& entries = *r->response;
        const qsizetype count = qsizetype(entries.size());
        // The index by place is built at most once per response, and not at all while the answers
        // stand in the order of the items.
        bool indexed = false;
        row.clear();
        for (const Column& c : std::as_const(columns)) {
            const Json* entry = nullptr;
            const Json* atPosition = c.position < count ? &entries[size_t(c.position)] : nullptr;
            const std::optional<Place> placeAtPosition = atPosition ? placeOf(*atPosition) : std::nullopt;
            if (c.hasPlace && placeAtPosition && *placeAtPosition == c.place) {
                // The answers in the order of the items, as the response view writes them.
                entry = atPosition;
            } else if (c.hasPlace) {
                // byPlace holds pointers into the entries of one response. What an earlier
                // response left there is not read, because the map is cleared and filled again
                // before its first lookup for this one.
                if (!indexed) {
                    byPlace.clear();
                    // try_emplace keeps the first of several answers that name the same place.
                    for (const Json& e : entries)
                        if (const std::optional<Place> p = placeOf(e))
                            byPlace.try_emplace(*p, &e);
                    indexed = true;
                }
                const auto it = byPlace.find(c.place);
                if (it != byPlace.end())
                    entry = it->second;
            }
            // Answers without their place are taken by position, as the list was written.
            if (!entry && atPosition && !placeAtPosition)
                entry = atPosition;
            // The fallback by position applies only when the answer there names no full place. An
            // answer that names a different place belongs to another item, so the cell stays blank
            // rather than show it. An entry without "value" comes out blank as well.
            row.append(entry ? cellBytes(c.kind, member(*entry, "value")) : QByteArray());
        }
        onRow(row);
    }
}

// The same rows as in the written file, but all held in memory at once.
ResponseWorkbook responseWorkbook(const BoxMain& box) {
    ResponseWorkbook sheet;
    forEachResponseRow(
        box, [&sheet](const QStringList& headers) { sheet.headers = headers; },
        [&sheet](const QList<QByteArray>& row) { sheet.rows.append(row); });
    return sheet;
}

// Returns nothing on success, else the reason as a text for the log. Responses are read and cells
// written in one pass on the calling thread.
std::optional<QString> writeResponseWorkbook(const QString& path, const BoxMain& box) {
    const QByteArray file = QFile::encodeName(path);
    // Once this succeeds the book has to go through workbook_close on every way out: that call
    // both writes the file and frees the sheet and the formats.
    lxw_workbook* book = workbook_new(file.constData());
    if (!book)
        return QStringLiteral("cannot start the workbook");
    lxw_worksheet* data = workbook_add_worksheet(book, "DATA");
    if (!data) {
        workbook_close(book);
        return QStringLiteral("cannot add the sheet");
    }
    // Formats belong to the workbook, and cells refer to them until it is closed. A property
    // changed later would therefore also show in cells written earlier with that format.
    lxw_format* head = workbook_add_format(book);
    format_set_bold(head);
    format_set_font_color(head, LXW_COLOR_WHITE);
    format_set_pattern(head, LXW_PATTERN_SOLID);
    format_set_bg_color(head, 0x505050);
    format_set_align(head, LXW_ALIGN_CENTER);
    format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_border_color(head, 0xBABABA);
    lxw_format* cell = workbook_add_format(book);
    format_set_font_color(cell, LXW_COLOR_BLACK);
    format_set_pattern(cell, LXW_PATTERN_SOLID);
    format_set_bg_color(cell, 0xF44336);
    format_set_align(cell, LXW_ALIGN_LEFT);
    format_set_align(cell, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(cell);
    format_set_border(cell, LXW_BORDER_THIN);
    format_set_border_color(cell, 0xBABABA);

    // The callbacks cannot stop the loop, so the first cell error is kept, later cells are still
    // written, and the outcome is judged after the book is closed.
    QString failure;
    const auto write = [&](lxw_row_t row, lxw_col_t column, const QByteArray& value, lxw_format* format) {
        lxw_error e = worksheet_write_string(data, row, column, value.constData(), format);
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
            // A writer that counts bytes: cut at a character boundary within the limit.
            qsizetype at = std::min<qsizetype>(value.size(), kCellLimit);
            // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to
            // that character's first byte. With three-byte characters throughout, byte 32767 lies
            // inside the 10923rd; the cut moves to 32766 and leaves 10922 whole ones.
            while (at > 0 && (uchar(value.at(at)) & 0xC0) == 0x80)
                --at;
            e = worksheet_write_string(data, row, column, value.left(at).constData(), format);
        }
        if (e != LXW_NO_ERROR && failure.isEmpty())
            failure = QStringLiteral("cell %1,%2: ").arg(row).arg(column) + QString::fromUtf8(lxw_strerror(e));
    };
    // Each row is written as it is read, so the answers are never all held as cells at once.
    lxw_col_t columns = 0;
    // Row 0 holds the headers. The count grows per row delivered, so skipped responses leave no
    // gaps.
    lxw_row_t next = 1;
    forEachResponseRow(
        box,
        [&](const QStringList& headers) {
            // Set here for the row callback too, which relies on the headers coming first.
            columns = lxw_col_t(headers.size());
            for (lxw_col_t c = 0; c < columns; ++c)
                write(0, c, headers.at(c).toUtf8(), head);
            // With no columns, columns - 1 would wrap round in the unsigned column type.
            if (columns > 0)
                worksheet_set_column(data, 0, columns - 1, kColumnWidth, nullptr);
        },
        [&](const QList<QByteArray>& row) {
            // Blank cells are written as well, so that they get the same format as the others.
            for (lxw_col_t c = 0; c < columns; ++c)
                write(next, c, c < lxw_col_t(row.size()) ? row.at(c) : QByteArray(), cell);
            ++next;
        });
    worksheet_activate(data);
    // Closed before any failure is looked at, because the book must be freed in either case; it
    // must not be touched after this. Closing may also have written a file, which is why both
    // failure branches remove it.
    const lxw_error closed = workbook_close(book);
    if (!failure.isEmpty()) {
        QFile::remove(path);
        return failure;
    }
    if (closed != LXW_NO_ERROR) {
        QFile::remove(path);
        return QStringLiteral("cannot write the workbook: ") + QString::fromUtf8(lxw_strerror(closed));
    }
    return std::nullopt;
}

// A title "Survey" and a responder "Kim" give "[Kim]Survey.pdf"; a title that already contains
// "[Kim]" is left as it is. Both texts go through the same normalisation first, so that the search
// compares like forms. Without a responder the title stands alone.
QString responsePdfName(const QString& title, const std::optional<QString>& responderName) {
    QString name = normalizeNFD2NFC(title);
    if (responderName) {
        const QString bracketed = QStringLiteral("[") + normalizeNFD2NFC(*responderName) + QStringLiteral("]");
        if (!name.contains(bracketed))
            name = bracketed + name;
    }
    return safeComponent(name + QStringLiteral(".pdf"), QStringLiteral("box.pdf"));
}

// With "a.pdf" taken the result is "a (2).pdf", then "a (3).pdf". Names are compared case-folded,
// so "A.pdf" and "a.pdf" collide, as they would on a file system that ignores case. The result is
// entered in taken, and the caller has to pass the same set for all files of one folder or
// archive.
QString uniqueFileName(const QString& name, QSet<QString>& taken) {
    QString candidate = name;
    const QFileInfo info(name);
    // The number goes before the last suffix alone: "a.tar.gz" becomes "a.tar (2).gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.chopped(suffix.size());
    for (int n = 2; taken.contains(candidate.toCaseFolded()); ++n)
        candidate = stem + QStringLiteral(" (%1)").arg(n) + suffix;
    taken.insert(candidate.toCaseFolded());
    return candidate;
}

QString responseWorkbookName(const QString& title) {
    return safeComponent(normalizeNFD2NFC(title) + QStringLiteral(".xlsx"), QStringLiteral("box.xlsx"));
}

QString responseZipName(const QString& title, QDate day) {
    return safeComponent(normalizeNFD2NFC(normalizeNFD2NFC(title) + QStringLiteral("_") +
                                          day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".zip")),
                         QStringLiteral("box.zip"));
}

// Returns nothing on success, else the reason. One file that cannot be added gives up the whole
// archive, so a zip that lacks a response is not passed off as complete.
std::optional<QString> writeResponseZip(const QString& zipPath, const QStringList& files) {
    int code = 0;
    const QByteArray target = QFile::encodeName(zipPath);
    zip_t* archive = zip_open(target.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        // There is no archive to ask for its error here, so the text is made from the bare code;
        // the temporary error must be released again.
        zip_error_init_with_code(&error, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return zipPath + QStringLiteral(": ") + why;
    }
    // Drops the archive without writing it. Messages that come from zip_strerror are built as the
    // argument, before the archive they are read from is freed.
    const auto fail = [&](const QString& why) -> std::optional<QString> {
        zip_discard(archive);
        return why;
    };
    QSet<QString> taken;
    for (const QString& path : files) {
        const QByteArray source = QFile::encodeName(path);
        // Checked before the archive gets the path, so that the message can name the file. The
        // same record later supplies the entry's time and mode.
        struct stat st {};
        if (::stat(source.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return fail(path + QStringLiteral(": no such file"));
        zip_source_t* data = zip_source_file(archive, source.constData(), 0, -1);
        if (!data)
            return fail(path + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive)));
        // Entries carry the base name alone, so files from different folders may clash.
        // ZIP_FL_OVERWRITE would then replace the earlier entry; the unique name keeps both.
        const QByteArray entry = uniqueFileName(QFileInfo(path).fileName(), taken).toUtf8();
        const zip_int64_t at = zip_file_add(archive, entry.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (at < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it is
            // still ours to free.
            zip_source_free(data);
            return fail(path + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive)));
        }
        const zip_uint64_t index = zip_uint64_t(at);
        // For Unix entries the file mode sits in the upper 16 bits of the attributes: octal 100644
        // is 0x81A4 and becomes 0x81A40000.
        if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_mtime(archive, index, time_t(st.st_mtim.tv_sec), 0) != 0 ||
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, zip_uint32_t(st.st_mode) << 16) != 0)
            return fail(path + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive)));
    }
    // The files are read and compressed here, not when they are added, so they must stay in place
    // until this returns. A failed close leaves the archive open, which is why fail() may still
    // discard it.
    if (zip_close(archive) != 0)
        return fail(zipPath + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive)));
    return std::nullopt;
}

} // namespace box_response_exports

// ---- the check screen's exports

namespace {

const QString kPdfDialogTitle = QStringLiteral("PDF 저장하기");
const QString kZipDialogTitle = QStringLiteral("선택된 응답 저장하기");
const QString kWorkbookDialogTitle = QStringLiteral("엑셀로 저장하기");
const QString kWorkbookMime = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
const QString kPdfFailedText = QStringLiteral("PDF를 저장하지 못했습니다.");
const QString kZipFailedText = QStringLiteral("압축 파일을 저장하지 못했습니다.");
const QString kWorkbookFailedText = QStringLiteral("엑셀 파일을 저장하지 못했습니다.");
// The single file's text is a little smaller than the list's.
constexpr double kSingleTextFactor = 18;
constexpr double kListTextFactor = 20;

QString userFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// The list's PDFs are working copies that are packed and then replaced by the next export: written
// plainly, without the flush to disk that a user's file gets.
bool writeWorkingCopy(const QString& path, const QByteArray& bytes, QString* error) {
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size())
        return true;
    *error = out.errorString();
    return false;
}

// Sets the screen's busy flag for as long as it lives, also when the task ends early.
class ExportingScope {
public:
    ExportingScope(QPointer<LayoutBoxResponseCheckViewState> state, std::function<void(bool)> set)
        : m_state(std::move(state)), m_set(std::move(set)) {
        m_set(true);
    }
    ~ExportingScope() { end(); }
    ExportingScope(const ExportingScope&) = delete;
    ExportingScope& operator=(const ExportingScope&) = delete;
    // May be called early; m_on keeps the destructor from clearing the flag a second time, which
    // could end the busy state of a later export. The screen is tested first because m_set calls
    // into it.
    void end() {
        if (m_state && m_on)
            m_set(false);
        m_on = false;
    }

private:
    QPointer<LayoutBoxResponseCheckViewState> m_state;
    std::function<void(bool)> m_set;
    bool m_on = true;
};

// Copies the items and not their pointers: showResponseForExport clears and refills the store
// while earlier drawings are still running on other threads.
QList<MovableBoxData> storeItems(const BOX_INTERFACE_PROVIDER* store) {
    QList<MovableBoxData> items;
    if (!store)
        return items;
    items.reserve(store->boxes.size());
    for (const MovableBoxDataPtr& b : store->boxes)
        if (b)
            items.append(*b);
    return items;
}

// The written copy opened with its application, else offered on the share sheet.
void openOrShare(const QString& path, const QString& mime, const QString& subject) {
    if (!VopaFileHost::instance().openFile(path))
        VopaFileHost::instance().shareFile(path, mime, subject);
}

} // namespace

void LayoutBoxResponseCheckViewState::setExporting(bool on) {
    if (isExporting == on)
        return;
    isExporting = on;
    rebuild();
}

// The reason goes to the debug log, the plain text to the user.
void LayoutBoxResponseCheckViewState::showExportFailure(const QString& why, const QString& text) {
    zorvDebugPrint(why, QStringLiteral("export:"));
    if (m_context)
        showVopaSnackMessage(m_context, text);
}

void LayoutBoxResponseCheckViewState::showOverlay(const QString& text, VopaProgressNotifier* progress,
                                                  VopaCompleter* completer) {
    QSizeF screen(300, 300);
    if (m_context && m_context->window() && !m_context->window()->size().isEmpty())
        screen = m_context->window()->size();
    else
        qDebug().noquote() << QStringLiteral("MediaQuery 접근 실패: ") + QStringLiteral("no window");
    // The position centres the 100 wide overlay across the window: at 1200 x 800 it is (550, 400).
    // The overlay gets guarded pointers, so progress and completer stay the caller's and may go
    // before it does.
    vopaSignalDetach(showVopaCommonTextSnack(m_context, text, QSizeF(100, 100),
                                             QPointF(screen.width() / 2 - 50, screen.height() / 2),
                                             QPointer<VopaCompleter>(completer), QPointer<VopaProgressNotifier>(progress)),
                     "showVopaCommonTextSnack", zorvDebugPrint);
}

// Puts one response on the screen and into the store, from which storeItems then takes what is
// drawn. The order matters: the contents are filled with the answers before loadBoxData reads
// them, and the sketches are set after the boxes are loaded.
void LayoutBoxResponseCheckViewState::showResponseForExport(const BoxUserResponsePtr& response) {
    if (!response || !BOX_INTERFACE)
        return;
    currentResponse = response;
    const bool done = response->status == QLatin1String("DONE");
    const BoxMainPtr doc = BOX_INTERFACE->boxDocument;
    if (doc && doc->contents) {
        // A response that is not done is filled with an empty list, even when it already holds
        // answers.
        const Json none = Json::array();
        responseCheckFill(*doc->contents, done && response->response ? *response->response : none);
        if (done && _contentTabController && !contentTabLabels.isEmpty())
            _contentTabController->setIndex(isFormBox ? 0 : int(contentTabLabels.size()) - 1);
        // Reloaded for every response: one without answers must not be drawn with the items of the
        // response shown before it.
        BOX_INTERFACE->boxes.clear();
        BOX_INTERFACE->loadBoxData(current_PageNumber, *doc->contents);
    }
    currentResponder = VOPA_INTERFACE ? VOPA_INTERFACE->PickUserFromPool(response->groupcode, response->usercode) : nullptr;
    BOX_INTERFACE->setSketches(response->getSketchData(current_page.value_or(1)));
    setLastContentTab(isFormBox ? (m_inputs.box ? m_inputs.box->title : QString())
                                : (currentResponder ? getUserNameFromInfomation(*currentResponder) : QString()));
    rebuild();
}

// Draws the items that are in the store now; the response itself supplies only the responder's
// name, so it must already be the one shown. The result is the path the user chose, or nothing
// after a cancel, a failure or the closing of the screen.
QCoro::Task<std::optional<QString>> LayoutBoxResponseCheckViewState::exportBoxToPdf(BoxUserResponsePtr response) {
    if (!documentFile || documentFile->cachedFile.path.isEmpty())
        co_return std::nullopt;
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    ExportingScope exporting(self, [this](bool on) { setExporting(on); });
    const BoxMainPtr box = m_inputs.box;
    const QString title = normalizeNFD2NFC(box ? box->title : QString());
    const QString documentPath = documentFile->cachedFile.path;
    QString error;
    const std::optional<QByteArray> document = box_pdf_files::readWholeFile(documentPath, &error);
    if (!document) {
        showExportFailure(documentPath + QStringLiteral(": ") + error, kPdfFailedText);
        co_return std::nullopt;
    }
    // Taken before the first wait, so later changes on the screen do not reach this export.
    const QList<MovableBoxData> items = storeItems(BOX_INTERFACE);

    if (items.isEmpty()) {
        // Nothing to draw: the document goes out as it is, under the title alone.
        const QString name = box_response_exports::responsePdfName(title, std::nullopt);
        const std::optional<QString> chosen =
            co_await VopaFileHost::instance().askSavePath(kPdfDialogTitle, name, userFolder());
        if (!self)
            co_return std::nullopt;
        exporting.end();
        if (!chosen || chosen->isEmpty() || !documentFile)
            co_return std::nullopt;
        const QString target = normalizeNFD2NFC(*chosen);
        if (!box_pdf_files::writeWholeFile(target, *document, &error)) {
            showExportFailure(target + QStringLiteral(": ") + error, kPdfFailedText);
            co_return std::nullopt;
        }
        openOrShare(target, QStringLiteral("application/pdf"), title);
        co_return target;
    }

    const std::optional<QString> family = boxPdfExportFontFamily(&error);
    if (!family) {
        showExportFailure(error, kPdfFailedText);
        co_return std::nullopt;
    }
    std::optional<QString> responderName;
    // Form boxes are named by the title alone. For others a responder missing from the pool is
    // replaced by the placeholder user, so the name still gets its brackets.
    if (response && !(box && box->type.contains(QLatin1String("FORM_BOXMESSAGE")))) {
        const UserPtr responder =
            VOPA_INTERFACE ? VOPA_INTERFACE->PickUserFromPool(response->groupcode, response->usercode) : nullptr;
        responderName = getUserNameFromInfomation(responder ? *responder : VOPA_INTERFACE_PROVIDER::placeholderUser());
    }
    const QString fileName = box_response_exports::responsePdfName(title, responderName);

    // Built apart from the co_await: a lambda inside the awaited expression is destroyed twice by GCC 12.
    QFuture<BoxPdfOverlay> drawing = box_pdf_files::runOffThread(
        [bytes = *document, items, font = *family] { return drawBoxItemsOnPdf(bytes, items, font, kSingleTextFactor); },
        box_pdf_files::drawingThreads());
    // The worker has its own copies of the bytes, the items and the font and touches nothing of
    // the screen, which may be closed meanwhile. Trouble in drawing comes back as a text in
    // written.error.
    const BoxPdfOverlay written = co_await drawing;
    if (!self)
        co_return std::nullopt;
    if (!written.error.isEmpty()) {
        showExportFailure(written.error, kPdfFailedText);
        co_return std::nullopt;
    }
    // This copy is written before the user is asked, so it exists even when the dialog is
    // cancelled.
    const QString copyPath = vopa_safe_name::pathInside(box_pdf_files::applicationDocumentsFolder(), fileName);
    if (copyPath.isEmpty() || !box_pdf_files::writeWholeFile(copyPath, written.bytes, &error)) {
        showExportFailure(fileName + QStringLiteral(": ") + error, kPdfFailedText);
        co_return std::nullopt;
    }
    const std::optional<QString> chosen =
        co_await VopaFileHost::instance().askSavePath(kPdfDialogTitle, fileName, userFolder());
    if (!self)
        co_return std::nullopt;
    exporting.end();
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    const QString target = normalizeNFD2NFC(*chosen);
    if (!box_pdf_files::writeWholeFile(target, written.bytes, &error)) {
        showExportFailure(target + QStringLiteral(": ") + error, kPdfFailedText);
        co_return std::nullopt;
    }
    openOrShare(target, QStringLiteral("application/pdf"), title);
    co_return target;
}

// Returns the paths written, in the order of the responses. A response that fails to draw or save
// is logged and left out, while an unreadable document ends the run after the drawings already
// started have been written. The busy flag is left to the caller.
QCoro::Task<QStringList> LayoutBoxResponseCheckViewState::exportSelectedBoxToPdf(QList<BoxUserResponsePtr> responses) {
    QStringList files;
    if (!documentFile || documentFile->cachedFile.path.isEmpty())
        co_return files;
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    // Both live in the coroutine's frame. completeOnExit is declared after them and so destroyed
    // before them, while the completer it calls still exists.
    auto progress = std::make_unique<VopaProgressNotifier>(0.0);
    auto completer = std::make_unique<VopaCompleter>();
    showOverlay(getLocalizedLabel(QStringLiteral("downloading")), progress.get(), completer.get());
    // The overlay closes on every way out.
    struct CompleteOnExit {
        VopaCompleter* c;
        ~CompleteOnExit() { c->complete(); }
    } completeOnExit{completer.get()};

    const BoxMainPtr box = m_inputs.box;
    const QString title = normalizeNFD2NFC(box ? box->title : QString());
    const bool form = box && box->type.contains(QLatin1String("FORM_BOXMESSAGE"));
    QString error;
    const std::optional<QString> family = boxPdfExportFontFamily(&error);
    if (!family) {
        showExportFailure(error, kPdfFailedText);
        co_return files;
    }
    const QString folder = box_pdf_files::applicationDocumentsFolder();
    QSet<QString> taken;
    // Responses are drawn on the drawing threads while the next ones are shown and their items taken,
    // as many at once as there are threads; the files are written in the order of the responses.
    struct Drawing {
        QFuture<BoxPdfOverlay> future;
        QString fileName;
        qsizetype position;
    };
    std::deque<Drawing> pending;
    // With 4 threads the fifth drawing queued makes the loop below wait for the first. That keeps
    // the threads busy without holding the results of a long list in memory.
    const qsizetype ahead = std::max(1, box_pdf_files::drawingThreads()->maxThreadCount());
    // The document is read once for all the responses.
    QString readPath;
    std::optional<QByteArray> document;
    const qsizetype n = responses.size();
    // Runs one step past the last response: at i == n there is nothing to show, and stop makes the
    // inner loop empty the queue.
    for (qsizetype i = 0; i <= n; ++i) {
        std::optional<QByteArray> bare;
        bool stop = i == n;
        const BoxUserResponsePtr response = i < n ? responses.at(i) : nullptr;
        if (response) {
            // No co_await may come between this call and storeItems, or other events could change
            // the store and the file would get the wrong items.
            showResponseForExport(response);
            const QString documentPath = documentFile ? documentFile->cachedFile.path : QString();
            // Showing a response may bring another document file, so the bytes are read again when
            // the path differs.
            if (!document || documentPath != readPath) {
                document = documentFile ? box_pdf_files::readWholeFile(documentPath, &error) : std::nullopt;
                readPath = documentPath;
            }
            if (!document) {
                if (documentFile)
                    showExportFailure(documentPath + QStringLiteral(": ") + error, kPdfFailedText);
                stop = true;
            } else if (const QList<MovableBoxData> items = storeItems(BOX_INTERFACE); items.isEmpty()) {
                bare = document;
            } else {
                std::optional<QString> responderName;
                // For a form every file would carry the bare title, so the names are told apart by
                // number: "Survey.pdf", "Survey (2).pdf".
                if (!form) {
                    const UserPtr responder = VOPA_INTERFACE
                                                  ? VOPA_INTERFACE->PickUserFromPool(response->groupcode, response->usercode)
                                                  : nullptr;
                    responderName =
                        getUserNameFromInfomation(responder ? *responder : VOPA_INTERFACE_PROVIDER::placeholderUser());
                }
                // Two responders of one display name each keep their file.
                const QString fileName = box_response_exports::uniqueFileName(
                    box_response_exports::responsePdfName(title, responderName), taken);
                QFuture<BoxPdfOverlay> drawing = box_pdf_files::runOffThread(
                    [bytes = *document, items, font = *family] {
                        return drawBoxItemsOnPdf(bytes, items, font, kListTextFactor);
                    },
                    box_pdf_files::drawingThreads());
                pending.push_back(Drawing{drawing, fileName, i});
            }
        }
        // A file without drawing and the end wait for all before them.
        while (!pending.empty() && (stop || bare || qsizetype(pending.size()) > ahead)) {
            // Waits for the oldest drawing even if a later one is ready sooner, which keeps the
            // files in the order of the responses.
            QFuture<BoxPdfOverlay> drawing = pending.front().future;
            const BoxPdfOverlay written = co_await drawing;
            if (!self)
                co_return files;
            const Drawing done = pending.front();
            pending.pop_front();
            const QString copyPath = vopa_safe_name::pathInside(folder, done.fileName);
            if (!written.error.isEmpty())
                zorvDebugPrint(done.fileName + QStringLiteral(": ") + written.error,
                               QStringLiteral("exportSelectedBoxToPdf: skipped"));
            else if (copyPath.isEmpty() || !writeWorkingCopy(copyPath, written.bytes, &error))
                zorvDebugPrint(done.fileName + QStringLiteral(": ") + error,
                               QStringLiteral("exportSelectedBoxToPdf: skipped"));
            else
                files.append(copyPath);
            // Measured by the index of the response: for 4 of them the steps are 0, 0.25, 0.5 and
            // 0.75. The value does not reach 1 here; the completer is what closes the overlay.
            progress->setValue(double(done.position) / double(n));
        }
        if (bare) {
            // Nothing to draw: the document itself, where the user puts it.
            const std::optional<QString> chosen = co_await VopaFileHost::instance().askSavePath(
                kPdfDialogTitle, box_response_exports::responsePdfName(title, std::nullopt), userFolder());
            if (!self)
                co_return files;
            // A cancelled dialog leaves out this one response and the loop goes on.
            if (chosen && !chosen->isEmpty() && documentFile) {
                const QString target = normalizeNFD2NFC(*chosen);
                if (box_pdf_files::writeWholeFile(target, *bare, &error))
                    files.append(target);
                else
                    zorvDebugPrint(target + QStringLiteral(": ") + error, QStringLiteral("exportSelectedBoxToPdf:"));
            }
            progress->setValue(double(i) / double(n));
        }
        if (stop)
            break;
    }
    co_return files;
}

// Draws the selected responses, packs them into a working zip in the application's folder and
// copies that to where the user wants it. The busy flag spans drawing and packing, and is cleared
// before the save dialog opens.
QCoro::Task<std::optional<QString>> LayoutBoxResponseCheckViewState::exportSelectedBoxToZip(
    QList<BoxUserResponsePtr> responses) {
    if (!documentFile || documentFile->cachedFile.path.isEmpty())
        co_return std::nullopt;
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    ExportingScope exporting(self, [this](bool on) { setExporting(on); });
    const QStringList files = co_await exportSelectedBoxToPdf(std::move(responses));
    if (!self)
        co_return std::nullopt;
    const BoxMainPtr box = m_inputs.box;
    const QString title = normalizeNFD2NFC(box ? box->title : QString());
    const QString zipName = box_response_exports::responseZipName(title, QDate::currentDate());
    const QString zipPath = vopa_safe_name::pathInside(box_pdf_files::applicationDocumentsFolder(), zipName);
    std::optional<QString> failure;
    // Single responses may have been skipped on the way; it counts as a failure only when none is
    // left.
    if (files.isEmpty())
        failure = QStringLiteral("no response could be drawn");
    else if (zipPath.isEmpty())
        failure = zipName + QStringLiteral(": no place in the application's folder");
    else {
        // Deflating is the long part: off the screen's thread.
        QFuture<std::optional<QString>> packing =
            box_pdf_files::runOffThread([zipPath, files] { return box_response_exports::writeResponseZip(zipPath, files); });
        failure = co_await packing;
        if (!self)
            co_return std::nullopt;
    }
    exporting.end();
    QString error;
    std::optional<QByteArray> bytes;
    // Read into memory before the dialog, so a later export that replaces the working zip cannot
    // change what is saved.
    if (!failure && !(bytes = box_pdf_files::readWholeFile(zipPath, &error)))
        failure = error;
    if (failure) {
        showExportFailure(QStringLiteral("Error during export: ") + *failure, kZipFailedText);
        co_return std::nullopt;
    }
    const std::optional<QString> chosen = co_await VopaFileHost::instance().askSavePath(kZipDialogTitle, zipName, userFolder());
    if (!self || !chosen || chosen->isEmpty())
        co_return std::nullopt;
    const QString target = normalizeNFD2NFC(*chosen);
    if (!box_pdf_files::writeWholeFile(target, *bytes, &error)) {
        showExportFailure(QStringLiteral("Error during export: ") + target + QStringLiteral(": ") + error, kZipFailedText);
        co_return std::nullopt;
    }
    openOrShare(target, QStringLiteral("application/zip"), title);
    co_return target;
}

// Without items there are no columns, and the call ends silently. Done responses are not required:
// a box without them gives a sheet with its headers alone. The workbook is built on the calling
// thread, before the first wait.
QCoro::Task<void> LayoutBoxResponseCheckViewState::esportBoxToExcel(BoxMainPtr box) {
    if (!box || !box->contents || !box->contents->is_array() || box->contents->empty())
        co_return;
    QPointer<LayoutBoxResponseCheckViewState> self(this);
    ExportingScope exporting(self, [this](bool on) { setExporting(on); });
    const QString title = normalizeNFD2NFC(box->title);
    const QString fileName = box_response_exports::responseWorkbookName(title);
    // The workbook writer writes files: a working copy in the application's folder, read back whole.
    const QString workPath = vopa_safe_name::pathInside(box_pdf_files::applicationDocumentsFolder(), fileName);
    QString error;
    std::optional<QString> failure = workPath.isEmpty() ? std::optional<QString>(fileName + QStringLiteral(": no place"))
                                                        : box_response_exports::writeResponseWorkbook(workPath, *box);
    std::optional<QByteArray> bytes;
    if (!failure && !(bytes = box_pdf_files::readWholeFile(workPath, &error)))
        failure = error;
    // bytes can be read here because it is unset only when failure is set, and that is tested
    // first.
    if (failure || bytes->isEmpty()) {
        showExportFailure(QStringLiteral("esportBoxToExcel: ") + failure.value_or(QStringLiteral("no bytes")),
                          kWorkbookFailedText);
        co_return;
    }
    const std::optional<QString> chosen =
        co_await VopaFileHost::instance().askSavePath(kWorkbookDialogTitle, fileName, userFolder());
    // The scope is not ended early in this export, so the screen stays busy until the chosen file
    // is written and opened.
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QString target = normalizeNFD2NFC(*chosen);
    if (!box_pdf_files::writeWholeFile(target, *bytes, &error)) {
        showExportFailure(target + QStringLiteral(": ") + error, kWorkbookFailedText);
        co_return;
    }
    if (!VopaFileHost::instance().openFile(target))
        VopaFileHost::instance().shareFile(target, kWorkbookMime, title + QStringLiteral(" 응답 데이터 시트"));
}
