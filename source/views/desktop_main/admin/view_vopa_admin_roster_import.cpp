/*
 * Imports a roster from an xlsx or csv file and sends it to the server, with the dialogs that lead
 * through it. The upload dialog starts the import, which asks for a file, reads it on a worker
 * thread and ends in a failure message or a confirmation. An accepted roster goes into the shared
 * userListUpload before the confirmation opens, and sendRosterUpload takes it from there once the
 * user agrees. m_rosterImporting holds the whole run to one at a time. Dialogs are awaited through
 * AdminDialogWait, and code that uses the page state after a wait first checks that it still
 * exists.
 */
#include "views/desktop_main/admin/view_vopa_admin_roster_import.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "utilities/roster_csv.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>

namespace {

QPushButton* darkButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(36);
    b->setMinimumWidth(72);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#2C2731;color:white;border:none;border-radius:8px;"
                                    "padding:0 16px;font-size:14px;font-weight:600;}"
                                    "QPushButton:hover{background:#45404A;}"
                                    "QPushButton:disabled{background:#8A868E;color:#E0E0E0;}"));
    return b;
}

QPushButton* bigChoice(const QString& icon, const QString& title, const QString& caption, const QString& name,
                       QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(220, 200);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#F4F3F6;border:1px solid #E0E0E0;border-radius:12px;}"
                                    "QPushButton:hover{background:#E9E7EC;}"));
    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(12, 18, 12, 14);
    v->setSpacing(8);
    auto* picture = new QLabel(b);
    picture->setPixmap(vopaTintedSvg(icon, QColor(0x2C, 0x27, 0x31), QSize(48, 48), b->devicePixelRatioF()));
    picture->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(title, b);
    label->setObjectName(name + QStringLiteral("Title"));
    label->setFont(vopaFont(17, 700));
    label->setAlignment(Qt::AlignCenter);
    auto* small = new QLabel(caption, b);
    small->setObjectName(name + QStringLiteral("Caption"));
    small->setFont(vopaFont(12));
    small->setAlignment(Qt::AlignCenter);
    small->setStyleSheet(QStringLiteral("color:#6B6670;"));
    for (QLabel* l : {picture, label, small}) {
        // The labels lie on top of the button, so they let mouse events through and hover, press
        // and release go straight to it.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->addWidget(l);
    }
    return b;
}

void whiteBackground(QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
}

// An account code that is empty or "0" falls back to the current group's code; another value is
// used as it is.
QString groupcodeOfAccount() {
    const QString code = VOPA_INTERFACE_INSTANCE.accountUser.groupCode;
    return code.isEmpty() || code == QStringLiteral("0") ? VOPA_INTERFACE_INSTANCE.currentGroup.groupCode : code;
}

// Reads a whole file off the UI thread; none with the reason when it cannot be read.
struct FileBytes {
    QByteArray bytes;
    // Set when opening or reading failed. A file over the limit sets tooLarge and leaves this
    // empty, so callers must test both before using bytes.
    QString error;
    bool tooLarge = false;
};
FileBytes readAll(const QString& path, qint64 limit) {
    FileBytes out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    if (file.size() > limit) {
        out.tooLarge = true;
        return out;
    }
    // Asks for one byte more than allowed, so a file that grew after the size test still shows:
    // with a limit of 10, getting 11 bytes means too large.
    out.bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        out.error = file.errorString();
    else if (out.bytes.size() > limit)
        out.tooLarge = true;
    return out;
}

} // namespace

