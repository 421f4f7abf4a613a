#pragma once

#include "PelkError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace Pelk {

// A failure of the keychain. message() is the sentence callers show unchanged.
class KeychainError : public PelkError
{
public:
    enum class Kind {
        osStatus, // the Secret Service (through qtkeychain) refused: its code and its own text
        encoding, // the secret is not valid Unicode, so it has no UTF-8 form
    };

    // "Keychain error " + code, then ": " + the keychain's own text when it has one.
    static KeychainError osStatus(int status, const QString &systemText);
    static KeychainError encoding();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; } // osStatus only

private:
    KeychainError(Kind kind, int status, QString message);

    Kind m_kind;
    int m_status;
};

// The one wrapper of the desktop's keychain (the Secret Service through qtkeychain, insecure
// fallback off): generic secrets of one service name, each under an account text. Items are
// added or overwritten, read and removed; there is no listing.
//
// Every call is one keychain job on the calling thread's event loop (the main thread in the
// application), awaited, never a nested loop. A keychain that cannot answer (no session bus,
// no Secret Service, a locked or missing collection) fails a write; a read cannot tell a
// locked collection from a missing item, so it answers none.
class KeychainStore
{
public:
    explicit KeychainStore(QString service) : m_service(std::move(service)) {}

    const QString &service() const { return m_service; }

    // Stores `secret` under `account`, replacing what was there. Throws KeychainError.
    QCoro::Task<> set(QString secret, QString account) const;
    // The secret under `account`; none when there is no such item or its value is not
    // UTF-8. Throws KeychainError for any other failure.
    QCoro::Task<std::optional<QString>> get(QString account) const;
    // Removes the item under `account`; a missing item is success. Throws KeychainError.
    QCoro::Task<> remove(QString account) const;

    // The secret's UTF-8 bytes; none when the text holds a lone surrogate.
    static std::optional<QByteArray> encode(const QString &secret);

private:
    static QCoro::Task<> write(QString service, QString account, QString secret);
    static QCoro::Task<std::optional<QString>> read(QString service, QString account);

    QString m_service;
};

} // namespace Pelk
