#pragma once

#include <QString>
#include <QtGlobal>

namespace Pelk {

// The three flags of one permission class (owner, group or others).
struct PermSet
{
    bool read = false;
    bool write = false;
    bool execute = false;

    static PermSet none() { return {false, false, false}; }
    static PermSet all() { return {true, true, true}; }

    quint8 bits() const { return quint8((read ? 4 : 0) | (write ? 2 : 0) | (execute ? 1 : 0)); }
    QString symbolic() const;
    // Higher bits are ignored.
    static PermSet from(quint8 bits) { return {bool(bits & 4), bool(bits & 2), bool(bits & 1)}; }

    friend bool operator==(const PermSet &, const PermSet &) = default;
};

size_t qHash(const PermSet &set, size_t seed = 0);

// The nine permission bits of one item. Type, set-user-ID, set-group-ID and sticky bits are
// not part of it: writing it back clears them.
struct PosixPermissions
{
    PermSet owner;
    PermSet group;
    PermSet others;

    static PosixPermissions parseMode(quint16 mode);

    quint16 mode() const { return quint16((owner.bits() << 6) | (group.bits() << 3) | others.bits()); }
    QString symbolic() const { return owner.symbolic() + group.symbolic() + others.symbolic(); }
    QString octal() const; // "755", "644", "007"

    friend bool operator==(const PosixPermissions &, const PosixPermissions &) = default;
};

size_t qHash(const PosixPermissions &permissions, size_t seed = 0);

} // namespace Pelk
