#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace Pelk {

// Lists kept in one text (a preference of root folders, skip names, exclusion patterns, the
// sidebar's order): split at the separator, each piece trimmed of spaces and tabs (nothing
// else: a line break inside a comma list stays), empty pieces dropped.
namespace TextLists {
QStringList pieces(const QString &text, QChar separator);
} // namespace TextLists

} // namespace Pelk
