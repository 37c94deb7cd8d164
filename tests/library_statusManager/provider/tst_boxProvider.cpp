/*
 * Exercises the box store: a list of items linked by index and parentindex, together with the
 * current document, the mode flags and an undo buffer. Most cases build a store of their own, fill
 * it with the fixture's addItem, run an operation and compare the resulting list, the values and
 * the number of changed signals. The case about the provider trees works on the process-wide store
 * instead and clears its document afterwards. The current user is also process-wide: initTestCase
 * sets it before the cases run, and the document cases compare authors against it.
 */
#include "support/vopa_test.h"

#include "box_store_fixture.h"

#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "vopa_provider_tree.h"

#include <QRegularExpression>
#include <QSignalSpy>

using Json = nlohmann::ordered_json;
using namespace box_fixture;

namespace {

// Code 4100 and the one named item are fixed marks, by which a case can tell whether setDocument
// kept the code and whether it copied the items.
BoxMain documentOf(const QString& owner) {
    BoxMain box = BoxMain::reset(QStringLiteral("9"), owner);
    box.boxcode = QStringLiteral("4100");
    box.title = QStringLiteral("가정통신문");
    box.contents = makeBoxJsonList(Json::array({Json{{"name", "서명"}}}));
    return box;
}

} // namespace

class TestBoxProvider : public QObject {
    Q_OBJECT

private slots:
    // setDocument takes the author from this user, so in the rows below 2301 means one's own
    // document and 2302 somebody else's.
    void initTestCase() {
        auto me = std::make_shared<User>(User::placeholder());
        me->userCode = QStringLiteral("2301");
        me->groupCode = QStringLiteral("9");
        VOPA_INTERFACE_INSTANCE.currentUser = me;
    }

    void notices_data() {
        QTest::addColumn<StoreOp>("op");
        QTest::addColumn<int>("notices");
        // Runs an operation two times on one store. A count of 1 then means that the setter stays
        // silent when the value does not change, and 2 that it notifies on each call.
        const auto twice = [](StoreOp op) { return StoreOp([op](BOX_INTERFACE_PROVIDER& s) { op(s), op(s); }); };
        QTest::newRow("workSpaceOn on twice") << twice([](auto& s) { s.setWorkSpaceOn(true); }) << 1;
        QTest::newRow("workSpaceOn off, unchanged") << StoreOp([](auto& s) { s.setWorkSpaceOn(false); }) << 0;
        QTest::newRow("capturing on twice") << twice([](auto& s) { s.setCapturingFlag(true); }) << 1;
        QTest::newRow("painting on twice") << twice([](auto& s) { s.setPaintingModeFlag(true); }) << 1;
        QTest::newRow("attribute selection on twice")
            << twice([](auto& s) { s.setVisible_AttributeSelection(true); }) << 1;
        // From here to debug mode the setters notify even when the value stays the same, so a
        // caller may use them to force a refresh.
        QTest::newRow("select mode off twice") << twice([](auto& s) { s.setSelectMode(false); }) << 2;
        QTest::newRow("transform mode on twice") << twice([](auto& s) { s.setTransformMode(true); }) << 2;
        QTest::newRow("preview mode off twice") << twice([](auto& s) { s.setPreviewMode(false); }) << 2;
        QTest::newRow("debug mode off twice") << twice([](auto& s) { s.setBoxDebugMode(false); }) << 2;
        // One notice for the flag and one for the sketches. setSketches also ends capturing, which
        // adds no third one.
        QTest::newRow("sketches") << StoreOp([](auto& s) {
            s.setCapturingFlag(true);
            s.setSketches({Json{{"usercode", "2302"}}});
        }) << 2;
        // The one notice comes from switching painting on; offPaintingMode clears the flag
        // silently.
        QTest::newRow("painting off") << StoreOp([](auto& s) {
            s.setPaintingModeFlag(true);
            s.offPaintingMode();
        }) << 1;
        // cardScale is a plain field, so writing it cannot emit a signal.
        QTest::newRow("card scale") << StoreOp([](auto& s) { s.cardScale = 2.5; }) << 0;
        QTest::newRow("redraw") << StoreOp([](auto& s) { s.boxRedraw(); }) << 1;
        QTest::newRow("reset document") << StoreOp([](auto& s) { s.resetDocument(); }) << 0;
    }
    void notices() {
        QFETCH(StoreOp, op);
        QFETCH(int, notices);
        BOX_INTERFACE_PROVIDER store;
        // The spy has to be connected before the operation runs, or its notices would go
        // uncounted.
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        op(store);
        QCOMPARE(spy.count(), notices);
    }

