/*
 * Lets the user edit one schedule and saves the result. The state object holds the shared schedule
 * and a private copy: picked dates and times go into the copy, and its changed signal makes the
 * screen rebuild its labels. Typed text stays in the widgets until submit, when applyFields moves
 * text and times into the shared schedule, store saves it and afterSave tells the chat room. An
 * empty answer from the store puts the earlier values back. The screen can close while a picker or
 * a save is pending, so the coroutines check a QPointer before they touch it again.
 */
#include "schedule_service/scheduleEditScreen.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "schedule_service/schedule_date_time.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroSignal>

namespace {

// Keeps the date of the given value and replaces its time; seconds are not carried over. Callers
// add one to the start's hour, so a start at 23:30 passes hour 24 and vopaLocalDateTime has to
// accept that.
QDateTime onDay(const QDateTime& day, int hour, int minute) {
    const QDate d = day.date();
    return vopaLocalDateTime(d.year(), d.month(), d.day(), hour, minute);
}
QDateTime onDay(QDate d, int hour, int minute) { return vopaLocalDateTime(d.year(), d.month(), d.day(), hour, minute); }

// The dialogs behind the pickers: a month calendar limited to the range, and a 12-hour time field.
class DialogPickers : public VopaSchedulePickers {
public:
    // Opens the dialog without blocking the event loop and resumes when it finishes. Cancelling
    // gives no value, which callers must tell apart from choosing the initial date again.
    QCoro::Task<std::optional<QDate>> pickDate(QPointer<QWidget> parent, QDate initial, QDate first,
                                               QDate last) override {
        auto* dialog = new QDialog(parent ? parent->window() : nullptr);
        dialog->setObjectName(QStringLiteral("scheduleDatePicker"));
        // The dialog deletes itself once closed, so nothing after the co_await may use the dialog
        // or the calendar.
        dialog->setAttribute(Qt::WA_DeleteOnClose, true);
        auto* column = new QVBoxLayout(dialog);
        auto* calendar = new QCalendarWidget(dialog);
        calendar->setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        calendar->setDateRange(first, last);
        calendar->setSelectedDate(initial);
        column->addWidget(calendar);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        // A double click or Enter on a day accepts at once, without the OK button.
        QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
        column->addWidget(buttons);
        QDate chosen = initial;
        // Reads the date while the calendar still exists. The reference to chosen stays valid
        // because the variable lives in the suspended coroutine's frame.
        QObject::connect(dialog, &QDialog::accepted, dialog, [&chosen, calendar] { chosen = calendar->selectedDate(); });
        dialog->open();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        if (result != QDialog::Accepted)
            co_return std::nullopt;
        co_return chosen;
    }

    // Follows the same course as pickDate: the time is copied out on acceptance, and the dialog is
    // not touched after the wait.
    QCoro::Task<std::optional<QTime>> pickTime(QPointer<QWidget> parent, QTime initial) override {
        auto* dialog = new QDialog(parent ? parent->window() : nullptr);
        dialog->setObjectName(QStringLiteral("scheduleTimePicker"));
        dialog->setAttribute(Qt::WA_DeleteOnClose, true);
        auto* column = new QVBoxLayout(dialog);
        auto* edit = new QTimeEdit(initial, dialog);
        edit->setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        edit->setDisplayFormat(QStringLiteral("AP h:mm"));
        edit->setFont(vopaFont(20));
        column->addWidget(edit);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        column->addWidget(buttons);
        QTime chosen = initial;
        QObject::connect(dialog, &QDialog::accepted, dialog, [&chosen, edit] { chosen = edit->time(); });
        dialog->open();
        const int result = co_await qCoro(dialog, &QDialog::finished);
        if (result != QDialog::Accepted)
            co_return std::nullopt;
        co_return chosen;
    }
};

// The one place that holds the replacement pickers. Null means that none is installed; the
// reference returned lets install write to it.
VopaSchedulePickers*& pickerSlot() {
    static VopaSchedulePickers* installed = nullptr;
    return installed;
}

QString savedListText(const QList<VopaSchedulePtr>& list) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const VopaSchedulePtr& s : list)
        array.push_back(s->toJson());
    // The replace handler puts a substitute character where a string is not valid UTF-8; the
    // default handler would throw, and a log line would then break off the work after a save.
    return QString::fromStdString(array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Gives "0" when nobody is signed in, so store still has a code to pass.
QString signedInCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userCode : QStringLiteral("0");
}

