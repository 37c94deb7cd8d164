/*
 * Creates a temporary user from typed input: first the state's side, which builds, sends and
 * clears the record, then the dialog that collects it. The two share the state's input
 * controllers, so the dialog passes no values when a button is pressed; temporaryUserJson reads
 * them directly. Pressing a make button runs createTemporaryUser, which records the user, reloads
 * the page and empties inputs only after success. The dialog then decides by the result whether to
 * warn, stay open for the next user or close. Both sides guard against being destroyed during the
 * waits.
 */
#include "views/desktop_main/admin/view_vopa_admin_person_add.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_selectable_input_field.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using Json = nlohmann::ordered_json;

// Only the two known words get their own code; anything else, including "일반", free text and an
// empty input, becomes "3". This differs from adminTypeCodeOfWord, where unknown words become "4".
QString typeCode(const QString& word) {
    if (word == QStringLiteral("학생"))
        return QStringLiteral("2");
    if (word == QStringLiteral("교직원"))
        return QStringLiteral("1");
    return QStringLiteral("3");
}

// The disabled colours matter: create() disables two of these buttons while a request runs, and
// the style sheet replaces the native greyed look.
QPushButton* darkButton(const QString& text, const QString& icon, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setIcon(QIcon(vopaTintedSvg(icon, Qt::white, QSize(18, 18), 2.0)));
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#2C2731;color:white;border:none;border-radius:8px;"
                                    "padding:0 16px;font-size:14px;font-weight:600;}"
                                    "QPushButton:hover{background:#45404A;}"
                                    "QPushButton:disabled{background:#8A868E;color:#E0E0E0;}"));
    return b;
}

} // namespace

// Builds a full User and lets toJson lay out the keys, so the record has the same form as other
// users and User::fromJson can read it back. Inputs go in as typed, without trimming or checking;
// only the type word is translated, so "학생" is sent as "2".
Json LayoutAdminManagerViewState::temporaryUserJson(const QDateTime& now) const {
    const QString groupcode = VOPA_INTERFACE_INSTANCE.currentGroup.groupCode;
    User u;
    u.resultcode = groupcode;
    u.message = QString();
    u.groupCode = groupcode;
    // Every temporary user carries the code "0" here, so this record cannot be told from another
    // by its user code.
    u.userCode = QStringLiteral("0");
    u.userName = nameController->text();
    u.usergrade = gradeController->text();
    u.userclass = classController->text();
    u.usernumber = numberController->text();
    u.userimage = file_url::imageUrl(u"userthumb", u"0");
    u.userimagebg = file_url::imageUrl(u"user_bg", u"0");
    u.userimagethumb = file_url::imageUrl(u"userthumb", u"0");
    u.userType = typeCode(typeController->text());
    u.userdept = deptController->text();
    u.userduty = dutyController->text();
    u.subject = subjectController->text();
    u.isnew = QString();
    u.userroomour = QString();
    u.del_yn = QStringLiteral("N");
    u.userinserttime = rosterRecordTime(now);
    u.usermodifytime = rosterRecordTime(VopaClock::instance().now());
    return u.toJson();
}

// Returns false without clearing an input when the request fails, so the user can press again with
// the same text. It also returns false when the state goes away during a wait.
QCoro::Task<bool> LayoutAdminManagerViewState::createTemporaryUser(bool continueMaking) {
    QPointer<LayoutAdminManagerViewState> self(this);
    const Json user = temporaryUserJson(VopaClock::instance().now());
    // The shared upload list is emptied first, so it holds this one user at most; it stays empty
    // when the record cannot be read back from its own JSON.
    userListUpload.clear();
    if (std::optional<User> record = User::fromJson(user))
        userListUpload.append(std::make_shared<User>(*record));
    // The request takes a list, so the single user is wrapped in an array.
    const QString body = QString::fromStdString(Json::array({user}).dump(-1, ' ', false));
    ++m_pendingRequests;
    const std::optional<qint64> recorded = co_await record_Temporary_Users(body);
    if (!self)
        co_return false;
    --m_pendingRequests;
    if (!recorded)
        co_return false;
    // Must finish before the rows are rebuilt: setGridRows works from the page's data, which lacks
    // the new user until the reload is done.
    co_await infomation_update();
    if (!self)
        co_return false;
    if (mounted) {
        memberRows = setGridRows(0, true);
        redraw();
    }
    // When making several users, type, department, subject and grade are emptied, while name,
    // duty, class and number keep their text for the next one.
    if (continueMaking) {
        for (VopaTextController* c : {typeController, deptController, subjectController, gradeController})
            c->setText(QString());
    } else {
        for (VopaTextController* c : {nameController, typeController, deptController, dutyController, subjectController,
                                      gradeController, classController, numberController})
            c->setText(QString());
    }
    co_return true;
}