    void flagsAndModesKeepTheirValues() {
        BOX_INTERFACE_PROVIDER store;
        store.setCapturingFlag(true);
        store.setPaintingModeFlag(true);
        store.setSketches({Json{{"usercode", "2302"}, {"sketch_information", Json::object()}}});
        // Nothing switched capturing off explicitly: handing over the sketches did it.
        QVERIFY(!store.setCapturing());
        QCOMPARE(store.sketches.size(), 1);
        store.offPaintingMode();
        QVERIFY(!store.setPaintingMode());
        // Select and transform mode buffer the selection before they notify.
        MovableBoxDataPtr a = addItem(store, 1, -1, "text", 5, 6, 7, 8);
        store.selectedBoxes.append(a);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        // The check runs inside the notice, so the order counts: a listener must already find the
        // buffered size of 7 by 8 when the signal arrives.
        connect(&store, &BOX_INTERFACE_PROVIDER::changed, this, [&] { QCOMPARE(a->bufferSize, QSizeF(7, 8)); });
        store.setTransformMode(true);
        QVERIFY(store.isTransformMode);
        // Neither flag was set here. Entering transform mode marks the boxes listed in
        // selectedBoxes.
        QVERIFY(a->isselected && a->focus);
        QCOMPARE(a->bufferOffset, QPointF(5, 6));
    }

    void debugPrintNeedsBothSwitches_data() {
        QTest::addColumn<bool>("boxDebug");
        QTest::addColumn<bool>("globalDebug");
        QTest::newRow("both") << true << true;
        QTest::newRow("box only") << true << false;
        QTest::newRow("global only") << false << true;
    }
    void debugPrintNeedsBothSwitches() {
        QFETCH(bool, boxDebug);
        QFETCH(bool, globalDebug);
        BOX_INTERFACE_PROVIDER store;
        store.boxDebugMode = boxDebug;
        DEBUGFLAG = globalDebug;
        const qsizetype before = debug_reports.size();
        store.boxDebugPrint(QStringLiteral("상자 선"));
        // The switch is global and goes off before the first check, because a failing QCOMPARE
        // returns at once and would leave it on for later cases.
        DEBUGFLAG = false;
        const bool written = debug_reports.size() > before;
        QCOMPARE(written, boxDebug && globalDebug);
        // New lines go to the front of the log, so first() is the one just written. Only its end
        // is compared, as the log puts a prefix before the text.
        if (written)
            QVERIFY(debug_reports.first().endsWith(QStringLiteral("상자 선")));
    }

