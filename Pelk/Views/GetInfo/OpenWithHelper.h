#pragma once

#include "Platform/DesktopApplications.h"
#include "Platform/DesktopEntryCatalog.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// The applications that can open an item, from the desktop entries and MIME associations.
namespace OpenWithHelper {

struct Applications
{
    QList<DesktopApplication> all;              // each once; the default first when it was missing
    std::optional<DesktopApplication> defaultApp;
};

// For a MIME type (the item's, from its name and content), from what the catalog read.
Applications applications(const QString &mimeType, const DesktopEntryCatalog::Snapshot &catalog);

} // namespace OpenWithHelper

} // namespace Pelk
