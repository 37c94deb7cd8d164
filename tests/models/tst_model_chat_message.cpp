#include "support/vopa_test.h"

#include "fake_user_directory.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_chat_message.h"

#include <QFile>
#include <QTest>

using Json = nlohmann::ordered_json;

// Raw JSON texts confuse moc, so it sees only the declarations.
#ifndef Q_MOC_RUN

namespace {

// A message with one attachment of every kind, as the chat endpoint sends it.
const char* kWithAttachments() {
    static const std::string text = [] {
        QFile file(qEnvironmentVariable("VOPA_SOURCE_DIR") + QStringLiteral("/tests/models/data/message_with_attachments.json"));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }();
    return text.c_str();
}

} // namespace

#endif

class TestModelChatMessage : public QObject {
    Q_OBJECT

private slots:
    void init();

    void defaultsFromEmptyMap();

    void typeWords_data();
    void typeWords();

    void wireTypes();

    void wrongKindsFail_data();
    void wrongKindsFail();

    void readsAttachmentsByKind();

    void mineWhenTheSignedInUserSent();
    // A history repeats its rooms, senders, names and images: each is held once, not per message.
    void repeatedTextsShareOneCopy();

    void listsGivenAsJsonText();

    void unknownSenderName_data();
    void unknownSenderName();

    void senderImage_data();
    void senderImage();

    void writesMembersInOrder();

    void roundTrip();

    void attachmentsWithoutDataOnWriting();
};

#ifndef Q_MOC_RUN
void TestModelChatMessage::init() { useTestHost(); }

void TestModelChatMessage::defaultsFromEmptyMap() {
    const auto m = ChatMessage::fromJson(Json::object());
    QVERIFY(m);
    QCOMPARE(m->code, "unknown");
    QCOMPARE(m->type, "instant");
    QCOMPARE(m->message, "");
    QCOMPARE(m->username, "");
    QCOMPARE(m->image, "");
    QVERIFY(!m->boxcode);
    QVERIFY(m->attachedimages.isEmpty() && m->attachedotherfiles.isEmpty() && m->linkdatas.isEmpty());
    QVERIFY(!m->isMine && !m->isFailed && !m->isNoti);
    QVERIFY(!m->hasSchedule.has_value());
}

void TestModelChatMessage::typeWords_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("word");
    QTest::newRow("number 2") << R"({"type":2})" << "callmsg";
    QTest::newRow("text 2") << R"({"type":"2"})" << "callmsg";
    QTest::newRow("text 1") << R"({"type":"1"})" << "boxmessage";
    QTest::newRow("number 3") << R"({"type":3})" << "emoticon";
    QTest::newRow("unknown") << R"({"type":"7"})" << "instant";
    QTest::newRow("fraction") << R"({"type":2.5})" << "instant";
    QTest::newRow("absent") << "{}" << "instant";
}

void TestModelChatMessage::typeWords() {
    QFETCH(QString, json);
    QFETCH(QString, word);
    const auto m = ChatMessage::fromJson(Json::parse(json.toStdString()));
    QVERIFY(m);
    QCOMPARE(m->type, word);
    QCOMPARE(ChatMessage::fromJson(m->toJson())->type, word);
}

void TestModelChatMessage::wireTypes() {
    QCOMPARE(ChatMessage::wireType("emoticon"), "3");
    QCOMPARE(ChatMessage::wireType("callmsg"), "2");
    QCOMPARE(ChatMessage::wireType("boxmessage"), "1");
    QCOMPARE(ChatMessage::wireType("instant"), "0");
    QCOMPARE(ChatMessage::wireType("other"), "0");
}

