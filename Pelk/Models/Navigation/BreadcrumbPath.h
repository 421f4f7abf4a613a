#pragma once

#include "LocationScope.h"

#include "WorkspaceDetection/WorkspaceDetection.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// One level of a breadcrumb: its label and the folder it leads to.
struct BreadcrumbSegment
{
    QString label;
    QUrl url;

    friend bool operator==(const BreadcrumbSegment &a, const BreadcrumbSegment &b)
    {
        return a.label == b.label && a.url == b.url;
    }
};

// What the breadcrumb shows, worked out without widgets or disk access.
namespace BreadcrumbPath {

inline constexpr int wideLimit = 5;     // up to this many segments the wide form shows them all
inline constexpr int wideTrailing = 3;  // beyond it: the first, an ellipsis and the last three

// Every level of the location's path. Locally a path inside the home folder starts at "Home"
// (the home folder), any other at "/"; on a remote connection it always starts at its root,
// named after the connection while its session lives ("/" otherwise), and every URL stays on
// that connection. Dot and dot-dot components are resolved first.
QList<BreadcrumbSegment> segments(const QUrl &url, const LocationScope &scope, const QString &home);
QList<BreadcrumbSegment> segments(const QUrl &url, const LocationScope &scope); // the user's home

// The segments that get chips: all of them below two; in the compact form the last
// trailingCount; in the wide form all up to five, else the first and the last three.
QList<BreadcrumbSegment> visibleSegments(const QList<BreadcrumbSegment> &all, bool compact, int trailingCount);
// The segments without a chip, in path order.
QList<BreadcrumbSegment> hiddenSegments(const QList<BreadcrumbSegment> &all, const QList<BreadcrumbSegment> &visible);

// The chip menu's jump entry for a project root found from a chip: its title, when the root
// is a folder other than the chip's own; nothing otherwise.
std::optional<QString> jumpToRootTitle(const QUrl &chipURL, const std::optional<WorkspaceDetection::Root> &root);

} // namespace BreadcrumbPath

} // namespace Pelk
