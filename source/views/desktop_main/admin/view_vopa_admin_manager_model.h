#pragma once

#include "views/desktop_main/admin/view_vopa_admin_manager_rows.h"

#include <QAbstractTableModel>
#include <QHash>

// The state manager of one sheet's grid: its columns and the rows it shows, as a table model. The
// rows are the page's shared row objects; a change of one row repaints that row only.
class AdminGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The plain-state background, and the tint of checked rows.
    static QColor rowBackground(const AdminGridRow& row);

    explicit AdminGridModel(QObject* parent = nullptr);

    void setColumns(const AdminGridColumns& columns);
    const AdminGridColumns& columns() const { return m_columns; }
    void setRows(const AdminGridRows& rows);
    const AdminGridRows& rows() const { return m_rows; }
    // Empties the row list (the search replaces it with the rows that pass).
    void removeAllRows() { setRows({}); }
    AdminGridRowPtr rowAt(int row) const { return m_rows.value(row); }
    int rowOf(const AdminGridRow* row) const;
    int columnOf(const QString& key) const;

    // Repaints the given row where this grid shows it.
    void rowChanged(const AdminGridRow* row);
    // Repaints every shown row (check marks cleared, search applied).
    void notifyListeners();
    // Checks or unchecks every row (the box in the name column's title).
    void setAllChecked(bool checked);
    bool allChecked() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void rowChecked(AdminGridRowPtr row, bool checked);
    // After the grid took the new value into the row.
    void cellChanged(AdminGridRowPtr row, QString key, QString oldValue, QString newValue);

private:
    AdminGridColumns m_columns;
    AdminGridRows m_rows;
    // Built on the first look-up after the rows changed: most row lists are never asked.
    mutable QHash<const AdminGridRow*, int> m_position;
    mutable bool m_positionValid = false;
};
