#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// The preferences the automation action setPref may write: how the window looks and what it
// shows, nothing else. Never an address, a credential, a command, a tool or a path: a URL
// from any sender must not be able to point the application at something.
namespace SetPrefAllowList {

// Every key it accepts, sorted.
QStringList keys();
// What to store under key when the text has the key's type: a flag ("true", "false", "yes",
// "no", "1", "0") as a Boolean, one of a choice's raw values as that text, a fraction between
// 0 and 1 as a number (the preferences read their keys strictly, so a flag stored as text
// would read as its default); nothing for any other key or text.
std::optional<QJsonValue> validated(const QString &key, const QString &value);

} // namespace SetPrefAllowList

} // namespace Pelk
