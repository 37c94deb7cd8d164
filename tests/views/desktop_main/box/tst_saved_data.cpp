/*
 * Pins down the content of five sample lists and checks what a box store holds after one of them
 * is loaded by key chord. The list tests read the JSON directly and compare key order, counts,
 * parent links and exact texts with literal values. The loading tests feed key-down events to a
 * key provider, let saved_data::loadOnChord decide, then compare the store's boxes and undo
 * history with the same lists. The last test sends real Qt key events to an edit window instead,
 * so the window's own conditions take part. The lists and the debug log are shared between tests,
 * while stores and key providers are built anew in each test that needs them.
 */
#include "support/vopa_test.h"

#include "support/json_compare.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/box_edit_page_open.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/saved_data.h"
#include "vopa_provider_tree.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QMap>
#include <QRegularExpression>

// The five built-in sample documents: their lists as stored, their loading through the box store, and
// the Alt+1 to Alt+5 chord of the page editor window.
namespace {

using Json = nlohmann::ordered_json;
using Sample = const QList<Json>& (*)();


// Holds functions, not lists, so no sample is fetched until a test calls its entry. Sample n sits
// at position n - 1, hence the kSamples[sample - 1]() calls below.
const QList<Sample> kSamples{stored_data1, stored_data2, stored_data3, stored_data4, stored_data5};

// The order counts as well as the names: ordered_json keeps insertion order and catalogue()
// compares whole key lists, so moving a key here or in a sample fails the test.
const QStringList kKeys27{"px", "py", "width", "height", "fontscale", "pageindex", "index", "parentindex", "color",
                          "visible", "focus", "isselected", "type", "name", "value", "bnecessity", "isalterflag",
                          "limitcount", "targetgroupid", "targetuserid", "targetusercodes", "forwardsusercodes",
                          "listitems", "radioitems", "formatitems", "formatcode", "align"};

QStringList keysOf(const Json& m) {
    QStringList keys;
    for (auto it = m.begin(); it != m.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// The first argument is a copy, so kKeys27 stays whole while shorter key lists are derived from
// it.
QStringList without(QStringList keys, const QStringList& gone) {
    for (const QString& k : gone)
        keys.removeAll(k);
    return keys;
}

// "text 4, checkbox 3" in the order of first appearance of the counts given.
QString countsBy(const QList<Json>& items, const char* key) {
    // QMap iterates in sorted key order, so the expected strings must be alphabetical: sample 1
    // gives "checkbox 3, radio 1, signature 2, text 4" wherever its items stand. Numbers are
    // counted under their JSON text, so pages sort as text too. The items are const, so the key
    // must be present in each one.
    QMap<QString, int> counts;
    for (const Json& m : items)
        counts[QString::fromStdString(m[key].is_string() ? m[key].get<std::string>() : m[key].dump())]++;
    QStringList out;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out << it.key() + QLatin1Char(' ') + QString::number(it.value());
    return out.join(QStringLiteral(", "));
}

// Describes the parent links as "parent:child,child", with parents in ascending order and children
// in list order. Items 7, 8 and 9 with parentindex 4 give "4:7,8,9". A missing parentindex reads
// as -1 and is skipped like a negative one, so a list without links gives an empty string.
QString parentMap(const QList<Json>& items) {
    QMap<int, QList<int>> children;
    for (const Json& m : items)
        if (m.value("parentindex", -1) >= 0)
            children[m["parentindex"].get<int>()].append(m["index"].get<int>());
    QStringList out;
    for (auto it = children.begin(); it != children.end(); ++it) {
        QStringList kids;
        for (int c : it.value())
            kids << QString::number(c);
        out << QString::number(it.key()) + QLatin1Char(':') + kids.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(' '));
}

VopaKeyEvent keyEvent(VopaKeyEvent::Kind kind, int key, const QString& label, VopaLogicalKey::Side side = VopaLogicalKey::Either) {
    VopaKeyEvent e;
    e.kind = kind;
    e.key = VopaLogicalKey{key, side};
    e.label = label;
    return e;
}

// Holds the modifiers given, then presses the key of that label.
void press(KEY_INTERFACE_PROVIDER& keys, const QList<int>& modifiers, int key, const QString& label) {
    // No key-up is sent by this helper, so a second press() on the same provider relies on this
    // pop() to clear the keys of the chord before it.
    keys.pop();
    for (int m : modifiers)
        keys.updateKey(keyEvent(VopaKeyEvent::Down, m, vopaKeyLabel(VopaLogicalKey{m, VopaLogicalKey::Left}),
                                VopaLogicalKey::Left));
    keys.updateKey(keyEvent(VopaKeyEvent::Down, key, label));
}

// Presses Alt and a digit, then returns whether loadOnChord took the chord. The Qt digit codes are
// consecutive, so Key_0 + 3 is Key_3; digit must stay within 0 to 9. The page stands for the one
// shown in the editor, and std::nullopt means that none is shown.
bool chord(BOX_INTERFACE_PROVIDER& store, KEY_INTERFACE_PROVIDER& keys, int digit, std::optional<int> page = 1) {
    press(keys, {Qt::Key_Alt}, Qt::Key_0 + digit, QString::number(digit));
    return saved_data::loadOnChord(store, keys, page);
}

// Keeps the store's order, so comparing the result with sampleNames() checks the sequence of the
// items as well as their texts.
QStringList names(const BOX_INTERFACE_PROVIDER& store) {
    QStringList out;
    for (const MovableBoxDataPtr& b : store.boxes)
        out << b->name;
    return out;
}

QStringList sampleNames(const QList<Json>& items) {
    QStringList out;
    for (const Json& m : items)
        out << QString::fromStdString(m.value("name", std::string()));
    return out;
}

// Searches the global log, which init() empties, so a match comes from the current test or data
// row. std::as_const keeps the range loop from detaching the shared list.
bool logHas(const QString& text) {
    for (const QString& line : std::as_const(debug_reports))
        if (line.contains(text))
            return true;
    return false;
}

// A document already open in the store: one item of its own as the first step of its history.
void openDocument(BOX_INTERFACE_PROVIDER& store) {
    // The array has to be made explicitly, while the braces of the item below turn into an object
    // because each inner pair starts with a string. Keys such as type and color are left out,
    // which leaves them to the reader's defaults.
    Json one = Json::array();
    one.push_back(Json{{"px", 10.0}, {"py", 10.0}, {"width", 100.0}, {"height", 40.0}, {"pageindex", 1}, {"index", 0},
                       {"targetgroupid", 0}, {"name", "기존 항목"}, {"focus", false}, {"isselected", false},
                       {"bnecessity", false}, {"isalterflag", false}});
    store.loadBoxData(1, one, true);
}

} // namespace

// Qt Test runs each private slot as a test, except init() and the slots ending in _data. A slot
// named x_data fills the table for x, which then runs once per row. Neither the order of the tests
// nor a single run of one of them should matter, so a new test should build its own store and open
// its own document.
class TestSavedData : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and again before every data row, so a "Loaded Data" line left by one
    // row can't upset the next one's check that nothing was loaded.
    void init() {
        DEBUGFLAG = true;
        debug_reports.clear();
    }

    void catalogue_data() {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<int>("required");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("parents");
        // Samples 1 and 4 store every key but value, 27 - 1 = 26. Samples 2 and 3 also lack the
        // six keys for parents, options, formats, scale and alignment, 27 - 7 = 20. without()
        // keeps the remaining keys in their original order.
        const QStringList k26 = without(kKeys27, {"value"});
        const QStringList k20 = without(kKeys27, {"fontscale", "parentindex", "value", "radioitems", "formatitems", "formatcode", "align"});
        QTest::newRow("1 trip reply") << 1 << 10 << "checkbox 3, radio 1, signature 2, text 4" << "1 10" << 10 << k26
                                      << "4:7,8,9";
        QTest::newRow("2 stamp boxes") << 2 << 29 << "phone 1, signature 4, text 24" << "1 29" << 29 << k20 << "";
        QTest::newRow("3 application") << 3 << 44 << "date 1, phone 2, radio 2, signature 2, text 37" << "1 44" << 44
                                       << k20 << "";
        QTest::newRow("4 approval") << 4 << 27 << "approval 1, checkbox 4, radio 1, signature 4, text 17" << "1 27" << 27
                                    << k26 << "0:1,2,3,4 9:10,11,12,13";
        QTest::newRow("5 five pages") << 5 << 108
                                      << "approval 1, checkbox 16, date 4, format 14, number 9, phone 3, radio 3, signature 11, text 47"
                                      << "1 49, 2 17, 3 15, 4 3, 5 24" << 66 << kKeys27
                                      << "3:83,84,85,86 7:90,91,92,93,94 95:96,97,98,99,100 101:102,103,104,105";
    }
    void catalogue() {
        // QFETCH looks a column up by the variable's name and type, so these declarations must
        // match the addColumn() calls exactly.
        QFETCH(int, sample);
        QFETCH(int, count);
        QFETCH(QString, types);
        QFETCH(QString, pages);
        QFETCH(int, required);
        QFETCH(QStringList, keys);
        QFETCH(QString, parents);
        const QList<Json>& items = kSamples[sample - 1]();
        QCOMPARE(items.size(), count);
        QCOMPARE(countsBy(items, "type"), types);
        QCOMPARE(countsBy(items, "pageindex"), pages);
        QCOMPARE(parentMap(items), parents);
        // Accepts upper-case hex digits only. loadsWithDefaults() depends on that when it
        // upper-cases the colour read back from a box.
        static const QRegularExpression colour(QStringLiteral("^#[0-9A-F]{6}$"));
        // Each true bnecessity adds 1. In samples 1 to 4 the total equals the item count; in
        // sample 5 it is 66 of 108.
        int requiredSeen = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Json& m = items[i];
            const QString at = QStringLiteral("item %1").arg(i);
            QCOMPARE(keysOf(m), keys);
            // The stored index must equal the position in the list. That is what allows
            // parentindex to be used further down as a position in items.
            QCOMPARE(m["index"].get<int>(), int(i));
            QVERIFY2(colour.match(QString::fromStdString(m["color"].get<std::string>())).hasMatch(), qPrintable(at));
            QVERIFY2(m["targetuserid"].is_number_integer() && m["targetuserid"] == 0, qPrintable(at));
            QVERIFY2(m["limitcount"] == 0 && m["targetgroupid"] == 0 && m["listitems"].empty(), qPrintable(at));
            QVERIFY2(!m["visible"].get<bool>() && !m["focus"].get<bool>() && !m["isselected"].get<bool>(), qPrintable(at));
            // Only the five-page set stores the value, and then as null.
            QCOMPARE(m.contains("value"), sample == 5);
            if (sample == 5)
                QVERIFY2(m["value"].is_null(), qPrintable(at));
            requiredSeen += m["bnecessity"].get<bool>();
            const int parent = m.value("parentindex", -1);
            if (parent < 0)
                continue;
            // A parent comes first, is a radio or approval item on the same page, and holds the child whole.
            QVERIFY2(parent < i, qPrintable(at));
            // The check above keeps parent below i, so this access stays in range, and the index
            // check has already run for that entry.
            const Json& p = items[parent];
            QVERIFY2(p["type"] == "radio" || p["type"] == "approval", qPrintable(at));
            JSON_COMPARE(m["pageindex"], p["pageindex"]);
            // A child's px and py count from the parent's top left corner, not from the page's, so
            // they are compared with the parent's width and height alone. With a parent 200 wide,
            // a child at px 150 may be at most 50 wide.
            QVERIFY2(m["px"].get<double>() >= 0 && m["py"].get<double>() >= 0 &&
                         m["px"].get<double>() + m["width"].get<double>() <= p["width"].get<double>() &&
                         m["py"].get<double>() + m["height"].get<double>() <= p["height"].get<double>(),
                     qPrintable(at));
        }
        QCOMPARE(requiredSeen, required);
    }

