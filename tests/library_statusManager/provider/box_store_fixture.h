#pragma once

#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QSignalSpy>

#include <functional>

// Small builders for the box store tests: items put straight into a store's list, as a loaded
// document would hold them.
namespace box_fixture {

using StoreOp = std::function<void(BOX_INTERFACE_PROVIDER&)>;

// Compact JSON text, for comparing maps and values.
inline QString D(const nlohmann::ordered_json& j) { return QString::fromStdString(j.dump(-1, ' ', false)); }

inline MovableBoxDataPtr addItem(BOX_INTERFACE_PROVIDER& store, int page, std::int64_t parent, const QString& type,
                                 double px = 10, double py = 10, double width = 100, double height = 100,
                                 const QString& name = {}) {
    auto b = std::make_shared<MovableBoxData>();
    b->pageindex = page;
    b->index = store.boxes.size();
    b->parentindex = parent;
    b->type = type;
    b->px = px;
    b->py = py;
    b->width = width;
    b->height = height;
    b->name = name;
    b->visible = true;
    store.boxes.append(b);
    return b;
}

// index:parentindex:type of every item, in list order.
inline QStringList layout(const BOX_INTERFACE_PROVIDER& store) {
    QStringList out;
    for (const MovableBoxDataPtr& b : store.boxes)
        out << QStringLiteral("%1:%2:%3").arg(b->index).arg(b->parentindex).arg(b->type);
    return out;
}

// Lines the debug log gained while `op` ran (the log keeps only while DEBUGFLAG is on).
inline QStringList debugLinesOf(const std::function<void()>& op) {
    const bool was = DEBUGFLAG;
    DEBUGFLAG = true;
    const qsizetype before = debug_reports.size();
    op();
    const QStringList lines = debug_reports.mid(0, debug_reports.size() - before);
    DEBUGFLAG = was;
    return lines;
}

} // namespace box_fixture

Q_DECLARE_METATYPE(box_fixture::StoreOp)
