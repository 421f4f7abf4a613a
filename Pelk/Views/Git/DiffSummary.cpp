/*
 * Streams a summary of a diff and keeps what a view needs to show it: the text so far, a loading
 * flag and an error. Each step that alters them emits changed(), and the view reads the state
 * again.
 */
#include "DiffSummary.h"

#include "AI/AISummariser.h"
#include "Models/AI/AIPreferences.h"
#include "Platform/GraphemeText.h"

#include <QPointer>

namespace Pelk {

DiffSummary::DiffSummary(AIPreferences &ai, QObject *parent)
    : QObject(parent)
    , m_ai(ai)
{
}

void DiffSummary::dismissText()
{
    m_summary.reset();
    Q_EMIT changed();
}

void DiffSummary::dismissError()
{
    m_error.reset();
    Q_EMIT changed();
}

QString DiffSummary::input(QByteArrayView raw)
{
    GraphemeText::Prefix shown = GraphemeText::firstOfUtf8(raw, characterCap);
    return shown.cut ? shown.text + QStringLiteral("\n…[truncated]") : shown.text;
}

QCoro::Task<> DiffSummary::run(QByteArray raw)
{
    // The object can be destroyed while the coroutine waits, so this is checked after each wait
    // before a member is touched.
    QPointer<DiffSummary> self(this);
    const std::shared_ptr<AISummariser> summariser = m_ai.summariser();
    if (!summariser) {
        m_error = QStringLiteral("AI provider not configured.");
        Q_EMIT changed();
        co_return;
    }
    m_summary = QString(QLatin1String(""));
    m_error.reset();
    m_loading = true;
    Q_EMIT changed();
    AITextStream stream = summariser->streamSummariseDiff(input(raw));
    std::optional<QString> failure;
    for (;;) {
        QCoro::Task<std::optional<AITextEvent>> next = stream.next();
        std::optional<AITextEvent> event = co_await next;
        if (!self)
            co_return; // dropping the stream tells the provider to stop
        if (!event)
            break;
        if (event->isFailure()) {
            failure = event->errorMessage();
            break;
        }
        // The text may be dismissed while pieces still arrive; the next piece then starts a new
        // one.
        if (!m_summary)
            m_summary = QString(QLatin1String(""));
        m_summary->append(event->value.value_or(QString()));
    }
    if (failure) {
        m_summary.reset(); // what arrived before the failure is dropped
        // Text and error exclude each other at the end of a run: a failure, or a stream that
        // leaves no text, ends with the error alone.
        m_error = *failure;
    } else if (!m_summary || m_summary->isEmpty()) {
        m_summary.reset();
        m_error = QStringLiteral("Provider returned no content.");
    }
    m_loading = false;
    Q_EMIT changed();
}

} // namespace Pelk