    // The texts as the forms have them, blanks and spellings included.
    void exactValues_data() {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("json");
        const QString period = QStringLiteral("${value1}년 ${value2}월 ${value3}일 ~ ${value4}월 ${value5}일 (${value6})일간");
        // The j delimiter is needed: the text contains a closing parenthesis followed by a quote,
        // as after "시작", which would end a plain raw string early.
        const QString periodItems = QString::fromUtf8(
            R"j([{"name":"년","value":""},{"name":"월(시작)","value":""},{"name":"일(시작)","value":""},{"name":"월(끝)","value":""},{"name":"일(끝)","value":""},{"name":"기간","value":""}])j");
        // The expected column holds JSON text, so a string needs its quotes. The lambda adds them
        // but escapes nothing; a text with a quote or backslash inside would have to be written
        // out escaped.
        auto text = [](const QString& t) { return QStringLiteral("\"%1\"").arg(t); };
        QTest::newRow("4 approval name") << 4 << 0 << "name" << text("결재 시퀀스");
        QTest::newRow("4 approval slots") << 4 << 0 << "targetusercodes" << R"j(["UNDEFINED","UNDEFINED","UNDEFINED","UNDEFINED"])j";
        QTest::newRow("4 approval option") << 4 << 0 << "radioitems" << R"j([{"name":"","value":false}])j";
        QTest::newRow("4 radio options") << 4 << 9 << "radioitems"
                                         << R"j([{"name":"","value":false},{"name":"","value":false},{"name":"","value":false},{"name":"","value":false}])j";
        QTest::newRow("5 approval name") << 5 << 3 << "name" << text("결제 시퀀스");
        QTest::newRow("5 approval forwards") << 5 << 3 << "forwardsusercodes" << R"j([""])j";
        QTest::newRow("5 trailing blank") << 5 << 5 << "name" << text("교외체험학습 총 사용일수 ");
        QTest::newRow("5 grade-class-number") << 5 << 1 << "formatcode" << text("${value1}학년 ${value2}반 ${value3}번 ");
        QTest::newRow("5 numbered") << 5 << 49 << "formatcode" << text("제 ${value1}학년 ${value2}반 ${value3}번 ");
        QTest::newRow("5 date") << 5 << 64 << "formatcode" << text("${value1}년 ${value2}월 ${value3}일 ");
        QTest::newRow("5 date parts") << 5 << 34 << "formatitems"
                                      << R"j([{"name":"년","value":""},{"name":"월","value":""},{"name":"일","value":""}])j";
        QTest::newRow("5 period") << 5 << 4 << "formatcode" << text(period);
        QTest::newRow("5 period parts") << 5 << 61 << "formatitems" << periodItems;
        // These six items carry the same period format, so each gets two rows, one for formatcode
        // and one for formatitems. The index goes into the row name to keep the names distinct.
        for (int i : {51, 62, 63, 67, 89, 107}) {
            QTest::addRow("5 format data on %d", i) << 5 << i << "formatcode" << text(period);
            QTest::addRow("5 format parts on %d", i) << 5 << i << "formatitems" << periodItems;
        }
        QTest::newRow("5 options of 7") << 5 << 7 << "radioitems"
                                        << R"j([{"name":"현장체험학습","value":false},{"name":"친인척 방문","value":false},{"name":"가족동반 여행","value":false},{"name":"고적 답사 및 향토 행사 참여","value":false},{"name":"가정학습","value":false}])j";
        QTest::newRow("5 child 93 without blanks") << 5 << 93 << "name" << text("고적답사및향토행사참여");
        QTest::newRow("5 child 105 with blanks") << 5 << 105 << "name" << text("고적 답사 및 향토 행사 참여");
        QTest::newRow("5 report text") << 5 << 52 << "fontscale" << "1.2";
        QTest::newRow("5 report align") << 5 << 58 << "align" << text("TOP_LEFT");
        QTest::newRow("1 options") << 1 << 4 << "radioitems"
                                   << R"j([{"name":"숙박형","value":false},{"name":"1일형","value":false},{"name":"불희망","value":false}])j";
        QTest::newRow("2 second contact") << 2 << 28 << "name" << text("연락처");
        QTest::newRow("3 unnamed") << 3 << 8 << "name" << text("");
    }
    void exactValues() {
        QFETCH(int, sample);
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(QString, json);
        // Both the item and the key must exist, since neither lookup on const data supplies a
        // default. A row for a key that its sample leaves out, such as value in sample 1, can't be
        // tested this way.
        const Json& m = kSamples[sample - 1]()[index];
        QCOMPARE(QString::fromStdString(m[key.toStdString()].dump(-1, ' ', false)), json);
    }

