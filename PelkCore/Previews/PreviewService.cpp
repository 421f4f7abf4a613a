/*
 * Classifies a file from its URL and first bytes, then runs the producer for that class. generate
 * posts a call to the strand, where serve makes a Plan and either produces the preview there or,
 * for a video, hands the plan to the I/O pool; generateNow takes the same steps on the calling
 * thread. On the asynchronous path the result or the exception travels through one shared promise,
 * which must be finished exactly once. A file system error while reading becomes missing bytes, so
 * the text and hex producers work on empty input.
 */
#include "PreviewService.h"

#include "HexDumper.h"
#include "ImageMetadata.h"
#include "JSONPretty.h"
#include "MarkdownRenderer.h"
#include "PreviewClassifier.h"
#include "PreviewText.h"
#include "SyntaxHighlighter.h"
#include "VideoMetadata.h"
#include "YAMLPretty.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/WorkPool.h"
#include "Services/CoreServices.h"

#include <QPromise>

#include <functional>
#include <memory>

namespace Pelk {

namespace {

using Kind = PreviewClassifier::PreviewClass::Kind;

// What the strand decided about one file.
struct Plan
{
    QString path; // empty: not a local file, nothing is read
    // Holds no value when the path is empty or the read failed with FileSystemError. classify is
    // handed that difference, while videoPreview turns it into empty bytes.
    std::optional<QByteArray> head;
    PreviewClassifier::PreviewClass previewClass;
};

std::optional<QByteArray> readHead(const QString &path, qint64 maxBytes, const CancellationToken &token)
{
    if (path.isEmpty())
        return std::nullopt;
    // Only FileSystemError becomes a missing value; anything else thrown passes on to serve,
    // settle or the caller of generateNow.
    try {
        return FileOps::readHead(path, maxBytes, token);
    } catch (const FileSystemError &) {
        return std::nullopt;
    }
}

// Gives empty text when nothing could be read, and treats a negative maxBytes as 0. A file of
// exactly maxBytes bytes also counts as cut, which matters only if it really ends in half a
// character: that tail is then dropped.
QString readText(const QString &path, qint64 maxBytes, const CancellationToken &token)
{
    const qint64 limit = std::max<qint64>(0, maxBytes);
    const auto bytes = readHead(path, limit, token);
    token.throwIfCancelled(); // the producers that follow may be one long step (JSON)
    if (!bytes)
        return {};
    // A read that filled its limit may have stopped inside a character.
    return PreviewText::decode(*bytes, bytes->size() == limit);
}

Plan plan(const QUrl &url, const CancellationToken &token)
{
    Plan plan;
    // For any other URL the path stays empty, readHead returns at once, and classify has only the
    // URL to go by.
    if (url.isLocalFile())
        plan.path = FileNameCodec::localPath(url);
    plan.head = readHead(plan.path, PreviewClassifier::headBytes, token);
    plan.previewClass = PreviewClassifier::classify(url, plan.head);
    return plan;
}

PreviewKind videoPreview(const Plan &plan, const CancellationToken &token)
{
    // The token is tested again after extract, so a call cancelled in the meantime ends in an
    // exception and not in a result nobody wants.
    const VideoMetadata::Info info = VideoMetadata::extract(plan.path, plan.head.value_or(QByteArray()), token);
    token.throwIfCancelled();
    return PreviewKind::videoMetadata(info.duration, info.codec, info.dimensions);
}

// Every class but video, on the calling thread.
PreviewKind producePreview(const Plan &plan, qint64 maxBytes, const CancellationToken &token)
{
    token.throwIfCancelled();
    const auto &previewClass = plan.previewClass;
    switch (previewClass.kind) {
    case Kind::code: {
        const QString source = readText(plan.path, maxBytes, token);
        return PreviewKind::syntaxHighlightedCode(previewClass.language,
                                                  SyntaxHighlighter::highlight(source, previewClass.language, token));
    }
    case Kind::markdown:
        return PreviewKind::markdownRendered(MarkdownRenderer::render(readText(plan.path, maxBytes, token), token));
    case Kind::json:
        return PreviewKind::prettyJSON(JSONPretty::prettyPrint(readText(plan.path, maxBytes, token)));
    case Kind::yaml:
        return PreviewKind::prettyYAML(YAMLPretty::prettyPrint(readText(plan.path, maxBytes, token), token));
    case Kind::image:
        return PreviewKind::imageWithEXIF(std::nullopt, plan.path.isEmpty() ? QMap<QString, QString>()
                                                                             : ImageMetadata::extract(plan.path));
    // Reached only through generateNow: serve takes videos out before it calls producePreview.
    case Kind::video:
        return videoPreview(plan, token);
    case Kind::archive:
        return PreviewKind::archiveContents({});
    case Kind::text:
        return PreviewKind::plainText(readText(plan.path, maxBytes, token));
    case Kind::binary: {
        // Reads the file again from its start, apart from the head in the plan. With maxBytes at
        // 5,000,000 the clamp gives 65,536; a negative maxBytes gives 0.
        const auto bytes = readHead(plan.path, std::clamp<qint64>(maxBytes, 0, PreviewService::hexDumpBytes), token);
        return PreviewKind::hexDump(HexDumper::dump(bytes.value_or(QByteArray()), 16));
    }
    }
    return {};
}

using Promise = std::shared_ptr<QPromise<PreviewKind>>;

// Runs work and puts its outcome into a promise that is started and not yet finished. Catching
// everything carries the exception to whoever reads the future, and finish follows on both ways,
// since a waiting reader would otherwise never wake.
void settle(const Promise &promise, const std::function<PreviewKind()> &work)
{
    try {
        promise->addResult(work());
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
}

// One call's turn on the strand.
void serve(const Promise &promise, const QUrl &url, qint64 maxBytes, const CancellationToken &token)
{
    Plan decided;
    try {
        token.throwIfCancelled();
        decided = plan(url, token);
    } catch (...) {
        // Neither settle below runs after this return, so the promise has to be finished here.
        promise->setException(std::current_exception());
        promise->finish();
        return;
    }
    if (decided.previewClass.kind != Kind::video) {
        // settle returns before serve does, so its lambda may capture by reference. The pool job
        // further down can outlive serve and therefore owns its promise, plan and token.
        settle(promise, [&] { return producePreview(decided, maxBytes, token); });
        return;
    }
    // ffprobe may take its whole time limit: the strand serves the next call meanwhile.
    WorkPool::start(WorkPool::io(), [promise, decided = std::move(decided), token] {
        settle(promise, [&] { return videoPreview(decided, token); });
    });
}

} // namespace

PreviewService &PreviewService::shared()
{
    return CoreServices::current().previews();
}

PreviewService::PreviewService() : m_queue(QStringLiteral("pelk.previews")) {}

QFuture<PreviewKind> PreviewService::generate(const QUrl &url, qint64 maxBytes, const CancellationToken &token)
{
    auto promise = std::make_shared<QPromise<PreviewKind>>();
    QFuture<PreviewKind> future = promise->future();
    // Started before the task is posted, because the strand may add the result and finish at once.
    // The task holds its own url, limit and token, as generate can return before it runs.
    promise->start();
    m_queue.post([promise, url, maxBytes, token] { serve(promise, url, maxBytes, token); });
    return future;
}

PreviewKind PreviewService::generateNow(const QUrl &url, qint64 maxBytes, const CancellationToken &token)
{
    token.throwIfCancelled();
    return producePreview(plan(url, token), maxBytes, token);
}

} // namespace Pelk
