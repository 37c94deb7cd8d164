#pragma once

#include <QString>

// The one gate for file names chosen by someone else (server file names, attachment names, titles
// used as file names): the result is a single path component that every desktop system accepts,
// and the joined path is confirmed to stay inside the target folder.
namespace vopa_safe_name {

// A single safe component: separators, control characters and the characters Windows refuses are
// replaced, "." and ".." and reserved device names ("con", "nul", "com1", ...) are defused,
// trailing dots and blanks dropped, the length kept within 200 UTF-8 bytes with the extension kept,
// Hangul composed (NFC). An empty result becomes `fallback`.
QString component(const QString& name, const QString& fallback = QStringLiteral("download"));

// folder + "/" + component(name), or the empty text when the joined path would leave the folder
// (or the folder itself cannot be resolved).
QString pathInside(const QString& folder, const QString& name);

// Like pathInside, but never the path of an existing file: "name (1).ext", "name (2).ext", ... is
// taken instead, so a file the user already has is never replaced. When `sameBytes` is given and
// the existing file holds exactly those bytes, its path is returned as it is (nothing is lost).
QString freshPathInside(const QString& folder, const QString& name, const QByteArray* sameBytes = nullptr);

// True when `path` lies inside `folder` (after resolving "." and ".." and symbolic links of the
// folder); the folder itself does not count as inside.
bool isInside(const QString& folder, const QString& path);

} // namespace vopa_safe_name
