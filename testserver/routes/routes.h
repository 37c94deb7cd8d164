/*
 * Names the registration function of each route area and runs them one after another on a single
 * server. A declaration alone adds no routes: a new area also needs its call in registerAllRoutes.
 */
#pragma once

namespace vts {

// A forward declaration is enough, since the server is only passed on by reference.
class TestServer;

// Each area registers the server side of its own paths and relays in a file of its own.
void registerFrameRoutes(TestServer& server);
void registerSignalRoutes(TestServer& server);
void registerTransferRoutes(TestServer& server);
void registerAccountRoutes(TestServer& server);
void registerPeopleRoutes(TestServer& server);
void registerRoomRoutes(TestServer& server);
void registerSchoolRoutes(TestServer& server);
void registerEmotionRoutes(TestServer& server);
void registerSignInRoutes(TestServer& server);
void registerScheduleRoutes(TestServer& server);
void registerRouteForms(TestServer& server);
void registerBoxRoutes(TestServer& server);

inline void registerAllRoutes(TestServer& server) {
    registerFrameRoutes(server);
    registerSignalRoutes(server);
    registerTransferRoutes(server);
    registerAccountRoutes(server);
    registerPeopleRoutes(server);
    registerRoomRoutes(server);
    registerSchoolRoutes(server);
    registerEmotionRoutes(server);
    registerSignInRoutes(server);
    registerScheduleRoutes(server);
    // Describes the request forms of paths whose handlers are attached by areas such as the school
    // routes.
    registerRouteForms(server);
    registerBoxRoutes(server);
}

} // namespace vts
