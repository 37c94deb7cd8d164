#pragma once

#include "views/desktop_main/box/models/model_box_response.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QStackedWidget;
class QTableView;

struct BoxSheetCell {
    QString text;
    bool checkIcon = false;
};
using BoxSheetRow = QList<BoxSheetCell>;

// "작성자" and one label per item of the first response's box but approval, signature and radio
// (".p<n>" after the name above page 1); only the author without that box.
QStringList boxResponseSheetColumns(const QList<BoxUserResponsePtr>& responses);
// One row per "DONE" response: the responder's name, then one cell per labelled item.
QList<BoxSheetRow> boxResponseSheetRows(const QList<BoxUserResponsePtr>& responses);
// The rows holding `text` in any cell, case folded; every row for an empty text.
QList<BoxSheetRow> boxResponseSheetFilter(const QList<BoxSheetRow>& rows, const QString& text);

class BoxResponseSheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setSheet(QStringList columns, QList<BoxSheetRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_columns;
    QList<BoxSheetRow> m_rows;
};

// The responses of a sent box as a sheet: one row per response, one column per input item.
class BoxResponseDataOverView : public QWidget {
    Q_OBJECT
public:
    BoxResponseDataOverView(BoxMainPtr box, QString hintText, QWidget* parent = nullptr);

    // Builds the sheet or the empty screen again from the box's responses.
    void rebuild();
    bool isEmptyShown() const;
    QLineEdit* searchField() const { return m_search; }
    QTableView* table() const { return m_table; }
    BoxResponseSheetModel* model() const { return m_model; }

    static constexpr int kHeaderMax = 200;
    static constexpr int kBodyMax = 512;

private:
    void fitColumns();

    BoxMainPtr m_box;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QLineEdit* m_search = nullptr;
    QTableView* m_table = nullptr;
    BoxResponseSheetModel* m_model = nullptr;
};
