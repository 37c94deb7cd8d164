#pragma once

#include "views/desktop_main/admin/view_vopa_admin_manager_model.h"

#include <QHeaderView>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>

class QLineEdit;

// Sorting and the per-column filters of the filter row.
class AdminGridProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setColumnFilter(int column, const QString& text);
    QString columnFilter(int column) const { return m_filters.value(column); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QHash<int, QString> m_filters;
};

// The column titles (30 px, a check-all box in the first one) above the 45-px filter row.
class AdminFilterHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 30;
    static constexpr int kFilterHeight = 45;

    AdminFilterHeader(bool withFilters, QWidget* parent = nullptr);
    void setFilterable(const QList<bool>& columns);
    QLineEdit* filterEdit(int logical) const { return m_edits.value(logical); }
    QSize sizeHint() const override;

signals:
    void filterChanged(int logical, QString text);
    void checkAllClicked();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void updateGeometries() override;

private:
    QRect checkBoxRect(const QRect& section) const;
    void placeEdits();

    bool m_withFilters;
    QList<QLineEdit*> m_edits;
};

// The plain cells. The same look as the model's roles, without what made every cell dear: a font
// resolved and measured per cell, a palette copied for black text and a fill of white on white.
class AdminCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    AdminCellDelegate(bool light, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QFont m_font;
    QFontMetrics m_metrics;
};

// The room column: the room chips with their close buttons and the add icons.
class AdminRoomChipDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Chip {
        QString code;
        QRect box;
        QRect close;
    };
    struct Layout {
        QRect addIcon;
        QList<Chip> chips;
        int end = 0;
    };

    AdminRoomChipDelegate(std::function<QString(const QString&)> roomName, QString thisRoomCode, QObject* parent);
    // Codes that name no our-room get no chip.
    Layout layoutCell(const QRect& cell, const QString& codes) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void chipCloseClicked(QModelIndex index, QString roomcode);
    void addRoomClicked(QModelIndex index, QPoint globalPosition);

private:
    QPixmap chipPixmap(const QString& name, bool blue, QSize box) const;

    std::function<QString(const QString&)> m_roomName;
    QString m_thisRoom;
    QPixmap m_roomWhite, m_roomBlue, m_closeWhite, m_closeBlue;
    mutable QHash<QString, int> m_textWidths;
};

// The select columns: a drop-down of the column's choices.
class AdminSelectDelegate : public AdminCellDelegate {
    Q_OBJECT
public:
    AdminSelectDelegate(QStringList options, bool light, QObject* parent)
        : AdminCellDelegate(light, parent), m_options(std::move(options)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList m_options;
};

// Enter starts and ends editing; Tab walks the cells and on to the next row.
class AdminTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// One sheet's data grid: a table view over the sheet's model, with sorting, the filter row, column
// menus (freeze as an overlay view, auto fit, hide, set columns, filter) and the room chips.
class AdminDataGrid : public QWidget {
    Q_OBJECT
public:
    // Takes the model over. `thisRoomCode` is the sheet's room (empty for the fixed sheets).
    AdminDataGrid(AdminGridModel* model, std::function<QString(const QString&)> roomName, QString thisRoomCode,
                  QWidget* parent = nullptr);

    AdminGridModel* model() const { return m_model; }
    AdminGridProxy* proxy() const { return m_proxy; }
    AdminTableView* table() const { return m_view; }
    AdminFilterHeader* header() const { return m_header; }
    // Rebuilds the editors of the select columns and the chip renderer after new columns came.
    void applyColumns();
    // Widths on load: the our-room column three times its width, the others fitted to their contents.
    void fitColumns(const QString& roomTitleWord);
    AdminGridRowPtr rowAtProxy(const QModelIndex& proxyIndex) const;
    // The column menu of a column (none for columns without one).
    void showColumnMenu(int logical, QPoint globalPosition);
    void freezeThrough(int visual);
    int frozenThrough() const { return m_frozenThrough; }
    void hideColumn(int logical);
    void autoFitColumn(int logical);

signals:
    void contextMenuAt(QPoint globalPosition);
    void chipCloseClicked(AdminGridRowPtr row, QString roomcode);
    void addRoomClicked(AdminGridRowPtr row, QPoint globalPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFrozen();
    void syncFrozenColumns();

    AdminGridModel* m_model;
    AdminGridProxy* m_proxy;
    AdminTableView* m_view;
    AdminFilterHeader* m_header;
    QTableView* m_frozen = nullptr;
    int m_frozenThrough = -1;
    std::function<QString(const QString&)> m_roomName;
    QString m_thisRoom;
    QList<QAbstractItemDelegate*> m_delegates;
};