// Each inner list is a pair that begins with a string, so nlohmann builds an object from them and
// not an array.
nlohmann::ordered_json scheduleTaskData(const RoomMain& room, const QString& usercode) {
    return {{"method", "SCHEDULE"},
            {"groupcode", room.groupCode.toStdString()},
            {"roomcode", room.roomCode.toStdString()},
            {"usercode", usercode.toStdString()}};
}

QString resultLine(bool isNew) {
    return isNew ? QStringLiteral("일정 추가 결과 ") : QStringLiteral("일정 편집 결과 ");
}

} // namespace

// The slot is read on each call, so a replacement takes effect from the next pick on.
VopaSchedulePickers& VopaSchedulePickers::instance() {
    static DialogPickers dialogs;
    return pickerSlot() ? *pickerSlot() : dialogs;
}

// Takes no ownership: the pickers must live as long as they are installed. Passing null brings the
// dialogs back.
void VopaSchedulePickers::install(VopaSchedulePickers* pickers) { pickerSlot() = pickers; }

// ---- state ----

_VopaaScheduleEditScreenState::_VopaaScheduleEditScreenState(VopaSchedulePtr given, QObject* parent)
    : QObject(parent), schedule(std::move(given)) {
    // Picks change this copy alone, so other holders of the shared schedule see no half-made edit
    // and closing the screen discards it. The given schedule must not be null.
    copiedSchedule = schedule->copy();
    if (!copiedSchedule) // a record the reader refuses cannot come from the store; keep a plain copy
        copiedSchedule = std::make_shared<VopaSchedule>(*schedule);
}

// Builds 12-hour Korean text and leaves out a zero minute: 00:05 is "오전 12시 5분" and 13:00 is "오후
// 1시".
QString _VopaaScheduleEditScreenState::_formatTime(const QDateTime& value) {
    const QTime t = value.time();
    const QString half = t.hour() < 12 ? QStringLiteral("오전") : QStringLiteral("오후");
    // The remainder is 0 at both midnight and noon, and a 12-hour clock shows both as 12.
    int hour = t.hour() % 12;
    if (hour == 0)
        hour = 12;
    if (t.minute() == 0)
        return QStringLiteral("%1 %2시").arg(half).arg(hour);
    return QStringLiteral("%1 %2시 %3분").arg(half).arg(hour).arg(t.minute());
}

QString _VopaaScheduleEditScreenState::formatDate(const QDateTime& value) {
    const QDate d = value.date();
    return QStringLiteral("%1년 %2월 %3일").arg(d.year()).arg(d.month()).arg(d.day());
}

// With no end the single row reads as a date; once an end exists the same row becomes the start.
QString _VopaaScheduleEditScreenState::startLabel() const {
    return copiedSchedule->end ? QStringLiteral("시작: ") : QStringLiteral("날짜: ");
}

QString _VopaaScheduleEditScreenState::submitLabel() const {
    return schedule->id ? QStringLiteral("저장하기") : QStringLiteral("저장 및 공유");
}

// A new start date keeps the start's time. A new end date keeps the end's time, and creates the
// end first when there is none.
void _VopaaScheduleEditScreenState::applyDate(bool isStart, QDate picked) {
    VopaSchedule& c = *copiedSchedule;
    const QDateTime start = c.start.value;
    // Used as the end, or just for its day, when the picked date does not lie after the start.
    const QDateTime hourAfterStart = onDay(start, start.time().hour() + 1, start.time().minute());
    if (isStart) {
        c.start = VopaScheduleTime::of(onDay(picked, start.time().hour(), start.time().minute()));
    } else {
        if (!c.end) {
            // With a start on 10 May at 14:00 and no end, picking 8 or 10 May gives an end on 10
            // May at 15:00, while picking 12 May gives 12 May at 00:00.
            const bool notAfterStart = picked == start.date() || onDay(picked, 0, 0) <= start;
            c.end = VopaScheduleTime::of(notAfterStart ? hourAfterStart : onDay(picked, 0, 0));
        }
        QDateTime t = onDay(picked, 0, 0);
        if (t < start)
            t = hourAfterStart;
        // From here only the day of t counts; hour and minute come from the current end. An end at
        // 16:30 moved to a later 12 May becomes 12 May at 16:30.
        const QTime endTime = c.end->value.time();
        c.end = VopaScheduleTime::of(onDay(t, endTime.hour(), endTime.minute()));
    }
    emit changed();
}