// The corner button and cancel finish this dialog with 0;
// showMessageDialogSuccess_for_upload_wholeInformations finishes it with 1 after a successful
// upload. The two choice buttons do not close it, so it stays open beneath the import's messages,
// and dialogParent uses it as their parent.
AdminUploadDialog::AdminUploadDialog(LayoutAdminManagerViewState* state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("adminUploadDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("일괄 등록/변경"));
    whiteBackground(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 20);
    v->setSpacing(16);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("일괄 등록/변경"), this);
    title->setObjectName(QStringLiteral("adminUploadTitle"));
    title->setFont(vopaFont(20, 700));
    top->addWidget(title);
    top->addStretch(1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("adminUploadClose"));
    m_close->setAccessibleName(QStringLiteral("닫기"));
    m_close->setFixedSize(24, 24);
    m_close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::white, QSize(12, 12), 2.0)));
    m_close->setIconSize(QSize(12, 12));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton{background:#2C2731;border:none;border-radius:12px;}"));
    connect(m_close, &QPushButton::clicked, this, [this] { done(0); });
    top->addWidget(m_close);
    v->addLayout(top);

    const QString ours = getLocalizedLabel(QStringLiteral("public_chatlist"));
    m_create = bigChoice(QStringLiteral(":/icons/refresh.svg"), ours + QStringLiteral("\n처음으로 만들기"),
                         QStringLiteral("(새 학년 또는 전체 리셋)"), QStringLiteral("adminUploadCreate"), this);
    m_change = bigChoice(QStringLiteral(":/icons/edit.svg"), ours + QStringLiteral("\n추가 및 변경하기"),
                         QStringLiteral("(사용자 일부 수정/추가)"), QStringLiteral("adminUploadChange"), this);
    auto* choices = new QHBoxLayout;
    choices->setSpacing(20);
    choices->addWidget(m_create);
    choices->addWidget(m_change);
    v->addLayout(choices);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_cancel = darkButton(getLocalizedLabel(QStringLiteral("cancel")), QStringLiteral("adminUploadCancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
    bottom->addWidget(m_cancel);
    v->addLayout(bottom);

    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->bulk_upload_wholeUserInformations_And_PublicRoomSetup();
    });
    // A partial import is not defined: the chooser opens and nothing reads the file.
    connect(m_change, &QPushButton::clicked, this, [] {
        // The strings are parameters, not captures: a coroutine keeps its parameters in its own
        // frame, while the lambda object is destroyed at the end of this statement.
        [](QString title, QStringList filters) -> QCoro::Task<void> {
            co_await VopaFileHost::instance().askOpenPath(std::move(title), std::move(filters));
        }(QStringLiteral("보파 플랫폼 구성원 DB Excel 파일 선택"), QStringList{QStringLiteral("xlsx")});
    });
}

// Builds one of three message boxes. A read failure shows its text alone; the other kinds add a
// warning icon and a title that also names the window. The action buttons are created unconnected,
// and the caller wires them by their position in actions.
AdminRosterMessageDialog::AdminRosterMessageDialog(Kind kind, const QString& text, const QStringList& actions,
                                                   QWidget* parent)
    : QDialog(parent), m_kind(kind) {
    setObjectName(kind == Kind::confirmation ? QStringLiteral("adminRosterConfirmation")
                  : kind == Kind::failure    ? QStringLiteral("adminRosterFailure")
                                             : QStringLiteral("adminRosterReadFailure"));
    setModal(true);
    whiteBackground(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 18);
    v->setSpacing(14);
    if (kind != Kind::readFailure) {
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        auto* mark = new QLabel(this);
        const QColor markColour = kind == Kind::confirmation ? QColor(0xD3, 0x2F, 0x2F) : QColor(0xF5, 0x9E, 0x0B);
        mark->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/warning.svg"), markColour, QSize(22, 22), 2.0));
        top->addWidget(mark);
        const QString titleText = kind == Kind::confirmation ? QStringLiteral("업로드 정보를 확인하였습니다.")
                                                             : QStringLiteral("업로드 정보 확인에 실패하였습니다.");
        auto* title = new QLabel(titleText, this);
        title->setObjectName(QStringLiteral("adminRosterTitle"));
        title->setFont(vopaFont(17, 700));
        top->addWidget(title);
        top->addStretch(1);
        v->addLayout(top);
        setWindowTitle(titleText);
    }
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("adminRosterText"));
    m_text->setFont(vopaFont(14));
    // Shows the message literally; with automatic detection, angle brackets in it could be taken
    // as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The confirmation keeps each line whole; the messages wrap at a readable width.
    m_text->setWordWrap(kind != Kind::confirmation);
    if (kind != Kind::confirmation)
        m_text->setMinimumWidth(440);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(m_text);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (int i = 0; i < actions.size(); ++i) {
        QPushButton* b = darkButton(actions.at(i), QStringLiteral("adminRosterAction%1").arg(i), this);
        bottom->addWidget(b);
        m_actions << b;
    }
    v->addLayout(bottom);
}

QString AdminRosterMessageDialog::text() const { return m_text->text(); }

// Turns the two ways a dialog can end into one done signal: a regular finish passes its result,
// destruction gives -1, which differs from the 0 and 1 used here. The object must be created
// before the dialog opens so that an early finish is not missed.
AdminDialogWait::AdminDialogWait(QDialog* dialog) {
    connect(dialog, &QDialog::finished, this, [this](int r) { finish(r); });
    connect(dialog, &QObject::destroyed, this, [this] { finish(-1); });
}

