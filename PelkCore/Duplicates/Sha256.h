#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>

namespace Pelk {

// SHA-256 through the system's crypto library (CryptoLibrary), which uses the processor's SHA
// instructions: hashing whole trees is bound by the disk, not by the digest.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(QByteArrayView data);
    // Adds what is left to read of an open file; false when a read fails (errno says why).
    bool addAll(int fd);
    using Digest = std::array<unsigned char, 32>;
    // The digest; the object cannot be used afterwards.
    Digest finish();
    // 64 lower-case hexadecimal digits. The object cannot be used afterwards.
    QString finishHex() { return hex(finish()); }
    static QString hex(const Digest &digest);

    // The digest of a file's whole contents, read in 64 KiB chunks without following a link.
    // Throws FileSystemError (Open or Read).
    static QString ofFile(const QString &path);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace Pelk
