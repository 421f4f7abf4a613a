#pragma once

#include <QString>

namespace Pelk {

// JSON text written again in the application's pretty form (JsonFile: keys sorted, two-space
// indent, "/" written as "\/"). Any top-level value is accepted, a bare number or string too.
namespace JSONPretty {

// The tidied JSON, or text unchanged when it is not JSON (or nests deeper than the reader's
// limit of 1,024 levels).
QString prettyPrint(const QString &text);

} // namespace JSONPretty

} // namespace Pelk