    // The editor's sample source takes the lists as JSON lists of the same maps.
    void listsForTheEditor() {
        for (int n = 1; n <= 5; ++n) {
            const std::optional<Json> list = saved_data::storedDataList(n);
            // The list is tested before it is dereferenced, and the sizes are compared before the
            // loop, so the indexing below stays within both lists.
            QVERIFY(list && list->is_array());
            QCOMPARE(qsizetype(list->size()), kSamples[n - 1]().size());
            for (size_t i = 0; i < list->size(); ++i)
                JSON_COMPARE((*list)[i], kSamples[n - 1]()[qsizetype(i)]);
        }
        // Covers both edges of the range 1 to 5, a negative number and a two-digit one. Each must
        // give an empty optional rather than an empty list.
        for (int n : {-1, 0, 6, 10})
            QVERIFY(!saved_data::storedDataList(n));
    }

    // The keys a list leaves out load with the reader's defaults.
    void loadsWithDefaults_data() {
        QTest::addColumn<int>("sample");
        for (int n = 1; n <= 5; ++n)
            QTest::addRow("%d", n) << n;
    }
    void loadsWithDefaults() {
        QFETCH(int, sample);
        BOX_INTERFACE_PROVIDER store;
        KEY_INTERFACE_PROVIDER keys;
        // Opening a one-item document first shows that the chord replaces the content: the size
        // check below would be one too high if the old item stayed.
        openDocument(store);
        QVERIFY(chord(store, keys, sample));
        const QList<Json>& items = kSamples[sample - 1]();
        QCOMPARE(store.boxes.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const MovableBoxData& b = *store.boxes[i];
            const Json& m = items[i];
            // The casts give both sides of QCOMPARE the same type, as the box keeps its indexes in
            // 64 bits.
            QCOMPARE(b.index, std::int64_t(i));
            // The lists store this id as the number 0 and the box holds it as the text "0". The
            // two forms differ as JSON, which is why the comparison of the stored-back item leaves
            // this key out.
            QCOMPARE(b.targetuserid, QStringLiteral("0"));
            QVERIFY(b.value.is_null());
            // From here on the fallback given to value() is the default expected from the reader:
            // no parent is -1, the scale is 1.0, the alignment is CENTER, and the format and
            // option fields are empty. Changing a default in the reader means changing it here
            // too.
            QCOMPARE(b.parentindex, std::int64_t(m.value("parentindex", -1)));
            QCOMPARE(b.pageindex, std::int64_t(m["pageindex"].get<int>()));
            QCOMPARE(b.fontscale, m.value("fontscale", 1.0));
            QCOMPARE(b.align, QString::fromStdString(m.value("align", std::string("CENTER"))));
            QCOMPARE(b.formatcode, QString::fromStdString(m.value("formatcode", std::string())));
            JSON_COMPARE(*b.radioitems, m.value("radioitems", Json::array()));
            JSON_COMPARE(*b.formatitems, m.value("formatitems", Json::array()));
            QCOMPARE(b.bnecessity, m["bnecessity"].get<bool>());
            // QColor::name() writes lower-case hex digits, while the lists use upper case.
            QCOMPARE(b.color.name(QColor::HexRgb).toUpper(), QString::fromStdString(m["color"].get<std::string>()));
            // Stored back, the item is the list's entry with the reader's defaults filled in.
            Json back = b.toJson();
            // Walks the keys of the list entry, not those of the box, so keys that toJson() adds
            // for defaults don't matter. back is not const, so a key it lacks reads as null and
            // fails against an entry that has a value.
            for (auto it = m.begin(); it != m.end(); ++it)
                if (it.key() != "targetuserid")
                    JSON_COMPARE(back[it.key()], it.value());
        }
        // These are the two samples with the 20-key set, so here the defaults are stated outright
        // for every box instead of being taken from value().
        if (sample == 2 || sample == 3)
            for (const MovableBoxDataPtr& b : store.boxes)
                QVERIFY(b->parentindex == -1 && b->fontscale == 1.0 && b->align == QLatin1String("CENTER") &&
                        b->radioitems->empty() && b->formatitems->empty() && b->formatcode.isEmpty());
        // Every sample has required items and all loaded values are null, so the input check has
        // to return false.
        QVERIFY(!store.checkInputValues());
    }

