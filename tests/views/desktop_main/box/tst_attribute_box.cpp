/*
 * Exercises the attribute editor and the panel that holds it on live widgets. Most cases build an
 * Editor, which loads item maps into a store of its own and refreshes the box through a queued
 * connection; a case therefore acts, lets settle() run the event loop, and then reads the record,
 * its child items and the undo buffer. Questions are answered through answerAlert after the action
 * that raises them. The directory and the picker are installed once for the process and shared by
 * the cases, so init and cleanup reset the picker around each one.
 */
#include "support/alert_answers.h"
#include "support/vopa_test.h"

#include "views/desktop_main/box/box_item_maps.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_number_selector.h"
#include "library_widgets/lib_vopa_colors.h"
#include "models/model_user.h"
#include "views/desktop_main/box/attribute_box.h"
#include "views/desktop_main/box/box_attribute_screen.h"
#include "views/desktop_main/box/box_document_side_panels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The attribute editor of one item over a store of its own, driven through its fields, buttons and
// dialogs; the approver rows complete through the recording picker.
// Json converts to every type, which Qt Test's comparisons do not take: compared as their texts.
#define QCOMPARE_JSON(actual, ...) QCOMPARE(box_item_maps::js(actual), box_item_maps::js(__VA_ARGS__))

namespace {

using namespace box_item_maps;

// Picks arrive as group and user code joined, such as "1810_57"; a code from another group is
// ignored by the editor.
const QString kGroup = QStringLiteral("1810");

// Names go through fromUtf8 because they are Korean; the codes are plain ASCII.
UserPtr member(const char* code, const char* name, const char* type = "1") {
    auto u = std::make_shared<User>();
    u->groupCode = kGroup;
    u->userCode = QLatin1String(code);
    u->userName = QString::fromUtf8(name);
    u->userType = QLatin1String(type);
    return u;
}

// The signed-in teacher 4400 of group 1810 and a few of its members.
class Directory : public VopaUserDirectory {
public:
    // The signed-in user is a copy, separate from the pool's record for the same code 4400, so
    // changing one does not change the other.
    Directory() {
        me = *member("4400", "김교사");
        pool = {member("4400", "김교사"), member("57", "박민수"), member("58", "이서연")};
    }
    const User& signedInUser() const override { return me; }
    // Both codes must match. A miss, for instance for "UNDEFINED", gives a fresh placeholder
    // record and not null, so the caller can always read a name from it.
    UserPtr pickUserFromPool(const QString& groupcode, const QString& usercode, bool) const override {
        for (const UserPtr& u : pool)
            if (u->groupCode == groupcode && u->userCode == usercode)
                return u;
        return std::make_shared<User>(User::placeholder());
    }
    const GroupMain* userGroup(const QString&) const override { return nullptr; }
    User me;
    UserList pool;
};

// The position grows with the index, so items do not overlap: index 2 gets 120 and 220, and the
// step of 60 is more than the height of 48. Without a name the one from itemMap stays, which for
// index 1 is "항목1".
Json item(int index, const char* type, int page = 1, int parent = -1, const char* name = nullptr) {
    Json m = itemMap(index, type, 100 + 10 * index, 100 + 60 * index, 200, 48, parent);
    m["pageindex"] = page;
    if (name)
        m["name"] = name;
    return m;
}

// Each entry gets the same value: false suits list and radio entries, while format entries are
// built with an empty string.
Json entriesOf(std::initializer_list<const char*> names, const Json& value = false) {
    Json list = Json::array();
    for (const char* n : names)
        list.push_back(Json{{"name", n}, {"value", value}});
    return list;
}

// One store, the item maps loaded as an opened document, and the editor of one of them in the
// properties column; the editor follows the store's notices as the panel makes it do.
struct Editor {
    // The store is declared before the column because members are destroyed in reverse: the
    // column, which owns the box as its child, goes first, while the store the box works on still
    // exists.
    BOX_INTERFACE_PROVIDER store;
    QWidget column;
    AttributeBox* box = nullptr;

