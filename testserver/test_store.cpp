/*
 * Loads the JSON fixture into memory and hands out its tables and new record codes; load()
 * replaces the data after a complete parse, so a failed load keeps what was there.
 */
#include "testserver/test_store.h"

#include <QFile>

namespace vts {

bool TestStore::load(const QString& fixturePath, QString* error) {
    QFile f(fixturePath);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open ") + fixturePath;
        return false;
    }
    const QByteArray bytes = f.readAll();
    auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        if (error)
            *error = QStringLiteral("fixture is not a JSON object: ") + fixturePath;
        return false;
    }
    m_data = std::move(parsed);
    return true;
}

// A value of another type under that name is replaced by an empty list.
nlohmann::ordered_json& TestStore::table(const char* name) {
    auto& t = m_data[name];
    if (!t.is_array())
        t = nlohmann::ordered_json::array();
    return t;
}

// The counter is stored back in _counters within the same data. Without an entry it starts from
// 100000, so the first code is 100001.
QString TestStore::nextCode(const char* counterName) {
    auto& counters = m_data["_counters"];
    if (!counters.is_object())
        counters = nlohmann::ordered_json::object();
    long long next = counters.value(counterName, 100000LL) + 1;
    counters[counterName] = next;
    return QString::number(next);
}

} // namespace vts
