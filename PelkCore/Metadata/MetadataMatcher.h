#pragma once

#include "MetadataQuery.h"

#include "Platform/CancellationToken.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace Pelk {

// The tests every backend applies to a candidate, the time limit and the gathered result.
class MetadataMatcher
{
public:
    MetadataMatcher(const MetadataQuery &query, const CancellationToken &token);

    // The scopes as absolute paths without a trailing slash ("/" stays "/").
    const QStringList &scopes() const { return m_scopes; }
    const MetadataQuery &query() const { return m_query; }

    // False once the query must stop: time is up (for a run that goes on from an earlier one,
    // once it has gone through a candidate), enough results, or cancelled. Marks the result
    // incomplete then.
    bool shouldContinue();
    // A run that goes on from an earlier one and has not yet got past a candidate.
    bool owesProgress() const { return !m_considered; }
    // Stops the query as its time ran out (a tool that was ended by the time limit).
    void stopForTime();
    // Whether the query stopped because its time ran out (it can go on from there).
    bool ranOutOfTime() const { return m_ranOutOfTime; }
    // Tests one candidate and keeps it when it passes. name is its last path component.
    void consider(const QString &path, QStringView name, bool isDirectory);
    // True when path lies below one of the scopes without passing through a hidden component
    // (unless hidden items are wanted).
    bool isWithinScopes(const QString &path) const;

    MetadataResult take(MetadataBackend backend);

private:
    const MetadataQuery &m_query;
    const CancellationToken &m_token;
    QStringList m_scopes;
    QRegularExpression m_name;
    bool m_nameUnusable = false;
    QDeadlineTimer m_deadline;
    MetadataResult m_result;
    bool m_considered; // a candidate has been gone through, or none needs to be
    bool m_ranOutOfTime = false;
};

} // namespace Pelk
