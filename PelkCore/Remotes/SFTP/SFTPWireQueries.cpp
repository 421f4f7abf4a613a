/*
 * Asks the server for one item or one folder by running ssh, and turns the outcome into entries or
 * errors. list() and stat() each hand a SFTPWire conversation to talk() as opening bytes and a
 * callback, and read its state once the run has ended. What the server said is looked at before
 * ssh's exit status, so a full answer counts even when ssh then ends badly. An empty optional
 * means that ssh succeeded without giving a usable answer.
 */
#include "SFTPWireQueries.h"

#include "SFTPAskpass.h"
#include "SFTPDriver.h"
#include "SFTPError.h"
#include "SFTPErrorClassifier.h"
#include "SFTPWire.h"

#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/RemotePath.h"

#include <QCoro/QCoroFuture>

namespace Pelk {

QCoro::Task<RemoteToolResult> SFTPWireQueries::talk(SFTPDriver *driver, QByteArray opening,
                                                    std::function<QByteArray(QByteArrayView, bool *)> answer,
                                                    CancellationToken token)
{
    driver->requireSafeAccount();
    QCoro::Task<std::optional<QString>> mastering = driver->ensureControlMaster(token);
    const std::optional<QString> socket = co_await std::move(mastering);
    // Stays in this coroutine's frame until the run is joined, so it outlives the request it is
    // added to; it is null when the run needs none.
    const std::unique_ptr<SFTPAskpass> askpass = SFTPAskpass::forRun(driver->credentials().password, driver->askpassAccount());
    RemoteToolRequest request;
    request.tool = driver->sshPath();
    request.arguments = driver->subsystemArguments(socket, bool(askpass));
    request.standardInput = std::move(opening);
    request.converse = std::move(answer);
    request.setTimeoutSeconds(driver->config().metadataTimeout);
    request.token = std::move(token);
    if (askpass)
        askpass->addTo(request);
    // The run blocks until ssh ends, so it goes to the I/O pool, and the job owns the request.
    QFuture<RemoteToolResult> running = WorkPool::run(WorkPool::io(), [request = std::move(request)] {
        return RemoteToolRunner::runOrThrow<SFTPError>(request);
    });
    RemoteToolResult ran = co_await WorkPool::joining(running);
    co_return ran;
}

QCoro::Task<std::optional<QList<RemoteEntry>>> SFTPWireQueries::list(SFTPDriver *driver, QString path,
                                                                     CancellationToken token)
{
    // Shared between this coroutine and the callback that the pool's job calls; it is read here
    // only after the run has ended, so it needs no lock.
    auto listing = std::make_shared<SFTPWire::Listing>(path);
    // Named first: the conversation may wait for the connection before it takes them (GCC 12).
    QByteArray opening = listing->start();
    std::function<QByteArray(QByteArrayView, bool *)> answer = [listing](QByteArrayView output, bool *done) {
        return listing->answer(output, done);
    };
    QCoro::Task<RemoteToolResult> talking = talk(driver, std::move(opening), std::move(answer), std::move(token));
    const RemoteToolResult ran = co_await std::move(talking);
    // A listing cut off at the limit is neither complete nor refused, so without this check it
    // would pass for a failed run or an empty optional.
    if (listing->passedLimit())
        throw RemoteListingLimitError();
    if (listing->isComplete())
        co_return std::optional<QList<RemoteEntry>>(listing->entries());
    if (const std::optional<SFTPWire::Status> &refused = listing->refusal())
        throw SFTPErrorClassifier::refusal(*refused, path, driver->credentials());
    // Only a conversation that ended without a word from the server gets here, so the error is
    // told from ssh's own output and status.
    if (!ran.succeeded()) {
        const RemoteProcessResult failed{ran.outputText(), ran.errorText(), qint32(ran.status())};
        throw SFTPErrorClassifier::ofRun(failed, RemoteToolRunner::commandText(driver->sshPath(), driver->subsystemArguments(driver->controlSocketPath())),
                         driver->credentials());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemoteEntry>> SFTPWireQueries::stat(SFTPDriver *driver, QString path)
{
    auto query = std::make_shared<SFTPWire::StatQuery>(path);
    QByteArray opening = query->start();
    std::function<QByteArray(QByteArrayView, bool *)> answering = [query](QByteArrayView output, bool *done) {
        return query->answer(output, done);
    };
    QCoro::Task<RemoteToolResult> talking = talk(driver, std::move(opening), std::move(answering));
    const RemoteToolResult ran = co_await std::move(talking);
    const SFTPWire::StatAnswer &answer = query->result();
    if (answer.attributes) {
        // A STAT answer carries no name, so entryOf() gets an empty one, and the path and name it
        // builds are replaced below: "/srv/data" gives the name "data".
        RemoteEntry entry = SFTPWire::entryOf(RemotePath::parent(path), QByteArrayView(), *answer.attributes);
        entry.path = path;
        entry.name = RemotePath::withoutTrailingSlashes(path).section(QLatin1Char('/'), -1);
        // A server may leave the size out: a download then knows of none, rather than of 0.
        if (!answer.attributes->size)
            entry.size = -1;
        co_return entry;
    }
    if (answer.status)
        throw SFTPErrorClassifier::refusal(*answer.status, path, driver->credentials());
    if (!ran.succeeded()) {
        const RemoteProcessResult failed{ran.outputText(), ran.errorText(), qint32(ran.status())};
        throw SFTPErrorClassifier::ofRun(failed, RemoteToolRunner::commandText(driver->sshPath(), driver->subsystemArguments(driver->controlSocketPath())),
                         driver->credentials());
    }
    // ssh ended well, but its output was broken or stopped before an answer.
    co_return std::nullopt;
}

} // namespace Pelk
