#pragma once

#include "SourceRoot.h"

#include <QString>

namespace PelkTest {

// A file of the S3 tests' data folder. __FILE__ cannot serve, as the compiler cache makes it
// relative.
inline QString s3TestData(const QString &name)
{
    return testsPath(QStringLiteral("PelkCore/Remotes/S3/data/") + name);
}

} // namespace PelkTest
