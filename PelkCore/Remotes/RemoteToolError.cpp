/*
 * Makes text fit for a one-line message: one function spells out control characters as escapes,
 * the other picks the first line that is not empty.
 */
#include "RemoteToolError.h"

#include <QRegularExpression>
#include <QStringList>

namespace Pelk::RemoteToolText {

QString visible(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            shown += QLatin1String("\\n");
            break;
        case u'\r':
            shown += QLatin1String("\\r");
            break;
        case u'\0':
            shown += QLatin1String("\\0");
            break;
        default:
            // Two hex digits, zero-padded: a tab becomes \x09 and an escape character \x1b.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
    }
    return shown;
}

QString firstLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    // Text that is empty or holds only line breaks comes back unchanged.
    return lines.isEmpty() ? text : lines.first();
}

} // namespace Pelk::RemoteToolText
