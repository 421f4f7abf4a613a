/*
 * Stores, reads and removes secrets in the desktop's keyring through QtKeychain jobs awaited in
 * coroutines. Each operation builds a job it owns, waits in finish() and only then reads the job's
 * error and data, so the job has to live until the coroutine is done with it. Errors become
 * KeychainError, with a sentence meant for the user. A missing entry is not an error: reading
 * gives nothing and removing succeeds.
 */
#include "KeychainStore.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QStringDecoder>
#include <QStringEncoder>

#include <qt6keychain/keychain.h>

#include <memory>

namespace Pelk {

namespace {

// Runs one job to its end; the coroutine waits without a nested event loop. The job's
// finished signal is connected before it starts, so an early answer is never missed.
QCoro::Task<> finish(QKeychain::Job *job)
{
    // Shared by this coroutine and the connected lambda, so the promise lives until the later of
    // the two lets go.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QObject::connect(job, &QKeychain::Job::finished, job, [promise] { promise->finish(); });
    // The callers hold the job in a unique_ptr and read its result after this returns; a job
    // deleting itself would be freed twice.
    job->setAutoDelete(false);
    // Without a keyring the job must fail, not fall back to keeping the secret in unencrypted
    // settings.
    job->setInsecureFallback(false);
    job->start();
    // Ends normally for a failed job too: the caller has to look at job->error().
    co_await WorkPool::joining(done);
}

KeychainError failure(const QKeychain::Job &job)
{
    return KeychainError::osStatus(int(job.error()), job.errorString());
}

} // namespace

KeychainError::KeychainError(Kind kind, int status, QString message)
    : PelkError(std::move(message)), m_kind(kind), m_status(status)
{
}

namespace {

// The Secret Service's own reason as the end of a sentence.
QString asSentenceEnd(QString text)
{
    // Trimmed first, so that text of blanks alone also counts as no reason. "Denied" becomes
    // "Denied.", while text ending in a mark of its own is kept.
    text = text.trimmed();
    if (text.isEmpty())
        return QStringLiteral("it gave no reason.");
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

bool mentions(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// The first case that fits wins. AccessDenied counts as locked only when the text says so as well;
// without that word it falls through, at the last to the general refusal.
KeychainError KeychainError::osStatus(int status, const QString &systemText)
{
    // What qtkeychain and libsecret say is for developers ("The name org.freedesktop.secrets
    // was not provided by any .service files"); the sentence says what happened and what to do.
    if (status == int(QKeychain::AccessDenied) && mentions(systemText, {"locked"}))
        return KeychainError(Kind::locked, status, QStringLiteral("The keyring is locked."));
    // Here either the text or the status is enough, so a missing service is recognised even under
    // another error code.
    if (mentions(systemText, {"org.freedesktop.secrets was not provided", "ServiceUnknown", "autolaunch D-Bus",
                              "Unknown error", "No backend", "connect to socket", "Could not connect", "NoServer"})
        || status == int(QKeychain::NoBackendAvailable))
        return KeychainError(Kind::unavailable, status,
                             QStringLiteral("No keyring is running in this session: start the desktop’s keyring "
                                            "(a Secret Service such as GNOME Keyring) and try again."));
    // Shares its kind with the general refusal below, so code that looks only at the kind cannot
    // tell them apart; the sentence can.
    if (mentions(systemText, {"does not exist at path"}))
        return KeychainError(Kind::osStatus, status,
                             QStringLiteral("The keyring has no collection to keep secrets in: create or unlock the "
                                            "default keyring in the desktop’s keyring manager and try again."));
    return KeychainError(Kind::osStatus, status, QStringLiteral("The keyring refused: ") + asSentenceEnd(systemText));
}

// Same kind, status and sentence as osStatus() gives for a locked keyring, so a handler need not
// know which of them made it.
KeychainError KeychainError::locked()
{
    return KeychainError(Kind::locked, int(QKeychain::AccessDenied), QStringLiteral("The keyring is locked."));
}

KeychainError KeychainError::encoding()
{
    return KeychainError(Kind::encoding, 0, QStringLiteral("Failed to encode secret as UTF-8."));
}

std::optional<QByteArray> KeychainStore::encode(const QString &secret)
{
    // Stateless makes a high surrogate at the very end an error at once; otherwise the encoder
    // would hold it back, waiting for its other half.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(secret);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

QCoro::Task<> KeychainStore::set(QString secret, QString account) const
{
    // Only the check matters here, as the job is given the text itself. It comes before any job is
    // made, so a secret with a lone surrogate changes nothing in the keyring.
    if (!encode(secret))
        throw KeychainError::encoding();
    QCoro::Task<> writing = write(m_service, std::move(account), std::move(secret));
    co_await std::move(writing);
}

QCoro::Task<std::optional<QString>> KeychainStore::get(QString account) const
{
    QCoro::Task<std::optional<QString>> reading = read(m_service, std::move(account));
    std::optional<QString> secret = co_await std::move(reading);
    co_return secret;
}

QCoro::Task<> KeychainStore::remove(QString account) const
{
    const std::unique_ptr<QKeychain::DeletePasswordJob> job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(account);
    QCoro::Task<> running = finish(job.get());
    co_await std::move(running);
    // An entry already gone is what the caller wanted, so removing twice is no failure.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure(*job);
}

// Stored as text (the Secret Service's "plaintext" items), so other tools read it as written.
QCoro::Task<> KeychainStore::write(QString service, QString account, QString secret)
{
    const std::unique_ptr<QKeychain::WritePasswordJob> job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setKey(account);
    job->setTextData(secret);
    QCoro::Task<> running = finish(job.get());
    co_await std::move(running);
    if (job->error() != QKeychain::NoError)
        throw failure(*job);
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString service, QString account)
{
    const std::unique_ptr<QKeychain::ReadPasswordJob> job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    job->setKey(account);
    QCoro::Task<> running = finish(job.get());
    co_await std::move(running);
    // Has to come before the general test, which would throw for an account that has no secret
    // yet.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failure(*job);
    // The raw bytes are decoded here so that invalid UTF-8 is noticed; it gives nothing, which the
    // caller cannot tell from a missing entry.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString secret = decoder.decode(job->binaryData());
    if (decoder.hasError())
        co_return std::nullopt;
    co_return secret;
}

} // namespace Pelk
