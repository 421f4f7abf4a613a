/*
 * Filters the given URLs down to local files and hands them to the file manager in one ShowItems
 * call; with no URI left or no bus connection it does nothing.
 */
#include "FileManagerReveal.h"

#include "Platform/DesktopTerms.h"
#include "Platform/FileNameCodec.h"

#include <QDBusMessage>
#include <QStringList>

namespace Pelk::FileManagerReveal {

void reveal(const QList<QUrl> &items)
{
    reveal(items, QDBusConnection::sessionBus());
}

void reveal(const QList<QUrl> &items, const QDBusConnection &bus)
{
    QStringList uris;
    for (const QUrl &item : items) {
        // The encoded URL keeps a name that is not UTF-8 as percent-encoded bytes.
        if (item.isLocalFile() && !FileNameCodec::localPath(item).isEmpty())
            uris << QString::fromUtf8(item.toEncoded());
    }
    if (uris.isEmpty() || !bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a startup id after the URIs; the argument has to be present for the
    // signature to match.
    call << uris << QString();
    bus.send(call);
}

QString entryTitle()
{
    // "Finder" is in the term table, so this gives "Reveal in the file manager".
    return DesktopTerms::text(QStringLiteral("Reveal in Finder"));
}

} // namespace Pelk::FileManagerReveal
