#pragma once

#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"

#include <QCoroTask>

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// The jne school site, read as a browser page with a live session would read it: the intro page
// opens the session (its JSESSIONID and WAF cookies), and every board request is a form post with
// the browser's header set and both cookies. Static members only; the session lives as long as
// the process.
class MokpoJoongangCrawler {
public:
    MokpoJoongangCrawler() = delete;

    enum class Board { notice, newsletter };

    // The site's home URL (the jne row's setting), no trailing slash.
    static QString homeUrl();

    // Rows of one list page in page order; empty on any failure.
    static QCoro::Task<QList<nlohmann::ordered_json>> getNoticeList(int page);
    static QCoro::Task<QList<nlohmann::ordered_json>> getNewsletterList(int page);
    // The detail record of an article; none on any failure.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> getNoticeDetail(QString serial);
    static QCoro::Task<std::optional<nlohmann::ordered_json>> getNewsletterDetail(QString serial);
    // The day records of the month's calendar page; empty on any failure.
    static QCoro::Task<QList<nlohmann::ordered_json>> getScheduleList(int year, int month);

    static QCoro::Task<void> _initializeSession();
    // The fallback: a plain GET of the address, without headers, cookies or form.
    static QCoro::Task<VopaSiteReply> _makeProxyRequest(QString url);

    // The session as captured so far (none before the intro page gave one).
    static std::optional<QString> sessionId();
    static std::optional<QString> wafToken();
    // Forgets the session, so that the next request opens a new one.
    static void _dropSession();

    // ---- the rules of the requests and pages ----

    // The cookie values of Set-Cookie lines (joined with commas, split at every comma). Throws
    // std::runtime_error on a WAF piece without ";".
    struct CookieValues {
        std::optional<QString> sessionId;
        std::optional<QString> wafToken;
    };
    static CookieValues readSetCookies(const QList<QByteArray>& lines, CookieValues current);
    // The browser header set, the Cookie last when a session is known.
    static VopaHeaderList requestHeaders(const QString& referer, const std::optional<QString>& session,
                                         const std::optional<QString>& waf);
    static VopaFormFields listForm(Board board, int page);
    static VopaFormFields detailForm(Board board, const QString& serial);
    static VopaFormFields scheduleForm(int year, int month);
    static QString listReferer(Board board);
    static QString scheduleReferer();
    // Percent-encoding of a URI component (UTF-8; letters, digits and -_.!~*'() stay).
    static QString encodeURIComponent(const QString& text);
    static QString trimmed(const QString& text);

    static QList<nlohmann::ordered_json> parseList(const QString& html, Board board);
    static nlohmann::ordered_json parseArticle(const QString& html, Board board, const QString& serial);
    // Day records labelled with the asked month; empty when the page states another month.
    static QList<nlohmann::ordered_json> parseCalendar(const QString& html, int year, int month);
    // Whether a fallback reply is the page that was asked for.
    static bool isListPage(const QString& html);
    static bool isArticlePage(const QString& html);
    static bool isCalendarPage(const QString& html);

private:
    struct Exchange {
        std::optional<VopaSiteReply> reply; // none: the fallback failed too
        QString error;
    };
    static QCoro::Task<Exchange> send(QString path, QString referer, VopaFormFields form,
                                      std::function<bool(const QString&)> isPage);
    static QCoro::Task<QList<nlohmann::ordered_json>> getList(Board board, int page);
    static QCoro::Task<std::optional<nlohmann::ordered_json>> getDetail(Board board, QString serial);

    static std::optional<QString> s_sessionId;
    static std::optional<QString> s_wafToken;
};
