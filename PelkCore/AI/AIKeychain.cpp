/*
 * Maps each provider kind to one keyring item and awaits a single store job per operation. Reading
 * turns every failure into an empty key, while storing and removing let failures reach the caller.
 */
#include "AIKeychain.h"

#include "Platform/KeychainStore.h"
#include "Platform/Logging.h"

namespace Pelk::AIKeychain {

QCoro::Task<QString> get(AIProviderKind kind)
{
    try {
        const KeychainStore store(service);
        QCoro::Task<std::optional<QString>> reading = store.get(rawValue(kind));
        const std::optional<QString> key = co_await std::move(reading);
        co_return key.value_or(QString());
    } catch (...) {
        qCInfo(lcAI) << "the provider's key unread, none is used:" << droppedFailure();
        co_return QString();
    }
}

QCoro::Task<> set(QString key, AIProviderKind kind)
{
    // An empty key is never written as an item, so having no key has a single form in the keyring:
    // no item.
    if (key.isEmpty()) {
        QCoro::Task<> removing = remove(kind);
        co_await std::move(removing);
        co_return;
    }
    const KeychainStore store(service);
    QCoro::Task<> writing = store.set(std::move(key), rawValue(kind));
    co_await std::move(writing);
}

QCoro::Task<> remove(AIProviderKind kind)
{
    const KeychainStore store(service);
    QCoro::Task<> removing = store.remove(rawValue(kind));
    co_await std::move(removing);
}

} // namespace Pelk::AIKeychain
