#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_multiple_profile.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_chat_message_pool.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_chat_interface_setting.h"
#include "views/mobile_main/widgets/view_vopa_room_image_item.h"
#include "views/mobile_main/widgets/view_vopa_room_media_strips.h"
#include "vopa_main_home_root.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>

using Json = nlohmann::ordered_json;

namespace {

// Yields a null QString when the key is absent, when its value is not a string, and also when j is
// no object at all, since find() then returns end(). Comparisons can therefore use the result
// without checking the map first.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Records what the page asks the system to open or reveal, and opens nothing.
class RecordingHost : public VopaRecordingFileHost {
public:
    // Calls are kept in order and repeats are not merged, so opening the same copy twice gives two
    // equal entries. secondOpenLaunchesSavedCopy() depends on that.
    QStringList opened;
    QStringList revealed;
    // Reporting success keeps the page on its normal path although nothing was launched.
    bool openFile(const QString& path) override {
        opened << path;
        return true;
    }
    bool revealFile(const QString& path) override {
        revealed << path;
        return true;
    }
};

// A map as the chat room gathers it from a message's first file.
Json attachmentMap(const QString& kind, const ChatMessage& m, const ChatAttachment& a) {
    // ordered_json keeps members in the order they are added. The kind decides the shape: an IMAGE
    // map has no infomation, a DOCUMENT map has no thumb_w128, and a VIDEO map carries both.
    Json e = Json::object();
    e["content_type"] = kind.toStdString();
    e["msgcode"] = m.code.toStdString();
    e["usercode"] = m.usercode.toStdString();
    // The key is written even when the attachment has no information; its value is then JSON null
    // rather than absent.
    if (kind != QLatin1String("IMAGE"))
        e["infomation"] = a.infomation ? *a.infomation : Json(nullptr);
    e["file"] = a.file.toStdString();
    if (kind != QLatin1String("DOCUMENT"))
        e["thumb_w128"] = a.thumb_w128.toStdString();
    e["time"] = m.utctime.toStdString();
    return e;
}

// Message codes count up from 90000, so images(40) runs from 90000 to 90039. The thumbnail key is
// present but empty.
QList<Json> images(int n) {
    QList<Json> out;
    for (int i = 0; i < n; ++i)
        out << Json{{"msgcode", QString::number(90000 + i).toStdString()},
                    {"file", "https://127.0.0.1/getimage?type=chat&code=x" + std::to_string(i) + ".png"},
                    {"thumb_w128", ""},
                    {"time", "2026-12-02 01:00:00.000Z"}};
    return out;
}

// Codes start at 91000, which keeps them apart from those of images() for lists of up to 1000
// entries. Each map also carries its own file name, 문서0.pdf, 문서1.pdf and so on.
QList<Json> documents(int n) {
    QList<Json> out;
    for (int i = 0; i < n; ++i)
        out << Json{{"msgcode", QString::number(91000 + i).toStdString()},
                    {"file", "https://127.0.0.1/getfile?type=attachment&content_type=DOCUMENT&code=d" + std::to_string(i)},
                    {"infomation", {{"content_type", "DOCUMENT"}, {"filename", "문서" + std::to_string(i) + ".pdf"}, {"extension", "pdf"}}},
                    {"time", "2026-12-02 01:00:00.000Z"}};
    return out;
}

} // namespace

