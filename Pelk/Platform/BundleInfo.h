#pragma once

#include <QString>
#include <QUrl>

namespace Pelk {

// The application's version and build number, as the build gave them (CMake's project version
// and PELK_BUILD_NUMBER); shown by the About and Updates settings and compared with the
// update feed's. Either may be missing (empty) in a build that did not set it.
struct BundleInfo
{
    QString version; // "0.1.0"
    QString build;   // "212"

    static BundleInfo current();

    // What the settings show: the version or "0.0.0", the build or "—".
    QString shownVersion() const;
    QString shownBuild() const;

    // The application's source repository and its release notes.
    static QUrl sourceURL();
    static QUrl releaseNotesURL();
};

} // namespace Pelk
