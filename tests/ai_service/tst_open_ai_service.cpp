/*
 * Tests how a schedule request is put together, sent, timed out and read back, with a scripted
 * chat server and a local page-extraction server in place of the real ones. A test scripts the
 * fake's next reply, runs request() to its end, and then checks the recorded HTTP requests, the
 * returned reply and the debug log. readScheduleReply() turns that reply into schedules in a
 * second, separate step. Settings, clock, timing overrides, current user and log are shared by the
 * process, so initTestCase() sets them up once and init() resets the changeable ones before each
 * row.
 */
#include "support/vopa_test.h"

#include "ai_service/open_ai_service.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_chat_message.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/ai/chat_completions_fake.h"
#include "testserver/test_server.h"

#include <QFile>

#include <QCoroTask>

#include <ctime>

// The schedule request over the real client against the chat-completions fake and the loopback
// server's page extraction.
namespace {

using Json = nlohmann::ordered_json;
using vts::ChatCompletionReply;

// Runs while the file's static objects are initialised, so the process is in the Seoul zone before
// the test functions run. tzset() makes the C library take up the changed variable.
const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

const QString kKey = QStringLiteral("sk-loopback-7f3a9c0d2e41");
const QString kWritingTime = QStringLiteral("2025-01-10T08:55:00");
const QString kMessage = QStringLiteral("3월 5일 오후 2시 학부모 총회가 있습니다. 자세한 내용은 링크를 보세요.");

QString page(int code) { return QStringLiteral("https://school.example.org/notice/%1").arg(code); }

// An unreadable file yields a text with its name, so the comparison fails with a visible cause
// instead of matching an empty string. VOPA_SOURCE_DIR has to point to the source root.
QString golden(const char* name) {
    QFile file(qEnvironmentVariable("VOPA_SOURCE_DIR") + QStringLiteral("/tests/ai_service/data/") +
               QString::fromUtf8(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing %1>").arg(name);
}

// A value of another type becomes an empty string, so a wrongly typed field fails the comparison
// rather than throwing.
QString str(const Json& value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(); }

// Since init() empties debug_reports, a match comes from the current test row.
bool logHas(const QString& part) {
    for (const QString& line : std::as_const(debug_reports))
        if (line.contains(part))
            return true;
    return false;
}

// The codes are texts here, while replies() expects them in the schedules as the numbers 5600 and
// 3600.
ChatMessage chatMessage() {
    ChatMessage m;
    m.code = QStringLiteral("5600");
    m.roomcode = QStringLiteral("3600");
    m.message = kMessage;
    return m;
}

// The two literals join into one JSON array. The events differ on purpose: the first quotes text
// that opens kMessage, while the second has a location, no end, and a quote that kMessage does not
// contain.
const char* const kTwoEvents =
    R"([{"title":"학부모 총회","start":"2025-03-05T14:00:00","end":"2025-03-05T16:00:00","textrange":{"text":"3월 5일 오후 2시 학부모 총회"}},)"
    R"({"title":"상담","start":"2025-03-06T10:00:00","location":"상담실","textrange":{"text":"없는 문장"}}])";

} // namespace

class TestOpenAIService : public QObject {
    Q_OBJECT

    vts::TestServer server;
    vts::ChatCompletionsFake fake{kKey};

    // waitFor() runs an event loop until the coroutine finishes, which lets the tests treat the
    // request as a plain call.
    OpenAIScheduleReply request(const QString& mode, const QStringList& urls, const QString& message = kMessage) {
        return QCoro::waitFor(OpenAIService().requestVopaSchedule(kWritingTime, message, mode, urls));
    }
    // Call this only after a request has reached the fake, as it takes the last recorded one.
    const Json& lastBody() { return fake.requests().last().json; }
    // The user message's parts of the last request.
    const Json& userParts() { return lastBody()["messages"][1]["content"]; }
    // The text is the last part in both shapes, because an image part, when there is one, stands
    // before it.
    QString sentPrompt() { return str(userParts().back()["text"]); }

    // Replaces the whole settings instance. The port and base URL are read from the servers, so
    // both must be running before the first call.
    void configure(const QString& key) {
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.aiUrl = fake.baseUrl();
        s.aiKey = key;
        VopaSettings::setInstance(s);
    }

private slots:
    // The order matters: the servers start before configure() reads their addresses, and the
    // central services are installed before the current user is placed in the central state. User
    // code 2600 is the one that the page requests and the finished schedules are checked for.
    void initTestCase() {
        QVERIFY(kSeoul);
        QVERIFY(server.start());
        QVERIFY(fake.start());
        VopaTls::install(vts::TestServer::caFile());
        configure(kKey);
        installVopaCentralServices();
        User me = User::placeholder();
        me.userCode = QStringLiteral("2600");
        VOPA_INTERFACE_INSTANCE.currentUser = std::make_shared<User>(me);
        // The clock stands at 09:00, five minutes after kWritingTime, so the results do not depend
        // on the day of the run.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2025, 1, 10), QTime(9, 0))));
        DEBUGFLAG = true;
    }
    // The clock and the timing overrides are process-wide, so they are put back at the end.
    void cleanupTestCase() {
        VopaClock::install(nullptr);
        VopaTiming::clearOverrides();
    }
    // Qt Test calls this before each test function and each data row. The tests count requests and
    // search the log, so leftovers from an earlier row would spoil them; configure() also undoes
    // the key changes of wrongOrMissingKey().
    void init() {
        fake.clearRequests();
        server.api().clearRequests();
        debug_reports.clear();
        VopaTiming::clearOverrides();
        configure(kKey);
    }

    // An empty image column means that no image part may be sent, and fetched lists the pages to
    // be asked for, in order. The model follows the mode and not the links: the image mode without
    // images still expects the larger model.
    void requestShape_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QStringList>("fetched");
        QTest::addColumn<QString>("prompt");
        const QStringList images{QStringLiteral("https://cdn.example.org/a.jpg"), QStringLiteral("https://cdn.example.org/b.jpg"),
                                 QStringLiteral("https://cdn.example.org/c.jpg")};
        QTest::newRow("plain text") << QStringLiteral("text") << QStringList() << QStringLiteral("gpt-4o-mini") << QString()
                                    << QStringList() << golden("prompt_plain.txt");
        QTest::newRow("three images, the first sent") << QStringLiteral("image_url") << images << QStringLiteral("gpt-4o")
                                                      << images.first() << QStringList() << golden("prompt_plain.txt");
        QTest::newRow("image mode without images") << QStringLiteral("image_url") << QStringList() << QStringLiteral("gpt-4o")
                                                   << QString() << QStringList() << golden("prompt_plain.txt");
        // Pages in the order given; the failed one in the middle leaves the line break that keeps
        // the first page's last line apart from the next page's first.
        const QStringList pages{page(6601), page(6602), page(6600)};
        QTest::newRow("links, summaries in order") << QStringLiteral("text_link") << pages << QStringLiteral("gpt-4o-mini")
                                                   << QString() << pages << golden("prompt_contexts.txt");
    }

    void requestShape() {
        QFETCH(QString, mode);
        QFETCH(QStringList, urls);
        QFETCH(QString, model);
        QFETCH(QString, image);
        QFETCH(QStringList, fetched);
        QFETCH(QString, prompt);
        // An empty array is enough as the answer, because this test looks at the request and not
        // at the schedules.
        fake.script(ChatCompletionReply::array(QStringLiteral("[]")));
        const OpenAIScheduleReply reply = request(mode, urls);
        QVERIFY(!reply.failed);
        QCOMPARE(reply.text, QStringLiteral("[]"));

        QCOMPARE(fake.requests().size(), 1);
        QCOMPARE(fake.requests()[0].header("authorization"), "Bearer " + kKey.toUtf8());
        QCOMPARE(str(lastBody()["model"]), model);
        const Json& system = lastBody()["messages"][0];
        QCOMPARE(str(system["role"]), QStringLiteral("system"));
        // Comparing the dumped text also checks the order of the fields, since ordered_json keeps
        // them as they arrived.
        QCOMPARE(QString::fromStdString(system["content"].dump()),
                 QStringLiteral(R"([{"type":"text","text":"You are a helpful schedule-extracting assistant."}])"));
        QCOMPARE(str(lastBody()["messages"][1]["role"]), QStringLiteral("user"));
        // One part for text alone, two when an image is sent; with three images given the count is
        // still two.
        QCOMPARE(userParts().size(), image.isEmpty() ? size_t(1) : size_t(2));
        if (!image.isEmpty()) {
            QCOMPARE(str(userParts()[0]["type"]), QStringLiteral("image_url"));
            QCOMPARE(str(userParts()[0]["image_url"]["url"]), image);
        }
        QCOMPARE(str(userParts().back()["type"]), QStringLiteral("text"));
        QCOMPARE(sentPrompt(), prompt);

        // Collecting the addresses in the order of arrival checks both the sequence and, for the
        // modes without pages, that no page was requested.
        QStringList asked;
        for (const vts::HttpRequest& r : server.api().requestsTo(QStringLiteral("/webextract"))) {
            asked << r.field(QStringLiteral("url"));
            QCOMPARE(r.field(QStringLiteral("usercode")), QStringLiteral("2600"));
        }
        QCOMPARE(asked, fetched);
        QVERIFY(logHas(QStringLiteral("예상 토큰 수: %1").arg(OpenAIService::estimateTokenCountAccurate(prompt))));
        QVERIFY(logHas(QStringLiteral("==>>") + prompt + QStringLiteral("<<==")));
        // The first brackets hold the joined links and the second pair is the reply text; without
        // links the line ends in "urls:[] []".
        QVERIFY(logHas(QStringLiteral("AI생성 결과 :urls:[") + urls.join(QStringLiteral(", ")) + QStringLiteral("] []")));
    }

    void genPrompt() {
        // The bracketed part is the only difference between the two.
        const QString contexts = QStringLiteral("20250312\n2025.03.12 14:00 독서 토론회\n2학년 가정통신문\n학부모님께 안내드립니다.\n"
                                                "3월 5일 오후 2시 학부모 총회\n장소: 본관 강당\n급식 안내\n4월 1일 현장체험학습\n준비물: 도시락과 물");
        QCOMPARE(OpenAIService::genPrompt(kWritingTime, kMessage, QString()), golden("prompt_plain.txt"));
        QCOMPARE(OpenAIService::genPrompt(kWritingTime, kMessage, contexts), golden("prompt_contexts.txt"));
        QVERIFY(golden("prompt_contexts.txt").contains(QLatin1Char('[') + contexts + QLatin1Char(']')));
        // The logged length is the QString size, which counts UTF-16 units.
        QVERIFY(logHas(QStringLiteral("genPrompt() length: %1").arg(golden("prompt_plain.txt").size())));
    }

    // The expected values follow 1.3 per whitespace-separated piece plus 0.5 per code point,
    // whitespace included. Three emoji give 1.3 + 1.5 = 2.8, so 3; counting their six UTF-16 units
    // would give 4.3, so 4. In the fourth row 5 pieces and 12 characters give 12.5, which must
    // become 13, not the even 12. The last row has 2 pieces and 12 characters: 2.6 + 6 = 8.6, so
    // 9.
    void estimate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tokens");
        QTest::newRow("empty is one piece") << QString() << 1;             // 1.3
        QTest::newRow("one syllable") << QStringLiteral("가") << 2;          // 1.3 + 0.5
        QTest::newRow("code points, not UTF-16 units") << QStringLiteral("😀😀😀") << 3; // 1.3 + 1.5
        QTest::newRow("half rounds away from zero") << QStringLiteral("abcd b c d e") << 13; // 6.5 + 6
        QTest::newRow("runs of whitespace, trimmed") << QStringLiteral("  회의 \t\n 안내  ") << 9; // 2.6 + 6
    }
    void estimate() {
        QFETCH(QString, text);
        QFETCH(int, tokens);
        QCOMPARE(OpenAIService::estimateTokenCountAccurate(text), tokens);
    }

