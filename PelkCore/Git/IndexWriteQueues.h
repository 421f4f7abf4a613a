#pragma once

#include "Platform/SerialQueue.h"

#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <mutex>

namespace Pelk {

// One strand per work tree for the git calls that write its index (and with it the work tree
// or the stash): git takes `.git/index.lock` for each of them and refuses a second writer
// while the first holds it, so two quick clicks would otherwise fail. Calls of one work tree
// queue in the order they were made; other work trees, and every read, go on at once.
//
// A work tree is named by the folder its calls run in, taken as it is (no disk is read to
// find the top): callers pass the repository's root, as every caller of the git service does.
class IndexWriteQueues
{
public:
    IndexWriteQueues() = default;
    IndexWriteQueues(const IndexWriteQueues &) = delete;
    IndexWriteQueues &operator=(const IndexWriteQueues &) = delete;

    // The strand of the work tree at `folder`; it lives as long as this object.
    SerialQueue &queueFor(const QUrl &folder);

private:
    std::mutex m_mutex;
    std::map<QString, std::unique_ptr<SerialQueue>> m_queues;
};

} // namespace Pelk