// Builds the form around controllers that belong to the state, so typed text is not lost when the
// dialog closes. The result code is 1 after a finished "만들기" and 0 for each other way of closing
// in this class.
AdminPersonAddDialog::AdminPersonAddDialog(LayoutAdminManagerViewState* state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("adminPersonAddDialog"));
    setModal(true);
    setWindowTitle(QStringLiteral("사용자 추가"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 20);
    v->setSpacing(14);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("사용자 추가"), this);
    title->setObjectName(QStringLiteral("adminPersonAddTitle"));
    title->setFont(vopaFont(20, 700));
    top->addWidget(title);
    top->addStretch(1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("adminPersonAddClose"));
    m_close->setAccessibleName(QStringLiteral("닫기"));
    m_close->setFixedSize(28, 28);
    m_close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::white, QSize(14, 14), 2.0)));
    m_close->setIconSize(QSize(14, 14));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton{background:#2C2731;border:none;border-radius:14px;}"));
    connect(m_close, &QPushButton::clicked, this, [this] { done(0); });
    top->addWidget(m_close);
    v->addLayout(top);

    // One line of the form. Choices without a value make a plain input; a list, even an empty one,
    // turns on the selection. The labels and hints are UTF-8 literals and must be read with
    // fromUtf8.
    struct Row {
        const char* label;
        VopaTextController* controller;
        std::optional<QStringList> choices;
        const char* hint;
    };
    // The choice lists are copied now, so a reload while the dialog is open does not change what
    // it offers. The leading empty entry for the grade lets the user go back to no grade.
    const QList<Row> rows = {
        {"이름:", state->nameController, std::nullopt, ""},
        {"유형:", state->typeController, state->userTypeNames, "유형(기본유형: 교직원, 학생, 일반) 입력 또는 선택"},
        {"부서명:", state->deptController, state->deptNames, "부서명 입력 또는 선택(우리의 방 목록이 표시)"},
        {"업무:", state->dutyController, std::nullopt, ""},
        {"과목:", state->subjectController, state->subjectNames, "과목 입력 또는 선택"},
        {"학년:", state->gradeController, QStringList{QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, ""},
        {"반:", state->classController, std::nullopt, ""},
        {"번호:", state->numberController, std::nullopt, ""},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows.at(i);
        auto* label = new QLabel(QString::fromUtf8(r.label), this);
        label->setFont(vopaFont(14, 500));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, i, 0);
        VopaSeletableInputFieldWidget::Options options;
        options.hint = QString::fromUtf8(r.hint);
        options.itemList = r.choices;
        options.useListFlag = r.choices.has_value();
        auto* field = new VopaSeletableInputFieldWidget(r.controller, options, this);
        // The object name follows the row's position, from adminPersonAddInput0 for the name to
        // adminPersonAddInput7 for the number; reordering the rows renames the inputs.
        field->setObjectName(QStringLiteral("adminPersonAddInput%1").arg(i));
        grid->addWidget(field, i, 1);
        m_inputs << field;
    }
    v->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_upload = darkButton(QStringLiteral("일괄 등록/변경"), QStringLiteral(":/icons/upload_file.svg"),
                          QStringLiteral("adminPersonAddUpload"), this);
    m_continue = darkButton(QStringLiteral("계속 만들기"), QStringLiteral(":/icons/group_add.svg"),
                            QStringLiteral("adminPersonAddContinue"), this);
    m_make = darkButton(QStringLiteral("만들기"), QStringLiteral(":/icons/person_add.svg"),
                        QStringLiteral("adminPersonAddMake"), this);
    buttons->addWidget(m_upload);
    buttons->addStretch(1);
    buttons->addWidget(m_continue);
    buttons->addWidget(m_make);
    v->addSpacing(6);
    v->addLayout(buttons);

    connect(m_upload, &QPushButton::clicked, this, [this] {
        // The state pointer is copied before done(0), because nothing of this dialog should be
        // touched once it has closed. Closing first also keeps this modal dialog from blocking the
        // upload dialog.
        QPointer<LayoutAdminManagerViewState> s = m_state;
        done(0);
        if (s && s->showUploadFileDialog)
            s->showUploadFileDialog();
    });
    connect(m_continue, &QPushButton::clicked, this, [this] { create(true); });
    connect(m_make, &QPushButton::clicked, this, [this] { create(false); });
    // The first row is the name, so typing can start there at once; moving another row to the top
    // moves the initial focus with it.
    m_inputs.first()->textInput()->setFocus();
}

