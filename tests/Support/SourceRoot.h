#pragma once

#include <QString>

namespace PelkTest {

// The checkout's root folder, for tests that read the project's sources or the data files beside
// them. It is generated into one small object at configure time, so that no other test object
// carries the checkout's path: a clone in another folder then finds them in the compiler cache.
QString sourceRoot();

// A file or folder under the tests' own tree, by its path relative to tests/.
QString testsPath(const QString &relative);

} // namespace PelkTest
