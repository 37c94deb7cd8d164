#pragma once

// Start-up puts the central state behind the interfaces that the lower layers left for it (the
// database helper, the user directory, the pools, the API clients' host, the signal service), and
// installs the stores that run the start-up load over the real pools and API clients.
void installVopaCentralServices();
