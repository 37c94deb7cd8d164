/*
 * Puts a BOX_INTERFACE_PROVIDER through selection, copy and paste, undo and redo, loading, moves
 * and scaling, and checks the lists it leaves behind. Each test builds its own store, fills it
 * through addItem, addBox or loadBoxData, and then names items by their position in boxes. Most
 * edits become an undo step only when addUndoBuffer is called after them, while moveSelection and
 * loadBoxData with a page number record their own step. Undo and redo rebuild the items, so a
 * pointer taken before them no longer belongs to the store. Where notifications matter, a
 * QSignalSpy is made after the set-up calls, because it counts from its creation on.
 */
#include "support/vopa_test.h"

#include "box_store_fixture.h"

#include <QSignalSpy>

using Json = nlohmann::ordered_json;
using namespace box_fixture;

namespace {

// Gives the kinds oldest first. A new store already holds one step, INIT, so the expected lists
// start with it unless an opened document has replaced the history.
QStringList kindsOf(const BOX_INTERFACE_PROVIDER& store) {
    QStringList out;
    for (const BoxUndoObject& step : store.undoBuffer)
        out << step.kind;
    return out;
}

// Reads px and py as stored. A parent's place is not added to its child's, so a child at (5, 6)
// reads (5, 6) wherever its parent stands.
QList<QPointF> placesOf(const QList<MovableBoxDataPtr>& records) {
    QList<QPointF> out;
    for (const MovableBoxDataPtr& b : records)
        out << QPointF(b->px, b->py);
    return out;
}

// Goes through MovableBoxData::toJson so that the map has the keys and value types the store
// itself writes; a test can then spoil a single key and know that this key is the cause.
Json itemMap(std::int64_t index, std::int64_t parent, const char* type, const char* name) {
    MovableBoxData b;
    b.index = index;
    b.parentindex = parent;
    b.type = QLatin1String(type);
    b.name = QString::fromUtf8(name);
    b.width = 40;
    b.height = 20;
    return b.toJson();
}

} // namespace

class TestBoxProviderHistory : public QObject {
    Q_OBJECT

private slots:
    // ---- selection

    void bandOverlapIsStrict_data() {
        // The corner is the band's top left. Edges that only meet do not count as an overlap, so
        // the rows sit exactly on the limit and one unit inside it.
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<bool>("selected");
        // The item covers (100, 100) to (150, 150); the band is 50 by 50.
        QTest::newRow("touches the right edge") << QPointF(150, 100) << false;
        QTest::newRow("touches the bottom edge") << QPointF(100, 150) << false;
        QTest::newRow("touches the left edge") << QPointF(50, 100) << false;
        // The band runs from 149 to 199 and the item ends at 150 on both axes, so they share a 1
        // by 1 square, which is enough.
        QTest::newRow("overlaps by one") << QPointF(149, 149) << true;
        QTest::newRow("covers") << QPointF(90, 90) << true;
    }
    void bandOverlapIsStrict() {
        QFETCH(QPointF, corner);
        QFETCH(bool, selected);
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr item = addItem(store, 1, -1, "text", 100, 100, 50, 50);
        // Same rectangle on page 2: only the page number can keep it out of the selection.
        MovableBoxDataPtr otherPage = addItem(store, 2, -1, "text", 100, 100, 50, 50);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        store.setSelectionFromSelectionCage(1, corner, false, 50, 50);
        // One notification is expected for a miss as well as for a hit.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(item->isselected, selected);
        QCOMPARE(item->focus, selected);
        QCOMPARE(store.selectedBoxes.size(), selected ? 1 : 0);
        QVERIFY(!otherPage->isselected);
    }

    // With shift the band adds its hits to the list without looking for entries already there, so
    // selectedBoxes may hold the same item twice and its size is no count of selected items.
    void bandWithShiftAppendsTwice() {
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr a = addItem(store, 1, -1, "text", 0, 0, 10, 10);
        MovableBoxDataPtr b = addItem(store, 1, -1, "text", 20, 0, 10, 10);
        MovableBoxDataPtr far = addItem(store, 1, -1, "text", 500, 500, 10, 10);
        // The band covers (-5, -5) to (35, 15), which takes in a and b but not far.
        store.setSelectionFromSelectionCage(1, QPointF(-5, -5), false, 40, 20);
        store.setSelectionFromSelectionCage(1, QPointF(-5, -5), true, 40, 20);
        QCOMPARE(store.selectedBoxes, QList<MovableBoxDataPtr>({a, b, a, b}));
        // Shift, elsewhere: the items outside are unselected, their entries stay.
        store.setSelectionFromSelectionCage(1, QPointF(490, 490), true, 40, 40);
        QVERIFY(!a->isselected && !b->isselected && far->isselected);
        // Four entries from the first two bands plus far make five, although far is the only one
        // of the three items still flagged.
        QCOMPARE(store.selectedBoxes.size(), 5);
    }

