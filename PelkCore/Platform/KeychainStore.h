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
        osStatus,    // the Secret Service (through qtkeychain) refused: its code and its own reason
        encoding,    // the secret is not valid Unicode, so it has no UTF-8 form
        locked,      // the collection is locked: "The keyring is locked."
        unavailable, // no Secret Service answers in this session
    };

    // A refusal of the keychain, as a sentence a user can act on: a locked collection is
    // "The keyring is locked.", a missing Secret Service says so and what to start, anything
    // else gives the Secret Service's own reason. The code stays in status().
    static KeychainError osStatus(int status, const QString &systemText);
    static KeychainError encoding();
    static KeychainError locked();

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
// qtkeychain reads an item of a locked collection as missing: a caller for whom that matters
// asks the Secret Service itself (KeyringLocks in the application) before it takes a missing
// item for no secret.
//
// Every call is one keychain job on the calling thread's event loop (the main thread in the
// application), awaited, never a nested loop. A keychain that cannot answer (no session bus,
// no Secret Service, a locked or missing collection) fails a write and a read.
class KeychainStore
{
public:
    explicit KeychainStore(QString service) : m_service(std::move(service)) {}

    const QString &service() const { return m_service; }

    // Stores `secret` under `account`, replacing what was there. Throws KeychainError.
    QCoro::Task<> set(QString secret, QString account) const;
    // The secret under `account`; none when there is no such item (or it is locked away, see
    // above) or its value is not UTF-8. Throws KeychainError for any other failure.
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
