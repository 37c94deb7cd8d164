#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The answer of the device registration.
struct Token {
    QString usercode;
    QString uuid;
    QString ver;
    QString token;
    QString apn_token;
    QString voip_token;

    // None when one of the texts holds another kind.
    static std::optional<Token> fromJson(const nlohmann::ordered_json& json);
};

// The answer of the last device registration.
inline QList<Token> tokenList;