    // The shown page only labels the undo step: the items keep their own pages.
    void pageLabelsTheStepOnly() {
        BOX_INTERFACE_PROVIDER store;
        store.boxDebugMode = true;
        KEY_INTERFACE_PROVIDER keys;
        openDocument(store);
        // Page 3 is passed on purpose: all 29 items of sample 2 belong to page 1, so an item moved
        // to the shown page would be noticed at once.
        QVERIFY(chord(store, keys, 2, 3));
        QCOMPARE(store.boxes.size(), 29);
        for (const MovableBoxDataPtr& b : store.boxes)
            QCOMPARE(b->pageindex, std::int64_t(1));
        // One step comes from openDocument() and one from the chord. undoIndex counts from zero,
        // so 1 points at the newer of the two.
        QCOMPARE(store.undoBuffer.size(), 2);
        QCOMPARE(store.undoIndex, 1);
        QCOMPARE(store.undoBuffer.last().kind, QStringLiteral("LOADS_BOX_DATA"));
        QVERIFY(logHas(QStringLiteral("addUndoBuffer() LOADS_BOX_DATA / page: #3")));
        QVERIFY(logHas(QStringLiteral("Loaded Data: 2")));
    }

    void twoLoadsThenUndo() {
        BOX_INTERFACE_PROVIDER store;
        KEY_INTERFACE_PROVIDER keys;
        // The history grows to three steps: the opened document, sample 1 and sample 4. Two undos
        // walk back to the first step, and two redos return to the 27 items of sample 4.
        openDocument(store);
        QVERIFY(chord(store, keys, 1));
        QVERIFY(chord(store, keys, 4));
        QCOMPARE(names(store), sampleNames(stored_data4()));
        store.undo();
        QCOMPARE(names(store), sampleNames(stored_data1()));
        store.undo();
        QCOMPARE(names(store), QStringList{QStringLiteral("기존 항목")});
        store.redo();
        store.redo();
        QCOMPARE(store.boxes.size(), 27);
    }

