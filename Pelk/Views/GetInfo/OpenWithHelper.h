#pragma once

#include "Platform/DesktopApplications.h"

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

// For a MIME type (the item's, from its name and content). Reads desktop files: run it on the
// I/O pool.
Applications applications(const QString &mimeType);

} // namespace OpenWithHelper

} // namespace Pelk
