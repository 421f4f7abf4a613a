/*
 * Builds two of the SMB errors and turns a kind with its text into the sentence callers show. What
 * text() holds depends on the kind (a number of MiB, a folder, a path, a finished sentence), so a
 * factory and its case in message() must agree. When sharedSentence() gives a sentence, the cases
 * here are not reached.
 */
#include "SMBError.h"

namespace Pelk {

SMBError SMBError::outputTooLarge(const QString &tool, qint64 cap)
{
    Q_UNUSED(tool);
    // The shift turns bytes into whole MiB, rounding down: 16777216 becomes "16". Only the number
    // is kept, as message() adds the unit.
    return make(Kind::answerTooLarge, QString::number(cap >> 20));
}

SMBError SMBError::fileOperationFailed(int code, const QString &sentence)
{
    return makeCoded(Kind::fileOperationFailed, sentence, code);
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
        // classifyMount() leaves the text empty for a failure it does not recognise, having logged
        // gio's words, so this sentence points to the log.
        if (text().isEmpty())
            return QStringLiteral("The share could not be mounted. Pelk’s log has the details.");
        return QStringLiteral("SMB mount failed: ") + text();
    case Kind::unmountFailed:
        if (text().isEmpty())
            return QStringLiteral("The share could not be unmounted. Pelk’s log has the details.");
        return QStringLiteral("SMB unmount failed: ") + text();
    case Kind::commandFailed:
        return QStringLiteral("The SMB operation failed. Pelk’s log has the details.");
    case Kind::fileOperationFailed:
        return text();
    case Kind::answerTooLarge:
        return QStringLiteral("The share’s answer was longer than %1 MiB, so it was not read.").arg(text());
    case Kind::shareNotFound:
        if (text().isEmpty())
            return QStringLiteral("The server has no share of that name.");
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
    // A kind with neither a shared sentence nor a case above gets an empty message; because of
    // this default, compilers do not warn of a missing case.
    default:
        return {};
    }
}

} // namespace Pelk
