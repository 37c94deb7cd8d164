/*
 * Checks how one member is shown to another: the caption, colours, mark and picture of a member
 * tile, the click that opens a profile, the profile picture and the version line. A last test runs
 * the image, signal and Wi-Fi sources against a local HTTPS server. The user fixtures are built
 * once and shared, and the tests also write to the global interface provider, so the viewer and
 * the profile opener are put back after each test. The tile state is computed from a viewer and a
 * member, which lets most cases run without a widget.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_connectivity.h"
#include "platform/vopa_signal_state.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QBuffer>
#include <QCoroTask>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Builds a user in group 100. Relations are given as user codes, not pointers, so users can refer
// to each other before both exist. The two picture addresses differ in their type parameter, which
// lets a test tell the thumbnail from the full image.
UserPtr makeUser(const QString& code, const QString& type, const QString& name, QStringList relations = {},
                 const QString& desc = {}) {
    auto u = std::make_shared<User>();
    u->groupCode = QStringLiteral("100");
    u->userCode = code;
    u->userType = type;
    u->userName = name;
    u->userdesc = desc;
    u->relationUserCodes = std::move(relations);
    u->userimage = QStringLiteral("https://h/getimage?type=user&code=") + code;
    u->userimagethumb = QStringLiteral("https://h/getimage?type=userthumb&code=") + code;
    return u;
}

} // namespace

// The member tile, the user's profile picture, the version line and the kit's real data sources.
class TestUserComponents : public QObject {
    Q_OBJECT

    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Shared by all the tests, so a test that needs a changed user has to work on a copy.
    UserPtr staff, student1, student2, student3, guardian1, guardian3, parentOfNobody, linked, linkedTo2, me;

    void setViewer(const UserPtr& viewer) { central.currentUser = viewer; }

private slots:
    // Runs once before the first test. The fixtures use type 1 for staff, 2 for students and 3 for
    // guardians and other linked members.
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        staff = makeUser("11", "1", "김교사", {}, "교무부");
        student1 = makeUser("21", "2", "이서준");
        // These three fields make up the student's caption, 3-2-12, in studentSeesPlainTile.
        student1->usergrade = "3", student1->userclass = "2", student1->usernumber = "12";
        student2 = makeUser("22", "2", "박하은");
        student3 = makeUser("23", "2", "최도윤");
        guardian1 = makeUser("31", "3", "이보호", {"21"}, "학부모");
        // Three relations, against one for guardian1, to reach the caption with a count and the
        // group mark.
        guardian3 = makeUser("32", "3", "다자녀", {"21", "22", "23"});
        parentOfNobody = makeUser("33", "3", "연결없음", {}, "일반회원");
        // This user and the next name each other, and both are of type 3, so staff see them as
        // linked users instead of as guardians.
        linked = makeUser("34", "3", "지인하나", {"35"});
        linkedTo2 = makeUser("35", "3", "지인둘", {"34", "36"});
        auto extra = makeUser("36", "3", "가나다");
        // A separate object with the same code and name as staff, so the mark for oneself cannot
        // rest on comparing pointers.
        me = makeUser("11", "1", "김교사");
        // Users store just the codes of their relations; the pool holds the users whose names
        // appear in the captions.
        central.userPool = {staff, student1, student2, student3, guardian1, guardian3, parentOfNobody, linked, linkedTo2, extra};
    }
    void cleanup() {
        // The viewer is global state and would carry over into the next test.
        setViewer(std::make_shared<User>(User::placeholder()));
        // The opener installed by tileSizesAndOpensProfile captures that test's local variables by
        // reference, so it must not stay installed once they are gone.
        installVopaOpenUserProfile({});
    }

    void staffSeesGuardianCaptions() {
        // The viewer goes in twice, through the provider here and as the first argument of each
        // state call below.
        setViewer(staff);
        const QString first = getUserNameFromInfomation(*student1);
        VopaTinyUserItemState one = vopaTinyUserItemState(*staff, *guardian1);
        QCOMPARE(one.caption, first + QStringLiteral(" 의 보호자"));
        QCOMPARE(one.nameColor, QColor::fromRgba(0xFFFF8A00));
        QCOMPARE(one.captionColor, QColor::fromRgba(0xBA000000));
        QCOMPARE(one.name, QStringLiteral("이보호"));
        QCOMPARE(one.mark, VopaTinyUserMark::person);
        QCOMPARE(one.markDisc, QColor::fromRgba(0xFFFF8A00));

        // Related users are sorted by name: 박하은 first.
        VopaTinyUserItemState three = vopaTinyUserItemState(*staff, *guardian3);
        // With three related students one is named and the other two are counted, so the number is
        // the total less one.
        QCOMPARE(three.caption, getUserNameFromInfomation(*student2) + QStringLiteral(" 외 2명 학생 의 보호자"));
        QCOMPARE(three.mark, VopaTinyUserMark::group);
    }

    void staffSeesLinkedAndUnlinked() {
        setViewer(staff);
        VopaTinyUserItemState one = vopaTinyUserItemState(*staff, *linked);
        // The single relation, code 35, is of type 3, so the caption speaks of a linked user and
        // not of a guardian.
        QCOMPARE(one.caption, QStringLiteral("지인둘 과 연계사용자"));
        QCOMPARE(one.nameColor, QColor::fromRgba(0xFFFF8A00));
        VopaTinyUserItemState two = vopaTinyUserItemState(*staff, *linkedTo2);
        // The relations are 지인하나 and 가나다. The second sorts first and is named, and the one left
        // over is counted.
        QCOMPARE(two.caption, QStringLiteral("가나다 외 1명 과 연계사용자"));
        // The mark follows the number of relations: one person for one, two persons for two and a
        // group for the three above.
        QCOMPARE(two.mark, VopaTinyUserMark::twoPersons);

        VopaTinyUserItemState none = vopaTinyUserItemState(*staff, *parentOfNobody);
        // Without relations staff get a notice in red as the caption, while the name keeps the
        // orange of the other type 3 members.
        QCOMPARE(none.caption, QStringLiteral("등록된 자녀 및 연계사용자가 없습니다."));
        QCOMPARE(none.nameColor, QColor::fromRgba(0xFFFF8A00));
        QCOMPARE(none.captionColor, QColor::fromRgba(0xFFFF2A20));
        QCOMPARE(none.mark, VopaTinyUserMark::none); // no related users: no mark
    }

    void studentSeesPlainTile() {
        setViewer(student2);
        VopaTinyUserItemState s = vopaTinyUserItemState(*student2, *parentOfNobody);
        // A student viewer gets neither the orange name nor the notice about missing relations.
        // The caption is the member's own description.
        QCOMPARE(s.nameColor, QColor(Qt::black));
        QCOMPARE(s.caption, QStringLiteral("일반회원"));
        QCOMPARE(s.captionColor, QColor::fromRgba(0xBA000000));
        QCOMPARE(s.mark, VopaTinyUserMark::none);
        // A student's remainder (grade, class, number) is its caption.
        VopaTinyUserItemState st = vopaTinyUserItemState(*student2, *student1);
        // The leading space belongs to the caption, so trimming it would break this comparison.
        QCOMPARE(st.caption, QStringLiteral(" 3-2-12"));
        QCOMPARE(st.name, QStringLiteral("이서준"));
    }

    void marks() {
        // No viewer is set in the provider in this test; the mark follows from the two users
        // passed in.
        VopaTinyUserItemState self = vopaTinyUserItemState(*staff, *me);
        QCOMPARE(self.mark, VopaTinyUserMark::me);
        QCOMPARE(self.markDisc, QColor(Qt::black));
        // A guardian related to a student who has related users sees a heart.
        VopaTinyUserItemState heart = vopaTinyUserItemState(*guardian1, *linked);
        QCOMPARE(heart.mark, VopaTinyUserMark::none); // not related
        // The new viewer lists 34, but 34 lists just 35, so a relation recorded on the viewer's
        // side is enough. The viewer is not in the pool either.
        auto relatedViewer = makeUser("37", "3", "지인셋", {"34"});
        heart = vopaTinyUserItemState(*relatedViewer, *linked);
        QCOMPARE(heart.mark, VopaTinyUserMark::heart);
        QCOMPARE(heart.markIcon, QColor::fromRgba(0xFFFF5500));
        // The picture falls back to the full image without a thumbnail.
        User noThumb = *student1;
        // Clearing the address on a copy keeps the thumbnail of the shared student1, which the
        // second comparison needs.
        noThumb.userimagethumb.clear();
        QCOMPARE(vopaTinyUserItemState(*staff, noThumb).pictureUrl, student1->userimage);
        QCOMPARE(vopaTinyUserItemState(*staff, *student1).pictureUrl, student1->userimagethumb);
    }

    void tileSizesAndOpensProfile() {
        setViewer(staff);
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QStringLiteral("700");
        room->groupCode = QStringLiteral("100");
        // The order counts: the tile takes a position in this list, so 1 is student1 and 2 lies
        // past the end.
        room->members = {guardian1, student1};
        auto chat = std::make_shared<VopaChatData>(QStringLiteral("100"), ChatMessageList{}, room, QStringLiteral("1"));
        central.currentGroup.groupCode = QStringLiteral("100");
        central.currentGroup.groupName = QStringLiteral("보파초등학교");

        QWidget screen;
        screen.resize(780, 600);
        QString openedGroup, openedRoom, openedMember;
        installVopaOpenUserProfile([&](QWidget* context, const GroupMain& g, const RoomMainPtr& r, const UserPtr& m) {
            // A failed comparison in here is recorded but leaves just the lambda; the test
            // function itself carries on after the click.
            QCOMPARE(context, &screen);
            openedGroup = g.groupName;
            openedRoom = r ? r->roomCode : QString();
            openedMember = m ? m->userCode : QString();
        });
        // The cast is unchecked and holds as long as the factory really builds a VopaTinyUserItem.
        auto* tile = static_cast<VopaTinyUserItem*>(vopaTinyUserItem(&screen, chat, 1, &screen));
        QCOMPARE(tile->member(), student1);
        // The picture side is 12 percent of the screen's width: 780 gives 93.6.
        QCOMPARE(tile->pictureSide(), 0.12 * 780);
        screen.show();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 10));
        QCOMPARE(openedGroup, QStringLiteral("보파초등학교"));
        QCOMPARE(openedRoom, QStringLiteral("700"));
        QCOMPARE(openedMember, QStringLiteral("21"));

        auto* outside = static_cast<VopaTinyUserItem*>(vopaTinyUserItem(&screen, chat, 2, &screen));
        QVERIFY(!outside->member());
        // It still holds 21 from the first click and would fail the check below even if this click
        // opened nothing.
        openedMember.clear();
        QTest::mouseClick(outside, Qt::LeftButton);
        QVERIFY(openedMember.isEmpty());
        // A missing chat is treated like a position past the end: there is a tile, but it has no
        // member.
        QVERIFY(!static_cast<VopaTinyUserItem*>(vopaTinyUserItem(&screen, nullptr, 0, &screen))->member());
    }

    void profileWidgetUsesThumbnail() {
        // The widget is built without a parent here, so the test owns and deletes it.
        std::unique_ptr<QWidget> w(getProfileWidget(*student1, 40));
        QCOMPARE(w->size(), QSize(40, 40));
        auto* image = w->findChild<VopaNetworkImage*>();
        QVERIFY(image);
        QCOMPARE(image->url(), student1->userimagethumb);
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor); // not tappable
    }

    void versionLineCapturedOnce() {
        central.packageInfo.version = QStringLiteral("2.4.1");
        central.packageInfo.buildNumber = QStringLiteral("361");
        // The text is fixed at its first use, so the version has to be set before this call, and
        // no earlier test may ask for it.
        QCOMPARE(appVersionText(), QStringLiteral("orvane ver:2.4.1.+361"));
        // The later change must not show: the label below still carries 2.4.1.
        central.packageInfo.version = QStringLiteral("9.9.9");
        std::unique_ptr<QWidget> w(appVersionWidget());
        auto* label = w->findChild<QLabel*>(QStringLiteral("appVersionLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("orvane ver:2.4.1.+361"));
        // Alignment is a set of flags, so this tests the right-hand bit and ignores any vertical
        // one.
        QVERIFY(label->alignment() & Qt::AlignRight);
        QCOMPARE(w->layout()->contentsMargins().left(), 16);
        QCOMPARE(w->layout()->contentsMargins().right(), 16);
    }

    void realSources() {
        vts::TestServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // The server's certificate authority has to be installed before the first HTTPS request,
        // or its certificate would not be accepted.
        VopaTls::install(vts::TestServer::caFile());
        // The unusual size of 7 by 5 shows that the image received is the one stored here.
        QImage png(7, 5, QImage::Format_ARGB32);
        png.fill(Qt::red);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        png.save(&buf, "PNG");
        server.store().table("files").push_back({{"code", "sourcepng"}, {"content_type", "image/png"},
                                                 {"base64", bytes.toBase64().toStdString()}});
        // This record is declared a PNG, but its content does not decode as one, so loading must
        // give a null image.
        server.store().table("files").push_back({{"code", "notpng"}, {"content_type", "image/png"}, {"base64", "aW1n"}});

        VopaFakeConnectivity connectivity;
        // The fake lives on this function's stack, so the global pointer to it is reset at the
        // end.
        VopaConnectivity::setInstance(&connectivity);
        installVopaKitDataSources();
        auto url = [&](const char* code) {
            return QStringLiteral("https://127.0.0.1:%1/getimage?type=user&code=%2").arg(server.apiPort()).arg(code);
        };
        // waitFor runs an event loop until the coroutine has finished, so the test reads like
        // plain sequential code.
        QImage got = QCoro::waitFor(VopaImageSource::instance()->loadImage(url("sourcepng")));
        QCOMPARE(got.size(), QSize(7, 5));
        QVERIFY(QCoro::waitFor(VopaImageSource::instance()->loadImage(url("notpng"))).isNull());
        // A code without a record ends in a null image as well, so callers meet one kind of
        // failure.
        QVERIFY(QCoro::waitFor(VopaImageSource::instance()->loadImage(url("missing"))).isNull());

        // The monitor state and the Wi-Fi flag are the signal service's.
        QCOMPARE(VopaSignalState::monitorState(), QStringLiteral("MONITOR_ON"));
        // The change goes through the service and shows up in the next read, so the installed
        // reader asks each time and keeps no copy.
        VOPA_SOCKETSERVICE_INSTANCE().setMonitorState(QStringLiteral("MONITOR_OFF"));
        QCOMPARE(VopaSignalState::monitorState(), QStringLiteral("MONITOR_OFF"));
        // The service outlives this test, so its starting state is put back.
        VOPA_SOCKETSERVICE_INSTANCE().setMonitorState(QStringLiteral("MONITOR_ON"));
        QVERIFY(!VopaSignalState::isWifi());
        std::unique_ptr<QWidget> wired(vopa_buildImageContainer(url("sourcepng"), url("thumb"), 100, 60, 8));
        // Off Wi-Fi the container takes the thumbnail address; on Wi-Fi, below, it takes the full
        // one.
        QCOMPARE(wired->findChild<VopaNetworkImage*>()->url(), url("thumb"));
        connectivity.set({VopaConnectivityKind::wifi});
        QVERIFY(VopaSignalState::isWifi());
        std::unique_ptr<QWidget> wifi(vopa_buildImageContainer(url("sourcepng"), url("thumb"), 100, 60, 8));
        QCOMPARE(wifi->findChild<VopaNetworkImage*>()->url(), url("sourcepng"));
        // The load finishes later, so the test polls the state. The full address is the one with a
        // record on the server.
        QVERIFY(vopa_test::waitUntil(
            [&] { return wifi->findChild<VopaNetworkImage*>()->state() == VopaNetworkImage::State::loaded; }));
        connectivity.set({VopaConnectivityKind::mobile});
        QVERIFY(!VopaSignalState::isWifi());

        // The readers and the image source are removed along with the fake, which is about to go
        // out of scope.
        VopaImageSource::install(nullptr);
        VopaSignalState::setMonitorStateReader({});
        VopaSignalState::setWifiReader({});
        VopaConnectivity::setInstance(nullptr);
    }
};

VOPA_TEST_MAIN(TestUserComponents)
#include "tst_lib_vopa_user_components.moc"
