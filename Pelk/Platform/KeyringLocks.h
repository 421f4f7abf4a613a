#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace Pelk {

// What qtkeychain cannot tell: whether an item it reads as missing is there but locked away.
// The Secret Service finds items by their attributes in locked collections too (SearchItems
// answers them apart), so a locked keyring is never taken for an empty one.
namespace KeyringLocks {

// Whether the session's Secret Service holds a locked item that KeychainStore(service) keeps
// under `account`. False when there is none, or no Secret Service to ask.
QCoro::Task<bool> lockedItemExists(QString service, QString account);

} // namespace KeyringLocks

} // namespace Pelk
