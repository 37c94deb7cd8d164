/*
 * Builds a dialog that fills the entries of a format item and composes them into one text. A
 * keystroke updates the dialog's copy of the item, sends the entries to the box store, then
 * recomposes the preview and brings the fields in line with the copy. Saving composes once more
 * and also stores the resulting value before the dialog is accepted. The JSON passed in stays
 * unchanged and supplies the title, the labels and the code with its placeholders.
 */
#include "views/desktop_main/box/dynamic_formatting_form.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/custom_button.h"
#include "vopa_provider_tree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;

// Anything but a string reads as empty text, so a missing, null or numeric member does not throw
// here.
QString textOf(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

} // namespace

DynamicForm_For_FromatInputItems::DynamicForm_For_FromatInputItems(Json itemJson, QWidget* parent,
                                                                   BOX_INTERFACE_PROVIDER* store)
    : QDialog(parent), m_itemJson(std::move(itemJson)), m_store(store) {
    setObjectName(QStringLiteral("formatItemDialog"));
    setModal(true);
    // A store passed in wins, then the one of the parent's provider tree, then the global
    // instance.
    if (!m_store) {
        const VopaProviderTree* tree = VopaProviderTree::of(parent);
        m_store = tree ? &tree->box() : &BOX_INTERFACE_INSTANCE;
    }
    // An item that does not read leaves the dialog without fields.
    try {
        if (std::optional<MovableBoxData> read = MovableBoxData::fromJson(m_itemJson))
            m_boxData = read->deepCopy();
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("DynamicForm_For_FromatInputItems: ") + QString::fromUtf8(e.what()));
        m_boxData.reset();
    }

    // A plain white dialog: translucent corners turn black where no compositor draws them.
    setWindowTitle(QString::fromStdString(m_itemJson.is_object() ? m_itemJson.value("name", std::string()) : std::string()));
    setStyleSheet(QStringLiteral("DynamicForm_For_FromatInputItems { background: white; } QLabel { background: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("formatItemCard"));
    card->setFixedWidth(256);
    outer->addWidget(card);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(8);
    auto* title = new QLabel(QString::fromStdString(m_itemJson.is_object() ? m_itemJson.value("name", std::string()) : std::string()), card);
    title->setObjectName(QStringLiteral("formatItemName"));
    title->setFont(vopaFont(24, 700));
    title->setWordWrap(true);
    column->addWidget(title);

    m_fieldColumn = new QVBoxLayout;
    m_fieldColumn->setSpacing(8);
    column->addLayout(m_fieldColumn);
    if (m_boxData && m_boxData->formatitems && m_boxData->formatitems->is_array()) {
        const Json labels = m_itemJson.is_object() ? m_itemJson.value("formatitems", Json::array()) : Json::array();
        for (size_t i = 0; i < m_boxData->formatitems->size(); ++i) {
            // Labels are matched to entries by position. An entry with no label object at its
            // position still gets a field, with an empty label and placeholder.
            const QString label = i < labels.size() && labels[i].is_object() ? textOf(labels[i].value("name", Json())) : QString();
            auto* name = new QLabel(label, card);
            name->setFont(vopaFont(12));
            name->setStyleSheet(QStringLiteral("color: #858585;"));
            auto* field = new QLineEdit(card);
            field->setObjectName(QStringLiteral("formatField%1").arg(i + 1));
            field->setPlaceholderText(label);
            field->setFont(vopaFont(14));
            // textEdited fires for typing but not for setText, so _buildFormFields can fill the
            // fields without coming back here. The index is captured by value because the loop
            // variable is gone when the user types.
            connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) { onFieldEdited(int(i), text); });
            m_fieldColumn->addWidget(name);
            m_fieldColumn->addWidget(field);
            // A field's place in this list is its entry's index; later code pairs the two by it.
            m_formatControllers.append(field);
        }
    }
    column->addSpacing(20);
    auto* previewLabel = new QLabel(getLocalizedLabel(QStringLiteral("preview")), card);
    previewLabel->setFont(vopaFont(11, 700));
    previewLabel->setStyleSheet(QStringLiteral("color: #6EA9E6;"));
    column->addWidget(previewLabel);
    m_preview = new QLabel(card);
    m_preview->setObjectName(QStringLiteral("formatPreview"));
    m_preview->setWordWrap(true);
    m_preview->setFont(vopaFont(14));
    column->addWidget(m_preview);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    VopaCustomButtonOptions cancelOptions;
    cancelOptions.buttonColor = QColor::fromRgba(0xFFE0E0E0);
    cancelOptions.textColor = Qt::black;
    cancelOptions.function = [this] { reject(); };
    QWidget* cancel = buildCustomButton(getLocalizedLabel(QStringLiteral("cancel")), cancelOptions, card);
    cancel->setObjectName(QStringLiteral("formatCancel"));
    VopaCustomButtonOptions saveOptions;
    // The value is stored before accept(), so whoever reacts to the accepted dialog finds it in
    // the store.
    saveOptions.function = [this] {
        _generateFormattedString(true);
        accept();
    };
    QWidget* save = buildCustomButton(getLocalizedLabel(QStringLiteral("save_label")), saveOptions, card);
    save->setObjectName(QStringLiteral("formatSave"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);

    // Runs once the fields and the preview label exist, as it fills both, and before the dialog is
    // sized to its content.
    _buildFormFields();
    if (parent) {
        // Scaled down to fit a small window.
        const QSize room = parent->window()->size();
        // A window 280 wide is below 288, so the card becomes 280 - 32 = 248. It does not go below
        // 160, which a window 180 wide would get.
        if (room.width() < 256 + 32)
            card->setFixedWidth(std::max(160, room.width() - 32));
    }
    // The size must be settled before the move, because centring uses the dialog's own rectangle.
    adjustSize();
    if (parent) {
        const QRect area = parent->window()->geometry();
        move(area.center() - rect().center());
    }
}

