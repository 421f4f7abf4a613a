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
    const QUrl url(QStringLiteral(PELK_BUNDLE_SOURCE_URL));
    // Anything but an https address with a host becomes an invalid QUrl, which releaseNotesURL
    // then passes on as invalid too.
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
}

QUrl BundleInfo::releaseNotesURL()
{
    const QUrl source = sourceURL();
    return source.isValid() ? QUrl(source.toString(QUrl::StripTrailingSlash) + QStringLiteral("/releases")) : QUrl();
}

} // namespace Pelk