    void tapsAndClearing() {
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr a = addItem(store, 1, -1, "text", 3, 4, 5, 6);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        store.addSelection(0);
        // Adding the same position again makes no second entry but does notify, so two adds and
        // one deSelection give the three signals counted below.
        store.addSelection(0);
        QCOMPARE(store.selectedBoxes.size(), 1);
        // Selecting stores the item's place at that moment in bufferOffset; scaling later works
        // from this and not from the current place.
        QCOMPARE(a->bufferOffset, QPointF(3, 4));
        store.deSelection(0);
        QVERIFY(store.selectedBoxes.isEmpty());
        QVERIFY(!a->isselected && !a->focus);
        QCOMPARE(spy.count(), 3);
        // An empty list: flags set elsewhere stay, nobody hears of it.
        a->isselected = true;
        store.clearSelection(QStringLiteral("test"));
        QVERIFY(a->isselected);
        QCOMPARE(spy.count(), 3);
        // Position 4 does not exist here, and the call ends without a signal.
        store.deSelection(4);
        QCOMPARE(spy.count(), 3);
    }

    void selectAllAndInvert() {
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr top = addItem(store, 1, -1, "radio");
        MovableBoxDataPtr child = addItem(store, 1, 0, "checkbox");
        MovableBoxDataPtr other = addItem(store, 2, -1, "text");
        // Flagged directly and never put in selectedBoxes, so selectAll can clear it only by going
        // through the items, those of other pages included.
        other->isselected = true;
        store.selectAll(1, false);
        QCOMPARE(store.selectedBoxes, QList<MovableBoxDataPtr>({top}));
        QVERIFY(!other->isselected && !child->isselected);
        // Inverting flips the flags but takes nothing out of the list: top is unselected and keeps
        // its entry, and child is appended after it.
        store.invertSelection(1);
        QVERIFY(!top->isselected && child->isselected);
        QCOMPARE(store.selectedBoxes, QList<MovableBoxDataPtr>({top, child}));
        // Selecting all again replaces the list with the page's top-level items, selected or not before.
        store.selectAll(1, false);
        QCOMPARE(store.selectedBoxes, QList<MovableBoxDataPtr>({top}));
        QVERIFY(top->isselected && !child->isselected);
    }

    // ---- copy, paste, duplicate

