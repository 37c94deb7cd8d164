/*
 * Drives fill-in form controls as a user would, by keys, clicks, pastes and taps, and checks what
 * they show and what ends up in the store. Test cases describe items as JSON maps, load them into
 * a store and build controls over its records, so one record can be seen through the control, the
 * store and the undo history at once. Edits are checked in three ways: the record's value, the
 * number of change notices and the number of undo steps. Table slots feed rows to the test of the
 * same name. The last test lays whole pages out together and saves a picture of them.
 */
#include "support/vopa_test.h"

#include "views/desktop_main/box/box_item_maps.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/box_fill_in_open.h"
#include "views/desktop_main/box/box_inputtem_static.h"
#include "views/desktop_main/box/constants/colors.h"
#include "views/desktop_main/box/dynamic_formatting_form.h"
#include "views/desktop_main/box/sinature_pannel.h"
#include "views/mobile_main/calendar_events_example.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTextLayout>

// The fill-in controls typed into, tapped and drawn over a store of their own.
namespace {

using namespace box_item_maps;

// Builds the entries of a list or radio item with none selected. Tests that need a preselected
// entry flip its "value" to true afterwards.
Json entries(std::initializer_list<const char*> names) {
    Json list = Json::array();
    for (const char* n : names)
        list.push_back(Json{{"name", n}, {"value", false}});
    return list;
}

// A store holding the maps, and a page widget that the controls live on.
struct Page {
    // Declared before host so that it is destroyed after it: host deletes its child controls
    // first, while the store they were given still exists.
    BOX_INTERFACE_PROVIDER store;
    QWidget host;
    explicit Page(const Json& maps) {
        store.loadBoxData(std::nullopt, maps, true);
        host.resize(1280, 900);
    }
    // Looks the record up on each call, so a test that has called updateBox reads what the store
    // holds now and not a pointer kept from before.
    MovableBoxDataPtr item(int index) const { return store.boxes.value(index); }
    // Each call makes another control over the same record and leaves earlier ones in place, which
    // lets a test compare an editable, a locked and a review control of one item. Mind the
    // argument order: approvalOrder comes before review, and responseEdit is last.
    BoxInputItem_static* control(int index, bool editable = true, double scale = 1.0, int approvalOrder = -1,
                                 bool review = false, bool responseEdit = false) {
        // Parented to host, which owns the control and deletes it; callers keep a plain pointer
        // that is valid as long as the Page.
        auto* c = new BoxInputItem_static(item(index), scale, QPointF(0, 0), QSizeF(1280, 1811), editable, responseEdit,
                                          review, approvalOrder, &host, &store);
        host.show();
        return c;
    }
};

// Turns a record's value into text for comparison. Strings come out without quotes and other types
// as JSON, so a boolean true and the string "true" look the same here; tests that care about the
// type compare with js() instead.
QString valueText(const MovableBoxDataPtr& item) {
    if (item->value.is_null())
        return QStringLiteral("<none>");
    return item->value.is_string() ? QString::fromStdString(item->value.get<std::string>())
                                   : QString::fromStdString(item->value.dump());
}

// Selects everything and deletes it by key events, so the clearing passes through the field's own
// editing and reaches the record as a user's would. Works for single-line and multi-line editors
// alike.
void clearField(QWidget* field) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
}

// Expects one of the two editor kinds; a widget that is neither would leave a null pointer to be
// dereferenced.
QString lineText(QWidget* w) { return qobject_cast<QLineEdit*>(w) ? qobject_cast<QLineEdit*>(w)->text() : qobject_cast<QTextEdit*>(w)->toPlainText(); }

// The alpha byte inside rgb is overwritten by a: 0xFFFF0000 with 0.5 gives half-transparent red.
QColor withAlpha(QRgb rgb, float a) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(a);
    return c;
}

// A one-stroke signature whose 400 by 100 view box has the same 4:1 shape as the signature items
// it is put in.
const char* kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 100" width="400" height="100">)"
                   R"(<path d="M20 50 C 100 0, 200 100, 380 50" stroke="black" stroke-width="6" fill="none"/></svg>)";

} // namespace

