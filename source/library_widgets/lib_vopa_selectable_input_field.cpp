/*
 * Keeps one text in step between an external controller, a line edit and an optional drop-down
 * with its remembered selection. Typing goes from the line edit to the controller and the
 * drop-down; a change in the controller enters the line edit and takes the same path from there; a
 * pick writes to both. Signal blockers and equality checks stop these updates from circling.
 */
#include "library_widgets/lib_vopa_selectable_input_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

void VopaTextController::setText(const QString& text) {
    // Setting an equal text emits nothing, which ends the round trip between controller and field.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

VopaSeletableInputFieldWidget::VopaSeletableInputFieldWidget(VopaTextController* controller, Options options,
                                                             QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(u"vopaSeletableInputField"_s);
    m_items = options.itemList ? *options.itemList : QStringList{QString(), u"선택1"_s, u"선택2"_s, u"선택3"_s};
    // Entry 0 must be empty, as it stands for no match: {A, B} becomes {empty, A, B}, while a list
    // that starts with an empty entry stays as it is.
    if (m_items.isEmpty() || !m_items.first().isEmpty())
        m_items.prepend(QString());
    m_selection = m_items.first();
    // Makes room for the 100 px drop-down: 410 becomes 310.
    if (options.useListFlag)
        m_textWidth -= 100;

    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"VopaSeletableInputFieldWidget { background: rgb(246,246,246); }"_s);
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);

    m_input = new QLineEdit(this);
    m_input->setObjectName(u"selectableInputText"_s);
    m_input->setFixedWidth(m_textWidth);
    m_input->setPlaceholderText(options.hint);
    m_input->setFrame(false);
    m_input->setTextMargins(0, 0, 0, 0);
    m_input->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = m_input->font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    m_input->setFont(f);
    m_input->setStyleSheet(u"QLineEdit, QLineEdit:focus, QLineEdit:hover { background: rgb(246,246,246); border: none;"
                           " padding: 0px; }"_s);
    QPalette pal = m_input->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 85));
    m_input->setPalette(pal);
    if (m_controller)
        m_input->setText(m_controller->text());
    row->addWidget(m_input);

    connect(m_input, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_controller) {
            // Blocked so that the text does not come back to the line edit. The controller thus
            // emits no textChanged for typed text; its text() is up to date all the same.
            QSignalBlocker block(m_controller);
            m_controller->setText(text);
        }
        // Text that is not in the list selects the empty entry, so the index looked up below is
        // then 0.
        m_selection = m_items.contains(text) ? text : QString();
        if (m_dropdown) {
            QSignalBlocker block(m_dropdown);
            m_dropdown->setCurrentIndex(int(m_items.indexOf(m_selection)));
            colourEntries();
        }
    });
    if (m_controller)
        connect(m_controller, &VopaTextController::textChanged, m_input, [this](const QString& text) {
            if (m_input->text() != text)
                m_input->setText(text);
        });

    if (options.useListFlag)
        row->addWidget(inputfileldUsertype_dropdown());
    row->addStretch();
}

QComboBox* VopaSeletableInputFieldWidget::inputfileldUsertype_dropdown() {
    m_dropdown = new QComboBox(this);
    m_dropdown->setObjectName(u"selectableInputDropdown"_s);
    m_dropdown->setFixedWidth(100);
    m_dropdown->setFrame(false);
    QFont f = m_dropdown->font();
    f.setPixelSize(14);
    m_dropdown->setFont(f);
    m_dropdown->addItems(m_items);
    m_dropdown->setCurrentIndex(0);
    m_dropdown->setStyleSheet(u"QComboBox { border: none; background: transparent; }"
                              " QComboBox QAbstractItemView { border-radius: 16px; }"_s);
    colourEntries();
    // activated comes only from a choice by the user, so setting the index from typed text does
    // not return here as a pick.
    connect(m_dropdown, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_items.size())
            pick(m_items.at(index));
    });
    return m_dropdown;
}

void VopaSeletableInputFieldWidget::pick(const QString& value) {
    m_selection = value;
    m_input->setText(value);
    // When the line edit's text changed, its handler has already stored the value, and this call
    // finds it equal and does nothing.
    if (m_controller)
        m_controller->setText(value);
}

void VopaSeletableInputFieldWidget::colourEntries() {
    if (!m_dropdown)
        return;
    // Row i of the drop-down is m_items[i], since it was filled from that list in order; both must
    // keep the same order and length.
    for (int i = 0; i < m_dropdown->count(); ++i) {
        const bool current = m_items.at(i) == m_selection;
        m_dropdown->setItemData(i, current ? QColor(246, 246, 246) : QColor(0, 0, 0, 0x60), Qt::ForegroundRole);
    }
}
