#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// The one check of the account values that the tool-driven kinds (SFTP, FTP, SMB) put on a
// command line, into a URL or into a tool's login: a value that could change what the tool
// does (an option, a path fetched before anything else, another host) is refused before any
// tool starts.
namespace RemoteAccount {

// Why `host` cannot name the server, as a sentence, or none. Refused: the empty text, a
// leading "-", blanks and control characters, and "/ ? # @ \ % [ ]" and ":" — but an IPv6
// address (bare, or in brackets) and, where `portAllowed`, one ":" and a decimal port after
// the name or the bracketed address.
std::optional<QString> hostProblem(const QString &host, bool portAllowed = false);
// Why `alias` cannot name a host of the user's SSH configuration on ssh's and sftp's command
// line, as a sentence, or none: what hostProblem refuses, but for single blanks inside the
// name (a quoted "Host" name holds them, and the tools take it as one argument).
std::optional<QString> aliasProblem(const QString &alias);
// Why `user` cannot be the login name, as a sentence, or none: a leading "-", blanks, control
// characters and ":" are refused (the empty text is allowed).
std::optional<QString> userProblem(const QString &user);
// The host as it goes into a URL or an sftp destination: an IPv6 address in brackets, any
// other host unchanged. Only for a host that passed hostProblem.
QString bracketedHost(const QString &host);

} // namespace RemoteAccount

} // namespace Pelk
