/*
 * Handles sign-in, registration, mail requests, the device report and the server status check. The
 * account operations follow one path: a CallSpec that keeps the request out of the log, a form
 * built by formCall, and callRecords to send it and turn the reply into records.
 * set_Request_DeviceInformation first waits for the package information from HttpHelperHost, so it
 * works on a copy of the client afterwards. checkServer reads the reply itself, because it must
 * tell a broken connection from maintenance, a new version and normal running.
 */
#include "lib_data/http_helpers/http_helper.h"

#include "lib_data/http_helpers/http_helper_host.h"
#include "lib_data/http_helpers/utils/http_call.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"


using namespace vopa_http;

namespace {
const QString kStaffNotice = QString::fromUtf8(
    "테수 연결 상태가 불안정합니다. 통신환경에 문제가 없지만 같은 문제가 반복되면, 자는 개발자를 즉시 깨워주세요.");

// Shared by the calls that carry an address or a password. withRequest has to be false before the
// spec reaches formCall and callRecords, so a new account operation should start from here and not
// from a bare CallSpec.
CallSpec accountSpec(const char* operation) {
    CallSpec spec;
    spec.operation = QString::fromLatin1(operation);
    spec.withRequest = false; // neither the password nor the address reaches the log
    return spec;
}

// The choice is made when the program is built, and a system that is neither Windows nor macOS is
// reported as linux.
QString operatingSystemName() {
#if defined(Q_OS_WIN)
    return QString::fromUtf8("windows");
#elif defined(Q_OS_MACOS)
    return QString::fromUtf8("macos");
#else
    return QString::fromUtf8("linux");
#endif
}
} // namespace

// The address is joined as host, colon, port: host api and port 8080 give api:8080. It is read
// once, so a later change of the settings does not reach an existing helper.
HttpHelper::HttpHelper()
    : m_apiBase(VopaSettings::instance().apiHost + QLatin1Char(':') + QString::number(VopaSettings::instance().apiPort)) {}

const QStringList& HttpHelper::paths() {
    static const QStringList list = {
        "status", "webextract", "pdfextract", "get_meal_articles_v2", "set_meal_article", "get_timetables",
        "get_teachertimetables", "setuserblock", "set_deviceinformation", "removetoken", "sendmail", "sendmailck",
        "reguser", "deluser", "passreset", "loginuser", "getuser", "getuserbygroupcode", "updateuserinformation",
        "updateuserinformations", "updateroominfo", "updateuserroominformation", "resetusers",
        "recordtemporaryusers", "getcodelistofroommember", "getuserroomallgroup", "setinvitecode",
        "setinvitecodeforrelationuser", "updaterelationusers", "getinvitationsforuser", "ckinvitecode",
        "getgroupGzip", "getgroupuserGzip", "getgroupusertempGzip", "searchgroup", "getroom3Gzip",
        "getroombyroomcode", "getprivateroom", "makechatroom", "makechatroom2", "getroomgroup", "getroomourgroup",
        "getupdatedpublicrooms", "setchatlastread", "getlastreadsfromroomcode"};
    return list;
}

std::optional<ojson> HttpHelper::_decodeGzipResponse(const HttpReply& reply) { return decodeGzipResponseLogged(reply); }

// A failed request also gives an empty list, so an empty result is no proof that the account is
// unknown.
QCoro::Task<QList<User>> HttpHelper::loginUser(QString email, QString password) const {
    CallSpec spec = accountSpec("loginUser");
    HttpSendRequest req = formCall(QString::fromUtf8("loginuser"), {{"email", email}, {"pass", password}}, spec);
    co_return co_await callRecords<User>(m_client, std::move(req), spec);
}

QCoro::Task<QList<Result>> HttpHelper::regUser(QString email, QString password, QString usercode) const {
    CallSpec spec = accountSpec("regUser");
    HttpSendRequest req =
        formCall(QString::fromUtf8("reguser"), {{"email", email}, {"pass", password}, {"usercode", usercode}}, spec);
    co_return co_await callRecords<Result>(m_client, std::move(req), spec);
}

QCoro::Task<QList<Result>> HttpHelper::passReset(QString email, QString password) const {
    CallSpec spec = accountSpec("passReset");
    HttpSendRequest req = formCall(QString::fromUtf8("passreset"), {{"email", email}, {"pass", password}}, spec);
    co_return co_await callRecords<Result>(m_client, std::move(req), spec);
}

QCoro::Task<QList<Registration>> HttpHelper::sendMail(QString receiver) const {
    CallSpec spec = accountSpec("sendMail");
    HttpSendRequest req = formCall(QString::fromUtf8("sendmail"), {{"receiver", receiver}}, spec);
    co_return co_await callRecords<Registration>(m_client, std::move(req), spec);
}

QCoro::Task<QList<Registration>> HttpHelper::sendMailCheck(QString receiver) const {
    CallSpec spec = accountSpec("sendMailCheck");
    HttpSendRequest req = formCall(QString::fromUtf8("sendmailck"), {{"receiver", receiver}}, spec);
    co_return co_await callRecords<Registration>(m_client, std::move(req), spec);
}

