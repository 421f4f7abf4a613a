/*
 * Swaps Qt's message handler for one that appends to a list shared by the whole process, with a
 * mutex around each access to it.
 */
#include "LogCapture.h"

#include <QMutex>

#include <algorithm>

namespace PelkTest {

namespace {

QMutex s_mutex;
QStringList s_messages;

void take(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QMutexLocker lock(&s_mutex);
    s_messages << message;
}

} // namespace

LogCapture::LogCapture()
{
    {
        // Emptied before the handler goes in, so that messages from an earlier capture are not
        // counted.
        const QMutexLocker lock(&s_mutex);
        s_messages.clear();
    }
    m_previous = qInstallMessageHandler(take);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::messages() const
{
    const QMutexLocker lock(&s_mutex);
    return s_messages;
}

qsizetype LogCapture::longest() const
{
    const QMutexLocker lock(&s_mutex);
    qsizetype most = 0;
    for (const QString &message : std::as_const(s_messages))
        most = std::max(most, message.size());
    return most;
}

} // namespace PelkTest
