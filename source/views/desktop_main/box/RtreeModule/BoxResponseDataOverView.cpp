/*
 * Turns the finished responses of a box into a searchable table with one row per response and one
 * column per labelled item, after a first column for the author. Free functions build the
 * headings, the rows and the filtered rows; the model holds the result, and the view joins them in
 * rebuild(), which runs at construction and at each change of the search text. Headings and cells
 * both come from the box's item list with the same types left out, which keeps them aligned.
 * Without a finished response the view shows an empty screen in place of the table.
 */
#include "views/desktop_main/box/RtreeModule/BoxResponseDataOverView.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/component_vopabuttondesign_a.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "models/model_record_time.h"
#include "views/desktop_main/box/RtreeModule/BoxResponseOverView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

const QString kDone = QStringLiteral("DONE");

// Items of these types get neither a heading nor a cell. Headings and rows both ask this function,
// so a type added here disappears from both and the columns still line up. An item without a type
// is kept.
bool skipped(const QString& type) {
    return type == QLatin1String("approval") || type == QLatin1String("signature") || type == QLatin1String("radio");
}

// The key is tested before the access, since operator[] on a const JSON object must not be given a
// missing key. A value that is not a string reads as empty text.
QString textOf(const nlohmann::ordered_json& map, const char* key) {
    if (!map.is_object() || !map.contains(key) || !map[key].is_string())
        return {};
    return QString::fromStdString(map[key].get<std::string>());
}

// Accepts whole and fractional JSON numbers and cuts off the fraction, so 2 and 2.7 both give 2.
// No value means that the key is missing or holds something else, which callers can tell from 0.
std::optional<int> intOf(const nlohmann::ordered_json& map, const char* key) {
    if (!map.is_object() || !map.contains(key) || !map[key].is_number())
        return std::nullopt;
    return int(map[key].get<double>());
}

int pageOf(const nlohmann::ordered_json& item) { return intOf(item, "pageindex").value_or(1); }

// Compared as a whole: two places are equal only when page, index and parent all agree.
struct Place {
    int page;
    int index;
    int parent;
    bool operator==(const Place&) const = default;
};

// All three numbers are required; an object with only two of them counts as having no place.
std::optional<Place> placeOf(const nlohmann::ordered_json& m) {
    const auto page = intOf(m, "pageindex");
    const auto index = intOf(m, "index");
    const auto parent = intOf(m, "parentindex");
    if (!page || !index || !parent)
        return std::nullopt;
    return Place{*page, *index, *parent};
}

// The labelled items of the first response's box, in item order.
QList<nlohmann::ordered_json> labelledItems(const QList<BoxUserResponsePtr>& responses) {
    QList<nlohmann::ordered_json> items;
    if (responses.isEmpty() || !responses.first())
        return items;
    const BoxMainPtr box = responses.first()->getParent();
    if (!box || !box->contents)
        return items;
    for (const nlohmann::ordered_json& item : *box->contents)
        if (!skipped(textOf(item, "type")))
            items.append(item);
    return items;
}

// The entry of the response that answers `item` (at `position` in the item list): the one at the
// same place; an entry without a place is taken by its position.
const nlohmann::ordered_json* entryFor(const nlohmann::ordered_json& entries, const nlohmann::ordered_json& item, int position) {
    // An entry without a place never equals want, so this loop finds only entries that name the
    // item's place. When none does, the search goes on to the position below.
    if (const std::optional<Place> want = placeOf(item))
        for (const nlohmann::ordered_json& e : entries)
            if (e.is_object() && placeOf(e) == want)
                return &e;
    // The entry at the position is taken only if it names no place itself; one that names another
    // place belongs to another item. With 2 entries, position 2 is past the end and gives null.
    // The pointer refers into entries and is valid only as long as they are.
    if (entries.is_array() && position < int(entries.size()) && !placeOf(entries[size_t(position)]))
        return &entries[size_t(position)];
    return nullptr;
}

// Turns an answer into what the table shows. A missing entry, or one without a value, leaves the
// cell as constructed.
BoxSheetCell cellFor(const nlohmann::ordered_json* entry, const QString& type) {
    BoxSheetCell cell;
    if (!entry || !entry->is_object() || !entry->contains("value"))
        return cell;
    const nlohmann::ordered_json& v = (*entry)["value"];
    // Handled before the general cases, so a date that is not a string or cannot be parsed gives
    // an empty cell and not its raw text. A time that falls on 5 March 2024 in the local zone
    // reads 2024년 3월 5일; near midnight the local day can differ from the stored one.
    if (type == QLatin1String("date")) {
        if (v.is_string())
            if (const auto t = RecordTime::parse(QString::fromStdString(v.get<std::string>())))
                cell.text = t->toLocalTime().date().toString(QStringLiteral("yyyy년 M월 d일"));
        return cell;
    }
    // A true value shows as the check icon without text, a false one as an empty cell.
    if (v.is_boolean()) {
        cell.checkIcon = v.get<bool>();
        return cell;
    }
    if (v.is_null())
        return cell;
    // Strings are taken as they are; numbers, lists and objects are written as compact JSON, so
    // 12.5 becomes the text 12.5.
    cell.text = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump(-1, ' ', false));
    // The value null has already returned above; this catches a string that spells out the word.
    if (cell.text == QLatin1String("null"))
        cell.text.clear();
    return cell;
}

} // namespace

