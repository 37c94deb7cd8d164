#include "testserver/routes/routes.h"
#include "testserver/test_server.h"

#include <QHash>

#include <memory>

namespace vts {

namespace {

using ojson = nlohmann::ordered_json;

std::string text(const ojson& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<long long>());
    return {};
}

bool contains(const ojson& list, const std::string& code) {
    if (!list.is_array())
        return false;
    for (const ojson& v : list)
        if ((v.is_string() && v.get<std::string>() == code) ||
            (v.is_number_integer() && std::to_string(v.get<long long>()) == code))
            return true;
    return false;
}

const ojson* findRoom(TestStore& store, const std::string& roomcode) {
    for (const ojson& room : store.table("rooms"))
        if (text(room, "roomcode") == roomcode)
            return &room;
    return nullptr;
}

// Rooms list their members under "membercodes" (older fixtures: "members").
const ojson& membersOf(const ojson& room) {
    static const ojson noMembers = ojson::array();
    const auto listed = room.find(room.contains("membercodes") ? "membercodes" : "members");
    return listed != room.end() && listed->is_array() ? *listed : noMembers;
}

// The connections of users (other than the sending connection) whose user code passes `wanted`.
template <typename Pred> QList<int> clientsOf(SignalServer& signal, int except, Pred wanted) {
    QList<int> out;
    for (int id : signal.clients()) {
        if (id == except)
            continue;
        const std::string user = text(signal.clientInfo(id), "usercode");
        if (!user.empty() && wanted(user))
            out.append(id);
    }
    return out;
}

void remember(ojson& info, const ojson& record, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (record.contains(key))
            info[key] = record[key];
}

} // namespace

// The signal server's side: every record is recorded by SignalServer itself; here the server keeps
// what each connection said about itself, answers with its bare words and relays records:
// - "vsc": the client's presence; answered "checkinok", or "req_deviceInfo" when it names no device.
//   One that carries a `task` (a room notice changed) is relayed to the room's other members as a
//   "vts" record with the task kind as top-level `taskcode`.
// - "heartbeat": a short one from a connection whose group the server does not know yet is answered
//   "REQINFO" (the server asks for the full heartbeat); a full one is taken as presence, answered "ok".
// - "vcm": relayed to the room's members on their other connections, with `currenttime_members`
//   (the members whose client-state names this room).
// - "vts": relayed to the connections of its `recievers`, with the task kind as top-level `taskcode`.
// - "vtfc": relayed to the connections of its `reciver`. An acceptance ("CALL_ACCEPTED", whose
//   `reciver` is the callee itself) is also answered with "readytotalk" on the connection that sent
//   the request of the same `calluuid`.
void registerSignalRoutes(TestServer& server) {
    SignalServer& signal = server.signal();
    // calluuid -> the connection that sent its request
    auto requests = std::make_shared<QHash<std::string, int>>();
    signal.addHandler([&server, requests](SignalServer& sig, const SignalRecord& rec) {
        if (!rec.isJson() || !rec.json.is_object() || !sig.hasClient(rec.clientId))
            return;
        const ojson& r = rec.json;
        // Every client record names its user; the server says nothing to one that does not.
        if (!r.contains("usercode"))
            return;
        ojson& info = sig.clientInfo(rec.clientId);
        info["usercode"] = text(r, "usercode");
        const std::string code = text(r, "connectionCode");

        if (code == "vsc" && r.contains("task") && r["task"].is_object()) {
            // A note about a room notice: the room's other members get it as a task record; it says
            // nothing about where the sender is.
            const ojson* room = findRoom(server.store(), text(r, "roomcode"));
            if (!room)
                return;
            const ojson& members = membersOf(*room);
            ojson out = r;
            out["connectionCode"] = "vts";
            out["taskcode"] = r["task"].value("taskcode", std::string());
            const std::string sender = text(r, "usercode");
            for (int id : clientsOf(sig, rec.clientId,
                                    [&](const std::string& u) { return u != sender && contains(members, u); }))
                sig.pushRecord(out, id);
            return;
        }
        if (code == "vsc") {
            remember(info, r, {"groupcode", "roomcode", "state", "uuid", "issubwindow"});
            info["known"] = true;
            // One word per answer: two bare words back to back would run together on the stream.
            sig.push(text(r, "uuid").empty() ? "req_deviceInfo" : "checkinok", rec.clientId);
            return;
        }
        if (code == "heartbeat") {
            if (r.contains("groupcode")) {
                remember(info, r, {"groupcode", "roomcode", "state", "uuid", "issubwindow"});
                info["known"] = true;
                sig.push("ok", rec.clientId);
            } else if (!info.value("known", false)) {
                sig.push("REQINFO", rec.clientId);
            }
            return;
        }
        if (code == "vcm") {
            const std::string roomcode = text(r, "roomcode");
            const ojson* room = findRoom(server.store(), roomcode);
            if (!room)
                return;
            const ojson& members = membersOf(*room);
            ojson out = r;
            // In the room's member order, so the relayed record does not depend on connection order.
            ojson present = ojson::array();
            for (const ojson& member : members) {
                const std::string user = member.is_string() ? member.get<std::string>() : member.dump();
                for (int id : sig.clients()) {
                    const ojson& other = sig.clientInfo(id);
                    if (text(other, "usercode") == user && text(other, "roomcode") == roomcode &&
                        !contains(present, user)) {
                        present.push_back(user);
                        break;
                    }
                }
            }
            out["currenttime_members"] = present;
            for (int id : clientsOf(sig, rec.clientId, [&](const std::string& u) { return contains(members, u); }))
                sig.pushRecord(out, id);
            return;
        }
        if (code == "vts") {
            const ojson& recievers = r.contains("recievers") ? r["recievers"] : ojson::array();
            ojson out = r;
            if (r.contains("task") && r["task"].is_object())
                out["taskcode"] = r["task"].value("taskcode", std::string());
            for (int id : clientsOf(sig, rec.clientId, [&](const std::string& u) { return contains(recievers, u); }))
                sig.pushRecord(out, id);
            return;
        }
        if (code == "vtfc") {
            const std::string reciver = text(r, "reciver");
            const std::string word = text(r, "callsignal");
            const std::string calluuid = text(r, "calluuid");
            if (word == "request" && !calluuid.empty())
                requests->insert(calluuid, rec.clientId);
            for (int id : clientsOf(sig, rec.clientId, [&](const std::string& u) { return u == reciver; }))
                sig.pushRecord(r, id);
            if (word == "CALL_ACCEPTED" && requests->contains(calluuid)) {
                const int caller = requests->value(calluuid);
                if (sig.hasClient(caller)) {
                    ojson ready = ojson::object();
                    ready["connectionCode"] = "vtfc";
                    ready["callsignal"] = "readytotalk";
                    ready["calluuid"] = calluuid;
                    ready["sessionId"] = text(r, "sessionId");
                    sig.pushRecord(ready, caller);
                }
            }
        }
    });
}

} // namespace vts