    explicit Editor(const Json& maps, int index = 0) {
        // The pointer stays off the card unless a case moves it there: a hover moves the item focus.
        QCursor::setPos(QPoint(-4000, -4000));
        // Loading records the step LOADS_BOX_DATA, so the undo buffer never starts empty: a case
        // that expects 2 steps means one of its own. It comes before the connection below, so the
        // box is first built from finished data.
        store.loadBoxData(1, maps, true);
        column.resize(kBoxSidePanelWidth, 400);
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(1, 1, 1, 1);
        box = new AttributeBox(store.boxes[index], &column, &store);
        layout->addWidget(box);
        layout->addStretch(1);
        // On the next turn of the event loop, as the panel does.
        QObject::connect(
            &store, &BOX_INTERFACE_PROVIDER::changed, box,
            [this, index] {
                // The notice is queued, so the list may have become shorter by the time it
                // arrives. The record is looked up again by its index, since the store may hold
                // another object there by then.
                if (index < store.boxes.size())
                    box->setData(store.boxes[index]);
            },
            Qt::QueuedConnection);
        column.show();
        settle();
    }
    // Runs before the members are destroyed, so queued notices and pending deletions are delivered
    // while the box and store are still there.
    ~Editor() { settle(); }
    void settle() {
        // One event may post the next, such as a notice that rebuilds rows, so several turns are
        // run. Deferred deletions are sent by hand because processEvents alone does not promise to
        // carry them out here.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // value() gives a null pointer for an index outside the list, where operator[] would assert.
    MovableBoxDataPtr at(int index) const { return store.boxes.value(index); }
    QList<MovableBoxDataPtr> children(int index) const { return store.getChildrens(index); }
    // Oldest step first, so last() is the most recent one and size() includes the loading step.
    QStringList undoKinds() const {
        QStringList out;
        for (const BoxUndoObject& step : store.undoBuffer)
            out.append(step.kind);
        return out;
    }
    void choose(QComboBox* combo, const QString& word) {
        const int i = combo->findText(word);
        QVERIFY2(i >= 0, qPrintable(word));
        combo->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so it is emitted by hand. It also goes out when the word was already current, which the
        // radio case needs to choose "radio" twice.
        emit combo->activated(i);
        settle();
    }
    // Gives null both when the row is missing and when the row has no such button; cases use this
    // to check that a button is absent.
    QAbstractButton* button(const QString& row, const char* which) const {
        QWidget* r = box->row(row);
        return r ? r->findChild<QAbstractButton*>(QLatin1String(which)) : nullptr;
    }
    void click(QAbstractButton* b) {
        QVERIFY(b);
        b->click();
        settle();
    }
    QWidget* nameBox(const QString& row) const {
        QWidget* r = box->row(row);
        return r ? r->findChild<QWidget*>(QStringLiteral("userNameBox")) : nullptr;
    }
    QString rowLabel(const QString& row) const {
        QWidget* r = box->row(row);
        QLabel* l = r ? r->findChild<QLabel*>(QStringLiteral("userName")) : nullptr;
        return l ? l->text() : QString();
    }
    void press(QWidget* w, Qt::MouseButton button) {
        QVERIFY(w);
        // A real mouse event at the centre is used because these are plain widgets without a
        // click(), and because the right button has a meaning of its own.
        QTest::mouseClick(w, button, Qt::NoModifier, w->rect().center());
        settle();
    }
    void focusOut(QWidget* w) {
        // The event is sent straight to the widget, so the result does not depend on the window
        // system having given it the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &out);
        settle();
    }
};

// Returns the dialog's text, so a single comparison both answers the question and checks its
// wording. The extra turns let the code that waited for the answer finish.
QString answerAlert(const QString& label) {
    const QString text = vopa_test::answerAlert(label);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return text;
}

// Looked up at each call, after initTestCase has set the locale, so that the label is in the
// language the dialogs use.
QString ok() { return getLocalizedLabel(QStringLiteral("ok")); }
QString no() { return getLocalizedLabel(QStringLiteral("no")); }

QStringList names(const QList<MovableBoxDataPtr>& records) {
    QStringList out;
    for (const MovableBoxDataPtr& r : records)
        out.append(r->name);
    return out;
}

// Builds what a completed picker hands over: report({"1810_57"}) gives {"usercodes": ["1810_57"]}.
Json report(std::initializer_list<const char*> codes) {
    Json list = Json::array();
    for (const char* c : codes)
        list.push_back(c);
    return Json{{"usercodes", list}};
}

} // namespace

// Qt Test calls initTestCase once before the cases and cleanupTestCase once after them, while init
// and cleanup run around each case and, for a case with a table, around each of its rows.
class TestAttributeBox : public QObject {
    Q_OBJECT
    Directory directory;
    AttributeBoxFakeUserPicker picker;

private slots:
    void initTestCase() {
        // The cases compare placeholders and dialog texts with their Korean wording, so the
        // language has to be fixed before widgets are made.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // The central state installs itself as the directory when it is made (the friend sheet makes
        // it): made first, so the test's directory stays.
        (void)VOPA_INTERFACE_INSTANCE;
        VopaUserDirectory::install(&directory);
        AttributeBoxUserPicker::install(&picker);
    }
    void cleanupTestCase() {
        // Both installed objects are members of this test object, so they are taken out before it
        // is destroyed and leaves dangling pointers.
        AttributeBoxUserPicker::install(nullptr);
        VopaUserDirectory::install(nullptr);
    }
    // The record of opened pickers is emptied so that the counts in a case start from zero.
    void init() { picker.opened.clear(); }
    void cleanup() {
        // No picker may stay open past a case: its wait would outlive the editor.
        if (picker.isOpen()) {
            picker.finish(std::nullopt);
            // finish() does not end the wait at once; the event loop has to run until the picker
            // reports that it is closed.
            QVERIFY(vopa_test::waitUntil([this] { return !picker.isOpen(); }));
        }
    }

    // ---- the card

    void nameFieldWritesBackWithItsUndoStep() {
        Editor e(Json::array({item(0, "text", 1, -1, "")}));
        QCOMPARE(e.box->nameField()->placeholderText(), QStringLiteral("제목"));
        e.box->nameField()->setFocus();
        typeText(e.box->nameField(), QStringLiteral("제목"));
        e.settle();
        QCOMPARE(e.at(0)->name, QStringLiteral("제목"));
        // The label's own text is shown grey, any other name black.
        QVERIFY(e.box->nameField()->styleSheet().contains(QStringLiteral("#9E9E9E")));
        // Typing changes the record at once but records no step; the step comes with the Return
        // key further down and holds the whole new name.
        QCOMPARE(e.undoKinds(), QStringList{QStringLiteral("LOADS_BOX_DATA")});
        typeText(e.box->nameField(), QStringLiteral("란"));
        QTest::keyClick(e.box->nameField(), Qt::Key_Return);
        e.settle();
        QCOMPARE(e.at(0)->name, QStringLiteral("제목란"));
        QVERIFY(e.box->nameField()->styleSheet().contains(QStringLiteral("black")));
        QCOMPARE(e.undoKinds().last(), QStringLiteral("ATTRIBUTE_CHANGED_INPUT_ITEM"));
        QCOMPARE_JSON(e.store.undoBuffer.last().snapshotMaps()[0]["name"], Json("제목란"));
    }

    void swatchDoubleClickRecolours() {
        Editor e(Json::array({item(0, "text")}));
        // The colour is copied by value, since a reference into the record would change with it
        // and the comparison would prove nothing.
        const QColor before = e.at(0)->color;
        QTest::mouseDClick(e.box->swatch(), Qt::LeftButton);
        e.settle();
        QVERIFY(e.at(0)->color != before);
        QCOMPARE(e.undoKinds().last(), QStringLiteral("COLOR_CHANGED_INPUT_ITEM"));
    }

    void approvalOnPageTwoAndBackToText() {
        Editor e(Json::array({item(0, "text"), item(1, "text", 2, -1, "")}), 1);
        // Becoming an approval item does several things at once: it gives the item its name and
        // one unset approver code, and adds a signature child of 36 by 36 on the item's own page,
        // here page 2. All of it counts as one undo step.
        e.choose(e.box->typeChooser(), QStringLiteral("approval"));
        MovableBoxDataPtr a = e.at(1);
        QCOMPARE(a->type, QStringLiteral("approval"));
        QCOMPARE(a->name, QStringLiteral("결재 시퀀스"));
        QCOMPARE_JSON(*a->targetusercodes, Json::array({"UNDEFINED"}));
        const QList<MovableBoxDataPtr> signatureSlots = e.children(1);
        QCOMPARE(signatureSlots.size(), 1);
        QCOMPARE(signatureSlots[0]->type, QStringLiteral("signature"));
        QCOMPARE(signatureSlots[0]->pageindex, 2);
        QCOMPARE(signatureSlots[0]->width, 36.0);
        QCOMPARE(signatureSlots[0]->height, 36.0);
        QCOMPARE(e.undoKinds(), (QStringList{QStringLiteral("LOADS_BOX_DATA"), QStringLiteral("ATTRIBUTE_CHANGED_INPUT_ITEM")}));
        // One approver row and one reference row, each with an add button alone.
        QCOMPARE(e.rowLabel(QStringLiteral("approverRow0")), QStringLiteral("결재대상 등록"));
        QCOMPARE(e.rowLabel(QStringLiteral("referenceRow0")), QStringLiteral("참조"));
        // The add and remove buttons share the object name "secondButton"; the property "adds"
        // tells which of the two a row has.
        QVERIFY(e.button(QStringLiteral("approverRow0"), "secondButton")->property("adds").toBool());
        QVERIFY(!e.button(QStringLiteral("approverRow0"), "firstButton"));

        // Going back removes the signature child and empties the name, yet the approver code list
        // stays as it was.
        e.choose(e.box->typeChooser(), QStringLiteral("text"));
        a = e.at(1);
        QCOMPARE(a->type, QStringLiteral("text"));
        QCOMPARE(a->name, QString());
        QVERIFY(e.children(1).isEmpty());
        QCOMPARE(e.store.boxes.size(), 2);
        QCOMPARE_JSON(*a->targetusercodes, Json::array({"UNDEFINED"}));
        QCOMPARE(e.undoKinds().size(), 3);
    }

