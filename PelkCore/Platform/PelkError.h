#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

namespace Pelk {

// Base of every typed failure. Each subsystem derives its own error with the cases it needs;
// message() is the fixed, user-readable sentence that callers show unchanged.
class PelkError : public std::exception
{
public:
    PelkError() = default;
    explicit PelkError(QString message) : m_message(std::move(message)) {}
    ~PelkError() override = default;

    virtual QString message() const { return m_message; }

    const char *what() const noexcept override
    {
        m_what = message().toUtf8();
        return m_what.constData();
    }

protected:
    QString m_message;

private:
    mutable QByteArray m_what;
};

// The sentence of a failure carried as an exception: a PelkError's message(), another
// exception's what(), else `fallback` (also for no failure at all).
inline QString messageOf(const std::exception_ptr &error, const QString &fallback)
{
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const PelkError &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
    }
    return fallback;
}

// Thrown by long work that saw its cancellation token fire. Callers that cancelled the work
// expect it and swallow it; it is never shown to the user.
class CancelledError : public PelkError
{
public:
    CancelledError() : PelkError(QStringLiteral("The operation was cancelled.")) {}
};

} // namespace Pelk
