/*
 * Keeps the identity of each item a copy read, keyed by its relative path, and turns the whole set
 * into a byte record and back. For one path add() must come before noteAttributesLost(), since the
 * second marks only an entry that exists and the first clears the mark. parse() rebuilds the set
 * through these same two methods, so the total of file bytes is counted anew instead of being
 * stored.
 */
#include "CopiedItems.h"

#include <QList>

namespace Pelk {

namespace {

const QByteArray firstHeader = QByteArrayLiteral("pelk-copied-items 1\n");
// Each item's numbers end with its flags.
const QByteArray header = QByteArrayLiteral("pelk-copied-items 2\n");
constexpr qsizetype identityNumbers = 8;
constexpr qint64 racyFlag = 1;
constexpr qint64 attributesLostFlag = 2;

} // namespace

void CopiedItems::add(std::string relative, const ItemIdentity &identity)
{
    // A path added again takes the new identity and loses its attributes-lost mark; its size is
    // not added again.
    const auto [at, added] = m_items.insert_or_assign(std::move(relative), Item{identity, false});
    Q_UNUSED(at);
    if (added && S_ISREG(identity.type))
        m_fileBytes += identity.size;
}

void CopiedItems::noteAttributesLost(const std::string &relative)
{
    const auto it = m_items.find(relative);
    if (it != m_items.end())
        it->second.attributesLost = true;
}

const CopiedItems::Item *CopiedItems::find(const std::string &relative) const
{
    const auto it = m_items.find(relative);
    return it == m_items.end() ? nullptr : &it->second;
}

QByteArray CopiedItems::serialised() const
{
    QByteArray data = header;
    data.reserve(data.size() + qsizetype(m_items.size()) * 96);
    for (const auto &[relative, item] : m_items) {
        const ItemIdentity &identity = item.identity;
        // The flags combine as bits: a racy file that also lost attributes is stored as 1 + 2 = 3.
        const qint64 flags = (identity.racy ? racyFlag : 0) | (item.attributesLost ? attributesLostFlag : 0);
        data.append(relative.data(), qsizetype(relative.size()));
        data += '\0';
        data += QByteArray::number(quint64(identity.device)) + ' ' + QByteArray::number(quint64(identity.inode)) + ' '
            + QByteArray::number(quint64(identity.type)) + ' ' + QByteArray::number(identity.size) + ' '
            + QByteArray::number(qint64(identity.modified.tv_sec)) + ' ' + QByteArray::number(qint64(identity.modified.tv_nsec))
            + ' ' + QByteArray::number(qint64(identity.changed.tv_sec)) + ' '
            + QByteArray::number(qint64(identity.changed.tv_nsec)) + ' ' + QByteArray::number(flags);
        data += '\0';
    }
    return data;
}

std::optional<CopiedItems> CopiedItems::parse(const QByteArray &data)
{
    const bool first = data.startsWith(firstHeader);
    // A record cut in the middle of an item does not end with a NUL; a header alone is a whole
    // record of no items.
    if ((!first && !data.startsWith(header)) || (data.size() > header.size() && !data.endsWith('\0')))
        return std::nullopt;
    const qsizetype numbersPerItem = first ? identityNumbers : identityNumbers + 1;
    // Both headers have the same length, so this removes either one. Two items hold four NULs and
    // give five parts.
    const QList<QByteArray> parts = data.mid(header.size()).split('\0');
    // Every item is a path and its numbers; the last NUL leaves one empty part behind.
    if (parts.size() % 2 != 1)
        return std::nullopt;
    CopiedItems items;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QList<QByteArray> numbers = parts[i + 1].split(' ');
        if (numbers.size() != numbersPerItem)
            return std::nullopt;
        // Device and inode numbers are unsigned and may use the top bit; the rest are signed.
        qint64 values[identityNumbers + 1] = {};
        for (qsizetype n = 0; n < numbersPerItem; ++n) {
            bool ok = false;
            // The cast to qint64 keeps all 64 bits of an unsigned value, and the cast back to
            // quint64 below restores it.
            values[n] = n < 2 ? qint64(numbers[n].toULongLong(&ok)) : numbers[n].toLongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        struct stat st{};
        st.st_dev = dev_t(quint64(values[0]));
        st.st_ino = ino_t(quint64(values[1]));
        st.st_mode = mode_t(values[2]);
        st.st_size = off_t(values[3]);
        st.st_mtim = {time_t(values[4]), long(values[5])};
        st.st_ctim = {time_t(values[6]), long(values[7])};
        // A first-version item has only eight numbers, so there is no flags value to read from it.
        const qint64 flags = first ? (S_ISREG(st.st_mode) ? racyFlag : 0) : values[identityNumbers];
        const std::string relative = parts[i].toStdString();
        items.add(relative, ItemIdentity::of(st, S_ISREG(st.st_mode) && (flags & racyFlag)));
        if (flags & attributesLostFlag)
            items.noteAttributesLost(relative);
    }
    return items;
}

} // namespace Pelk
