/*
 * Reads the built-in sample documents from the program's resources and loads one into the box
 * store when its Alt chord is pressed. loadOnChord checks the keys and turns the label into a
 * number, storedDataList copies that sample into one JSON array, and the store receives the copy.
 * The samples themselves sit in function statics that are filled on first use.
 */
#include "views/desktop_main/box/saved_data.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QFile>

using Json = nlohmann::ordered_json;

namespace {

// A list that cannot be read stays empty, so its chord loads nothing; the log says why.
QList<Json> readSample(int number) {
    // The leading ":" makes Qt look in the compiled-in resources; number 3 gives
    // ":/box_samples/stored_data3.json".
    const QString path = QStringLiteral(":/box_samples/stored_data%1.json").arg(number);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        zorvDebugPrint(QStringLiteral("stored_data%1() cannot open ").arg(number) + path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    // The final false turns exceptions off, so malformed text comes back as a discarded value that
    // the next test catches.
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        zorvDebugPrint(QStringLiteral("stored_data%1() is not a JSON list").arg(number));
        return {};
    }
    QList<Json> items;
    items.reserve(qsizetype(parsed.size()));
    for (Json& item : parsed)
        items.append(std::move(item));
    return items;
}

// Each list is read on first use and kept unchanged until the program ends.
template <int N> const QList<Json>& storedData() {
    // Each N has its own static, so asking for one sample does not read the others. A failed read
    // is kept too, as an empty list, and is not tried again.
    static const QList<Json> items = readSample(N);
    return items;
}

} // namespace

const QList<Json>& stored_data1() { return storedData<1>(); }
const QList<Json>& stored_data2() { return storedData<2>(); }
const QList<Json>& stored_data3() { return storedData<3>(); }
const QList<Json>& stored_data4() { return storedData<4>(); }
const QList<Json>& stored_data5() { return storedData<5>(); }

namespace saved_data {

const QList<Json>* storedDataForKey(const QString& label) {
    if (label == QLatin1String("1"))
        return &stored_data1();
    if (label == QLatin1String("2"))
        return &stored_data2();
    if (label == QLatin1String("3"))
        return &stored_data3();
    if (label == QLatin1String("4"))
        return &stored_data4();
    if (label == QLatin1String("5"))
        return &stored_data5();
    return nullptr;
}

std::optional<Json> storedDataList(int number) {
    // The range test keeps other numbers from being turned into a label at all.
    const QList<Json>* sample = number >= 1 && number <= 5 ? storedDataForKey(QString::number(number)) : nullptr;
    if (!sample)
        return std::nullopt;
    Json maps = Json::array();
    for (const Json& item : *sample)
        maps.push_back(item);
    return maps;
}

bool loadOnChord(BOX_INTERFACE_PROVIDER& store, const KEY_INTERFACE_PROVIDER& keys, std::optional<int> shownPage) {
    // lastKeyLabel and shownPage are tested here because both are dereferenced below.
    if (!keys.isAlt || keys.isCtrl || keys.isShift || keys.isMeta || !keys.lastKeyLabel || !shownPage)
        return false;
    const QString& label = *keys.lastKeyLabel;
    // The length test refuses labels such as "05", which toInt() would read as 5. A letter gives
    // 0, which storedDataList answers with none.
    const std::optional<Json> maps = label.size() == 1 ? storedDataList(label.toInt()) : std::nullopt;
    if (!maps)
        return false;
    const bool loaded = store.loadBoxData(*shownPage, *maps);
    store.boxDebugPrint(QStringLiteral("Loaded Data: ") + *keys.lastKeyLabel);
    return loaded;
}

} // namespace saved_data