    void pasteOnTheSameAndAnotherPageAndTwice() {
        // The radio is copied once and pasted three times, twice on its own page and once on page
        // 4, to show what each paste changes in place, name, parent and value.
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr radio = addItem(store, 1, -1, "radio", 100, 200, 300, 50, "R");
        radio->listitems = makeBoxJsonList(Json::array({Json{{"value", false}}}));
        radio->value = "채움";
        addItem(store, 1, 0, "checkbox", 5, 6, 20, 20, "c");
        store.addSelection(0);
        // The child is selected along with its parent, yet the buffer gets one entry: the child
        // travels inside its parent's childrens and not as an item of its own.
        store.addSelection(1);
        store.copyBoxes();
        QCOMPARE(store.copyBuffer.size(), 1);
        QCOMPARE(store.copyBuffer[0]["childrens"].size(), size_t(1));
        // The buffer holds the items as they were.
        (*radio->listitems)[0]["value"] = true;
        QCOMPARE(D(store.copyBuffer[0]["listitems"][0]["value"]), D(Json(false)));

        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        QVERIFY(store.pasteBoxes(1));
        // Only a lower bound, so the test does not depend on how many notifications a paste is
        // made of.
        QVERIFY(spy.count() >= 2);
        QVERIFY(store.pasteBoxes(1));
        QVERIFY(store.pasteBoxes(4));
        // Each entry reads position, parent, type. A pasted child must point at its own new
        // parent, as in 3:2 and 5:4; if it kept the copied parent number, all the copies would
        // hang on item 0.
        QCOMPARE(layout(store), QStringList({"0:-1:radio", "1:0:checkbox", "2:-1:radio", "3:2:checkbox", "4:-1:radio",
                                             "5:4:checkbox", "6:-1:radio", "7:6:checkbox"}));
        // On the source page the copy is moved by 50 both ways, (100, 200) to (150, 250). The
        // offset is taken from the buffer, so the second paste lands on the first and does not
        // move on to (200, 300). On another page the place is kept, and children are never
        // shifted.
        QCOMPARE(placesOf(store.boxes.mid(2)), QList<QPointF>({{150, 250}, {5, 6}, {150, 250}, {5, 6}, {100, 200},
                                                               {5, 6}}));
        // The number goes on counting over pages, so the copy on page 4 is R03 and not R01. The
        // child's name is left as it was.
        QCOMPARE(store.boxes[2]->name, QStringLiteral("R01"));
        QCOMPARE(store.boxes[4]->name, QStringLiteral("R02"));
        QCOMPARE(store.boxes[6]->name, QStringLiteral("R03"));
        QCOMPARE(store.boxes[3]->name, QStringLiteral("c"));
        QCOMPARE(store.boxes[6]->pageindex, 4);
        QCOMPARE(store.boxes[7]->pageindex, 4);
        // The radio was filled in before copying; a paste takes over the item but not its value.
        QVERIFY(store.boxes[2]->value.is_null());
        // The last paste is the selection; each copy's lists are its own.
        QCOMPARE(store.selectedBoxes, QList<MovableBoxDataPtr>({store.boxes[6]}));
        (*store.boxes[2]->listitems)[0]["value"] = "x";
        QCOMPARE(D((*store.boxes[4]->listitems)[0]["value"]), D(Json(false)));
        QCOMPARE(D((*radio->listitems)[0]["value"]), D(Json(true)));
    }

