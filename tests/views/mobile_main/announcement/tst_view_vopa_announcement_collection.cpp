/*
 * Checks the school board page against a local site server: which site configuration a group code
 * selects, how the page waits, pages and reports emptiness, and how its schedule tab and the group
 * home embed it. A test signs in through signIn(), usually registers a fake board family, and then
 * runs either a bare state object or a whole view in a host window. The fake family reads a probe
 * path on the server, which a test can stall to hold the page in its waiting state. Interface
 * state, settings, family table and URL opener are global, so init() and signIn() reset what would
 * carry over between tests.
 */
#include "support/signal_fixture.h"
#include "support/shell_records.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "platform/vopa_url_opener.h"
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"
#include "views/mobile_main/announcement/view_vopa_announcement_collection.h"
#include "views/mobile_main/announcement/viewCommonDetails.h"
#include "vopa_group_home.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

// Gives the keys in insertion order, which ordered_json keeps. Comparisons with a QStringList
// therefore check the order as well as the set of keys.
QStringList keysOf(const Json& map) {
    QStringList out;
    for (const auto& [k, v] : map.items())
        out << QString::fromStdString(k);
    return out;
}

// Gives an empty string for a missing key and for a value that is no string, so an empty result
// alone doesn't prove that the key exists. The contains() test has to come first: operator[] on a
// const object requires the key to be there.
QString str(const Json& map, const char* key) {
    return map.contains(key) && map[key].is_string() ? QString::fromStdString(map[key].get<std::string>()) : QString();
}

BoardCard card(const QString& title, const QString& date, const QString& writer = {}, const QString& badge = {}) {
    BoardCard c;
    c.title = title;
    c.date = date;
    c.writer = writer;
    c.badge = badge;
    return c;
}

// Makes eight cards whose dates run down from 2026.03.10 to 2026.03.03, the day padded to two
// digits. The first two get a badge on page 1 only, and the page number in the title tells the
// pages apart in saved images.
QList<BoardCard> noticePage(int page) {
    QList<BoardCard> rows;
    const QStringList titles = {"2026학년도 1학기 학부모 상담 주간 안내", "봄 현장체험학습 참가 신청서 제출 안내",
                                "교내 급식 식단 변경 알림", "방과후학교 수강 신청 기간 연장", "도서관 이용 시간 변경",
                                "학교폭력 예방 교육 실시 안내", "교복 물려주기 행사 안내", "학생 건강검진 일정 알림"};
    for (int i = 0; i < titles.size(); ++i)
        rows << card(QStringLiteral("%1 (%2쪽)").arg(titles[i]).arg(page),
                     QStringLiteral("2026.03.%1").arg(10 - i, 2, 10, QLatin1Char('0')), QStringLiteral("교무부"),
                     i < 2 && page == 1 ? QStringLiteral("공지") : QString());
    return rows;
}

} // namespace

