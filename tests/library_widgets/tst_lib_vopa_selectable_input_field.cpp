/*
 * Checks a text field that can carry a dropdown of fixed entries. Typed text becomes the selection
 * when it equals one whole entry, and a picked entry overwrites the typed text. The tests declare
 * the VopaTextController before the field that gets its address, so the controller is destroyed
 * after the field, and then compare controller, line edit, dropdown and selection.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_selectable_input_field.h"

#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

class TestSelectableInputField : public QObject {
    Q_OBJECT
private slots:
    // The field offers a leading empty entry in its own copy; the caller's list stays as given.
    void leadingEmptyEntryStaysInTheFieldsCopy() {
        const QStringList given{u"교직원"_s, u"학생"_s, u"일반"_s};
        QStringList types = given;
        VopaTextController text;
        VopaSeletableInputFieldWidget field(&text, {u"유형"_s, types, true});
        const QStringList expected{QString(), u"교직원"_s, u"학생"_s, u"일반"_s};
        QCOMPARE(types, given);
        QCOMPARE(field.items(), expected);
        // Three given entries plus the leading empty one make four, which shifts the others by
        // one: index 2 is the second given entry.
        QCOMPARE(field.dropdown()->count(), 4);
        QCOMPARE(field.dropdown()->itemText(2), u"학생"_s);
        QCOMPARE(field.selection(), QString());
        QCOMPARE(field.textWidth(), 310);
        // A list that already leads with the empty entry gains no second one.
        VopaSeletableInputFieldWidget again(&text, {QString(), expected, true});
        QCOMPARE(again.items(), expected);
    }

    void typingSelects_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("selection");
        QTest::newRow("whole item") << u"학생"_s << u"학생"_s;
        QTest::newRow("part of an item") << u"학"_s << QString();
        QTest::newRow("other") << u"교사"_s << QString();
    }
    void typingSelects() {
        QFETCH(QString, typed);
        QFETCH(QString, selection);
        QStringList types{u"교직원"_s, u"학생"_s, u"일반"_s};
        VopaTextController text;
        VopaSeletableInputFieldWidget field(&text, {QString(), types, true});
        field.show();
        field.textInput()->insert(typed); // Korean text does not go through key clicks
        QCOMPARE(text.text(), typed);
        QCOMPARE(field.selection(), selection);
        // Text that is no whole entry leaves the dropdown on its empty entry, although the
        // controller keeps what was typed.
        QCOMPARE(field.dropdown()->currentText(), selection);
    }

    void pickingReplacesTheText() {
        QStringList types{u"교직원"_s, u"학생"_s, u"일반"_s};
        VopaTextController text;
        VopaSeletableInputFieldWidget field(&text, {u"유형"_s, types, true});
        field.resize(440, 40);
        field.show();
        field.textInput()->insert(u"아무거나"_s);
        // Emitting the signal stands in for a pick without opening the popup. Index 3 counts the
        // empty entry, so it names the third given one.
        emit field.dropdown()->activated(3);
        QCOMPARE(text.text(), u"일반"_s);
        QCOMPARE(field.textInput()->text(), u"일반"_s);
        QCOMPARE(field.selection(), u"일반"_s);
        vopa_test::saveGrab(&field, u"selectable_with_dropdown"_s);
    }

    void withoutListFlag() {
        VopaTextController text;
        VopaSeletableInputFieldWidget field(&text, {u"이름을 입력하세요"_s, std::nullopt, false});
        // Without the dropdown the text gets 100 more than the 310 it has beside one.
        QCOMPARE(field.textWidth(), 410);
        QCOMPARE(field.textInput()->width(), 410);
        QVERIFY(!field.dropdown());
        // With no list given the field falls back to three default entries, led by the empty one
        // even though no dropdown shows them.
        QCOMPARE(field.items(), (QStringList{QString(), u"선택1"_s, u"선택2"_s, u"선택3"_s}));
        field.resize(426, 40);
        field.show();
        vopa_test::saveGrab(&field, u"selectable_plain"_s);
    }
};

VOPA_TEST_MAIN(TestSelectableInputField)
#include "tst_lib_vopa_selectable_input_field.moc"
