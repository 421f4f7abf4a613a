/*
 * Computes SHA-256 digests piece by piece through libcrypto. Hashing a file opens it, feeds each
 * chunk read into one context, then turns the finished digest into hex. The constructor prepares
 * the context, data may be added any number of times, and finishing comes once, last.
 */
#include "Sha256.h"

#include "Platform/CryptoLibrary.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

struct Sha256::Context
{
    CryptoLibrary::Context *ctx = CryptoLibrary::get().newContext();
    ~Context() { CryptoLibrary::get().freeContext(ctx); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    if (!m_context->ctx || CryptoLibrary::get().init(m_context->ctx, CryptoLibrary::get().sha256, nullptr) != 1)
        qFatal("SHA-256 is not available from libcrypto");
}

// Defined here, where Context is complete, because unique_ptr needs the full type to delete it.
Sha256::~Sha256() = default;

void Sha256::add(QByteArrayView data)
{
    CryptoLibrary::get().update(m_context->ctx, data.data(), size_t(data.size()));
}

Sha256::Digest Sha256::finish()
{
    Digest digest{};
    unsigned int length = 0;
    CryptoLibrary::get().final(m_context->ctx, digest.data(), &length);
    return digest;
}

QString Sha256::hex(const Digest &digest)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex());
}

QString Sha256::ofFile(const QString &path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; links among
    // the parent folders are still followed.
    const UniqueFd file(::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isValid())
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Open);
    const int fd = file.get();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    if (!hash.addAll(fd))
        throw FileSystemError::fromErrno(path, FileSystemError::Operation::Read);
    return hash.finishHex();
}

bool Sha256::addAll(int fd)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal that interrupts the read before any data arrives is no failure, so the read
            // is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        add(QByteArrayView(buffer, got));
    }
}

} // namespace Pelk
