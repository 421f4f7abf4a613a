#pragma once

#include <QString>

namespace PelkTest {

// A file of the S3 tests' data folder. Qt's test library defines the source folder of the tests;
// __FILE__ cannot serve, as the compiler cache makes it relative.
inline QString s3TestData(const QString &name)
{
    return QStringLiteral(QT_TESTCASE_SOURCEDIR "/PelkCore/Remotes/S3/data/") + name;
}

} // namespace PelkTest