QCoro::Task<QList<Result>> HttpHelper::delUser(QString email, QString usercode) const {
    CallSpec spec = accountSpec("delUser");
    HttpSendRequest req = formCall(QString::fromUtf8("deluser"), {{"email", email}, {"usercode", usercode}}, spec);
    co_return co_await callRecords<Result>(m_client, std::move(req), spec);
}

QCoro::Task<void> HttpHelper::removeToken() const {
    zorvDebugPrint(QString::fromUtf8("삭제대상 토큰이 없습니다."));
    co_return;
}

QCoro::Task<QList<Token>> HttpHelper::set_Request_DeviceInformation(QString usercode, QString uuid) const {
    if (usercode == QLatin1String("0"))
        co_return QList<Token>{};
    HttpHelperHost& host = HttpHelperHost::instance();
    // Read before the wait, so a change of the signed-in user while the package information is
    // fetched does not alter the sender of this report.
    const QString sender = host.signedInUserCode();
    const HttpClientWithTimeout client = m_client; // the helper may be gone after the next wait
    const HttpHelperHost::PackageInfo package = co_await host.packageInfo();
    // Version 1.2.3 with build 45 is sent as 1.2.3.+45. If the platform gave nothing, the default
    // host still holds the version Unknown, and that is sent.
    const QString ver = package.version + QString::fromUtf8(".+") + package.buildNumber;
    CallSpec spec{QString::fromUtf8("set_Request_DeviceInformation")};
    HttpSendRequest req = formCall(QString::fromUtf8("set_deviceinformation"),
                                   {{"sendercode", sender},
                                    {"usercode", usercode},
                                    {"uuid", uuid},
                                    {"ver", ver},
                                    {"platform", operatingSystemName()},
                                    {"token", ""},
                                    {"apn_token", ""},
                                    {"voip_token", ""}},
                                   spec);
    co_return co_await callRecords<Token>(client, std::move(req), spec);
}

QCoro::Task<ZorvServiceState> HttpHelper::checkServer() const {
    // Three seconds for the whole exchange; the client's own limit stays in force inside it.
    const int limitMs = VopaTiming::ms("http.statusCheck", 3000);
    // With limitMs at 3000, a client limit of 10000 is cut to 3000; one of 2000 stays 2000, while
    // limitMs still bounds the exchange as a whole. Nothing of this helper is read after the wait.
    const HttpClientWithTimeout client(std::min(limitMs, m_client.timeLimitMs()));
    const HttpReply reply = co_await client.sendAndReadWithin(getRequest(QString::fromUtf8("status")), limitMs);

    HttpHelperHost& host = HttpHelperHost::instance();
    // Every path through here returns a state without a body, and the notice is shown only to
    // staff accounts.
    const auto broken = [&host](const QString& line, const QString& notice) {
        zorvDebugPrint(line);
        if (host.isStaffAccount())
            host.showStaffNoticeOnce(notice);
        return ZorvServiceState{std::nullopt, ZorvServiceStatus::broken};
    };
    if (reply.synthetic) {
        // A reply the client made itself: no server answered, so this is a broken connection, not
        // maintenance (a real 503 from the server is maintenance).
        if (reply.statusCode == 408) {
            // Staff see no notice for a timeout; only the debug line is written.
            zorvDebugPrint(QString::fromUtf8("Timeout Error: TimeoutException"));
            co_return ZorvServiceState{std::nullopt, ZorvServiceStatus::broken};
        }
        if (reply.statusCode == 503)
            co_return broken(QString::fromUtf8("Client Error: ClientException"),
                             QString::fromUtf8("[ClientException] ") + kStaffNotice);
        co_return broken(QString::fromUtf8("Unknown Error: ") + reply.body, kStaffNotice);
    }

    // The body is judged before the status: a real 503 whose body is not a JSON map comes out as
    // broken, not as maintenance.
    const std::optional<ojson> body = decodeJsonBody(reply);
    if (!body || !body->is_object())
        co_return broken(QString::fromUtf8("Unknown Error: FormatException: the status reply is not a JSON map"),
                         kStaffNotice);
    zorvDebugPrint(QString::fromUtf8("checkServer() respose:") + memberText(*body, "message") +
                   QString::fromUtf8(" response.statusCode: ") + QString::number(reply.statusCode));

    // Stays unknown for a real reply with any other status, such as 500 with a JSON map.
    ZorvServiceStatus state = ZorvServiceStatus::unknown;
    if (reply.statusCode == 503) {
        state = ZorvServiceStatus::maintenance;
    } else if (reply.statusCode == 200) {
        // The data map is required only for status 200; maintenance needs no more than a JSON map
        // as the body.
        const ojson* data = member(*body, "data");
        if (!data || !data->is_object())
            co_return broken(QString::fromUtf8("Unknown Error: the status reply has no notice data"), kStaffNotice);
        const ojson* task = member(*data, "task");
        // The type test comes first because get throws on a value that is not a text. Task
        // NEW_VERSION gives newversion; a missing task, a number or any other text gives running.
        state = task && task->is_string() && task->get<std::string>() == "NEW_VERSION" ? ZorvServiceStatus::newversion
                                                                                       : ZorvServiceStatus::running;
    }
    co_return ZorvServiceState{*body, state};
}
