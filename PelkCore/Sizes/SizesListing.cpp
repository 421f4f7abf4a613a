#include "SizesListing.h"

#include <QFile>

#include <algorithm>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

void SizesListing::read(int fd, const CancellationToken &token)
{
    m_entries.clear();
    m_names.clear();
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            token.throwIfCancelled();
            add(fd, name, entry->d_type);
        }
    }
}

void SizesListing::add(int fd, const char *name, unsigned char type)
{
    if (type == DT_LNK)
        return;
    bool isFolder = type == DT_DIR;
    qint64 size = 0;
    if (!isFolder) {
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                return;
            isFolder = S_ISDIR(st.st_mode);
            size = isFolder ? 0 : qint64(st.st_size);
        }
    }
    const size_t length = std::strlen(name);
    m_entries.push_back({quint32(m_names.size()), quint32(length), isFolder, size});
    m_names.append(name, length + 1);
}

SizesChildNames::SizesChildNames(const QString &folderPath)
    : m_prefix(folderPath + QLatin1Char('/'))
    , m_plainPrefix(!m_prefix.contains(QLatin1Char('%')) && !m_prefix.startsWith(QLatin1String("//")))
{
}

QString SizesChildNames::path(const char *name, qsizetype length) const
{
    const qsizetype prefixLength = m_prefix.size();
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(name[i]) < 0x80;
    if (!ascii)
        return m_prefix + QFile::decodeName(QByteArray::fromRawData(name, length));
    // ASCII decodes to itself: widen it straight into the one allocation of the path.
    QString path(prefixLength + length, Qt::Uninitialized);
    QChar *out = path.data();
    std::memcpy(out, m_prefix.constData(), size_t(prefixLength) * sizeof(QChar));
    for (qsizetype i = 0; i < length; ++i)
        out[prefixLength + i] = QLatin1Char(name[i]);
    return path;
}

QUrl SizesChildNames::url(const QString &childPath) const
{
    if (!m_plainPrefix || QStringView(childPath).sliced(m_prefix.size()).contains(QLatin1Char('%')))
        return QUrl::fromLocalFile(childPath);
    static const QUrl fileUrl = QUrl::fromLocalFile(QStringLiteral("/"));
    QUrl url = fileUrl;
    url.setPath(childPath, QUrl::TolerantMode);
    return url;
}

void sortLargestFirst(QList<SizesNode> &children)
{
    std::stable_sort(children.begin(), children.end(),
                     [](const SizesNode &a, const SizesNode &b) { return a.totalBytes > b.totalBytes; });
}

} // namespace Pelk
