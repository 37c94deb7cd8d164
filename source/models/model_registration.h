#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The answer of the e-mail verification endpoints.
struct Registration {
    bool result = false;
    QString mail;
    // The verification code the server sent by mail.
    QString authkey;

    // None when `result` is not a bool or `mail` is missing or not a text.
    static std::optional<Registration> fromJson(const nlohmann::ordered_json& json);
};

// The answer of the last e-mail verification request.
inline QList<Registration> regList;