class TestAnnouncementCollection : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    vts::SchoolSiteServer sites;
    // Borrowed pointer: VopaUrlOpener owns the fake from initTestCase() until cleanupTestCase()
    // replaces it.
    VopaFakeUrlOpener* opener = nullptr;

    // Resets the shared interface object first, so nothing from an earlier sign-in remains. The
    // user's group and the current group can differ, which pager() uses to see which code goes
    // where; an empty currentGroup means both are the same. Call it before the page is built or
    // loadData() runs, because the group code selects the site row.
    void signIn(const QString& userGroup, const QString& currentGroup = {}, Json props = Json::object()) {
        c.resetToInitialState();
        auto u = std::make_shared<User>();
        u->groupCode = userGroup;
        u->userCode = QStringLiteral("2101");
        u->userName = QStringLiteral("정선생");
        c.currentUser = u;
        c.currentGroup.groupCode = currentGroup.isEmpty() ? userGroup : currentGroup;
        c.currentGroup.groupName = QStringLiteral("한빛고등학교");
        c.currentGroup.groupTypeText = QStringLiteral("SCH_HIGH");
        c.currentGroup.announcement_properties = std::move(props);
    }

    // The host owns the view through its layout and parent, so the pointer handed back in view is
    // valid only as long as the returned host lives. Zero margins make the view as wide as the
    // host, which the pager width checks count on.
    std::unique_ptr<QWidget> window(QSize size, Announcement_Collection_View** view) {
        auto host = std::make_unique<QWidget>();
        host->resize(size);
        auto* v = new QVBoxLayout(host.get());
        v->setContentsMargins(0, 0, 0, 0);
        *view = new Announcement_Collection_View(host.get());
        v->addWidget(*view);
        host->show();
        return host;
    }

    // Lets pending work run, then rebuilds at once instead of waiting for the view to do so by
    // itself. Look up inner widgets after this call, since a rebuild may replace them.
    static void settle(Announcement_Collection_View* view) {
        QTest::qWait(20);
        view->rebuild();
        QCoreApplication::processEvents();
    }

    // Gives the waiting or the nothing-to-show message, whichever is up. isVisibleTo(root) asks
    // whether a label would show if root did, so this also works on a tab page that is not the
    // current one. The same message on several panels counts once; if both messages were up they
    // would be joined with "|" and fail the comparison.
    static QString statusShown(QWidget* root) {
        QStringList texts;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root) && (l->text() == getLocalizedLabel(QStringLiteral("waiting_message")) ||
                                        l->text() == getLocalizedLabel(QStringLiteral("no_info_message"))))
                texts << l->text();
        texts.removeDuplicates();
        return texts.join(QLatin1Char('|'));
    }

    // A family of the test: its loader sets the rows it is given and then waits for one read of the
    // site (which the test may stall); its readers record what they were asked.
    struct Recorded {
        QStringList reads; // "<board> <group> <page>"
        QStringList built; // "<kind> <group> <rows>"
    };
    // With no value in notices the loader leaves the rows unset, which is different from an empty
    // list: the first shows a status panel, the second the tabs. The returned record is shared
    // with the registered functions, so it can be read after they have run. Without withBuilder
    // the family has no listBuilder.
    std::shared_ptr<Recorded> registerTestFamily(const QString& tag, std::optional<QList<BoardCard>> notices,
                                                 bool withBuilder = false) {
        auto rec = std::make_shared<Recorded>();
        BoardFamily f;
        // The list is a capture of a coroutine lambda and belongs to the closure, not to the
        // coroutine frame, so the closure must outlive the read. The state is held by QPointer
        // because the page can be destroyed while the read is pending, hence the check after
        // co_await.
        f.loader = [notices](QPointer<Announcement_Collection_ViewState> st, QString) -> QCoro::Task<void> {
            const QString base = st->hurl;
            const VopaSiteReply reply = co_await vopaSiteGet(base + QStringLiteral("/probe/utf8"));
            if (!st)
                co_return;
            if (notices) {
                st->noticeRows = notices;
                st->setState();
            }
            (void)reply;
        };
        // Makes one reader per board. The board name is kept as a bare pointer, so pass string
        // literals. The request is recorded before the site is read, which means that a read
        // without a reply still appears in reads.
        auto reader = [rec](const char* board) {
            return [rec, board](QPointer<Announcement_Collection_ViewState> st, QString group,
                                int page) -> QCoro::Task<std::optional<BoardReaderResult>> {
                rec->reads << QStringLiteral("%1 %2 %3").arg(QLatin1String(board), group).arg(page);
                const VopaSiteReply reply = co_await vopaSiteGet(st->hurl + QStringLiteral("/probe/utf8"));
                // An empty result stands for a failed read; pager() expects that no list is built
                // from it.
                if (!st || !reply.ok())
                    co_return std::nullopt;
                BoardReaderResult r;
                // The answer is one fixed row whatever page was asked for, so a page turn is
                // visible as eight cards becoming one.
                r.data = {Json{{"title", "둘째 쪽 글"}}};
                co_return r;
            };
        };
        f.noticeReader = reader("notice");
        f.newsletterReader = reader("news");
        if (withBuilder)
            f.listBuilder = [rec](Announcement_Collection_ViewState& st, const BoardReaderResult& r, const QString& group,
                                  const QString& kind) {
                // Records the number of rows received, then stores them under the kind: "NOTICE"
                // fills the notice rows, any other kind the newsletter rows.
                rec->built << QStringLiteral("%1 %2 %3").arg(kind, group).arg(r.data.size());
                QList<BoardCard> rows;
                for (const Json& row : r.data)
                    rows << card(str(row, "title"), QStringLiteral("2026.03.11"));
                (kind == QLatin1String("NOTICE") ? st.noticeRows : st.newsletterRows) = rows;
            };
        registerBoardFamily(tag, f);
        return rec;
    }

