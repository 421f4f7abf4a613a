#include "CopiedItems.h"

#include <QList>

namespace Pelk {

namespace {

const QByteArray header = QByteArrayLiteral("pelk-copied-items 1\n");
constexpr qsizetype numbersPerItem = 8;

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

CopiedItems::Identity CopiedItems::Identity::of(const struct stat &st)
{
    Identity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.type = st.st_mode & S_IFMT;
    identity.size = qint64(st.st_size);
    identity.modified = st.st_mtim;
    identity.changed = st.st_ctim;
    return identity;
}

bool CopiedItems::Identity::matches(const struct stat &now) const
{
    if (now.st_dev != device || now.st_ino != inode || (now.st_mode & S_IFMT) != type)
        return false;
    if (S_ISDIR(type))
        return true;
    return qint64(now.st_size) == size && sameTime(now.st_mtim, modified) && sameTime(now.st_ctim, changed);
}

void CopiedItems::add(std::string relative, const struct stat &st)
{
    const Identity identity = Identity::of(st);
    const auto [at, added] = m_items.insert_or_assign(std::move(relative), identity);
    Q_UNUSED(at);
    if (added && S_ISREG(identity.type))
        m_fileBytes += identity.size;
}

const CopiedItems::Identity *CopiedItems::find(const std::string &relative) const
{
    const auto it = m_items.find(relative);
    return it == m_items.end() ? nullptr : &it->second;
}

QByteArray CopiedItems::serialised() const
{
    QByteArray data = header;
    data.reserve(data.size() + qsizetype(m_items.size()) * 96);
    for (const auto &[relative, identity] : m_items) {
        data.append(relative.data(), qsizetype(relative.size()));
        data += '\0';
        data += QByteArray::number(quint64(identity.device)) + ' ' + QByteArray::number(quint64(identity.inode)) + ' '
            + QByteArray::number(quint64(identity.type)) + ' ' + QByteArray::number(identity.size) + ' '
            + QByteArray::number(qint64(identity.modified.tv_sec)) + ' ' + QByteArray::number(qint64(identity.modified.tv_nsec))
            + ' ' + QByteArray::number(qint64(identity.changed.tv_sec)) + ' '
            + QByteArray::number(qint64(identity.changed.tv_nsec));
        data += '\0';
    }
    return data;
}

std::optional<CopiedItems> CopiedItems::parse(const QByteArray &data)
{
    if (!data.startsWith(header) || (data.size() > header.size() && !data.endsWith('\0')))
        return std::nullopt;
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
        qint64 values[numbersPerItem];
        for (qsizetype n = 0; n < numbersPerItem; ++n) {
            bool ok = false;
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
        items.add(parts[i].toStdString(), st);
    }
    return items;
}

} // namespace Pelk
