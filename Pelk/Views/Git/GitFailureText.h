#pragma once

#include <QString>

#include <exception>

namespace Pelk {

// What a git view shows for a failure: a failed git command's own error output, unchanged
// (it may be empty); any other failure its sentence (message()).
QString gitFailureText(const std::exception_ptr &failure);
// A failure's own sentence (message()), a failed git command's included.
QString failureSentence(const std::exception_ptr &failure);

} // namespace Pelk