private slots:
    // Runs once. The test certificate authority goes in first so that https reads from the local
    // server can be verified, and the server has to be running before its base addresses are put
    // into the settings.
    void initTestCase() {
        VopaTls::install(vts::TestServer::caFile());
        QVERIFY2(sites.start(), qPrintable(sites.lastError()));
        VopaSettings settings;
        settings.boardSiteDefault = sites.httpsBase();
        // This family gets a plain http address with a trailing slash. siteRows() expects it back
        // without the slash, so the entry also checks that loading trims it.
        settings.boardSites.insert(QStringLiteral("ICEMS"), sites.httpBase() + QStringLiteral("/"));
        VopaSettings::setInstance(settings);
        auto o = std::make_unique<VopaFakeUrlOpener>();
        opener = o.get();
        VopaUrlOpener::install(std::move(o));
        // showWriterSetting() and weekDaysAndMonthKeys() read debug_reports, so they run with the
        // debug flag on.
        DEBUGFLAG = true;
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }
    // Qt Test calls this before each test function and again before each data row. An empty family
    // table is the starting point, so a test that needs a family registers it itself. Timing
    // overrides are not reset here; the tests that set them clear them.
    void init() {
        sites.clearRequests();
        sites.clearStalls();
        boardFamilyTable().clear();
        opener->opened.clear();
        debug_reports.clear();
    }

    // ---- the site table ----

    void siteRows_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("front");  // after the site home URL
        QTest::addColumn<QString>("notice"); // after the site home URL
        QTest::addColumn<QStringList>("keys");
        // The lists give the keys in the order in which the configuration must hold them.
        const QStringList jbedu{"hurl", "hnotice", "hnews", "hschedule", "notice", "newsletter", "schedule"};
        const QStringList goesw{"hurl", "hnotice", "hnotice_detail", "hnews", "notice", "detail", "newsletter", "schedule",
                                "notice_headers", "notice_headers2", "notice_payload", "news_headers", "news_headers2",
                                "news_payload"};
        const QStringList goehs{"hurl", "hnotice", "hdetail", "notice", "notice_headers", "notice_headers2",
                                "notice_payload", "news_headers", "news_headers2", "news_payload"};
        const QStringList plain{"hurl", "hnotice", "hnews", "notice", "newsletter"};
        const QStringList jne{"hurl", "hnotice", "hdetail", "notice", "notice_headers", "notice_headers2", "notice_payload"};
        // These four codes share one school site, so the same addresses are expected for each.
        for (const char* code : {"49", "1", "32", "30"})
            QTest::newRow(code) << code << "jbedu" << "/higlory" << "/higlory/M010605/list?s_idx=" << jbedu;
        QTest::newRow("56") << "56" << "jbedu" << "/kunsan" << "/kunsan/M010301/list?s_idx=" << jbedu;
        QTest::newRow("57") << "57" << "jbedu" << "/kunsan-gh" << "/kunsan-gh/M010301/list?s_idx=" << jbedu;
        QTest::newRow("58") << "58" << "jbedu" << "/ksjeil-h" << "/ksjeil-h/M01020101/list?s_idx=" << jbedu;
        // An empty front means that the front page is the site home URL itself.
        QTest::newRow("3") << "3" << "goesw" << "" << "/module/ntt/unity/selectNttListAjax.do" << goesw;
        QTest::newRow("8") << "8" << "goesw" << "" << "/module/ntt/unity/selectNttListAjax.do" << goesw;
        // Codes 42 and 53 differ in family name and in path but have the same keys.
        QTest::newRow("42") << "42" << "goehs_as" << "" << "/jangan-m/na/ntt/selectNttList.do" << goehs;
        QTest::newRow("53") << "53" << "goeas" << "" << "/asgs-h/na/ntt/selectNttList.do" << goehs;
        QTest::newRow("5") << "5" << "icems" << "/main.do" << "/boardCnts/list.do?boardID=25002&m=0201&s=dongsanms&page="
                           << plain;
        QTest::newRow("81") << "81" << "icems" << "/main.do"
                            << "/boardCnts/list.do?boardID=25002&m=0201&s=dongsanms&page=" << plain;
        QTest::newRow("51") << "51" << "goesh" << "" << "/board.list?mcode=1410&page=" << plain;
        QTest::newRow("84") << "84" << "jne" << "" << "/mokpojoongang_hs/na/ntt/selectNttList.do" << jne;
    }
    // Loads a bare state without any widget and compares the chosen row with the built addresses.
    // For code 56 the home is the https base, the front page adds /kunsan and the notice address
    // adds /kunsan/M010301/list?s_idx=.
    void siteRows() {
        QFETCH(QString, code);
        QFETCH(QString, family);
        QFETCH(QString, front);
        QFETCH(QString, notice);
        QFETCH(QStringList, keys);
        signIn(code);
        Announcement_Collection_ViewState st;
        st.VOPA_INTERFACE = &c;
        QCoro::waitFor(st.loadData());
        // No family is registered: the page stops waiting and says there is nothing.
        QVERIFY(!st.isLoading);
        QCOMPARE(st.groupcode, code);
        QCOMPARE(st.family, family);
        // The icems rows take the http address set for that family; the others fall back to the
        // default https site.
        const QString A = family == QLatin1String("icems") ? sites.httpBase() : sites.httpsBase();
        QCOMPARE(st.hurl, A);
        QCOMPARE(st.frontUrl, A + front);
        QCOMPARE(keysOf(st.siteConfig), keys);
        QCOMPARE(str(st.siteConfig, "hurl"), A);
        QCOMPARE(str(st.siteConfig, "notice"), A + notice);
        if (family == QLatin1String("jbedu")) {
            const BoardSiteRow* row = boardSiteRowFor(code);
            // The {YEAR} and {MONTH} marks stay unfilled in the configuration. value() throws if
            // the row has no schedule path, so jbedu rows must have one.
            QCOMPARE(str(st.siteConfig, "schedule"), A + row->schedule.value() + QStringLiteral("/list?y={YEAR}&m={MONTH}"));
            // The hschedule entry is empty for 56, 57 and 58 and must have text for the other
            // jbedu codes. The key list compared above already shows that the key exists in both
            // cases.
            QCOMPARE(str(st.siteConfig, "hschedule").isEmpty(), code == "56" || code == "57" || code == "58");
        }
    }

    void groupCodesMatchAsExactText_data() {
        QTest::addColumn<QString>("code");
        // Near misses of real codes: leading zero, spaces around, one digit too many or too few.
        // None may be trimmed or read as a number.
        for (const char* code : {"056", " 56", "56 ", "", "0", "490", "4"})
            QTest::newRow(code) << code;
    }
    void groupCodesMatchAsExactText() {
        QFETCH(QString, code);
        QVERIFY(!boardSiteRowFor(code));
        signIn(code);
        Announcement_Collection_ViewState st;
        QCoro::waitFor(st.loadData());
        QVERIFY(!st.isLoading);
        QCOMPARE(st.family, QString());
        // An unknown code still gets a small configuration with three keys, no family, and a
        // finished load with the nothing-to-show text.
        QCOMPARE(keysOf(st.siteConfig), (QStringList{"hurl", "notice", "newsletter"}));
        QCOMPARE(st.statusText(), getLocalizedLabel(QStringLiteral("no_info_message")));
    }

    // Builds configurations straight from table rows and a made-up base address, so no request is
    // sent. Key order is part of the check for headers and payloads. The rows are dereferenced
    // without a test, which requires the codes 8, 53, 42 and 84 to stay in the table.
    void headerAndPayloadOrders() {
        const QString A = QStringLiteral("https://school.example");
        const Json goesw = boardSiteConfiguration(*boardSiteRowFor(QStringLiteral("8")), A);
        QCOMPARE(keysOf(goesw["notice_headers"]), (QStringList{"Host", "Origin", "Referer", "Content-Type"}));
        // Host is the base address without its scheme, while Origin adds a slash to the whole
        // base.
        QCOMPARE(str(goesw["notice_headers"], "Host"), QStringLiteral("school.example"));
        QCOMPARE(str(goesw["notice_headers"], "Origin"), A + "/");
        QCOMPARE(str(goesw["notice_headers"], "Referer"), A + "/subList/31000023682");
        // The address ends in an open nttSeq= parameter; the configuration holds no value for it.
        QCOMPARE(str(goesw["news_headers2"], "Referer"), A + "/subList/31000023628?pmode=detail&nttSeq=");
        QCOMPARE(keysOf(goesw["news_payload"]),
                 (QStringList{"siteSeq", "bbsSeq", "pageIndex", "tempIndex", "menuSeq", "pageMode", "nttSeq",
                              "sitecntntsSeq", "tabTyCode", "mngrAt", "paramMapAt"}));
        QCOMPARE(str(goesw["news_payload"], "bbsSeq"), QStringLiteral("31000035230"));
        QCOMPARE(str(goesw["notice_payload"], "sitecntntsSeq"), QStringLiteral("31000058398"));
        QCOMPARE(str(goesw, "detail"), A + "/module/ntt/unity/selectNttDetailAjax.do");
        QCOMPARE(str(goesw, "newsletter"), A + "/subList/31000023628/list?s_idx=");

        const Json goeas = boardSiteConfiguration(*boardSiteRowFor(QStringLiteral("53")), A);
        QCOMPARE(keysOf(goeas["news_payload"]),
                 (QStringList{"currPage", "listUseAt", "excpClsdrMberId", "manageAt", "xssChk", "confmUseAt", "sysId",
                              "menuTy", "cntntsId", "bbsTy", "newHour", "maxSn", "noticeAt", "menuId", "mi", "useAt",
                              "minSn", "bbsId"}));
        // The home-letter payload carries the notice board's number in cntntsId.
        QCOMPARE(str(goeas["news_payload"], "cntntsId"), QStringLiteral("1215"));
        QCOMPARE(str(goeas["news_payload"], "bbsId"), QStringLiteral("1217"));
        QCOMPARE(str(goeas["news_headers2"], "Referer"), A + "/asgs-h/na/ntt/selectNttInfo.do?mi=3408&bbsId=1217&nttSn=");
        const Json goehs = boardSiteConfiguration(*boardSiteRowFor(QStringLiteral("42")), A);
        QCOMPARE(str(goehs["notice_headers"], "Referer"), A + "/jangan-m/na/ntt/selectNttList.do?mi=15740&bbsId=8641");
        // The same carry-over as in goeas: 8641 is the bbsId in the notice Referer above.
        QCOMPARE(str(goehs["news_payload"], "cntntsId"), QStringLiteral("8641"));

        const Json jne = boardSiteConfiguration(*boardSiteRowFor(QStringLiteral("84")), A);
        // Pins the count, the first four keys and the last one; the order of those between is not
        // checked here.
        QCOMPARE(keysOf(jne["notice_headers"]).size(), 17);
        QCOMPARE(keysOf(jne["notice_headers"]).mid(0, 4),
                 (QStringList{"X-Requested-With", "Referer", "User-Agent", "Content-Type"}));
        QCOMPARE(keysOf(jne["notice_headers"]).last(), QStringLiteral("Upgrade-Insecure-Requests"));
        // The double quotes are part of the header value.
        QCOMPARE(str(jne["notice_headers"], "Sec-Ch-Ua-Platform"), QStringLiteral("\"macOS\""));
        QCOMPARE(str(jne["notice_headers2"], "Referer"),
                 A + "/mokpojoongang_hs/na/ntt/selectNttInfo.do?mi=110212&bbsId=110212&nttSn=");
        QCOMPARE(keysOf(jne["notice_payload"]).size(), 27);
        QCOMPARE(keysOf(jne["notice_payload"]).first(), QStringLiteral("currPage"));
        QCOMPARE(keysOf(jne["notice_payload"]).last(), QStringLiteral("bbsId"));
        QCOMPARE(str(jne["notice_payload"], "adit16Column"), QStringLiteral("849"));
    }

    // Only the JSON value true switches the writer on. An absent key counts as false without a
    // report, while a text or a number counts as false and is reported, even "true" and 1.
    void showWriterSetting_data() {
        QTest::addColumn<QByteArray>("props");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("absent") << QByteArray("{}") << false << false;
        QTest::newRow("true") << QByteArray(R"({"show_writer": true})") << true << false;
        QTest::newRow("false") << QByteArray(R"({"show_writer": false})") << false << false;
        QTest::newRow("text") << QByteArray(R"({"show_writer": "true"})") << false << true;
        QTest::newRow("number") << QByteArray(R"({"show_writer": 1})") << false << true;
    }
    void showWriterSetting() {
        QFETCH(QByteArray, props);
        QFETCH(bool, expected);
        QFETCH(bool, logged);
        signIn(QStringLiteral("49"), {}, Json::parse(props.toStdString()));
        Announcement_Collection_ViewState st;
        QCoro::waitFor(st.loadData());
        QCOMPARE(st.showWriter, expected);
        // init() has emptied the reports before this data row, so a match can only come from this
        // load.
        QCOMPARE(debug_reports.join('\n').contains(QStringLiteral("show_writer is no boolean")), logged);
    }

    // ---- the screen ----

    void loaderEndTurnsTheLoadingMarkOff() {
        // A family whose first read never gets a reply: the mark still goes off when it ends.
        registerTestFamily(QStringLiteral("goehs_as"), std::nullopt);
        // The stalled path sends no reply, so the loader ends only when the request gives up. The
        // limit has to be set before window() builds the view and starts the load; it also leaves
        // time to check and save the waiting state at two sizes.
        VopaTiming::setOverride(QStringLiteral("site.request"), 1500);
        sites.stall(QStringLiteral("/probe/utf8"));
        signIn(QStringLiteral("53")); // goeas: served by the goehs_as entry
        Announcement_Collection_View* view = nullptr;
        auto host = window({390, 844}, &view);
        settle(view);
        QVERIFY(view->state()->isLoading);
        QCOMPARE(statusShown(view), getLocalizedLabel(QStringLiteral("waiting_message")));
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("announcementSpinner")));
        vopa_test::saveGrab(host.get(), QStringLiteral("waiting_390x844"));
        host->resize(1280, 960);
        settle(view);
        vopa_test::saveGrab(host.get(), QStringLiteral("waiting_1280x960"));
        QVERIFY(vopa_test::waitUntil([&] { return !view->state()->isLoading; }));
        VopaTiming::clearOverrides();
        settle(view);
        // Exactly one request: neither the rebuilds nor the resize start the load again.
        QCOMPARE(sites.requestsTo(QStringLiteral("/probe/utf8")).size(), 1);
        QCOMPARE(statusShown(view), getLocalizedLabel(QStringLiteral("no_info_message")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("announcementSpinner")));
        // The loader set no rows at all, so there are no tabs, only the status panel.
        QVERIFY(!view->findChild<QStackedWidget*>(QStringLiteral("announcementPages")));
        vopa_test::saveGrab(host.get(), QStringLiteral("empty_1280x960"));
        host->resize(390, 844);
        settle(view);
        vopa_test::saveGrab(host.get(), QStringLiteral("empty_390x844"));
    }

    void emptyNoticeRowsShowTheTabs() {
        // An empty list means that the board was read and has no posts. Unlike in the test before,
        // the tabs and the pager must appear.
        registerTestFamily(QStringLiteral("jbedu"), QList<BoardCard>{});
        signIn(QStringLiteral("49"));
        Announcement_Collection_View* view = nullptr;
        auto host = window({1280, 960}, &view);
        QVERIFY(vopa_test::waitUntil([&] { return !view->state()->isLoading; }));
        settle(view);
        auto* pages = view->findChild<QStackedWidget*>(QStringLiteral("announcementPages"));
        QVERIFY(pages);
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(pages->widget(0)->findChildren<QWidget*>(QStringLiteral("boardCard")).isEmpty());
        QVERIFY(pages->widget(0)->findChild<QWidget*>(QStringLiteral("boardPager")));
        // Home letters not read yet: their status panel; no schedule: the panel without spinner.
        QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("announcementStatus"));
        QVERIFY(!pages->widget(2)->findChild<QWidget*>(QStringLiteral("announcementSpinner")));
        // Page 2 is not the current one and is therefore hidden; statusShown() still works because
        // it judges visibility relative to the page it is given.
        QCOMPARE(statusShown(pages->widget(2)), getLocalizedLabel(QStringLiteral("no_info_message")));
        QCOMPARE(view->tabBar()->count(), 3);
        QCOMPARE(view->tabBar()->tabText(2), getLocalizedLabel(QStringLiteral("announcement_schedule_label")));
        view->setCurrentTab(2);
        QCOMPARE(pages->currentIndex(), 2);
    }

    // Follows one page turn after another on the same view: back from page 1, forward with extra
    // presses in between, then forward without a reply. Each step starts from the page number and
    // rows that the one before left, so the order matters.
    void pager() {
        auto rec = registerTestFamily(QStringLiteral("jbedu"), noticePage(1), true);
        // The loaders get the signed-in user's code, the pager the current group's.
        signIn(QStringLiteral("49"), QStringLiteral("1"), Json{{"show_writer", true}});
        Announcement_Collection_View* view = nullptr;
        auto host = window({1280, 960}, &view);
        QVERIFY(vopa_test::waitUntil([&] { return !view->state()->isLoading; }));
        settle(view);
        Announcement_Collection_ViewState& st = *view->state();
        QCOMPARE(view->findChildren<QWidget*>(QStringLiteral("boardCard")).size(), 8);
        vopa_test::saveGrab(host.get(), QStringLiteral("notices_page1_1280x960"));
        host->resize(390, 844);
        settle(view);
        vopa_test::saveGrab(host.get(), QStringLiteral("notices_page1_390x844"));
        host->resize(1280, 960);
        settle(view);
        // Baseline after the first load; the step back on page 1 must not add to it.
        const int before = int(sites.requests().size());

        // Back on page 1: the overlay comes and goes, the number stays, nothing is read.
        auto back = view->findChild<QToolButton*>(QStringLiteral("pagerBack"));
        // On page 1 the back arrow is drawn faint, with alpha 32; on page 2 the same arrow has
        // 255.
        QVERIFY(back->styleSheet().contains(QStringLiteral("rgba(0,0,0,32)")));
        // Half the window less 76: 564 at width 1280, 119 at width 390. The actual width may be
        // off by up to 2.
        QCOMPARE(back->maximumWidth(), 1280 / 2 - 76);
        QVERIFY(qAbs(back->width() - (1280 / 2 - 76)) <= 2);
        // The number stops at 1 instead of going to 0.
        QCoro::waitFor(st.pagerAction(BoardKind::notice, -1));
        QCOMPARE(st.noticePage, 1);
        QVERIFY(!st.isProcessing);
        QCOMPARE(int(sites.requests().size()), before);
        QVERIFY(rec->reads.isEmpty());

        // Forward: the family's reader with the current group's code, then its list builder.
        QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("pagerForward")), Qt::LeftButton);
        // The click sets the flag at once, before the read has finished; that is what lets the
        // page turn away the two presses below.
        QVERIFY(st.isProcessing);
        // A press while the first is served is ignored.
        QCoro::waitFor(st.pagerAction(BoardKind::notice, +1));
        QCoro::waitFor(st.pagerAction(BoardKind::newsletter, +1));
        QVERIFY(vopa_test::waitUntil([&] { return !st.isProcessing; }));
        QCOMPARE(st.noticePage, 2);
        QCOMPARE(st.newsletterPage, 1);
        // Board, group and page: the 1 is the current group, not the user's 49, and the 2 is the
        // new page. A single entry shows that neither extra press reached a reader.
        QCOMPARE(rec->reads, (QStringList{"notice 1 2"}));
        QCOMPARE(rec->built, (QStringList{"NOTICE 1 1"}));
        settle(view);
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("announcementProcessing")));
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("pagerPage"))->text(), QStringLiteral("2"));
        QVERIFY(view->findChild<QToolButton*>(QStringLiteral("pagerBack"))->styleSheet().contains("rgba(0,0,0,255)"));

        // A read without any reply: the number stays changed, the rows stay, the mark goes off.
        st.noticeRows = noticePage(2);
        st.setState();
        VopaTiming::setOverride(QStringLiteral("site.request"), 1500);
        sites.stall(QStringLiteral("/probe/utf8"));
        // waitFor() returns when the stalled read gives up after the shortened limit. The page
        // number was raised before the read and isn't taken back, so it stays at 3.
        QCoro::waitFor(st.pagerAction(BoardKind::notice, +1));
        VopaTiming::clearOverrides();
        QCOMPARE(st.noticePage, 3);
        QVERIFY(!st.isProcessing);
        QCOMPARE(rec->built.size(), 1);
        QCOMPARE(st.noticeRows->size(), 8);
        // Set back by hand so that number and rows match again in the saved images.
        st.noticePage = 2;
        settle(view);
        // The writer's name appears because this test signs in with show_writer set to true.
        QVERIFY(view->findChild<QLabel*>(QStringLiteral("boardCardMeta"))->text().contains(QStringLiteral("교무부")));
        vopa_test::saveGrab(host.get(), QStringLiteral("notices_page2_1280x960"));
        host->resize(390, 844);
        settle(view);
        QCOMPARE(view->findChild<QToolButton*>(QStringLiteral("pagerBack"))->maximumWidth(), 390 / 2 - 76);
        QVERIFY(qAbs(view->findChild<QToolButton*>(QStringLiteral("pagerForward"))->width() - (390 / 2 - 76)) <= 2);
        // A layout can force its window wider when the content doesn't fit, so an unchanged 390
        // shows that the pager fits.
        QCOMPARE(host->width(), 390);
        vopa_test::saveGrab(host.get(), QStringLiteral("notices_page2_390x844"));
    }

    // Code 4 matches no site row, so there is no family to ask. The number still moves from 1 to
    // 2, the busy flag goes off again and no request is sent.
    void pagerWithoutAFamilyReadsNothing() {
        signIn(QStringLiteral("4"));
        Announcement_Collection_ViewState st;
        QCoro::waitFor(st.loadData());
        QCoro::waitFor(st.pagerAction(BoardKind::newsletter, +1));
        QCOMPARE(st.newsletterPage, 2);
        QVERIFY(!st.isProcessing);
        QVERIFY(sites.requests().isEmpty());
    }

    // The expected scales fit width / 390 held between 0.5 and 2.0: 585 gives 1.5, 1000 would give
    // about 2.56 and stops at 2.0, 150 would give about 0.38 and stops at 0.5. The inset is 8
    // times the scale.
    void scale_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("inset");
        QTest::newRow("1000") << 1000 << 2.0 << 16.0;
        QTest::newRow("150") << 150 << 0.5 << 4.0;
        QTest::newRow("390") << 390 << 1.0 << 8.0;
        QTest::newRow("585") << 585 << 1.5 << 12.0;
    }
    void scale() {
        QFETCH(int, width);
        QFETCH(double, scale);
        QFETCH(double, inset);
        Announcement_Collection_ViewState st;
        st.measure(QSize(width, 700));
        QCOMPARE(st.layoutScale, scale);
        QCOMPARE(st.listInset(), inset);
        // The height is fixed at 700, so of these widths only 1000 counts as landscape.
        QCOMPARE(st.landscape, width > 700);
        // At width 150 the formula gives 75 - 76 = -1, which must come out as 0.
        QCOMPARE(Announcement_Collection_View::pagerArrowWidth(width), std::max(0, width / 2 - 76));
    }

    // Parentheses are dropped from the address before it is opened, so higlory(1) becomes
    // higlory1. An empty address, a script, a file and an address without a scheme are each
    // refused with false, and the fake opener's list stays at one entry.
    void frontPageOpensOnlyWebAddresses() {
        Announcement_Collection_ViewState st;
        st.frontUrl = QStringLiteral("https://school.example/higlory(1)");
        QVERIFY(st.openFrontPage());
        QCOMPARE(opener->opened, (QList<QUrl>{QUrl(QStringLiteral("https://school.example/higlory1"))}));
        for (const char* bad : {"", "javascript:alert(1)", "file:///etc/passwd", "school.example/main.do"}) {
            st.frontUrl = QString::fromLatin1(bad);
            QVERIFY2(!st.openFrontPage(), bad);
        }
        QCOMPARE(opener->opened.size(), 1);
    }

    // The index counts from Monday = 0 to Sunday = 6. Month keys have no leading zero, so March
    // 2026 is 2026-3.
    void weekDaysAndMonthKeys() {
        QStringList days;
        for (int i = 0; i < 7; ++i)
            days << Announcement_Collection_ViewState::weekDayText(i);
        QCOMPARE(days, (QStringList{"월", "화", "수", "목", "금", "토", "일"}));
        Announcement_Collection_ViewState st;
        // The builder hands over a widget without a parent, so the caller has to delete it.
        std::unique_ptr<QWidget> cell(st.weekDayBuilder(6));
        QCOMPARE(cell->findChild<QLabel*>()->text(), QStringLiteral("일"));
        QCOMPARE(cell->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
        QCOMPARE(Announcement_Collection_ViewState::monthKey(QDate(2026, 3, 31)), QStringLiteral("2026-3"));
        QCoro::waitFor(st.onHeaderTitleTap(QDate(2026, 3, 1)));
        QVERIFY(debug_reports.first().contains(QStringLiteral("2026-03-01")));
    }

    // The fake loader sets notices only, so the schedule is put into the state by hand once
    // loading has ended. The whole sequence is run in a wide and in a narrow window.
    void scheduleTab() {
        registerTestFamily(QStringLiteral("jbedu"), noticePage(1));
        signIn(QStringLiteral("49"));
        for (const QSize size : {QSize(1280, 960), QSize(390, 844)}) {
            Announcement_Collection_View* view = nullptr;
            auto host = window(size, &view);
            QVERIFY(vopa_test::waitUntil([&] { return !view->state()->isLoading; }));
            Announcement_Collection_ViewState& st = *view->state();
            const QDate month(2026, 3, 1);
            QList<VopaCalendarEvent> events;
            // In these initialisers the third value is the first day and the fifth, where given,
            // the last day: the trip covers 18 to 20 March.
            events << VopaCalendarEvent{QStringLiteral("입학식"), {}, QDate(2026, 3, 2), {}, {}, QColor(0x21, 0x96, 0xF3)}
                   << VopaCalendarEvent{QStringLiteral("학부모 총회"), {}, QDate(2026, 3, 12), {}, {}, QColor(0x21, 0x96, 0xF3)}
                   << VopaCalendarEvent{QStringLiteral("수학여행"), {}, QDate(2026, 3, 18), {}, QDate(2026, 3, 20),
                                        QColor(0x21, 0x96, 0xF3)}
                   << VopaCalendarEvent{QStringLiteral("진단평가"), {}, QDate(2026, 3, 18), {}, {}, QColor(0x21, 0x96, 0xF3)};
            // Collects the dates that the calendar reports when its page changes; the callback
            // holds the list by reference.
            QList<QDate> pages;
            st.scheduleView = BoardScheduleView{events, month, [&pages](QDate d, int) { pages << d; }, {}, {}};
            st.setState();
            view->setCurrentTab(2);
            settle(view);
            auto* calendar = view->findChild<VopaMonthCalendar*>();
            QVERIFY(calendar);
            QCOMPARE(calendar->headerLabel()->text(), QStringLiteral("2026년 3월"));
            // findChild() gives the first weekday label, so the calendar's week starts on Sunday
            // although weekDayText() counts from Monday.
            QCOMPARE(calendar->findChild<QLabel*>(QStringLiteral("weekDay"))->text(), QStringLiteral("일"));
            vopa_test::saveGrab(host.get(), QStringLiteral("schedule_%1x%2").arg(size.width()).arg(size.height()));
            // A rebuild keeps the calendar (and its page); a day tap opens the sheet with the day's events.
            st.setState();
            settle(view);
            QCOMPARE(view->findChild<VopaMonthCalendar*>(), calendar);
            // The 19th lies inside the trip of 18 to 20 March, while the test on the 18th covers
            // that day alone, so one row is expected.
            calendar->tapDay(QDate(2026, 3, 19));
            auto* sheet = host->findChild<VopaEventListSheet*>();
            QVERIFY(sheet);
            QCOMPARE(sheet->rowCount(), 1);
            sheet->close();
            calendar->tapDay(QDate(2026, 3, 5)); // no events: no sheet
            QCoreApplication::processEvents();
            // The sheet closed before may still be waiting for its deletion, so a hidden one is
            // accepted as well.
            QVERIFY(!host->findChild<VopaEventListSheet*>() || !host->findChild<VopaEventListSheet*>()->isVisible());
            calendar->nextPage();
            // The next page is reported as the first day of its month. A single entry also shows
            // that neither the first display nor the rebuild reported a page change.
            QCOMPARE(pages, (QList<QDate>{QDate(2026, 4, 1)}));
        }
    }

    // The group home's announcements tab is this page, reading the group's school site.
    void groupHomeTab() {
        registerTestFamily(QStringLiteral("jbedu"), noticePage(1));
        signIn(QStringLiteral("49"));
        c.userGroups = {shell_records::group(QStringLiteral("49"), QStringLiteral("한빛고등학교"))};
        SignalFixture f;
        QVERIFY(f.start());
        // The fixture brings settings of its own; the school site stays ours.
        VopaSettings settings = VopaSettings::instance();
        // Works on a copy of the fixture's settings so that its other values are kept. This must
        // come after f.start() and before the page is opened, otherwise the board would read from
        // another address.
        settings.boardSiteDefault = sites.httpsBase();
        VopaSettings::setInstance(settings);
        Vopa_GroupHome home(c.userGroups.first(), 0, false, f.service.get());
        int tab = -1;
        // Finds the tab by its page name, so the test doesn't depend on the tab order.
        for (int i = 0; i < home.tabs().size(); ++i)
            if (home.tabs().at(i).page == QLatin1String("Announcement_Collection_View"))
                tab = i;
        QVERIFY(tab >= 0);
        // Runs the tab change to its end; only then can currentPage() be expected to give the
        // board view.
        f.run(home.tabTapped(tab));
        auto* view = qobject_cast<Announcement_Collection_View*>(home.currentPage());
        QVERIFY(view);
        home.resize(1280, 960);
        home.show();
        QVERIFY(vopa_test::waitUntil([&] { return !view->state()->isLoading; }));
        settle(view);
        // The eight cards of noticePage(1), and the probe request checked next, show that the
        // embedded page ran the registered loader.
        QCOMPARE(view->findChildren<QWidget*>(QStringLiteral("boardCard")).size(), 8);
        QVERIFY(!sites.requestsTo(QStringLiteral("/probe/utf8")).isEmpty());
        vopa_test::saveGrab(&home, QStringLiteral("group_home_board_1280x960"));
    }

    // Empties the global table, stops the server and removes the fake opener. After the last call
    // the opener member must not be used any more.
    void cleanupTestCase() {
        boardFamilyTable().clear();
        sites.stop();
        VopaUrlOpener::install(nullptr);
    }
};

VOPA_TEST_MAIN(TestAnnouncementCollection)
#include "tst_view_vopa_announcement_collection.moc"
