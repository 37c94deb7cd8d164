/*
 * Drives the format item dialog with simulated typing and clicks and checks what reaches the box
 * store at each stage. A case with a valid item loads it into a store of its own, opens the dialog
 * on that item's JSON with a pointer to the same store, and compares the stored item with the
 * preview and the dialog result. Entries reach the store while they are typed and the value only
 * through the save button, so the order of typing, checking and clicking matters. The store's
 * changed signal counts the writes.
 */
#include "support/vopa_test.h"

#include "views/desktop_main/box/box_item_maps.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/dynamic_formatting_form.h"

#include <QLineEdit>
#include <QPainter>
#include <QKeyEvent>
#include <QSignalSpy>

// The format item dialog: entries stored on each keystroke, the value composed on "저장".
namespace {

using namespace box_item_maps;

// The entries start with an empty value, so a case that needs stored text has to overwrite
// formatitems before it builds the Fixture.
Json formatItem(const char* code, std::initializer_list<const char*> names) {
    Json m = itemMap(0, "format", 0, 0, 600, 48);
    m["name"] = "주소";
    Json items = Json::array();
    for (const char* n : names)
        items.push_back(Json{{"name", n}, {"value", ""}});
    m["formatitems"] = items;
    m["formatcode"] = code;
    return m;
}

struct Fixture {
    BOX_INTERFACE_PROVIDER store;
    explicit Fixture(const Json& item) { store.loadBoxData(std::nullopt, Json::array({item}), true); }
    // Looks the item up on each call, so a case reads the store's current object even when an
    // update has replaced the pointer.
    const MovableBoxDataPtr& item() const { return store.boxes.first(); }
};

// A missing widget fails the test and returns from this helper only; the calling case goes on to
// its next line.
void click(QDialog& d, const char* name) {
    auto* w = d.findChild<QWidget*>(QLatin1String(name));
    QVERIFY2(w, name);
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

class TestDynamicFormattingForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea)); }
    void init() {
        DEBUGFLAG = true;
        debug_reports.clear();
    }

    void savedValue_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("value"); // "<none>" for no value
        QTest::newRow("two fields") << "${value1} ${value2}동" << QStringList{"중앙로", "101"} << "중앙로 101동";
        QTest::newRow("placeholder twice") << "${value1}-${value1}/${value2}" << QStringList{"a", "b"} << "a-a/b";
        // Without a placeholder the code itself is the value, but one field still has to hold
        // text, hence the "x".
        QTest::newRow("no placeholders") << "고정 문구" << QStringList{"x", ""} << "고정 문구";
        // Only two fields exist, so ${value3} has no entry and stays in the result as written.
        QTest::newRow("placeholder beyond the entries") << "${value1}${value3}" << QStringList{"a", ""} << "a${value3}";
        // The space between the placeholders would remain after replacing, yet with no text
        // entered there is no value.
        QTest::newRow("every field empty") << "${value1} ${value2}" << QStringList{"", ""} << "<none>";
    }
    void savedValue() {
        QFETCH(QString, code);
        QFETCH(QStringList, typed);
        QFETCH(QString, value);
        Fixture f(formatItem(code.toUtf8().constData(), {"도로명", "동"}));
        QSignalSpy notices(&f.store, &BOX_INTERFACE_PROVIDER::changed);
        // The dialog gets a JSON copy of the item and the store separately; writes to the item
        // come back through the store.
        DynamicForm_For_FromatInputItems dialog(f.item()->toJson(), nullptr, &f.store);
        dialog.show();
        QCOMPARE(dialog.formFields().size(), 2);
        int keystrokes = 0;
        for (int i = 0; i < 2; ++i) {
            typeText(dialog.formFields()[i], typed[i]);
            keystrokes += int(typed[i].size());
        }
        // One change per typed character: "중앙로" and "101" give 3 + 3 = 6, and the save below makes
        // it 7. With empty fields the counts are 0 and 1.
        QCOMPARE(notices.count(), keystrokes);
        // Each keystroke already stored the entries, not the value.
        QCOMPARE(js((*f.item()->formatitems)[0]["value"]), js(Json(typed[0].toStdString())));
        QVERIFY(f.item()->value.is_null());
        if (value == QLatin1String("<none>"))
            QCOMPARE(dialog.shownPreview(), QStringLiteral("미리보기"));
        else
            QCOMPARE(dialog.shownPreview(), value);
        click(dialog, "formatSave");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(notices.count(), keystrokes + 1);
        if (value == QLatin1String("<none>"))
            QVERIFY(f.item()->value.is_null());
        else
            QCOMPARE(js(f.item()->value), js(Json(value.toStdString())));
        QCOMPARE(f.store.undoBuffer.size(), 1);
    }

    // Typing has already written "305" to the entry, so the cancel leaves it there and only the
    // composed value is not applied.
    void cancelKeepsTheEntriesNotTheValue() {
        Json item = formatItem("${value1}호", {"호"});
        item["value"] = "이전 값";
        Fixture f(item);
        DynamicForm_For_FromatInputItems dialog(f.item()->toJson(), nullptr, &f.store);
        dialog.show();
        typeText(dialog.formFields()[0], QStringLiteral("305"));
        QCOMPARE(dialog.shownPreview(), QStringLiteral("305호"));
        click(dialog, "formatCancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(js((*f.item()->formatitems)[0]["value"]), js(Json("305")));
        QCOMPARE(js(f.item()->value), js(Json("이전 값")));
    }

    // The code as the dialog received it composes the value, whatever the store's item says since.
    void composesFromTheCodeAsOpened() {
        Fixture f(formatItem("${value1}학년", {"학년"}));
        DynamicForm_For_FromatInputItems dialog(f.item()->toJson(), nullptr, &f.store);
        dialog.show();
        // Changes the stored item after the dialog has taken its copy, so the two codes differ
        // when the value is composed.
        f.item()->formatcode = QStringLiteral("${value1}반");
        typeText(dialog.formFields()[0], QStringLiteral("3"));
        click(dialog, "formatSave");
        QCOMPARE(js(f.item()->value), js(Json("3학년")));
    }

    void fieldsShowTheStoredEntries() {
        Json item = formatItem("${value1}-${value2}", {"앞", "뒤"});
        item["formatitems"][0]["value"] = "12";
        item["formatitems"][1]["value"] = 7; // not text: treated as the empty text
        Fixture f(item);
        DynamicForm_For_FromatInputItems dialog(f.item()->toJson(), nullptr, &f.store);
        QCOMPARE(dialog.formFields()[0]->text(), QStringLiteral("12"));
        QCOMPARE(dialog.formFields()[1]->text(), QString());
        QCOMPARE(dialog.formFields()[0]->placeholderText(), QStringLiteral("앞"));
        // The dialog's own parsed item already holds the empty text in place of the number 7,
        // which is why the preview ends after the dash.
        QCOMPARE(js((*dialog.boxData()->formatitems)[1]["value"]), js(Json("")));
        QCOMPARE(dialog.shownPreview(), QStringLiteral("12-"));
        // The item shown over a window, as a user sees it.
        QWidget window;
        window.resize(640, 480);
        window.show();
        DynamicForm_For_FromatInputItems shown(f.item()->toJson(), &window, &f.store);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        vopa_test::saveGrab(&shown, QStringLiteral("format_dialog"));
    }

    void badItemMapGivesNoFields() {
        Json bad = formatItem("${value1}", {"a"});
        // A text where a number belongs makes the whole map unreadable, so the dialog has no item
        // and builds no fields.
        bad["px"] = "left";
        BOX_INTERFACE_PROVIDER store;
        QSignalSpy notices(&store, &BOX_INTERFACE_PROVIDER::changed);
        DynamicForm_For_FromatInputItems dialog(bad, nullptr, &store);
        dialog.show();
        QVERIFY(!dialog.boxData());
        QVERIFY(dialog.formFields().isEmpty());
        click(dialog, "formatSave");
        // Saving still closes the dialog as accepted, but without an item nothing is written and
        // the store sends no change.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(notices.count(), 0);
    }
};

VOPA_TEST_MAIN(TestDynamicFormattingForm)
#include "tst_dynamic_formatting_form.moc"
