#pragma once

#include "AI/AISummariser.h"
#include "Platform/BlockingWait.h"

#include <QStringList>

#include <optional>

namespace PelkTest {

// Everything a stream delivered: its values in order, then the failure that ended it, if any.
template<typename T>
struct StreamRead
{
    QList<T> values;
    std::optional<QString> error;
};

template<typename T>
QCoro::Task<StreamRead<T>> readStream(Pelk::AsyncStream<Pelk::AIStreamEvent<T>> stream)
{
    StreamRead<T> read;
    while (auto event = co_await stream.next()) {
        if (event->isFailure())
            read.error = event->errorMessage();
        else
            read.values.append(*event->value);
    }
    co_return read;
}

// The sentence a task failed with; "(no failure)" when it succeeded.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        Pelk::blockingWait(std::move(task));
    } catch (const Pelk::PelkError &error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace PelkTest
