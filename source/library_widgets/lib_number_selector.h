#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

// The rules of the number selector: 0.1 to 100 in steps of 0.05, compared on the double sum.
class NumberSelectorValue {
public:
    explicit NumberSelectorValue(double initial) : m_value(initial) {}
    double value() const { return m_value; }
    bool increment();
    bool decrement();
    enum class Submit { accepted, outOfRange, invalid };
    Submit submit(const QString& text);
    // Two decimals.
    static QString format(double value);

private:
    double m_value;
};

class NumberSelector : public QWidget {
    Q_OBJECT
public:
    NumberSelector(std::function<void(double)> onChanged, double initialValue, QWidget* parent = nullptr);
    double value() const { return m_value.value(); }
    // A value from the owner (its record changed elsewhere); the callback is not called.
    void setValue(double value);
    QLineEdit* field() const { return m_field; }

    void plus();
    void minus();
    // The field's "done" action.
    void submitText();

private:
    void accepted();

    std::function<void(double)> m_onChanged;
    NumberSelectorValue m_value;
    QLineEdit* m_field = nullptr;
};
