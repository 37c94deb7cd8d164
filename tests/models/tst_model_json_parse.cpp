/*
 * Holds model_json::parseRecordText to the behaviour of nlohmann's own parser. Valid texts must
 * give a tree that dumps to the same text as the library's, and invalid ones must give an empty
 * optional.
 */
#include "support/vopa_test.h"

#include "models/model_json_parse.h"

#include <QTest>

using Json = nlohmann::ordered_json;

class TestModelJsonParse : public QObject {
    Q_OBJECT

private slots:
    // The tree is nlohmann's own, member order and repeated keys included.
    void sameTreeAsTheLibrary_data() {
        QTest::addColumn<QByteArray>("text");
        // The value of u is the largest unsigned 64-bit number, which a signed integer or a double
        // could not hold exactly.
        QTest::newRow("record") << QByteArray(
            R"({"code":"5","boxcode":null,"isblocked":false,"n":-3,"u":18446744073709551615,"f":1.5,)"
            R"("message":"안녕 \u00e9","linkdatas":[{"title":"t","mimetype":["a","b"]}],"unreads":[1,"2"],)"
            R"("empty":{},"list":[]})");
        // The later value replaces the earlier one but stays in the first place, so the dump is
        // {"a":{"x":[3]},"b":2}.
        QTest::newRow("repeated key") << QByteArray(R"({"a":1,"b":2,"a":{"x":[3]}})");
        QTest::newRow("nested lists") << QByteArray(R"([[1,[2,{"k":[]}]],{"z":0,"y":1}])");
        QTest::newRow("scalar") << QByteArray(R"("text")");
        QTest::newRow("spaces") << QByteArray(" { \"a\" : [ 1 , 2 ] } \n");
    }
    void sameTreeAsTheLibrary() {
        QFETCH(QByteArray, text);
        const std::string_view view(text.constData(), size_t(text.size()));
        const std::optional<Json> parsed = model_json::parseRecordText(view);
        QVERIFY(parsed);
        const Json expected = Json::parse(view);
        // Dumped text also shows the kind of a number: 1 and 1.0 are equal as values but are
        // written differently.
        QCOMPARE(parsed->dump(), expected.dump());
    }

    void invalidTextGivesNone_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut off") << QByteArray(R"({"a":[1,2)");
        // One value must use up the whole text; only white space may follow it.
        QTest::newRow("trailing text") << QByteArray(R"({"a":1} x)");
        QTest::newRow("bad escape") << QByteArray(R"({"a":"\q"})");
        QTest::newRow("two values") << QByteArray(R"({} {})");
    }
    void invalidTextGivesNone() {
        QFETCH(QByteArray, text);
        QVERIFY(!model_json::parseRecordText(std::string_view(text.constData(), size_t(text.size()))));
    }
};

VOPA_TEST_MAIN(TestModelJsonParse)
#include "tst_model_json_parse.moc"