// Changes the time and keeps the day of the start or the end. A first end is placed an hour after
// the start, so that the picked time has a day to go on.
void _VopaaScheduleEditScreenState::applyTime(bool isStart, QTime picked) {
    VopaSchedule& c = *copiedSchedule;
    const QDateTime start = c.start.value;
    if (!isStart && !c.end)
        c.end = VopaScheduleTime::of(onDay(start, start.time().hour() + 1, start.time().minute()));
    if (isStart) {
        c.start = VopaScheduleTime::of(onDay(start, picked.hour(), picked.minute()));
    } else {
        const QDateTime endDay = c.end->value;
        const QDateTime t = onDay(endDay, picked.hour(), picked.minute());
        // An end before the start falls back to the hour after the start's time: with a start at
        // 14:00 on the same day, picking 13:00 gives 15:00. Picking 14:00 is kept, since an equal
        // end is allowed.
        c.end = VopaScheduleTime::of(t < start ? onDay(endDay, start.time().hour() + 1, start.time().minute()) : t);
    }
    emit changed();
}

// The end takes the start's place, so 14:00 to 16:00 becomes a single time of 16:00. The copy has
// to come before the reset, or the value would be gone. With no end there is nothing to promote,
// and the start stays.
void _VopaaScheduleEditScreenState::removeStartRow() {
    if (!copiedSchedule->end)
        return;
    copiedSchedule->start = *copiedSchedule->end;
    copiedSchedule->end.reset();
    emit changed();
}

void _VopaaScheduleEditScreenState::removeEndRow() {
    if (!copiedSchedule->end)
        return;
    copiedSchedule->end.reset();
    emit changed();
}

// Writes into the shared schedule, so other holders see the new values before the save has
// finished. The returned record is a snapshot taken first, from which submit can restore them. A
// cleared location or description is stored as an empty text, not as none.
std::shared_ptr<VopaSchedule> _VopaaScheduleEditScreenState::applyFields(const QString& title, const QString& location,
                                                                         const QString& description) {
    auto before = std::make_shared<VopaSchedule>(*schedule);
    schedule->title = title.trimmed();
    schedule->location = location.trimmed();
    schedule->description = description.trimmed();
    schedule->start = copiedSchedule->start;
    schedule->end = copiedSchedule->end;
    return before;
}

// The id decides: a schedule that has one is updated under it, and one without is added as a list
// of one under its origin and parent codes.
QCoro::Task<QList<VopaSchedulePtr>> _VopaaScheduleEditScreenState::store(VopaSchedulePtr given) {
    if (given->id)
        return SCHEDULE_INTERFACE_INSTANCE.updateSchedule(*given->id, given);
    QList<VopaSchedulePtr> list{given};
    return SCHEDULE_INTERFACE_INSTANCE.setSchedules(given->originCode, given->parentCode, list, signedInCode());
}

// Gives true once the store returned something, even if the screen has closed meanwhile.
QCoro::Task<bool> _VopaaScheduleEditScreenState::submit(QString title, QString location, QString description) {
    QPointer<_VopaaScheduleEditScreenState> self(this);
    // This pointer keeps the record alive through the wait, so the values can be put back even
    // when the state object is gone.
    const VopaSchedulePtr given = schedule;
    // Must be read before the save, because the stored record can bring an id with it.
    const bool isNew = !given->id;
    const std::shared_ptr<VopaSchedule> before = applyFields(title, location, description);
    const QList<VopaSchedulePtr> saved = co_await store(given);
    if (saved.isEmpty()) {
        // Nothing was stored: the schedule stays as it was and nobody is told.
        zorvDebugSCHEDULE(resultLine(isNew) + QLatin1String("[]"));
        given->setData(*before);
        co_return false;
    }
    // Without the state object the schedule is still saved, but afterSave does not run.
    if (self)
        co_await self->afterSave(isNew, saved);
    co_return true;
}

