#include "Sha256.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace Pelk {

namespace {

// libcrypto is opened at the first digest rather than linked: a process that never hashes (most
// runs of pelk-bench, the application until a duplicate search or a checksum) neither loads
// it nor binds its thousands of symbols at start. It stays open for the process's life.
struct Crypto
{
    EVP_MD_CTX *(*newContext)() = nullptr;
    void (*freeContext)(EVP_MD_CTX *) = nullptr;
    int (*init)(EVP_MD_CTX *, const EVP_MD *, ENGINE *) = nullptr;
    int (*update)(EVP_MD_CTX *, const void *, size_t) = nullptr;
    int (*final)(EVP_MD_CTX *, unsigned char *, unsigned int *) = nullptr;
    // Fetched once: looking the algorithm up at every digest takes libcrypto's locks, which
    // threads hashing many small files then wait on.
    const EVP_MD *sha256 = nullptr;
};

template<typename Function>
Function symbol(void *library, const char *name)
{
    void *found = ::dlsym(library, name);
    if (!found)
        qFatal("SHA-256 is not available: libcrypto has no %s", name);
    return reinterpret_cast<Function>(found);
}

Crypto loadCrypto()
{
    static constexpr const char *kLibrary = "libcrypto.so." QT_STRINGIFY(OPENSSL_SHLIB_VERSION);
    void *library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        qFatal("SHA-256 is not available: %s", ::dlerror());
    Crypto crypto;
    crypto.newContext = symbol<decltype(crypto.newContext)>(library, "EVP_MD_CTX_new");
    crypto.freeContext = symbol<decltype(crypto.freeContext)>(library, "EVP_MD_CTX_free");
    crypto.init = symbol<decltype(crypto.init)>(library, "EVP_DigestInit_ex");
    crypto.update = symbol<decltype(crypto.update)>(library, "EVP_DigestUpdate");
    crypto.final = symbol<decltype(crypto.final)>(library, "EVP_DigestFinal_ex");
    const auto fetch = symbol<EVP_MD *(*)(OSSL_LIB_CTX *, const char *, const char *)>(library, "EVP_MD_fetch");
    crypto.sha256 = fetch(nullptr, "SHA256", nullptr);
    if (!crypto.sha256)
        crypto.sha256 = symbol<const EVP_MD *(*)()>(library, "EVP_sha256")();
    return crypto;
}

const Crypto &crypto()
{
    static const Crypto loaded = loadCrypto(); // thread-safe one-time initialisation
    return loaded;
}

} // namespace

struct Sha256::Context
{
    EVP_MD_CTX *ctx = crypto().newContext();
    ~Context() { crypto().freeContext(ctx); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    if (!m_context->ctx || crypto().init(m_context->ctx, crypto().sha256, nullptr) != 1)
        qFatal("SHA-256 is not available from libcrypto");
}

Sha256::~Sha256() = default;

void Sha256::add(QByteArrayView data)
{
    crypto().update(m_context->ctx, data.data(), size_t(data.size()));
}

Sha256::Digest Sha256::finish()
{
    Digest digest{};
    unsigned int length = 0;
    crypto().final(m_context->ctx, digest.data(), &length);
    return digest;
}

QString Sha256::hex(const Digest &digest)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex());
}

QString Sha256::ofFile(const QString &path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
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
