#include "SMBError.h"

namespace Pelk {

SMBError SMBError::outputTooLarge(const QString &tool, qint64 cap)
{
    return commandFailed(tool, 0, QStringLiteral("its output passed %1 MiB").arg(cap >> 20));
}

QString SMBError::message() const
{
    if (const std::optional<QString> sentence = sharedSentence())
        return *sentence;
    switch (kind()) {
    case Kind::toolMissing:
        return QStringLiteral("SMB driver requires ") + text()
            + QStringLiteral("; install the GIO tools with the GVfs SMB and FUSE backends.");
    case Kind::mountFailed:
        return QStringLiteral("SMB mount failed: ") + text();
    case Kind::unmountFailed:
        return QStringLiteral("SMB unmount failed: ") + text();
    case Kind::shareNotFound:
        return QStringLiteral("SMB share not found: ") + text();
    case Kind::notMounted:
        return QStringLiteral("SMB share is not mounted; call mount() first.");
    case Kind::authenticationFailed:
        return QStringLiteral("SMB authentication failed (check user / password / domain).");
    case Kind::timeout:
        return QStringLiteral("SMB operation timed out.");
    case Kind::invalidPath:
        return QStringLiteral("SMB cannot use the path “") + RemoteText::visible(text())
            + QStringLiteral("”: “.” and “..” segments, NUL characters and the share itself as an item are refused.");
    case Kind::unlistableFolder:
        return QStringLiteral("The folder “") + RemoteText::visible(text())
            + QStringLiteral("” can’t be listed: the server sent a name in it that no SMB path can hold (one with “\\” or "
                             "“/”), and the SMB client refuses the whole folder for it. Renaming that item on the server "
                             "makes the folder readable.");
    default:
        return {};
    }
}

} // namespace Pelk
