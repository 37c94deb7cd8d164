#pragma once

namespace vts {

class SchoolSiteServer;

// Routes of the goehs_as / goeas and goesh school sites, from the board fixture the server has loaded.
void installGoehsGoeshSites(SchoolSiteServer& server);

} // namespace vts
