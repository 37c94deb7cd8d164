/*
 * Finds the school web site that belongs to a group code, turns its table row into a JSON
 * configuration of addresses, request headers and form fields, and lets the functions registered
 * for the site's family fetch the boards. initState starts loadData, which fills the state's
 * fields first and then hands the state to the family's loader in a detached coroutine.
 * pagerAction later uses the page readers and list builder of the same family. Progress reaches
 * the view through isLoading, isProcessing and the redraw signal. Because the state can be
 * destroyed while a read is waiting, the waiting coroutines hold it by QPointer.
 */
#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_url_opener.h"
#include "views/mobile_main/announcement/viewCommonDetails.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>

using Json = nlohmann::ordered_json;

namespace {

// toStdString yields UTF-8, the encoding nlohmann json requires: dump() throws on strings that are
// not valid UTF-8.
std::string s(const QString& text) { return text.toStdString(); }

// QUrl::port() is -1 when the address names no port, so only an explicit one is added: port 8080
// gives "host:8080", no port gives just "host".
QString hostOf(const QString& hurl) {
    const QUrl url(hurl);
    // The authority, so that a site on a port of its own is still named right.
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

// hurl must come without a trailing slash, here and in boardSiteConfiguration, because the slash
// or a path starting with one is appended to it.
Json formHeaders(const QString& hurl, const QString& referer) {
    Json h = Json::object();
    h["Host"] = s(hostOf(hurl));
    h["Origin"] = s(hurl + QLatin1Char('/'));
    h["Referer"] = s(referer);
    h["Content-Type"] = "application/x-www-form-urlencoded; charset=UTF-8";
    return h;
}

// Ids stay text because they go into form fields unchanged. The struct only points at its strings,
// so fill it from literals or other storage that outlives it.
struct GoeswBoard {
    const char* siteSeq;
    const char* bbsSeq;
    const char* menuSeq;
    const char* sitecntntsSeq;
};

// Asks for the first page, with nttSeq empty because no single post is chosen. ordered_json keeps
// the keys in the order they are set here.
Json goeswPayload(const GoeswBoard& b) {
    Json p = Json::object();
    p["siteSeq"] = b.siteSeq;
    p["bbsSeq"] = b.bbsSeq;
    p["pageIndex"] = "1";
    p["tempIndex"] = "1";
    p["menuSeq"] = b.menuSeq;
    p["pageMode"] = "B";
    p["nttSeq"] = "";
    p["sitecntntsSeq"] = b.sitecntntsSeq;
    p["tabTyCode"] = "dataManage";
    p["mngrAt"] = "N";
    p["paramMapAt"] = "Y";
    return p;
}

struct GoehsBoard {
    const char* sysId;
    const char* cntntsId;
    const char* mi;
    const char* bbsId;
};

// The mi number is sent twice, as menuId and as mi. bbsId is separate from cntntsId: the
// newsletter boards keep the cntntsId of the notice board and differ in mi and bbsId.
Json goehsPayload(const GoehsBoard& b) {
    Json p = Json::object();
    p["currPage"] = "1";
    p["listUseAt"] = "Y";
    p["excpClsdrMberId"] = "N";
    p["manageAt"] = "N";
    p["xssChk"] = "N";
    p["confmUseAt"] = "N";
    p["sysId"] = b.sysId;
    p["menuTy"] = "BBS";
    p["cntntsId"] = b.cntntsId;
    p["bbsTy"] = "NORMAL";
    p["newHour"] = "24";
    p["maxSn"] = "10";
    p["noticeAt"] = "N";
    p["menuId"] = b.mi;
    p["mi"] = b.mi;
    p["useAt"] = "Y";
    p["minSn"] = "0";
    p["bbsId"] = b.bbsId;
    return p;
}

// Unlike formHeaders this sets neither Host nor Origin. User-Agent and the Sec-Ch-Ua entries name
// the same browser version (120) and system, so change them together. Accept-Encoding permits
// compressed answers, which the receiving side has to be able to unpack.
Json jneHeaders(const QString& referer) {
    Json h = Json::object();
    h["X-Requested-With"] = "XMLHttpRequest";
    h["Referer"] = s(referer);
    h["User-Agent"] = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                      "Chrome/120.0.0.0 Safari/537.36";
    h["Content-Type"] = "application/x-www-form-urlencoded; charset=UTF-8";
    h["Accept"] = "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
                  "application/signed-exchange;v=b3;q=0.7";
    h["Accept-Language"] = "ko-KR,ko;q=0.9,en;q=0.8";
    h["Accept-Encoding"] = "gzip, deflate, br";
    h["Cache-Control"] = "no-cache";
    h["Pragma"] = "no-cache";
    h["Sec-Ch-Ua"] = "\"Not_A Brand\";v=\"8\", \"Chromium\";v=\"120\", \"Google Chrome\";v=\"120\"";
    h["Sec-Ch-Ua-Mobile"] = "?0";
    h["Sec-Ch-Ua-Platform"] = "\"macOS\"";
    h["Sec-Fetch-Dest"] = "document";
    h["Sec-Fetch-Mode"] = "navigate";
    h["Sec-Fetch-Site"] = "same-origin";
    h["Sec-Fetch-User"] = "?1";
    h["Upgrade-Insecure-Requests"] = "1";
    return h;
}

// Tied to one school: its id and the board number 110212 stand here and again in the two jne
// referers in boardSiteConfiguration. Moving to another board means changing both places.
Json jnePayload() {
    Json p = Json::object();
    const std::pair<const char*, const char*> fields[] = {
        {"currPage", "1"},        {"replyAt", "N"},          {"sysId", "mokpojoongang_hs"},
        {"adit15Column", "NOTICE"}, {"dtaCstdyPd", "60"},      {"adit18Column", "mokpojoongang_hs"},
        {"bbsTy", "NOTICE"},      {"customId", ""},          {"dtaCstdyAt", "N"},
        {"adit17Column", "hgschl"}, {"newHour", "24"},        {"noticeAt", "N"},
        {"authorTy", "writAuthor"}, {"deleteListAt", "N"},    {"answerTy", "N"},
        {"mi", "110212"},         {"listUseAt", "Y"},        {"manageAt", "N"},
        {"xssChk", "N"},          {"cvplAt", "N"},           {"confmUseAt", "N"},
        {"adit19Column", "mokpojoongang_hs"}, {"maxSn", "10"}, {"useAt", "Y"},
        {"adit16Column", "849"},  {"minSn", "0"},            {"bbsId", "110212"}};
    for (const auto& [k, v] : fields)
        p[k] = v;
    return p;
}

// After this an absent path and an empty one look the same, and joining either to the base address
// adds nothing.
QString path(const std::optional<QString>& p) { return p.value_or(QString()); }

} // namespace

// Takes the place first and the message second, but passes them on in the reverse order, as
// zorvDebugPrint expects the message first.
void vopaBoardLogFailure(const char* what, const char* error) {
    zorvDebugPrint(QString::fromUtf8(error), QString::fromUtf8(what));
}

// ---- family table ----

QHash<QString, BoardFamily>& boardFamilyTable() {
    // Built on the first call, so a registration made during static initialisation of another
    // source still finds the built-in families in place.
    static QHash<QString, BoardFamily> table = vopaSiteFamilies();
    return table;
}

// Replaces an entry that already has this tag. Inserting may move the entries of a QHash, which
// invalidates pointers boardFamilyFor gave out earlier, so register families before they are in
// use.
void registerBoardFamily(const QString& tag, BoardFamily family) { boardFamilyTable().insert(tag, std::move(family)); }

const BoardFamily* boardFamilyFor(const QString& tag) {
    // Both tags share one set of functions, stored under goehs_as, so an entry registered as goeas
    // would not be found. The state keeps the original tag, because boardSiteConfiguration needs
    // it to tell the two sites apart.
    const QString key = tag == QLatin1String("goeas") ? QStringLiteral("goehs_as") : tag;
    const auto& table = boardFamilyTable();
    const auto it = table.constFind(key);
    return it == table.constEnd() ? nullptr : &*it;
}

// ---- site table ----

const QList<BoardSiteRow>& boardSiteRows() {
    // Several group codes may share one site, as 49, 1, 32 and 30 do, but a code belongs in one
    // row only, since the first match wins. Paths start with a slash and carry no host; the base
    // address comes from the settings under the row's site key.
    static const QList<BoardSiteRow> rows = {
        {{"49", "1", "32", "30"}, "jbedu", "JBEDU", "/higlory", "/higlory/M010605", "/higlory/MABAGAGAH", std::nullopt,
         "/higlory/M010501", "kunsan"},
        {{"56"}, "jbedu", "JBEDU", "/kunsan", "/kunsan/M010301", "/kunsan/M010302", std::nullopt, "", "kunsan"},
        {{"57"}, "jbedu", "JBEDU", "/kunsan-gh", "/kunsan-gh/M010301", "/kunsan-gh/M010303", std::nullopt, "", "kunsan"},
        {{"58"}, "jbedu", "JBEDU", "/ksjeil-h", "/ksjeil-h/M01020101", "/ksjeil-h/M01020104", std::nullopt, "", "kunsan"},
        {{"3"}, "goesw", "GOESW3", "", "/module/ntt/unity/selectNttListAjax.do", "/subList/31000021389",
         "/module/ntt/unity/selectNttDetailAjax.do",
         "/subList/31000021342/schul/module/outsideApi/selectSchulApiEventViewAjax.do", "suwon"},
        {{"8"}, "goesw", "GOESW8", "", "/module/ntt/unity/selectNttListAjax.do", "/subList/31000023628",
         "/module/ntt/unity/selectNttDetailAjax.do",
         "/subList/31000023549/schul/module/outsideApi/selectSchulApiEventViewAjax.do", "suwon"},
        {{"42"}, "goehs_as", "GOEHS42", "", "/jangan-m/na/ntt/selectNttList.do", std::nullopt,
         "/jangan-m/na/ntt/selectNttInfo.do", std::nullopt, "goehs_as"},
        {{"53"}, "goeas", "GOEAS53", "", "/asgs-h/na/ntt/selectNttList.do", std::nullopt, "/asgs-h/na/ntt/selectNttInfo.do",
         std::nullopt, "goehs_as"},
        {{"5", "81"}, "icems", "ICEMS", "/main.do", "/boardCnts/list.do?boardID=25002&m=0201&s=dongsanms",
         "/boardCnts/list.do?boardID=25151&m=0702&s=dongsanms", std::nullopt, std::nullopt, "inchon"},
        {{"51"}, "goesh", "GOESH51", "", "/board.list?mcode=1410", "/board.list?mcode=1312", std::nullopt, std::nullopt,
         "goesh"},
        {{"84"}, "jne", "JNE84", "", "/mokpojoongang_hs/na/ntt/selectNttList.do", std::nullopt,
         "/mokpojoongang_hs/na/ntt/selectNttInfo.do", std::nullopt, "mokpojoongang"},
    };
    return rows;
}

// Compares codes as exact text, so "3" does not match "03". The pointer stays valid for the whole
// run because the row list is constant; null means the group has no site.
const BoardSiteRow* boardSiteRowFor(const QString& groupcode) {
    for (const BoardSiteRow& row : boardSiteRows())
        if (row.groupCodes.contains(groupcode))
            return &row;
    return nullptr;
}

// Holds empty strings instead of leaving the keys out, so code that reads these three as text gets
// text even when no site is configured.
Json boardEmptyConfiguration() {
    Json c = Json::object();
    c["hurl"] = "";
    c["notice"] = "";
    c["newsletter"] = "";
    return c;
}

// A is the base address. Keys such as hnotice, hnews and hdetail hold the bare path from the
// table, while notice, newsletter and detail hold full addresses. Which keys exist depends on the
// family, so a reader must only rely on those of its own branch; an unknown family gets just hurl
// and hnotice.
Json boardSiteConfiguration(const BoardSiteRow& row, const QString& A) {
    const QString N = path(row.notice), L = path(row.newsletter), D = path(row.detail), S = path(row.schedule);
    Json c = Json::object();
    const QString& f = row.family;
    c["hurl"] = s(A);
    c["hnotice"] = s(N);
    if (f == QLatin1String("jbedu")) {
        c["hnews"] = s(L);
        c["hschedule"] = s(S);
        // The address deliberately ends at "s_idx=", ready for a value to be appended. The
        // schedule address likewise carries {YEAR} and {MONTH} as literal markers that have to be
        // replaced before it is requested.
        c["notice"] = s(A + N + QStringLiteral("/list?s_idx="));
        c["newsletter"] = s(A + L + QStringLiteral("/list?s_idx="));
        c["schedule"] = s(A + S + QStringLiteral("/list?y={YEAR}&m={MONTH}"));
    } else if (f == QLatin1String("goesw")) {
        // Only two goesw sites are told apart: the row with code 3 gets the first set of ids and
        // any other row the second. A further goesw row would silently receive the ids of the site
        // with code 8 unless this choice is extended.
        const bool three = row.groupCodes.contains(QStringLiteral("3"));
        const GoeswBoard notice = three ? GoeswBoard{"31000000207", "31000036548", "31000021388", "31000059733"}
                                        : GoeswBoard{"31000000201", "31000035216", "31000023682", "31000058398"};
        // The third id must equal the number that ends the row's newsletter path, as 31000021389
        // does for code 3, because the referer is built from the id and the newsletter address
        // from the path.
        const GoeswBoard news = three ? GoeswBoard{"31000000207", "31000036549", "31000021389", "31000059734"}
                                      : GoeswBoard{"31000000201", "31000035230", "31000023628", "31000058412"};
        c["hnotice_detail"] = s(D);
        c["hnews"] = s(L);
        c["notice"] = s(A + N);
        c["detail"] = s(A + D);
        c["newsletter"] = s(A + L + QStringLiteral("/list?s_idx="));
        c["schedule"] = s(A + S);
        // For code 3 the notice referer becomes the base address plus "/subList/31000021388". The
        // second header set extends it with a query that ends at "nttSeq=", open for the number of
        // a post.
        const QString noticeRef = A + QStringLiteral("/subList/") + QString::fromLatin1(notice.menuSeq);
        const QString newsRef = A + QStringLiteral("/subList/") + QString::fromLatin1(news.menuSeq);
        c["notice_headers"] = formHeaders(A, noticeRef);
        c["notice_headers2"] = formHeaders(A, noticeRef + QStringLiteral("?pmode=detail&nttSeq="));
        c["notice_payload"] = goeswPayload(notice);
        c["news_headers"] = formHeaders(A, newsRef);
        c["news_headers2"] = formHeaders(A, newsRef + QStringLiteral("?pmode=detail&nttSeq="));
        c["news_payload"] = goeswPayload(news);
    } else if (f == QLatin1String("goehs_as") || f == QLatin1String("goeas")) {
        // Compares the row's own tag, not the shared one boardFamilyFor looks up, so a goeas row
        // gets the asgs-h ids.
        const bool jangan = f == QLatin1String("goehs_as");
        const GoehsBoard notice = jangan ? GoehsBoard{"jangan-m", "8641", "15740", "8641"}
                                         : GoehsBoard{"asgs-h", "1215", "3406", "1215"};
        const GoehsBoard news = jangan ? GoehsBoard{"jangan-m", "8641", "15742", "8645"}
                                       : GoehsBoard{"asgs-h", "1215", "3408", "1217"};
        // Gives "?mi=15740&bbsId=8641" for the notice board of jangan-m, the same two ids that
        // goehsPayload sends in the body.
        auto board = [](const GoehsBoard& b) {
            return QStringLiteral("?mi=%1&bbsId=%2").arg(QLatin1String(b.mi), QLatin1String(b.bbsId));
        };
        c["hdetail"] = s(D);
        c["notice"] = s(A + N);
        c["notice_headers"] = formHeaders(A, A + N + board(notice));
        c["notice_headers2"] = formHeaders(A, A + D + board(notice) + QStringLiteral("&nttSn="));
        c["notice_payload"] = goehsPayload(notice);
        // Built on the notice path because these rows have no newsletter path: both boards are
        // served by one list address and are told apart by mi and bbsId. For that reason no
        // newsletter key is set.
        c["news_headers"] = formHeaders(A, A + N + board(news));
        c["news_headers2"] = formHeaders(A, A + D + board(news) + QStringLiteral("&nttSn="));
        c["news_payload"] = goehsPayload(news);
    } else if (f == QLatin1String("icems") || f == QLatin1String("goesh")) {
        c["hnews"] = s(L);
        // The table paths of these families already contain a query, so the page is joined with
        // "&", as in "/board.list?mcode=1410&page=".
        c["notice"] = s(A + N + QStringLiteral("&page="));
        c["newsletter"] = s(A + L + QStringLiteral("&page="));
    } else if (f == QLatin1String("jne")) {
        c["hdetail"] = s(D);
        c["notice"] = s(A + N);
        // The paths are written out here although the row holds them too, so a change to the row's
        // notice or detail path has to be repeated in these referers.
        c["notice_headers"] =
            jneHeaders(A + QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttList.do?mi=110212&bbsId=110212"));
        c["notice_headers2"] =
            jneHeaders(A + QStringLiteral("/mokpojoongang_hs/na/ntt/selectNttInfo.do?mi=110212&bbsId=110212&nttSn="));
        c["notice_payload"] = jnePayload();
    }
    return c;
}

// ---- state ----

Announcement_Collection_ViewState::Announcement_Collection_ViewState(QObject* parent) : QObject(parent) {}

// Calling dispose again is harmless, so the owner may already have done it.
Announcement_Collection_ViewState::~Announcement_Collection_ViewState() { dispose(); }

// Set context before calling this, as it is read here once. Call it only once per state: a second
// call would add a second connection and start a second load.
void Announcement_Collection_ViewState::initState() {
    tabs = {getLocalizedLabel(QStringLiteral("announcement_general_label")),
            getLocalizedLabel(QStringLiteral("announcement_home_label")),
            getLocalizedLabel(QStringLiteral("announcement_schedule_label"))};
    VOPA_INTERFACE = &VOPA_INTERFACE_INSTANCE;
    // Passing this as the receiver makes Qt drop the connection when the state is destroyed; the
    // mounted test covers the time between dispose and destruction.
    connect(VOPA_INTERFACE, &VOPA_INTERFACE_PROVIDER::changed, this, [this] {
        if (mounted)
            setState();
    });
    // This screen becomes the root context that sheets and detail pages open over.
    if (context)
        currentScreenContext = context;
    // QCoro tasks run at once up to their first real wait, so the group code and, for a known
    // site, its configuration are already set when this returns. Only the reading of the site goes
    // on afterwards.
    vopaBoardDetach(loadDataAndPrint(), "loadDataAndPrint()");
}

void Announcement_Collection_ViewState::dispose() {
    if (m_disposed)
        return;
    // Both flags change before the disconnect, so a coroutine that resumes later finds mounted
    // false and neither redraws nor builds a list.
    m_disposed = true;
    mounted = false;
    if (VOPA_INTERFACE)
        disconnect(VOPA_INTERFACE, nullptr, this, nullptr);
}

// 390 wide is scale 1. The limits take over below 195 and above 780: a width of 1000 would give
// 2.56 and is held at 2.0, a width of 0 gives 0.5.
double Announcement_Collection_ViewState::scaleFor(int width) { return std::clamp(width / 390.0, 0.5, 2.0); }

// A square window counts as portrait. The scale follows the width alone, and no redraw is
// requested here.
void Announcement_Collection_ViewState::measure(const QSize& window) {
    landscape = window.width() > window.height();
    windowSize = window;
    layoutScale = scaleFor(window.width());
}

// All redraws of this class pass through here, which is what silences it after dispose.
void Announcement_Collection_ViewState::setState() {
    if (mounted)
        emit redraw();
}

QCoro::Task<void> Announcement_Collection_ViewState::loadDataAndPrint() {
    isLoading = true;
    setState();
    co_await loadData();
}

// isLoading has to be cleared on every way out or the page waits for good. The two early exits do
// it here; after a successful start it is left to the coroutine in startLoader.
QCoro::Task<void> Announcement_Collection_ViewState::loadData() {
    isLoading = true;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE ? *VOPA_INTERFACE : VOPA_INTERFACE_INSTANCE;
    // Without a signed-in user the code is "0", which no table row contains, so the load ends at
    // once with the no-information text.
    groupcode = central.currentUser ? central.currentUser->groupCode : QStringLiteral("0");
    const Json& props = central.currentGroup.announcement_properties;
    // The key is tested first because reading a missing key from a const json object is undefined
    // behaviour. If it is missing or not a boolean, showWriter keeps its value.
    if (props.is_object() && props.contains("show_writer")) {
        const Json& value = props["show_writer"];
        if (value.is_boolean())
            showWriter = value.get<bool>();
        else
            zorvDebugPrint(QStringLiteral("show_writer is no boolean (%1); the setting stays %2")
                               .arg(QString::fromStdString(value.dump()), showWriter ? "true" : "false"),
                           QStringLiteral("loadData()"));
    }
    const BoardSiteRow* row = boardSiteRowFor(groupcode);
    if (!row) {
        isLoading = false;
        setState();
        co_return;
    }
    // The loader receives only this state and the group code, so the family, addresses and
    // configuration must be complete before it starts.
    family = row->family;
    hurl = VopaSettings::instance().boardSite(row->siteKey);
    frontUrl = hurl + row->frontPath;
    siteConfig = boardSiteConfiguration(*row, hurl);
    const BoardFamily* f = boardFamilyFor(family);
    if (!f || !f->loader) {
        // No reader for this site in this build: nothing will come, so the page says so.
        zorvDebugPrint(QStringLiteral("no reader for the site family ") + family, QStringLiteral("loadData()"));
        isLoading = false;
        setState();
        co_return;
    }
    // Not awaited: loadData finishes while the loader may still be reading, so its end does not
    // mean the boards have arrived.
    startLoader(f->loader, groupcode);
    co_return;
}

void Announcement_Collection_ViewState::startLoader(const BoardFamily::Loader& loader, const QString& code) {
    // The lambda captures nothing on purpose. Its arguments are copied into the coroutine and live
    // as long as it does, whereas captures would belong to the lambda object, which is gone once
    // startLoader returns. The QPointer turns null if the state is destroyed during the read.
    auto run = [](QPointer<Announcement_Collection_ViewState> self, BoardFamily::Loader load,
                  QString groupcode) -> QCoro::Task<void> {
        // The task is detached and has no caller to handle a failure, so exceptions end here as a
        // log line and the waiting state is still cleared below.
        try {
            co_await load(self, groupcode);
        } catch (const std::exception& e) {
            zorvDebugPrint(QString::fromUtf8(e.what()), QStringLiteral("board loader"));
        } catch (...) {
            zorvDebugPrint(QStringLiteral("unknown failure"), QStringLiteral("board loader"));
        }
        // The first reads have all ended, whatever they brought: the page stops waiting.
        if (self && self->mounted && self->isLoading) {
            // Skipped when the loader has already cleared the flag, which saves a second redraw.
            self->isLoading = false;
            self->setState();
        }
    };
    vopaBoardDetach(run(QPointer<Announcement_Collection_ViewState>(this), loader, code), "board loader");
}

QString Announcement_Collection_ViewState::weekDayText(int index) {
    static const char* names[] = {"월", "화", "수", "목", "금", "토", "일"};
    // Index 0 is Monday. Adding 7 after the remainder brings negative indexes into range: -1
    // becomes 6, Sunday, and 8 becomes 1, Tuesday.
    return QString::fromUtf8(names[((index % 7) + 7) % 7]);
}

// The caller owns the result through parent, and the label goes with its holder. The object name
// lets style sheets or findChild pick out these labels.
QWidget* Announcement_Collection_ViewState::weekDayBuilder(int index, QWidget* parent) const {
    auto* holder = new QWidget(parent);
    auto* label = new QLabel(weekDayText(index), holder);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("weekDay"));
    auto* lay = new QHBoxLayout(holder);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->addWidget(label);
    return holder;
}

QCoro::Task<void> Announcement_Collection_ViewState::onHeaderTitleTap(QDate date) {
    zorvDebugPrint(date.toString(Qt::ISODate));
    co_return;
}

// Moves one board by step pages and reads the new page. Presses made while a read is running are
// dropped, not queued, and both boards share that lock.
QCoro::Task<void> Announcement_Collection_ViewState::pagerAction(BoardKind board, int step) {
    if (isProcessing)
        co_return;
    QPointer<Announcement_Collection_ViewState> self(this);
    if (mounted) {
        isProcessing = true;
        setState();
    }
    int& page = board == BoardKind::notice ? noticePage : newsletterPage;
    page += step;
    if (page < 1) {
        // Stepping back from page 1 gives 0, which is set to 1 again without reading anything.
        page = 1;
    } else if (mounted) {
        const BoardFamily* f = boardFamilyFor(family);
        const BoardFamily::Reader reader = f ? (board == BoardKind::notice ? f->noticeReader : f->newsletterReader)
                                             : BoardFamily::Reader();
        if (reader) {
            const QString code = VOPA_INTERFACE ? VOPA_INTERFACE->currentGroup.groupCode : QString();
            // A copy, so the reader gets the number chosen by this press and no reference to the
            // member is carried over the wait.
            const int number = page;
            try {
                const std::optional<BoardReaderResult> result = co_await reader(self, code, number);
                // self is tested first because the state may have been destroyed during the read.
                // An empty result leaves the existing list as it is.
                if (self && self->mounted && result && f->listBuilder)
                    f->listBuilder(*self, *result, code, board == BoardKind::notice ? f->noticeKind : f->newsletterKind);
            } catch (const std::exception& e) {
                zorvDebugPrint(QString::fromUtf8(e.what()), QStringLiteral("pagerAction()"));
            } catch (...) {
                zorvDebugPrint(QStringLiteral("unknown failure"), QStringLiteral("pagerAction()"));
            }
            // Everything below touches members, so the coroutine must stop here if the state no
            // longer exists.
            if (!self)
                co_return;
            setState();
        }
    }
    // Whatever the read brought, the pager takes presses again.
    isProcessing = false;
    setState();
}

// False means that the address was not a complete http or https one or that the opener reported
// failure.
bool Announcement_Collection_ViewState::openFrontPage() const {
    const QString address = checkUrl(frontUrl);
    if (!isCompletedUrl(address)) {
        zorvDebugPrint(QStringLiteral("front page not opened: not an http or https address"));
        return false;
    }
    return vopaOpenWebLink(address);
}

// Depends on isLoading alone, so a failed read and a group without a site show the same text.
QString Announcement_Collection_ViewState::statusText() const {
    return getLocalizedLabel(isLoading ? QStringLiteral("waiting_message") : QStringLiteral("no_info_message"));
}

// The month is not padded: March gives "2024-3". Build every key that is to be compared here, and
// do not sort by it, since "2024-10" comes before "2024-9" as text. An invalid date gives "0-0".
QString Announcement_Collection_ViewState::monthKey(const QDate& date) {
    return QStringLiteral("%1-%2").arg(date.year()).arg(date.month());
}

void Announcement_Collection_ViewState::openDayEvents(const QList<VopaCalendarEvent>& events) const {
    zorvDebugPrint(QStringLiteral("onEventTap()"));
    // A day without events opens no sheet, and without a context there is nothing to open it over.
    if (events.isEmpty() || !context)
        return;
    showEventDetailsBottomSheetEventList(context, events);
}