    // Alt+5 over a one-page document keeps all 108 items, those of pages 2 to 5 too.
    void fivePagesOverAShorterDocument() {
        BOX_INTERFACE_PROVIDER store;
        KEY_INTERFACE_PROVIDER keys;
        openDocument(store);
        QVERIFY(chord(store, keys, 5));
        QCOMPARE(store.boxes.size(), 108);
        int beyond = 0;
        for (const MovableBoxDataPtr& b : store.boxes)
            beyond += b->pageindex > 1;
        // Pages 2 to 5 hold 17 + 15 + 3 + 24 = 59 items, as the catalogue row for sample 5 states;
        // the other 49 are on page 1.
        QCOMPARE(beyond, 59);
    }

    void chordsThatLoadNothing_data() {
        QTest::addColumn<QList<int>>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("pageShown");
        // Alt must be the only modifier held, so the rows below add a second modifier, drop Alt,
        // or use a key outside 1 to 5. The last row has a valid chord and fails only because no
        // page is shown.
        const QList<int> alt{Qt::Key_Alt};
        QTest::newRow("Alt+0") << alt << int(Qt::Key_0) << "0" << true;
        for (int d = 6; d <= 9; ++d)
            QTest::addRow("Alt+%d", d) << alt << int(Qt::Key_0 + d) << QString::number(d) << true;
        QTest::newRow("Ctrl+Alt+1") << QList<int>{Qt::Key_Control, Qt::Key_Alt} << int(Qt::Key_1) << "1" << true;
        QTest::newRow("Shift+Alt+1") << QList<int>{Qt::Key_Shift, Qt::Key_Alt} << int(Qt::Key_1) << "1" << true;
        QTest::newRow("Meta+Alt+1") << QList<int>{Qt::Key_Meta, Qt::Key_Alt} << int(Qt::Key_1) << "1" << true;
        QTest::newRow("1 alone") << QList<int>{} << int(Qt::Key_1) << "1" << true;
        QTest::newRow("Ctrl+1") << QList<int>{Qt::Key_Control} << int(Qt::Key_1) << "1" << true;
        QTest::newRow("Alt+A") << alt << int(Qt::Key_A) << "A" << true;
        QTest::newRow("Alt+1 without a page") << alt << int(Qt::Key_1) << "1" << false;
    }
    void chordsThatLoadNothing() {
        QFETCH(QList<int>, modifiers);
        QFETCH(int, key);
        QFETCH(QString, label);
        QFETCH(bool, pageShown);
        BOX_INTERFACE_PROVIDER store;
        KEY_INTERFACE_PROVIDER keys;
        openDocument(store);
        press(keys, modifiers, key, label);
        QVERIFY(!saved_data::loadOnChord(store, keys, pageShown ? std::optional<int>(1) : std::nullopt));
        // A refused chord must leave no trace: the same item, no new undo step and no log line
        // about loading.
        QCOMPARE(names(store), QStringList{QStringLiteral("기존 항목")});
        QCOMPARE(store.undoBuffer.size(), 1);
        QVERIFY(!logHas(QStringLiteral("Loaded Data")));
    }