// The room settings page: its rules and rows, the strips, apply, leave and opening attachments,
// against the loopback server.
class TestChatInterfaceSetting : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // Copy of the server's tables taken once after start-up. Cases rename rooms and leave them, so
    // init() loads this copy back and no case sees what an earlier one saved.
    Json pristine;
    std::unique_ptr<VopaNavigator> nav;
    // A QPointer turns null when the widget is destroyed, which is how leavePersonal() sees that
    // the room page beneath has closed too.
    QPointer<QWidget> roomPage;
    RecordingHost host;
    // One entry per opening of the media viewer, holding the whole list of items it was given. The
    // outer size counts openings, the inner size counts items.
    QList<QList<Json>> viewerCalls;

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // Counts start at the beginning of the running case, because init() clears the server's log.
    QList<vts::HttpRequest> requests(const char* path) { return server.api().requestsTo(QString::fromLatin1(path)); }

    // Rescans the whole log at every call, so it can be polled while records are still arriving.
    // Records that are not JSON are passed over; the code is "vsc" for presence and "vts" for
    // tasks.
    QList<Json> signalRecords(const char* code) {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == code)
                out << r.json;
        return out;
    }
    // Checks that "task" exists before reading inside it, since r["task"] would add a null member
    // to a record without one and value() throws on null.
    int roomInfoTasks() {
        int n = 0;
        for (const Json& r : signalRecords("vts"))
            if (r.contains("task") && r["task"].value("taskcode", std::string()) == "UPDATE_ROOMINFO")
                ++n;
        return n;
    }

    // The signed-in teacher 2001 of group 1001 with the demo rooms, messages and members.
    void signIn(bool admin) {
        // Some cases sign in a second time after init() has already done so, for instance
        // applyBodies() as admin. The state is reset and the pools are emptied before refilling,
        // otherwise users and messages would be there twice.
        c().resetToInitialState();
        c().databaseHelper = &VopaDatabaseHelper::instance();
        c().isLoginState = true;
        c().isInitialLoading = false;
        c().userPool.clear();
        for (const Json& u : server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        // Only group 1001 is kept, and first() below needs it to be in the server's table.
        c().userGroups.clear();
        for (const Json& g : server.store().table("groups"))
            if (str(g, "groupcode") == QLatin1String("1001"))
                c().userGroups.append(*GroupMain::fromJson(g));
        c().userGroups.first().isGroupAdmin = admin;
        // The lookup reads the user pool, so the pool has to be filled before this line.
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        // QVERIFY in a helper returns from the helper alone. If the user is not found, the rest of
        // the sign-in is skipped while the calling case carries on with a marked failure.
        QVERIFY(c().currentUser);
        c().setCurrentGroupInfo(c().userGroups.first());
        // Set on the list entry above and again here, after setCurrentGroupInfo(), so both places
        // agree on whether the user is an admin.
        c().currentGroup.isGroupAdmin = admin;
        // presence() expects this same value in the record's uuid member.
        c().deviceUuid = QStringLiteral("dev-uuid-37");
        c().chatMessages.clear();
        // A message that does not parse is left out of the pool instead of ending the sign-in.
        for (const Json& m : server.store().table("messages"))
            if (auto parsed = ChatMessage::fromJson(m))
                c().chatMessages.append(std::make_shared<ChatMessage>(*parsed));
        for (const Json& r : server.store().table("rooms")) {
            // A room is skipped only when both tests hold: every room of group 1001 stays, and
            // room 3007 stays whatever group it belongs to.
            if (str(r, "groupcode") != QLatin1String("1001") && str(r, "roomcode") != QLatin1String("3007"))
                continue;
            auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(r));
            room->displayRoomName = room->roomName;
            room->memberSetupCompletion();
            // The same shared room object goes into roomStructure and into its chat data, so a
            // change made through the page can be read back from the pointer a case holds.
            c().roomStructure.add(room);
            auto chat = std::make_shared<VopaChatData>(room->groupCode, ChatMessageList{}, room, room->roomType);
            // Room type "1" is a public room; every other type is filed as personal. Leaving a
            // room is later checked through both getChatDataByRoomCode() and roomStructure.
            if (room->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
    }

    // Returns the pooled message itself, not a copy, so a path recorded by the page shows up in
    // it. An unknown code gives nullptr, and callers that dereference at once rely on the demo
    // data having the message.
    ChatMessagePtr message(const QString& code) {
        for (const ChatMessagePtr& m : std::as_const(c().chatMessages))
            if (m->code == code)
                return m;
        return nullptr;
    }

    // The room's maps as the chat room gathers them.
    void roomMaps(const QString& roomcode, QList<Json>& imgs, QList<Json>& vids, QList<Json>& docs) {
        // One message can add a map to more than one list, but only the first file of each kind
        // counts. The lists follow the order of the message pool.
        for (const ChatMessagePtr& m : std::as_const(c().chatMessages)) {
            if (m->roomcode != roomcode)
                continue;
            if (!m->attachedimages.isEmpty())
                imgs << attachmentMap(QStringLiteral("IMAGE"), *m, m->attachedimages.first());
            if (!m->attachedvideos.isEmpty())
                vids << attachmentMap(QStringLiteral("VIDEO"), *m, m->attachedvideos.first());
            if (!m->attacheddocuments.isEmpty())
                docs << attachmentMap(QStringLiteral("DOCUMENT"), *m, m->attacheddocuments.first());
        }
    }

    // Builds the page for a room and returns it once it has sent its presence, or nullptr if that
    // never comes; callers verify the result before using it. Image and document lists can be
    // replaced by the caller, while videos always come from the room's messages. The chat data
    // must already exist, so signIn() has to run first.
    ChatInterfaceSettingPage* open(const QString& roomcode, bool isPrivate = false, QSize size = QSize(480, 800),
                                   std::optional<QList<Json>> imgs = {}, std::optional<QList<Json>> docs = {}) {
        QList<Json> i, v, d;
        roomMaps(roomcode, i, v, d);
        // An empty list and no list differ: QList<Json>{} shows a room without images, while an
        // unset optional falls back to the maps gathered from the messages.
        auto* page = new ChatInterfaceSettingPage(c().getChatDataByRoomCode(roomcode), imgs.value_or(i), v,
                                                  docs.value_or(d), isPrivate);
        // The spy is attached before the page is pushed and shown; attached later it could miss
        // the one signal the wait below needs.
        QSignalSpy presenceSpy(&page->state(), &ChatInterfaceSetting::presenceSent);
        nav->resize(size);
        auto* below = new QLabel(QStringLiteral("room"));
        below->setObjectName(QStringLiteral("roomBeneath"));
        // The room page goes in first so that the settings page has something beneath it, as
        // leaving closes both.
        nav->push(below);
        roomPage = below;
        nav->push(page);
        nav->show();
        if (!vopa_test::waitUntil([&] { return presenceSpy.size() > 0; }))
            return nullptr;
        return page;
    }

    // Waits for a dialog to appear, since it may open some turns of the event loop after the
    // click. Visible top-level windows are searched first, then the navigator's children, because
    // the dialog may be either. If none comes within the wait, the result is nullptr.
    VopaAlertDialog* alert() {
        VopaAlertDialog* found = nullptr;
        vopa_test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
                    found = d;
            if (!found && nav)
                found = nav->findChild<VopaAlertDialog*>();
            return found != nullptr;
        });
        return found;
    }

    // Writes a real 40 by 40 image into the sandbox; QImage::save() picks the format from the
    // suffix of name. Reusing a name overwrites the earlier file.
    QString picture(const QString& name, QColor color) {
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(color);
        const QString path = vopa_test::sandboxDir() + QLatin1Char('/') + name;
        img.save(path);
        return path;
    }

