#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// The FTP driver's remote paths: plain text with "/" between components, never percent-encoded
// by their callers. "/" stands for the login folder, as in an ftp:// URL.
namespace FTPPath {

// Begins and ends with "/", no doubled slash; "" and "/" give "/".
QString normalizeDirectory(const QString &path);
// Begins with "/", no doubled slash, no final "/" except for the root.
QString normalizeFile(const QString &path);
// The directory form of the parent; "/" for the root and its children.
QString parentDirectory(const QString &path);
// The last component; "" for the root.
QString lastComponent(const QString &path);
// Every character outside the URL path set (letters, digits, ! $ & ' ( ) * + , - . / : = @ _ ~)
// as "%" and two upper-case hex digits per UTF-8 byte.
QString percentEncode(const QString &path);

// The path as an argument of a command sent on the control connection (MKD, DELE, RMD, RNFR,
// RNTO): relative to the login folder, where curl sends such commands before it changes
// folder. "/a/b" gives "a/b", the root gives "". None for a path with a line break or another
// control character, which would end the command and start another.
std::optional<QString> commandArgument(const QString &path);

} // namespace FTPPath

} // namespace Pelk