    // The kind is an index into the script list in replies(), so rows and list entries must keep
    // the same order.
    void replies_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("titles");
        const QString two = QString::fromUtf8(kTwoEvents);
        const QStringList both{QStringLiteral("학부모 총회"), QStringLiteral("상담")};
        QTest::newRow("array") << 0 << false << both;
        QTest::newRow("prose around it") << 1 << false << both;
        QTest::newRow("markdown fences") << 2 << false << both;
        QTest::newRow("empty form") << 3 << false << QStringList();
        // Of the four elements, one has no start, one has a start that is not a date and one is a
        // bare number; the remaining one is kept.
        QTest::newRow("refused elements skipped") << 4 << false << QStringList{QStringLiteral("상담")};
        QTest::newRow("error status") << 5 << true << QStringList();
        // A reply without an array yields no schedules but is not a failed request, unlike the
        // error status above.
        QTest::newRow("no array") << 6 << false << QStringList();
    }
    void replies() {
        QFETCH(int, kind);
        QFETCH(bool, failed);
        QFETCH(QStringList, titles);
        const QString two = QString::fromUtf8(kTwoEvents);
        const QList<ChatCompletionReply> script{
            ChatCompletionReply::array(two),
            ChatCompletionReply::prose(two),
            ChatCompletionReply::fenced(two),
            ChatCompletionReply::emptyEvents(),
            ChatCompletionReply::array(QStringLiteral(
                R"([{"title":"시작 없음"},{"title":"상담","start":"2025-03-06T10:00:00"},{"title":"날짜 아님","start":"다음 주"},7])")),
            ChatCompletionReply::error(500, QStringLiteral("The server had an error while processing your request.")),
            ChatCompletionReply::array(QStringLiteral("죄송합니다. 일정을 찾지 못했습니다.")),
        };
        fake.script(script[kind]);
        const OpenAIScheduleReply reply = request(QStringLiteral("text"), {});
        QCOMPARE(reply.failed, failed);
        // The error line must be in the log exactly when the request failed, so this also catches
        // a false alarm.
        QCOMPARE(logHas(QStringLiteral("[ERROR] OpenAIService.getChatGptResponse() ")), failed);

        const OpenAIScheduleReading reading = OpenAIService::readScheduleReply(reply, chatMessage());
        QCOMPARE(reading.requestFailed, failed);
        QStringList got;
        // The schedules take their parent from the message code, their origin from the room code
        // and their user from the current user; the id is still unset at this point.
        for (const VopaSchedulePtr& s : reading.schedules) {
            got << s->title;
            QCOMPARE(s->parentType, std::optional<QString>(QStringLiteral("CHAT")));
            QCOMPARE(s->parentCode, std::optional<qint64>(5600));
            QCOMPARE(s->originCode, std::optional<qint64>(3600));
            QCOMPARE(s->userCode, QStringLiteral("2600"));
            QVERIFY(!s->id);
        }
        QCOMPARE(got, titles);
        // Kinds 0 to 2 wrap the same two events differently, so they must all read alike.
        if (kind <= 2) {
            const VopaSchedule& first = *reading.schedules[0];
            // The start carries no offset and is expected as 14:00 local time.
            QCOMPARE(first.start.value, QDateTime(QDate(2025, 3, 5), QTime(14, 0)));
            // The text range found in the message, and none for a text the message lacks.
            QCOMPARE(first.textRange, std::optional<VopaScheduleTextRange>({0, 18}));
            QVERIFY(!reading.schedules[1]->textRange);
            QCOMPARE(reading.schedules[1]->location, std::optional<QString>(QStringLiteral("상담실")));
        }
        // The elements left out in kind 4 must leave a trace in the log.
        if (kind == 4)
            QVERIFY(logHas(QStringLiteral("readScheduleReply() skipped")));
        if (failed)
            QCOMPARE(reply.text, QStringLiteral("RequestFailedException(statusCode: 500, message: The server had an error "
                                                "while processing your request.)"));
    }

    // A missing reply is kept apart from a failed request: it gives an empty reading and a log
    // line, with requestFailed false.
    void missingReply() {
        const OpenAIScheduleReading reading = OpenAIService::readScheduleReply(std::nullopt, chatMessage());
        QVERIFY(reading.schedules.isEmpty());
        QVERIFY(!reading.requestFailed);
        QVERIFY(logHas(QStringLiteral("GPT 응답이 null입니다.")));
    }

    // A negative delay stands for a server that does not answer at all.
    void abandon_data() {
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<bool>("failed");
        // The table's 120 s shortened to 1.2 s: an answer after "121 s" is abandoned.
        QTest::newRow("after 121 s") << 1210 << true;
        QTest::newRow("after 30 s") << 300 << false;
        QTest::newRow("never") << -1 << true;
    }
    void abandon() {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, failed);
        // With the limit at 1200 ms, the answer after 1210 ms comes 10 ms too late, while the one
        // after 300 ms is well within it.
        VopaTiming::setOverride(QStringLiteral("ai.abandon"), 1200);
        ChatCompletionReply reply = answerAfterMs < 0 ? ChatCompletionReply::silent()
                                                      : ChatCompletionReply::array(QString::fromUtf8(kTwoEvents));
        // The marker -1 becomes a delay of 0, as the silent reply needs none.
        reply.delayMs = std::max(0, answerAfterMs);
        fake.script(reply);
        const OpenAIScheduleReply got = request(QStringLiteral("text"), {});
        QCOMPARE(got.failed, failed);
        if (failed) {
            // The timeout must show in the reply text, in the log and in the reading made from the
            // reply.
            QVERIFY(got.text.startsWith(QStringLiteral("TimeoutException")));
            QVERIFY(logHas(QStringLiteral("[ERROR] OpenAIService.getChatGptResponse() TimeoutException")));
            QVERIFY(OpenAIService::readScheduleReply(got, chatMessage()).requestFailed);
            // The abandoned request's log line names its headers, but not the key.
            QVERIFY(logHas(QStringLiteral("Authorization: ***")));
            for (const QString& line : std::as_const(debug_reports))
                QVERIFY2(!line.contains(kKey), qPrintable(line));
        } else {
            // An answer within the limit is read in full, with both events.
            QCOMPARE(OpenAIService::readScheduleReply(got, chatMessage()).schedules.size(), 2);
        }
    }

    void keyStaysOutOfLogs() {
        // A service that echoes the key in its error, and a request through the text path.
        fake.script(ChatCompletionReply::error(401, QStringLiteral("Incorrect API key provided: ") + kKey));
        // The link mode brings the page request and the longer prompt into the log as well, before
        // the error reply arrives.
        const OpenAIScheduleReply got = request(QStringLiteral("text_link"), {page(6600)});
        QVERIFY(got.failed);
        QVERIFY(got.text.contains(QStringLiteral("Incorrect API key provided: ***")));
        QVERIFY(!got.text.contains(kKey));
        fake.script(ChatCompletionReply::array(QString::fromUtf8(kTwoEvents)));
        // A successful image request adds the lines of the other path to the same log, so one scan
        // below covers failure and success.
        QVERIFY(!request(QStringLiteral("image_url"), {QStringLiteral("https://cdn.example.org/a.jpg")}).failed);
        // Without this check an empty log would let the loop below pass without testing a line.
        QVERIFY(debug_reports.size() > 4);
        // Besides the full key, a fragment from its middle is searched for, so a shortened key in
        // the log fails too.
        for (const QString& line : std::as_const(debug_reports))
            QVERIFY2(!line.contains(kKey) && !line.contains(QStringLiteral("loopback-7f3a")), qPrintable(line));
    }

    // The fake was built with kKey, so a different key is answered with status 401, and the
    // request is still recorded.
    void wrongOrMissingKey() {
        configure(QStringLiteral("sk-wrong-key-000"));
        const OpenAIScheduleReply wrong = request(QStringLiteral("text"), {});
        QVERIFY(wrong.failed);
        QVERIFY(wrong.text.contains(QStringLiteral("statusCode: 401")));
        QCOMPARE(fake.requests().size(), 1);
        // Without a key nothing is sent.
        configure(QString());
        const OpenAIScheduleReply none = request(QStringLiteral("text"), {});
        QVERIFY(none.failed);
        // The count is still 1 from the wrong key, which shows that the second call failed before
        // anything was sent.
        QCOMPARE(fake.requests().size(), 1);
        QVERIFY(OpenAIService::readScheduleReply(none, chatMessage()).requestFailed);
    }

    // This entry point returns the bare reply text, with the code fences still around it; removing
    // them is part of reading the schedules.
    void textOnlyCallers() {
        fake.script(ChatCompletionReply::fenced(QStringLiteral("[]")));
        QCOMPARE(QCoro::waitFor(OpenAIService().getChatGptResponseForVopaSchedule(kWritingTime, kMessage,
                                                                                  QStringLiteral("text"), {})),
                 QStringLiteral("```json\n[]\n```"));
    }
};

// The Q_OBJECT class is defined in this source file, so the code moc generates for it has to be
// included here, after the class.
VOPA_TEST_MAIN(TestOpenAIService)
#include "tst_open_ai_service.moc"
