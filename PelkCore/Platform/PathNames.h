#pragma once

#include <QString>

namespace Pelk {

// The two string steps every path shown or compared by its name needs. Text only: nothing
// here touches the disk or resolves "." and "..".
namespace PathNames {

// The path without slashes at its end; "/" (or "//") stays "/".
QString withoutTrailingSlashes(const QString &path);

// The last component of the path, trailing slashes ignored: "Music" for "/home/ann/Music/";
// the path itself when it has no name of its own ("/", an empty path).
QString lastComponent(const QString &path);

} // namespace PathNames

} // namespace Pelk