// A slot with a "_data" partner runs once per row added there, and init() runs before every such
// row. Each run builds its own store, so rows don't influence each other through records or undo
// steps.
class TestBoxInputtemStatic : public QObject {
    Q_OBJECT

private slots:
    // Set once before the first test, because the expected hints and dates further down are Korean
    // text.
    void initTestCase() { setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea)); }
    // Reports gathered by one row are dropped here so that the next starts with an empty list.
    void init() {
        DEBUGFLAG = true;
        debug_reports.clear();
    }

    void phoneNumberTable_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Numbers starting with 02 have a two-digit first group and are hyphenated from the third
        // digit on. The middle group has three digits until there are ten in all: 021234567 gives
        // 02-123-4567, 0212345678 gives 02-1234-5678. Digits beyond ten pile up in the last group.
        QTest::newRow("02 two") << "02" << "02";
        QTest::newRow("02 three") << "021" << "02-1";
        QTest::newRow("02 five") << "02123" << "02-123";
        QTest::newRow("02 six") << "021234" << "02-123-4";
        QTest::newRow("02 nine") << "021234567" << "02-123-4567";
        QTest::newRow("02 ten") << "0212345678" << "02-1234-5678";
        QTest::newRow("02 twelve") << "021234567890" << "02-1234-567890";
        // Other numbers are grouped only when complete, at ten digits (3-3-4) or eleven (3-4-4).
        // With nine or twelve digits they are returned unchanged.
        QTest::newRow("ten, not 02") << "0311234567" << "031-123-4567";
        QTest::newRow("eleven") << "01012345678" << "010-1234-5678";
        QTest::newRow("nine, not 02") << "031123456" << "031123456";
        QTest::newRow("twelve, not 02") << "010123456789" << "010123456789";
        // After +82 comes a blank, then two digits, then hyphenated groups. +8210 becomes "+82 10"
        // and the next digits follow a hyphen.
        QTest::newRow("+82 two") << "+82" << "+82";
        QTest::newRow("+82 four") << "+8210" << "+82 10";
        QTest::newRow("+82 eight") << "+82101234" << "+82 10-1234";
        QTest::newRow("+82 mobile") << "+821012345678" << "+82 10-1234-5678";
        // Other country codes are not grouped, nor is a number whose plus isn't its first
        // character.
        QTest::newRow("+1 ten digits") << "+12025550123" << "+12025550123";
        QTest::newRow("late plus") << "01+2345" << "01+2345";
        // Separators already in the text are removed before grouping, so formatting a formatted
        // number changes nothing. It also means that a user can't delete a hyphen for good:
        // 010-12345678 is still eleven digits and gets it back.
        QTest::newRow("typed hyphens dropped") << "010-1234-5678" << "010-1234-5678";
        QTest::newRow("hyphen deleted comes back") << "010-12345678" << "010-1234-5678";
        QTest::newRow("blank and letters dropped") << "+82 10 1234" << "+82 10-1234";
    }
    void phoneNumberTable() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // The edit comes in with its cursor at 1, so the check on the result shows that the cursor
        // is moved to the end and not carried over.
        const BoxEditValue out = KoreanPhoneNumberFormatter::formatEditUpdate({}, {typed, 1});
        QCOMPARE(out.text, shown);
        QCOMPARE(out.cursor, int(shown.size()));
    }

    // What the record holds after typing into each kind of field, and none after clearing it.
    void typingWritesTheRecord_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("stored");
        QTest::newRow("text") << "text" << "hello 1" << "hello 1";
        QTest::newRow("number") << "number" << "-12.5" << "-12.5";
        // In these rows the keys arrive one by one and the filter runs after each, so a refused
        // key is dropped and later keys still count.
        QTest::newRow("number, letter after digits") << "number" << "42x" << "42";
        // "1.2." is cut back to "1.2", then the 3 is appended, giving 1.23. The same text arriving
        // in one piece would be cut at the second point, as the rows of inputFilters show.
        QTest::newRow("number, second point") << "number" << "1.2.3" << "1.23";
        QTest::newRow("number, sign inside") << "number" << "12-3" << "123";
        QTest::newRow("phone mobile") << "phone" << "01012345678" << "010-1234-5678";
        QTest::newRow("phone Seoul") << "phone" << "021234567" << "02-123-4567";
        // The letter is dropped on arrival, and the six digits 021234 are regrouped as they come
        // in, ending as 02-123-4.
        QTest::newRow("phone letters") << "phone" << "02a1234" << "02-123-4";
    }
    void typingWritesTheRecord() {
        QFETCH(QString, type);
        QFETCH(QString, keys);
        QFETCH(QString, stored);
        // The itemMap arguments are index, type, left, top, width and height, with the index of
        // the holding group as an optional last one. Marking the item required makes its empty
        // state visible as a red border.
        Json maps = Json::array({itemMap(0, type.toUtf8().constData(), 100, 100, 400, 48)});
        maps[0]["bnecessity"] = true;
        Page page(maps);
        QSignalSpy notices(&page.store, &BOX_INTERFACE_PROVIDER::changed);
        BoxInputItem_static* c = page.control(0);
        QVERIFY(qobject_cast<QLineEdit*>(c->textField()));
        // Border colour stands in for the filled state: red while a required item is empty, blue
        // once it has a value, red again after clearing.
        QCOMPARE(c->borderColor(), withAlpha(0xFFFF0000, 0.5f));
        c->textField()->setFocus();
        typeText(c->textField(), keys);
        QCOMPARE(valueText(page.item(0)), stored);
        QCOMPARE(lineText(c->textField()), stored);
        QCOMPARE(c->borderColor(), withAlpha(0xFF6EA9E6, 0.5f));
        clearField(c->textField());
        // Clearing must leave null and not an empty string in the record.
        QVERIFY(page.item(0)->value.is_null());
        QCOMPARE(c->borderColor(), withAlpha(0xFFFF0000, 0.5f));
        // Typing writes to the record without a change notice, and the history ends with one step
        // however many keys were pressed. A notice per key would have every listener refresh while
        // the user types.
        QCOMPARE(notices.count(), 0);
        QCOMPARE(page.store.undoBuffer.size(), 1);
    }

    // The allow-filter keeps the longest leading match; the phone formatter then puts the cursor at the end.
    void inputFilters_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("number keeps sign, digits, one point") << "number" << "-3.14" << "-3.14";
        // Here the whole text is filtered at once, so everything after the first offending
        // character is lost, "3.1.4" giving "3.1".
        QTest::newRow("number stops at a second point") << "number" << "3.1.4" << "3.1";
        QTest::newRow("number stops at a letter") << "number" << "12a34" << "12";
        QTest::newRow("number, leading letter") << "number" << "a12" << "";
        QTest::newRow("phone stops at a blank") << "phone" << "010 1234" << "010";
        // The filter first cuts the text at the x, leaving ten digits; the formatter then groups
        // those as 3-3-4. The 9 after the x is gone by then.
        QTest::newRow("phone formats the kept part") << "phone" << "0311234567x9" << "031-123-4567";
        QTest::newRow("text has no filter") << "text" << "a.b.c" << "a.b.c";
    }
    void inputFilters() {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        Page page(Json::array({itemMap(0, type.toUtf8().constData(), 0, 0, 300, 48)}));
        BoxInputItem_static* c = page.control(0);
        BoxEditValue v{text, int(text.size())};
        // Each formatter receives the result of the one before, so their order matters. The phone
        // formatter drops blanks by itself; if it ran first, "010 1234" would keep the digits
        // after the blank instead of stopping there.
        for (const BoxInputFormatter& f : c->_getInputFormatters())
            v = f({}, v);
        QCOMPARE(v.text, kept);
        if (type == QLatin1String("phone"))
            QCOMPARE(v.cursor, int(kept.size()));
    }

    void limitRefusesTheSixthCharacter() {
        Json maps = Json::array({itemMap(0, "text", 0, 0, 400, 48), itemMap(1, "text", 0, 100, 400, 48)});
        // A limit of 5 is enforced and counted, while 0 means no limit and no counter.
        maps[0]["limitcount"] = 5;
        maps[1]["limitcount"] = 0;
        Page page(maps);
        BoxInputItem_static* limited = page.control(0);
        QCOMPARE(limited->counterText(), QStringLiteral("0/5"));
        limited->textField()->setFocus();
        typeText(limited->textField(), QStringLiteral("abcdef"));
        QCOMPARE(valueText(page.item(0)), QStringLiteral("abcde"));
        QCOMPARE(limited->counterText(), QStringLiteral("5/5"));
        // A paste into a shorter text keeps its first characters up to the limit.
        clearField(limited->textField());
        typeText(limited->textField(), QStringLiteral("ab"));
        // insert() delivers the text as one edit, as a paste does. With "ab" already there, three
        // of the nine digits fit, giving "ab123".
        qobject_cast<QLineEdit*>(limited->textField())->insert(QStringLiteral("123456789"));
        QCOMPARE(valueText(page.item(0)), QStringLiteral("ab123"));

        BoxInputItem_static* free = page.control(1);
        QVERIFY(free->counterText().isEmpty());
        free->textField()->setFocus();
        typeText(free->textField(), QStringLiteral("abcdefgh"));
        QCOMPARE(valueText(page.item(1)), QStringLiteral("abcdefgh"));
    }

    void lineRule_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("wraps");
        // The switch to a wrapping multi-line editor comes at a height of exactly 64, and for text
        // items alone; number and phone items keep a single line at 200.
        QTest::newRow("text 63") << "text" << 63.0 << false;
        QTest::newRow("text 64") << "text" << 64.0 << true;
        QTest::newRow("number 200") << "number" << 200.0 << false;
        QTest::newRow("phone 200") << "phone" << 200.0 << false;
    }
    void lineRule() {
        QFETCH(QString, type);
        QFETCH(double, height);
        QFETCH(bool, wraps);
        Page page(Json::array({itemMap(0, type.toUtf8().constData(), 0, 0, 400, height)}));
        BoxInputItem_static* c = page.control(0);
        QCOMPARE(qobject_cast<QTextEdit*>(c->textField()) != nullptr, wraps);
        QCOMPARE(qobject_cast<QLineEdit*>(c->textField()) != nullptr, !wraps);
    }

    // A long paste keeps only what fits the box, less 64 in a box taller than 128 pixels.
    void overflowTrimsAPaste_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("room");
        QTest::newRow("small box") << 48.0 << 48.0;
        QTest::newRow("tall box") << 200.0 << 136.0;
    }
    // Pastes far more text than fits, then measures the outcome with a layout of its own, so the
    // expected cut doesn't depend on the control's arithmetic.
    void overflowTrimsAPaste() {
        QFETCH(double, height);
        QFETCH(double, room);
        Page page(Json::array({itemMap(0, "text", 0, 0, 200, height)}));
        BoxInputItem_static* c = page.control(0);
        QString pasted;
        for (int i = 0; i < 40; ++i)
            pasted += QStringLiteral("가나다라 %1 ").arg(i);
        // By the height rule the 48 box has a single-line editor and the 200 box a multi-line one,
        // so both trimming paths are covered.
        if (auto* line = qobject_cast<QLineEdit*>(c->textField()))
            line->insert(pasted);
        else
            qobject_cast<QTextEdit*>(c->textField())->insertPlainText(pasted);
        const QString kept = valueText(page.item(0));
        // Guards against a trivial pass: an empty string would also be a prefix that fits.
        QVERIFY(kept.size() > 3);
        QVERIFY(kept.size() < pasted.size());
        QVERIFY(pasted.startsWith(kept));
        QCOMPARE(lineText(c->textField()), kept);
        // Wraps the text at the item's width of 200 in the field's font and adds up the line
        // heights. The single-line field is measured in this wrapped way too.
        const auto laidOut = [&](const QString& t) {
            QTextLayout layout(t, c->textField()->font());
            QTextOption o;
            o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(o);
            double h = 0;
            layout.beginLayout();
            // createLine() returns an invalid line once the text is used up. The width must be set
            // before the height is read, since setting it is what lays the line out.
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(200);
                h += l.height();
            }
            layout.endLayout();
            return h;
        };
        // The two checks together pin the cut exactly: the kept text fits, and one more character
        // of the paste would not.
        QVERIFY(laidOut(kept) <= room);
        QVERIFY(laidOut(pasted.left(kept.size() + 1)) > room);
    }

    void hintsAndReviewMode() {
        Json maps = Json::array({itemMap(0, "text", 0, 0, 300, 48), itemMap(1, "number", 0, 60, 300, 48),
                                 itemMap(2, "date", 0, 120, 300, 48), itemMap(3, "signature", 0, 180, 300, 100)});
        // An item with an empty name falls back to the general hint; a named one shows its name,
        // preceded by an asterisk when required.
        maps[0]["name"] = "";
        maps[1]["bnecessity"] = true;
        Page page(maps);
        BoxInputItem_static* unnamed = page.control(0);
        QCOMPARE(qobject_cast<QLineEdit*>(unnamed->textField())->placeholderText(), QStringLiteral("입력..."));
        BoxInputItem_static* required = page.control(1);
        auto* field = qobject_cast<QLineEdit*>(required->textField());
        QCOMPARE(field->placeholderText(), QStringLiteral("*항목1"));
        // Required items have a red hint and optional ones a grey one.
        QCOMPARE(field->palette().color(QPalette::PlaceholderText), QColor::fromRgba(0xFFFF0000));
        QCOMPARE(qobject_cast<QLineEdit*>(unnamed->textField())->palette().color(QPalette::PlaceholderText),
                 QColor::fromRgba(0xFF858585));
        // Not editable: no hint, the field disabled; in response edit the hint shows all the same.
        BoxInputItem_static* locked = page.control(1, false);
        // Locking keeps the editor but disables it, whereas review mode, checked further down,
        // creates no editor for an empty text item.
        QVERIFY(!locked->textField()->isEnabled());
        QVERIFY(qobject_cast<QLineEdit*>(locked->textField())->placeholderText().isEmpty());
        BoxInputItem_static* responseEdit = page.control(1, false, 1.0, -1, false, true);
        QCOMPARE(qobject_cast<QLineEdit*>(responseEdit->textField())->placeholderText(), QStringLiteral("*항목1"));
        // Review: empty text and date items show nothing; a signature still shows its name.
        BoxInputItem_static* reviewText = page.control(0, false, 1.0, -1, true);
        QVERIFY(!reviewText->textField());
        BoxInputItem_static* reviewDate = page.control(2, false, 1.0, -1, true);
        QVERIFY(reviewDate->shownText().isEmpty());
        BoxInputItem_static* reviewSign = page.control(3, false, 1.0, -1, true);
        QCOMPARE(reviewSign->shownText(), QStringLiteral("항목3"));
    }

    // The box's colours and widths by editable, group, filled and required state.
    void decoration_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("filledBox");
        const QColor none = Qt::transparent;
        // The rows show which condition wins. This item is required and empty, yet being locked
        // removes its border and fill; a radio group loses them as well even when editable. After
        // that a value beats the required flag, and the required flag beats the plain grey border.
        QTest::newRow("locked") << "text" << false << true << "" << none << 2.7 << false;
        QTest::newRow("group") << "radio" << true << true << "" << none << 2.7 << false;
        QTest::newRow("filled") << "text" << true << true << "a" << withAlpha(0xFF6EA9E6, 0.5f) << 2.0 << true;
        QTest::newRow("required, empty") << "text" << true << true << "" << withAlpha(0xFFFF0000, 0.5f) << 2.7 << true;
        QTest::newRow("optional, empty") << "text" << true << false << "" << QColor::fromRgba(0xFF858585) << 2.0 << true;
        // An unticked checkbox holding false counts as answered, while "..." in a list is the
        // entry for no choice and counts as empty.
        QTest::newRow("checkbox false is filled") << "checkbox" << true << true << "false" << withAlpha(0xFF6EA9E6, 0.5f) << 2.0 << true;
        QTest::newRow("list ... is empty") << "list" << true << true << "..." << withAlpha(0xFFFF0000, 0.5f) << 2.7 << true;
    }
    void decoration() {
        QFETCH(QString, type);
        QFETCH(bool, editable);
        QFETCH(bool, required);
        QFETCH(QString, value);
        QFETCH(QColor, border);
        QFETCH(double, width);
        QFETCH(bool, filledBox);
        Json map = itemMap(0, type.toUtf8().constData(), 10, 10, 200, 48);
        map["bnecessity"] = required;
        map["color"] = "#FF8000";
        // The column is text, so "false" is turned into a JSON boolean here, and an empty string
        // leaves the map without a value of the test's own.
        if (value == QLatin1String("false"))
            map["value"] = false;
        else if (!value.isEmpty())
            map["value"] = value.toStdString();
        if (type == QLatin1String("list"))
            map["listitems"] = entries({"가", "나"});
        Page page(Json::array({map}));
        // The expected border widths of 2.0 and 2.7 are those at this scale of 2.0.
        BoxInputItem_static* c = page.control(0, editable, 2.0);
        QCOMPARE(c->borderColor(), border);
        QCOMPARE(c->borderWidth(), width);
        // The fill is the item's own colour at 20 per cent opacity, whatever the state of the
        // border.
        QColor fill = QColor(0xFF, 0x80, 0x00);
        fill.setAlphaF(0.2f);
        QCOMPARE(c->fillColor(), filledBox ? fill : QColor(Qt::transparent));
        QCOMPARE(c->squareCorners(), !editable);
    }

    // Checks the path from stored numbers to screen geometry: item position times scale plus the
    // page offset.
    void placementAndFontSize() {
        Json map = itemMap(0, "checkbox", 100, 200, 80, 10);
        map["fontscale"] = 1.5;
        Json child = itemMap(2, "text", 20, 5, 100, 30, 1);
        Page page(Json::array({map, itemMap(1, "radio", 0, 0, 300, 60), child}));
        auto* c = new BoxInputItem_static(page.item(0), 0.5, QPointF(7, 9), QSizeF(), true, false, false, -1, &page.host,
                                          &page.store);
        // A checkbox box is 36 by 36 whatever was stored, and the record says so.
        QCOMPARE(page.item(0)->width, 36.0);
        QCOMPARE(page.item(0)->height, 36.0);
        // With scale 0.5 and offset (7, 9), the left edge is 100 * 0.5 + 7 = 57, the top 200 * 0.5
        // + 9 = 109, and the corrected side 36 * 0.5 = 18.
        QCOMPARE(c->geometry(), QRect(57, 109, 18, 18));
        // A base of 12 times the scale, the item's fontscale and a factor of 1.6, which makes 14.4
        // here.
        QCOMPARE(c->fontSize(), 12 * 0.5 * 1.5 * 1.6);
        QVERIFY(!c->isNotCheckBoxFlag());
        QVERIFY(!c->squareCorners());
        // A group's child sits at its own place inside the group, square.
        BoxInputItem_static* group = page.control(1);
        // Item 2 names item 1 as its group, so the group's control builds it as a child, with a
        // position relative to the group.
        QCOMPARE(group->childControls().size(), 1);
        QCOMPARE(group->childControls().first()->geometry(), QRect(20, 5, 100, 30));
        QVERIFY(group->childControls().first()->squareCorners());
    }

    void radioGroup_data() {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("radioEntries");
        // Child 1 held true and child 2 no value before child 0 is checked.
        QTest::newRow("single choice") << false << "true false false" << "true false false";
        QTest::newRow("multiple choice") << true << "true true false" << "true true false";
    }
    void radioGroup() {
        QFETCH(bool, multiple);
        QFETCH(QString, after);
        QFETCH(QString, radioEntries);
        // The group's radioitems run parallel to its child checkboxes, the first entry belonging
        // to the first child. Entry 1 and child b both start true so that the two sides agree
        // before the click.
        Json group = itemMap(0, "radio", 0, 0, 600, 80);
        group["isalterflag"] = multiple;
        group["radioitems"] = entries({"a", "b", "c"});
        group["radioitems"][1]["value"] = true;
        Json b = itemMap(2, "checkbox", 200, 20, 36, 36, 0);
        b["value"] = true;
        Page page(Json::array({group, itemMap(1, "checkbox", 20, 20, 36, 36, 0), b, itemMap(3, "checkbox", 400, 20, 36, 36, 0)}));
        QSignalSpy notices(&page.store, &BOX_INTERFACE_PROVIDER::changed);
        BoxInputItem_static* radio = page.control(0);
        QCOMPARE(radio->childControls().size(), 3);
        QVERIFY(radio->borderColor().alpha() == 0 && radio->fillColor().alpha() == 0);
        // The click goes to the child, but the group has to react: with a single choice it unticks
        // b, with multiple choice it leaves b alone. In both cases the third child goes from no
        // value to false.
        QTest::mouseClick(radio->childControls().first(), Qt::LeftButton);
        QStringList values;
        QStringList shownEntries;
        for (int i = 1; i <= 3; ++i)
            values << valueText(page.item(i));
        // The group's own entries must mirror the children after the click.
        for (const Json& e : *page.item(0)->radioitems)
            shownEntries << QString::fromStdString(e["value"].dump());
        QCOMPARE(values.join(u' '), after);
        QCOMPARE(shownEntries.join(u' '), radioEntries);
        // Single choice counts three: the tapped child, b unticked, and the third child set from
        // null to false. With multiple choice b is unchanged and gives no notice.
        QCOMPARE(notices.count(), multiple ? 2 : 3); // the tapped child, then each sibling changed
        QCOMPARE(page.store.undoBuffer.size(), 1);
    }

    // Follows a list item through its whole life: the added "..." entry, the initial selection, a
    // choice, undoing the choice with "...", and the locked state.
    void listRules() {
        Json list = itemMap(0, "list", 0, 0, 300, 48);
        list["listitems"] = entries({"1학년", "2학년"});
        Json chosen = itemMap(1, "list", 0, 60, 300, 48);
        chosen["listitems"] = entries({"1학년", "2학년", "3학년"});
        chosen["listitems"][2]["value"] = true;
        Page page(Json::array({list, chosen}));
        // Puts a starting step into the history and remembers its length, so that later checks
        // count only the steps made by choices.
        page.store.addUndoBuffer(QString::fromLatin1(box_undo_kind::INIT), 1);
        const int steps = int(page.store.undoBuffer.size());
        QSignalSpy notices(&page.store, &BOX_INTERFACE_PROVIDER::changed);

        BoxInputItem_static* c = page.control(0);
        // The control puts "..." in front of the two stored entries in a list of its own. The
        // record's value becomes "...", which still counts as unfilled, and this happens without a
        // notice.
        QCOMPARE(c->listEntries().size(), 3);
        QCOMPARE(js(c->listEntries().first()["name"]), js(Json("...")));
        QCOMPARE(js(c->listEntries().first()["value"]), js(Json(true)));
        QCOMPARE(valueText(page.item(0)), QStringLiteral("..."));
        QVERIFY(!page.item(0)->isFilled());
        QCOMPARE(page.item(0)->listitems->size(), size_t(2)); // the record's own entries stay
        QCOMPARE(c->listSelector()->currentText(), QStringLiteral("..."));
        QCOMPARE(notices.count(), 0);

        // The last entry marked true is the selection when the value names none.
        BoxInputItem_static* other = page.control(1);
        // The item had no value, but its third entry was marked true; the control adopts that name
        // as the value, and "..." is then not selected.
        QCOMPARE(valueText(page.item(1)), QStringLiteral("3학년"));
        QCOMPARE(js(other->listEntries().first()["value"]), js(Json(false)));

        // Emits the signal of a user's choice. Selector index 2 is the second stored entry,
        // because "..." takes index 0, so the record's entry 1 becomes true.
        c->listSelector()->activated(2);
        QCOMPARE(valueText(page.item(0)), QStringLiteral("2학년"));
        QCOMPARE(js((*page.item(0)->listitems)[1]["value"]), js(Json(true)));
        QCOMPARE(js((*page.item(0)->listitems)[0]["value"]), js(Json(false)));
        QCOMPARE(notices.count(), 2); // updateBox, then the history step
        QCOMPARE(int(page.store.undoBuffer.size()), steps + 1);
        QCOMPARE(page.store.undoBuffer.last().kind, QStringLiteral("ATTRIBUTE_CHANGED_INPUT_ITEM"));

        // "..." stores no value, with a step of its own.
        c->setBoxData(page.item(0));
        c->chooseListEntry(QStringLiteral("..."));
        QVERIFY(page.item(0)->value.is_null());
        QCOMPARE(int(page.store.undoBuffer.size()), steps + 2);
        // Choosing "..." also unmarks the entry; otherwise the control would adopt it again as the
        // selection when rebuilt.
        QCOMPARE(js((*page.item(0)->listitems)[1]["value"]), js(Json(false)));

        // Not editable: the value as text, no selector, choices ignored.
        BoxInputItem_static* locked = page.control(1, false);
        QVERIFY(!locked->listSelector());
        QCOMPARE(locked->shownText(), QStringLiteral("3학년"));
        locked->chooseListEntry(QStringLiteral("1학년"));
        QCOMPARE(valueText(page.item(1)), QStringLiteral("3학년"));
    }

    void dateForms_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("standard text") << "2026-03-05 14:30:00.000" << "2026년 3월 5일";
        // Text ending in Z is converted from UTC to local time before the day is taken. The
        // expected day is computed the same way, so the row holds in any time zone.
        QTest::newRow("UTC text") << "2026-12-04 09:00:00.000Z" << QDateTime(QDate(2026, 12, 4), QTime(9, 0), Qt::UTC).toLocalTime().date().toString(QStringLiteral("yyyy년 M월 d일"));
        // Text that can't be read as a date shows "...", while an item without a value shows its
        // hint, here with the asterisk of a required item.
        QTest::newRow("not a date") << "내일" << "...";
        QTest::newRow("no value") << "" << "*항목0";
    }
    void dateForms() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        Json map = itemMap(0, "date", 0, 0, 300, 48);
        map["bnecessity"] = true;
        if (!value.isEmpty())
            map["value"] = value.toStdString();
        Page page(Json::array({map}));
        BoxInputItem_static* c = page.control(0);
        QCOMPARE(c->shownText(), shown);
    }

    void dateSheetStoresAndClears() {
        Page page(Json::array({itemMap(0, "date", 100, 100, 300, 48)}));
        page.host.resize(900, 900);
        BoxInputItem_static* c = page.control(0);
        QVERIFY(QTest::qWaitForWindowExposed(&page.host));
        QSignalSpy notices(&page.store, &BOX_INTERFACE_PROVIDER::changed);
        // The chosen day comes at 00:00 UTC and is stored as local time.
        const QDateTime day(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC);
        c->_updateDate(day);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(valueText(page.item(0)), day.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        QCOMPARE(page.store.undoBuffer.size(), 1);

        // The sheet over a dated item: the calendar and "지우기", which clears without a notice.
        c->setBoxData(page.item(0));
        c->tap();
        // tap() returns while the sheet is still open, so the test can find it by name among the
        // page's children and work with it.
        auto* sheet = page.host.findChild<QDialog*>(QStringLiteral("boxDateSheet"));
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(sheet->height() <= 480);
        QVERIFY(sheet->findChild<TableEventsCalendar*>());
        vopa_test::saveGrab(sheet, QStringLiteral("date_sheet"));
        QWidget* clear = sheet->findChild<QWidget*>(QStringLiteral("dateClear"));
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(page.item(0)->value.is_null());
        // Still the one notice from storing the date: clearing changes the record silently.
        QCOMPARE(notices.count(), 1);
        // Waits until the closed sheet is gone from the page; otherwise the next search by the
        // same name could find the old one.
        QVERIFY(vopa_test::waitUntil([&] { return !page.host.findChild<QDialog*>(QStringLiteral("boxDateSheet")); }));

        // An undated item's sheet has no "지우기"; a day picked in it is stored and closes the sheet.
        c->tap();
        sheet = page.host.findChild<QDialog*>(QStringLiteral("boxDateSheet"));
        QVERIFY(sheet);
        QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("dateClear")));
        // Calls the calendar's handler directly instead of clicking a cell, so the test doesn't
        // depend on which month is on display.
        sheet->findChild<TableEventsCalendar*>()->_onDaySelected(QDate(2026, 4, 1), QDate(2026, 4, 1));
        // The day is stored some time after the handler returns, hence the wait before the record
        // is read.
        QVERIFY(vopa_test::waitUntil([&] { return notices.count() == 2; }));
        QVERIFY(valueText(page.store.boxes[0]).startsWith(
            QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY(vopa_test::waitUntil([&] { return !page.host.findChild<QDialog*>(QStringLiteral("boxDateSheet")); }));
    }

    // An approval order picks one signature slot, counted from 0, and overrides the group's own
    // editable flag: with order 1 the second slot is on even in a locked group. With -1 the slots
    // follow the group.
    void approvalSlots() {
        Json approval = itemMap(0, "approval", 0, 0, 600, 150);
        Page page(Json::array({approval, itemMap(1, "signature", 10, 30, 170, 100, 0),
                               itemMap(2, "signature", 200, 30, 170, 100, 0), itemMap(3, "signature", 390, 30, 170, 100, 0)}));
        const auto enabled = [](BoxInputItem_static* group) {
            QStringList out;
            for (BoxInputItem_static* c : group->childControls())
                out << (c->isEditable() ? QStringLiteral("on") : QStringLiteral("off"));
            return out.join(u' ');
        };
        QCOMPARE(enabled(page.control(0, true, 1.0, 1)), QStringLiteral("off on off"));
        QCOMPARE(enabled(page.control(0, false, 1.0, 1)), QStringLiteral("off on off"));
        QCOMPARE(enabled(page.control(0, true, 1.0, -1)), QStringLiteral("on on on"));
        QCOMPARE(enabled(page.control(0, false, 1.0, -1)), QStringLiteral("off off off"));
        // In response edit the group builds no slots.
        QVERIFY(page.control(0, true, 1.0, 1, false, true)->childControls().isEmpty());
    }

    // The first click turns no value into true, and the next gives false and not null, so a
    // checkbox once touched stays filled. A locked one ignores clicks.
    void checkboxToggles() {
        Page page(Json::array({itemMap(0, "checkbox", 0, 0, 36, 36)}));
        QSignalSpy notices(&page.store, &BOX_INTERFACE_PROVIDER::changed);
        BoxInputItem_static* c = page.control(0);
        QTest::mouseClick(c, Qt::LeftButton);
        QCOMPARE(js(page.item(0)->value), js(Json(true)));
        QTest::mouseClick(c, Qt::LeftButton);
        QCOMPARE(js(page.item(0)->value), js(Json(false)));
        QCOMPARE(notices.count(), 2);
        BoxInputItem_static* locked = page.control(0, false);
        QTest::mouseClick(locked, Qt::LeftButton);
        QCOMPARE(js(page.item(0)->value), js(Json(false)));
    }

    void filledTest_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value"); // JSON
        QTest::addColumn<bool>("filled");
        QTest::newRow("none") << "text" << "null" << false;
        QTest::newRow("empty text") << "text" << "\"\"" << false;
        QTest::newRow("text") << "text" << "\"a\"" << true;
        QTest::newRow("checkbox false") << "checkbox" << "false" << true;
        QTest::newRow("list ...") << "list" << "\"...\"" << false;
        QTest::newRow("list entry") << "list" << "\"1학년\"" << true;
        // "..." is special for lists alone; typed into a text item it is ordinary content.
        QTest::newRow("text ...") << "text" << "\"...\"" << true;
        QTest::newRow("number") << "number" << "0" << true;
    }
    void filledTest() {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(bool, filled);
        MovableBoxData item;
        item.type = type;
        // Values are given as JSON text so that null, false, 0 and "" keep their different types.
        item.value = Json::parse(value.toStdString());
        QCOMPARE(item.isFilled(), filled);
    }

    // A refresh with the store's record leaves a field being typed in as it is.
    void refreshKeepsTheCursor() {
        Page page(Json::array({itemMap(0, "text", 0, 0, 400, 48)}));
        BoxInputItem_static* c = page.control(0);
        // A field has keyboard focus only in an active window, and without it the hasFocus() check
        // below would fail.
        page.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.host));
        auto* line = qobject_cast<QLineEdit*>(c->textField());
        line->setFocus();
        typeText(line, QStringLiteral("abcdef"));
        line->setCursorPosition(2);
        QWidget* before = c->textField();
        // Stores a copy with the same value, which must not disturb the field: the editor has to
        // be the same widget, with its cursor and focus kept.
        page.store.updateBox(0, page.item(0)->copyWith());
        c->setBoxData(page.item(0));
        QCOMPARE(c->textField(), before);
        QCOMPARE(line->cursorPosition(), 2);
        QVERIFY(line->hasFocus());
        // With the cursor still after "ab", the X lands in the middle. Had the refresh rewritten
        // the text, the X could have gone to the end.
        typeText(line, QStringLiteral("X"));
        QCOMPARE(valueText(page.item(0)), QStringLiteral("abXcdef"));
        // A record with another value brings the field in line.
        MovableBoxChanges changes;
        changes.value = Json("new");
        page.store.updateBox(0, page.item(0)->copyWith(changes));
        c->setBoxData(page.item(0));
        QCOMPARE(line->text(), QStringLiteral("new"));
    }

    void formatItemPreview() {
        Json map = itemMap(0, "format", 0, 0, 500, 48);
        map["formatcode"] = "${value1}-${value2} (${value1})";
        map["formatitems"] = Json::array({Json{{"name", "a"}, {"value", nullptr}}, Json{{"name", "b"}, {"value", "x"}}});
        Json filled = map;
        filled["index"] = 1;
        filled["value"] = "서울-중구";
        Page page(Json::array({map, filled}));
        BoxInputItem_static* c = page.control(0);
        // Each placeholder is shown as three blanks, even value2, whose entry holds "x". The
        // preview comes from the pattern and not from the entries.
        QCOMPARE(c->shownText(), QStringLiteral("   -    (   )"));
        // Building the control also replaces a null entry value in the record with an empty
        // string.
        QCOMPARE(js((*page.item(0)->formatitems)[0]["value"]), js(Json("")));
        QCOMPARE(page.control(1)->shownText(), QStringLiteral("서울-중구"));
        QVERIFY(page.control(0, false, 1.0, -1, true)->shownText().isEmpty());
        // The result equals one fifth of the colour over white; for red, 0.2 * 110 + 0.8 * 255 =
        // 226.
        QCOMPARE(mixColors(QColor::fromRgba(0xFF6EA9E6)), QColor(226, 238, 250));
        // A tap opens the dialog with the item's map.
        c->tap();
        auto* dialog = page.host.findChild<DynamicForm_For_FromatInputItems*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        // One field per format entry: value1 appears twice in the pattern but is asked for once.
        QCOMPARE(dialog->formFields().size(), 2);
        dialog->close();
    }

    void signatureFollowsItsHolder() {
        Json child = itemMap(1, "signature", 10, 10, 400, 100, 0);
        Page page(Json::array({itemMap(0, "approval", 0, 0, 600, 150), child, itemMap(2, "signature", 0, 300, 400, 100)}));
        BoxInputItem_static* group = page.control(0);
        BoxInputItem_static* slot = group->childControls().first();
        QCOMPARE(slot->shownText(), QStringLiteral("항목1"));
        // A child control works on a record of its own: the store's item follows the holder.
        slot->setBoxData(page.item(1)->deepCopy());
        slot->signatureSvg().setValue(QString::fromLatin1(kSvg));
        QCOMPARE(valueText(page.item(1)), QString::fromLatin1(kSvg));
        // The picture is made after setValue has returned, so the test waits for the parsing flag
        // to fall before looking at it.
        QVERIFY(slot->isParsingSignature());
        QVERIFY(vopa_test::waitUntil([&] { return !slot->isParsingSignature(); }));
        QVERIFY(!slot->signaturePicture().isNull());
        QVERIFY(slot->shownText().isEmpty());
        // An empty holder clears the value, and the name takes the place of the picture again.
        slot->signatureSvg().setValue(std::nullopt);
        QVERIFY(slot->boxData()->value.is_null());
        QCOMPARE(slot->shownText(), QStringLiteral("항목1"));

        // A value that fails the signature check is not drawn: the name stands.
        page.item(2)->value = R"(<svg xmlns="http://www.w3.org/2000/svg"><image href="http://x/y.png"/></svg>)";
        BoxInputItem_static* refused = page.control(2);
        QCOMPARE(refused->shownText(), QStringLiteral("항목2"));
        QVERIFY(!refused->isParsingSignature());
        QVERIFY(refused->signaturePicture().isNull());

        // A tap opens the panel with the item's aspect ratio.
        slot->tap();
        auto* panel = page.host.findChild<SignaturePanel*>();
        QVERIFY(panel);
        // 400 / 100, the item's width over its height.
        QCOMPARE(panel->aspectRatio(), 4.0);
        panel->close();
    }

    // Every kind of item, required and optional, empty and filled, editable and in review, at two widths.
    void renderings_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("review");
        QTest::newRow("640") << 640 << false;
        QTest::newRow("1280") << 1280 << false;
        QTest::newRow("640 review") << 640 << true;
    }
    void renderings() {
        QFETCH(int, width);
        QFETCH(bool, review);
        Json maps = Json::array();
        // Appends in index order, which keeps an item's place in the array equal to its index.
        const auto add = [&maps](Json m) { maps.push_back(std::move(m)); };
        Json text = itemMap(0, "text", 80, 80, 500, 48);
        text["bnecessity"] = true;
        text["name"] = "학생 이름";
        add(text);
        Json textFilled = itemMap(1, "text", 640, 80, 500, 48);
        textFilled["value"] = "김보파";
        textFilled["align"] = "CENTER_LEFT";
        add(textFilled);
        Json number = itemMap(2, "number", 80, 160, 300, 48);
        number["name"] = "나이";
        add(number);
        Json phone = itemMap(3, "phone", 420, 160, 360, 48);
        phone["value"] = "010-1234-5678";
        add(phone);
        Json limited = itemMap(4, "text", 820, 160, 360, 48);
        limited["limitcount"] = 10;
        limited["value"] = "다섯글자요";
        add(limited);
        Json date = itemMap(5, "date", 80, 240, 400, 48);
        date["bnecessity"] = true;
        date["name"] = "제출일";
        add(date);
        Json dated = itemMap(6, "date", 520, 240, 400, 48);
        dated["value"] = "2026-12-16 00:00:00.000";
        add(dated);
        Json check = itemMap(7, "checkbox", 960, 246, 36, 36);
        check["value"] = true;
        add(check);
        Json radio = itemMap(8, "radio", 80, 320, 600, 70);
        radio["radioitems"] = entries({"참가", "불참"});
        add(radio);
        // Items 9 and 10 belong to radio group 8, so their positions count from the group's corner
        // and not from the page's.
        Json yes = itemMap(9, "checkbox", 30, 17, 36, 36, 8);
        yes["value"] = true;
        add(yes);
        add(itemMap(10, "checkbox", 300, 17, 36, 36, 8));
        Json list = itemMap(11, "list", 720, 330, 400, 48);
        list["bnecessity"] = true;
        list["listitems"] = entries({"1학년", "2학년"});
        add(list);
        Json format = itemMap(12, "format", 80, 420, 700, 48);
        format["formatcode"] = "${value1}시 ${value2}구";
        format["formatitems"] = Json::array({Json{{"name", "시"}, {"value", ""}}, Json{{"name", "구"}, {"value", ""}}});
        add(format);
        Json sign = itemMap(13, "signature", 820, 420, 360, 90);
        sign["name"] = "학생 서명";
        sign["value"] = kSvg;
        add(sign);
        Json approval = itemMap(14, "approval", 80, 540, 560, 140);
        add(approval);
        Json first = itemMap(15, "signature", 10, 30, 170, 100, 14);
        first["name"] = "담임";
        add(first);
        Json second = itemMap(16, "signature", 195, 30, 170, 100, 14);
        second["name"] = "교감";
        add(second);
        // At 200 high this text item is above the wrapping height, so the picture also covers a
        // multi-line field.
        Json memo = itemMap(17, "text", 680, 540, 500, 200);
        memo["name"] = "자기소개";
        memo["align"] = "TOP_LEFT";
        memo["value"] = "여러 줄로 쓰는 자기소개입니다. 줄이 넘어가면 다음 줄로 이어집니다.";
        add(memo);
        // Created before the pages so that it outlives them.
        BOX_INTERFACE_PROVIDER store;
        store.loadBoxData(std::nullopt, maps, true);
        QImage paper(1280, 800, QImage::Format_ARGB32);
        paper.fill(Qt::white);
        {
            QPainter p(&paper);
            p.setPen(QColor(200, 200, 200));
            for (int y = 40; y < 800; y += 40)
                p.drawLine(40, y, 1240, y);
        }
        BoxFillInPages pages(store, {paper}, width, !review, review);
        pages.adjustSize();
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        // Of the 18 items, 9 and 10 sit inside the radio group and 15 and 16 inside the approval
        // group, which leaves 14 controls directly on the page.
        QCOMPARE(pages.controls().size(), 14);
        // Waits for signatures to be parsed, or the saved picture might show an item without its
        // drawing.
        QVERIFY(vopa_test::waitUntil([&] {
            for (BoxInputItem_static* c : pages.controls())
                if (c->isParsingSignature())
                    return false;
            return true;
        }));
        const QString path = vopa_test::saveGrab(&pages, QStringLiteral("fill_in_%1%2").arg(width).arg(review ? "_review" : ""));
        QVERIFY(QFile::exists(path));
        // The store's notice reaches every control through the pages' refresh.
        if (!review) {
            // Position 7 matches item index 7 because no grouped item comes before it; from index
            // 9 on the two differ. The checkbox starts ticked, so one click must store false.
            BoxInputItem_static* checkbox = pages.controls().at(7);
            QTest::mouseClick(checkbox, Qt::LeftButton);
            QCOMPARE(js(store.boxes[7]->value), js(Json(false)));
        }
    }
};

// The generated moc code is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
VOPA_TEST_MAIN(TestBoxInputtemStatic)
#include "tst_box_inputtem_static.moc"
