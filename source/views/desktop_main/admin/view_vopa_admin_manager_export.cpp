/*
 * Saves one open sheet of the admin view as an .xlsx file. The coroutine at the end asks for a
 * path, finds the sheet again by its id, has it flattened into plain text cells, and hands those
 * to the writer, which builds the workbook with libxlsxwriter. Column order lives in constant
 * lists that run in parallel, so the flattening step and the lists must change together. Failures
 * travel back as a text reason; the user sees a general message while the reason goes to the debug
 * log.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_export.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "platform/vopa_file_host.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <filesystem>
#include <system_error>

namespace {

// Headers, widths and cell keys for member sheets are matched by position, 11 entries in each
// list. Position 8 is blank in the headers and the keys because adminExportSheet fills it in: a
// localized label above, room names below.
const QStringList kMemberHeaders = {QStringLiteral("이름"), QStringLiteral("유형"),   QStringLiteral("부서명"),
                                    QStringLiteral("업무"), QStringLiteral("과목"),   QStringLiteral("학년"),
                                    QStringLiteral("반"),   QStringLiteral("번호"),   QString(),
                                    QStringLiteral("등록일"), QStringLiteral("수정일")};
const QList<double> kMemberWidths = {18, 7, 15, 31, 11, 5, 3, 5, 36, 25, 25};
const QStringList kMemberCells = {QStringLiteral("username"), QStringLiteral("usertype"),  QStringLiteral("userdept"),
                                  QStringLiteral("userduty"), QStringLiteral("subject"),   QStringLiteral("usergrade"),
                                  QStringLiteral("userclass"), QStringLiteral("usernumber"), QString(),
                                  QStringLiteral("insertdate"), QStringLiteral("modifydate")};
// The order here must match the seven values adminExportSheet appends for each invite code.
const QStringList kInviteHeaders = {QStringLiteral("이름"), QStringLiteral("과목"), QStringLiteral("학년"),
                                    QStringLiteral("반"),   QStringLiteral("번호"), QStringLiteral("코드"),
                                    QStringLiteral("생성일")};
const QList<double> kInviteWidths = {18, 11, 5, 3, 5, 25, 25};

// "A ,B": the names of the our-rooms the codes name, in the cell's order.
QString roomNames(const LayoutAdminManagerViewState& state, const QString& cell) {
    QStringList codes = cell.split(u',');
    // An empty cell splits into a single empty string; removing it leaves the loop nothing to look
    // up.
    codes.removeOne(QString());
    QString out;
    for (const QString& code : codes)
        if (const RoomMainPtr r = state.ourRoom(code))
            out += r->roomName + QStringLiteral(" ,");
    // Each name was added with a trailing " ,", so two characters come off the end. When no code
    // named a room, the text is empty and chop does nothing.
    out.chop(2);
    return out;
}

// The result owns the bytes, so keep it in a variable for as long as its constData() pointer is in
// use.
QByteArray utf8(const QString& t) { return t.toUtf8(); }

} // namespace

AdminWorkbookSheet adminExportSheet(const LayoutAdminManagerViewState& state, int index) {
    AdminWorkbookSheet sheet;
    if (index < 0 || index >= state.openSheets.size())
        return sheet;
    const TapInfo& tap = state.openSheets.at(index);
    sheet.title = tap.title;
    // Invite-code sheets return here with all their codes; the checked-row filter below applies to
    // member sheets alone.
    if (tap.kind == AdminSheetKind::newInviteCodes) {
        sheet.headers = kInviteHeaders;
        sheet.widths = kInviteWidths;
        for (const InviteCode& c : tap.inviteCodes)
            sheet.rows.append({c.invitationname, c.subject, c.usergrade, c.userclass, c.usernumber, c.invitationcode,
                               c.insertdate});
        return sheet;
    }
    sheet.headers = kMemberHeaders;
    // The sheet's own copy of the header list is changed, not the shared constant, and the label
    // is looked up again on each export.
    sheet.headers[8] = getLocalizedLabel(QStringLiteral("public_chatlist"));
    sheet.widths = kMemberWidths;
    // gridRows is indexed like openSheets but may be shorter; such a sheet is exported with
    // headers and no rows.
    if (index >= state.gridRows.size())
        return sheet;
    for (const AdminGridRowPtr& r : state.gridRows.at(index)) {
        if (!r->checked)
            continue;
        QStringList cells;
        // An empty key marks the room column, whose cell holds comma-separated room codes that
        // have to be turned into names.
        for (const QString& key : kMemberCells)
            cells << (key.isEmpty() ? roomNames(state, r->cell(QStringLiteral("room"))) : r->cell(key));
        sheet.rows.append(cells);
    }
    return sheet;
}

// Works in steps: replace the refused characters, strip apostrophes, shorten, then fall back to
// "Sheet" when only blanks remain. For example "1/2" becomes "1_2".
QString adminValidSheetName(const QString& title) {
    QString name;
    for (const QChar ch : title)
        name += QStringLiteral("[]:*?/\\").contains(ch) ? QChar(u'_') : ch;
    // A name may not begin or end with an apostrophe.
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    // 31 characters, counted as characters, not UTF-16 units.
    const QList<uint> points = name.toUcs4();
    // Cutting the UCS-4 form keeps a character made of two UTF-16 units whole.
    if (points.size() > 31)
        name = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 31);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sheet");
    return name;
}

// Works out the modes a newly created file would get. If the mask cannot be read, 022 stands in
// for it.
static QFileDevice::Permissions newFilePermissions() {
    // The process's file mode mask, read where the system shows it without changing it.
    uint mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal text, hence base 8; a line that doesn't parse leaves the
                // default in place.
                const uint read = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = read;
            }
    // With mask 022 this gives 0644: the owner reads and writes, the others read. Execute bits are
    // not set.
    const uint mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    const std::pair<uint, QFileDevice::Permission> bits[] = {
        {0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner}, {0040, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup}, {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther}};
    for (const auto& [bit, permission] : bits)
        if (mode & bit)
            p |= permission;
    // Qt keeps separate flags for the current user, so the owner's bits are mirrored into them.
    if (mode & 0400)
        p |= QFileDevice::ReadUser;
    if (mode & 0200)
        p |= QFileDevice::WriteUser;
    return p;
}

std::optional<QString> writeAdminWorkbook(const QString& path, const AdminWorkbookSheet& sheet) {
    const QFileInfo target(path);
    QDir folder = target.absoluteDir();
    if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
        return QStringLiteral("cannot make the folder ") + folder.path();
    // The temporary file sits in the target's own folder so that the final rename stays within one
    // file system.
    QTemporaryFile temporary(folder.filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(target.fileName())));
    if (!temporary.open())
        return QStringLiteral("cannot create a file in ") + folder.path() + QStringLiteral(": ") + temporary.errorString();
    const QString temporaryPath = temporary.fileName();
    // Closed so that libxlsxwriter can write to it by name. The object stays in scope, and its
    // destructor removes the file on the early returns below.
    temporary.close();

    const QByteArray file = QFile::encodeName(temporaryPath);
    lxw_workbook* book = workbook_new(file.constData());
    if (!book)
        return QStringLiteral("cannot start the workbook");
    const QString name = adminValidSheetName(sheet.title);
    const QByteArray dataName = utf8(name);
    lxw_worksheet* data = workbook_add_worksheet(book, dataName.constData());
    // Sheet names must differ without regard to case, so a data sheet called "sheet1" makes the
    // blank one "Sheet2".
    const char* blankName = name.compare(QLatin1String("Sheet1"), Qt::CaseInsensitive) == 0 ? "Sheet2" : "Sheet1";
    lxw_worksheet* blank = data ? workbook_add_worksheet(book, blankName) : nullptr;
    if (!data || !blank) {
        // Closing also frees the book, so it is needed on this path too.
        workbook_close(book);
        return QStringLiteral("cannot add the sheets");
    }
    // Values are written as strings, so a number such as "01" keeps its leading zero.
    auto write = [data](int row, int column, const QString& value) {
        const QByteArray bytes = utf8(value);
        worksheet_write_string(data, lxw_row_t(row), lxw_col_t(column), bytes.constData(), nullptr);
    };
    for (int c = 0; c < sheet.headers.size(); ++c)
        write(0, c, sheet.headers.at(c));
    // Row 0 holds the headers, so data row r lands in workbook row r + 1.
    for (int r = 0; r < sheet.rows.size(); ++r)
        for (int c = 0; c < sheet.rows.at(r).size(); ++c)
            write(r + 1, c, sheet.rows.at(r).at(c));
    for (int c = 0; c < sheet.widths.size(); ++c)
        worksheet_set_column(data, lxw_col_t(c), lxw_col_t(c), sheet.widths.at(c), nullptr);
    worksheet_activate(data);
    // libxlsxwriter writes the file at this point, so disk errors show up here. The book and its
    // sheets must not be used afterwards.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporaryPath);
        return QStringLiteral("cannot write the workbook: ") + QString::fromUtf8(lxw_strerror(closed));
    }
    // The temporary file is private to its owner; the saved file gets the modes a new file of this
    // user would get, or keeps those of the file it replaces.
    QFile::setPermissions(temporaryPath, target.exists() ? QFile::permissions(target.absoluteFilePath())
                                                         : newFilePermissions());
    // This rename replaces an existing target, which QFile::rename refuses to do; the error_code
    // form reports failure without throwing.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temporaryPath.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), error);
    if (error) {
        QFile::remove(temporaryPath);
        return QStringLiteral("cannot replace ") + path + QStringLiteral(": ") + QString::fromStdString(error.message());
    }
    return std::nullopt;
}

// Yields true only once the file is in place; cancelling, a vanished sheet and a failed write all
// yield false.
QCoro::Task<bool> LayoutAdminManagerViewState::exportSheetToXlsx() {
    if (openSheets.isEmpty())
        co_return false;
    // The view state may be destroyed while the dialog is open; the guarded pointer then turns
    // null.
    QPointer<LayoutAdminManagerViewState> self(this);
    // The clamp needs at least one sheet, which the check above ensures.
    const int index = std::clamp(currentSheetIndex, 0, int(openSheets.size()) - 1);
    const quint64 id = openSheets.at(index).id;
    const QString title = openSheets.at(index).title;
    const std::optional<QString> chosen = co_await VopaFileHost::instance().askSavePath(
        title + QStringLiteral(" 엑셀 파일로 저장하기"), vopa_safe_name::component(title + QStringLiteral(".xlsx")),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // This test must come before any member is touched after the wait.
    if (!self)
        co_return false;
    downloadMenuController = false;
    if (!chosen || chosen->isEmpty())
        co_return false;
    // The sheet may have moved or closed while the dialog was open.
    int at = -1;
    for (int i = 0; i < openSheets.size(); ++i)
        if (openSheets.at(i).id == id)
            at = i;
    if (at < 0)
        co_return false;
    // The cells are collected now, not before the dialog, so the export reflects the rows as they
    // stand after the wait.
    const std::optional<QString> failure = writeAdminWorkbook(normalizeNFD2NFC(*chosen), adminExportSheet(*this, at));
    if (failure) {
        zorvDebugPrint(QStringLiteral("exportSheetToXlsx() ") + *failure);
        if (showSnack)
            showSnack(QStringLiteral("엑셀 파일을 저장하지 못했습니다."));
        co_return false;
    }
    co_return true;
}
