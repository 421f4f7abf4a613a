#pragma once

#include <QHash>
#include <QString>

namespace Pelk {

// Expansion of what users type as a location, done by our own rules and never by a shell
// (which would run commands hidden in the text).
namespace PathExpansion {

// A leading "~" alone or before "/" becomes the current user's home folder; a leading "~name"
// (up to the first "/") becomes that user's home folder from the password database. Any other
// text, and a name the database does not know, comes back unchanged.
QString expandTilde(const QString &text);

// Replaces "${NAME}" and then "$NAME" (NAME: an ASCII letter or "_", then ASCII letters, digits
// and "_", case-sensitive) by the variable's value. A name the table lacks stays as typed. The
// bare pass runs over what the braced pass produced, so a value brought in by a braced
// variable is itself expanded once more.
QString expandEnvironmentVariables(const QString &text, const QHash<QString, QString> &environment);
// The same over the process's environment as it is now.
QString expandEnvironmentVariables(const QString &text);
QHash<QString, QString> processEnvironment();

// A path with the home folder written as "~": the home folder itself is "~", a path inside it
// "~/..."; any other path (also a sibling such as "/home/annabel" for "/home/ann") unchanged.
QString displayPath(const QString &path, const QString &home);
QString displayPath(const QString &path); // against the current user's home folder

// The current user's home folder, without a trailing "/" (except for "/" itself).
QString homeFolder();

} // namespace PathExpansion

} // namespace Pelk
