/*
 * Gathers one window's provider objects into an ordered list of type name and pointer, and makes
 * that collection findable from the object tree below the window. The constructor fills the typed
 * pointers and the list side by side, taking shared instances by address and creating the rest
 * itself. attachTo() then stores the tree's address in a dynamic property of the window, of()
 * climbs the parent chain to read it back, and the destructor removes it.
 */
#include "vopa_provider_tree.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_vopaListCardModel.h"

#include <QVariant>

VopaProviderTree::VopaProviderTree(bool subWindow) : m_subWindow(subWindow) {
    // A sub-window keeps m_auth null and its list starts at the central entry, so it has 11
    // entries instead of 12 and each index is one lower.
    if (!subWindow) {
        m_auth = &VOPA_LOGIN_INTERFACE;
        m_entries.append({QStringLiteral("VopaAuthProvider"), m_auth});
    }
    m_central = &VOPA_INTERFACE_PROVIDER::factory();
    m_entries.append({QStringLiteral("VOPA_INTERFACE_PROVIDER"), m_central});
    m_socket = &VOPA_SOCKETSERVICE_INSTANCE();
    m_entries.append({QStringLiteral("VOPA_SOCKETSERVICE_PROVIDER"), m_socket});
    m_listCard = std::make_unique<VopaListCardModel>();
    m_entries.append({QStringLiteral("VopaListCardModel"), m_listCard.get()});
    m_admin = std::make_unique<ADMIN_CENTRAL_PROVIDER>();
    m_entries.append({QStringLiteral("ADMIN_CENTRAL_PROVIDER"), m_admin.get()});
    m_keys = std::make_unique<KEY_INTERFACE_PROVIDER>();
    m_entries.append({QStringLiteral("KEY_INTERFACE_PROVIDER"), m_keys.get()});
    m_position = std::make_unique<PositionProvider>();
    m_entries.append({QStringLiteral("PositionProvider"), m_position.get()});
    m_box = &BOX_INTERFACE_INSTANCE;
    m_entries.append({QStringLiteral("BOX_INTERFACE_PROVIDER"), m_box});
    m_painting = &BOX_PAINTING_PROVIDER::create();
    m_entries.append({QStringLiteral("BOX_PAINTING_PROVIDER"), m_painting});
    // This provider has no typed pointer in the tree, so it is reached through entries() alone.
    m_entries.append({QStringLiteral("EMOTION_INTERFACE_PROVIDER"), &EMOTION_INTERFACE_INSTANCE});
    m_schedules = &SCHEDULE_INTERFACE_INSTANCE;
    m_entries.append({QStringLiteral("SCHEDULE_INTERFACE_PROVIDER"), m_schedules});
    m_badges = &BADGE_INTERFACE_INSTANCE;
    m_entries.append({QStringLiteral("Badgeprovider"), m_badges});
}

namespace {
constexpr char kTreeProperty[] = "vopaProviderTree";
}

VopaProviderTree::~VopaProviderTree() {
    // The property holds a bare address, so it has to go before this object does. An invalid
    // QVariant removes a dynamic property, and the QPointer reads null if the window was destroyed
    // first.
    if (m_window)
        m_window->setProperty(kTreeProperty, QVariant());
}

void VopaProviderTree::attachTo(QObject* window) {
    // The previous window is released first, so of() no longer finds this tree there; passing null
    // only detaches.
    if (m_window)
        m_window->setProperty(kTreeProperty, QVariant());
    m_window = window;
    if (window)
        window->setProperty(kTreeProperty, QVariant::fromValue(static_cast<void*>(this)));
}

VopaProviderTree* VopaProviderTree::of(const QObject* context) {
    // The search starts at the context itself and the nearest object with the property wins; a
    // null context skips the loop.
    for (const QObject* o = context; o; o = o->parent()) {
        const QVariant tree = o->property(kTreeProperty);
        if (tree.isValid())
            return static_cast<VopaProviderTree*>(tree.value<void*>());
    }
    return nullptr;
}

QStringList VopaProviderTree::types() const {
    QStringList out;
    for (const Entry& e : m_entries)
        out.append(e.type);
    return out;
}
