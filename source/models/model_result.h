#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The answer of the password and account endpoints; the screens compare `resultcode` with "0".
struct Result {
    QString resultcode;
    QString email;
    QString message;

    // None when `email` or `message` is missing or not a text.
    static std::optional<Result> fromJson(const nlohmann::ordered_json& json);
};

// The answer of the last password or account request.
inline QList<Result> resultList;
