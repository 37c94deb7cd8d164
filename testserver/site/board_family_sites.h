#pragma once

namespace vts {

class SchoolSiteServer;

// Routes of the jbedu, icems and goesw school sites, from the board fixture the server has loaded.
void installBoardFamilySites(SchoolSiteServer& server);

} // namespace vts
