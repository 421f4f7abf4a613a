#pragma once

#include <QString>

namespace Pelk {

// Texts of the application name things of another desktop ("Finder", "iCloud Drive",
// "AirDrop", ...). This is the one place that puts them in this desktop's terms; docs/platform.md
// lists the table.
namespace DesktopTerms {
// The text with every known foreign term replaced; other text is returned unchanged.
QString text(const QString &text);
} // namespace DesktopTerms

} // namespace Pelk
