#include "ConfigFileWatch.h"

#include "Filesystem/FilesystemWatcher.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PostTo.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

namespace Pelk {

ConfigFileWatch::ConfigFileWatch(const QString &folder, const QStringList &fileNames, QObject *context,
                                 std::function<void()> onChange)
{
    if (!QDir(folder).exists())
        return;
    QList<QByteArray> names;
    for (const QString &name : fileNames)
        names.append(FileNameCodec::encode(name));
    // Called on the watcher's queue; the change is handed to the main thread. The watcher
    // ends with this object, inside the context's end, and calls nothing after that.
    auto post = [context, onChange = std::move(onChange)] {
        postTo(context, onChange);
    };
    auto relevant = [names](QByteArrayView name, bool) {
        for (const QByteArray &watched : names) {
            if (name == watched)
                return true;
        }
        return false;
    };
    m_watcher = std::make_unique<FilesystemWatcher>(QList<QUrl>{FileNameCodec::fileUrl(folder)}, std::move(post),
                                                    InotifyHub::Share::listings, std::move(relevant));
    m_watcher->start();
}

ConfigFileWatch::~ConfigFileWatch() = default;

bool ConfigFileWatch::isRunning() const
{
    return m_watcher && m_watcher->isRunning();
}

} // namespace Pelk
