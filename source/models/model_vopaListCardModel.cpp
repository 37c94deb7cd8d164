/*
 * Keeps the check marks in one hash and sends list updates through updateCheckStateBatch, so that
 * they raise a single changed() after the last insert instead of one for each key.
 */
#include "models/model_vopaListCardModel.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

bool VopaListCardModel::getCheckState(const QString& key) const { return m_checks.value(key, false); }

// A key that is already checked goes back to false as well, so seed before the first update.
void VopaListCardModel::initCheckState(const QString& key) { m_checks.insert(key, false); }

void VopaListCardModel::updateCheckState(const QString& key, bool value) {
    m_checks.insert(key, value);
    emit changed();
}

void VopaListCardModel::updateCheckStateBatch(const QList<QPair<QString, std::optional<bool>>>& entries) {
    for (const auto& [key, value] : entries) {
        // An entry without a value leaves its key as it is and does not create it.
        if (value)
            m_checks.insert(key, *value);
    }
    emit changed();
}

bool VopaListCardModel::updateCheckStatesByKeysAndValues(const QStringList& keys, const QList<bool>& values,
                                                         QString* error) {
    if (keys.size() != values.size()) {
        const QString message = QString::fromUtf8(kVopaListCardLengthMismatch);
        zorvDebugPrint(message, QStringLiteral("updateCheckStatesByKeysAndValues()"));
        if (error)
            *error = message;
        return false;
    }
    // Equal keys are both kept here; the later insert then overwrites the earlier one.
    QList<QPair<QString, std::optional<bool>>> entries;
    entries.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        entries.append({keys.at(i), values.at(i)});
    updateCheckStateBatch(entries);
    return true;
}
