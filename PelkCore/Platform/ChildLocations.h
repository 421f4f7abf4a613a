#pragma once

#include <QString>
#include <QUrl>

namespace Pelk {

// The paths and URLs of one folder's children. QUrl::fromLocalFile re-validates the scheme and
// rewrites the whole path on every call; a copy of a prepared file URL given the path in
// tolerant mode is the same URL whenever the path holds no '%' (the only character decoded
// mode escapes) and does not start with "//" (a host), and costs a third.
class ChildLocations
{
public:
    // folderPath has no trailing slash; the empty string stands for "/".
    explicit ChildLocations(const QString &folderPath);

    QString path(const char *name, qsizetype length) const;
    QUrl url(const QString &childPath) const;

private:
    QString m_prefix; // the folder's path and '/'
    bool m_plainPrefix = false;
};

} // namespace Pelk