    void secondApprovalIsRefused() {
        Editor e(Json::array({item(0, "approval", 1, -1, "결재"), item(1, "text", 2, -1, "")}), 1);
        // Kept as a full snapshot to show that the refusal leaves the latest undo step untouched,
        // not just the number of steps.
        const Json before = e.store.undoBuffer.last().snapshotMaps();
        const int steps = int(e.store.undoBuffer.size());
        e.choose(e.box->typeChooser(), QStringLiteral("approval"));
        QCOMPARE(answerAlert(ok()), QStringLiteral("결재 시퀀스는 하나만 추가할 수 있습니다."));
        e.settle();
        QCOMPARE(e.at(1)->type, QStringLiteral("text"));
        QCOMPARE(e.at(1)->name, QString());
        QVERIFY(e.at(1)->targetusercodes->empty());
        QCOMPARE(e.store.boxes.size(), 2);
        QCOMPARE(int(e.store.undoBuffer.size()), steps);
        QCOMPARE_JSON(e.store.undoBuffer.last().snapshotMaps(), before);
        // The chooser was already showing "approval" when the question came, so it has to be set
        // back to the type the record still has.
        QCOMPARE(e.box->typeChooser()->currentText(), QStringLiteral("text"));
    }

    void radioGetsEntriesAndChildren_data() {
        QTest::addColumn<Json>("entries");
        QTest::addColumn<int>("children");
        QTest::addColumn<int>("expected");
        // Without entries the editor makes one blank entry and one child for it. In the second row
        // three entries meet one child, so two children are added.
        QTest::newRow("no entries") << Json::array() << 0 << 1;
        QTest::newRow("three entries, one child") << entriesOf({"가", "나", "다"}) << 1 << 3;
    }
    void radioGetsEntriesAndChildren() {
        QFETCH(Json, entries);
        QFETCH(int, children);
        QFETCH(int, expected);
        // Choosing "radio" again on a radio item with fewer children than entries completes them.
        Json maps = Json::array({item(0, children ? "radio" : "text")});
        maps[0]["radioitems"] = entries;
        // The children are given the size that the editor uses for new ones, so the check below
        // can treat old and new alike.
        for (int c = 0; c < children; ++c) {
            maps.push_back(item(1 + c, "checkbox", 1, 0));
            maps.back()["width"] = 36.0;
            maps.back()["height"] = 36.0;
        }
        Editor e(maps);
        e.choose(e.box->typeChooser(), QStringLiteral("radio"));
        QCOMPARE(int(e.at(0)->radioitems->size()), expected);
        if (entries.empty())
            QCOMPARE_JSON((*e.at(0)->radioitems)[0], (Json{{"name", ""}, {"value", false}}));
        const QList<MovableBoxDataPtr> kids = e.children(0);
        QCOMPARE(kids.size(), expected);
        for (const MovableBoxDataPtr& k : kids) {
            QCOMPARE(k->type, QStringLiteral("checkbox"));
            QCOMPARE(k->width, 36.0);
            QCOMPARE(k->height, 36.0);
        }
        // There is one text field for each entry, so the number of fields follows the completed
        // entries.
        QCOMPARE(int(e.box->entryControllers().size()), expected);
    }

    void checkboxWithNothingSelectedTakesItsSize_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("width");
        // A checkbox shrinks to 36 wide; a date keeps the 200 that item() gives.
        QTest::newRow("checkbox") << QStringLiteral("checkbox") << 36.0;
        QTest::newRow("date") << QStringLiteral("date") << 200.0;
    }
    void checkboxWithNothingSelectedTakesItsSize() {
        QFETCH(QString, type);
        QFETCH(double, width);
        Editor e(Json::array({item(0, "text")}));
        e.choose(e.box->typeChooser(), type);
        QCOMPARE(e.at(0)->type, type);
        QCOMPARE(e.at(0)->width, width);
    }