    // Loaded items own their values: choosing approvers or ticking options never reaches the list.
    void loadedItemsOwnTheirValues() {
        BOX_INTERFACE_PROVIDER store;
        KEY_INTERFACE_PROVIDER keys;
        // A copy, not a reference. A reference would change together with the list and the
        // comparison below could never fail.
        const Json before = stored_data4()[0];
        QVERIFY(chord(store, keys, 4));
        *store.boxes[0]->targetusercodes = Json::array({"2001", "2002", "2003", "2004"});
        (*store.boxes[9]->radioitems)[0]["value"] = true;
        store.boxes[0]->name = QStringLiteral("바뀐 이름");
        // The box fields written above are reached through pointers. If loading shared the JSON
        // with the list instead of copying it, those writes would show up here and in every later
        // load of sample 4.
        JSON_COMPARE(stored_data4()[0], before);
        JSON_COMPARE(stored_data4()[9]["radioitems"][0]["value"], Json(false));
        // Loading again builds the boxes afresh from the list, so the chosen codes and the changed
        // name must be gone.
        QVERIFY(chord(store, keys, 4));
        JSON_COMPARE(*store.boxes[0]->targetusercodes, Json::array({"UNDEFINED", "UNDEFINED", "UNDEFINED", "UNDEFINED"}));
        QCOMPARE(store.boxes[0]->name, QStringLiteral("결재 시퀀스"));
    }