DynamicForm_For_FromatInputItems::~DynamicForm_For_FromatInputItems() = default;

BOX_INTERFACE_PROVIDER& DynamicForm_For_FromatInputItems::store() const {
    // The guarded pointer turns null when the store is destroyed; the global instance then takes
    // over.
    return m_store ? *m_store : BOX_INTERFACE_INSTANCE;
}

void DynamicForm_For_FromatInputItems::_buildFormFields() {
    if (m_boxData && m_boxData->formatitems && m_boxData->formatitems->is_array()) {
        Json& entries = *m_boxData->formatitems;
        // Stops at the shorter of the two lists. An entry that is not an object is skipped but
        // keeps its index, so the fields after it still match.
        for (qsizetype i = 0; i < m_formatControllers.size() && size_t(i) < entries.size(); ++i) {
            Json& entry = entries[size_t(i)];
            if (!entry.is_object())
                continue;
            // A missing or non-string value becomes the empty string in the dialog's copy, so a
            // number such as 5 shows as an empty field.
            if (!entry.value("value", Json()).is_string())
                entry["value"] = "";
            const QString value = textOf(entry["value"]);
            QLineEdit* field = m_formatControllers[i];
            // This runs after each keystroke, and setText moves the cursor to the end. Rewriting
            // equal text would disturb typing in the middle of a field.
            if (field->text() != value)
                field->setText(value);
        }
    }
    _generateFormattedString();
}

void DynamicForm_For_FromatInputItems::onFieldEdited(int i, const QString& text) {
    if (!m_boxData || !m_boxData->formatitems || size_t(i) >= m_boxData->formatitems->size())
        return;
    // The reference points into the dialog's own copy, so this write must come before the list is
    // copied for the store.
    Json& entry = (*m_boxData->formatitems)[size_t(i)];
    if (entry.is_object())
        entry["value"] = text.toStdString();
    // The store gets a copy with entries of its own, so later keystrokes here do not reach it unstored.
    MovableBoxChanges changes;
    changes.formatItems = makeBoxJsonList(*m_boxData->formatitems);
    // Only the entries change here; the composed value is left for saving. The box's index tells
    // the store which box to replace.
    store().updateBox(m_boxData->index, m_boxData->copyWith(changes));
    _generateFormattedString();
    _buildFormFields();
}

void DynamicForm_For_FromatInputItems::_generateFormattedString(bool isResult) {
    QString text = m_itemJson.is_object() ? textOf(m_itemJson.value("formatcode", Json())) : QString();
    m_inputText.clear();
    // With the code "${value1}-${value2}" and the entries "AB" and "12", the text becomes "AB-12"
    // and m_inputText "AB12". Placeholders count from 1, fields from 0. The closing brace keeps
    // "${value1}" from matching the start of "${value10}".
    for (qsizetype i = 0; i < m_formatControllers.size(); ++i) {
        const QString entry = m_formatControllers[i]->text();
        text.replace(QStringLiteral("${value%1}").arg(i + 1), entry);
        m_inputText += entry;
    }
    m_previewText = text;
    if (isResult && m_boxData) {
        MovableBoxChanges changes;
        // The empty text clears the value: nothing entered stores no value.
        changes.value = Json(m_inputText.isEmpty() ? std::string() : text.toStdString());
        changes.formatItems = makeBoxJsonList(*m_boxData->formatitems);
        store().updateBox(m_boxData->index, m_boxData->copyWith(changes));
    }
    refreshPreview();
}

QString DynamicForm_For_FromatInputItems::shownPreview() const {
    // Both texts are needed: with empty fields the code "${value1}-${value2}" still composes "-",
    // but m_inputText is empty, so the localized preview word is shown.
    return (!m_previewText.isEmpty() && !m_inputText.isEmpty()) ? m_previewText : getLocalizedLabel(QStringLiteral("preview"));
}

void DynamicForm_For_FromatInputItems::refreshPreview() {
    if (m_preview)
        m_preview->setText(shownPreview());
}