void TestModelChatMessage::wrongKindsFail_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("bool type") << R"({"type":true})";
    QTest::newRow("number message") << R"({"message":5})";
    QTest::newRow("list utctime") << R"({"utctime":[]})";
    QTest::newRow("number username") << R"({"username":5})";
    QTest::newRow("text isblocked") << R"({"isblocked":"false"})";
    QTest::newRow("number isnoti") << R"({"isnoti":1})";
    QTest::newRow("broken images text") << R"({"attachedimages":"[{"})";
    QTest::newRow("broken files text") << R"({"attachedfiles":"nope"})";
    QTest::newRow("broken links text") << R"({"linkdatas":"{"})";
    QTest::newRow("number kind") << R"({"attachedfiles":[{"content_type":5,"filename":"a"}]})";
    QTest::newRow("schedule without start") << R"({"schedule":[{"title":"x"}]})";
    QTest::newRow("not a map") << R"("text")";
}

void TestModelChatMessage::wrongKindsFail() {
    QFETCH(QString, json);
    QVERIFY(!ChatMessage::fromJson(Json::parse(json.toStdString())));
}

void TestModelChatMessage::readsAttachmentsByKind() {
    FakeUserDirectory dir;
    dir.me.userCode = "2003";
    const auto m = ChatMessage::fromJson(J(kWithAttachments()));
    QVERIFY(m);
    QCOMPARE(m->boxcode, std::optional<QString>("77"));
    QCOMPARE(m->roomcode, "3001");
    QCOMPARE(m->image, "cafe");
    QCOMPARE(m->attachedimages.size(), 2); // the kind-less file entry is an image
    QCOMPARE(m->attacheddocuments.size(), 1);
    QCOMPARE(m->attachedvideos.size(), 1);
    QCOMPARE(m->attachedsounds.size(), 1);
    QCOMPARE(m->attachedarchives.size(), 1);
    QCOMPARE(m->attachedexecutables.size(), 1);
    QCOMPARE(m->attachedotherfiles.size(), 1);
    QCOMPARE(m->unreads, QStringList({"2003", "2004"}));
    QVERIFY(!m->isMine);
    QVERIFY(m->isNoti);
    QCOMPARE(m->vopaSchedule.size(), 1);

    const ChatAttachment& image = m->attachedimages[0];
    QCOMPARE(image.file, "https://api.test:22319/getimage?usercode=2003&type=chat&code=aa11.jpg");
    QCOMPARE(image.thumb_w128, "https://api.test:22319/getimage?usercode=2003&type=chat_thumb_w128&code=aa11.jpg");
    QCOMPARE(image.thumb_w256, "https://api.test:22319/getimage?usercode=2003&type=chat_thumb_w256&code=aa11.jpg");
    QCOMPARE(image.msgcode, "5003");
    QCOMPARE(image.userinfomation, "김선생");
    QCOMPARE(image.utctime, "2026-12-01 00:20:00.000Z");
    QCOMPARE(image.fileindex, 0);
    const ChatAttachment& fileImage = m->attachedimages[1];
    QCOMPARE(fileImage.content_type, "IMAGE");
    QCOMPARE(fileImage.fileindex, 6);
    QCOMPARE(fileImage.file, "https://api.test:22319/getimage?usercode=2003&type=chat&code=hh.png");

    const ChatAttachment& doc = m->attacheddocuments[0];
    QCOMPARE(doc.file, "https://api.test:22319/getfile?type=attachment&content_type=DOCUMENT&code=bb22.pdf");
    QCOMPARE(doc.thumb_w128, "");
    QCOMPARE(m->attachedotherfiles[0].file,
             "https://api.test:22319/getfile?type=attachment&content_type=UNDEFINED&code=gg.bin");

    QCOMPARE(m->searching_table,
             "첨부파일 IMAGE 이미지 사진 그림 운동회.jpg"
             "첨부파일 DOCUMENT 안내문.pdf 문서파일 "
             "첨부파일 VIDEO v.mp4 동영상파일 "
             "첨부파일 SOUND  음악 음원 사운드파일 "
             "첨부파일 ARCHIVE  압축파일 "
             "첨부파일 EXECUTEABLE  실행파일 "
             "첨부파일 UNDEFINED  파일 "
             "첨부파일 IMAGE h.png 이미지 사진 그림 ");

    const Json link = m->linkdatas[0];
    QCOMPARE(link.dump(), R"({"title":"t","description":"null","url":"https://a.example","homepage":"null","thumbimage":"null","mimetype":["text/html"],"image":null})");
}

void TestModelChatMessage::mineWhenTheSignedInUserSent() {
    FakeUserDirectory dir;
    dir.me.userCode = "2001";
    QVERIFY(ChatMessage::fromJson(J(R"({"usercode":2001})"))->isMine);
}

void TestModelChatMessage::repeatedTextsShareOneCopy() {
    const char* text = R"({"code":"%1","roomcode":"3001","usercode":"2002","username":"김선생","userimage":"p7.png"})";
    auto a = ChatMessage::fromJson(J(QString::fromUtf8(text).arg(1).toUtf8().constData()));
    const auto b = ChatMessage::fromJson(J(QString::fromUtf8(text).arg(2).toUtf8().constData()));
    QVERIFY(a && b);
    QVERIFY(a->roomcode.isSharedWith(b->roomcode));
    QVERIFY(a->usercode.isSharedWith(b->usercode));
    QVERIFY(a->username.isSharedWith(b->username));
    QVERIFY(a->image.isSharedWith(b->image));
    QVERIFY(!a->code.isSharedWith(b->code));
    a->username += QStringLiteral(" 님");
    QCOMPARE(b->username, QStringLiteral("김선생"));
    QCOMPARE(b->image, QStringLiteral("p7"));
}

void TestModelChatMessage::listsGivenAsJsonText() {
    const Json asList = J(kWithAttachments());
    Json asText = asList;
    asText["attachedimages"] = asList["attachedimages"].dump();
    asText["attachedfiles"] = asList["attachedfiles"].dump();
    asText["linkdatas"] = asList["linkdatas"].dump();
    QCOMPARE(D(ChatMessage::fromJson(asText)->toJson()), D(ChatMessage::fromJson(asList)->toJson()));
    Json emptyText = asList;
    emptyText["attachedimages"] = "";
    emptyText["attachedfiles"] = Json::array();
    const auto m = ChatMessage::fromJson(emptyText);
    QVERIFY(m && m->attachedimages.isEmpty());
}

void TestModelChatMessage::unknownSenderName_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("name");
    QTest::newRow("code 0, empty") << R"({"code":"0","username":""})" << "알 수 없는 사용자";
    QTest::newRow("code 0, null") << R"({"code":0,"username":null})" << "알 수 없는 사용자";
    QTest::newRow("code 0, absent") << R"({"code":"0"})" << "";
    QTest::newRow("other code, empty") << R"({"code":"12","username":""})" << "";
}

void TestModelChatMessage::unknownSenderName() {
    QFETCH(QString, json);
    QFETCH(QString, name);
    QCOMPARE(ChatMessage::fromJson(Json::parse(json.toStdString()))->username, name);
}

void TestModelChatMessage::senderImage_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("code");
    QTest::newRow("code and extension") << R"({"usercode":"9","userimage":"abc.png"})" << "abc";
    QTest::newRow("empty") << R"({"usercode":"9","userimage":""})" << "9";
    QTest::newRow("null") << R"({"usercode":"9","userimage":null})" << "";
    QTest::newRow("written form") << R"({"usercode":"9","image":"abc"})" << "abc";
    QTest::newRow("server key wins") << R"({"usercode":"9","userimage":"x.jpg","image":"y"})" << "x";
}

void TestModelChatMessage::senderImage() {
    QFETCH(QString, json);
    QFETCH(QString, code);
    QCOMPARE(ChatMessage::fromJson(Json::parse(json.toStdString()))->image, code);
}

void TestModelChatMessage::writesMembersInOrder() {
    QCOMPARE(keysOf(ChatMessage::fromJson(J(kWithAttachments()))->toJson()),
             QStringList({"parent", "code", "boxcode", "isblocked", "roomcode", "usercode", "message", "utctime",
                          "username", "image", "linkdatas", "attachedimages", "cachedfile", "attachedfiles",
                          "isnoti", "unreads", "type", "schedule"}));
}

void TestModelChatMessage::roundTrip() {
    FakeUserDirectory dir;
    dir.me.userCode = "2001";
    const auto a = ChatMessage::fromJson(J(kWithAttachments()));
    const Json written = a->toJson();
    const auto b = ChatMessage::fromJson(written);
    QVERIFY(b);
    QCOMPARE(D(b->toJson()), D(written));
    QCOMPARE(b->code, "5003");
    QCOMPARE(b->message, a->message);
    QCOMPARE(b->utctime, a->utctime);
    QCOMPARE(b->unreads, a->unreads);
    QCOMPARE(b->image, "cafe"); // kept across the round trip
    // Rebuilt from the attachments, now with the kind-less image among the images.
    QVERIFY(b->searching_table.startsWith("첨부파일 IMAGE 이미지 사진 그림 운동회.jpg첨부파일 IMAGE 이미지 사진 그림 h.png"));
    QVERIFY(b->isMine);
    QCOMPARE(b->attachedimages.size(), 2);
    QCOMPARE(b->attachedimages[0].file, a->attachedimages[0].file);
    QCOMPARE(b->attacheddocuments[0].file, a->attacheddocuments[0].file);
    // The kind-less file entry went out under the images.
    QCOMPARE(written["attachedimages"].size(), 2u);
    QCOMPARE(written["attachedfiles"].size(), 6u);
    QCOMPARE(QString::fromStdString(written["attachedimages"][0].dump()),
             R"({"content_type":"IMAGE","filename":"aa11.jpg","content_data":{"content_type":"IMAGE","filename":"운동회.jpg","extension":"jpg","identifier":"id1","filesize":1234}})");
    QCOMPARE(QString::fromStdString(written["attachedfiles"][0].dump()),
             R"({"content_type":"VIDEO","filename":"cc33.mp4","content_data":{"content_type":"VIDEO","filename":"v.mp4","extension":"mp4","identifier":null,"filesize":0}})");
    QCOMPARE(D(written["boxcode"]), D(Json("77")));
    QCOMPARE(D(written["type"]), D(Json("0")));
}

void TestModelChatMessage::attachmentsWithoutDataOnWriting() {
    DEBUGFLAG = true;
    debug_reports.clear();
    ChatMessage m = *ChatMessage::fromJson(Json::object());
    ChatAttachment picked; // built by the sender, not uploaded yet: no infomation
    picked.content_type = "IMAGE";
    picked.filename = "local.png";
    m.attachedimages.append(picked);
    ChatAttachment nullInfo;
    nullInfo.infomation = Json(nullptr);
    nullInfo.filename = "x.photo.jpg";
    m.attachedimages.append(nullInfo);
    ChatAttachment doc;
    doc.content_type = "DOCUMENT";
    doc.filename = "a.pdf";
    m.attacheddocuments.append(doc);
    ChatAttachment zip;
    zip.content_type = "ARCHIVE";
    zip.filename = "b.zip";
    zip.infomation = Json::object();
    m.attachedarchives.append(zip);

    const Json j = m.toJson();
    QCOMPARE(j["attachedimages"].dump(),
             R"([{"content_type":"IMAGE","filename":"x.photo.jpg","content_data":{"content_type":null,"filename":"x.photo.jpg","extension":"jpg","identifier":null,"filesize":0}}])");
    QCOMPARE(j["attachedfiles"].size(), 1u);
    QCOMPARE(D(j["attachedfiles"][0]["filename"]), D(Json("b.zip")));
    QCOMPARE(debug_reports.size(), 1);
    QVERIFY(debug_reports.first().startsWith(
        "[DEBUG_MESSAGE] ERROR ChatMessage toJson() _attachedfiles_converted_raw: "));
    DEBUGFLAG = false;
    debug_reports.clear();
}
#endif

VOPA_TEST_MAIN(TestModelChatMessage)
#include "tst_model_chat_message.moc"
