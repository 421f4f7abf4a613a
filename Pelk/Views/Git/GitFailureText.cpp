/*
 * Turns a captured exception into display text by rethrowing it and catching by type, narrower
 * types first because the first matching handler wins.
 */
#include "GitFailureText.h"

#include "Git/GitError.h"

namespace Pelk {

QString gitFailureText(const std::exception_ptr &failure)
{
    try {
        // The pointer must not be null; an exception not derived from std::exception passes on to
        // the caller.
        std::rethrow_exception(failure);
    } catch (const GitError &error) {
        return error.kind() == GitError::Kind::commandFailed ? error.stderrText() : error.message();
    } catch (const PelkError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

QString failureSentence(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PelkError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

} // namespace Pelk
