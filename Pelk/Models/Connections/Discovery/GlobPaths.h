#pragma once

#include "Platform/FileNameCodec.h"

#include <QStringList>

#include <glob.h>

namespace Pelk {

// The paths a shell pattern matches now, in glob's (sorted) order, names kept as bytes; flags as
// glob(3) takes them (GLOB_TILDE, GLOB_ONLYDIR). None when nothing matches.
inline QStringList globPaths(const QString &pattern, int flags)
{
    QStringList paths;
    glob_t found{};
    const QByteArray encoded = FileNameCodec::encode(pattern);
    if (::glob(encoded.constData(), flags, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            paths.append(FileNameCodec::decode(found.gl_pathv[i]));
    }
    ::globfree(&found);
    return paths;
}

} // namespace Pelk
