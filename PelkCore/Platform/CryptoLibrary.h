#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>

struct evp_md_st;
struct evp_md_ctx_st;
struct engine_st;

namespace Pelk {

// The system's crypto library (OpenSSL's libcrypto) for the digests that are hashed in bulk:
// it uses the processor's SHA instructions where there are some and tuned code where not,
// two to several times QCryptographicHash's portable code. It is opened at the first digest,
// not linked: a process that never hashes (most runs of pelk-bench, the application until a
// duplicate search, a checksum or a staged hunk) neither loads it nor binds its symbols at
// start. It stays open for the process's life.
class CryptoLibrary
{
public:
    enum class Algorithm { sha1, sha256 };

    using Context = evp_md_ctx_st;
    using Method = evp_md_st;

    Context *(*newContext)() = nullptr;
    void (*freeContext)(Context *) = nullptr;
    int (*init)(Context *, const Method *, engine_st *) = nullptr;
    int (*update)(Context *, const void *, size_t) = nullptr;
    int (*final)(Context *, unsigned char *, unsigned int *) = nullptr;
    // Fetched once: looking an algorithm up at every digest takes libcrypto's locks, which
    // threads hashing many small files then wait on.
    const Method *sha1 = nullptr;
    const Method *sha256 = nullptr;

    // Opened once, thread-safely; a library without these functions ends the process.
    static const CryptoLibrary &get();

    const Method *method(Algorithm algorithm) const { return algorithm == Algorithm::sha1 ? sha1 : sha256; }
    // The digest of the pieces one after another, as raw bytes.
    static QByteArray digest(Algorithm algorithm, std::initializer_list<QByteArrayView> pieces);
    static QByteArray digest(Algorithm algorithm, const QList<QByteArrayView> &pieces);
};

} // namespace Pelk
