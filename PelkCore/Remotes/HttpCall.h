#pragma once

#include "HttpExchange.h"
#include "RemoteStallError.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <exception>
#include <optional>

namespace Pelk {

class HttpDownloadSink;

// One request in flight: the watch of its progress over the stall window, the poll of its
// cancellation tokens, and the pump that moves a download body to its file.
class HttpCall
{
public:
    // Every body is read from the reply in pieces of this size at most, and the reply holds no
    // more before it is read (see HttpExchange.cpp's limitReadBuffer).
    static constexpr qint64 readBufferBytes = 1 << 20;
    // How often the call looks at its cancellation tokens and at what the disk has taken.
    static constexpr int pollIntervalMs = 100;

    // callerReads: the caller takes the body from the reply itself (a streamed exchange); the
    // call then only keeps time, polls for cancellation and limits what the reply holds.
    HttpCall(const HttpRequest &request, QNetworkReply *reply, HttpDownloadSink *sink, bool callerReads = false);

    // Whether the reply still holds body bytes that belong in the download file.
    bool hasMoreForTheFile() const;

    // Moves what has arrived to its place: a 2xx download body to the file (while the disk keeps
    // up), a streamed body to its consumer, any other body to memory, each within its limit.
    void pump();

    // The rest of the body, now that the reply has finished.
    void drainToMemory();

    void stop();

    // Why the request got no usable answer; null when it did.
    std::exception_ptr failure() const;

    HttpResponse response();

private:
    bool isCoded() const;

    // A successful answer in a coding nobody asked for is refused as its head arrives, before
    // any of it is kept: every request asks for the bytes as stored (Accept-Encoding: identity)
    // unless its caller named a coding itself, and Qt decodes nothing it did not ask for
    // itself, so such a body is not the file or the document, however whole it is.
    void refuseUnaskedCoding();

    // Whether the body ended before the length its answer gave: a connection closed mid-body is
    // not always reported by Qt, and a short file must never take the place of a whole one. The
    // length is of the bytes as they came, a coded body's too (Qt decodes none here), and a
    // HEAD answer has no body.
    bool endedShort(int status) const;

    // Whether a download body that gave no length of its own (ended by the server closing the
    // connection, which Qt takes for its end) stopped short of the size announced for the file.
    bool endedShortOfAnnounced() const;

    // Everything moved so far, either way: bytes sent, bytes received and bytes taken from the
    // reply (a body waiting for the disk still moves while the reply's buffer empties).
    qint64 moved() const { return m_sent + m_received + m_taken; }

    // Too little moved over the stall window: a transfer that makes no progress ends.
    void notePace();

    // What a transfer that stopped moving was doing: sending its body, or receiving a file.
    std::optional<RemoteStallError> stallOf() const;

    // The body in memory, refused past `limit`.
    void keep(qint64 limit);

    // The body to its consumer, refused past the limit or when the consumer gives up.
    void stream();

    void refuse(qint64 limit);

    // The reply is ended from the event loop, never from inside one of its own signals or this
    // call's timers: its `finished` resumes the request's coroutine at once, which ends this
    // call (and with it the object whose signal Qt is still delivering).
    void abortLater();

    void poll();

    const HttpRequest &m_request;
    QNetworkReply *m_reply;
    HttpDownloadSink *m_sink;
    bool m_callerReads;
    QObject m_guard; // every connection ends with it
    RemoteProgressWindow m_progress;
    QElapsedTimer m_clock;
    QTimer m_pace; // notes what moved, for m_progress
    qint64 m_sent = 0;     // of the request's body, as Qt reports it
    qint64 m_received = 0; // of the answer, as Qt reports it
    qint64 m_taken = 0;    // of the answer, taken from the reply here
    QTimer m_deadline; // the whole answer's
    QTimer m_poll;
    bool m_timedOut = false;
    std::optional<RemoteStallError> m_stalled; // a transfer that stopped moving
    bool m_uploading = false; // a PUT of a body
    bool m_bodySent = false;
    bool m_cancelled = false;
    QByteArray m_memoryBody;
    qint64 m_written = 0;
    qint64 m_streamed = 0;
    qint64 m_tooLarge = 0; // the limit the body passed
    bool m_pastAnnounced = false; // a download body, past the size announced for it
    bool m_refused = false;
    bool m_unaskedCoding = false; // a successful answer in a coding nobody asked for
    std::exception_ptr m_consumerFailure;
};

} // namespace Pelk
