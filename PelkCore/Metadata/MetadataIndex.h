#pragma once

#include "MetadataQuery.h"

#include "Platform/CancellationToken.h"

#include <QFuture>

namespace Pelk {

// The metadata-query layer: answers MetadataQuery from the system's file index (the
// plocate/locate database) when one is available, and by walking the scopes otherwise.
// Queries share nothing and run on the I/O pool; none reports an error: an index that
// cannot be asked, or a folder that cannot be read, simply contributes nothing.
namespace MetadataIndex {

QFuture<MetadataResult> run(MetadataQuery query, CancellationToken token = {});
// On the calling (worker) thread.
MetadataResult runSync(const MetadataQuery &query, const CancellationToken &token = {});

// The locate tool and the database it would read ({} when there is none to use).
struct LocateSetup
{
    QString tool;
    QString database;
};
std::optional<LocateSetup> locateSetup(const QString &database = {});

} // namespace MetadataIndex

} // namespace Pelk