private slots:
    void initTestCase() {
        // The server has to be running before its ports are read into the settings below.
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // The page talks to the loopback server over https, so the test authority is installed
        // before any request is made.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        installVopaKitDataSources();
        // Taken before any case runs, while the tables still hold the demo data as loaded.
        pristine = server.store().data();
        // The host is a member of this object and is installed by address, so cleanupTestCase()
        // takes it out again before the object goes away.
        VopaFileHost::install(&host);
        // Titles, rows, buttons and dialogs are compared as Korean text, so the locale is fixed
        // here instead of following the machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // The hook records the items in place of showing a viewer. It captures this, and so is
        // removed at the end like the file host.
        setVopaMediaViewerOpener([this](QPointer<QWidget>, QList<Json> items, int, QString) { viewerCalls << items; });
        // Downloads land in the sandbox, and cases check that a saved path begins with this
        // folder.
        downloadsDirectory = vopa_test::sandboxDir() + QStringLiteral("/Downloads");
        QDir().mkpath(downloadsDirectory);
    }

    void cleanupTestCase() {
        // waitFor() runs the event loop until the disconnect has finished, so the socket is closed
        // while the server is still there.
        QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end")));
        VopaFileHost::install(nullptr);
        setVopaMediaViewerOpener(nullptr);
    }

    // Order matters at the end: the tables are restored first because signIn() builds users, rooms
    // and messages from them, and the navigator exists before any page is opened.
    void init() {
        server.store().loadJson(pristine);
        server.api().clearRequests();
        // A case can end with injected faults still unused, which would otherwise hit the next
        // case's requests.
        server.api().clearFaults();
        server.signal().clearRecords();
        VopaDatabaseHelper::instance().resetDatabase();
        // The clock stands at 01:00 UTC on 15 December 2026, so times shown in the page and in the
        // saved pictures do not change from run to run.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 15), QTime(1, 0), Qt::UTC)));
        nav = std::make_unique<VopaNavigator>();
        // Has to follow nav whenever it is replaced, as it refers to the navigator without owning
        // it.
        navigatorKey = nav.get();
        host.opened.clear();
        host.revealed.clear();
        viewerCalls.clear();
        // Cases start as an ordinary member; those that need admin rights call signIn(true)
        // themselves.
        signIn(false);
    }

    void cleanup() {
        // Let the page's requests and snacks end before the next case.
        QTest::qWait(100);
        // The snack goes too, so that vopaCurrentSnack() in the next case cannot return this
        // one's.
        removeVopaSnackOverlay();
        // The pages are destroyed before the shared state is reset, because they still refer to
        // rooms and chat data kept there.
        nav.reset();
        c().resetToInitialState();
    }

    // Who may edit, the title, and the rows with their subtitles.
    void rows_data() {
        // Each expected row is written "title|subtitle", so a bar with nothing after it means the
        // row has no subtitle. Media rows appear only for kinds the room has, with the number of
        // maps in the title.
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("member, public room with an image")
            << false << "3001" << false << false << "채팅방 설정"
            << QStringList{"기본 설정|", "이미지 (1개)|채팅방 이미지 목록", "방 꾸미기|"};
        // In a public room it is the admin right that makes the page editable. The same room seen
        // by a member keeps its image subtitle but loses those of the two rows that edit.
        QTest::newRow("admin, public room") << true << "3001" << false << true << "채팅방 설정"
                                            << QStringList{"기본 설정|채팅방 이미지, 방 제목 변경",
                                                           "이미지 (1개)|채팅방 이미지 목록", "방 꾸미기|채팅방 배경색 선택"};
        // Being admin does not help in a personal room: with 2 members it is not editable, whereas
        // the next row shows one of 3 members editable by a plain member.
        QTest::newRow("admin, personal room of 2") << true << "3003" << false << false << "채팅방 설정"
                                                   << QStringList{"기본 설정|", "방 꾸미기|"};
        QTest::newRow("member, personal room of 3 with media")
            << false << "3004" << false << true << "채팅방 설정"
            << QStringList{"기본 설정|채팅방 이미지, 방 제목 변경", "이미지 (12개)|채팅방 이미지 목록",
                           "동영상 (5개)|채팅방 동영상 목록", "문서 (5개)|채팅방 문서 목록", "방 꾸미기|채팅방 배경색 선택"};
        // Only the own room gets the title 내방 설정. The row after it opens public room 3002 as
        // private: the title stays the ordinary one, but its document row loses the subtitle.
        QTest::newRow("own room opened as private") << false << "3007" << true << false << "내방 설정"
                                                    << QStringList{"기본 설정|", "방 꾸미기|"};
        QTest::newRow("public room opened as private") << false << "3002" << true << false << "채팅방 설정"
                                                       << QStringList{"기본 설정|", "문서 (1개)|", "방 꾸미기|"};
    }
    void rows() {
        QFETCH(bool, admin);
        QFETCH(QString, room);
        QFETCH(bool, isPrivate);
        QFETCH(bool, editable);
        QFETCH(QString, title);
        QFETCH(QStringList, rows);
        // Replaces the member sign-in done by init(), and must come before open() because the page
        // takes its chat data from the shared state.
        signIn(admin);
        ChatInterfaceSettingPage* page = open(room, isPrivate);
        QVERIFY(page);
        QCOMPARE(page->state().editable(), editable);
        QCOMPARE(page->title(), title);
        QStringList shown;
        for (const auto& [t, s] : page->rowTexts())
            shown << t + QLatin1Char('|') + s;
        // Comparing the whole list also catches an extra row or a changed order, not just wrong
        // texts.
        QCOMPARE(shown, rows);
        // Without the right to edit there is no button at all, rather than a disabled one.
        QCOMPARE(page->editButton() != nullptr, editable);
        if (editable)
            QCOMPARE(page->editButton()->text(), QStringLiteral("편집하기"));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("roomColorPicker")));
        QCOMPARE(page->bottomBar()->isVisible(), true);
        // The group's rooms and the own room cannot be left: greyed.
        const RoomMainPtr r = page->state().room();
        QCOMPARE(page->leaveGreyed(), r->roomType == QLatin1String("1") || r->privateType == QLatin1String("1"));
    }

    // The presence record after the first frame, in its member order.
    void presence() {
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        QList<Json> vsc;
        // The record reaches the server after the page has signalled presenceSent, so it is polled
        // for. The list is emptied at each try because every poll reads the full log again.
        QVERIFY(vopa_test::waitUntil([&] {
            vsc.clear();
            for (const Json& r : signalRecords("vsc"))
                if (str(r, "groupcode") == QLatin1String("cif_setting_screen"))
                    vsc << r;
            return !vsc.isEmpty();
        }));
        // Order is part of what is checked, so the keys are listed as they stand in the record.
        QStringList keys;
        for (auto it = vsc.first().begin(); it != vsc.first().end(); ++it)
            keys << QString::fromStdString(it.key());
        // The service may append its own members when it sends.
        QVERIFY2(keys.size() >= 13, qPrintable(keys.join(u',')));
        QCOMPARE(keys.mid(0, 13), (QStringList{"connectionCode", "buildnumber", "appinfo", "usercode", "username", "groupcode",
                                    "roomcode", "msgcode", "recievers", "date", "description", "uuid", "state"}));
        QCOMPARE(str(vsc.first(), "usercode"), QStringLiteral("2001"));
        QCOMPARE(str(vsc.first(), "uuid"), QStringLiteral("dev-uuid-37"));
        QCOMPARE(str(vsc.first(), "state"), QStringLiteral("online"));
        // The socket service also holds this record as the client's current state, besides having
        // sent it.
        QCOMPARE(str(VOPA_SOCKETSERVICE_INSTANCE().clientStateRecord(), "groupcode"), QStringLiteral("cif_setting_screen"));
        vopa_test::saveGrab(nav.get(), QStringLiteral("personal_room_3_members_480x800"));
    }

    // With images, the strips stand at their far end once the page is up.
    void stripsToTheEnd() {
        // 40 images and 12 documents are more than a page 480 wide can show, which gives both
        // strips something to scroll.
        ChatInterfaceSettingPage* page = open(QStringLiteral("3003"), false, QSize(480, 800), images(40), documents(12));
        QVERIFY(page);
        QScrollBar* images = page->imageStrip()->horizontalScrollBar();
        QScrollBar* docs = page->documentStrip()->horizontalScrollBar();
        // Without this the next checks would prove nothing: a strip that fits has maximum 0 and
        // value 0, and would pass without having moved.
        QVERIFY(images->maximum() > 0 && docs->maximum() > 0);
        QCOMPARE(images->value(), images->maximum());
        QCOMPARE(docs->value(), docs->maximum());
    }

    // A room with videos but no images keeps its strips at the start.
    void noImagesNoJump() {
        // Passing an explicit empty list takes the images away, while the videos of room 3004 are
        // still gathered from its messages.
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"), false, QSize(480, 800), QList<Json>{}, documents(12));
        QVERIFY(page);
        QVERIFY(!page->imageStrip());
        // Leaves time for a late jump to happen before the position is read.
        QTest::qWait(50);
        QVERIFY(page->documentStrip()->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(page->documentStrip()->horizontalScrollBar()->value(), 0);
    }

    void stripSizes_data() {
        // The image rows fit ten maps to a row up to 33, then 34 to a row: 11 gives 2 and 33 gives
        // 4, but 34 drops back to 1, 69 gives 3 and 103 gives 4. The document strip has 1 row for
        // a single map and 2 in the other cases listed.
        QTest::addColumn<int>("maps");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("docRows");
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("5") << 5 << 1 << 2;
        QTest::newRow("9") << 9 << 1 << 2;
        QTest::newRow("10") << 10 << 1 << 2;
        QTest::newRow("11") << 11 << 2 << 2;
        QTest::newRow("33") << 33 << 4 << 2;
        QTest::newRow("34") << 34 << 1 << 2;
        QTest::newRow("69") << 69 << 3 << 2;
        QTest::newRow("103") << 103 << 4 << 2;
    }
    void stripSizes() {
        QFETCH(int, maps);
        QFETCH(int, rows);
        QFETCH(int, docRows);
        QCOMPARE(vopaMediaStripRows(maps), rows);
        // Each row is 64 high, so 4 rows make 256.
        QCOMPARE(vopaMediaStripHeight(rows), 64.0 * rows);
        QCOMPARE(vopaDocumentStripRows(maps), docRows);
        ChatInterfaceSettingPage* page = open(QStringLiteral("3003"), false, QSize(480, 800), images(maps), documents(maps));
        QVERIFY(page);
        QCOMPARE(page->imageStrip()->rows(), rows);
        QCOMPARE(page->imageStrip()->height(), 64 * rows);
        // Four cells share the width of 480 less 37.5, which gives 110.625 each. With 20 added and
        // rounding up, one row is 131 high (130.625) and two rows are 242 high (241.25).
        const double cell = (480 - 37.5) / 4;
        QCOMPARE(page->documentStrip()->cellSize(), cell);
        QCOMPARE(page->documentStrip()->height(), int(std::ceil(docRows * cell + 20)));
        // There is one cell for each map, however few rows the strip has.
        QCOMPARE(page->documentStrip()->cells().size(), qsizetype(maps));
        // Index 1 is the image row, directly after the basic settings row at index 0.
        QCOMPARE(page->rowTexts().at(1).first, QStringLiteral("이미지 (%1개)").arg(maps));
        if (maps == 12)
            vopa_test::saveGrab(nav.get(), QStringLiteral("strips"));
    }
    // With no maps the strip still gets a height of 1, not 0.
    void noRowsHeight() { QCOMPARE(vopaMediaStripHeight(vopaMediaStripRows(0)), 1.0); }

    // The video cell's picture and the keys it writes back.
    void videoRepair_data() {
        // The url column is only the end of the expected address. thumb64 tells whether the repair
        // also writes thumb_w64 into the map, which in these rows happens only when a thumbnail
        // was rebuilt.
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("thumb64");
        // The thumbnail ends in code=null, so its code is taken from the file: abc.mp4 gives an
        // address ending in video_thumb_w128&code=abc.mp4.
        QTest::newRow("=null repaired from the file")
            << R"({"file":"https://h/getfile?type=attachment&content_type=VIDEO&code=abc.mp4","thumb_w128":"https://h/getimage?type=video_thumb_w128&code=null","infomation":{"content_type":"VIDEO"}})"
            << "video_thumb_w128&code=abc.mp4" << "abc.mp4" << "VIDEO" << true;
        // A usable thumbnail is left as it is, and its code t1 wins over the file's f1. The map
        // has no infomation, and afterwards it holds one with content type IMAGE.
        QTest::newRow("no information, thumbnail kept")
            << R"({"file":"https://h/getfile?code=f1","thumb_w128":"https://h/getimage?type=t&code=t1"})"
            << "https://h/getimage?type=t&code=t1" << "t1" << "IMAGE" << false;
        QTest::newRow("no information, no thumbnail: the file")
            << R"({"file":"https://h/getfile?code=f1"})" << "https://h/getfile?code=f1" << "f1" << "IMAGE" << false;
        // The file has no code to repair from, so the address keeps its code=null, the returned
        // code is empty and no thumb_w64 is added.
        QTest::newRow("=null and a file without a code")
            << R"({"file":"plain","thumb_w128":"https://h/getimage?code=null","infomation":{"content_type":"DOCUMENT"}})"
            << "https://h/getimage?code=null" << "" << "DOCUMENT" << false;
    }
    void videoRepair() {
        QFETCH(QString, map);
        QFETCH(QString, url);
        QFETCH(QString, code);
        QFETCH(QString, kind);
        QFETCH(bool, thumb64);
        Json m = Json::parse(map.toStdString());
        // Works on m in place: besides returning the picture it adds keys to the map, which the
        // lines below read back.
        const VopaVideoCellPicture p = vopaRepairVideoCell(m);
        QVERIFY2(p.url.endsWith(url), qPrintable(p.url));
        QCOMPARE(p.code, code);
        QCOMPARE(str(m["infomation"], "content_type"), kind);
        QCOMPARE(m.contains("thumb_w64"), thumb64);
        if (thumb64)
            QCOMPARE(str(m, "thumb_w64"), p.url);
    }

    // The page's own video maps gain the repaired keys.
    void videoMapsWrittenBack() {
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        QCOMPARE(page->state().videos().size(), qsizetype(5));
        // thumb_w64 is not part of the maps roomMaps() builds, so finding it in all five shows
        // that the repair reached the lists the page keeps.
        for (const Json& v : page->state().videos())
            QVERIFY(str(v, "thumb_w64").contains(QStringLiteral("type=video_thumb_w128")));
    }

    void applyWithNothing() {
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        // One button does both jobs. The first click enters edit mode and changes its text from
        // 편집하기 to 적용하기; the second click applies.
        page->editButton()->click();
        QVERIFY(page->state().editing());
        QCOMPARE(page->editButton()->text(), QStringLiteral("적용하기"));
        QVERIFY(page->roomImageWidget()->nameField()->isVisible());
        page->editButton()->click();
        // Nothing signals an apply that does nothing, so the case waits a little to let an
        // unwanted request show itself. The page stays in edit mode.
        QTest::qWait(50);
        QVERIFY(page->state().editing());
        QVERIFY(requests("/updateuserroominformation").isEmpty());
        QVERIFY(requests("/upload_content").isEmpty());
    }

    // The bodies of an apply, the room record in memory and the members' task.
    void applyBodies_data() {
        // An empty name means two things: with a picture the name field is left alone, without one
        // the field is typed in and then emptied.
        QTest::addColumn<QString>("room");
        QTest::addColumn<bool>("withPicture");
        QTest::addColumn<QString>("name");
        QTest::newRow("public, name") << "3001" << false << "3학년 2반 새 이름";
        QTest::newRow("public, picture") << "3001" << true << "";
        QTest::newRow("personal, picture and name") << "3004" << true << "새 모임방";
        QTest::newRow("personal, emptied name") << "3004" << false << "";
    }
    void applyBodies() {
        QFETCH(QString, room);
        QFETCH(bool, withPicture);
        QFETCH(QString, name);
        // Room 3001 is public and can be edited only by an admin; room 3004 would be editable
        // without this.
        signIn(true);
        ChatInterfaceSettingPage* page = open(room);
        QVERIFY(page);
        RoomImageItemWidget* editor = page->roomImageWidget();
        page->editButton()->click();
        const QString path = picture(QStringLiteral("room.png"), Qt::red);
        // Hands the file straight to the page's state and leaves out the file dialog, which
        // pickImage() covers.
        if (withPicture)
            page->state().updateImageBuffer(VopaPickedFile{path});
        // False only for the row with a picture and an empty name, where roomname must then be
        // absent from the request.
        const bool nameTyped = !withPicture || !name.isEmpty();
        if (nameTyped) {
            // setText() signals a change only if the text differs. Writing "x" first makes the
            // second call a real change whatever the field held before, including when the new
            // name is empty.
            editor->nameField()->setText(QStringLiteral("x"));
            editor->nameField()->setText(name);
        }
        // An emptied name is an edit as well: the buffer holds an empty string, which is not the
        // same as holding nothing.
        QCOMPARE(page->state().roomNameBuffer().has_value(), nameTyped);
        QSignalSpy applied(&page->state(), &ChatInterfaceSetting::applied);
        page->editButton()->click();
        QVERIFY(applied.wait(15000));
        QCOMPARE(applied.first().first().toBool(), true);
        QVERIFY(!page->state().editing());
        const RoomMainPtr r = page->state().room();
        Json change;
        // A public room is saved through /updateroominfo with the JSON in the form field roominfo.
        // A personal room goes to /updateuserroominformation, whose JSON body is an array with one
        // element.
        if (room == QLatin1String("3001")) {
            QCOMPARE(requests("/updateroominfo").size(), 1);
            const vts::HttpRequest req = requests("/updateroominfo").first();
            change = Json::parse(req.formValue("roominfo").toStdString());
        } else {
            QCOMPARE(requests("/updateuserroominformation").size(), 1);
            const Json list = requests("/updateuserroominformation").first().json;
            QVERIFY(list.is_array() && list.size() == 1);
            change = list[0];
        }
        QStringList keys;
        for (auto it = change.begin(); it != change.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The first six members are sent with every apply; roomimage and roomname follow, in that
        // order, only when that part was edited.
        QStringList expected{"editor", "groupcode", "roomcode", "roomtype", "usercode", "message"};
        if (withPicture)
            expected << "roomimage";
        if (nameTyped)
            expected << "roomname";
        QCOMPARE(keys, expected);
        QCOMPARE(str(change, "message"), QStringLiteral("modify roomInformation"));
        QCOMPARE(str(change, "editor"), QStringLiteral("2001"));
        QCOMPARE(str(change, "roomcode"), room);
        // Points into the server's own table rather than at a copy, so it shows what the request
        // really saved.
        Json* stored = nullptr;
        for (Json& rr : server.store().table("rooms"))
            if (str(rr, "roomcode") == room)
                stored = &rr;
        QVERIFY(stored);
        if (withPicture) {
            QCOMPARE(requests("/upload_content").size(), 1);
            const QString file = str(change, "roomimage");
            QVERIFY(file.endsWith(QStringLiteral(".png")));
            // The stem is everything before the first dot, so a name like ab12.png gives ab12. The
            // request carries the name with its suffix, while the picture addresses use the stem.
            const QString stem = file.section(QLatin1Char('.'), 0, 0);
            // Start and end are compared separately because the port of the test server, which is
            // only known at run time, belongs between them.
            QVERIFY(r->overrideRoomImageUrl.startsWith(QStringLiteral("https://127.0.0.1")));
            QVERIFY(r->overrideRoomImageUrl.endsWith(QStringLiteral("/getimage?type=room&code=") + stem));
            QVERIFY(r->roomThumbUrl.endsWith(QStringLiteral("/getimage?type=roomthumb&code=") + stem));
            QCOMPARE(str(*stored, "roomimage"), file);
            // After the apply the room's new picture shows, not the local file.
            QCOMPARE(editor->pictureKind(), QStringLiteral("url"));
        }
        if (nameTyped) {
            QCOMPARE(str(change, "roomname"), name);
            // An emptied name is taken literally: both names become empty in memory, with no
            // return to the room's own name.
            QCOMPARE(r->displayRoomName, name);
            QCOMPARE(r->overrideRoomName, name);
            if (room == QLatin1String("3001")) {
                QCOMPARE(str(*stored, "roomname"), name);
            } else {
                // A personal room's name is the editor's own; the other members keep the room's.
                QCOMPARE(str(*stored, "roomname"), QStringLiteral("3학년 담임 모임"));
                const HttpHelper http;
                // Asks for the same room once as the editor and once as another member, since a
                // personal name shows only in the answer given to its owner.
                const QList<RoomMain> mine = QCoro::waitFor(http.getRoomByRoomCode(QStringLiteral("2001"), room));
                const QList<RoomMain> theirs = QCoro::waitFor(http.getRoomByRoomCode(QStringLiteral("2002"), room));
                QCOMPARE(mine.size(), qsizetype(1));
                QCOMPARE(theirs.size(), qsizetype(1));
                QCOMPARE(mine.first().overrideRoomName, name);
                QCOMPARE(theirs.first().overrideRoomName, QString());
                QCOMPARE(theirs.first().roomName, QStringLiteral("3학년 담임 모임"));
            }
        }
        // The check-mark confirmation, not the text snack of a failure.
        QVERIFY(vopaCurrentSnack() && !qobject_cast<AnimatedIconOverlay*>(vopaCurrentSnack()));
        // The task for the members travels over the signal connection and can arrive after applied
        // has fired, so it is waited for.
        QVERIFY(vopa_test::waitUntil([&] { return roomInfoTasks() == 1; }));
        if (room == QLatin1String("3004") && withPicture)
            vopa_test::saveGrab(nav.get(), QStringLiteral("personal_room_applied"));
    }

    // A failed upload sends no picture and keeps the room's; a failed save says so and keeps the edits.
    void failures_data() {
        // saves is the number of requests expected at /updateuserroominformation, counting those
        // answered with an error.
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<bool>("withName");
        QTest::addColumn<int>("saves");
        // When the upload fails, the picture is dropped from the save. Without a name nothing is
        // left to send, so no save is made; with one, the next row expects a save holding the name
        // alone.
        QTest::newRow("upload fails, no name: nothing sent") << "/upload_content" << false << 0;
        QTest::newRow("upload fails, name sent alone") << "/upload_content" << true << 1;
        QTest::newRow("save fails") << "/updateuserroominformation" << true << 1;
    }
    void failures() {
        QFETCH(QString, faultPath);
        QFETCH(bool, withName);
        QFETCH(int, saves);
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        const RoomMainPtr r = page->state().room();
        // The room record is shared and changes in place, so the old addresses are copied before
        // the apply.
        const QString before = r->overrideRoomImageUrl;
        const QString thumbBefore = r->roomThumbUrl;
        vts::HttpFault fault;
        fault.status = 500;
        // The body is still valid JSON, so the failure comes from the status 500 and not from
        // parsing.
        fault.body = "{}";
        server.api().injectFault(faultPath, fault, 5);
        page->editButton()->click();
        page->state().updateImageBuffer(VopaPickedFile{picture(QStringLiteral("fail.png"), Qt::blue)});
        if (withName)
            page->roomImageWidget()->nameField()->setText(QStringLiteral("새 이름"));
        QSignalSpy applied(&page->state(), &ChatInterfaceSetting::applied);
        page->editButton()->click();
        QVERIFY(applied.wait(15000));
        // An apply counts as failed even when the name was saved and only the picture was lost.
        QCOMPARE(applied.first().first().toBool(), false);
        QCOMPARE(requests("/updateuserroominformation").size(), saves);
        const bool uploadFailed = faultPath == QLatin1String("/upload_content");
        // In the "save fails" row the upload worked, so the refused request does contain
        // roomimage.
        if (saves)
            QCOMPARE(requests("/updateuserroominformation").first().json[0].contains("roomimage"), !uploadFailed);
        if (uploadFailed) {
            QCOMPARE(r->overrideRoomImageUrl, before);
            QCOMPARE(r->roomThumbUrl, thumbBefore);
        }
        // The edits stay for another try, and the user sees "실패.".
        QVERIFY(page->state().editing());
        QVERIFY(page->state().pickedImage().has_value());
        QVERIFY(qobject_cast<AnimatedIconOverlay*>(vopaCurrentSnack()));
    }

    // A file that is no picture never becomes the picked image.
    void notAPicture() {
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        // The file has a .png suffix but holds plain text, so only its content can give it away.
        const QString path = vopa_test::sandboxDir() + QStringLiteral("/notes.png");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text, no picture");
        // Closing writes the buffered text to disk before the page looks at the file.
        f.close();
        page->editButton()->click();
        page->state().updateImageBuffer(VopaPickedFile{path});
        QVERIFY(!page->state().pickedImage());
        // With the picture refused, both edit buffers are empty, and the apply does nothing, just
        // as in applyWithNothing().
        page->editButton()->click();
        QTest::qWait(50);
        QVERIFY(requests("/upload_content").isEmpty());
        QVERIFY(page->state().editing());
    }

    // Rooms run by the group end in the dialog that says so.
    void leaveRunByGroup_data() {
        QTest::addColumn<QString>("room");
        QTest::newRow("public") << "3001";
        QTest::newRow("own room") << "3007";
    }
    void leaveRunByGroup() {
        QFETCH(QString, room);
        ChatInterfaceSettingPage* page = open(room, room == QLatin1String("3007"));
        QVERIFY(page);
        // Greyed is only a look: the button still takes the click and answers with the dialog.
        QVERIFY(page->leaveGreyed());
        QSignalSpy finished(&page->state(), &ChatInterfaceSetting::leaveFinished);
        page->leaveButton()->click();
        VopaAlertDialog* d = alert();
        QVERIFY(d);
        QCOMPARE(d->titleText(), QStringLiteral("잠깐만요!"));
        QCOMPARE(d->bodyText(), QStringLiteral("우리의 방은 보파초등학교에서 운영하는 방으로써 바로 나갈 수 없어요. 방에서 "
                                               "나가려면 '보파' 운영 담당선생님에게 요청하세요."));
        QCOMPARE(d->actionButtons().size(), qsizetype(1));
        QCOMPARE(d->actionButtons().first()->text(), QStringLiteral("확인"));
        if (room == QLatin1String("3001"))
            vopa_test::saveGrab(d->window(), QStringLiteral("leave_run_by_group"));
        d->actionButtons().first()->click();
        // leaveFinished also fires when the room cannot be left, so the case can wait for the end
        // and then check that no request was made.
        QVERIFY(finished.wait(5000));
        QVERIFY(requests("/updateuserroominformation").isEmpty());
    }

    // The confirmation: "아니오" keeps everything, "나갈래요" leaves, a refused leave keeps the room.
    void leavePersonal_data() {
        // action is the index of the dialog button to press: 0 is 아니오, 1 is 나갈래요.
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no") << 0 << false;
        QTest::newRow("leave") << 1 << false;
        QTest::newRow("leave refused") << 1 << true;
    }
    void leavePersonal() {
        QFETCH(int, action);
        QFETCH(bool, fails);
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        // After a successful leave the page destroys itself, so its end is watched through this
        // pointer and page is not used again.
        QPointer<ChatInterfaceSettingPage> alive(page);
        QVERIFY(!page->leaveGreyed());
        if (fails) {
            vts::HttpFault fault;
            fault.status = 500;
            fault.body = "{}";
            server.api().injectFault(QStringLiteral("/updateuserroominformation"), fault);
        }
        QSignalSpy finished(&page->state(), &ChatInterfaceSetting::leaveFinished);
        page->leaveButton()->click();
        VopaAlertDialog* d = alert();
        QVERIFY(d);
        QCOMPARE(d->bodyText(), QStringLiteral("채팅방에서 나가기를 선택하셨습니다. 채팅방에서 나갈까요?"));
        QCOMPARE(d->actionButtons().size(), qsizetype(2));
        QCOMPARE(d->actionButtons().at(0)->text(), QStringLiteral("아니오"));
        QCOMPARE(d->actionButtons().at(1)->text(), QStringLiteral("나갈래요"));
        if (action == 0)
            vopa_test::saveGrab(d->window(), QStringLiteral("leave_confirmation"));
        d->actionButtons().at(action)->click();
        QVERIFY(finished.wait(15000));
        const bool left = action == 1 && !fails;
        QCOMPARE(finished.first().first().toBool(), left);
        // A refused leave has still sent its one request; only 아니오 sends none.
        QCOMPARE(requests("/updateuserroominformation").size(), action == 1 ? 1 : 0);
        const QString ours = c().currentUser->userroomour;
        // The list is split at the commas so that whole codes are compared and not parts of longer
        // ones. In the refused case 3004 must still be there, so the local list may change only
        // after the server has agreed.
        QCOMPARE(ours.split(u',').contains(QStringLiteral("3004")), !left);
        QCOMPARE(c().getChatDataByRoomCode(QStringLiteral("3004")) != nullptr, !left);
        QCOMPARE(c().roomStructure.findPersonal(QStringLiteral("3004")) != nullptr, !left);
        if (action == 1) {
            const Json row = requests("/updateuserroominformation").first().json[0];
            QStringList keys;
            for (auto it = row.begin(); it != row.end(); ++it)
                keys << QString::fromStdString(it.key());
            QCOMPARE(keys, (QStringList{"editor", "roomcode", "userroomour", "groupcode", "usercode", "del_yn", "message"}));
            // The request carries the complete list that remains, with 3004 gone from between 3003
            // and 3005, not just the code of the room being left.
            QCOMPARE(str(row, "userroomour"), QStringLiteral("3001,3002,3003,3005,3006,3007,3008"));
            QCOMPARE(str(row, "groupcode"), QStringLiteral("1001"));
            QCOMPARE(str(row, "del_yn"), QStringLiteral("Y"));
        }
        if (left) {
            // The page closes, then the room beneath it.
            QVERIFY(vopa_test::waitUntil([&] { return !alive && !roomPage; }));
            // Looks at the server's user record as well, since the checks above only cover the
            // copy in memory.
            for (const Json& u : server.store().table("users"))
                if (str(u, "usercode") == QLatin1String("2001"))
                    QVERIFY(!str(u, "userroomour").split(u',').contains(QStringLiteral("3004")));
        } else {
            // Gives a page that wrongly closes the time to do so before both pointers are checked.
            QTest::qWait(100);
            QVERIFY(alive);
            QVERIFY(roomPage);
        }
        if (fails) {
            // A refused leave is reported in a second dialog. It is answered too, so that no open
            // dialog is left behind.
            VopaAlertDialog* told = alert();
            QVERIFY(told);
            QCOMPARE(told->bodyText(), QStringLiteral("채팅방에서 나가지 못했습니다. 잠시 후 다시 시도해주세요."));
            told->actionButtons().first()->click();
        }
    }

    // The first open downloads and records the saved copy; the second launches it without a download.
    void secondOpenLaunchesSavedCopy() {
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        const QList<Json>& docs = page->state().documents();
        QVERIFY(!docs.isEmpty());
        // The last document is used for the successful opens. The first is kept untouched for the
        // failing download at the end.
        const Json map = docs.last();
        const QString code = str(map, "msgcode");
        QSignalSpy opened(&page->state(), &ChatInterfaceSetting::attachmentOpened);
        auto* cell = static_cast<VopaDocumentCell*>(page->documentStrip()->cells().last());
        // isVisibleTo() asks whether the link is hidden within its cell, so the answer does not
        // depend on the cell being scrolled into view.
        QVERIFY(!cell->locationLink()->isVisibleTo(cell));
        vts::HttpFault slow;
        // The delay of 300 ms keeps the first download running while the second tap arrives;
        // without it the tap might come too late to be ignored.
        slow.delayMs = 300;
        server.api().injectFault(QStringLiteral("/getfile"), slow);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(10, 10));
        // The busy flag is set during the click itself, before the event loop runs again, which is
        // what lets the next tap be refused.
        QVERIFY(page->state().opening());
        // A second tap while the download runs starts nothing.
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(opened.wait(15000));
        QCOMPARE(requests("/getfile").size(), 1);
        QCOMPARE(host.opened.size(), 1);
        const QString saved = host.opened.first();
        QVERIFY(saved.startsWith(downloadsDirectory));
        QVERIFY(QFileInfo(saved).isFile());
        // The saved path has to be in two places, on the pooled message and in the database. The
        // loop below reads the table back through the parser to check the second.
        QCOMPARE(message(code)->cachedFilePath.value_or(QString()), saved);
        bool stored = false;
        for (const ChatMessagePtr& m : parseChatMessages(VopaDatabaseHelper::instance().queryAllRows(
                 QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode"))))
            stored = stored || (m->code == code && m->cachedFilePath.value_or(QString()) == saved);
        QVERIFY(stored);
        QVERIFY(cell->locationLink()->isVisibleTo(cell));
        QVERIFY(!cell->timeText().isEmpty());
        vopa_test::saveGrab(nav.get(), QStringLiteral("document_with_location_link"));

        // Starts the open without waiting for it; attachmentOpened marks the end. The spy counts
        // over the whole case, so the sizes 2, 3 and 4 below stand for the second, third and
        // fourth open.
        vopaSignalDetach(page->state().openAttachmentData(map), "test open", zorvDebugPrint);
        QVERIFY(vopa_test::waitUntil([&] { return opened.size() == 2; }));
        // Still one download, but two launches of the same path.
        QCOMPARE(requests("/getfile").size(), 1);
        QCOMPARE(host.opened, (QStringList{saved, saved}));

        // The link reveals the saved copy.
        const QPoint link = cell->locationLink()->geometry().center();
        // Clicks at the middle of the link inside the cell. The earlier taps at (10, 10) opened
        // the document, while this spot only reveals the file.
        QTest::mouseClick(cell, Qt::LeftButton, {}, link);
        QCOMPARE(host.revealed, QStringList{saved});

        // Deleted in between: downloaded and saved again.
        QFile::remove(saved);
        // The message still names the removed file, so a recorded path is not enough: the page has
        // to notice that the file is gone.
        vopaSignalDetach(page->state().openAttachmentData(map), "test open", zorvDebugPrint);
        QVERIFY(vopa_test::waitUntil([&] { return opened.size() == 3; }));
        // Saved again (through the file cache) and launched from the new copy.
        QCOMPARE(host.opened.size(), 3);
        QVERIFY(QFileInfo(host.opened.last()).isFile());
        QCOMPARE(message(code)->cachedFilePath.value_or(QString()), host.opened.last());

        // A failed download records nothing, launches nothing and says "실패.".
        const Json other = docs.first();
        vts::HttpFault broken;
        broken.status = 500;
        broken.body = "{}";
        server.api().injectFault(QStringLiteral("/getfile"), broken, 5);
        vopaSignalDetach(page->state().openAttachmentData(other), "test open", zorvDebugPrint);
        // The signal fires for a failed open as well. The number of launches therefore stays at 3
        // while the spy reaches 4.
        QVERIFY(vopa_test::waitUntil([&] { return opened.size() == 4; }));
        QCOMPARE(host.opened.size(), 3);
        QVERIFY(!message(str(other, "msgcode"))->cachedFilePath);
        QVERIFY(qobject_cast<AnimatedIconOverlay*>(vopaCurrentSnack()));
        // The busy flag must be released after a failure too, or no further attachment could be
        // opened.
        QVERIFY(!page->state().opening());
    }

    // On the desktop a video cell downloads the video into the downloads folder, launches it and
    // records the saved copy; the viewer is not opened.
    void desktopVideoCellOpensTheVideo() {
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        QVERIFY(page->videoStrip());
        // Nothing in this case asks for a platform, so the page runs with its default one, which
        // treats the video as a file to download and launch.
        QSignalSpy opened(&page->state(), &ChatInterfaceSetting::attachmentOpened);
        const Json map = page->state().videos().first();
        QTest::mouseClick(page->videoStrip()->cells().first(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(opened.wait(15000));
        QVERIFY(viewerCalls.isEmpty());
        QCOMPARE(requests("/getfile").size(), 1);
        QCOMPARE(host.opened.size(), 1);
        QVERIFY(host.opened.first().startsWith(downloadsDirectory));
        QCOMPARE(message(str(map, "msgcode"))->cachedFilePath.value_or(QString()), host.opened.first());
    }

    // Phones open the viewer from a video cell.
    void phoneVideoOpensViewer() {
        QList<Json> i, v, d;
        // The page is built by hand here because open() has no parameter for the platform. It also
        // skips the wait for presence, which this case does not need.
        roomMaps(QStringLiteral("3004"), i, v, d);
        ChatInterfaceSettingPlatform p;
        p.desktop = false;
        auto* page = new ChatInterfaceSettingPage(c().getChatDataByRoomCode(QStringLiteral("3004")), i, v, d, false, p);
        nav->push(page);
        nav->show();
        QTest::mouseClick(page->videoStrip()->cells().first(), Qt::LeftButton, {}, QPoint(5, 5));
        // Checked directly after the click without waiting, so the viewer has to be opened within
        // the click. It receives all five videos of the room, not just the one tapped.
        QCOMPARE(viewerCalls.size(), 1);
        QCOMPARE(viewerCalls.first().size(), qsizetype(5));
        QVERIFY(!page->state().opening());
        QVERIFY(requests("/getfile").isEmpty());
    }

    // Sideways by the wheel only with Shift or Control held.
    void wheel_data() {
        // Key 0 stands for no key held.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("moves");
        QTest::newRow("plain") << 0 << false;
        QTest::newRow("shift") << int(Qt::Key_Shift) << true;
        QTest::newRow("control") << int(Qt::Key_Control) << true;
    }
    void wheel() {
        QFETCH(int, key);
        QFETCH(bool, moves);
        ChatInterfaceSettingPage* page = open(QStringLiteral("3003"), false, QSize(480, 800), images(40));
        QVERIFY(page);
        VopaMediaStrip* strip = page->imageStrip();
        // With images the strip starts at its far end, so it is put back to 0 to leave room for
        // movement.
        strip->horizontalScrollBar()->setValue(0);
        if (key)
            QTest::keyPress(page, Qt::Key(key));
        // The key is pressed on the page, not on the strip, and each flag has to follow its own
        // key only.
        QCOMPARE(strip->shiftHeld(), key == Qt::Key_Shift);
        QCOMPARE(strip->controlHeld(), key == Qt::Key_Control);
        const QPoint at = strip->viewport()->rect().center();
        // One notch of the wheel downwards, given as an angle delta of -120. The event carries no
        // modifiers, so the strip can only know of Shift or Control from the key events it was
        // told about before.
        QWheelEvent e(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &e);
        QCOMPARE(strip->horizontalScrollBar()->value() > 0, moves);
        if (key) {
            QTest::keyRelease(page, Qt::Key(key));
            // Releasing the key must clear the flag, or the wheel would go on scrolling sideways.
            QVERIFY(!strip->shiftHeld() && !strip->controlHeld());
        }
    }

    // The editor's picture by room, and what tapping it opens.
    void editorPicture() {
        // A personal room of 3 members without an override picture: the members' composite.
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        RoomImageItemWidget* editor = page->roomImageWidget();
        QCOMPARE(editor->pictureKind(), QStringLiteral("multiple"));
        QVERIFY(editor->findChild<MultipleProfile*>());
        QVERIFY(!editor->editPhotoButton());
        // Adds a member code that belongs to nobody in the user pool. The viewer still gets 3
        // items, so an unknown code is left out instead of making an empty entry.
        page->state().room()->memberCodes << QStringLiteral("9999");
        editor->tapPicture();
        QCOMPARE(viewerCalls.size(), 1);
        QStringList names;
        for (const Json& m : viewerCalls.first())
            names << QString::number(m.value("index", 0)) + QLatin1Char(':') + str(m, "userinfomation");
        QCOMPARE(names.size(), 3);
        QVERIFY(names.first().startsWith(QStringLiteral("1:김선생")));
        page->editButton()->click();
        QVERIFY(editor->editPhotoButton());
        QVERIFY(editor->nameField()->isVisible());
        QCOMPARE(editor->nameField()->text(), QStringLiteral("3학년 담임 모임"));
        // The present name is also the placeholder, so it stays readable as a hint once the field
        // is emptied.
        QCOMPARE(editor->nameField()->placeholderText(), QStringLiteral("3학년 담임 모임"));

        // Two member codes and no picture: the default picture, and a tap opens nothing.
        RoomMain two = *page->state().room();
        // Changes a copy of the room, so the page's own record is not touched by the checks that
        // follow.
        two.memberCodes = {QStringLiteral("2001"), QStringLiteral("2005")};
        two.roomImageUrl.clear();
        two.overrideRoomImageUrl.clear();
        QVERIFY(vopaRoomPictureViewerItems(two, vopaRoomSettingImage(two), std::nullopt).isEmpty());
        // Given a picture address, the same room of two yields exactly one item, the picture
        // itself.
        const QList<Json> one = vopaRoomPictureViewerItems(two, QStringLiteral("https://h/getimage?code=r"), std::nullopt);
        QCOMPARE(one.size(), qsizetype(1));
        QCOMPARE(str(one.first(), "file"), QStringLiteral("https://h/getimage?code=r"));
        two.roomType = QStringLiteral("1");
        two.memberCodes << QStringLiteral("2003");
        two.roomImageUrl = QStringLiteral("https://h/getimage?code=pub");
        QCOMPARE(vopaRoomSettingImage(two), two.roomImageUrl);
        // The override address wins over the room's own picture as soon as it is set.
        two.overrideRoomImageUrl = QStringLiteral("https://h/getimage?code=over");
        QCOMPARE(vopaRoomSettingImage(two), two.overrideRoomImageUrl);
    }

    // The picker: a second tap while it is open is ignored; a chosen picture also sends the name.
    void pickImage() {
        ChatInterfaceSettingPage* page = open(QStringLiteral("3004"));
        QVERIFY(page);
        page->editButton()->click();
        RoomImageItemWidget* editor = page->roomImageWidget();
        const QString path = picture(QStringLiteral("picked.png"), Qt::green);
        editor->editPhotoButton()->click();
        // The click returns while the dialog is still open, and this flag is what makes the second
        // tap below do nothing.
        QVERIFY(editor->picking());
        QFileDialog* dialog = nullptr;
        QVERIFY(vopa_test::waitUntil([&] {
            // The dialog is found by its object name among the top-level windows; the count
            // further down takes in every file dialog, so a second one under another name would be
            // noticed.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("desktop_imagePicker"))
                    dialog = d;
            return dialog != nullptr;
        }));
        editor->editPhotoButton()->click();
        int dialogs = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(w))
                ++dialogs;
        QCOMPARE(dialogs, 1);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY(vopa_test::waitUntil([&] { return !editor->picking(); }));
        QCOMPARE(page->state().pickedImage().value_or(QString()), path);
        // Nobody typed a name, yet the buffer now holds the room's present one, so an apply would
        // send roomname along with the picture.
        QCOMPARE(page->state().roomNameBuffer().value_or(QString()), QStringLiteral("3학년 담임 모임"));
        QCOMPARE(editor->pictureKind(), QStringLiteral("picked"));
        // Without a room picture the tap still shows the members' pictures.
        editor->tapPicture();
        QCOMPARE(viewerCalls.size(), 1);
        QCOMPARE(viewerCalls.first().size(), qsizetype(3));
        // With one, the picked file is what the viewer opens.
        const QList<Json> items = vopaRoomPictureViewerItems(*page->state().room(), QStringLiteral("https://h/x"), path);
        QCOMPARE(str(items.first(), "file"), path);
        vopa_test::saveGrab(nav.get(), QStringLiteral("personal_room_edit_mode_480x800"));
    }

    // The renderings a person looks at.
    void renderings() {
        signIn(false);
        // Saves pictures without comparing them. The same page is first shown wide and then
        // resized to 480 by 800, so the second picture shows how an open page adapts.
        ChatInterfaceSettingPage* page = open(QStringLiteral("3001"), false, QSize(1280, 960));
        QVERIFY(page);
        QTest::qWait(200);
        vopa_test::saveGrab(nav.get(), QStringLiteral("public_room_member_1280x960"));
        nav->resize(480, 800);
        QTest::qWait(50);
        vopa_test::saveGrab(nav.get(), QStringLiteral("public_room_member_480x800"));
        // Closed before the next open(), which pushes its own room page and settings page onto the
        // same navigator.
        nav->closePage(page);
        ChatInterfaceSettingPage* personal = open(QStringLiteral("3004"), false, QSize(1280, 960));
        QVERIFY(personal);
        personal->editButton()->click();
        QTest::qWait(200);
        vopa_test::saveGrab(nav.get(), QStringLiteral("personal_room_edit_mode_1280x960"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the .moc include after this line is needed for
// its slots to be found as test cases.
VOPA_TEST_MAIN(TestChatInterfaceSetting)
#include "tst_view_vopa_chat_interface_setting.moc"
