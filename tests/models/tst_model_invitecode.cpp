/*
 * Checks how JSON objects turn into InviteCode, Registration, Result and Token records, and how an
 * InviteCode is written back. Each fromJson gives a result that tests false when the input is
 * refused, so the slots check it before they read fields. Codes may come as numbers and are held
 * as text, while names and similar fields must already be text. The slots share no state and can
 * run in any order.
 */
#include "support/vopa_test.h"

#include "fake_user_directory.h"
#include "models/model_invitecode.h"
#include "models/model_registration.h"
#include "models/model_result.h"
#include "models/model_token.h"

#include <QTest>

using Json = nlohmann::ordered_json;

class TestModelInviteCode : public QObject {
    Q_OBJECT

private slots:
    void defaults() {
        const auto c = InviteCode::fromJson(Json::object());
        QVERIFY(c);
        QCOMPARE(c->userType, "3");
        QCOMPARE(c->istempuser, "0");
        QCOMPARE(c->resultcode, "");
        // An absent groupadmin becomes a list with the one text "null", and writing joins it back
        // to the text "null", not to a JSON null.
        QCOMPARE(c->groupadmin, QStringList({"null"}));
        QCOMPARE(D(c->toJson()["groupadmin"]), D(Json("null")));
    }

    void roundTripKeepsAllButInsertDate() {
        const Json in = J(R"({"resultcode":0,"istempuser":1,"invitercode":2001,"usercode":"2010","groupcode":1001,
            "groupname":"보파초등학교","groupdesc":"d","groupadmin":"2001,2002","invitationcode":"ABCD-1234",
            "invitationname":"신입생","usergrade":"1","userclass":"2","usernumber":"3","userdept":"","userduty":"",
            "subject":"","usertype":"2","userroom":"3001","insertdate":"2026-12-01","use_yn":"N"})");
        const auto c = InviteCode::fromJson(in);
        QVERIFY(c);
        QCOMPARE(c->groupadmin, QStringList({"2001", "2002"}));
        QCOMPARE(c->insertdate, "2026-12-01");
        const Json out = c->toJson();
        // ordered_json keeps members in the order they were added, so this pins the order of
        // writing as well as the set of keys.
        QCOMPARE(keysOf(out), QStringList({"resultcode", "istempuser", "invitercode", "usercode", "groupcode",
                                           "groupname", "groupdesc", "groupadmin", "invitationcode",
                                           "invitationname", "usergrade", "userclass", "usernumber", "userdept",
                                           "userduty", "subject", "usertype", "userroom", "use_yn"}));
        QCOMPARE(D(out["resultcode"]), D(Json("0")));
        QCOMPARE(D(out["groupadmin"]), D(Json("2001,2002")));
        Json expected = in;
        expected.erase("insertdate");
        // These four are numbers in the input, so dump() turns 2001 into the text 2001. usercode
        // is left out because it is text already and dump() would add quotes to it.
        for (const char* key : {"resultcode", "istempuser", "invitercode", "groupcode"})
            expected[key] = expected[key].dump();
        QCOMPARE(D(out), D(expected));
    }

    void wrongKindsFail_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("number name") << R"({"groupname":5})";
        QTest::newRow("number type") << R"({"usertype":2})";
        QTest::newRow("list code") << R"({"invitationcode":[]})";
        QTest::newRow("not a map") << "1";
    }
    void wrongKindsFail() {
        QFETCH(QString, json);
        QVERIFY(!InviteCode::fromJson(Json::parse(json.toStdString())));
    }

    void registration() {
        const auto r = Registration::fromJson(J(R"({"result":true,"mail":"a@b.example","authkey":123456})"));
        QVERIFY(r);
        QVERIFY(r->result);
        QCOMPARE(r->authkey, "123456");
        // mail is required and may not be null, and result must be a real boolean: 1 is refused,
        // yet null is accepted and reads as false.
        QVERIFY(!Registration::fromJson(J(R"({"result":true})")));
        QVERIFY(!Registration::fromJson(J(R"({"result":1,"mail":"a"})")));
        QVERIFY(!Registration::fromJson(J(R"({"mail":null})")));
        QVERIFY(!Registration::fromJson(J(R"({"result":null,"mail":"a"})"))->result);
    }

    void result() {
        const auto r = Result::fromJson(J(R"({"resultcode":0,"email":"a@b.example","message":"ok"})"));
        QVERIFY(r);
        QCOMPARE(r->resultcode, "0");
        // All of email and message must be present as text; only the code is converted from a
        // number.
        QVERIFY(!Result::fromJson(J(R"({"resultcode":0,"email":"a"})")));
        QVERIFY(!Result::fromJson(J(R"({"resultcode":0,"email":1,"message":"m"})")));
    }

    void token() {
        const auto t = Token::fromJson(J(R"({"usercode":2001,"uuid":"u","ver":null,"token":"t"})"));
        QVERIFY(t);
        QCOMPARE(t->usercode, "2001");
        // A null member and an absent one both read as empty text, but a number where text is due,
        // as in uuid below, fails.
        QCOMPARE(t->ver, "");
        QCOMPARE(t->apn_token, "");
        QVERIFY(!Token::fromJson(J(R"({"uuid":5})")));
    }
};

VOPA_TEST_MAIN(TestModelInviteCode)
#include "tst_model_invitecode.moc"
