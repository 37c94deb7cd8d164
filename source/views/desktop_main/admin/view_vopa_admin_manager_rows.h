#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/model_user.h"

#include <nlohmann/json.hpp>

#include <memory>

// One row of an administration grid. A member row is one object shared by the all-members sheet
// and every room sheet that lists the member, so a check mark or an edit shows in each of them.
struct AdminGridRow {
    QString key;
    // The text cells by column key ("usercode", "username", "room", ...).
    QHash<QString, QString> cells;
    // The member's record; the "userinfo" map is made from it when asked (edits, menus), never per row.
    std::shared_ptr<User> user;
    // An invite row's map.
    nlohmann::ordered_json inviteinfo = nlohmann::ordered_json::object();
    // Kept apart so that paints read a flag, not the map.
    bool temporaryUser = false;
    bool checked = false;
    // Given after one of its cells was edited; the tint is picked then, not per paint.
    bool updated = false;
    QColor updateTint;
    // Counts changes of the cells, so caches of what is derived from them know when to go.
    quint64 revision = 0;

    // Search text cache: valid while revision and the page's room generation are the ones noted.
    quint64 searchRevision = ~quint64(0);
    quint64 searchGeneration = ~quint64(0);
    QString searchTextLower;
    QString roomNamesLower;

    bool hasCell(const QString& k) const { return cells.contains(k); }
    QString cell(const QString& k) const { return cells.value(k); }
    void setCell(const QString& k, const QString& value) {
        cells.insert(k, value);
        ++revision;
    }
    void setUser(const User& u);
    // The "userinfo" cell: the user's (or the invite code's) JSON map.
    nlohmann::ordered_json userinfo() const;
    QString usercode() const;
    // A temporary user's row (its user record carries the temporary-user message).
    bool isTemporaryUser() const { return temporaryUser; }
};
using AdminGridRowPtr = std::shared_ptr<AdminGridRow>;
using AdminGridRows = QList<AdminGridRowPtr>;

// One column of an administration grid.
struct AdminGridColumn {
    enum class Kind { text, select };
    // grid and gridZeroEmpty: the grid's own plain style (weight 200); the rest the page's (weight 400).
    enum class Renderer { grid, gridZeroEmpty, name, text, zeroEmpty, roomChips };
    bool gridStyle() const { return renderer == Renderer::grid || renderer == Renderer::gridZeroEmpty; }
    bool zeroShownEmpty() const { return renderer == Renderer::zeroEmpty || renderer == Renderer::gridZeroEmpty; }
    QString key;
    QString title;
    Kind kind = Kind::text;
    // The choices of a select column.
    QStringList options;
    bool editable = false;
    bool hasMenu = true;
    bool sortable = true;
    Renderer renderer = Renderer::text;
    bool operator==(const AdminGridColumn&) const = default;
};
using AdminGridColumns = QList<AdminGridColumn>;
