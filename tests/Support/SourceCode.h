#pragma once

#include <QString>
#include <QStringList>

namespace PelkTest {

// The source with every comment and every string or character literal blanked (line breaks
// and a literal's quotes kept), so that only code is searched: a word in a comment is no use of
// it, and a "//" inside a string does not hide the code after it.
QString codeOnly(const QString &source);

// The C++ sources (.cpp and .h) under each folder of the project's tree, as paths relative to
// its root, in a stable order.
QStringList sourceFiles(const QString &root, const QStringList &folders);

} // namespace PelkTest