    // A child selected without its parent is left out of the buffer. Pasting the empty buffer then
    // returns false and adds nothing, but still notifies once.
    void aLoneChildIsNotCopied() {
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "radio");
        addItem(store, 1, 0, "checkbox");
        store.addSelection(1);
        store.copyBoxes();
        QVERIFY(store.copyBuffer.isEmpty());
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        QVERIFY(!store.pasteBoxes(1));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.boxes.size(), 2);
    }

    void duplicatePlaces_data() {
        QTest::addColumn<double>("px");
        QTest::addColumn<bool>("autospacing");
        QTest::addColumn<QPointF>("place");
        // With autospacing the copy goes to the right if its far edge still fits: 700 + 300 + 300
        // = 1300 is too wide, so it goes below instead, at 30 + 100 = 130.
        QTest::newRow("too wide goes below") << 700.0 << true << QPointF(700, 130);
        QTest::newRow("fits goes right") << 600.0 << true << QPointF(900, 30);
        // 680 + 300 + 300 = 1280 is the widest that still fits, so the limit itself is allowed.
        QTest::newRow("exactly the page fits") << 680.0 << true << QPointF(980, 30);
        QTest::newRow("in place") << 700.0 << false << QPointF(700, 30);
    }
    void duplicatePlaces() {
        QFETCH(double, px);
        QFETCH(bool, autospacing);
        QFETCH(QPointF, place);
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr r = addItem(store, 2, -1, "text", px, 30, 300, 100, "메모");
        r->value = "x";
        store.addSelection(0);
        // The result lists the positions of the new items in boxes, here 1, as copies are appended
        // at the end.
        QCOMPARE(store.duplicateBox(0, autospacing), QList<std::int64_t>({1}));
        const MovableBoxDataPtr n = store.boxes[1];
        QCOMPARE(QPointF(n->px, n->py), place);
        QCOMPARE(n->pageindex, 2);
        QCOMPARE(n->name, QStringLiteral("메모01"));
        QVERIFY(n->value.is_null());
        // The selection passes from the original to the copy, and the original loses its flag.
        QCOMPARE(store.selectedBoxes, QList<MovableBoxDataPtr>({n}));
        QVERIFY(!r->isselected);
    }

    void duplicatingChildrenAndSeveral() {
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "radio", 0, 0, 100, 100, "R");
        addItem(store, 1, 0, "checkbox", 1, 2, 10, 10, "c");
        // A child can be duplicated although it cannot be copied alone: the copy becomes another
        // child of the same parent, item 0.
        QCOMPARE(store.duplicateBox(1), QList<std::int64_t>({2}));
        QCOMPARE(layout(store), QStringList({"0:-1:radio", "1:0:checkbox", "2:0:checkbox"}));
        QCOMPARE(store.getChildID(2), std::optional<int>(1));
        // The same position given twice makes two copies, each named after the one before it.
        QCOMPARE(store.duplicateBoxes({0, 0}), QList<std::int64_t>({3, 4}));
        QCOMPARE(store.boxes[3]->name, QStringLiteral("R01"));
        QCOMPARE(store.boxes[4]->name, QStringLiteral("R02"));
        // Everything from position 3 on is just these two radios, so duplicating a parent does not
        // bring its children along. Both copies stay in place at (0, 0).
        QCOMPARE(placesOf(store.boxes.mid(3)), QList<QPointF>({{0, 0}, {0, 0}}));
        QCOMPARE(store.selectedBoxes.size(), 2);
    }

    // ---- undo history

    void undoAndRedoAfterAnAdd() {
        BOX_INTERFACE_PROVIDER store;
        store.addBox(1);
        // addBox alone records nothing; the step is a snapshot of the items as they are at this
        // call, so it has to come after the change.
        store.addUndoBuffer(QStringLiteral("ADD_INPUT_ITEM"), 1);
        QCOMPARE(kindsOf(store), QStringList({"INIT", "ADD_INPUT_ITEM"}));
        QCOMPARE(store.undoIndex, 1);
        store.undo();
        QCOMPARE(store.undoIndex, 0);
        QVERIFY(store.boxes.isEmpty());
        // Undo on the oldest step stays there; undoIndex never goes below 0.
        store.undo();
        QCOMPARE(store.undoIndex, 0);
        store.redo();
        QCOMPARE(store.boxes.size(), 1);
        const MovableBoxDataPtr first = store.boxes[0];
        // A redo at the newest step moves nowhere but still rebuilds the items, as the checks
        // below show: another object with the same contents.
        store.redo();
        QCOMPARE(store.undoIndex, 1);
        QCOMPARE(store.boxes.size(), 1);
        QVERIFY(store.boxes[0] != first);
        QCOMPARE(D(store.boxes[0]->toJson()), D(first->toJson()));
    }

    // After A, B and C the index is 3, and two undos bring it to 1. Recording D there drops B and
    // C, so they can no longer be redone, and D becomes step 2.
    void aNewStepCutsTheBranch() {
        BOX_INTERFACE_PROVIDER store;
        for (const char* kind : {"A", "B", "C"})
            store.addUndoBuffer(QLatin1String(kind), 1);
        store.undo();
        store.undo();
        QCOMPARE(store.undoIndex, 1);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        store.addUndoBuffer(QStringLiteral("D"), 2);
        QCOMPARE(kindsOf(store), QStringList({"INIT", "A", "D"}));
        QCOMPARE(store.undoIndex, 2);
        QCOMPARE(spy.count(), 1);
        // Page numbers below 1 are refused: no step and no signal.
        store.addUndoBuffer(QStringLiteral("E"), 0);
        store.addUndoBuffer(QStringLiteral("E"), -1);
        QCOMPARE(kindsOf(store).size(), 3);
        QCOMPARE(spy.count(), 1);
    }

    void stepsHoldTheirOwnCopies() {
        BOX_INTERFACE_PROVIDER store;
        MovableBoxDataPtr list = addItem(store, 1, -1, "list");
        list->listitems = makeBoxJsonList(Json::array({Json{{"text", "가"}, {"value", true}}, Json{{"value", false}}}));
        list->focus = true;
        list->isselected = true;
        store.addUndoBuffer(QStringLiteral("ATTRIBUTE_CHANGED_INPUT_ITEM"), 1);
        // The snapshot stores both flags as false while the live item keeps them, so undo cannot
        // bring back an old selection.
        QCOMPARE(D(store.undoBuffer[1].snapshotMaps()[0]["focus"]), D(Json(false)));
        QCOMPARE(D(store.undoBuffer[1].snapshotMaps()[0]["isselected"]), D(Json(false)));
        QVERIFY(list->focus && list->isselected);
        // A choice written in place, then recorded, then undone.
        (*list->listitems)[0]["value"] = false;
        (*list->listitems)[1]["value"] = true;
        // Step 1 holds true and false, step 2 false and true. If the steps shared listitems with
        // the live item, the writes above would have changed step 1 too, and undo would show no
        // difference.
        store.addUndoBuffer(QStringLiteral("ATTRIBUTE_CHANGED_INPUT_ITEM"), 1);
        store.undo();
        const MovableBoxDataPtr shown = store.boxes[0];
        QCOMPARE(D((*shown->listitems)[0]["value"]), D(Json(true)));
        QCOMPARE(D((*shown->listitems)[1]["value"]), D(Json(false)));
        // What undo made is not the step: changing it changes no step.
        (*shown->listitems)[0]["value"] = "바뀜";
        // Redo and undo come back to step 1, which must still say true although the item built
        // from it was overwritten with text.
        store.redo();
        store.undo();
        QCOMPARE(D((*store.boxes[0]->listitems)[0]["value"]), D(Json(true)));
    }

    void undoLeavesTheSelectionListAlone() {
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "text");
        addItem(store, 1, -1, "text");
        // Recorded before anything is selected or moved, so the undo below returns to px 10 from
        // the 11 that the arrow key gave.
        store.addUndoBuffer(QStringLiteral("ADD_INPUT_ITEM"), 1);
        store.addSelection(1);
        store.moveSelection(QStringLiteral("Arrow Right"), false);
        store.undo();
        QCOMPARE(store.boxes.size(), 2);
        QCOMPARE(store.boxes[1]->px, 10.0);
        QCOMPARE(store.selectedBoxes.size(), 1);
        // boxes[1] was rebuilt by undo and carries neither the flags nor a bufferOffset, while
        // selectedBoxes still has its entry. List and flags disagree until setSelectMode(true)
        // sets the flags again on the rebuilt item.
        QVERIFY(!store.boxes[1]->isselected && !store.boxes[1]->bufferOffset);
        store.setSelectMode(true);
        QVERIFY(store.boxes[1]->isselected && store.boxes[1]->focus);
        QVERIFY(!store.boxes[0]->isselected);
    }

    void unchangedItemsAreSharedAndTheHistoryIsBounded() {
        BOX_INTERFACE_PROVIDER store;
        for (int i = 0; i < 3; ++i)
            addItem(store, 1, -1, "text", i * 100);
        store.addUndoBuffer(QStringLiteral("ADD_INPUT_ITEM"), 1);
        store.boxes[1]->px += 1;
        store.addUndoBuffer(QStringLiteral("MOVE_INPUT_ITEM"), 1);
        // These refer into undoBuffer itself and hold only until the next step is recorded, which
        // may move or drop the steps.
        const auto& a = store.undoBuffer[1].snapshot;
        const auto& b = store.undoBuffer[2].snapshot;
        QCOMPARE(a[0], b[0]);
        QVERIFY(a[1] != b[1]);
        QCOMPARE(a[2], b[2]);
        // Records px 0 to kUndoLimit + 4. The buffer keeps the last kUndoLimit steps, so INIT and
        // all steps before px 5 fall off the front, and undoing as far as possible ends at px 5.
        for (int i = 0; i < BOX_INTERFACE_PROVIDER::kUndoLimit + 5; ++i) {
            store.boxes[0]->px = i;
            store.addUndoBuffer(QStringLiteral("MOVE_INPUT_ITEM"), 1);
        }
        QCOMPARE(store.undoBuffer.size(), BOX_INTERFACE_PROVIDER::kUndoLimit);
        QCOMPARE(store.undoIndex, BOX_INTERFACE_PROVIDER::kUndoLimit - 1);
        for (int i = 0; i < BOX_INTERFACE_PROVIDER::kUndoLimit + 5; ++i)
            store.undo();
        QCOMPARE(store.undoIndex, 0);
        QCOMPARE(store.boxes[0]->px, double(5));
    }

    // ---- loading

    void loadingRenumbersAndRecords() {
        BOX_INTERFACE_PROVIDER store;
        // The maps claim indexes 5, 6 and 7, but the checkbox names parent 0. Parents are
        // positions in the array and not index values, and the items are renumbered from 0.
        Json maps = Json::array({itemMap(5, -1, "radio", "a"), itemMap(6, 0, "checkbox", "b"),
                                 itemMap(7, -1, "text", "c")});
        // Without a page number the items are loaded but no step is recorded.
        QVERIFY(store.loadBoxData(std::nullopt, maps));
        QCOMPARE(layout(store), QStringList({"0:-1:radio", "1:0:checkbox", "2:-1:text"}));
        QCOMPARE(kindsOf(store), QStringList({"INIT"}));
        // A sample loaded into the document is a step undo can take back.
        store.addSelection(2);
        QVERIFY(store.loadBoxData(2, Json::array({itemMap(0, -1, "text", "sample")})));
        QVERIFY(store.selectedBoxes.isEmpty());
        QCOMPARE(kindsOf(store), QStringList({"INIT", "LOADS_BOX_DATA"}));
        store.addSelection(0);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        // An empty array returns false and still takes effect: the items are gone and a step is
        // recorded, which undo can take back. The selection list is kept here, while the load
        // above emptied it.
        QVERIFY(!store.loadBoxData(3, Json::array()));
        QVERIFY(store.boxes.isEmpty());
        QCOMPARE(store.selectedBoxes.size(), 1);
        QCOMPARE(kindsOf(store), QStringList({"INIT", "LOADS_BOX_DATA", "LOADS_BOX_DATA"}));
        QCOMPARE(spy.count(), 2);
        store.undo();
        QCOMPARE(store.boxes.size(), 1);
        QCOMPARE(store.boxes[0]->name, QStringLiteral("sample"));
    }

    // A document saved with a focused or selected item opens with nothing focused or selected.
    void loadedItemsAreNeitherFocusedNorSelected() {
        BOX_INTERFACE_PROVIDER store;
        Json maps = Json::array({itemMap(0, -1, "text", "a"), itemMap(1, -1, "text", "b")});
        maps[0]["focus"] = true;
        maps[1]["isselected"] = true;
        QVERIFY(store.loadBoxData(1, maps, true));
        QCOMPARE(store.boxes.size(), 2);
        // as_const keeps the range loop from detaching the list, which a loop over a non-const
        // QList may do.
        for (const MovableBoxDataPtr& b : std::as_const(store.boxes))
            QVERIFY(!b->focus && !b->isselected);
        QVERIFY(store.selectedBoxes.isEmpty());
    }

    void anOpenedDocumentStartsAFreshHistory() {
        BOX_INTERFACE_PROVIDER store;
        store.addBox(1);
        store.addUndoBuffer(QStringLiteral("ADD_INPUT_ITEM"), 1);
        store.addUndoBuffer(QStringLiteral("MOVE_INPUT_ITEM"), 1);
        // The last argument makes the load the first step of a new history. Without it, undo could
        // lead back into the items of the document that was open before.
        QVERIFY(store.loadBoxData(1, Json::array({itemMap(0, -1, "text", "열린 문서")}), true));
        QCOMPARE(kindsOf(store), QStringList({"LOADS_BOX_DATA"}));
        QCOMPARE(store.undoIndex, 0);
        store.undo();
        QCOMPARE(store.boxes.size(), 1);
        QCOMPARE(store.boxes[0]->name, QStringLiteral("열린 문서"));
        store.addBox(1);
        store.addUndoBuffer(QStringLiteral("ADD_INPUT_ITEM"), 1);
        // The first undo removes the added box, the second finds the opened document at index 0
        // and stays.
        store.undo();
        store.undo();
        QCOMPARE(store.boxes.size(), 1);
    }

    void anUnreadableMapIsSkippedWithItsChildren() {
        BOX_INTERFACE_PROVIDER store;
        Json bad = itemMap(1, -1, "radio", "bad");
        // A text where a number belongs makes the whole map unreadable.
        bad["px"] = "far";
        // With position 1 skipped, b moves from 2 to 1 and the parent of b1 has to follow, from 2
        // to 1. bad1 goes with its parent, which gives the second skipped line, and a1 stays under
        // item 0.
        Json maps = Json::array({itemMap(0, -1, "radio", "a"), bad, itemMap(2, -1, "radio", "b"),
                                 itemMap(3, 2, "checkbox", "b1"), itemMap(4, 1, "checkbox", "bad1"),
                                 itemMap(5, 0, "checkbox", "a1")});
        addItem(store, 1, -1, "text");
        // A failing QVERIFY returns only from the lambda, so the checks after it still run.
        const QStringList lines = debugLinesOf([&] { QVERIFY(store.loadBoxData(1, maps)); });
        QCOMPARE(layout(store), QStringList({"0:-1:radio", "1:-1:radio", "2:1:checkbox", "3:0:checkbox"}));
        QCOMPARE(store.boxes[2]->name, QStringLiteral("b1"));
        QVERIFY(lines.filter(QStringLiteral("loadBoxData() skipped")).size() == 2);
        QCOMPARE(kindsOf(store), QStringList({"INIT", "LOADS_BOX_DATA"}));
    }

    // ---- moves and transforms

    void moveSelection_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<double>("px");
        QTest::addColumn<QPointF>("expected");
        // A fine step is 0.1 and a normal one 1. QPointF compares with a tolerance, so 9.9 need
        // not be exact.
        QTest::newRow("left, fine") << "Arrow Left" << true << 10.0 << QPointF(9.9, 10);
        QTest::newRow("left") << "Arrow Left" << false << 10.0 << QPointF(9, 10);
        // Nothing holds the item at the page edge; it goes to -1.
        QTest::newRow("left past the edge") << "Arrow Left" << false << 0.0 << QPointF(-1, 10);
        QTest::newRow("right") << "Arrow Right" << false << 10.0 << QPointF(11, 10);
        QTest::newRow("up, fine") << "Arrow Up" << true << 10.0 << QPointF(10, 9.9);
        QTest::newRow("down") << "Arrow Down" << false << 10.0 << QPointF(10, 11);
        // A key that is no arrow leaves the place alone, but the shared check below still expects
        // a MOVE_INPUT_ITEM step.
        QTest::newRow("another key") << "Enter" << false << 10.0 << QPointF(10, 10);
    }
    void moveSelection() {
        QFETCH(QString, key);
        QFETCH(bool, fine);
        QFETCH(double, px);
        QFETCH(QPointF, expected);
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 3, -1, "text", px, 10);
        store.addSelection(0);
        store.moveSelection(key, fine);
        QCOMPARE(QPointF(store.boxes[0]->px, store.boxes[0]->py), expected);
        QCOMPARE(kindsOf(store), QStringList({"INIT", "MOVE_INPUT_ITEM"}));
        // The move changes px and py only; bufferOffset keeps the place from the time of
        // selection.
        QCOMPARE(store.boxes[0]->bufferOffset, QPointF(px, 10));
    }

    void transformScalesAboutTheFirstBufferedCorner_data() {
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");
        QTest::addColumn<QRectF>("first");
        QTest::addColumn<QRectF>("second");
        // Distances are scaled from the first item's corner (100, 100). The second item at (200,
        // 300) goes to 100 + 100 * 2 = 300 and 100 + 200 * 0.5 = 200, and its size 40 by 40
        // becomes 80 by 20.
        QTest::newRow("2 by 0.5") << 2.0 << 0.5 << QRectF(100, 100, 100, 10) << QRectF(300, 200, 80, 20);
        QTest::newRow("negative becomes 0") << -1.0 << 1.0 << QRectF(100, 100, 0, 20) << QRectF(100, 300, 0, 40);
    }
    void transformScalesAboutTheFirstBufferedCorner() {
        QFETCH(double, sx);
        QFETCH(double, sy);
        QFETCH(QRectF, first);
        QFETCH(QRectF, second);
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "text", 100, 100, 50, 20);
        addItem(store, 1, -1, "text", 200, 300, 40, 40);
        store.addSelection(0);
        store.addSelection(1);
        // A first scaling that must leave no trace: each call starts from the buffered geometry.
        // If they added up, the first item would end 50 * 3 * 2 = 300 wide and not 100.
        store.setTransfromScale(3, 3);
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        store.setTransfromScale(sx, sy);
        QCOMPARE(spy.count(), 1);
        const auto rect = [](const MovableBoxDataPtr& b) { return QRectF(b->px, b->py, b->width, b->height); };
        QCOMPARE(rect(store.boxes[0]), first);
        QCOMPARE(rect(store.boxes[1]), second);
        // Scaling records no step of its own, so the history is still just INIT.
        QCOMPARE(kindsOf(store).size(), 1);
    }

    // ---- failures change nothing, say so once and give the failure value

    void failures_data() {
        // Each row is a call that must fail plus the text of the debug line it must leave. The
        // rows check the return value themselves; failures() checks that the store is unchanged.
        QTest::addColumn<StoreOp>("op");
        QTest::addColumn<QString>("line");
        QTest::newRow("deleteBox") << StoreOp([](auto& s) { QVERIFY(!s.deleteBox(3)); }) << "deleteBox()";
        QTest::newRow("deleteBox negative") << StoreOp([](auto& s) { QVERIFY(!s.deleteBox(-1)); }) << "deleteBox()";
        // Position 0 is valid and 9 is not: one bad position refuses the whole call, and item 0
        // stays.
        QTest::newRow("deleteMultipleBoxes")
            << StoreOp([](auto& s) { QVERIFY(!s.deleteMultipleBoxes({0, 9})); }) << "deleteMultipleBoxes()";
        QTest::newRow("setPosition") << StoreOp([](auto& s) { s.setPosition(2, QPointF(1, 1)); }) << "setPosition()";
        QTest::newRow("getChildID") << StoreOp([](auto& s) { QCOMPARE(s.getChildID(5), std::optional<int>(-1)); })
                                    << "getChildID()";
        QTest::newRow("addSelection") << StoreOp([](auto& s) { s.addSelection(2); }) << "addSelection()";
        QTest::newRow("duplicateBox") << StoreOp([](auto& s) { QVERIFY(s.duplicateBox(8).isEmpty()); })
                                      << "duplicateBox()";
        QTest::newRow("duplicateBoxes") << StoreOp([](auto& s) { QVERIFY(s.duplicateBoxes({0, 8}).isEmpty()); })
                                        << "duplicateBoxes()";
        // The item put in front was never selected through the store and has no buffered place, so
        // there is no corner to scale from. It is taken out again because failures() compares the
        // selection.
        QTest::newRow("transform without buffer") << StoreOp([](auto& s) {
            s.selectedBoxes.prepend(std::make_shared<MovableBoxData>());
            s.setTransfromScale(2, 2);
            s.selectedBoxes.removeFirst();
        }) << "setTransfromScale()";
        QTest::newRow("paste of a bad map") << StoreOp([](auto& s) {
            s.copyBoxes();
            Json bad = s.copyBuffer[0];
            bad["width"] = "wide";
            // The good map stays in front of the bad one, so a paste that added items before
            // checking all of them would be caught by the layout check.
            s.copyBuffer.append(bad);
            QVERIFY(!s.pasteBoxes(1));
        }) << "pasteBoxes()";
        QTest::newRow("paste without childrens") << StoreOp([](auto& s) {
            s.copyBoxes();
            s.copyBuffer.append(s.copyBuffer[0]);
            s.copyBuffer.last().erase("childrens");
            QVERIFY(!s.pasteBoxes(2));
        }) << "pasteBoxes()";
    }
    void failures() {
        QFETCH(StoreOp, op);
        QFETCH(QString, line);
        BOX_INTERFACE_PROVIDER store;
        addItem(store, 1, -1, "radio", 10, 10, 50, 50, "R");
        addItem(store, 1, 0, "checkbox", 1, 1, 5, 5, "c");
        store.addSelection(0);
        const QStringList before = layout(store);
        // Holds the same item pointers, so the comparison below asks for the same objects and not
        // just equal ones.
        const QList<MovableBoxDataPtr> selection = store.selectedBoxes;
        // The paste rows copy first, which is heard once.
        const bool copies = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("paste"));
        QSignalSpy spy(&store, &BOX_INTERFACE_PROVIDER::changed);
        const QStringList lines = debugLinesOf([&] { op(store); });
        QCOMPARE(spy.count(), copies ? 1 : 0);
        QCOMPARE(layout(store), before);
        QCOMPARE(store.selectedBoxes, selection);
        QCOMPARE(placesOf(store.boxes), QList<QPointF>({{10, 10}, {1, 1}}));
        // Exactly one line: a silent failure and one reported twice both fail here.
        QCOMPARE(lines.filter(line).size(), 1);
    }
};

// The class with Q_OBJECT stands in this .cpp, so its moc output has to be included at the end,
// after the class.
VOPA_TEST_MAIN(TestBoxProviderHistory)
#include "tst_boxProvider_history.moc"
