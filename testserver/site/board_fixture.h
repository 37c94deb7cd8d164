#pragma once

#include "testserver/site/site_server.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// Reading the board fixture's family sections, for the routes of the site families.

namespace vts::boardfix {

// The text under a key; empty when the key is absent or holds no text.
inline QString str(const nlohmann::ordered_json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

inline QString esc(const QString& s) { return s.toHtmlEscaped(); }

// A top-level section of the loaded fixture; an empty object without one.
inline const nlohmann::ordered_json& section(const SchoolSiteServer& server, const char* name) {
    static const nlohmann::ordered_json none = nlohmann::ordered_json::object();
    const auto it = server.fixture().find(name);
    return it != server.fixture().end() && it->is_object() ? *it : none;
}

// The rows of one page of a board ("perPage" rows a page, 8 unless given), or none past the last page.
inline QList<const nlohmann::ordered_json*> pageRows(const nlohmann::ordered_json& board, int page) {
    QList<const nlohmann::ordered_json*> out;
    const int per = board.value("perPage", 8);
    const auto rows = board.find("rows");
    if (page < 1 || rows == board.end() || !rows->is_array())
        return out;
    for (size_t i = size_t((page - 1) * per); i < rows->size() && i < size_t(page * per); ++i)
        out << &(*rows)[i];
    return out;
}

} // namespace vts::boardfix
