#pragma once

#include "PreviewKind.h"

#include "Platform/CancellationToken.h"
#include "Platform/SerialQueue.h"

#include <QFuture>
#include <QUrl>

namespace Pelk {

// The one source of previews: turns a local file into a PreviewKind. An actor: calls run one at
// a time, in order, on the "pelk.previews" strand; a video's ffprobe runs on the I/O pool, so
// the strand goes on with the next call meanwhile. Files are a stranger's: only regular files
// are read, opened without blocking, and never more than the limits below.
class PreviewService
{
public:
    // What the preview panel and the inspector pass: five million bytes.
    static constexpr qint64 defaultMaxBytes = 5'000'000;
    // Bytes a hex dump shows at most (4,096 lines of 16).
    static constexpr qint64 hexDumpBytes = 65'536;

    static PreviewService &shared();

    PreviewService();
    PreviewService(const PreviewService &) = delete;
    PreviewService &operator=(const PreviewService &) = delete;

    // The preview of the file at url. maxBytes: the most bytes read as text (and, up to
    // hexDumpBytes, as bytes for a hex dump); images and videos are read by their readers.
    // Never fails on the file's account: what can't be opened or read gives the fallback of its
    // class (code: one empty line; a hex dump: ""). Fails with CancelledError once the token has
    // fired: a call whose caller has gone is dropped before it starts, and a running one stops
    // between its steps and lines.
    QFuture<PreviewKind> generate(const QUrl &url, qint64 maxBytes, const CancellationToken &token = {});

    // The same on the calling thread, the video step included (tools, tests).
    static PreviewKind generateNow(const QUrl &url, qint64 maxBytes, const CancellationToken &token = {});

private:
    SerialQueue m_queue;
};

} // namespace Pelk