// The headings come from the box of the first response, whether or not that response is finished.
// Items beyond page 1 carry their page: a field named Memo on page 2 is headed Memo.p2, while on
// page 1, or without a page number, it stays Memo.
QStringList boxResponseSheetColumns(const QList<BoxUserResponsePtr>& responses) {
    QStringList labels{getLocalizedLabel(QStringLiteral("author"))};
    for (const nlohmann::ordered_json& item : labelledItems(responses)) {
        const int page = pageOf(item);
        labels << textOf(item, "name") + (page > 1 ? QStringLiteral(".p") + QString::number(page) : QString());
    }
    return labels;
}

// Gives one row per response with status DONE, in list order: the author's name, then a cell for
// each item that skipped() lets through, in the order of the headings.
QList<BoxSheetRow> boxResponseSheetRows(const QList<BoxUserResponsePtr>& responses) {
    const QList<nlohmann::ordered_json> items = labelledItems(responses);
    QList<BoxSheetRow> rows;
    for (const BoxUserResponsePtr& r : responses) {
        if (!r || r->status != kDone)
            continue;
        BoxSheetRow row;
        // A user who is not in the pool still gets a row, under the placeholder's name.
        const UserPtr who = VOPA_INTERFACE_INSTANCE.PickUserFromPool(r->groupcode, r->usercode);
        row.append({getUserNameFromInfomation(who ? *who : VOPA_INTERFACE_PROVIDER::placeholderUser()), false});
        // Positions count over the whole item list, as the entries are written in item order.
        const BoxMainPtr box = responses.first()->getParent();
        int position = 0;
        // Stands in for a response that is absent or not an array, so its row keeps the author and
        // gets empty cells. It is static because entries is a reference and needs an object that
        // stays alive.
        static const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
        const nlohmann::ordered_json& entries = r->response && r->response->is_array() ? *r->response : empty;
        if (box && box->contents)
            for (const nlohmann::ordered_json& item : *box->contents) {
                const QString type = textOf(item, "type");
                if (!skipped(type))
                    row.append(cellFor(entryFor(entries, item, position), type));
                // Advances for skipped items too: with text, signature and date items, the date
                // has position 2 although only one answer cell comes before it.
                ++position;
            }
        rows.append(row);
    }
    return rows;
}

// Keeps a row when a single cell, the author's included, contains the text regardless of case: "
// kim " finds Kim. Blank text keeps all rows. A check icon has no text to be found by, and text
// that runs across two cells does not match.
QList<BoxSheetRow> boxResponseSheetFilter(const QList<BoxSheetRow>& rows, const QString& text) {
    const QString folded = text.trimmed().toCaseFolded();
    if (folded.isEmpty())
        return rows;
    QList<BoxSheetRow> out;
    for (const BoxSheetRow& row : rows)
        if (std::any_of(row.cbegin(), row.cend(),
                        [&](const BoxSheetCell& c) { return c.text.toCaseFolded().contains(folded); }))
            out.append(row);
    return out;
}

// ---- the model

void BoxResponseSheetModel::setSheet(QStringList columns, QList<BoxSheetRow> rows) {
    // Headings and rows are replaced between the two reset calls, so an attached view drops its
    // old indexes and does not read new headings against old rows.
    beginResetModel();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    endResetModel();
}

// A valid parent means a cell, and cells of a flat table have no children.
int BoxResponseSheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int BoxResponseSheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BoxResponseSheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const BoxSheetRow& row = m_rows[index.row()];
    // A row shorter than the headings shows empty cells at its end.
    if (index.column() >= row.size())
        return {};
    const BoxSheetCell& cell = row[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::DecorationRole:
        if (cell.checkIcon)
            return QIcon(vopaTintedSvg(QStringLiteral(":/icons/check.svg"), Qt::black, QSize(20, 20), 2.0));
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

// Only horizontal headings have text.
QVariant BoxResponseSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns.size())
        return m_columns[section];
    return {};
}

// ---- the view

