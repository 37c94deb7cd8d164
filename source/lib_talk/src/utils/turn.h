#pragma once

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QString>

#include <optional>

struct TurnReply {
    std::optional<nlohmann::ordered_json> credential; // the reply's JSON object
    QString error;                                    // why there is none
};

// GET https://<service host>:<call port>/api/turn?service=turn&username=<TURN user> with ordinary
// certificate checks. The body must be UTF-8 JSON holding an object.
QCoro::Task<TurnReply> getTurnCredential();

// The reply of the TURN request parsed from its body (UTF-8, a JSON object), for the request and
// its tests.
TurnReply parseTurnReply(const QByteArray& body);
