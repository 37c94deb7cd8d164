/*
 * Checks how a chat room gets its title and images from its kind and its members.
 * getAndsetRoomTitle returns the result and also writes into the room it is given, so the tests
 * look at both. The context m_ctx supplies the signed-in user, a lookup by user code, and optional
 * hooks that fill or sort the members. The lookup reads m_pool when called, so a test can change
 * the pool after building its room. Room type "1" keeps its own title, while for type "2"
 * privateType selects the naming rule.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_room_title.h"
#include "platform/vopa_settings.h"

namespace {
// Image names are built from the code, so an expected value such as thumb/300 shows which member
// was picked.
VopaTitleUser person(const QString& code, const QString& name, const QString& type = "3") {
    VopaTitleUser u;
    u.usercode = code;
    u.naming.usertype = type;
    u.naming.username = name;
    u.userimagethumb = "thumb/" + code;
    u.userimage = "image/" + code;
    return u;
}
} // namespace

class TestRoomTitle : public QObject {
    Q_OBJECT

    QMap<QString, VopaTitleUser> m_pool;
    VopaRoomTitleContext m_ctx;

    // The old values are set so that a test can tell a field that was overwritten from one that
    // was left alone.
    VopaTitleRoom personal(const QString& privateType, const QStringList& codes) {
        VopaTitleRoom r;
        r.roomType = "2";
        r.privateType = privateType;
        r.roomName = "old name";
        r.displayRoomName = "old title";
        r.roomThumbUrl = "old thumb";
        r.roomImageUrl = "old image";
        // A code missing from the pool still becomes a member, named for example "?999". That
        // differs from the unknown user, so the title reveals whether the name came from the
        // member list or from the lookup.
        for (const QString& c : codes)
            r.members.append(m_pool.value(c, person(c, "?" + c)));
        return r;
    }

private slots:
    void init() {
        setCachedWindowLocale(QLocale("ko_KR"));
        // The host goes into the default image addresses that aloneInTheRoom expects.
        VopaSettings s;
        s.apiHost = "api.example.test";
        VopaSettings::setInstance(s);
        m_pool.clear();
        m_pool.insert("1", person("1", "보파지기", "0"));
        m_pool.insert("100", person("100", "Kim"));
        m_pool.insert("200", person("200", "이영희", "2"));
        // Grade, class and number make this student's name read 이영희 1-4-17, which shows that
        // titles use the full display name.
        m_pool["200"].naming.usergrade = "1";
        m_pool["200"].naming.userclass = "4";
        m_pool["200"].naming.usernumber = "17";
        m_pool.insert("300", person("300", "박민수"));
        m_pool.insert("400", person("400", "최지우"));
        m_ctx = {};
        // Kim is the viewer in these tests unless one changes it, so titles name the others.
        m_ctx.signedIn = m_pool.value("100");
        m_ctx.unknownUser = vopaUnknownTitleUser();
        m_ctx.pickUser = [this](const QString& code) { return m_pool.value(code, vopaUnknownTitleUser()); };
    }
    void cleanup() { setCachedWindowLocale(std::nullopt); }

    void publicRoomKeepsItsTitle() {
        VopaTitleRoom r;
        r.roomType = "1";
        r.displayRoomName = "3학년 2반";
        r.roomThumbUrl = "t";
        r.roomImageUrl = "i";
        // The member with code "0" is removed from the room itself, which leaves two.
        r.members = {m_pool["100"], person("0", "nobody"), m_pool["200"]};
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString("3학년 2반"));
        QCOMPARE(t.thumbImage, QString("t"));
        QCOMPARE(t.roomImage, QString("i"));
        QVERIFY(t.unKnownCodes.isEmpty());
        QCOMPARE(r.members.size(), 2);
        // roomName is rebuilt as a prefix and the member names, each followed by a comma, while
        // the title on display stays.
        QCOMPARE(r.roomName, QString("우리의 방,Kim,이영희 1-4-17,"));
        QCOMPARE(r.displayRoomName, QString("3학년 2반"));
    }

    void ownRoom() {
        VopaTitleRoom r = personal("1", {"100"});
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString("(본인) Kim"));
        QCOMPARE(t.thumbImage, QString("thumb/100"));
        QCOMPARE(r.roomName, t.titleName);
        QCOMPARE(r.displayRoomName, t.titleName);
        QCOMPARE(r.roomImageUrl, QString("image/100"));
        QVERIFY(t.unKnownCodes.isEmpty());
    }

    void supportConversation() {
        VopaTitleRoom r = personal("2", {"100", "1"});
        QCOMPARE(getAndsetRoomTitle(r, m_ctx).titleName, QString("보파지기"));
        // Seen from the support account, the room is named after the other member.
        m_ctx.signedIn = m_pool["1"];
        r = personal("2", {"1", "200"});
        VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString("이영희 1-4-17"));
        QCOMPARE(t.thumbImage, QString("thumb/200"));
        // With nobody else in the room, the support account sees its own name with a note that
        // there is no partner.
        r = personal("2", {"1"});
        t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString("보파지기(대화 상대가 없습니다.)"));
    }

    void oneToOne() {
        VopaTitleRoom r = personal("3", {"100", "300"});
        // privateUsercode2 decides the partner, so the title names 200 although the only other
        // member is 300.
        r.privateUsercode2 = "200";
        QCOMPARE(getAndsetRoomTitle(r, m_ctx).titleName, QString("이영희 1-4-17"));
        // A partner missing from the pool is the first other member, looked up on the server.
        r = personal("3", {"100", "999"});
        r.privateUsercode2 = "999";
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString("?999"));
        QVERIFY(t.unKnownCodes.isEmpty());
        // No partner code is set and no other member exists, so the unknown user's name is used.
        r = personal("3", {"100"});
        const VopaRoomTitle alone = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(alone.titleName, QString("알 수 없는 사용자"));
    }

    void severalMembers() {
        VopaTitleRoom r = personal("0", {"100", "300", "200", "400"});
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        // Four members less the viewer and the one named leave 2.
        QCOMPARE(t.titleName, QString("박민수 외 2명"));
        // Unlike the title, roomName lists the viewer too and ends with a comma.
        QCOMPARE(r.roomName, QString("Kim,박민수,이영희 1-4-17,최지우,"));
        QCOMPARE(r.displayRoomName, QString("박민수 외 2명"));
        QCOMPARE(t.thumbImage, QString("thumb/300"));
        setCachedWindowLocale(QLocale("en_US"));
        r = personal("0", {"100", "300", "200", "400"});
        QCOMPARE(getAndsetRoomTitle(r, m_ctx).titleName, QString("박민수 외 2People"));
    }

    void twoMembers() {
        VopaTitleRoom r = personal("0", {"300", "100"});
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString("박민수"));
        // With exactly two members roomName is the other one's name alone, without the comma list.
        QCOMPARE(r.roomName, QString("박민수"));
    }

    void aloneInTheRoom() {
        // Code "0" is dropped here as well, so only the viewer remains and the default images are
        // used.
        VopaTitleRoom r = personal("0", {"100", "0"});
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString("대화 상대가 없습니다."));
        QCOMPARE(t.thumbImage, QString("https://api.example.test:22319/getimage?type=userthumb&code=default"));
        QCOMPARE(t.roomImage, QString("https://api.example.test:22319/getimage?type=user&code=default"));
        QCOMPARE(r.roomThumbUrl, t.thumbImage);
        QVERIFY(t.unKnownCodes.isEmpty());
    }

    void membersRebuiltWhenEmpty() {
        VopaTitleRoom r = personal("0", {});
        // The hook fills the room in place and naming carries on with the result: 100 is the
        // viewer, so 400 gives the title.
        m_ctx.completeMembers = [this](VopaTitleRoom& room) { room.members = {m_pool["100"], m_pool["400"]}; };
        QCOMPARE(getAndsetRoomTitle(r, m_ctx).titleName, QString("최지우"));
    }

    void sortedBeforeNaming() {
        // 400 stands before 300 here, so without the sort the title would start with 최지우. Three
        // members less the viewer and the one named leave 1.
        VopaTitleRoom r = personal("0", {"100", "400", "300"});
        m_ctx.sortMembers = [](VopaTitleRoom& room) {
            std::sort(room.members.begin(), room.members.end(),
                      [](const VopaTitleUser& a, const VopaTitleUser& b) { return a.usercode < b.usercode; });
        };
        QCOMPARE(getAndsetRoomTitle(r, m_ctx).titleName, QString("박민수 외 1명"));
    }

    void unknownPartnerIsReported() {
        VopaTitleRoom r = personal("2", {"100", "1"});
        // The room keeps its own copy of member 1, but the lookup no longer finds the code. A
        // support room does not fall back on that copy as a one-to-one room does; it reports the
        // code and shows the unknown user.
        m_pool.remove("1");
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.unKnownCodes, QStringList{"1"});
        QCOMPARE(t.titleName, QString("알 수 없는 사용자"));
    }

    void otherKindsLeaveTheRoom() {
        // No rule matches privateType "7". Images and roomName stay as they were, displayRoomName
        // takes the empty title, and 300 is reported although the pool holds it.
        VopaTitleRoom r = personal("7", {"100", "300"});
        const VopaRoomTitle t = getAndsetRoomTitle(r, m_ctx);
        QCOMPARE(t.titleName, QString());
        QCOMPARE(t.thumbImage, QString());
        QCOMPARE(r.roomThumbUrl, QString("old thumb"));
        QCOMPARE(r.roomName, QString("old name"));
        QCOMPARE(r.displayRoomName, QString());
        QCOMPARE(t.unKnownCodes, QStringList{"300"});
    }
};

VOPA_TEST_MAIN(TestRoomTitle)
#include "tst_lib_vopa_room_title.moc"
