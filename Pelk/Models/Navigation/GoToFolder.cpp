/*
 * Turns typed text into a folder URL and manages the history of entries. resolve() does not check
 * that the folder exists; that is left to isExistingFolder(), and notFoundMessage() words the
 * failure. remembered() changes no stored state, so its result lasts only once it is passed to
 * storeHistory().
 */
#include "GoToFolder.h"

#include "Platform/PathNames.h"
#include "PathExpansion.h"

#include "Platform/FileNameCodec.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QJsonArray>

#include <sys/stat.h>

namespace Pelk::GoToFolder {

QString historyKey()
{
    return QStringLiteral("goToFolderHistory");
}

QUrl resolve(const QString &text)
{
    if (text.startsWith(QLatin1String("file://"))) {
        // A file URL that strict parsing rejects falls through and is treated as a path relative
        // to the home folder.
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid())
            return url;
    }
    // Variables are expanded before the tilde, so a tilde that a variable's value puts at the
    // start is seen too.
    QString path = PathExpansion::expandTilde(PathExpansion::expandEnvironmentVariables(text));
    if (!path.startsWith(QLatin1Char('/')))
        path = PathExpansion::homeFolder() + QLatin1Char('/') + path;
    // Cleaned as the tab will keep it; this also keeps a leading "//" from being read as the
    // name of another machine.
    return FileNameCodec::fileUrl(QDir::cleanPath(path));
}

bool isExistingFolder(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    // A path on another host would otherwise be looked up on this machine.
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return false;
    // Through the codec: a typed file URL may name bytes that are not UTF-8 (%E9).
    const QString path = FileNameCodec::localPath(url);
    struct stat st {};
    // stat() follows symbolic links, so a link to a folder counts as a folder.
    return !path.isEmpty() && ::stat(FileNameCodec::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString notFoundMessage(const QUrl &url)
{
    const QString path = url.isLocalFile() ? FileNameCodec::display(FileNameCodec::localPath(url)) : url.path(QUrl::FullyDecoded);
    return QStringLiteral("Folder not found: ") + PathNames::withoutTrailingSlashes(path);
}

QStringList loadHistory(const UserDefaults &defaults)
{
    const QJsonValue stored = defaults.value(historyKey());
    if (!stored.isArray())
        return {};
    QStringList history;
    for (const QJsonValue &item : stored.toArray()) {
        // One entry that is not a string discards the whole history.
        if (!item.isString())
            return {};
        history.append(item.toString());
    }
    return history;
}

QStringList loadHistory()
{
    return loadHistory(UserDefaults::standard());
}

QStringList remembered(const QStringList &history, const QString &entry)
{
    // The entry goes first and its older copy is dropped: "a" added to b, a gives a, b.
    QStringList result{entry};
    for (const QString &item : history) {
        if (item != entry)
            result.append(item);
    }
    if (result.size() > historyLimit)
        result.resize(historyLimit);
    return result;
}

void storeHistory(const QStringList &history)
{
    UserDefaults::standard().setStringList(historyKey(), history);
}

} // namespace Pelk::GoToFolder
