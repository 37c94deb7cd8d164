/*
 * Checks the conversion between a box item's JSON map and a MovableBoxData record, along with the
 * record's copying and two colour helpers. Most cases start from minimalItem or fullItem, pass the
 * map to fromJson and look at the optional it returns; the round trip goes on through toJson and
 * back. A record's five lists sit behind shared pointers, so the copy cases compare addresses as
 * well as content. One case also uses the global DEBUGFLAG and debug_reports, which outlive it.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/models/movable_box_model.h"

using Json = nlohmann::ordered_json;

namespace {

// The least map that reads: every key without a default.
Json minimalItem() {
    // The number kinds matter: px to height are written as reals and the two indexes as integers,
    // because fromJson refuses the other kind. Writing 10 for 10.0 here would break the cases that
    // start from this map.
    return Json::parse(R"({"px": 10.0, "py": 20.5, "width": 100.0, "height": 30.0, "pageindex": 2, "index": 3,
        "focus": false, "isselected": false, "bnecessity": true, "isalterflag": false, "targetgroupid": 0})");
}

Json fullItem() {
    // Some values are chosen to change on the way through: the colour has alpha 80, visible is the
    // number 1 and targetuserid is a number. They come back out as "#6EA9E6", true and "17".
    return Json::parse(R"({"px": 12.5, "py": 40.25, "width": 220.0, "height": 48.0, "fontscale": 1.5,
        "pageindex": 1, "index": 4, "parentindex": 2, "color": "#806EA9E6", "visible": 1, "focus": true,
        "isselected": true, "type": "radio", "name": "학년", "value": {"a": [1, 2]}, "bnecessity": true,
        "isalterflag": true, "limitcount": 12, "targetgroupid": 5, "targetuserid": 17,
        "targetusercodes": ["UNDEFINED", "31"], "forwardsusercodes": ["40"],
        "listitems": [{"name": "가", "value": false}], "radioitems": [{"name": "1", "value": true}],
        "formatitems": [{"name": "", "value": ""}], "formatcode": "${value1}-", "align": "TOP_LEFT"})");
}

// The order counts, not just the set: the round trip compares this list with the keys in the order
// toJson wrote them.
const QStringList kItemKeys{"px", "py", "width", "height", "fontscale", "pageindex", "index", "parentindex", "color",
                            "visible", "focus", "isselected", "type", "name", "value", "bnecessity", "isalterflag",
                            "limitcount", "targetgroupid", "targetuserid", "targetusercodes", "forwardsusercodes",
                            "listitems", "radioitems", "formatitems", "formatcode", "align"};

// Text comparison is stricter than comparing Json values: 1 and 1.0 are equal as Json but differ
// as text, and so do maps with their keys in another order. The last argument leaves Korean
// letters unescaped, so a failure message stays readable.
QString D(const Json& j) { return QString::fromStdString(j.dump(-1, ' ', false)); }

// ordered_json iterates in insertion order, so the result shows the order in which the keys were
// written; a plain nlohmann::json would sort them.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// Qt Test runs the private slots; one whose name ends in _data fills the table, and its namesake
// then runs once per row.
class TestMovableBoxModel : public QObject {
    Q_OBJECT

private slots:
    // Where reads is false, argb is a filler that the test never compares.
    void colorFromString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<quint32>("argb");
        QTest::newRow("#RRGGBB") << "#6EA9E6" << true << 0xFF6EA9E6u;
        QTest::newRow("RRGGBB") << "6ea9e6" << true << 0xFF6EA9E6u;
        QTest::newRow("#AARRGGBB") << "#806EA9E6" << true << 0x806EA9E6u;
        QTest::newRow("AARRGGBB") << "806EA9E6" << true << 0x806EA9E6u;
        // Three digits are neither widened nor given an alpha: the value is plain 0xABC, so the
        // colour is fully transparent.
        QTest::newRow("#abc has no alpha") << "#abc" << true << 0x00000ABCu;
        QTest::newRow("first # anywhere") << "ab#cdef" << true << 0xFFABCDEFu;
        // With FF in front the digits make FF1234567, nine in all; the low 32 bits keep F1234567.
        QTest::newRow("seven digits drop the top") << "1234567" << true << 0xF1234567u;
        // Ten digits still parse as a number, and the low 32 bits 02030405 are kept. The 18 digits
        // in the last row need 72 bits and fail instead.
        QTest::newRow("wider than a colour") << "#0102030405" << true << 0x02030405u;
        QTest::newRow("only #") << "#" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("not hex") << "#zzzzzz" << false << 0u;
        QTest::newRow("blank inside") << " #abcdef" << false << 0u;
        QTest::newRow("sign") << "-abcdef" << false << 0u;
        QTest::newRow("wider than 64 bits") << "#112233445566778899" << false << 0u;
    }
    void colorFromString() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(quint32, argb);
        const std::optional<QColor> c = ColorUtils::colorFromString(text);
        QCOMPARE(c.has_value(), reads);
        // An empty optional must not be dereferenced, so the colour is compared only for rows that
        // read.
        if (reads)
            QCOMPARE(quint32(c->rgba()), argb);
    }

    // The alpha 20 of 0x20123456 is lost. Each channel takes two upper-case digits, so a blue of
    // 0A keeps its zero.
    void colorToHexDropsAlpha() {
        QCOMPARE(ColorUtils::colorToHex(QColor::fromRgba(0x20123456)), QString("#123456"));
        QCOMPARE(ColorUtils::colorToHex(QColor::fromRgba(0xFF00000A)), QString("#00000A"));
        QCOMPARE(ColorUtils::colorToHex(QColor::fromRgba(0xFFABCDEF)), QString("#ABCDEF"));
    }

    // minimalItem leaves out 16 of the 27 keys; the checks down to the list loop cover the default
    // of each one, and the last three show that given values are kept.
    void sparseMapReadsDefaults() {
        const std::optional<MovableBoxData> d = MovableBoxData::fromJson(minimalItem());
        // QVERIFY leaves the test function when it fails, so the lines below run only with a value
        // present.
        QVERIFY(d);
        QCOMPARE(d->fontscale, 1.0);
        QCOMPARE(d->parentindex, -1);
        QCOMPARE(quint32(d->color.rgba()), 0xFF6EA9E6u);
        QCOMPARE(d->visible, false);
        QCOMPARE(d->type, QString("text"));
        QCOMPARE(d->name, QString(""));
        QVERIFY(d->value.is_null());
        QCOMPARE(d->limitcount, -1);
        QCOMPARE(d->targetuserid, QString(""));
        QCOMPARE(d->formatcode, QString(""));
        QCOMPARE(d->align, QString("CENTER"));
        for (const BoxJsonListPtr& list : {d->targetusercodes, d->forwardsusercodes, d->listitems, d->radioitems,
                                           d->formatitems}) {
            // A missing list reads as an empty array behind a pointer that is set, so a reader of
            // the record can dereference it without a null check.
            QVERIFY(list);
            QVERIFY(list->is_array() && list->empty());
        }
        QCOMPARE(d->pageindex, 2);
        QCOMPARE(d->index, 3);
        QCOMPARE(d->bnecessity, true);
    }

    // Each row replaces or removes one key of minimalItem, so a refusal can only come from that
    // key. Integers and reals do not stand in for each other, in either direction.
    void strictKinds_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON; empty removes the key
        QTest::addColumn<bool>("reads");
        QTest::newRow("px missing") << "px" << "" << false;
        QTest::newRow("px integer") << "px" << "10" << false;
        QTest::newRow("px real") << "px" << "10.0" << true;
        QTest::newRow("height null") << "height" << "null" << false;
        QTest::newRow("fontscale integer") << "fontscale" << "1" << false;
        QTest::newRow("fontscale null") << "fontscale" << "null" << true;
        QTest::newRow("pageindex missing") << "pageindex" << "" << false;
        QTest::newRow("pageindex real") << "pageindex" << "1.0" << false;
        QTest::newRow("index text") << "index" << "\"3\"" << false;
        QTest::newRow("parentindex real") << "parentindex" << "0.0" << false;
        QTest::newRow("focus missing") << "focus" << "" << false;
        QTest::newRow("isselected number") << "isselected" << "0" << false;
        QTest::newRow("isalterflag null") << "isalterflag" << "null" << false;
        QTest::newRow("targetgroupid missing") << "targetgroupid" << "" << false;
        QTest::newRow("limitcount real") << "limitcount" << "1.5" << false;
        QTest::newRow("color number") << "color" << "5" << false;
        QTest::newRow("color not hex") << "color" << "\"#xyzxyz\"" << false;
        QTest::newRow("color null") << "color" << "null" << true;
        QTest::newRow("type number") << "type" << "5" << false;
        QTest::newRow("name null") << "name" << "null" << true;
        QTest::newRow("align list") << "align" << "[]" << false;
        // Leaving listitems out is accepted but an explicit null is not, whereas forwardsusercodes
        // takes null as well.
        QTest::newRow("listitems null") << "listitems" << "null" << false;
        // One element that is not a map is enough to refuse the whole item, even after a good one.
        QTest::newRow("listitems element") << "listitems" << "[{\"name\": \"a\"}, 1]" << false;
        QTest::newRow("radioitems map") << "radioitems" << "{}" << false;
        QTest::newRow("targetusercodes text") << "targetusercodes" << "\"31\"" << false;
        QTest::newRow("forwardsusercodes null") << "forwardsusercodes" << "null" << true;
        QTest::newRow("value any kind") << "value" << "[1, {\"x\": null}]" << true;
        // This is 2^64 - 1, which JSON parsing accepts as an unsigned number but which does not
        // fit a signed 64-bit integer.
        QTest::newRow("huge index") << "index" << "18446744073709551615" << false;
    }
    void strictKinds() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, reads);
        Json item = minimalItem();
        // The empty cell has to be handled apart, since Json::parse would throw on an empty text.
        if (value.isEmpty())
            item.erase(key.toStdString());
        else
            item[key.toStdString()] = Json::parse(value.toStdString());
        QCOMPARE(MovableBoxData::fromJson(item).has_value(), reads);
    }

    // Only a number equal to 1 turns visible on. Other kinds and values, even true, read as false
    // without failing the item.
    void numberOrTextCodes_data() {
        QTest::addColumn<QString>("visible");
        QTest::addColumn<bool>("reads");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("\"1\"") << "\"1\"" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("null") << "null" << false;
    }
    void numberOrTextCodes() {
        QFETCH(QString, visible);
        QFETCH(bool, reads);
        Json item = minimalItem();
        item["visible"] = Json::parse(visible.toStdString());
        item["targetuserid"] = 17;
        const std::optional<MovableBoxData> d = MovableBoxData::fromJson(item);
        QVERIFY(d);
        QCOMPARE(d->visible, reads);
        QCOMPARE(d->targetuserid, QString("17"));
    }

    void failureLeavesOneDebugLine() {
        DEBUGFLAG = true;
        // Emptied first, because the counts below are absolute and earlier refusals may have left
        // lines.
        debug_reports.clear();
        Json item = minimalItem();
        item["px"] = 10;
        QVERIFY(!MovableBoxData::fromJson(item));
        QCOMPARE(debug_reports.size(), 1);
        QVERIFY2(debug_reports.first().contains("MovableBoxData.fromJson()") && debug_reports.first().contains("px"),
                 qPrintable(debug_reports.first()));
        // An array in place of a map is refused through the empty optional too, not by an
        // exception, and adds its own line.
        QVERIFY(!MovableBoxData::fromJson(Json::array()));
        QCOMPARE(debug_reports.size(), 2);
        DEBUGFLAG = false;
    }

    void roundTripKeepsAllButFlagsAndAlpha() {
        std::optional<MovableBoxData> d = MovableBoxData::fromJson(fullItem());
        QVERIFY(d);
        QCOMPARE(d->visible, true);
        QCOMPARE(d->isselected, true);
        // The buffers are set so that their absence after reading back proves that toJson leaves
        // them out.
        d->bufferOffset = QPointF(1, 2);
        d->bufferSize = QSizeF(3, 4);
        const Json written = d->toJson();
        QCOMPARE(keysOf(written), kItemKeys);
        QCOMPARE(D(written["isselected"]), D(Json(false)));
        QCOMPARE(D(written["visible"]), D(Json(true)));
        QCOMPARE(D(written["color"]), D(Json("#6EA9E6")));
        QCOMPARE(D(written["targetuserid"]), D(Json("17")));
        // A whole number such as the width 220.0 must stay a real in the output, or fromJson would
        // refuse the map it is read from.
        QVERIFY(written["px"].is_number_float() && written["width"].is_number_float());
        QVERIFY(written["index"].is_number_integer());

        const std::optional<MovableBoxData> back = MovableBoxData::fromJson(written);
        QVERIFY(back);
        // visible was written as true, and only the number 1 reads as visible, so the flag is lost
        // on the way back.
        QCOMPARE(back->visible, false);
        QCOMPARE(back->isselected, false);
        QCOMPARE(quint32(back->color.rgba()), 0xFF6EA9E6u);
        QVERIFY(!back->bufferOffset && !back->bufferSize);
        // Apart from visible, the second writing must equal the first, which shows that the other
        // keys survive a read.
        Json expected = written;
        expected["visible"] = false;
        QCOMPARE(QString::fromStdString(back->toJson().dump()), QString::fromStdString(expected.dump()));
        // A dumped item keeps its reals as reals, so its text reads back too.
        QVERIFY(MovableBoxData::fromJson(Json::parse(written.dump())));
    }

    void copyWithSharesListsAndDropsBuffers() {
        auto source = std::make_shared<MovableBoxData>(*MovableBoxData::fromJson(fullItem()));
        source->bufferOffset = QPointF(5, 5);
        source->bufferSize = QSizeF(6, 6);
        // Without arguments copyWith makes a new record that points to the same five lists and
        // leaves both buffers unset.
        const MovableBoxDataPtr copy = source->copyWith();
        QVERIFY(copy.get() != source.get());
        QVERIFY(!copy->bufferOffset && !copy->bufferSize);
        QCOMPARE(copy->listitems.get(), source->listitems.get());
        QCOMPARE(copy->radioitems.get(), source->radioitems.get());
        QCOMPARE(copy->formatitems.get(), source->formatitems.get());
        QCOMPARE(copy->targetusercodes.get(), source->targetusercodes.get());
        QCOMPARE(copy->forwardsusercodes.get(), source->forwardsusercodes.get());
        QCOMPARE(D(copy->toJson()), D(source->toJson()));
        // An entry changed through the copy is the source's entry.
        (*copy->listitems)[0]["value"] = true;
        QCOMPARE(D((*source->listitems)[0]["value"]), D(Json(true)));

        // An empty string is the way to clear the value; a null Json counts as not given and keeps
        // the old one. 0 and an empty array are ordinary values and are stored.
        const MovableBoxDataPtr cleared = source->copyWith({.value = Json("")});
        QVERIFY(cleared->value.is_null());
        QCOMPARE(D(source->copyWith({.value = Json()})->value), D(source->value));
        QCOMPARE(D(source->copyWith({.value = Json(0)})->value), D(Json(0)));
        QCOMPARE(D(source->copyWith({.value = Json::array()})->value), D(Json::array()));

        auto entries = makeBoxJsonList(Json::array({{{"name", "b"}, {"value", false}}}));
        // Designated initialisers must follow the order in which the fields are declared, so a new
        // one has to go in its place. The parentIndex of -1 counts as given and replaces the
        // source's 2.
        const MovableBoxDataPtr changed =
            source->copyWith({.listItems = entries, .name = QString("새 이름"), .parentIndex = -1, .width = 50.0});
        QCOMPARE(changed->listitems.get(), entries.get());
        QCOMPARE(changed->radioitems.get(), source->radioitems.get());
        QCOMPARE(changed->name, QString("새 이름"));
        QCOMPARE(changed->parentindex, -1);
        QCOMPARE(changed->width, 50.0);
        // What copyWith never changes.
        QCOMPARE(changed->px, source->px);
        QCOMPARE(changed->pageindex, source->pageindex);
        QCOMPARE(changed->index, source->index);
        QCOMPARE(changed->visible, source->visible);
        QCOMPARE(changed->isselected, source->isselected);
        QCOMPARE(changed->targetuserid, source->targetuserid);
        QCOMPARE(changed->targetgroupid, source->targetgroupid);
    }

    void deepCopyOwnsItsLists() {
        auto source = std::make_shared<MovableBoxData>(*MovableBoxData::fromJson(fullItem()));
        source->bufferSize = QSizeF(1, 1);
        // Unlike copyWith, deepCopy gives the copy lists of its own and keeps the buffer size.
        // Writing "99" into the copy therefore leaves the source's first code at "UNDEFINED".
        const MovableBoxDataPtr copy = source->deepCopy();
        QVERIFY(copy->listitems.get() != source->listitems.get());
        QVERIFY(copy->targetusercodes.get() != source->targetusercodes.get());
        QCOMPARE(D(copy->toJson()), D(source->toJson()));
        QVERIFY(copy->bufferSize == source->bufferSize);
        (*copy->targetusercodes)[0] = "99";
        QCOMPARE(D((*source->targetusercodes)[0]), D(Json("UNDEFINED")));
    }
};

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included at the end.
VOPA_TEST_MAIN(TestMovableBoxModel)
#include "tst_movable_box_model.moc"
