#include "SearchCollector.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Search/SearchEngine.h"

#include <QPointer>

namespace Pelk {

SearchCollector::SearchCollector(QObject *parent)
    : QObject(parent), m_source([](const SearchQuery &query) {
        // The exclusions as the settings hold them when this search starts.
        const SearchExclusions excluded = SearchExclusions::parse(PreferencesStore::shared().searchExcludePatterns());
        return SearchEngine::shared().run(query, excluded);
    })
{
}

SearchCollector::~SearchCollector()
{
    m_current.cancel();
}

void SearchCollector::run(const SearchQuery &query)
{
    m_current.cancel();
    const quint64 generation = ++m_generation;
    m_results.clear();
    m_seen.clear();
    Q_EMIT resultsReset();
    setRunning(true);
    SearchStream stream = m_source(query);
    m_current = stream.canceller();
    collect(std::move(stream), generation);
}

void SearchCollector::cancel()
{
    ++m_generation;
    m_current.cancel();
}

void SearchCollector::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

bool SearchCollector::take(const QList<SearchResult> &batch)
{
    const qsizetype first = m_results.size();
    bool full = false;
    for (const SearchResult &result : batch) {
        // An index may deliver a hit again; a list shows each file once.
        if (m_seen.contains(result.url))
            continue;
        m_seen.insert(result.url);
        m_results.push_back(result);
        if (m_results.size() >= resultCap) {
            full = true;
            break;
        }
    }
    if (m_results.size() > first)
        Q_EMIT resultsAppended(first, m_results.size() - first);
    return full;
}

// The stream is this coroutine's own: leaving it (the end, the cap, or a newer run) drops the
// stream, which stops the search behind it.
QCoro::Task<> SearchCollector::collect(SearchStream stream, quint64 generation)
{
    QPointer<SearchCollector> self(this);
    for (;;) {
        QCoro::Task<std::optional<QList<SearchResult>>> next = stream.next();
        std::optional<QList<SearchResult>> batch = co_await next;
        if (!self || generation != self->m_generation)
            co_return; // replaced or cancelled: nothing more is appended, the state is the newer run's
        if (!batch || self->take(*batch))
            break;
    }
    self->setRunning(false);
}

} // namespace Pelk