void AdminDialogWait::finish(int r) {
    // The first ending wins. A dialog that has finished and is then destroyed would otherwise
    // overwrite its result with -1 and signal twice.
    if (m_done)
        return;
    m_done = true;
    m_result = r;
    emit done();
}

namespace {

// Lists made outside the coroutines: GCC cannot keep a braced list's array in a coroutine frame.
QStringList rosterFilters(bool csvOnly) {
    return csvOnly ? QStringList{QStringLiteral("csv")} : QStringList{QStringLiteral("xlsx"), QStringLiteral("csv")};
}
QStringList okAction() { return {getLocalizedLabel(QStringLiteral("ok"))}; }
// The order matters: the confirmation takes action 0 as cancel and action 1 as ok.
QStringList cancelOkActions() { return {getLocalizedLabel(QStringLiteral("cancel")), getLocalizedLabel(QStringLiteral("ok"))}; }

QWidget* dialogParent(const LayoutAdminManagerViewState* state) {
    // Messages opened over the upload dialog belong to it and go with it; without that dialog the
    // current screen is the parent. state must not be null.
    if (state->uploadDialog)
        return state->uploadDialog.data();
    return currentScreenContext.data();
}

// Opens the dialog and waits until it finishes or goes with its window; deleted afterwards.
QCoro::Task<int> openAndWait(QPointer<QDialog> dialog) {
    auto wait = std::make_unique<AdminDialogWait>(dialog.data());
    dialog->open();
    // If the dialog ended during open(), done has already been emitted, and waiting for it would
    // last forever.
    if (!wait->isDone())
        co_await qCoro(wait.get(), &AdminDialogWait::done);
    // The dialog is null here when its parent took it along. deleteLater is used since this may
    // resume from inside the dialog's own finished signal, where a direct delete would destroy the
    // object while its code is still running.
    if (dialog)
        dialog->deleteLater();
    co_return wait->result();
}

// Shows a one-button dialog and waits until it is closed.
QCoro::Task<void> showOneButton(QPointer<LayoutAdminManagerViewState> state, AdminRosterMessageDialog::Kind kind,
                                QString message) {
    if (!state)
        co_return;
    auto* dialog =
        new AdminRosterMessageDialog(kind, message, okAction(), dialogParent(state));
    QObject::connect(dialog->actions().first(), &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    QCoro::Task<int> waiting = openAndWait(dialog);
    co_await std::move(waiting);
}

} // namespace

QCoro::Task<void> LayoutAdminManagerViewState::showMessageDialogFail(QString message) {
    co_await showOneButton(this, AdminRosterMessageDialog::Kind::failure, std::move(message));
}

QCoro::Task<void> LayoutAdminManagerViewState::showMessageDialogReadFail(QString message) {
    // Replaces the clipboard content with the message, so the user can paste the read error
    // elsewhere.
    QApplication::clipboard()->setText(message);
    co_await showOneButton(this, AdminRosterMessageDialog::Kind::readFailure, std::move(message));
}

QCoro::Task<void> LayoutAdminManagerViewState::bulk_upload_wholeUserInformations_And_PublicRoomSetup() {
    // A second press while a file is read or its dialogs are open would start a second import
    // over the same upload list.
    if (m_rosterImporting) {
        zorvDebugPrint(QStringLiteral("roster import: already running"));
        co_return;
    }
    // Set before the first wait, so a second press already finds it. It is cleared here after
    // runRosterImport returns, whichever of its exits was taken, and that run includes the
    // confirmation dialog and the upload.
    m_rosterImporting = true;
    QPointer<LayoutAdminManagerViewState> self(this);
    QCoro::Task<void> running = runRosterImport();
    co_await std::move(running);
    if (self)
        self->m_rosterImporting = false;
}

QCoro::Task<void> LayoutAdminManagerViewState::runRosterImport() {
    QPointer<LayoutAdminManagerViewState> self(this);
    // Temporaries stay out of the co_await expressions: GCC 12 may destroy them twice there.
    QCoro::Task<std::optional<QString>> asking =
        VopaFileHost::instance().askOpenPath(QStringLiteral("일괄 등록/변경"), rosterFilters(false));
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!self || !chosen)
        co_return;
    const QString path = *chosen;
    // A csv suffix in either letter case takes its own route; other files are read as a workbook.
    if (QFileInfo(path).suffix().toLower() == QStringLiteral("csv")) {
        co_await _csv_uploasd_process(path);
        co_return;
    }
    // These values are fetched here on the UI thread and captured by copy, so the worker's lambda
    // touches neither the shared singletons nor this object.
    const QString groupcode = groupcodeOfAccount();
    const QDateTime now = VopaClock::instance().now();
    const QString unit = getLocalizedLabel(QStringLiteral("people_count_unit"));
    QFuture<RosterReadResult> reading = QtConcurrent::run(
        [path, groupcode, now, unit] { return importRosterWorkbookFile(path, groupcode, now, unit); });
    RosterReadResult result = co_await reading;
    if (!self)
        co_return;
    for (const QString& line : std::as_const(result.log))
        zorvDebugPrint(line);
    switch (result.kind) {
    case RosterReadResult::Kind::readFailure:
        co_await showMessageDialogReadFail(result.message);
        co_return;
    case RosterReadResult::Kind::failure:
        co_await showMessageDialogFail(result.message);
        co_return;
    case RosterReadResult::Kind::records:
        break;
    }
    // Only a roster that passed every test reaches the upload list.
    userListUpload = result.records;
    co_await showMessageDialogSuccess_for_upload_wholeInformations(result.message);
}

