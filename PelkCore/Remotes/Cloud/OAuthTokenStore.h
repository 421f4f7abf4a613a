#pragma once

#include "OAuthTokens.h"

#include "Platform/PelkError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace Pelk {

// A keyring failure of the token store: qtkeychain's error code and its own text, in the
// store's domain. The text never holds a token.
class OAuthTokenStoreError : public PelkError
{
public:
    OAuthTokenStoreError(int code, QString message) : PelkError(std::move(message)), m_code(code) {}

    static QString domain() { return QStringLiteral("Pelk.OAuthTokenStore"); }
    int code() const { return m_code; }

private:
    int m_code;
};

// One token set per cloud provider in the keyring (service "dev.pelk.cloud-drives", account the
// provider key verbatim, the tokens' compact JSON as the secret), so tokens never reach a
// plain file. Stateless: every call is one keychain job (KeychainStore), awaited.
namespace OAuthTokenStore {

inline const QString service = QStringLiteral("dev.pelk.cloud-drives");

// Stores the tokens, replacing the provider's item. Throws OAuthTokenStoreError.
QCoro::Task<> set(OAuthTokens tokens, QString provider);
// The provider's tokens; none when the item is missing, unreadable (a locked keyring reads as
// missing) or not token JSON. Never throws.
QCoro::Task<std::optional<OAuthTokens>> get(QString provider);
// Removes the provider's item; a missing item is success. Throws OAuthTokenStoreError.
QCoro::Task<> remove(QString provider);

} // namespace OAuthTokenStore

} // namespace Pelk