    // The chord as the editor window takes it: key-down only, once while held, with the work space
    // active and preview off.
    void editWindowChord() {
        // Locals are destroyed in reverse order, so the window declared further down goes before
        // the tree whose stores it uses.
        VopaProviderTree tree(false);
        BOX_INTERFACE_PROVIDER& store = tree.box();
        openDocument(store);
        // A two-page document shown at page 2.
        const QString path = vopa_test::sandboxDir() + QStringLiteral("/two_pages.pdf");
        {
            // The inner scope ends the painter first and the writer after it, which finishes the
            // PDF file before load() opens it. newPage() adds the second page that the window is
            // asked to show.
            QPdfWriter writer(path);
            QPainter painter(&writer);
            writer.newPage();
        }
        auto* pdf = new QPdfDocument();
        QCOMPARE(pdf->load(path), QPdfDocument::Error::None);
        auto box = std::make_shared<BoxMain>(BoxMain::reset(QStringLiteral("1001"), QStringLiteral("2001")));
        BoxEditPageWindow host(BoxEditPageWindow::Stores::of(tree), box, pdf, 2);
        host.resize(700, 1000);
        host.show();
        // A chord without a shown page loads nothing, so sending keys before current_page is set
        // would make the later checks fail for the wrong reason.
        QVERIFY(vopa_test::waitUntil([&] { return host.state().current_page.has_value(); }));
        // sendEvent() delivers straight to the window and returns after the handler has run, so
        // the store can be checked on the next line without waiting.
        auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool repeat = false) {
            QKeyEvent e(type, key, mods, QString(), repeat);
            QApplication::sendEvent(&host, &e);
        };
        auto altDigit = [&](int digit, bool repeat = false) {
            send(QEvent::KeyPress, Qt::Key_0 + digit, Qt::AltModifier, repeat);
        };
        // Alt stays down until its release near the end, so each digit in between arrives as part
        // of an Alt chord.
        send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        altDigit(3);
        QCOMPARE(store.boxes.size(), 1); // work space not active yet
        store.setWorkSpaceOn(true);
        // Leaves preview as the only condition still blocking the chord, so the unchanged size
        // below is due to preview alone.
        store.setPreviewMode(true);
        altDigit(3);
        QCOMPARE(store.boxes.size(), 1);
        store.setPreviewMode(false);
        altDigit(3);
        QCOMPARE(names(store), sampleNames(stored_data3()));
        // The opened document and this load make two steps; the two presses refused earlier added
        // none.
        QCOMPARE(store.undoBuffer.size(), 2);
        // Held down: the repeats load nothing more.
        altDigit(3, true);
        altDigit(3, true);
        // A reload would leave the same 44 names in the store, so only the step count can reveal a
        // repeat that loaded again.
        QCOMPARE(store.undoBuffer.size(), 2);
        // The 3 is let go before the 1 goes down, so the next chord is Alt+1 with a single digit
        // held.
        send(QEvent::KeyRelease, Qt::Key_3, Qt::AltModifier);
        altDigit(1);
        QCOMPARE(store.boxes.size(), 10);
        QCOMPARE(store.undoBuffer.size(), 3);
        // Ctrl+Z takes the window back to sample 3.
        send(QEvent::KeyRelease, Qt::Key_1, Qt::AltModifier);
        // Alt has to be up before Ctrl+Z, or the window would see Ctrl+Alt+Z.
        send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        send(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        // 44 is the size of sample 3, so one undo has taken back the 10 items of sample 1 and
        // nothing more.
        QCOMPARE(store.boxes.size(), 44);
    }
};

// The test class uses Q_OBJECT inside a .cpp file, so the output of moc has to be included here,
// after the class definition it refers to.
VOPA_TEST_MAIN(TestSavedData)
#include "tst_saved_data.moc"
