#include "IndexWriteQueues.h"

#include "Platform/FileNameCodec.h"

#include <QDir>

namespace Pelk {

SerialQueue &IndexWriteQueues::queueFor(const QUrl &folder)
{
    // "/r" and "/r/" and "/r/./" are one work tree.
    const QString key = QDir::cleanPath(FileNameCodec::localPath(folder));
    std::lock_guard lock(m_mutex);
    std::unique_ptr<SerialQueue> &queue = m_queues[key];
    if (!queue)
        queue = std::make_unique<SerialQueue>(QStringLiteral("pelk.git.index"));
    return *queue;
}

} // namespace Pelk
