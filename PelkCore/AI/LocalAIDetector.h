#pragma once

#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QHashFunctions>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// Finds the models of a local Ollama server ("/api/tags") and a local llama.cpp server
// ("/v1/models"): both are asked at once, each with a short time limit, and an absent or
// misbehaving server simply contributes nothing. It never fails. No state; any thread with an
// event loop (the probes go through sendHttp on the calling thread).
namespace LocalAIDetector {

enum class Runtime { ollama, llamaCpp };

QString rawValue(Runtime runtime);                             // "ollama", "llamaCpp"
std::optional<Runtime> runtimeFromRawValue(const QString &raw); // exactly one of those two
QString displayName(Runtime runtime);                          // "Ollama", "llama.cpp"

struct DetectedModel
{
    QUrl endpoint;   // the server's base URL, not the listing's
    QString modelID; // as the server lists it
    QString label;   // "Ollama · id", "llama.cpp · id": shown as plain text
    Runtime runtime = Runtime::ollama;

    friend bool operator==(const DetectedModel &, const DetectedModel &) = default;
};
size_t qHash(const DetectedModel &model, size_t seed = 0);

inline const QUrl defaultOllamaBase{QStringLiteral("http://127.0.0.1:11434")};
inline const QUrl defaultLlamaCppBase{QStringLiteral("http://127.0.0.1:8080")};
inline constexpr int defaultTimeoutMs = 200;
// The most of one listing that is read: a server that sends more contributes nothing.
inline constexpr qint64 listingLimitBytes = qint64(1) << 20;

// Both servers' models: llama.cpp's first, then Ollama's, each ordered by identifier ignoring
// case (stable). Each probe ends within about timeoutMs; cancel ends both at once. session:
// the calling thread's (a request of its own when none).
QCoro::Task<QList<DetectedModel>> detect(QUrl ollamaBase = defaultOllamaBase, QUrl llamaCppBase = defaultLlamaCppBase,
                                         int timeoutMs = defaultTimeoutMs, QNetworkAccessManager *session = nullptr,
                                         CancellationToken cancel = {});

// One server's models in its order, or none on any failure.
QCoro::Task<QList<DetectedModel>> probeOllama(QUrl base, int timeoutMs, QNetworkAccessManager *session,
                                              CancellationToken cancel = {});
QCoro::Task<QList<DetectedModel>> probeLlamaCpp(QUrl base, int timeoutMs, QNetworkAccessManager *session,
                                                CancellationToken cancel = {});

// The models of a listing body. A body of another shape gives none; throws AIError only when
// the body is not JSON.
QList<DetectedModel> parseOllamaTagsResponse(const QByteArray &body, const QUrl &base);
QList<DetectedModel> parseLlamaCppModelsResponse(const QByteArray &body, const QUrl &base);

} // namespace LocalAIDetector

} // namespace Pelk
