/*
 * Serves one grid's columns and shared row objects to Qt views and reports what the user changes
 * in them. Views read through data, headerData and flags; check marks and edits come in through
 * setData, which writes the shared row, repaints it and then emits rowChecked or cellChanged. New
 * columns or rows reset the whole model, while a change of one row finds its position through a
 * look-up built on demand. The rows are held by shared pointer, so a value written here is seen by
 * the other holders of the same row.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_model.h"

#include "models/model_user_lists.h"

#include <QBrush>
#include <QFont>

void AdminGridRow::setUser(const User& u) {
    // The row keeps its own copy, so a later change of `u` reaches it only through another
    // setUser.
    user = std::make_shared<User>(u);
    temporaryUser = u.message == kTemporaryUserMessage;
    // The search text is derived from the user record as well as from the cells, so its cache must
    // expire here too.
    ++revision;
}

// A member's map is built anew on each call, so callers that need it repeatedly should keep the
// result.
nlohmann::ordered_json AdminGridRow::userinfo() const { return user ? user->toJson() : inviteinfo; }

// Tries the user record, then a string "usercode" in the invite map, then the cell; empty when
// none of them has it.
QString AdminGridRow::usercode() const {
    if (user)
        return user->userCode;
    const auto it = inviteinfo.find("usercode");
    if (it != inviteinfo.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return cells.value(QStringLiteral("usercode"));
}

// A check mark wins over the edit tint, so an edited row turns grey while checked and gets its
// tint back afterwards.
QColor AdminGridModel::rowBackground(const AdminGridRow& row) {
    if (row.checked)
        return QColor(0xEE, 0xEE, 0xEE);
    if (row.updated && row.updateTint.isValid())
        return row.updateTint;
    return Qt::white;
}

AdminGridModel::AdminGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void AdminGridModel::setColumns(const AdminGridColumns& columns) {
    // A reset makes views drop their selection and current cell, so an equal column list is left
    // alone.
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void AdminGridModel::setRows(const AdminGridRows& rows) {
    beginResetModel();
    m_rows = rows;
    // The look-up is keyed by raw pointers into the old list; those rows may be gone once the list
    // is replaced.
    m_position.clear();
    m_positionValid = false;
    endResetModel();
}

// Gives -1 for a row this grid does not show, which is the normal case after a search has filtered
// it out.
int AdminGridModel::rowOf(const AdminGridRow* row) const {
    if (!m_positionValid) {
        m_position.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            m_position.insert(m_rows.at(i).get(), i);
        m_positionValid = true;
    }
    return m_position.value(row, -1);
}

int AdminGridModel::columnOf(const QString& key) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).key == key)
            return i;
    return -1;
}

void AdminGridModel::rowChanged(const AdminGridRow* row) {
    const int at = rowOf(row);
    // Without columns the right-hand index would be invalid, so nothing is emitted.
    if (at >= 0 && !m_columns.isEmpty())
        emit dataChanged(index(at, 0), index(at, int(m_columns.size()) - 1));
}

void AdminGridModel::notifyListeners() {
    if (!m_rows.isEmpty() && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

// Marks all rows, repaints once, and only then emits the signals. With three rows, the first
// rowChecked already finds three marks, so a listener that counts them does not see a half-done
// state.
void AdminGridModel::setAllChecked(bool checked) {
    for (const AdminGridRowPtr& r : std::as_const(m_rows))
        r->checked = checked;
    notifyListeners();
    for (const AdminGridRowPtr& r : std::as_const(m_rows))
        emit rowChecked(r, checked);
}

bool AdminGridModel::allChecked() const {
    // An empty grid counts as not fully checked, although no row in it is unchecked.
    if (m_rows.isEmpty())
        return false;
    for (const AdminGridRowPtr& r : m_rows)
        if (!r->checked)
            return false;
    return true;
}

int AdminGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int AdminGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant AdminGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const AdminGridRow& row = *m_rows.at(index.row());
    const AdminGridColumn& column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const QString value = row.cell(column.key);
        // Only the shown text is blanked; EditRole below still gives the stored "0".
        if (column.zeroShownEmpty() && value == QLatin1String("0"))
            return QString();
        return value;
    }
    case Qt::EditRole:
        return row.cell(column.key);
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole: {
        static const QVariant red = QBrush(QColor(0xEE, 0x00, 0x00)), black = QBrush(Qt::black);
        // Red marks temporary users in the page-style columns only; grid-style columns stay black.
        return !column.gridStyle() && row.isTemporaryUser() ? red : black;
    }
    case Qt::BackgroundRole: {
        static const QVariant white = QBrush(Qt::white);
        const QColor c = rowBackground(row);
        return c == Qt::white ? white : QVariant(QBrush(c));
    }
    case Qt::FontRole: {
        // Made once: a font per cell and paint was a good part of a repaint.
        static const QVariant light = [] {
            QFont f;
            f.setPixelSize(12);
            f.setWeight(QFont::ExtraLight);
            return QVariant(f);
        }();
        static const QVariant normal = [] {
            QFont f;
            f.setPixelSize(12);
            f.setWeight(QFont::Normal);
            return QVariant(f);
        }();
        return column.gridStyle() ? light : normal;
    }
    default:
        return {};
    }
}

QVariant AdminGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    if (role == Qt::FontRole) {
        QFont f;
        f.setPixelSize(12);
        f.setBold(true);
        return f;
    }
    return {};
}

Qt::ItemFlags AdminGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= m_columns.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_columns.at(index.column()).editable)
        f |= Qt::ItemIsEditable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool AdminGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return false;
    const AdminGridRowPtr row = m_rows.at(index.row());
    if (role == Qt::CheckStateRole && index.column() == 0) {
        row->checked = value.toInt() == Qt::Checked;
        rowChanged(row.get());
        // The first column's title carries the box for all rows, so one changed mark has to
        // repaint it too.
        emit headerDataChanged(Qt::Horizontal, 0, 0);
        emit rowChecked(row, row->checked);
        return true;
    }
    if (role != Qt::EditRole || !m_columns.at(index.column()).editable)
        return false;
    const QString key = m_columns.at(index.column()).key;
    const QString oldValue = row->cell(key);
    const QString newValue = value.toString();
    // An unchanged value stops here, so closing an editor without a change emits no cellChanged.
    if (oldValue == newValue)
        return false;
    // The row takes the value before the signals go out, so listeners read the new cell and get
    // the old text only as an argument.
    row->setCell(key, newValue);
    rowChanged(row.get());
    emit cellChanged(row, key, oldValue, newValue);
    return true;
}
