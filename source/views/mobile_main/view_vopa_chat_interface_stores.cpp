/*
 * Supplies the default box and schedule stores and the lookup that decides which store callers
 * get. An install call puts a store in a QPointer slot, and instance reads that slot on every
 * call, using a function-local static while the slot is empty or once the installed object has
 * been destroyed. The defaults find nothing and log it, while the box refresh still awaits the
 * central stores and then notifies.
 */
#include "views/mobile_main/view_vopa_chat_interface_stores.h"

#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QPointer>

namespace {

QPointer<VopaChatRoomBoxStore>& boxSlot() {
    static QPointer<VopaChatRoomBoxStore> slot;
    return slot;
}
QPointer<VopaChatRoomScheduleStore>& scheduleSlot() {
    static QPointer<VopaChatRoomScheduleStore> slot;
    return slot;
}

} // namespace

bool VopaChatRoomBoxStore::findBoxAndRefreshResponses(const QString& boxcode) {
    zorvDebugCIF(QStringLiteral("box store not built yet: no box ") + boxcode);
    return false;
}

QCoro::Task<void> VopaChatRoomBoxStore::updateBoxPool(QString groupcode, QString usercode, QString description,
                                                      bool isLoginTime) {
    // The store can be destroyed while the refresh is suspended, so listeners are notified only if
    // it still exists.
    QPointer<VopaChatRoomBoxStore> self(this);
    // The central stores' default writes the not-built line itself.
    co_await VopaCentralStores::instance().updateBoxPool(groupcode, usercode, description, isLoginTime);
    if (self)
        self->notifyListeners();
}

VopaChatRoomBoxStore& VopaChatRoomBoxStore::instance() {
    static VopaChatRoomBoxStore fallback;
    return boxSlot() ? *boxSlot() : fallback;
}
// The slot does not own the store; installing null brings the fallback back.
void VopaChatRoomBoxStore::install(VopaChatRoomBoxStore* store) { boxSlot() = store; }

QCoro::Task<QList<nlohmann::ordered_json>> VopaChatRoomScheduleStore::getSchedules(qint64 originCode) {
    zorvDebugSCHEDULE(QStringLiteral("schedule store not built yet: no schedules for ") + QString::number(originCode));
    co_return QList<nlohmann::ordered_json>{};
}

VopaChatRoomScheduleStore& VopaChatRoomScheduleStore::instance() {
    static VopaChatRoomScheduleStore fallback;
    return scheduleSlot() ? *scheduleSlot() : fallback;
}
void VopaChatRoomScheduleStore::install(VopaChatRoomScheduleStore* store) { scheduleSlot() = store; }
