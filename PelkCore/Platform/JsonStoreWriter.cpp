#include "JsonStoreWriter.h"

#include "PelkError.h"
#include "SerialQueue.h"

#include <QFileInfo>

#include <exception>
#include <mutex>

namespace Pelk {

struct JsonStoreWriter::State
{
    State(const QString &path, Category category, qint64 maxBytes) : file(path, maxBytes), category(category) {}

    // Held while the file is read or written: a load never sees a half-made state.
    std::mutex fileMutex;
    JsonStoreFile file;
    const Category category;
    std::function<void(const QString &reason)> failureNotice; // set before the first write

    // The newest value not yet taken by a write; writeQueued says a write is on the queue that
    // will take it.
    std::mutex pendingMutex;
    std::optional<std::pair<QJsonValue, JsonWriteOptions>> pending;
    bool writeQueued = false;
};

JsonStoreWriter::JsonStoreWriter(QString path, Category category, QThreadPool *pool, qint64 maxBytes)
    : m_path(std::move(path)),
      m_state(std::make_shared<State>(m_path, category, maxBytes)),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("pelk.store.") + QFileInfo(m_path).fileName(), pool))
{
}

JsonStoreWriter::~JsonStoreWriter()
{
    flush();
}

std::optional<QJsonDocument> JsonStoreWriter::load()
{
    std::lock_guard lock(m_state->fileMutex);
    return m_state->file.load();
}

JsonStoreFile::State JsonStoreWriter::state()
{
    std::lock_guard lock(m_state->fileMutex);
    return m_state->file.state();
}

void JsonStoreWriter::markUnusable()
{
    std::lock_guard lock(m_state->fileMutex);
    m_state->file.markUnusable();
}

void JsonStoreWriter::setFailureNotice(std::function<void(const QString &reason)> notice)
{
    m_state->failureNotice = std::move(notice);
}

void JsonStoreWriter::saveLater(const QJsonValue &value, const JsonWriteOptions &options)
{
    bool post = false;
    {
        std::lock_guard lock(m_state->pendingMutex);
        m_state->pending.emplace(value, options);
        post = !m_state->writeQueued;
        m_state->writeQueued = true;
    }
    if (post)
        m_queue->post([state = m_state] { writePending(state); });
}

QFuture<void> JsonStoreWriter::save(const QJsonValue &value, const JsonWriteOptions &options)
{
    return m_queue->run([state = m_state, value, options] {
        std::lock_guard lock(state->fileMutex);
        state->file.save(value, options);
    });
}

// Removal travels as an undefined value: no value a store saves is undefined.
void JsonStoreWriter::removeLater()
{
    saveLater(QJsonValue(QJsonValue::Undefined));
}

// Takes the newest value when it runs, not when it was posted: writes run one at a time on the
// queue, so the file only ever moves forward.
void JsonStoreWriter::writePending(const std::shared_ptr<State> &state)
{
    std::optional<std::pair<QJsonValue, JsonWriteOptions>> value;
    {
        std::lock_guard lock(state->pendingMutex);
        value.swap(state->pending);
        state->writeQueued = false;
    }
    if (!value)
        return;
    std::lock_guard lock(state->fileMutex);
    QString failure;
    try {
        if (value->first.isUndefined())
            state->file.remove();
        else
            state->file.save(value->first, value->second);
        return;
    } catch (const PelkError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    qCWarning(state->category, "%s not saved: %s", qUtf8Printable(state->file.path()), qUtf8Printable(failure));
    if (state->failureNotice)
        state->failureNotice(failure);
}

void JsonStoreWriter::flush()
{
    WorkPool::waitFor(m_queue->run([] {}));
}

} // namespace Pelk
