/*
 * Builds the errors that carry kept items and gives each error two texts: description(), a fixed
 * form with the case name, and message(), a sentence for people. Both choose by kind. Moves that
 * left items behind share the kind changedAfterCopy, so the reasons held in the kept list, not the
 * kind, decide how message() words them.
 */
#include "TransferError.h"

#include <algorithm>

namespace Pelk {

// Backslashes are doubled before quotes are escaped; the other way round, the backslash just added
// before a quote would be doubled too. The text a"b comes out as "a\"b", outer quotes included.
static QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

TransferError TransferError::changedAfterCopy(const QStringList &kept)
{
    QList<KeptItem> items;
    for (const QString &path : kept)
        items << KeptItem{path, KeptItem::Why::changed, 0};
    // Goes through sourceKept(), so both ways of making this error fill the same list.
    return sourceKept(std::move(items));
}

QStringList TransferError::keptItems() const
{
    QStringList paths;
    for (const KeptItem &item : m_kept)
        paths << item.path;
    return paths;
}

QString TransferError::description() const
{
    switch (m_kind) {
    case Kind::underlying:
        return QStringLiteral("underlying(message: ") + quoted(m_underlyingMessage) + QLatin1Char(')');
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::sourceMissing:
        return QStringLiteral("sourceMissing");
    case Kind::destinationExists:
        return QStringLiteral("destinationExists");
    case Kind::verificationFailed:
        return QStringLiteral("verificationFailed");
    case Kind::unsupportedFileType:
        return QStringLiteral("unsupportedFileType");
    case Kind::changedAfterCopy:
        return QStringLiteral("changedAfterCopy");
    }
    return {};
}

QString TransferError::message() const
{
    switch (m_kind) {
    case Kind::underlying:
        if (!m_underlyingMessage.isEmpty())
            return m_underlyingMessage;
        // A wrapped error without a sentence falls to the general one at the end, so the user
        // never gets an empty text.
        break;
    case Kind::cancelled:
        return QStringLiteral("The transfer was cancelled.");
    case Kind::sourceMissing:
        return QStringLiteral("The item to copy or move no longer exists.");
    case Kind::destinationExists:
        return QStringLiteral("An item with the same name already exists at the destination.");
    case Kind::verificationFailed:
        return QStringLiteral("The item wasn’t transferred because its copy didn’t match it.");
    case Kind::unsupportedFileType:
        return QStringLiteral("The item can’t be copied or moved because it isn’t a file, a folder or a link.");
    case Kind::changedAfterCopy:
        // One item kept for another reason is enough for the general wording, since the other
        // sentence would then be untrue of it. An empty list finds none and gets the "changed"
        // sentence.
        if (std::any_of(m_kept.cbegin(), m_kept.cend(), [](const KeptItem &item) { return item.why != KeptItem::Why::changed; }))
            return QStringLiteral("Some items weren’t moved; they stay where they were.");
        return QStringLiteral("Items that changed after they were copied weren’t moved; they stay where they were.");
    }
    return QStringLiteral("The transfer failed.");
}

} // namespace Pelk
