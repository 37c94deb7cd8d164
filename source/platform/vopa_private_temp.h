#pragma once

#include <QString>

// A temporary folder of this program that only the user who runs it can enter, for files handed to
// other applications. The shared temporary directory lets another local user take a fixed name
// first, or plant a link there.
namespace vopa_private_temp {
// The folder, made on first use with owner-only permissions; empty when it cannot be made or is not
// ours (a link, someone else's, open to others).
QString folder();
// `name` inside the folder, or empty when there is no folder.
QString filePath(const QString& name);
} // namespace vopa_private_temp
