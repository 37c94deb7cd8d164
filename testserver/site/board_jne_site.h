#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

namespace vts {

class SchoolSiteServer;
struct SiteRequest;

// The jne school site: an intro page that opens a session (JSESSIONID and WAF cookies), board
// posts that insist on the browser's header set, the form fields in order and a live session
// (403 otherwise), article pages with the upload control's calls, a month calendar, and the
// session's attachment downloads. Made from the "jne" section of the board fixture.
class JneSite : public QObject {
    Q_OBJECT
public:
    enum class Intro { sessionAndWaf, sessionOnly, none };

    explicit JneSite(SchoolSiteServer& server);

    // What the intro page sets from now on.
    void setIntro(Intro intro) { m_intro = intro; }
    // Every session handed out so far stops counting.
    void expireSessions() { m_live.clear(); }
    // The content coding of the following replies, when the request offers it (empty: the server's).
    void preferEncoding(const QByteArray& coding) { m_encoding = coding; }
    // The next `times` requests to a board address are dropped without an answer.
    void resetNext(int times) { m_resets = times; }
    int sessionsOpened() const { return m_opened; }
    bool isLive(const QString& session) const { return m_live.contains(session); }

    static JneSite* of(SchoolSiteServer& server);

private:
    friend struct JnePages;
    SchoolSiteServer& m_server;
    Intro m_intro = Intro::sessionAndWaf;
    QHash<QString, QString> m_live; // session id -> WAF token (empty: none handed out)
    QByteArray m_encoding;
    int m_resets = 0;
    int m_opened = 0;
};

void installJneSite(SchoolSiteServer& server);

} // namespace vts
