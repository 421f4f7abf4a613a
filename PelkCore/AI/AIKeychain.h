#pragma once

#include "AISummariser.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace Pelk {

// The AI keys in the keyring: one item per provider kind, service "dev.pelk.ai", account the
// kind's raw value, so no key is ever written to the settings or a file. Stateless: every
// call is one keychain job (KeychainStore), awaited.
namespace AIKeychain {

inline const QString service = QStringLiteral("dev.pelk.ai");

// The kind's key; empty when there is none or the keyring cannot say (absent, locked).
QCoro::Task<QString> get(AIProviderKind kind);
// Stores the kind's key; an empty key removes the item. Throws KeychainError.
QCoro::Task<> set(QString key, AIProviderKind kind);
// Removes the kind's item; a missing item is success. Throws KeychainError.
QCoro::Task<> remove(AIProviderKind kind);

} // namespace AIKeychain

} // namespace Pelk
