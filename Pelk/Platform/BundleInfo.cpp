#include "BundleInfo.h"

#include "PelkBuildInfo.h"

namespace Pelk {

BundleInfo BundleInfo::current()
{
    return {QStringLiteral(PELK_BUNDLE_VERSION), QStringLiteral(PELK_BUNDLE_BUILD)};
}

QString BundleInfo::shownVersion() const
{
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

QString BundleInfo::shownBuild() const
{
    return build.isEmpty() ? QStringLiteral("—") : build;
}

QUrl BundleInfo::sourceURL()
{
    return QUrl(QStringLiteral("https://github.com/morvid/pelk"));
}

QUrl BundleInfo::releaseNotesURL()
{
    return QUrl(QStringLiteral("https://github.com/morvid/pelk/releases"));
}

} // namespace Pelk
