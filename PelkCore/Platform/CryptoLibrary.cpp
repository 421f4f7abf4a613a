/*
 * Opens libcrypto at run time, looks its digest functions up by name and hashes lists of byte
 * pieces with them. The first get() runs load(), which fills the table of function pointers and
 * algorithms that later calls share; both digest() overloads hand their pieces to digestOf() as a
 * pointer range.
 */
#include "CryptoLibrary.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <QtGlobal>

#include <dlfcn.h>

namespace Pelk {

namespace {

// The cast is unchecked: Function must match the C signature of the library's function, or calling
// it is undefined.
template<typename Function>
Function symbol(void *library, const char *name)
{
    void *found = ::dlsym(library, name);
    if (!found)
        qFatal("Digests are not available: libcrypto has no %s", name);
    return reinterpret_cast<Function>(found);
}

CryptoLibrary load()
{
    // The name carries the library version of the headers compiled against, such as
    // libcrypto.so.3, so that the declared signatures fit what is opened.
    static constexpr const char *kLibrary = "libcrypto.so." QT_STRINGIFY(OPENSSL_SHLIB_VERSION);
    void *library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        qFatal("Digests are not available: %s", ::dlerror());
    CryptoLibrary crypto;
    crypto.newContext = symbol<decltype(crypto.newContext)>(library, "EVP_MD_CTX_new");
    crypto.freeContext = symbol<decltype(crypto.freeContext)>(library, "EVP_MD_CTX_free");
    crypto.init = symbol<decltype(crypto.init)>(library, "EVP_DigestInit_ex");
    crypto.update = symbol<decltype(crypto.update)>(library, "EVP_DigestUpdate");
    crypto.final = symbol<decltype(crypto.final)>(library, "EVP_DigestFinal_ex");
    const auto fetch = symbol<EVP_MD *(*)(OSSL_LIB_CTX *, const char *, const char *)>(library, "EVP_MD_fetch");
    // Null when no provider offers the algorithm; the object EVP_sha1() returns then takes its
    // place.
    crypto.sha1 = fetch(nullptr, "SHA1", nullptr);
    if (!crypto.sha1)
        crypto.sha1 = symbol<const EVP_MD *(*)()>(library, "EVP_sha1")();
    crypto.sha256 = fetch(nullptr, "SHA256", nullptr);
    if (!crypto.sha256)
        crypto.sha256 = symbol<const EVP_MD *(*)()>(library, "EVP_sha256")();
    return crypto;
}

// The digest of the pieces from `first` to `last`, as raw bytes.
QByteArray digestOf(CryptoLibrary::Algorithm algorithm, const QByteArrayView *first, const QByteArrayView *last)
{
    const CryptoLibrary &crypto = CryptoLibrary::get();
    EVP_MD_CTX *context = crypto.newContext();
    if (!context || crypto.init(context, crypto.method(algorithm), nullptr) != 1)
        qFatal("Digests are not available from libcrypto");
    // Pieces are joined with no separator: "ab", "c" gives the same digest as "a", "bc".
    for (; first != last; ++first)
        crypto.update(context, first->data(), size_t(first->size()));
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    crypto.final(context, out, &length);
    crypto.freeContext(context);
    // Copies length bytes out of the stack buffer: 20 for SHA-1, 32 for SHA-256.
    return QByteArray(reinterpret_cast<const char *>(out), qsizetype(length));
}

} // namespace

const CryptoLibrary &CryptoLibrary::get()
{
    static const CryptoLibrary loaded = load(); // thread-safe one-time initialisation
    return loaded;
}

QByteArray CryptoLibrary::digest(Algorithm algorithm, std::initializer_list<QByteArrayView> pieces)
{
    return digestOf(algorithm, pieces.begin(), pieces.end());
}

QByteArray CryptoLibrary::digest(Algorithm algorithm, const QList<QByteArrayView> &pieces)
{
    return digestOf(algorithm, pieces.constData(), pieces.constData() + pieces.size());
}

} // namespace Pelk
