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

    // False once the query must stop: time is up, enough results, or cancelled. Marks the
    // result incomplete then.
    bool shouldContinue();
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
    QDeadlineTimer m_deadline;
    MetadataResult m_result;
};

} // namespace Pelk
