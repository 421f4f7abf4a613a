#include "ChildLocations.h"

#include "FileNameCodec.h"

#include <QFile>

#include <cstring>

namespace Pelk {

ChildLocations::ChildLocations(const QString &folderPath)
    : m_prefix(folderPath + QLatin1Char('/'))
    , m_plainPrefix(!m_prefix.contains(QLatin1Char('%')) && !m_prefix.startsWith(QLatin1String("//"))
                    && !FileNameCodec::hasEscapedBytes(m_prefix))
{
}

QString ChildLocations::path(const char *name, qsizetype length) const
{
    const qsizetype prefixLength = m_prefix.size();
    bool ascii = true;
    for (qsizetype i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(name[i]) < 0x80;
    if (!ascii)
        return m_prefix + FileNameCodec::decode(QByteArrayView(name, length));
    // ASCII decodes to itself: widen it straight into the one allocation of the path.
    QString path(prefixLength + length, Qt::Uninitialized);
    QChar *out = path.data();
    std::memcpy(out, m_prefix.constData(), size_t(prefixLength) * sizeof(QChar));
    for (qsizetype i = 0; i < length; ++i)
        out[prefixLength + i] = QLatin1Char(name[i]);
    return path;
}

QUrl ChildLocations::url(const QString &childPath) const
{
    // A name that is not UTF-8 is written as percent-encoded bytes (the file-name codec).
    const QStringView name = QStringView(childPath).sliced(m_prefix.size());
    if (!m_plainPrefix || name.contains(QLatin1Char('%')) || FileNameCodec::hasEscapedBytes(name))
        return FileNameCodec::fileUrl(childPath);
    // One prototype per thread: a copy of a process-wide one would make every walker thread
    // write the same reference count, once per file.
    thread_local const QUrl fileUrl = QUrl::fromLocalFile(QStringLiteral("/"));
    QUrl url = fileUrl;
    url.setPath(childPath, QUrl::TolerantMode);
    return url;
}

} // namespace Pelk
