#pragma once

#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_user_lists.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "support/vopa_test.h"
#include "testserver/test_server.h"
#include "views/desktop_main/admin/view_vopa_admin_manager.h"

#include <memory>

// The administration page's tests: the process pointed at the loopback server with the seed data
// back in place, signed in as the first member of the demo school, which it administers.
inline void signInToDemoSchool(vts::TestServer& server, const nlohmann::ordered_json& seed) {
    VopaTls::install(vts::TestServer::caFile());
    VopaSettings settings;
    settings.apiHost = QStringLiteral("127.0.0.1");
    settings.apiPort = server.apiPort();
    settings.signalPort = server.signalPort();
    VopaSettings::setInstance(settings);
    server.store().data() = seed;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    c.resetToInitialState();
    VopaDatabaseHelper::instance().resetDatabase();
    UserList pool;
    for (const nlohmann::ordered_json& u : server.store().table("users"))
        if (u.value("groupcode", "") == "1001")
            pool << std::make_shared<User>(*User::fromJson(u));
    c.userPool = pool;
    c.currentUser = pool.first();
    c.currentGroup = *GroupMain::fromJson(server.store().table("groups").at(0));
    c.userGroups = {c.currentGroup};
}

// A page at 1280 × 960 that has finished its first reload and drawn its grids; its snack messages go
// to `snacks`. None when the reload did not finish.
inline std::unique_ptr<LayoutAdminManagerView> openAdminPage(QStringList& snacks, VopaWindowChannel* channel = nullptr) {
    auto view = std::make_unique<LayoutAdminManagerView>(channel);
    view->state().showSnack = [&snacks](const QString& t) { snacks << t; };
    view->resize(1280, 960);
    view->show();
    // A loaded machine may take a while over the first reload.
    const bool loaded =
        vopa_test::waitUntil([&] { return !view->state().reloading() && !view->state().openSheets.isEmpty(); }, 60000);
    view->redrawNow();
    return loaded ? std::move(view) : nullptr;
}
