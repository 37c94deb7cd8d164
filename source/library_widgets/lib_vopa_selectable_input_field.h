#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;

// The caller's hold on a field's text; it outlives the field.
class VopaTextController : public QObject {
    Q_OBJECT
public:
    explicit VopaTextController(QObject* parent = nullptr) : QObject(parent) {}
    QString text() const { return m_text; }
    void setText(const QString& text);

signals:
    void textChanged(const QString& text);

private:
    QString m_text;
};

// A one-line text field with an optional drop-down of suggested values; picking one writes it
// into the text.
class VopaSeletableInputFieldWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint;
        std::optional<QStringList> itemList; // the field adds its leading empty entry to its own copy
        bool useListFlag = false;
    };

    VopaSeletableInputFieldWidget(VopaTextController* controller, Options options, QWidget* parent = nullptr);

    QString selection() const { return m_selection; }
    QStringList items() const { return m_items; }
    int textWidth() const { return m_textWidth; }
    QLineEdit* textInput() const { return m_input; }
    QComboBox* dropdown() const { return m_dropdown; }

    // A form save reports the selected value; it becomes the selection without a redraw.
    void setSelectedValue(const QString& value) { m_selection = value; }

private:
    QComboBox* inputfileldUsertype_dropdown();
    void pick(const QString& value);
    void colourEntries();

    QPointer<VopaTextController> m_controller;
    QStringList m_items;
    QString m_selection;
    int m_textWidth = 410;
    QLineEdit* m_input = nullptr;
    QComboBox* m_dropdown = nullptr;
};
