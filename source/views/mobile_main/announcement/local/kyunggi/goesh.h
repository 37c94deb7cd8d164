#pragma once

#include <QCoroTask>

#include <QDate>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The goesh sites: plain list pages by GET with the page number at the end of the address, cells
// named by their class, pinned rows of the class "notice", every row linked to its article page.

// The rows of a list page ("table.boardList tbody tr"), pinned rows first; none when every row is
// one that cannot be read (no cell, or no title). `logNumbers` writes the new test's two numbers
// to the debug log.
std::optional<QList<nlohmann::ordered_json>> goeshListRows(const QString& html, const QString& hurl, const QDate& today,
                                                           bool logNumbers = false);

QCoro::Task<std::optional<QList<nlohmann::ordered_json>>> announcement_notice_goesh(nlohmann::ordered_json config, int page);
QCoro::Task<std::optional<QList<nlohmann::ordered_json>>> announcement_newsletter_goesh(nlohmann::ordered_json config,
                                                                                        int page);
