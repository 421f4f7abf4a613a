#include "SearchCandidate.h"

#include "Platform/FileNameCodec.h"
#include "Platform/UniqueFd.h"

#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

namespace {

// Seconds from 1970 to 2001, the epoch of stored dates.
constexpr double kReferenceOffset = 978307200.0;

std::optional<QString> readText(int folderFd, const char *name)
{
    // Non-blocking and checked after opening: a name swapped for a pipe or a device since the
    // folder was read is never waited on or read.
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.isValid())
        return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > SearchCandidate::contentReadLimit)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

SearchCandidate::SearchCandidate(int folderFd, QByteArrayView rawName, const QByteArray &folderPath)
    : m_folderFd(folderFd), m_rawName(rawName), m_folderPath(folderPath)
{
}

SearchCandidate::SearchCandidate(const QString &path) : m_folderFd(AT_FDCWD)
{
    m_storage = FileNameCodec::encode(path);
    m_rawName = m_storage;
}

const QString &SearchCandidate::name()
{
    if (!m_name) {
        const qsizetype slash = m_rawName.lastIndexOf('/');
        m_name = FileNameCodec::display(FileNameCodec::decode(m_rawName.sliced(slash + 1)));
    }
    return *m_name;
}

QByteArray SearchCandidate::path() const
{
    return m_folderPath + m_rawName.toByteArray();
}

QUrl SearchCandidate::url() const
{
    // A name that is not UTF-8 keeps its bytes in the URL (percent-encoded).
    return FileNameCodec::fileUrl(FileNameCodec::decode(path()));
}

const std::optional<struct stat> &SearchCandidate::status()
{
    if (!m_status) {
        struct stat st;
        const QByteArray name = m_rawName.toByteArray();
        if (::fstatat(m_folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            m_status = std::optional<struct stat>(st);
        else
            m_status = std::optional<struct stat>();
    }
    return *m_status;
}

std::optional<qint64> SearchCandidate::size()
{
    if (const auto &st = status())
        return qint64(st->st_size);
    return std::nullopt;
}

std::optional<SearchDate> SearchCandidate::modified()
{
    if (const auto &st = status())
        return double(st->st_mtim.tv_sec) + double(st->st_mtim.tv_nsec) / 1e9 - kReferenceOffset;
    return std::nullopt;
}

const std::optional<QString> &SearchCandidate::content()
{
    if (!m_content) {
        const QByteArray name = m_rawName.toByteArray();
        m_content = readText(m_folderFd, name.constData());
    }
    return *m_content;
}

} // namespace Pelk
