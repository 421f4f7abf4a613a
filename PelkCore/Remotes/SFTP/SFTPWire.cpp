/*
 * Builds the SFTP requests for one STAT and for listing a folder, and reads the server's replies
 * from output that may arrive cut at any point. nextPacket() takes whole packets off a buffer and
 * a Cursor reads the fields of each. StatQuery sends all it has at the start and parses the
 * gathered output anew on each call, while Listing keeps its state between calls and answers each
 * accepted reply with the next request. A reply counts only when it carries the id of the request
 * sent last, and the server's VERSION must come before it.
 */
#include "SFTPWire.h"

#include "Platform/FileNameCodec.h"
#include "Remotes/RemoteListingLimitError.h"
#include "Remotes/RemotePath.h"

#include <QDateTime>

#include <algorithm>

#include <sys/stat.h>

namespace Pelk::SFTPWire {

namespace {

enum PacketType : quint8 {
    init = 1,
    version = 2,
    close = 4,
    opendir = 11,
    readdir = 12,
    stat = 17,
    status = 101,
    handle = 102,
    name = 104,
    attrs = 105,
};

enum AttributeFlag : quint32 {
    hasSize = 0x1,
    hasOwners = 0x2,
    hasPermissions = 0x4,
    hasTimes = 0x8,
    hasExtended = 0x80000000,
};

// No answer of a well-behaved server comes near this; a longer one is no SFTP.
constexpr quint32 kLongestPacket = 1 << 20;

// Most significant byte first, as the protocol has its numbers: 258 goes out as 0, 0, 1, 2.
void putU32(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

void putString(QByteArray &out, QByteArrayView text)
{
    putU32(out, quint32(text.size()));
    out.append(text);
}

// Every packet sent here: its length, its type, a number (a request's id, INIT's version),
// then a string when it has one (a path, a handle).
QByteArray packet(quint8 type, quint32 number, std::optional<QByteArrayView> argument = std::nullopt)
{
    QByteArray out;
    // The length leaves out its own four bytes but counts the type, the number and the string with
    // its prefix: INIT gives 5, a request for "/tmp" 1 + 4 + 4 + 4 = 13.
    putU32(out, quint32(1 + 4 + (argument ? 4 + argument->size() : 0)));
    out.append(char(type));
    putU32(out, number);
    if (argument)
        putString(out, *argument);
    return out;
}

// Reads the fields of one packet; any read past its end fails the whole packet.
class Cursor
{
public:
    explicit Cursor(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_ok; }

    // Gives 0 past the end, which is also a valid value, so callers check ok() before they use
    // what they read.
    quint32 u32()
    {
        if (!need(4))
            return 0;
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint8(m_data[m_at + i]);
        m_at += 4;
        return value;
    }

    quint64 u64()
    {
        // The high half needs a statement of its own: the operands of | may be evaluated in either
        // order, and the halves could be swapped.
        const quint64 high = u32();
        return (high << 32) | u32();
    }

    // The result is a view into the packet, valid only as long as the packet's bytes are.
    QByteArrayView string()
    {
        const quint32 size = u32();
        if (!need(size))
            return {};
        const QByteArrayView text = m_data.sliced(m_at, size);
        m_at += size;
        return text;
    }

    // A field whose flag is unset takes no bytes, so fields must be read in exactly this order,
    // and even unwanted ones must be read to reach those behind them.
    Attributes attributes()
    {
        Attributes result;
        const quint32 flags = u32();
        if (flags & hasSize) {
            const quint64 size = u64();
            // A size beyond qint64 is left unset, as if the server had given none.
            if (size <= quint64(std::numeric_limits<qint64>::max()))
                result.size = qint64(size);
        }
        if (flags & hasOwners) {
            u32();
            u32();
        }
        if (flags & hasPermissions)
            result.permissions = u32();
        if (flags & hasTimes) {
            u32(); // access time
            result.modified = qint64(u32());
        }
        if (flags & hasExtended) {
            const quint32 count = u32();
            // The count is the server's word; checking m_ok ends the loop at the first pair that
            // is not there.
            for (quint32 i = 0; i < count && m_ok; ++i) {
                string();
                string();
            }
        }
        return result;
    }

private:
    // Once failed, a cursor stays failed, even for zero bytes. Comparing with what is left,
    // instead of adding to m_at, cannot overflow.
    bool need(qint64 bytes)
    {
        if (!m_ok || bytes > m_data.size() - m_at)
            m_ok = false;
        return m_ok;
    }

    QByteArrayView m_data;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// Takes the first whole packet off `buffer`: its type and body; none while it is incomplete.
// A length no SFTP packet has marks the stream broken.
std::optional<std::pair<quint8, QByteArray>> nextPacket(QByteArray &buffer, bool *broken)
{
    if (buffer.size() < 4)
        return std::nullopt;
    Cursor header(buffer);
    const quint32 length = header.u32();
    // Zero would leave no room for the type byte and make length - 1 below wrap around; the upper
    // bound also keeps 4 + length from overflowing.
    if (length == 0 || length > kLongestPacket) {
        *broken = true;
        return std::nullopt;
    }
    if (buffer.size() < qsizetype(4 + length))
        return std::nullopt;
    // For length 5, byte 4 is the type, bytes 5 to 8 are the body, and 9 bytes leave the buffer.
    std::pair<quint8, QByteArray> result{quint8(buffer.at(4)), buffer.mid(5, length - 1)};
    buffer.remove(0, 4 + length);
    return result;
}

std::optional<Status> statusOf(QByteArrayView body, quint32 id)
{
    Cursor cursor(body);
    const quint32 answered = cursor.u32();
    const quint32 code = cursor.u32();
    const QByteArrayView words = cursor.string();
    if (!cursor.ok() || answered != id)
        return std::nullopt;
    return Status{code, QString::fromUtf8(words)};
}

} // namespace

QByteArray hello()
{
    return packet(init, 3);
}

QByteArray statRequest(const QString &path)
{
    return hello() + packet(stat, 1, FileNameCodec::encode(path));
}

StatAnswer readStat(QByteArrayView output)
{
    StatAnswer answer;
    // A copy, because nextPacket() consumes its buffer while the caller keeps the output for the
    // next call.
    QByteArray buffer(output.data(), output.size());
    bool versionSeen = false;
    while (const std::optional<std::pair<quint8, QByteArray>> next = nextPacket(buffer, &answer.broken)) {
        const auto &[type, body] = *next;
        if (type == version && !versionSeen) {
            versionSeen = true;
            continue;
        }
        if (versionSeen && type == attrs) {
            Cursor cursor(body);
            const quint32 id = cursor.u32();
            const Attributes attributes = cursor.attributes();
            if (cursor.ok() && id == 1)
                answer.attributes = attributes;
        } else if (versionSeen && type == status) {
            answer.status = statusOf(body, 1);
        }
        // The first packet after VERSION decides: another type, a wrong id or a cut body sets
        // neither field and so counts as broken, as does any packet before VERSION.
        answer.broken = !answer.attributes && !answer.status;
        break;
    }
    return answer;
}

// Returns nothing to send, since INIT and STAT went out together in start().
QByteArray StatQuery::answer(QByteArrayView output, bool *done)
{
    m_output.append(output);
    m_result = readStat(m_output);
    *done = m_result.isFinal();
    return {};
}

RemoteEntry entryOf(const QString &folder, QByteArrayView name, const Attributes &attributes)
{
    RemoteEntry entry;
    entry.name = FileNameCodec::decode(name);
    entry.path = RemotePath::child(folder, entry.name);
    // A missing size becomes 0 here, and missing permissions make the entry neither folder nor
    // link.
    entry.size = attributes.size.value_or(0);
    const quint32 mode = attributes.permissions.value_or(0);
    entry.isDirectory = S_ISDIR(mode);
    entry.isSymlink = S_ISLNK(mode);
    if (attributes.modified)
        entry.modifiedDate = QDateTime::fromSecsSinceEpoch(*attributes.modified, Qt::UTC);
    return entry;
}

Listing::Listing(QString path) : m_path(std::move(path)) {}

QByteArray Listing::start() const
{
    return hello() + packet(opendir, 1, FileNameCodec::encode(m_path));
}

QByteArray Listing::answer(QByteArrayView output, bool *done)
{
    QByteArray reply;
    m_buffer.append(output);
    bool broken = false;
    // One piece of output may hold several packets or only part of one; the rest stays in m_buffer
    // for the next call.
    while (!m_done) {
        const std::optional<std::pair<quint8, QByteArray>> next = nextPacket(m_buffer, &broken);
        if (!next)
            break;
        if (!takePacket(next->first, next->second, &reply))
            finish(false);
    }
    if (broken)
        finish(false);
    *done = m_done;
    return reply;
}

void Listing::finish(bool complete)
{
    m_done = true;
    m_complete = complete;
}

// One answer of the server; false when it is none this conversation expects.
bool Listing::takePacket(quint8 type, QByteArrayView body, QByteArray *reply)
{
    if (type == version) {
        m_versionSeen = true;
        return true;
    }
    if (!m_versionSeen)
        return false;
    // The id of the last request: 1 for OPENDIR at first, as m_nextID starts at 2.
    const quint32 expected = m_nextID - 1;
    if (type == status) {
        const std::optional<Status> said = statusOf(body, expected);
        if (!said)
            return false;
        // An end of file before there is a handle answers OPENDIR, so it falls through and counts
        // as a refusal.
        if (said->code == endOfFile && !m_handle.isEmpty()) {
            reply->append(packet(close, m_nextID++, m_handle));
            finish(true);
            return true;
        }
        m_refusal = said;
        if (!m_handle.isEmpty())
            reply->append(packet(close, m_nextID++, m_handle));
        m_done = true;
        return true;
    }
    Cursor cursor(body);
    if (cursor.u32() != expected)
        return false;
    // An empty handle is turned down because an empty m_handle means that the folder is not open
    // yet.
    if (type == handle && m_handle.isEmpty()) {
        const QByteArrayView given = cursor.string();
        if (!cursor.ok() || given.isEmpty())
            return false;
        m_handle = given.toByteArray();
    } else if (type == name && !m_handle.isEmpty()) {
        const quint32 count = cursor.u32();
        for (quint32 i = 0; i < count && cursor.ok(); ++i) {
            const QByteArrayView entryName = cursor.string();
            cursor.string(); // the long form, as `ls -l` would print it
            const Attributes attributes = cursor.attributes();
            if (cursor.ok() && entryName != "." && entryName != "..")
                m_entries.append(entryOf(m_path, entryName, attributes));
        }
        if (!cursor.ok())
            return false;
        // Checked after a whole packet, so exactly entryLimit entries still pass. m_complete stays
        // false, and only passedLimit() tells this end from a broken one.
        if (m_entries.size() > RemoteListingLimitError::entryLimit) {
            m_passedLimit = true;
            m_entries.clear();
            reply->append(packet(close, m_nextID++, m_handle));
            m_done = true;
            return true;
        }
    } else {
        return false;
    }
    // Reached after the handle and after each batch of names. A folder told in one batch runs
    // OPENDIR 1, READDIR 2, READDIR 3, then CLOSE 4.
    reply->append(packet(readdir, m_nextID++, m_handle));
    return true;
}

} // namespace Pelk::SFTPWire
