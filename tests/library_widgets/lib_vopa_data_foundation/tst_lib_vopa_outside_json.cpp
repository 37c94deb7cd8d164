#include "support/vopa_test.h"

#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "library_communication/sub_communication_module/vopa_signal_stream.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include <QTest>

namespace {
std::string nested(int depth, std::string_view inner = "1") {
    return std::string(size_t(depth), '[') + std::string(inner) + std::string(size_t(depth), ']');
}
} // namespace

class TestLibVopaOutsideJson : public QObject {
    Q_OBJECT

private slots:
    void depth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("within");
        QTest::newRow("four levels") << "{\"code\":\"1\",\"list\":[1,2,{\"a\":[]}]}" << 4 << true;
        QTest::newRow("one past") << "{\"list\":[1,2,{\"a\":[]}]}" << 3 << false;
        QTest::newRow("brackets in strings") << "{\"t\":\"[[[[{{{{\"}" << 1 << true;
        QTest::newRow("escaped quote in a string") << "{\"t\":\"\\\"[[[[\"}" << 1 << true;
        QTest::newRow("escaped backslash ends the string") << "{\"t\":\"\\\\\",  \"u\":[[1]]}" << 2 << false;
        QTest::newRow("siblings do not add up") << "[[],[],[],[],[]]" << 2 << true;
        QTest::newRow("not JSON at all") << "]]]]" << 1 << true;
    }
    void depth() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(bool, within);
        const std::string utf8 = text.toStdString();
        QCOMPARE(vopaJsonDepthWithin(utf8, limit), within);
    }

    // Far past the library's recursion: copied, compared or written, such a value would take the
    // stack with it. Every reader of outside JSON refuses it as it refuses malformed text.
    void deepTextsAreRefused() {
        const std::string deep = nested(200000);
        const nlohmann::ordered_json refused = vopaParseOutsideJson(deep, "test");
        QVERIFY(refused.is_discarded());
        const nlohmann::ordered_json copy = refused; // a copy of a deep value would not come back
        QVERIFY(copy.is_discarded());

        QString error;
        QVERIFY(!vopa_http::parseJson(QByteArray::fromStdString("{\"result\":" + deep + "}"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(vopa_http::maskSecrets(QString::fromStdString(deep)), QStringLiteral("(JSON nested too deep to show)"));

        // A signal record nested that deep is dropped like a malformed one; the next one goes through.
        VopaSignalIncoming incoming;
        int handled = 0;
        incoming.setRecordHandler("vcm", [&handled](const VopaSignal&) { ++handled; });
        const VopaSignalIncoming::FeedResult fed = incoming.feed(
            QByteArray::fromStdString("{\"connectionCode\":\"vcm\",\"x\":" + deep + "}{\"connectionCode\":\"vcm\"}"));
        QCOMPARE(fed.items, 2);
        QCOMPARE(fed.dispatched, 1);
        QCOMPARE(handled, 1);

        // Records as deep as the limit still read.
        const std::string fine = nested(kVopaOutsideJsonDepth);
        const nlohmann::ordered_json read = vopaParseOutsideJson(fine, "test");
        QVERIFY(!read.is_discarded());
        QCOMPARE(read.dump(), fine);
        QVERIFY(vopa_http::parseJson(QByteArray::fromStdString(fine)));
    }
};

VOPA_TEST_MAIN(TestLibVopaOutsideJson)
#include "tst_lib_vopa_outside_json.moc"
