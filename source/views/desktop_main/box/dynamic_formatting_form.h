#pragma once

#include "views/desktop_main/box/models/movable_box_model.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

class BOX_INTERFACE_PROVIDER;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The dialog in which the entries of one format item are filled: a field per entry, the composed
// text as a preview, "취소" and "저장". It works on its own copy of the item and writes each change
// through the box store; the value is composed from the code the dialog was opened with.
class DynamicForm_For_FromatInputItems : public QDialog {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // `store`: none means the store of the window's provider tree.
    explicit DynamicForm_For_FromatInputItems(Json itemJson, QWidget* parent = nullptr,
                                              BOX_INTERFACE_PROVIDER* store = nullptr);
    ~DynamicForm_For_FromatInputItems() override;

    const Json& itemJson() const { return m_itemJson; }
    const MovableBoxDataPtr& boxData() const { return m_boxData; }
    QList<QLineEdit*> formFields() const { return m_formatControllers; }
    QString previewText() const { return m_previewText; }
    QString inputText() const { return m_inputText; }
    // What the preview shows.
    QString shownPreview() const;

    void _buildFormFields();
    void _generateFormattedString(bool isResult = false);

private:
    void onFieldEdited(int i, const QString& text);
    void refreshPreview();
    BOX_INTERFACE_PROVIDER& store() const;

    Json m_itemJson;
    MovableBoxDataPtr m_boxData;
    QList<QLineEdit*> m_formatControllers;
    QString m_previewText;
    QString m_inputText;
    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    QVBoxLayout* m_fieldColumn = nullptr;
    QLabel* m_preview = nullptr;
};
