/*
 * Turns the text of the search field into terms and tests rows against them. adminSearchTerms cuts
 * the text up, AdminSearchQuery takes each term apart once through compileTerm, and passes then
 * runs testTerm on each term until one does not hold. A term is a list of comma-separated
 * alternatives, each either a free word looked for in the row's search text or a column word with
 * a value looked for in one cell. Needles are lower-cased here, so the row texts must arrive
 * lower-cased as well.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_search.h"

#include <QHash>

#include <array>

namespace {

struct KeyWords {
    const char* key;
    std::initializer_list<const char*> words;
};

// Built on the first call and kept. The words must be written in lower case, because
// getKeyByCellName lower-cases what was typed before it looks here.
const QHash<QString, QString>& keyByWord() {
    static const QHash<QString, QString> table = [] {
        const std::array<KeyWords, 11> rows{{
            {"username", {"이름", "name", "username", "fullname", "名前", "なまえ", "namae"}},
            {"usertype",
             {"유형", "type", "usertype", "role", "category", "種類", "しゅるい", "タイプ", "shurui", "taipu"}},
            {"userdept", {"부서", "department", "dept", "dpt", "division", "branch", "部署", "ぶしょ", "busho"}},
            {"userduty",
             {"업무", "job", "work", "duty", "position", "occupation", "仕事", "しごと", "業務", "ぎょうむ", "shigoto",
              "gyoumu"}},
            {"subject", {"과목", "sub", "subject", "course", "discipline", "科目", "かもく", "kamoku"}},
            {"usergrade", {"학년", "grade", "usergrade", "year", "level", "学年", "がくねん", "gakunen"}},
            {"userclass",
             {"반", "class", "userclass", "section", "group", "クラス", "組", "くみ", "kurasu", "kumi"}},
            {"room",
             {"우리의방", "우리의_방", "채팅방", "방", "룸", "room", "chat", "our", "ourroom", "chatroom", "roomname",
              "channel", "グループ", "ルーム", "チャット", "部屋", "へや", "guruupu", "ruumu", "chatto", "heya"}},
            {"usernumber",
             {"번호", "number", "num", "index", "no", "id", "identifier", "番号", "ばんごう", "bangou"}},
            {"insertdate",
             {"등록일", "insertdate", "insert", "created", "createddate", "registered", "joined", "登録日",
              "とうろくび", "tourokubi"}},
            {"modifydate",
             {"수정일", "modifydate", "modify", "modified", "modifieddate", "edit", "edited", "editeddate", "updated",
              "updatedate", "lastchanged", "修正日", "しゅうせいび", "shuuseubi"}},
        }};
        QHash<QString, QString> out;
        for (const KeyWords& row : rows)
            for (const char* w : row.words)
                out.insert(QString::fromUtf8(w), QString::fromLatin1(row.key));
        return out;
    }();
    return table;
}

QString withoutFirstDash(QString s) {
    const qsizetype at = s.indexOf(u'-');
    if (at >= 0)
        s.remove(at, 1);
    return s;
}

// Removes at most one match, the first; further matches stay in the list.
template <typename Pred> void dropFirst(QStringList& list, Pred pred) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (pred(list.at(i))) {
            list.removeAt(i);
            return;
        }
}

// The other-cell test: none when the row has no such cell.
std::optional<bool> cellContains(const AdminSearchSubject& row, const QString& key, const QString& value) {
    const std::optional<QString> cell = row.cell(key);
    if (!cell)
        return std::nullopt;
    // Padding to two digits lets both "3" and "03" find the cell "3", which is tested as "03". An
    // empty cell is tested as "00".
    return cell->toLower().trimmed().rightJustified(2, u'0').contains(value);
}

// rowFails comes from a negated alternative that matched and ends the term at once; fails means
// the alternatives ran out. AdminSearchQuery::passes treats both as a miss.
enum class Outcome { holds, fails, rowFails };

} // namespace

namespace {

// Takes "유형:학생,-kim" apart into two alternatives: column "usertype" with needle "학생", and the
// negated free word "kim".
AdminSearchTerm compileTerm(const QString& term) {
    AdminSearchTerm out;
    out.whole = term.toLower().trimmed();
    for (const QString& piece : term.split(u','))
        if (const QString alt = piece.trimmed(); !alt.isEmpty()) {
            AdminSearchAlternative a;
            a.text = alt;
            QStringList pieces = alt.split(u':');
            dropFirst(pieces, [](const QString& p) { return p == QLatin1String(" "); });
            dropFirst(pieces, [](const QString& p) { return p.isEmpty(); });
            // Nothing after the colon leaves one piece, so "유형:" is searched as a free word with
            // its colon.
            if (pieces.size() < 2) {
                a.negated = alt.contains(u'-');
                a.needle = (a.negated ? withoutFirstDash(alt) : alt).toLower().trimmed();
            } else {
                a.column = true;
                // For a column alternative the dash counts in the column word; after the colon it
                // is part of the needle.
                a.negated = pieces.at(0).contains(u'-');
                a.key = getKeyByCellName(pieces.at(0));
                a.needle = pieces.at(1).toLower().trimmed();
            }
            out.alternatives << a;
        }
    return out;
}

// The first positive match makes the term hold and the first negated match fails the row. If
// neither occurs, the last alternative that could be tested decides: on a row with neither name,
// "lee,-kim" ends true and "-kim,lee" ends false, so the order of alternatives matters.
Outcome testTerm(const AdminSearchTerm& term, const AdminSearchSubject& row,
                 const std::function<void(const QString&)>& log) {
    // Reached for a term that is empty or holds only commas. An empty one is contained in any
    // text, so it excludes no row.
    if (term.alternatives.isEmpty())
        return row.searchTextLower.contains(term.whole) ? Outcome::holds : Outcome::fails;

    // Starts true so that a term whose alternatives all name cells the row lacks, such as an
    // unknown column word, does not exclude the row.
    bool running = true;
    for (const AdminSearchAlternative& alt : term.alternatives) {
        if (!alt.column) {
            if (alt.negated) {
                if (log)
                    log(alt.text);
                if (row.searchTextLower.contains(alt.needle))
                    return Outcome::rowFails;
                running = true;
            } else {
                if (row.searchTextLower.contains(alt.needle))
                    return Outcome::holds;
                running = false;
            }
            continue;
        }
        const QString& key = alt.key;
        const QString& value = alt.needle;
        if (alt.negated && log)
            log(alt.text);
        std::optional<bool> found;
        if (key == QLatin1String("room")) {
            // The room cell holds codes, so the names are tried first and the cell itself second.
            found = row.roomNamesLower.contains(value);
            if (!*found)
                found = cellContains(row, key, value).value_or(false);
        } else if (key.contains(QLatin1String("date"))) {
            const std::optional<QString> cell = row.cell(key);
            // The query is cut at blanks, so a date typed without them must still match a cell
            // that has them.
            found = cell && cell->toLower().remove(u' ').trimmed().contains(value);
            if (!*found)
                found = cellContains(row, key, value).value_or(false);
        } else {
            found = cellContains(row, key, value);
        }
        if (!found)
            continue; // no such cell: neither decides nor changes the running result
        if (alt.negated) {
            if (*found)
                return Outcome::rowFails;
            running = true;
        } else {
            if (*found)
                return Outcome::holds;
            running = false;
        }
    }
    return running ? Outcome::holds : Outcome::fails;
}

} // namespace

QString getKeyByCellName(const QString& word) {
    return keyByWord().value(withoutFirstDash(word).toLower(), QStringLiteral("undefined"));
}

// Blanks separate terms and a new line inside a piece becomes a comma: "a b\nc" gives "a" and
// "b,c". A tab becomes a blank inside its term.
QStringList adminSearchTerms(const QString& query) {
    QStringList pieces = query.split(u' ');
    dropFirst(pieces, [](const QString& p) { return p.isEmpty(); });
    QStringList terms;
    for (const QString& piece : std::as_const(pieces)) {
        QStringList lines = piece.split(u'\n');
        dropFirst(lines, [](const QString& p) { return p.isEmpty(); });
        QStringList kept;
        for (const QString& t : lines.join(u',').split(u'\t'))
            if (const QString trimmed = t.trimmed(); !trimmed.isEmpty())
                kept << trimmed;
        terms << kept.join(u' ');
    }
    dropFirst(terms, [](const QString& p) { return p.isEmpty(); });
    return terms;
}

std::optional<QString> adminSearchRewrittenField(const QString& query) {
    if (!query.contains(u'\n') && !query.contains(u'\t'))
        return std::nullopt;
    // Splitting at commas once more drops the empty alternatives: "a\n\n\nb" first becomes "a,,b"
    // and ends as "a,b".
    return adminSearchTerms(query).join(u' ').split(u',', Qt::SkipEmptyParts).join(u',');
}

AdminSearchQuery::AdminSearchQuery(const QStringList& terms) {
    for (const QString& t : terms)
        m_terms << compileTerm(t);
}

AdminSearchQuery::~AdminSearchQuery() = default;

// No terms means every row passes. Testing stops at the first term that does not hold, so
// negations in later terms are not logged.
bool AdminSearchQuery::passes(const AdminSearchSubject& row, const std::function<void(const QString&)>& negationLog) const {
    for (const AdminSearchTerm& term : m_terms)
        if (testTerm(term, row, negationLog) != Outcome::holds)
            return false;
    return true;
}

bool adminSearchRowPasses(const QStringList& terms, const AdminSearchSubject& row,
                          const std::function<void(const QString&)>& negationLog) {
    // The terms are taken apart again on each call; to test many rows, build one AdminSearchQuery
    // and reuse it.
    return AdminSearchQuery(terms).passes(row, negationLog);
}
