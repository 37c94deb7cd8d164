#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class ADMIN_CENTRAL_PROVIDER;
class BOX_INTERFACE_PROVIDER;
class BOX_PAINTING_PROVIDER;
class Badgeprovider;
class KEY_INTERFACE_PROVIDER;
class PositionProvider;
class SCHEDULE_INTERFACE_PROVIDER;
class VOPA_INTERFACE_PROVIDER;
class VOPA_SOCKETSERVICE_PROVIDER;
class VopaAuthProvider;
class VopaListCardModel;

// The change-notifying providers a window hands down to its screens, in their fixed order. The
// single instances (auth, central state, signal service, badges) are the same objects the code
// outside the screens reaches through their globals; the others belong to the tree and live as
// long as it does. A sub-window has no auth provider.
class VopaProviderTree {
public:
    struct Entry {
        QString type;
        QObject* object;
    };

    explicit VopaProviderTree(bool subWindow);
    ~VopaProviderTree();
    VopaProviderTree(const VopaProviderTree&) = delete;
    VopaProviderTree& operator=(const VopaProviderTree&) = delete;

    const QList<Entry>& entries() const { return m_entries; }
    QStringList types() const;
    bool isSubWindow() const { return m_subWindow; }

    // nullptr in a sub-window.
    VopaAuthProvider* auth() const { return m_auth; }
    VOPA_INTERFACE_PROVIDER& central() const { return *m_central; }
    VOPA_SOCKETSERVICE_PROVIDER& socketService() const { return *m_socket; }
    VopaListCardModel& listCardModel() const { return *m_listCard; }
    ADMIN_CENTRAL_PROVIDER& admin() const { return *m_admin; }
    KEY_INTERFACE_PROVIDER& keys() const { return *m_keys; }
    PositionProvider& position() const { return *m_position; }
    BOX_INTERFACE_PROVIDER& box() const { return *m_box; }
    BOX_PAINTING_PROVIDER& painting() const { return *m_painting; }
    SCHEDULE_INTERFACE_PROVIDER& schedules() const { return *m_schedules; }
    Badgeprovider& badges() const { return *m_badges; }

    // Hands the tree down to everything below `window` (its pages, and dialogs parented to them),
    // which find it with of(). The tree lets go of the window when it goes first.
    void attachTo(QObject* window);
    // The tree of the window `context` belongs to; nullptr outside a window with a tree.
    static VopaProviderTree* of(const QObject* context);

private:
    bool m_subWindow;
    VopaAuthProvider* m_auth = nullptr;
    VOPA_INTERFACE_PROVIDER* m_central = nullptr;
    VOPA_SOCKETSERVICE_PROVIDER* m_socket = nullptr;
    std::unique_ptr<VopaListCardModel> m_listCard;
    std::unique_ptr<ADMIN_CENTRAL_PROVIDER> m_admin;
    std::unique_ptr<KEY_INTERFACE_PROVIDER> m_keys;
    std::unique_ptr<PositionProvider> m_position;
    BOX_INTERFACE_PROVIDER* m_box = nullptr;
    BOX_PAINTING_PROVIDER* m_painting = nullptr;
    SCHEDULE_INTERFACE_PROVIDER* m_schedules = nullptr;
    Badgeprovider* m_badges = nullptr;
    QList<Entry> m_entries;
    QPointer<QObject> m_window;
};
