#pragma once

#include "Search/SearchStream.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>

namespace Pelk {

// What the search sheet has collected of its latest search: the hits in arrival order, each
// URL once, at most resultCap of them, and whether a search is still collecting. A new run
// replaces the running one at once (its stream is stopped and whatever it still delivers is
// dropped). Main thread only.
class SearchCollector : public QObject
{
    Q_OBJECT
public:
    static constexpr int resultCap = 501;
    // Where streams come from; by default the shared search engine, leaving out what the
    // search exclusions of the preferences name.
    using StreamSource = std::function<SearchStream(const SearchQuery &)>;

    explicit SearchCollector(QObject *parent = nullptr);
    ~SearchCollector() override;

    void setStreamSource(StreamSource source) { m_source = std::move(source); }

    const QList<SearchResult> &results() const { return m_results; }
    bool isRunning() const { return m_running; }

    // Empties the results and collects the query's hits until its stream ends or the cap.
    void run(const SearchQuery &query);
    // Stops collecting without touching what was collected (the sheet is going away).
    void cancel();

Q_SIGNALS:
    void resultsReset();
    void resultsAppended(qsizetype first, qsizetype count);
    void runningChanged(bool running);

private:
    QCoro::Task<> collect(SearchStream stream, quint64 generation);
    void setRunning(bool running);
    // Appends the new hits of one batch; true once the cap is reached.
    bool take(const QList<SearchResult> &batch);

    StreamSource m_source;
    QList<SearchResult> m_results;
    QSet<QUrl> m_seen;
    bool m_running = false;
    quint64 m_generation = 0;
    CancellationSource m_current;
};

} // namespace Pelk
