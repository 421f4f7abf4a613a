/*
 * Keeps each provider's tokens as JSON text in the keyring, with no copy held here. Writing and
 * removing turn a keyring failure into OAuthTokenStoreError, while reading turns a failure into no
 * tokens, so its caller cannot tell that from a missing item.
 */
#include "OAuthTokenStore.h"

#include "Platform/KeychainStore.h"
#include "Platform/Logging.h"

namespace Pelk::OAuthTokenStore {

namespace {

OAuthTokenStoreError storeError(const KeychainError &error)
{
    return OAuthTokenStoreError(error.status(), error.message());
}

} // namespace

QCoro::Task<> set(OAuthTokens tokens, QString provider)
{
    const KeychainStore store(service);
    try {
        QCoro::Task<> writing = store.set(QString::fromUtf8(tokens.toJson()), std::move(provider));
        co_await std::move(writing);
    } catch (const KeychainError &error) {
        // Only the keyring's failure changes type; other exceptions pass through unchanged.
        throw storeError(error);
    }
}

QCoro::Task<std::optional<OAuthTokens>> get(QString provider)
{
    try {
        // Created inside the try, so even a failure here ends as no tokens.
        const KeychainStore store(service);
        QCoro::Task<std::optional<QString>> reading = store.get(std::move(provider));
        const std::optional<QString> json = co_await std::move(reading);
        if (!json)
            co_return std::nullopt;
        // A throw while reading the JSON lands in the handler below too.
        co_return OAuthTokens::fromJson(json->toUtf8());
    } catch (...) {
        qCInfo(lcRemotes) << "a provider's stored tokens unread, none are used:" << droppedFailure();
        co_return std::nullopt;
    }
}

QCoro::Task<> remove(QString provider)
{
    const KeychainStore store(service);
    try {
        QCoro::Task<> removing = store.remove(std::move(provider));
        co_await std::move(removing);
    } catch (const KeychainError &error) {
        throw storeError(error);
    }
}

} // namespace Pelk::OAuthTokenStore
