/*
 * Merges a MIME type's applications and its default into one list without repeated ids.
 */
#include "OpenWithHelper.h"

#include <QSet>

namespace Pelk::OpenWithHelper {

Applications applications(const QString &mimeType, const DesktopEntryCatalog::Snapshot &catalog)
{
    Applications result;
    QSet<QString> seen;
    for (const DesktopApplication &application : catalog.allFor(mimeType)) {
        if (!seen.contains(application.id)) {
            seen.insert(application.id);
            result.all.push_back(application);
        }
    }
    result.defaultApp = catalog.defaultFor(mimeType);
    // With A, B, A listed, a default of C gives C, A, B, while a default of B leaves A, B in
    // place.
    if (result.defaultApp && !seen.contains(result.defaultApp->id))
        result.all.prepend(*result.defaultApp);
    return result;
}

} // namespace Pelk::OpenWithHelper