QCoro::Task<void> _VopaaScheduleEditScreenState::afterSave(bool isNew, QList<VopaSchedulePtr> saved) {
    zorvDebugSCHEDULE(resultLine(isNew) + savedListText(saved));
    const VopaSchedulePtr given = schedule;
    // Copies the stored record into the shared object, so that its holders see what was saved, a
    // new id included. If the store returned the same object there is nothing to copy.
    if (saved.first() && saved.first() != given)
        given->setData(*saved.first());

    // The room is told along one of two ways. If the schedule's room is open, its own interface
    // sends the task and refreshes; otherwise a task signal goes to the room's members from here.
    // Returning early keeps both from being sent.
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    VopaChatInterfaceState* openRoom = central.chatInterfaceKey.currentState();
    if (openRoom && given->originCode && openRoom->openRoomCode() == QString::number(*given->originCode)) {
        openRoom->sendScheduleUpdateTask();
        openRoom->refresh();
        co_return;
    }
    // No chat, no room or no signed-in user ends the work quietly; the save stands and submit
    // still reports success.
    const std::shared_ptr<VopaChatData> chat = given->_getChatDriver();
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room)
        co_return;
    const UserPtr me = central.currentUser;
    if (!me)
        co_return;
    const nlohmann::ordered_json data = scheduleTaskData(*room, me->userCode);
    // A service set on the state object takes precedence over the shared one.
    VOPA_SOCKETSERVICE_PROVIDER& service = signalService ? *signalService : VOPA_SOCKETSERVICE_INSTANCE();
    const QString taskCode = QString::fromLatin1("SCHEDULE");
    const QStringList targets{room->roomCode};
    co_await sendTaskSignal(service, *me, room->memberCodes, data, taskCode, targets);
}

// ---- screen ----

namespace {

QPushButton* tile(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFont(vopaFont(15));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#F2F4F7;padding:10px 8px;}"
                                    "QPushButton:hover{background:#E6EAF0;}"));
    return b;
}

QToolButton* removeButton(const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("−"));
    // The face shows only a minus sign, so the accessible name gives screen readers a word.
    b->setAccessibleName(QStringLiteral("삭제"));
    b->setFont(vopaFont(18, 700));
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:16px;background:#EEEEEE;color:#9E9E9E;}"));
    return b;
}

QPlainTextEdit* field(const QString& name, const QString& placeholder, const QString& text, QWidget* parent) {
    auto* f = new QPlainTextEdit(text, parent);
    f->setObjectName(name);
    f->setPlaceholderText(placeholder);
    f->setFont(vopaFont(15));
    // The height is fixed, so longer text scrolls inside the field and does not push the rows
    // down.
    f->setFixedHeight(72);
    f->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #D0D5DD;border-radius:8px;padding:4px;}"));
    return f;
}

} // namespace