    void setDocumentCopiesAndReplacesTheAuthor_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("replaceAuthor");
        QTest::addColumn<bool>("temporary");
        // The author is replaced only when that is asked for and the document belongs to someone
        // else. For one's own document the request changes nothing, and code 4100 stays.
        QTest::newRow("another's, replaced") << "2302" << true << true;
        QTest::newRow("another's, kept") << "2302" << false << false;
        QTest::newRow("mine, replaced") << "2301" << true << false;
    }
    void setDocumentCopiesAndReplacesTheAuthor() {
        QFETCH(QString, owner);
        QFETCH(bool, replaceAuthor);
        QFETCH(bool, temporary);
        BOX_INTERFACE_PROVIDER store;
        const BoxMain given = documentOf(owner);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        store.setDocument(&given, replaceAuthor);
        // Called with two arguments, setDocument notifies once; the next case passes false as the
        // third to keep it silent.
        QCOMPARE(spy.count(), 1);
        QVERIFY(store.boxDocument);
        QCOMPARE(store.boxDocument->title, given.title);
        if (temporary) {
            // With the new author comes a temporary code, a number from 10000 to 99999 behind the
            // prefix, so the copy no longer carries 4100.
            QVERIFY(QRegularExpression(QStringLiteral("^temporary_boxcode_[1-9][0-9]{4}$"))
                        .match(store.boxDocument->boxcode)
                        .hasMatch());
            QCOMPARE(store.boxDocument->usercode, QStringLiteral("2301"));
        } else {
            QCOMPARE(store.boxDocument->boxcode, QStringLiteral("4100"));
            QCOMPARE(store.boxDocument->usercode, owner);
        }
        // A copy: its items are its own.
        QVERIFY(store.boxDocument->contents != given.contents);
        (*store.boxDocument->contents)[0]["name"] = "바뀜";
        // The items are reached through a pointer. If the copy shared it, the name written above
        // would show up in the caller's document too.
        QCOMPARE(D((*given.contents)[0]["name"]), D(Json("서명")));
        QCOMPARE(given.boxcode, QStringLiteral("4100"));
    }

    void setDocumentWithNoneAndReset() {
        BOX_INTERFACE_PROVIDER store;
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        // Without a document the store makes a blank one for the current user: group 9, author
        // 2301, code 0.
        store.setDocument(nullptr, false, false);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(store.boxDocument->groupcode, QStringLiteral("9"));
        QCOMPARE(store.boxDocument->usercode, QStringLiteral("2301"));
        QCOMPARE(store.boxDocument->boxcode, QStringLiteral("0"));
        QCOMPARE(store.boxDocument->type, QStringLiteral("PRIVATE"));
        store.resetDocument();
        // A reset also leaves a blank document, but one that belongs to nobody: group and author
        // are both 0.
        QCOMPARE(store.boxDocument->groupcode, QStringLiteral("0"));
        QCOMPARE(store.boxDocument->usercode, QStringLiteral("0"));
    }

    // Both kinds of tree must hand out the same global store, and the probe that the send pipeline
    // asks must report on that store's document.
    void theStoreOfTheRunAnswersThePipelineAndSitsInBothTrees() {
        const VopaProviderTree main(false);
        const VopaProviderTree sub(true);
        QCOMPARE(&main.box(), &BOX_INTERFACE_INSTANCE);
        QCOMPARE(&sub.box(), &BOX_INTERFACE_INSTANCE);
        const VopaBoxDocumentProbe* probe = VopaBoxDocumentProbe::instance();
        QVERIFY(probe);
        // The store outlives the cases, so the document is dropped here for a known start and
        // again at the end.
        BOX_INTERFACE_INSTANCE.boxDocument.reset();
        QVERIFY(!probe->hasCurrentDocument());
        // Even nullptr creates a blank document, so the probe now has to answer yes.
        BOX_INTERFACE_INSTANCE.setDocument(nullptr);
        QVERIFY(probe->hasCurrentDocument());
        BOX_INTERFACE_INSTANCE.boxDocument.reset();
    }

    void addBoxDefaults() {
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "text");
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        // The argument is the page. The new box goes to the end of the list, so its index is 1,
        // after the box already there, and the undo buffer gains one entry.
        const MovableBoxDataPtr b = store.addBox(3);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.boxes.size(), 2);
        QCOMPARE(store.boxes.last(), b);
        QCOMPARE(store.undoBuffer.size(), 1);
        // The colour has no fixed value, so it is taken out of the map here and checked by range
        // below. The rest is compared as text, which makes key order and 10.0 against 10 count as
        // well.
        Json map = b->toJson();
        map.erase("color");
        QCOMPARE(D(map), D(Json::parse(R"({"px":10.0,"py":10.0,"width":100.0,"height":100.0,"fontscale":1.0,
            "pageindex":3,"index":1,"parentindex":-1,"visible":true,"focus":false,"isselected":false,
            "type":"text","name":"","value":null,"bnecessity":false,"isalterflag":false,"limitcount":0,
            "targetgroupid":0,"targetuserid":"0","targetusercodes":[],"forwardsusercodes":[],"listitems":[],
            "radioitems":[],"formatitems":[],"formatcode":"","align":"CENTER"})")));
        // Both buffers stay unset on a new box; the transform mode case above shows them being
        // filled.
        QVERIFY(!b->bufferOffset && !b->bufferSize);
        QCOMPARE(b->color.alpha(), 255);
        for (int c : {b->color.red(), b->color.green(), b->color.blue()})
            QVERIFY(c >= 112 && c <= 239);
    }

    void updateSetPositionAndFocus() {
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr a = addItem(store, 1, -1, "text");
        addItem(store, 1, -1, "text");
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        auto replacement = std::make_shared<MovableBoxData>(*a);
        // Index 7 lies beyond the two boxes: nothing is replaced, yet the notice is sent.
        store.updateBox(7, replacement);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.boxes.first(), a);
        // With false as the third argument the box is replaced silently, so the count stays at 1.
        // The list now holds the very object passed in, not a copy of it.
        store.updateBox(0, replacement, false);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.boxes.first(), replacement);
        store.setPosition(1, QPointF(300.5, 40));
        QCOMPARE(store.boxes[1]->px, 300.5);
        QCOMPARE(store.boxes[1]->py, 40.0);
        store.setFocus(1);
        QVERIFY(!store.boxes[0]->focus && store.boxes[1]->focus);
        // No box has index -1, so this takes the focus from both.
        store.setFocus(-1);
        QVERIFY(!store.boxes[0]->focus && !store.boxes[1]->focus);
        // One from the update that hit nothing, one from setPosition and one from each setFocus.
        QCOMPARE(spy.count(), 4);
    }

    void deletingARadioWithThreeChildren() {
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "text");
        addItem(store, 1, -1, "radio");
        for (int i = 0; i < 3; ++i)
            addItem(store, 1, 1, "checkbox");
        addItem(store, 1, -1, "radio");
        addItem(store, 1, 5, "checkbox");
        addItem(store, 1, 5, "checkbox");
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        // Box 1 goes together with its children 2 to 4. The old boxes 5, 6 and 7 move up to 1, 2
        // and 3, and the parent link of the last two must follow from 5 to 1, or they would point
        // at the wrong box.
        QVERIFY(store.deleteBox(1));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(layout(store), QStringList({"0:-1:text", "1:-1:radio", "2:1:checkbox", "3:1:checkbox"}));
        QCOMPARE(store.getChildrens(1).size(), 2);
        // The answer is the place among the siblings, counted from 0: box 3 is the second child.
        // Box 1 has no parent and gives an empty result.
        QCOMPARE(store.getChildID(3), std::optional<int>(1));
        QCOMPARE(store.getChildID(1), std::optional<int>());
        // One child of the remaining radio.
        store.removeChildsAt(1, 1);
        // Place 1 under box 1 was box 3. The same call again finds only one child left, at place
        // 0, and removes nothing.
        QCOMPARE(layout(store), QStringList({"0:-1:text", "1:-1:radio", "2:1:checkbox"}));
        store.removeChildsAt(1, 1);
        QCOMPARE(store.boxes.size(), 3);
        // Only the children go; the radio itself stays.
        store.deleteChildren(1);
        QCOMPARE(layout(store), QStringList({"0:-1:text", "1:-1:radio"}));
    }

    void oldRadioChildrenStayUntilTheNextDeletion() {
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr radio = addItem(store, 1, -1, "radio");
        addItem(store, 1, 0, "checkbox");
        addItem(store, 1, 0, "checkbox");
        addItem(store, 1, -1, "approval");
        addItem(store, 1, 3, "text");
        addItem(store, 1, -1, "text");
        // Changing the type alone does not touch the list, so the two checkboxes still hang under
        // a box that is no longer a radio.
        radio->type = QStringLiteral("text");
        QCOMPARE(store.boxes.size(), 6);
        // Only box 5 is named, but this deletion also sweeps out the stale checkboxes 1 and 2. The
        // approval moves from 3 to 1, and its text from 4 to 2 with parent 1. That child stays,
        // since its parent kept its type.
        QVERIFY(store.deleteBox(5));
        QCOMPARE(layout(store), QStringList({"0:-1:text", "1:-1:approval", "2:1:text"}));
        QVERIFY(store.hasApprovalSequence());
        QCOMPARE(store.getApprovalNode(), store.boxes[1]);
    }

    void deletingSeveral() {
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "group");
        addItem(store, 1, 0, "text");
        addItem(store, 1, -1, "text");
        addItem(store, 1, -1, "radio");
        addItem(store, 1, 3, "checkbox");
        // Both indexes refer to the list as it stood before the call. Box 3 takes child 4 along
        // and box 0 takes child 1, which leaves the old box 2, renumbered to 0.
        QVERIFY(store.deleteMultipleBoxes({3, 0}));
        QCOMPARE(layout(store), QStringList({"0:-1:text"}));
        QVERIFY(!store.hasApprovalSequence());
        // Without an approval box the node is null, so a caller has to test it before use.
        QVERIFY(!store.getApprovalNode());
    }

    void checkInputValues_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("expected");
        QTest::newRow("nothing") << R"({})" << false;
        // An empty text counts as filled in at the box's own value, but not in a format entry, as
        // the row further down expects.
        QTest::newRow("empty text value") << R"({"value": ""})" << true;
        QTest::newRow("list entry false") << R"({"listitems": [{"value": false}]})" << false;
        QTest::newRow("list entry true") << R"({"listitems": [{"value": true}]})" << true;
        // For list entries only a boolean false means unfilled. A missing value counts as filled,
        // and so does the text "false" in a radio entry.
        QTest::newRow("list entry without value") << R"({"listitems": [{"text": "a"}]})" << true;
        QTest::newRow("radio entry false") << R"({"radioitems": [{"value": false}]})" << false;
        QTest::newRow("radio entry text") << R"({"radioitems": [{"value": "false"}]})" << true;
        QTest::newRow("format entry empty") << R"({"formatitems": [{"value": ""}]})" << false;
        QTest::newRow("format entry filled") << R"({"formatitems": [{"value": "2026"}]})" << true;
    }
    void checkInputValues() {
        QFETCH(QString, item);
        QFETCH(bool, expected);
        BOX_INTERFACE_PROVIDER store;
        // This box never gets a value, so a row that expects true also shows that one filled box
        // is enough.
        addItem(store, 1, -1, "text");
        MovableBoxDataPtr b = addItem(store, 1, -1, "list");
        const Json j = Json::parse(item.toStdString());
        if (j.contains("value"))
            b->value = j["value"];
        for (const char* key : {"listitems", "radioitems", "formatitems"}) {
            if (!j.contains(key))
                continue;
            // Only the list named in the row is set; the others stay as a new box has them.
            BoxJsonListPtr list = makeBoxJsonList(j[key]);
            (std::string(key) == "listitems" ? b->listitems : std::string(key) == "radioitems" ? b->radioitems
                                                                                               : b->formatitems) = list;
        }
        QCOMPARE(store.checkInputValues(), expected);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        store.resetInputValues();
        QCOMPARE(spy.count(), 1);
        // After the reset each row must read as unfilled, even the list entry that had no value
        // and counted as filled before.
        QVERIFY(!store.checkInputValues());
    }

    void previewFormat_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // With no entries the code comes back unchanged, placeholders included.
        QTest::newRow("no entries") << "[]" << "${value1}-x" << "${value1}-x";
        QTest::newRow("year and empty") << R"([{"value": "2026"}, {"value": ""}])" << "${value1}-${value2}"
                                        << "2026-000";
        // An empty or false value is shown as 000 and a number as its digits: 7, 000 and 7 join to
        // 70007. A placeholder that occurs twice is filled both times.
        QTest::newRow("false, number, repeated") << R"([{"value": false}, {"value": 7}])"
                                                 << "${value2}${value1}${value2}" << "70007";
        // The closing brace belongs to the placeholder. If only its beginning were matched, the
        // first value would also go into the tenth and give a0 instead of j.
        QTest::newRow("tenth is not the first") << R"([{"value":"a"},{},{},{},{},{},{},{},{},{"value":"j"}])"
                                                << "${value10}/${value1}" << "j/a";
    }
    void previewFormat() {
        QFETCH(QString, items);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(BOX_INTERFACE_PROVIDER::getPreviewFormatResult(Json::parse(items.toStdString()), code), expected);
    }

    void copyNames_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unnamed") << QStringList{""} << "" << "01";
        QTest::newRow("unnamed again") << QStringList{"", "01"} << "" << "02";
        QTest::newRow("plain name") << QStringList{"N"} << "N" << "N01";
        QTest::newRow("plain name again") << QStringList{"N", "N01"} << "N" << "N02";
        // The digits are cut off, and the bare stem N is used because no box has it.
        QTest::newRow("numbered without stem") << QStringList{"N01"} << "N01" << "N";
        // Underscore and two digits count as a series: the copy takes the next free number even
        // though S_ itself is free. The single digit in the next row is no such series, so there
        // the bare stem comes out.
        QTest::newRow("stem with underscore") << QStringList{"S_01", "S_02"} << "S_01" << "S_03";
        QTest::newRow("single digit") << QStringList{"S_5"} << "S_5" << "S_";
        // The lowest free number wins, not the one after the highest.
        QTest::newRow("gap is taken") << QStringList{"S_01", "S_03"} << "S_03" << "S_02";
        QTest::newRow("tenth") << QStringList{"N", "N01", "N02", "N03", "N04", "N05", "N06", "N07", "N08", "N09"}
                               << "N" << "N10";
        // The dot and brackets must be taken literally. Read as a pattern, the dot would let
        // aXb_02 occupy number 2 and the result would be 03. The name ending in 1x holds no number
        // of the series.
        QTest::newRow("literal dot and brackets") << QStringList{"a.(b)_01", "aXb_02", "a.(b)_1x"} << "a.(b)_01"
                                                  << "a.(b)_02";
        QTest::newRow("literal plus") << QStringList{"c++", "c01"} << "c++" << "c++01";
        // Names differ by case: name01 does not occupy Name01.
        QTest::newRow("case counts") << QStringList{"Name", "name01"} << "Name" << "Name01";
    }
    void copyNames() {
        QFETCH(QStringList, names);
        QFETCH(QString, copied);
        QFETCH(QString, expected);
        BOX_INTERFACE_PROVIDER store;
        for (const QString& n : names)
            addItem(store, 1, -1, "text", 0, 0, 10, 10, n);
        QCOMPARE(store.printGeneratedName(copied), expected);
    }

    void uniqueNames() {
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "text", 0, 0, 10, 10, "x");
        addItem(store, 1, -1, "text", 0, 0, 10, 10, "x02");
        QCOMPARE(store.generateUniqueName("y"), QStringLiteral("y"));
        // x itself is taken and x02 as well, but 01 is free and comes first.
        QCOMPARE(store.generateUniqueName("x"), QStringLiteral("x01"));
        // Apart from returning the name, the call writes it to the debug log. The helper switches
        // the log on for the call only and then restores the previous setting.
        QStringList lines = debugLinesOf([&] { store.printGeneratedName("x"); });
        QCOMPARE(lines, QStringList{"[DEBUG] Generated name: x01"});
    }
};

VOPA_TEST_MAIN(TestBoxProvider)
#include "tst_boxProvider.moc"