// Reads one csv file and may call itself once for a second, since staff and students can come in
// separate files. An empty pass marks the first file; "teacher" or "student" names the table
// already read, which is then skipped. For example, a first file with 12 staff records leads to a
// second call with count 12 and pass "teacher", which takes the student table alone.
QCoro::Task<void> LayoutAdminManagerViewState::_csv_uploasd_process(QString path, int cntTypeCount, QString pass) {
    QPointer<LayoutAdminManagerViewState> self(this);
    struct Parsed {
        std::optional<QList<QStringList>> records;
        QString error;
        // Keeps a file that could not be opened or read apart from one with refused content,
        // because the two end in different dialogs.
        bool unreadable = false;
    };
    QFuture<Parsed> reading = QtConcurrent::run([path] {
        Parsed p;
        const FileBytes file = readAll(path, roster_csv::kMaxFileBytes);
        if (!file.error.isEmpty()) {
            p.unreadable = true;
            p.error = file.error;
        } else if (!file.tooLarge)
            p.records = roster_csv::parse(file.bytes, &p.error);
        else
            p.error = QStringLiteral("the file is larger than 32 MiB");
        return p;
    });
    Parsed parsed = co_await reading;
    if (!self)
        co_return;
    if (parsed.unreadable) {
        const QString text = rosterOpenFailureText(parsed.error);
        zorvDebugPrint(text);
        co_await showMessageDialogReadFail(text);
        co_return;
    }
    if (!parsed.records) {
        zorvDebugPrint(QStringLiteral("csv: ") + parsed.error);
        co_await showMessageDialogFail(kRosterCsvEncodingText);
        co_return;
    }
    const QList<QStringList>& records = *parsed.records;
    // The builder keeps its records between the two calls, so it is cleared for the first file
    // alone; a reset on the second would drop what the first one added.
    if (pass.isEmpty())
        rosterBuilder.reset(groupcodeOfAccount());
    CoordPos staffPlace, studentPlace;
    findRosterCsvTitles(records, &staffPlace, &studentPlace);
    auto found = [](CoordPos p) { return p.row >= 1 && p.column >= 1; };
    // Each table counts its own records; the builder keeps staff and students apart.
    QString nextPass;
    // At most one table is taken from a file, and staff come first when both are there. If neither
    // fits, nextPass stays empty and no second file is asked for.
    if (found(staffPlace) && pass != QStringLiteral("teacher")) {
        QStringList log;
        csv_upload_teacherData(rosterBuilder, staffPlace, cntTypeCount, records, VopaClock::instance().now(), &log);
        for (const QString& line : std::as_const(log))
            zorvDebugPrint(line);
        nextPass = QStringLiteral("teacher");
    } else if (found(studentPlace) && pass != QStringLiteral("student")) {
        csv_upload_studentData(rosterBuilder, studentPlace, cntTypeCount, records, VopaClock::instance().now());
        nextPass = QStringLiteral("student");
    }
    const int staff = rosterBuilder.staffCount();
    const int students = rosterBuilder.studentCount();
    // pass is empty for the first file alone, which limits the import to two files. If the second
    // choice is cancelled or is not a csv, the run goes on below with the records gathered so far.
    if (pass.isEmpty() && !nextPass.isEmpty()) {
        QCoro::Task<std::optional<QString>> asking =
            VopaFileHost::instance().askOpenPath(QStringLiteral("일괄 등록/변경"), rosterFilters(true));
        const std::optional<QString> second = co_await std::move(asking);
        if (!self)
            co_return;
        if (second && QFileInfo(*second).suffix().toLower() == QStringLiteral("csv")) {
            const int count = nextPass == QLatin1String("teacher") ? staff : students;
            QCoro::Task<void> next = _csv_uploasd_process(*second, count, nextPass);
            co_await std::move(next);
            co_return;
        }
    }
    const RosterOutcome outcome =
        rosterOutcome(staff, students, rosterBuilder.setAside(), getLocalizedLabel(QStringLiteral("people_count_unit")));
    if (!outcome.confirm) {
        co_await showMessageDialogFail(outcome.text);
        co_return;
    }
    userListUpload = rosterBuilder.records();
    co_await showMessageDialogSuccess_for_upload_wholeInformations(outcome.text);
}