VopaaScheduleEditScreen::VopaaScheduleEditScreen(VopaSchedulePtr schedule, QWidget* parent)
    : QWidget(parent), m_state(new _VopaaScheduleEditScreenState(std::move(schedule), this)) {
    setObjectName(QStringLiteral("VopaaScheduleEditScreen"));
    setAutoFillBackground(true);
    // autoFillBackground paints with the palette's Window colour, so white has to be set there.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    VopaNavigationBarOptions bar;
    // The bar keeps this callback, so it holds a guarded pointer and does nothing once the screen
    // is gone.
    QPointer<VopaaScheduleEditScreen> self(this);
    bar.onCloseEvent = [self] {
        if (self)
            self->closeScreen();
    };
    outer->addWidget(new VopaNavigationBar(VopaAppBarType::setting, getLocalizedLabel(QStringLiteral("일정 편집하기")),
                                           bar, this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scheduleEditScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // The text fields are filled here once. rebuild leaves them alone, so picking a date does not
    // wipe what has been typed.
    const VopaSchedule& copy = *m_state->copiedSchedule;
    m_title = field(QStringLiteral("scheduleTitle"), QStringLiteral("제목"), copy.title, body);
    m_location = field(QStringLiteral("scheduleLocation"), QStringLiteral("장소"), copy.location.value_or(QString()), body);
    m_description =
        field(QStringLiteral("scheduleDescription"), QStringLiteral("설명"), copy.description.value_or(QString()), body);
    for (QPlainTextEdit* f : {m_title, m_location, m_description})
        column->addWidget(f);
    column->addSpacing(8);

    auto makeRow = [body](QLabel* label, QPushButton* date, QPushButton* time, QToolButton* remove) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        label->setFont(vopaFont(15, 600));
        label->setMinimumWidth(48);
        row->addWidget(label);
        row->addWidget(date, 5);
        row->addWidget(time, 4);
        row->addWidget(remove);
        Q_UNUSED(body);
        return row;
    };
    m_startLabel = new QLabel(body);
    m_startLabel->setObjectName(QStringLiteral("scheduleStartLabel"));
    m_startDate = tile(QStringLiteral("scheduleStartDate"), body);
    m_startTime = tile(QStringLiteral("scheduleStartTime"), body);
    m_startRemove = removeButton(QStringLiteral("scheduleStartRemove"), body);
    column->addLayout(makeRow(m_startLabel, m_startDate, m_startTime, m_startRemove));
    auto* endLabel = new QLabel(QStringLiteral("종료: "), body);
    endLabel->setObjectName(QStringLiteral("scheduleEndLabel"));
    m_endDate = tile(QStringLiteral("scheduleEndDate"), body);
    m_endTime = tile(QStringLiteral("scheduleEndTime"), body);
    m_endRemove = removeButton(QStringLiteral("scheduleEndRemove"), body);
    column->addLayout(makeRow(endLabel, m_endDate, m_endTime, m_endRemove));
    column->addSpacing(256);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Child of the screen and in no layout: it floats over the scroll area, and resizeEvent places
    // it.
    m_submit = new QPushButton(this);
    m_submit->setObjectName(QStringLiteral("scheduleSubmit"));
    m_submit->setIcon(QIcon(QStringLiteral(":/icons/check.svg")));
    m_submit->setFont(vopaFont(15, 600));
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:24px;background:#1E88E5;color:white;padding:12px 20px;}"));

    // A clicked handler cannot wait for a coroutine, so each task is detached under one name for
    // the log.
    auto detach = [](QCoro::Task<void> task) { vopaSignalDetach(std::move(task), "schedule edit", zorvDebugSCHEDULE); };
    connect(m_startDate, &QPushButton::clicked, this, [this, detach] { detach(_pickDate(true)); });
    connect(m_startTime, &QPushButton::clicked, this, [this, detach] { detach(_pickTime(true)); });
    connect(m_endDate, &QPushButton::clicked, this, [this, detach] { detach(_pickDate(false)); });
    connect(m_endTime, &QPushButton::clicked, this, [this, detach] { detach(_pickTime(false)); });
    connect(m_startRemove, &QToolButton::clicked, m_state, &_VopaaScheduleEditScreenState::removeStartRow);
    connect(m_endRemove, &QToolButton::clicked, m_state, &_VopaaScheduleEditScreenState::removeEndRow);
    connect(m_submit, &QPushButton::clicked, this, [this, detach] { detach(_submit()); });
    // Each change of the copy leads through this signal to rebuild, so the handlers above set no
    // labels themselves.
    connect(m_state, &_VopaaScheduleEditScreenState::changed, this, &VopaaScheduleEditScreen::rebuild);
    rebuild();
}

// Derives the labels afresh from the copy, so it can run after any change and needs no knowledge
// of what changed.
void VopaaScheduleEditScreen::rebuild() {
    const VopaSchedule& c = *m_state->copiedSchedule;
    m_startLabel->setText(m_state->startLabel());
    m_startDate->setText(_VopaaScheduleEditScreenState::formatDate(c.start.value));
    m_startTime->setText(_VopaaScheduleEditScreenState::_formatTime(c.start.value));
    if (c.end) {
        m_endDate->setIcon({});
        m_endTime->setIcon({});
        m_endDate->setText(_VopaaScheduleEditScreenState::formatDate(c.end->value));
        m_endTime->setText(_VopaaScheduleEditScreenState::_formatTime(c.end->value));
    } else {
        // Without an end the tiles show an icon and a plain word; picking on either of them
        // creates the end.
        m_endDate->setIcon(QIcon(QStringLiteral(":/icons/calendar_month.svg")));
        m_endTime->setIcon(QIcon(QStringLiteral(":/icons/schedule.svg")));
        m_endDate->setText(QStringLiteral("날짜"));
        m_endTime->setText(QStringLiteral("시간"));
    }
    // Kept in the layout while hidden, so the rows do not jump.
    for (QToolButton* b : {m_startRemove, m_endRemove}) {
        QSizePolicy p = b->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        b->setSizePolicy(p);
        b->setVisible(m_state->showsRemoveButtons());
    }
    m_submit->setText(m_state->submitLabel());
    m_submit->adjustSize();
    // The submit text may have a new width, so the button is placed again. Null stands for a call
    // without a real resize.
    resizeEvent(nullptr);
}

// Also called by rebuild with null, in which case the base handler is skipped, as it expects an
// event.
void VopaaScheduleEditScreen::resizeEvent(QResizeEvent* event) {
    if (event)
        QWidget::resizeEvent(event);
    m_submit->adjustSize();
    // Sixteen pixels from the right and bottom edges: a 140 by 44 button on a 420 by 720 screen
    // goes to 264, 660.
    m_submit->move(width() - m_submit->width() - 16, height() - m_submit->height() - 16);
    m_submit->raise();
}

// The reference into the copy is used only before the wait; afterwards everything goes through
// self. With no end yet, the end picker opens on the start's date.
QCoro::Task<void> VopaaScheduleEditScreen::_pickDate(bool isStart) {
    QPointer<VopaaScheduleEditScreen> self(this);
    const VopaSchedule& c = *m_state->copiedSchedule;
    const QDate initial = (isStart || !c.end) ? c.start.value.date() : c.end->value.date();
    const std::optional<QDate> picked =
        co_await VopaSchedulePickers::instance().pickDate(self.data(), initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
    if (!self || !picked)
        co_return;
    self->m_state->applyDate(isStart, *picked);
}

// As in _pickDate, a missing end opens on the start's time, and a cancelled pick changes nothing.
QCoro::Task<void> VopaaScheduleEditScreen::_pickTime(bool isStart) {
    QPointer<VopaaScheduleEditScreen> self(this);
    const VopaSchedule& c = *m_state->copiedSchedule;
    const QTime initial = (isStart || !c.end) ? c.start.value.time() : c.end->value.time();
    const std::optional<QTime> picked = co_await VopaSchedulePickers::instance().pickTime(self.data(), initial);
    if (!self || !picked)
        co_return;
    self->m_state->applyTime(isStart, *picked);
}

// One save runs at a time: the flag turns away a second call, and the disabled button shows it.
// After the wait, members may be used only once self is known to be alive. A failed save leaves
// the screen open with the typed text, so the user can try again.
QCoro::Task<void> VopaaScheduleEditScreen::_submit() {
    if (m_saving)
        co_return;
    m_saving = true;
    m_submit->setEnabled(false);
    QPointer<VopaaScheduleEditScreen> self(this);
    const bool saved =
        co_await m_state->submit(m_title->toPlainText(), m_location->toPlainText(), m_description->toPlainText());
    if (!self)
        co_return;
    m_saving = false;
    m_submit->setEnabled(true);
    if (!saved) {
        showVopaSnackMessage(this, QStringLiteral("일정을 저장하지 못했습니다."));
        co_return;
    }
    closeScreen();
}

void VopaaScheduleEditScreen::closeScreen() {
    // Opened as a window of its own (no page stack under it): the window goes.
    if (isWindow() && !VopaNavigator::of(this)) {
        QWidget::close();
        return;
    }
    vopaCloseCurrentPage(this);
}

// Waits until the screen has closed and returns the schedule it was given, saved or not; edits
// show up in it because the object is shared.
QCoro::Task<VopaSchedulePtr> VopaaScheduleEditScreen::open(QPointer<QWidget> context, VopaSchedulePtr schedule) {
    VopaNavigator* navigator = context ? VopaNavigator::of(context) : nullptr;
    // Falls back to the global navigator, and to a separate window when that is null too.
    if (!navigator)
        navigator = navigatorKey;
    auto* screen = new VopaaScheduleEditScreen(schedule);
    QPointer<QWidget> page(screen);
    if (navigator) {
        navigator->push(screen);
        co_await VopaNavigator::waitClosed(page);
    } else {
        // Closing must delete the window, because the wait below ends on its destroyed signal; a
        // window that was only hidden would leave the caller waiting.
        screen->setAttribute(Qt::WA_DeleteOnClose, true);
        screen->resize(420, 720);
        screen->show();
        co_await qCoro(screen, &QObject::destroyed);
    }
    co_return schedule;
}
