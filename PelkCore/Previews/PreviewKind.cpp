#include "PreviewKind.h"

namespace Pelk {

QString PreviewKind::caseName() const
{
    switch (kind()) {
    case Case::syntaxHighlightedCode: return QStringLiteral("syntaxHighlightedCode");
    case Case::markdownRendered: return QStringLiteral("markdownRendered");
    case Case::prettyJSON: return QStringLiteral("prettyJSON");
    case Case::prettyYAML: return QStringLiteral("prettyYAML");
    case Case::imageWithEXIF: return QStringLiteral("imageWithEXIF");
    case Case::videoMetadata: return QStringLiteral("videoMetadata");
    case Case::archiveContents: return QStringLiteral("archiveContents");
    case Case::hexDump: return QStringLiteral("hexDump");
    case Case::plainText: return QStringLiteral("plainText");
    }
    return {};
}

} // namespace Pelk