// Sends the upload list and returns true once the request has brought back a code. False means an
// empty list, no code, or a state destroyed while waiting. The function does not clear the list
// itself, so after a failure the same records can be sent again.
QCoro::Task<bool> LayoutAdminManagerViewState::sendRosterUpload() {
    QPointer<LayoutAdminManagerViewState> self(this);
    if (userListUpload.isEmpty())
        co_return false;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const UserPtr& u : std::as_const(userListUpload))
        list.push_back(u->toJson());
    ++m_pendingRequests;
    // Compact output without ASCII escaping: Korean names stay as UTF-8, which fromStdString
    // expects.
    QCoro::Task<std::optional<qint64>> sending = resetUserList(QString::fromStdString(list.dump(-1, ' ', false)));
    const std::optional<qint64> code = co_await std::move(sending);
    if (!self)
        co_return false;
    // The counter is a member, so it is lowered after the test that the state still exists. It
    // comes down before the code is looked at, so a failed request does not leave it raised.
    --m_pendingRequests;
    if (!code)
        co_return false;
    // Starts the reload without waiting for it. The state goes in as a parameter because a capture
    // would vanish with the temporary lambda while the coroutine runs on.
    [](LayoutAdminManagerViewState* s) -> QCoro::Task<void> { co_await s->infomation_update(); }(this);
    if (mounted) {
        resetAllContent();
        // The sheets are closed: the status line of the old current sheet goes with them.
        update_BottomStatusBar();
    }
    co_return true;
}

// Asks for confirmation of the records already in userListUpload. Cancel empties that list and
// closes with 0; ok sends it and closes with 1 if that succeeds, or leaves the dialog open for
// another try.
QCoro::Task<void> LayoutAdminManagerViewState::showMessageDialogSuccess_for_upload_wholeInformations(QString message) {
    QPointer<LayoutAdminManagerViewState> self(this);
    auto* dialog = new AdminRosterMessageDialog(
        AdminRosterMessageDialog::Kind::confirmation, message,
        cancelOkActions(), dialogParent(this));
    QPushButton* cancel = dialog->actions().at(0);
    QPushButton* ok = dialog->actions().at(1);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        userListUpload.clear();
        dialog->done(0);
    });
    QObject::connect(ok, &QPushButton::clicked, dialog, [self, dialog, ok, cancel] {
        if (!self)
            return;
        // One request at a time; the buttons come back after a refusal.
        ok->setEnabled(false);
        cancel->setEnabled(false);
        [](QPointer<LayoutAdminManagerViewState> state, QPointer<AdminRosterMessageDialog> d) -> QCoro::Task<void> {
            const bool sent = co_await state->sendRosterUpload();
            // Either may have gone during the request; the dialog is tested apart because it can
            // be destroyed while the state lives on.
            if (!state || !d)
                co_return;
            if (sent) {
                d->done(1);
                co_return;
            }
            // The buttons return before the failure message is awaited, so closing that message
            // leaves a usable confirmation.
            d->actions().at(0)->setEnabled(true);
            d->actions().at(1)->setEnabled(true);
            QCoro::Task<void> telling = state->showMessageDialogFail(
                QStringLiteral("구성원 정보를 서버에 올리지 못했습니다. 목록은 그대로 있습니다. 잠시 후 다시 시도하세요."));
            co_await std::move(telling);
        }(self, dialog);
    });
    QCoro::Task<int> waiting = openAndWait(dialog);
    // 0 is cancel and -1 a dialog destroyed before it finished; both leave the upload dialog as it
    // is.
    const int result = co_await std::move(waiting);
    // Confirmed and sent: the upload dialog under it goes too (it ignores a plain close).
    if (self && result == 1)
        if (auto* u = qobject_cast<QDialog*>(self->uploadDialog.data()))
            u->done(1);
}