// Without this, QDialog would reject on the Escape press and let Enter click an auto-default
// button, which could send a half-filled form. Keys that the focused input has already accepted do
// not arrive here.
void AdminPersonAddDialog::keyPressEvent(QKeyEvent* event) {
    // Escape acts on release; Enter presses nothing by default.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AdminPersonAddDialog::keyReleaseEvent(QKeyEvent* event) {
    // Holding a key down also produces repeated release events; skipping them means that only the
    // real release closes the dialog.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        done(0);
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// Only the two make buttons are locked, so the dialog can still be closed during the request. The
// request then runs on and the user is still made, but no message follows.
void AdminPersonAddDialog::create(bool continueMaking) {
    if (!m_state)
        return;
    // One request at a time, so a second press makes no second user.
    m_make->setEnabled(false);
    m_continue->setEnabled(false);
    // The pointers are parameters and not captures: the lambda object is destroyed at the end of
    // this statement, while parameters are copied into the coroutine's frame and outlast the
    // waits. As QPointers they turn null when their object is deleted.
    [](QPointer<AdminPersonAddDialog> self, QPointer<LayoutAdminManagerViewState> state,
       bool continueMaking) -> QCoro::Task<void> {
        const bool made = co_await state->createTemporaryUser(continueMaking);
        if (!self)
            co_return;
        // Unlocked before the result is looked at, so each path below, including the early
        // returns, leaves a dialog that can be used again.
        self->m_make->setEnabled(true);
        self->m_continue->setEnabled(true);
        if (!self->isVisible())
            co_return;
        const QString title = getLocalizedLabel(QStringLiteral("notification"));
        const QStringList ok{getLocalizedLabel(QStringLiteral("ok"))};
        if (!made) {
            co_await vopaShowAlert(self.data(), title,
                                   QStringLiteral("사용자를 만들지 못했습니다. 입력한 내용은 그대로 있습니다. 잠시 후 다시 시도하세요."),
                                   ok);
            co_return;
        }
        // The inputs have been prepared by the state by now, so the dialog just stays open for the
        // next user without a notice.
        if (continueMaking)
            co_return;
        co_await vopaShowAlert(
            self.data(), title,
            QStringLiteral("새로 만든 사용자 임시 정보는 '우리의 방'에 배정되지 않아 '전체 구성원' 탭(우리의 방 목록에서 "
                           "'전체' 더블클릭)에서 확인할 수 있습니다.\n 등록 일 또는 수정일 칼럼으로 정렬하시면 보다 쉽게 "
                           "확인할 수 있습니다."),
            ok);
        // Tested again because the dialog may have been deleted while the notice was open. Closing
        // waits for the notice, as the dialog is its parent.
        if (self)
            self->done(1);
    }(this, m_state, continueMaking);
}
