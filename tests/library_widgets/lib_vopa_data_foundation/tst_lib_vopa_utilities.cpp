/*
 * Checks a set of small helpers that do not build on one another: codes, list and text clean-up,
 * JSON, emoji detection, image sizes, a coroutine sleep and device queries. Many are plain
 * functions, tested with rows of input and expected output. Others read process-wide state: the
 * debug flag and its list, the foundation state that names the device system, and the settings.
 * cleanup() resets the debug state and the foundation state after each test, while the settings
 * stay as the last test left them.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "platform/vopa_settings.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>

namespace {
// The system name can be changed after installation, so one object serves several cases.
class FakeState : public VopaFoundationState {
public:
    QString system;
    QString signedInUserCode() const override { return QStringLiteral("0"); }
    QString deviceSystemName() const override { return system; }
};
} // namespace

class TestVopaUtilities : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        DEBUGFLAG = false;
        debug_reports.clear();
        setVopaFoundationState(nullptr);
    }

    void randomCodesStayInRange() {
        // Both start values lie outside the range on the far side, so the first draw replaces each
        // of them.
        int lowest = 100000, highest = 0;
        for (int i = 0; i < 20000; ++i) {
            const int c = generateRandomCode();
            lowest = std::min(lowest, c);
            highest = std::max(highest, c);
        }
        QVERIFY(lowest >= 10000);
        QVERIFY(highest <= 99999);
        // An even spread of 20000 draws over 90000 codes puts about 222 in each outer thousand, so
        // missing one by chance is practically impossible.
        QVERIFY(lowest < 11000 && highest > 98999); // spread over the whole range
    }

    void temporaryCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("message") << "temporary_code_12345" << true;
        QTest::newRow("inside") << "x-temporary_code-y" << true;
        QTest::newRow("server code") << "12345" << false;
        // The exact text temporary_code has to occur somewhere in the code; here "box" splits it.
        QTest::newRow("box") << "temporary_boxcode_12345" << false;
        QTest::newRow("hyphen") << "temporary-code" << false;
    }
    void temporaryCodes() {
        QFETCH(QString, code);
        QFETCH(bool, temporary);
        QCOMPARE(isTemporaryCode(code), temporary);
    }

    void fileValuesOfMaps() {
        const auto list = nlohmann::ordered_json::parse(R"([{"file":"a"},{"name":"b"},{"file":null},7])");
        // A map with a file key gives its value, even null. The map without that key and the bare
        // 7 are skipped.
        QCOMPARE(genMapDataFromList(list).dump(), std::string(R"(["a",null])"));
        // Anything but a list, here an object, gives an empty list.
        QCOMPARE(genMapDataFromList(nlohmann::ordered_json::object()).dump(), std::string("[]"));
    }

    void commaSequence_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two") << QStringList{"a", "b"} << "a,b";
        // An empty item at the start leaves no comma behind, while one in the middle does, so the
        // next row has two commas in a row.
        QTest::newRow("empty first") << QStringList{"", "b"} << "b";
        QTest::newRow("empty middle") << QStringList{"a", "", "b"} << "a,,b";
        QTest::newRow("none") << QStringList{} << "";
    }
    void commaSequence() {
        QFETCH(QStringList, items);
        QFETCH(QString, expected);
        QCOMPARE(genStringListToCommaSequence(items), expected);
    }

    void textCleanUp() {
        // Only the line feed turns into a space; a carriage return stays in the text.
        QCOMPARE(removeNewLines("a\r\nb\nc"), QString("a\r b c"));
        // Four kinds of brackets are taken out, while the punctuation of an ordinary address is
        // kept.
        QCOMPARE(checkUrl("(a)[b]{c}<d>"), QString("abcd"));
        QCOMPARE(checkUrl("https://x.y/p?q=1"), QString("https://x.y/p?q=1"));
    }

    void jsonCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("array") << "[]" << true;
        // A bare value counts as a document, not just an object or array.
        QTest::newRow("number") << "1" << true;
        QTest::newRow("unquoted key") << "{a:1}" << false;
        QTest::newRow("object") << R"({"a":"한"})" << true;
        // The whole text must be JSON, so a valid start is not enough.
        QTest::newRow("trailing") << "[1]x" << false;
    }
    void jsonCheck() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidJson(text), valid);
    }

    void jsonDump() {
        // The keys are out of order on purpose. Printing goes by code unit, where capital C comes
        // before a, so the calls run C, a, b, d.
        const auto map = nlohmann::ordered_json::parse(R"({"b":1,"a":"x","C":null,"d":[1]})");
        vopaPrintJson(map);
        QVERIFY(debug_reports.isEmpty());
        DEBUGFLAG = true;
        vopaPrintJson(map);
        // Newest first: the last key in code-unit order is at index 0.
        QCOMPARE(debug_reports, (QStringList{"[DEBUG]  json d: [1]", "[DEBUG]  json b: 1", "[DEBUG]  json a: x",
                                             "[DEBUG]  json C: null"}));
    }

    void emojiOnly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("only");
        const QString face = QString::fromUtf8("😀");
        QTest::newRow("one face") << face << true;
        QTest::newRow("three faces") << face + face + face << true;
        // Three is the limit, so a fourth face turns the answer to false.
        QTest::newRow("four faces") << face + face + face + face << false;
        // The heart is one UTF-16 unit plus a variation selector, so it takes two units like a
        // face.
        QTest::newRow("heart with selector") << QString::fromUtf8("❤️") << true;
        QTest::newRow("face and heart") << face + QString::fromUtf8("❤️") << true;
        QTest::newRow("face and letter") << face + "a" << false;
        // Emoji made of several joined code points are refused, as are the family, flag and keycap
        // below.
        QTest::newRow("skin tone") << QString::fromUtf8("👍🏽") << false;
        QTest::newRow("family") << QString::fromUtf8("👨‍👩‍👧") << false;
        QTest::newRow("flag") << QString::fromUtf8("🇰🇷") << false;
        QTest::newRow("keycap") << QString::fromUtf8("1️⃣") << false;
        // A single unit without a selector is refused, although it is an emoji.
        QTest::newRow("one unit emoji") << QString::fromUtf8("☺") << false;
        QTest::newRow("digits") << "12" << false;
        // This is six units long, the same as three faces, so length alone cannot decide.
        QTest::newRow("skin tone and digits") << QString::fromUtf8("👍🏽12") << false;
        QTest::newRow("hangul pair") << "가나" << false;
        QTest::newRow("empty") << "" << false;
    }
    void emojiOnly() {
        QFETCH(QString, text);
        QFETCH(bool, only);
        QCOMPARE(isOnlyEmoji2(text), only);
    }

    void imageSize() {
        const QString path = vopa_test::sandboxDir() + "/img.png";
        // Unequal sides would expose swapped width and height.
        QImage img(37, 21, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(path));
        QCOMPARE(getImageFileSize(path), std::optional<QSizeF>(QSizeF(37, 21)));
        // The .png name does not help: content that cannot be read as an image gives an empty
        // optional, as does a missing file.
        QFile bad(vopa_test::sandboxDir() + "/bad.png");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not an image");
        bad.close();
        QVERIFY(!getImageFileSize(bad.fileName()));
        QVERIFY(!getImageFileSize(vopa_test::sandboxDir() + "/missing.png"));
    }

    void sleepWaitsHalf_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("expected");
        QTest::newRow("600") << 600 << 300;
        // Halves are rounded up: 1 ms waits 1 and 3 ms waits 2.
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("3") << 3 << 2;
    }
    void sleepWaitsHalf() {
        QFETCH(int, ms);
        QFETCH(int, expected);
        QElapsedTimer t;
        t.start();
        // waitFor runs an event loop until the coroutine ends, so an ordinary test function can
        // time it.
        QCoro::waitFor(sleep(ms));
        QVERIFY2(t.elapsed() >= expected, qPrintable(QString::number(t.elapsed())));
        // The upper bound is checked only for the long wait, since timer delays could easily
        // exceed a few milliseconds.
        if (ms >= 600)
            QVERIFY2(t.elapsed() < ms, qPrintable(QString::number(t.elapsed())));
    }

    void deviceTests() {
        // No foundation state is installed yet, and each query has to answer false without one.
        QVERIFY(!hideKeyboard());
        QVERIFY(!isTablet());
        QVERIFY(!isiPadOS());
        auto state = std::make_shared<FakeState>();
        state->system = "iPadOS";
        setVopaFoundationState(state);
        QVERIFY(isiPadOS());
        // "iOS" must not pass for "iPadOS", and the changed name has to be read on the next call.
        state->system = "iOS";
        QVERIFY(!isiPadOS());
    }

    void fallbackImageAddress() {
        VopaSettings s;
        s.apiHost = "api.example.test";
        s.apiPort = 22319;
        VopaSettings::setInstance(s);
        // Host and port both come from the settings just installed.
        QCOMPARE(errorImageAlterUrl(), QString("https://api.example.test:22319/getimage?type=user&code=0"));
    }
};

VOPA_TEST_MAIN(TestVopaUtilities)
#include "tst_lib_vopa_utilities.moc"