BoxResponseDataOverView::BoxResponseDataOverView(BoxMainPtr box, QString hintText, QWidget* parent)
    : QWidget(parent), m_box(std::move(box)) {
    setObjectName(QStringLiteral("BoxResponseDataOverView"));
    if (hintText.isEmpty())
        hintText = getLocalizedLabel(QStringLiteral("search_input_hint"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    lay->addWidget(m_stack);
    // Added first and therefore page 0 of the stack, with the sheet as page 1; rebuild() switches
    // by these numbers.
    m_empty = buildBoxResponseEmptyScreen(QStringLiteral("박스메시지 데이터 시트\n아직 제출된 응답이 없습니다."), m_stack);
    m_stack->addWidget(m_empty);

    auto* sheet = new QWidget(m_stack);
    sheet->setObjectName(QStringLiteral("boxResponseSheetPage"));
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(8, 8, 8, 0);
    col->setSpacing(8);
    m_search = new QLineEdit(sheet);
    m_search->setObjectName(QStringLiteral("boxResponseSheetSearch"));
    m_search->setFixedHeight(36);
    m_search->setFont(vopaFont(14));
    m_search->setPlaceholderText(hintText);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(20, 20), 2.0)),
        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:#F2F2F4;border:none;border-radius:10px;padding:0 8px;}"));
    // Each change of the text builds the rows again from the responses, so shortening the text
    // brings hidden rows back.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        rebuild();
        // The clear button empties the field: the focus goes with it.
        if (text.isEmpty())
            m_search->clearFocus();
    });
    col->addWidget(m_search);

    m_model = new BoxResponseSheetModel(this);
    m_table = new QTableView(sheet);
    m_table->setObjectName(QStringLiteral("boxResponseSheet"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setShowGrid(true);
    m_table->setGridStyle(Qt::SolidLine);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Text wider than its column stays on one line and ends in an ellipsis, as set below.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setFont(vopaFont(14));
    m_table->horizontalHeader()->setFont(vopaFont(14));
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The user cannot drag the widths; fitColumns() sets them.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setStyleSheet(QStringLiteral("QTableView{background:white;color:black;gridline-color:#E0E0E0;border:none;}"
                                          "QHeaderView::section{background:#EEEEEE;color:black;border:none;"
                                          "border-right:1px solid #E0E0E0;border-bottom:1px solid #E0E0E0;"
                                          "padding:4px 8px;}"));
    DragScrollBehavior::apply(m_table);
    col->addWidget(m_table, 1);
    m_stack->addWidget(sheet);
    // Comes last because it uses the search field, the model, the table and both pages of the
    // stack.
    rebuild();
}

bool BoxResponseDataOverView::isEmptyShown() const { return m_stack->currentWidget() == m_empty; }

// Chooses the page by the responses and not by the filtered rows, so a search without a match
// shows the headings over an empty table and not the empty screen. The search text is applied
// again on each call.
void BoxResponseDataOverView::rebuild() {
    const QList<BoxUserResponsePtr> responses = m_box ? m_box->responseList : QList<BoxUserResponsePtr>{};
    const bool anyDone = std::any_of(responses.cbegin(), responses.cend(),
                                     [](const BoxUserResponsePtr& r) { return r && r->status == kDone; });
    if (!anyDone) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_model->setSheet(boxResponseSheetColumns(responses),
                      boxResponseSheetFilter(boxResponseSheetRows(responses), m_search->text()));
    // Measures what the model holds, so it has to follow setSheet(). Only rows that pass the
    // filter count, and the widths can change while the user types.
    fitColumns();
    m_stack->setCurrentIndex(1);
}

// Gives each column the width of its widest content. The heading and the cells have separate upper
// limits, so a long cell can widen a column beyond kHeaderMax.
void BoxResponseDataOverView::fitColumns() {
    const QFontMetrics header(m_table->horizontalHeader()->font());
    const QFontMetrics body(m_table->font());
    constexpr int kPadding = 20;
    constexpr int kIcon = 24;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int width = std::min(kHeaderMax, header.horizontalAdvance(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                                                                       .toString()) + kPadding);
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QModelIndex i = m_model->index(r, c);
            // An empty cell asks for 10 + 20 = 30 pixels, a lone check icon for 24 + 20 = 44, and
            // a text of 100 pixels for 120, which kBodyMax may then cut.
            const int cell = std::max(10, body.horizontalAdvance(i.data().toString()) +
                                              (i.data(Qt::DecorationRole).isNull() ? 0 : kIcon)) + kPadding;
            width = std::max(width, std::min(kBodyMax, cell));
        }
        m_table->setColumnWidth(c, width);
    }
    m_table->verticalHeader()->setDefaultSectionSize(36);
}
