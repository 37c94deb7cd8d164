/*
 * Keeps a number in a small value object and shows it in a text field beside a plus and a minus
 * button. The buttons and the Enter key go through NumberSelectorValue, which stores a new number
 * only when it passes the limits. After a success the widget rewrites the field and calls the
 * callback; a refused step changes nothing, and a refused text is replaced with the last stored
 * number.
 */
#include "library_widgets/lib_number_selector.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// The sum is tested before it is stored, so a refused step leaves the value alone: from 99.98 the
// next would be 100.03, and the value stays 99.98 instead of being clamped to 100.
bool NumberSelectorValue::increment() {
    const double next = m_value + 0.05;
    if (next > 100)
        return false;
    m_value = next;
    return true;
}

bool NumberSelectorValue::decrement() {
    const double next = m_value - 0.05;
    if (next < 0.1)
        return false;
    m_value = next;
    return true;
}

// Reads the text in the C locale, so the point is the decimal separator whatever the system's
// language. The number is stored unrounded: 1.234 stays 1.234 although the field then shows 1.23.
NumberSelectorValue::Submit NumberSelectorValue::submit(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok) {
        zorvDebugPrint(QStringLiteral("Invalid input"));
        return Submit::invalid;
    }
    // Both limits are themselves accepted.
    if (v < 0.1 || v > 100) {
        zorvDebugPrint(QStringLiteral("Value is out of range"));
        return Submit::outOfRange;
    }
    m_value = v;
    return Submit::accepted;
}

QString NumberSelectorValue::format(double value) { return QString::number(value, 'f', 2); }

namespace {

QPushButton* stepButton(const QString& icon, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFixedSize(20, 14);
    b->setIcon(QIcon(vopaTintedSvg(icon, Qt::white, QSize(10, 10), 2.0)));
    b->setIconSize(QSize(10, 10));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#BABABA;border:none;border-radius:7px;}"));
    return b;
}

} // namespace

NumberSelector::NumberSelector(std::function<void(double)> onChanged, double initialValue, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_value(initialValue) {
    setObjectName(QStringLiteral("NumberSelector"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_field = new QLineEdit(NumberSelectorValue::format(m_value.value()), this);
    m_field->setObjectName(QStringLiteral("numberSelectorField"));
    m_field->setFixedWidth(40);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(vopaFont(14));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:#EBEBEB;border-radius:5px;color:black;}"));
    // Keeps signs, letters and exponents out while typing, but still lets an empty field or
    // "1.2.3" through; submit() refuses those as invalid.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_field));
    connect(m_field, &QLineEdit::returnPressed, this, &NumberSelector::submitText);
    row->addWidget(m_field);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* plusButton = stepButton(QStringLiteral(":/icons/plus.svg"), QStringLiteral("numberSelectorPlus"), this);
    auto* minusButton = stepButton(QStringLiteral(":/icons/minus.svg"), QStringLiteral("numberSelectorMinus"), this);
    connect(plusButton, &QPushButton::clicked, this, &NumberSelector::plus);
    connect(minusButton, &QPushButton::clicked, this, &NumberSelector::minus);
    buttons->addWidget(plusButton);
    buttons->addWidget(minusButton);
    row->addLayout(buttons);
    row->addStretch();
}

// Common end of each accepted change: the callback receives the full value, not the two decimals
// shown.
void NumberSelector::accepted() {
    m_field->setText(NumberSelectorValue::format(m_value.value()));
    if (m_onChanged)
        m_onChanged(m_value.value());
}

// Stores the number as given, without the limits that the steps and the typed text obey.
void NumberSelector::setValue(double value) {
    m_value = NumberSelectorValue(value);
    m_field->setText(NumberSelectorValue::format(value));
}

void NumberSelector::plus() {
    if (m_value.increment())
        accepted();
}

void NumberSelector::minus() {
    if (m_value.decrement())
        accepted();
}

void NumberSelector::submitText() {
    if (m_value.submit(m_field->text()) == NumberSelectorValue::Submit::accepted)
        accepted();
    else
        m_field->setText(NumberSelectorValue::format(m_value.value()));
}
