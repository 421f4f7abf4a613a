#pragma once

#include <QString>
#include <QStringView>

namespace Pelk {

// The two string steps every path shown or compared by its name needs. Text only: nothing
// here touches the disk or resolves "." and "..".
namespace PathNames {

// The path without slashes at its end; "/" (or "//") stays "/".
QString withoutTrailingSlashes(const QString &path);

// The last component of the path, trailing slashes ignored: "Music" for "/home/ann/Music/";
// the path itself when it has no name of its own ("/", an empty path).
QString lastComponent(const QString &path);

// Whether the path could name an item here at all: fewer than PATH_MAX bytes in all and no
// component longer than NAME_MAX bytes, counted in the file-name codec's bytes. A longer one
// is refused by every system call, so input that carries it is refused before it is shown.
bool fitsSystemLimits(QStringView path);

} // namespace PathNames

} // namespace Pelk