    void typeQuestionReachesTheSelection_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("otherType");
        QTest::newRow("yes") << ok() << QStringLiteral("date");
        QTest::newRow("no") << no() << QStringLiteral("text");
    }
    void typeQuestionReachesTheSelection() {
        QFETCH(QString, answer);
        QFETCH(QString, otherType);
        Editor e(Json::array({item(0, "text"), item(1, "text")}));
        // Both items are selected, the edited one included, so there is another item that the
        // question can be about.
        e.store.addSelection(0);
        e.store.addSelection(1);
        e.settle();
        const int steps = int(e.store.undoBuffer.size());
        e.choose(e.box->typeChooser(), QStringLiteral("date"));
        // While the question is open no step is recorded, although the choice has been made.
        QCOMPARE(int(e.store.undoBuffer.size()), steps);
        QCOMPARE(answerAlert(answer), QStringLiteral("선택된 입력 아이템에 변경사항 적용할까요?"));
        // One step is recorded with either answer, because the edited item changes type in both
        // cases; the answer decides only about the other item.
        QVERIFY(vopa_test::waitUntil([&] { return int(e.store.undoBuffer.size()) == steps + 1; }));
        QCOMPARE(e.at(0)->type, QStringLiteral("date"));
        QCOMPARE(e.at(1)->type, otherType);
        // The step is recorded once the dialog is closed.
        QCOMPARE_JSON(e.store.undoBuffer.last().snapshotMaps()[1]["type"], Json(otherType.toStdString()));
    }

    // ---- rules A, B and C

    void requiredFlagReachesTheSelectionFontScaleDoesNot() {
        // Item 0 is the one being edited and is not selected; items 1 and 2 are. The flag spreads
        // to them all the same, while the font scale does not.
        Editor e(Json::array({item(0, "text"), item(1, "text"), item(2, "number")}));
        e.store.addSelection(1);
        e.store.addSelection(2);
        e.settle();
        e.click(e.box->necessityBox());
        for (int i = 0; i < 3; ++i)
            QVERIFY2(e.at(i)->bnecessity, qPrintable(QString::number(i)));
        QCOMPARE(e.undoKinds().last(), QStringLiteral("ATTRIBUTE_CHANGED_INPUT_ITEM"));
        QCOMPARE_JSON(e.store.undoBuffer.last().snapshotMaps()[2]["bnecessity"], Json(true));
        // One press on plus adds 0.05, so 1.0 becomes 1.05 for the edited item alone.
        e.click(e.box->fontScaleSelector()->findChild<QPushButton*>(QStringLiteral("numberSelectorPlus")));
        QCOMPARE(e.at(0)->fontscale, 1.05);
        QCOMPARE(e.at(1)->fontscale, 1.0);
        QCOMPARE(e.at(2)->fontscale, 1.0);
        QVERIFY(!e.store.workSpaceOn());
    }

    void fontScaleStepHoldsTheOthersOldValue() {
        // Here the edited item belongs to the selection, and that is what lets the font scale
        // reach the other items.
        Editor e(Json::array({item(0, "text"), item(1, "text"), item(2, "list")}));
        for (int i : {0, 1, 2})
            e.store.addSelection(i);
        e.settle();
        const int steps = int(e.store.undoBuffer.size());
        e.click(e.box->fontScaleSelector()->findChild<QPushButton*>(QStringLiteral("numberSelectorPlus")));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(e.at(i)->fontscale, 1.05);
        QCOMPARE(int(e.store.undoBuffer.size()), steps + 1);
        // The step holds the new 1.05 for the edited item but still 1.0 for the other two,
        // although the records themselves already have 1.05.
        const Json step = e.store.undoBuffer.last().snapshotMaps();
        QCOMPARE_JSON(step[0]["fontscale"], Json(1.05));
        QCOMPARE_JSON(step[1]["fontscale"], Json(1.0));
        QCOMPARE_JSON(step[2]["fontscale"], Json(1.0));
        QCOMPARE(NumberSelectorValue::format(e.box->fontScaleSelector()->value()), QStringLiteral("1.05"));
    }

    void alignmentReachesTheSelection() {
        Editor e(Json::array({item(0, "text"), item(1, "number")}));
        // Only the other item is selected; like the required flag, alignment spreads even when the
        // edited item is not part of the selection.
        e.store.addSelection(1);
        e.settle();
        e.choose(e.box->alignChooser(), QStringLiteral("TOP_LEFT"));
        QCOMPARE(e.at(0)->align, QStringLiteral("TOP_LEFT"));
        QCOMPARE(e.at(1)->align, QStringLiteral("TOP_LEFT"));
        QCOMPARE_JSON(e.store.undoBuffer.last().snapshotMaps()[1]["align"], Json("TOP_LEFT"));
    }

    void inputLimitReachesSelectedTextItems_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("otherText");
        QTest::newRow("yes") << ok() << 7;
        QTest::newRow("no") << no() << -1;
    }
    void inputLimitReachesSelectedTextItems() {
        QFETCH(QString, answer);
        QFETCH(int, otherText);
        // The third item is a group, there to show that a yes reaches text items and passes over
        // other types.
        Editor e(Json::array({item(0, "text"), item(1, "text"), item(2, "group")}));
        for (int i : {0, 1, 2})
            e.store.addSelection(i);
        e.settle();
        QLineEdit* limit = e.box->limitField();
        QVERIFY(limit);
        limit->setFocus();
        QTest::keyClick(limit, Qt::Key_7);
        // The edited item takes the limit with each key; Return only raises the question about the
        // other items.
        QCOMPARE(e.at(0)->limitcount, 7);
        const int steps = int(e.store.undoBuffer.size());
        QTest::keyClick(limit, Qt::Key_Return);
        QCOMPARE(answerAlert(answer), QStringLiteral("선택된 입력 아이템에 변경사항 적용할까요?"));
        QVERIFY(vopa_test::waitUntil([&] { return e.at(1)->limitcount == otherText; }));
        e.settle();
        QCOMPARE(e.at(1)->limitcount, otherText);
        // Only text items take the limit.
        QCOMPARE(e.at(2)->limitcount, -1);
        // The limit records no undo step, neither for the edited item nor for those reached by a
        // yes.
        QCOMPARE(int(e.store.undoBuffer.size()), steps);
    }

    void inputLimitField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("afterFocusLoss");
        // The text is cut at the first character that does not belong to a number, so the 3 after
        // the letter is lost too.
        QTest::newRow("12a3") << QStringLiteral("12a3") << QStringLiteral("12") << 12 << QStringLiteral("12");
        // A lone minus stays in the field so that a negative number can be typed, while the record
        // holds 0; the next build shows that 0.
        QTest::newRow("lone minus") << QStringLiteral("-") << QStringLiteral("-") << 0 << QStringLiteral("0");
        // A negative limit is stored as typed, but the next build shows it as an empty field, just
        // as for the initial -1.
        QTest::newRow("-5") << QStringLiteral("-5") << QStringLiteral("-5") << -5 << QString();
    }
    void inputLimitField() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        QFETCH(QString, afterFocusLoss);
        Editor e(Json::array({item(0, "text")}));
        QLineEdit* limit = e.box->limitField();
        QVERIFY(limit);
        QCOMPARE(limit->text(), QString());
        limit->setFocus();
        // As a paste arrives: the whole text in one edit.
        limit->insert(typed);
        QCOMPARE(limit->text(), shown);
        QCOMPARE(e.at(0)->limitcount, stored);
        e.focusOut(limit);
        QCOMPARE(e.at(0)->limitcount, stored);
        // As the field shows it from the next build on.
        e.box->build();
        QCOMPARE(limit->text(), afterFocusLoss);
        QVERIFY(!e.store.workSpaceOn());
    }

    // A build replaces text that disagrees with the record, so "x" gives way to 7. A lone minus
    // with a limit of -1 is left alone, so a refresh does not wipe a number that is being typed.
    void inputLimitFollowsTheRecord() {
        Editor e(Json::array({item(0, "text")}));
        QLineEdit* limit = e.box->limitField();
        limit->setText(QStringLiteral("x"));
        e.at(0)->limitcount = 7;
        e.box->build();
        QCOMPARE(limit->text(), QStringLiteral("7"));
        limit->setText(QStringLiteral("-"));
        e.at(0)->limitcount = -1;
        e.box->build();
        QCOMPARE(limit->text(), QStringLiteral("-"));
    }

    void hoverHighlightsTheItem() {
        Editor e(Json::array({item(0, "text"), item(1, "text")}));
        // The work space flag and the other item's focus are set first, so that the hover has
        // something to turn off.
        e.store.setWorkSpaceOn(true);
        e.store.boxes[1]->focus = true;
        // The event is built by hand because the pointer was parked far away from the card.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), e.box->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(e.box, &enter);
        e.settle();
        QVERIFY(e.at(0)->focus);
        QVERIFY(!e.at(1)->focus);
        QVERIFY(!e.store.workSpaceOn());
        QCOMPARE(e.box->borderColor(), QColor::fromRgba(0xFF6EA9E6));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(e.box, &leave);
        e.settle();
        QVERIFY(!e.at(0)->focus);
        QVERIFY(!e.at(1)->focus);
        // An alpha of 0 means that no border is visible once the pointer has left.
        QCOMPARE(e.box->borderColor().alpha(), 0);
        // Moving over the card while its item lacks the focus highlights it again.
        QHoverEvent move(QEvent::HoverMove, QPointF(8, 8), e.box->mapToGlobal(QPointF(8, 8)), QPointF(5, 5));
        QApplication::sendEvent(e.box, &move);
        e.settle();
        QVERIFY(e.at(0)->focus);
        e.store.addSelection(0);
        e.settle();
        // The item has both the focus and the selection here, so this also shows that the red of a
        // selected item wins over the blue of a focused one.
        QCOMPARE(e.box->borderColor(), QColor::fromRgba(0xFFFF0000));
    }

    // The limit field and the required box are present for this type, but a click on the box
    // changes neither the record nor the undo buffer, which still has just the loading step.
    void approvalForwardChecksDoNotReact() {
        Editor e(Json::array({item(0, "approval_forward")}));
        QVERIFY(e.box->limitField());
        QVERIFY(e.box->necessityBox());
        QTest::mouseClick(e.box->necessityBox(), Qt::LeftButton);
        e.settle();
        QVERIFY(!e.at(0)->bnecessity);
        QCOMPARE(e.undoKinds().size(), 1);
    }

    // ---- entries

    void typingIntoAnEmptyList() {
        Editor e(Json::array({item(0, "list")}));
        // An empty list still shows one row to type into, though the record has no entry yet.
        QCOMPARE(e.box->entryControllers().size(), 1);
        QLineEdit* field = e.box->entryControllers().first();
        QCOMPARE(field->placeholderText(), QStringLiteral("선택 항목"));
        QVERIFY(e.button(QStringLiteral("entryRow0"), "secondButton")->property("adds").toBool());
        QVERIFY(!e.button(QStringLiteral("entryRow0"), "firstButton"));
        field->setFocus();
        typeText(field, QStringLiteral("사"));
        // The first letter creates the entry in the record. The second letter changes that same
        // entry and does not append another.
        QCOMPARE_JSON(*e.at(0)->listitems, entriesOf({"사"}));
        typeText(field, QStringLiteral("과"));
        QCOMPARE_JSON(*e.at(0)->listitems, entriesOf({"사과"}));
        // Typing alone leaves the buffer at the loading step; Return adds the one step for the
        // whole word.
        QCOMPARE(e.undoKinds().size(), 1);
        QTest::keyClick(field, Qt::Key_Return);
        e.settle();
        QCOMPARE_JSON(*e.at(0)->listitems, entriesOf({"사과"}));
        QCOMPARE(e.undoKinds().size(), 2);
        QCOMPARE_JSON(e.store.undoBuffer.last().snapshotMaps()[0]["listitems"], entriesOf({"사과"}));
    }

    void editingAnEntryResetsItsValue() {
        Json maps = Json::array({item(0, "radio"), item(1, "checkbox", 1, 0)});
        // The entry starts as true, so the reset to false is visible. The listitems filled on the
        // next line belong to another type and must keep their true, since a radio item edits
        // radioitems.
        maps[0]["radioitems"] = entriesOf({"예"}, true);
        maps[0]["listitems"] = entriesOf({"남길것"}, true);
        Editor e(maps);
        QLineEdit* field = e.box->entryControllers().first();
        typeText(field, QStringLiteral("요"));
        QTest::keyClick(field, Qt::Key_Return);
        e.settle();
        QCOMPARE_JSON(*e.at(0)->radioitems, entriesOf({"예요"}));
        QCOMPARE_JSON(*e.at(0)->listitems, entriesOf({"남길것"}, true));
    }

    void addingToATwoEntryRadio() {
        // The item sits on page 2 to show that a new child takes the page of its parent and not
        // the first one.
        Json maps = Json::array({item(0, "radio", 2), item(1, "checkbox", 2, 0, "가"), item(2, "checkbox", 2, 0, "나")});
        maps[0]["radioitems"] = entriesOf({"가", "나"});
        Editor e(maps);
        // Two rows: the first with a remove button, the last with remove and add.
        QVERIFY(!e.button(QStringLiteral("entryRow0"), "secondButton")->property("adds").toBool());
        QVERIFY(e.button(QStringLiteral("entryRow1"), "firstButton"));
        // The last row's second button adds. It appends a blank entry and a matching checkbox
        // child together, and both count as one step.
        e.click(e.button(QStringLiteral("entryRow1"), "secondButton"));
        QCOMPARE_JSON(*e.at(0)->radioitems, (Json::array({Json{{"name", "가"}, {"value", false}}, Json{{"name", "나"}, {"value", false}},
                                                    Json{{"name", ""}, {"value", false}}})));
        const QList<MovableBoxDataPtr> kids = e.children(0);
        QCOMPARE(kids.size(), 3);
        QCOMPARE(kids[2]->type, QStringLiteral("checkbox"));
        QCOMPARE(kids[2]->pageindex, 2);
        QCOMPARE(kids[2]->width, 36.0);
        QCOMPARE(e.undoKinds().size(), 2);
        QCOMPARE(e.box->entryControllers().size(), 3);
    }

    void removingTheMiddleRadioEntry() {
        Json maps = Json::array({item(0, "radio"), item(1, "checkbox", 1, 0, "가"), item(2, "checkbox", 1, 0, "나"),
                                 item(3, "checkbox", 1, 0, "다")});
        maps[0]["radioitems"] = entriesOf({"가", "나", "다"});
        Editor e(maps);
        // In a row that is not the last, the second button removes. Entry and child are matched by
        // position, so removing entry 1 takes the child "나" with it.
        e.click(e.button(QStringLiteral("entryRow1"), "secondButton"));
        QCOMPARE_JSON(*e.at(0)->radioitems, entriesOf({"가", "다"}));
        QCOMPARE(names(e.children(0)), (QStringList{QStringLiteral("가"), QStringLiteral("다")}));
        QCOMPARE(e.undoKinds().size(), 2);
        QCOMPARE(e.box->entryControllers().size(), 2);
        // The field texts have to move up as well: the second field now shows what was the third
        // entry.
        QCOMPARE(e.box->entryControllers()[1]->text(), QStringLiteral("다"));
    }

    void composedFormatCodeAndItsRenumbering() {
        Json maps = Json::array({item(0, "format")});
        maps[0]["formatitems"] = entriesOf({"년", "월", "일"}, "");
        // This flag has the code composed from the entries: each named entry gives ${valueN}, its
        // name and a blank. The field is read-only meanwhile, since typed text would be replaced.
        maps[0]["isalterflag"] = true;
        Editor e(maps);
        QPlainTextEdit* code = e.box->formatCodeField();
        QVERIFY(code);
        QVERIFY(code->isReadOnly());
        QCOMPARE(code->toPlainText(), QStringLiteral("${value1}년 ${value2}월 ${value3}일 "));
        QCOMPARE(e.box->entryControllers()[0]->placeholderText(), QStringLiteral("항목 이름 01"));
        // Removing the second entry renumbers those after it, so the last one goes from ${value3}
        // to ${value2}.
        e.click(e.button(QStringLiteral("entryRow1"), "secondButton"));
        QCOMPARE(e.at(0)->formatcode, QStringLiteral("${value1}년 ${value2}일 "));
        QCOMPARE(e.box->formatCodeField()->toPlainText(), QStringLiteral("${value1}년 ${value2}일 "));
        QCOMPARE_JSON(e.store.undoBuffer.last().snapshotMaps()[0]["formatcode"], Json("${value1}년 ${value2}일 "));
        // An unnamed entry keeps its number.
        QCOMPARE(_AttributeBoxState::composeFormatCode(entriesOf({"A", "", "C"}, "")), QStringLiteral("${value1}A ${value3}C "));
        // An unnamed entry adds nothing, so a list with no names gives an empty code.
        QCOMPARE(_AttributeBoxState::composeFormatCode(entriesOf({""}, "")), QString());
        // Typing into an entry composes the code on the record at once.
        QLineEdit* first = e.box->entryControllers()[0];
        typeText(first, QStringLiteral("도"));
        QCOMPARE(e.at(0)->formatcode, QStringLiteral("${value1}년도 ${value2}일 "));
        QCOMPARE_JSON((*e.at(0)->formatitems)[0], (Json{{"name", "년도"}, {"value", ""}}));
    }

    // Without the flag the code belongs to the user: adding and removing entries leaves it alone,
    // even when the entries no longer match its numbers.
    void formatCodeStaysWhileNotComposed() {
        Json maps = Json::array({item(0, "format")});
        maps[0]["formatitems"] = entriesOf({"년", "월"}, "");
        maps[0]["formatcode"] = "${value1}-${value2}";
        Editor e(maps);
        QPlainTextEdit* code = e.box->formatCodeField();
        QVERIFY(!code->isReadOnly());
        e.click(e.button(QStringLiteral("entryRow1"), "secondButton"));
        QCOMPARE(e.at(0)->formatitems->size(), size_t(3));
        e.click(e.button(QStringLiteral("entryRow0"), "secondButton"));
        QCOMPARE_JSON(*e.at(0)->formatitems, (Json::array({Json{{"name", "월"}, {"value", ""}}, Json{{"name", ""}, {"value", ""}}})));
        QCOMPARE(e.at(0)->formatcode, QStringLiteral("${value1}-${value2}"));
        e.box->formatCodeField()->setFocus();
        // The cursor is put at the end so that the inserted mark lands after the existing text.
        e.box->formatCodeField()->moveCursor(QTextCursor::End);
        e.box->formatCodeField()->insertPlainText(QStringLiteral("!"));
        QCOMPARE(e.at(0)->formatcode, QStringLiteral("${value1}-${value2}!"));
        // Turning the composition on replaces the typed code.
        e.click(e.box->alterBox());
        QVERIFY(e.at(0)->isalterflag);
        // The entries are now "월" and a blank one, so only the first gives a part.
        QCOMPARE(e.at(0)->formatcode, QStringLiteral("${value1}월 "));
        QVERIFY(e.box->formatCodeField()->isReadOnly());
    }

    // ---- approvers and reference users

    void addingTwoApproversAndRemovingTheMiddle() {
        Json maps = Json::array({item(0, "approval", 1, -1, "결재"), item(1, "signature", 1, 0, "담임")});
        // One unset code goes with one signature child. The editor keeps codes and children in
        // step by position, so the starting maps have to agree.
        maps[0]["targetusercodes"] = Json::array({"UNDEFINED"});
        maps[1]["width"] = 36.0;
        maps[1]["height"] = 36.0;
        Editor e(maps);
        e.click(e.button(QStringLiteral("approverRow0"), "secondButton"));
        e.click(e.button(QStringLiteral("approverRow1"), "secondButton"));
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({"UNDEFINED", "UNDEFINED", "UNDEFINED"}));
        QList<MovableBoxDataPtr> signatureSlots = e.children(0);
        QCOMPARE(signatureSlots.size(), 3);
        for (const MovableBoxDataPtr& s : signatureSlots) {
            QCOMPARE(s->type, QStringLiteral("signature"));
            QCOMPARE(s->width, 36.0);
        }
        // The added children would look alike, so the third gets a name; after the removal the
        // names show that the middle one went.
        signatureSlots[2]->name = QStringLiteral("셋째");
        QCOMPARE(e.undoKinds().size(), 3);
        QVERIFY(e.box->row(QStringLiteral("approverRow2")));
        e.click(e.button(QStringLiteral("approverRow1"), "secondButton"));
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({"UNDEFINED", "UNDEFINED"}));
        QCOMPARE(names(e.children(0)), (QStringList{QStringLiteral("담임"), QStringLiteral("셋째")}));
        // One step for loading, two for the added rows and one for the removal; the name set
        // directly on the record adds none.
        QCOMPARE(e.undoKinds().size(), 4);
        QVERIFY(!e.box->row(QStringLiteral("approverRow2")));
    }

    void pickingTheSecondApprover() {
        Json maps = Json::array({item(0, "approval", 1, -1, "결재"), item(1, "signature", 1, 0), item(2, "signature", 1, 0)});
        maps[0]["targetusercodes"] = Json::array({"UNDEFINED", "UNDEFINED"});
        Editor e(maps);
        e.press(e.nameBox(QStringLiteral("approverRow1")), Qt::LeftButton);
        // The picker opens from the event loop, so the click returning does not mean it is there
        // yet.
        QVERIFY(vopa_test::waitUntil([&] { return picker.isOpen(); }));
        QCOMPARE(picker.opened.size(), 1);
        // This reference points into the list of opened pickers and must not be used after another
        // one is added, as the list may then move its elements.
        const AttributeBoxFakeUserPicker::Opened& o = picker.opened.first();
        QCOMPARE(o.title, QStringLiteral("결재대상 선택"));
        QVERIFY(o.singleSelection);
        QVERIFY(!o.hidesTitleBar);
        QVERIFY(o.reportOnCompleteOnly);
        QVERIFY(o.options.visible_title && o.options.visible_exit);
        // The exclusion is the approver list as it stands, with unset rows left in it.
        QCOMPARE(o.excludedUserCodes, (QStringList{QStringLiteral("UNDEFINED"), QStringLiteral("UNDEFINED")}));
        // A second tap while it is open does nothing.
        e.press(e.nameBox(QStringLiteral("approverRow0")), Qt::LeftButton);
        QCOMPARE(picker.opened.size(), 1);
        const int steps = int(e.store.undoBuffer.size());
        picker.finish(report({"1810_57"}));
        // The wait is for the editor's own flag, not the picker's: the editor handles the report
        // after the picker has finished, and only then is the record complete.
        QVERIFY(vopa_test::waitUntil([&] { return !e.box->state()->isPickerOpen; }));
        e.settle();
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({"UNDEFINED", "57"}));
        // The code goes to the signature child at the same position as the row; the other child
        // keeps "0", which stands for nobody assigned.
        QCOMPARE(e.children(0)[1]->targetuserid, QStringLiteral("57"));
        QCOMPARE(e.children(0)[0]->targetuserid, QStringLiteral("0"));
        QVERIFY(e.rowLabel(QStringLiteral("approverRow1")).contains(QStringLiteral("박민수")));
        // Picking a user records no undo step, unlike adding or removing a row.
        QCOMPARE(int(e.store.undoBuffer.size()), steps);

        // Another group's user changes nothing.
        e.press(e.nameBox(QStringLiteral("approverRow0")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return picker.isOpen(); }));
        QCOMPARE(picker.opened.last().excludedUserCodes, (QStringList{QStringLiteral("UNDEFINED"), QStringLiteral("57")}));
        picker.finish(report({"9999_58"}));
        QVERIFY(vopa_test::waitUntil([&] { return !e.box->state()->isPickerOpen; }));
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({"UNDEFINED", "57"}));
        QCOMPARE(e.children(0)[0]->targetuserid, QStringLiteral("0"));

        // A listed user is refused with the dialog.
        e.press(e.nameBox(QStringLiteral("approverRow0")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return picker.isOpen(); }));
        picker.finish(report({"1810_57"}));
        // User 57 already holds the second row, so the pick is turned down before the first row or
        // its child changes.
        QCOMPARE(answerAlert(ok()), QStringLiteral("이미 등록된 사용자입니다."));
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({"UNDEFINED", "57"}));
        QCOMPARE(e.children(0)[0]->targetuserid, QStringLiteral("0"));

        // Closed without a pick: nothing changes, and the picker may open again.
        e.press(e.nameBox(QStringLiteral("approverRow0")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return picker.isOpen(); }));
        picker.finish(std::nullopt);
        QVERIFY(vopa_test::waitUntil([&] { return !e.box->state()->isPickerOpen; }));
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({"UNDEFINED", "57"}));
        // Four openings: the pick, the other group, the listed user and the one closed without a
        // pick. The tap during the first does not count.
        QCOMPARE(picker.opened.size(), 4);
    }

    void clearingAnApproverRow_data() {
        QTest::addColumn<bool>("rightClick");
        QTest::newRow("right click") << true;
        QTest::newRow("cancel icon") << false;
    }
    // A right click on the name and the cancel icon must end the same: the row stays, its code
    // becomes "UNDEFINED", and its child goes back to "0". No step is recorded, and no picker
    // opens.
    void clearingAnApproverRow() {
        QFETCH(bool, rightClick);
        Json maps = Json::array({item(0, "approval", 1, -1, "결재"), item(1, "signature", 1, 0)});
        maps[0]["targetusercodes"] = Json::array({"57"});
        maps[1]["targetuserid"] = "57";
        Editor e(maps);
        QVERIFY(e.rowLabel(QStringLiteral("approverRow0")).contains(QStringLiteral("박민수")));
        if (rightClick)
            e.press(e.nameBox(QStringLiteral("approverRow0")), Qt::RightButton);
        else
            e.click(e.box->row(QStringLiteral("approverRow0"))->findChild<QAbstractButton*>(QStringLiteral("userCancel")));
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({"UNDEFINED"}));
        QCOMPARE(e.children(0)[0]->targetuserid, QStringLiteral("0"));
        QCOMPARE(e.rowLabel(QStringLiteral("approverRow0")), QStringLiteral("결재대상 등록"));
        QCOMPARE(e.undoKinds().size(), 1);
        QVERIFY(picker.opened.isEmpty());
    }

    void referenceUsers() {
        Json maps = Json::array({item(0, "approval", 1, -1, "결재"), item(1, "signature", 1, 0)});
        maps[0]["targetusercodes"] = Json::array({"57"});
        maps[1]["targetuserid"] = "57";
        Editor e(maps);
        // Several users may be chosen while no reference names one; more than the rows are all kept.
        e.press(e.nameBox(QStringLiteral("referenceRow0")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return picker.isOpen(); }));
        QCOMPARE(picker.opened.last().title, QStringLiteral("참조대상 선택"));
        QVERIFY(!picker.opened.last().singleSelection);
        // Only one row exists, yet two users are kept and a row is added for the second. The one
        // from group 9999 is dropped without a question.
        picker.finish(report({"1810_58", "9999_3", "1810_4400"}));
        QVERIFY(vopa_test::waitUntil([&] { return !e.box->state()->isPickerOpen; }));
        QCOMPARE_JSON(*e.at(0)->forwardsusercodes, Json::array({"58", "4400"}));
        QVERIFY(e.rowLabel(QStringLiteral("referenceRow1")).contains(QStringLiteral("김교사")));
        // A reference pick never touches the signatureSlots.
        QCOMPARE(e.children(0)[0]->targetuserid, QStringLiteral("57"));
        // Now one names a user: a single choice replaces the row.
        e.press(e.nameBox(QStringLiteral("referenceRow0")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return picker.isOpen(); }));
        QVERIFY(picker.opened.last().singleSelection);
        picker.finish(report({"1810_57"}));
        QVERIFY(vopa_test::waitUntil([&] { return !e.box->state()->isPickerOpen; }));
        // The single pick replaces row 0 alone. User 57 is also the approver, which does not stop
        // the choice: reference users are not checked against the approvers.
        QCOMPARE_JSON(*e.at(0)->forwardsusercodes, Json::array({"57", "4400"}));
        QCOMPARE(e.children(0)[0]->targetuserid, QStringLiteral("57"));
        // Adding and removing reference rows are undo steps.
        e.click(e.button(QStringLiteral("referenceRow1"), "secondButton"));
        QCOMPARE_JSON(*e.at(0)->forwardsusercodes, Json::array({"57", "4400", "UNDEFINED"}));
        e.click(e.button(QStringLiteral("referenceRow2"), "firstButton"));
        QCOMPARE_JSON(*e.at(0)->forwardsusercodes, Json::array({"57", "4400"}));
        // Loading, one added row and one removed row make three; the two picks add nothing.
        QCOMPARE(e.undoKinds().size(), 3);
        // Reference rows have no signature children, so the number of children stays at the one
        // approver.
        QCOMPARE(e.children(0).size(), 1);
    }

    void friendSheetIsTheDefaultPicker_data() {
        QTest::addColumn<bool>("complete");
        QTest::newRow("completed") << true;
        QTest::newRow("closed") << false;
    }
    void friendSheetIsTheDefaultPicker() {
        QFETCH(bool, complete);
        // With no picker installed the editor falls back to the real friend sheet, which is then
        // operated through its own methods.
        AttributeBoxUserPicker::install(nullptr);
        Json maps = Json::array({item(0, "approval", 1, -1, "결재"), item(1, "signature", 1, 0)});
        maps[0]["targetusercodes"] = Json::array({"UNDEFINED"});
        Editor e(maps);
        e.press(e.nameBox(QStringLiteral("approverRow0")), Qt::LeftButton);
        BoxShareToFriendView* sheet = nullptr;
        QVERIFY(vopa_test::waitUntil([&] {
            // The sheet is opened in a window of its own, so it is searched for among the
            // top-level widgets; the visibility check passes over one that is hidden.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = w->findChild<BoxShareToFriendView*>(); v && v->isVisible())
                    sheet = v;
            return sheet != nullptr;
        }));
        QVERIFY(e.box->state()->isPickerOpen);
        if (complete) {
            sheet->toggleRow(QStringLiteral("1810_57"));
            sheet->onConfirm();
        } else {
            sheet->onClose();
        }
        QVERIFY(vopa_test::waitUntil([&] { return !e.box->state()->isPickerOpen; }));
        e.settle();
        // Put back before the comparisons below, because they leave the function when they fail
        // and the later cases need the recording picker.
        AttributeBoxUserPicker::install(&picker);
        QCOMPARE_JSON(*e.at(0)->targetusercodes, Json::array({complete ? "57" : "UNDEFINED"}));
        QCOMPARE(e.children(0)[0]->targetuserid, complete ? QStringLiteral("57") : QStringLiteral("0"));
    }

    // ---- the properties of the edit window, showing the selected items

    void panelFollowsTheSelection() {
        BOX_INTERFACE_PROVIDER store;
        // The third item is on page 2 and the panel is made for page 1, so selecting both items
        // gives a single editor.
        store.loadBoxData(1, Json::array({item(0, "text"), item(1, "list"), item(2, "text", 2)}), true);
        store.setVisible_AttributeSelection(true);
        AttributeScreen panel(1, nullptr, &store);
        panel.resize(kBoxSidePanelWidth, 600);
        panel.show();
        QVERIFY(panel.editors().isEmpty());
        store.addSelection(1);
        store.addSelection(2);
        QVERIFY(vopa_test::waitUntil([&] { return panel.editors().size() == 1; }));
        AttributeBox* editor = panel.editors().first();
        QCOMPARE(editor->data()->index, 1);
        editor->nameField()->setFocus();
        typeText(editor->nameField(), QStringLiteral("가"));
        QCoreApplication::processEvents();
        // The same widget must still be there after typing: a panel that rebuilt its editors on
        // each change would take the focus away in the middle of a word.
        QCOMPARE(panel.editors().first(), editor);
        QCOMPARE(store.boxes[1]->name, QStringLiteral("항목1가"));
        store.clearSelection(QStringLiteral("test"));
        QVERIFY(vopa_test::waitUntil([&] { return panel.editors().isEmpty(); }));
        // The removed editor is deleted now, while the store it refers to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the look

    void renderCards() {
        struct Look {
            const char* name;
            Json maps;
            int picked = 0;
        };
        Json format = Json::array({item(0, "format", 1, -1, "날짜")});
        format[0]["formatitems"] = entriesOf({"년", "월", "일"}, "");
        format[0]["isalterflag"] = true;
        Json list = Json::array({item(0, "list", 1, -1, "학년")});
        list[0]["listitems"] = entriesOf({"1학년", "2학년", "3학년"});
        Json radio = Json::array({item(0, "radio", 1, -1, "참가 여부"), item(1, "checkbox", 1, 0), item(2, "checkbox", 1, 0)});
        radio[0]["radioitems"] = entriesOf({"참가", "불참"});
        Json approval = Json::array({item(0, "approval", 1, -1, "결재 시퀀스"), item(1, "signature", 1, 0),
                                     item(2, "signature", 1, 0)});
        approval[0]["targetusercodes"] = Json::array({"57", "UNDEFINED"});
        approval[0]["forwardsusercodes"] = Json::array({"58"});
        Json text = Json::array({item(0, "text", 1, -1, "학생 이름")});
        text[0]["limitcount"] = 20;
        const QList<Look> looks{{"text", text}, {"format", format}, {"list", list}, {"radio", radio}, {"approval", approval}};
        for (const Look& look : looks) {
            for (const char* state : {"unfocused", "focused", "selected"}) {
                // A new Editor for each state keeps the focus or selection of one picture out of
                // the next; five looks in three states give 15 pictures.
                Editor e(look.maps);
                if (QLatin1String(state) == QLatin1String("focused"))
                    e.store.setFocus(0);
                else if (QLatin1String(state) == QLatin1String("selected"))
                    e.store.addSelection(0);
                e.settle();
                e.column.adjustSize();
                // The width is fixed to that of the real column and the height follows the
                // content, so the picture shows the whole card and the check below tests the true
                // width.
                e.column.resize(kBoxSidePanelWidth, e.column.sizeHint().height());
                e.settle();
                // Every control fits the column.
                for (QWidget* w : e.box->findChildren<QWidget*>())
                    if (w->isVisible())
                        QVERIFY2(w->mapTo(&e.column, QPoint(w->width(), 0)).x() <= kBoxSidePanelWidth,
                                 qPrintable(QStringLiteral("%1 %2").arg(look.name, w->objectName())));
                // The picture is saved for viewing under a name such as attribute_text_focused;
                // the case itself compares nothing with it.
                vopa_test::saveGrab(&e.column, QStringLiteral("attribute_%1_%2").arg(QLatin1String(look.name), QLatin1String(state)));
            }
        }
    }
};

VOPA_TEST_MAIN(TestAttributeBox)
#include "tst_attribute_box.moc"
