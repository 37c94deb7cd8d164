#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace vts {

// The server's in-memory state, seeded from a JSON fixture. Tables are top-level members of `data`
// ("users", "groups", "rooms", "messages", ...); routes read and change them.
class TestStore {
public:
    bool load(const QString& fixturePath, QString* error = nullptr);
    void loadJson(nlohmann::ordered_json data) { m_data = std::move(data); }

    nlohmann::ordered_json& data() { return m_data; }
    const nlohmann::ordered_json& data() const { return m_data; }
    // The table of that name, made an empty list when missing.
    nlohmann::ordered_json& table(const char* name);

    // A fresh decimal code for a new record of a table (one above the highest code seen).
    QString nextCode(const char* counterName);

private:
    nlohmann::ordered_json m_data = nlohmann::ordered_json::object();
};

} // namespace vts
