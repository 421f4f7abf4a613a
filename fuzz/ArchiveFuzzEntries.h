#pragma once

// The fuzzing entry points of the archive readers. libFuzzer drives them from the fuzz
// targets in this folder; the regular test suite runs them over the seed corpus, so a
// finding once fixed stays covered by a plain build.

#include <Archives/ArchiveError.h>
#include <Archives/CompressionEngine.h>
#include <Archives/ExtractionTarget.h>
#include <Archives/GunzipInputStream.h>
#include <Archives/TarArchive.h>
#include <Archives/ZipArchive.h>
#include <Platform/PlatformServices.h>

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace PelkFuzz {

// Output a single input may inflate to before it counts as a bomb in a fuzz run.
inline constexpr qint64 kInflateLimit = qint64(8) << 20;

// The readers' pools belong to the process's services: a fuzz run has none of its own, so the
// first input makes them (the test runner's are used when they exist).
inline void ensureServices()
{
    if (!Pelk::PlatformServices::exists())
        static Pelk::PlatformServices services;
}

inline void checkPath(const QString &path)
{
    try {
        Pelk::ExtractionTarget::safeComponents(path);
    } catch (const Pelk::ArchiveError &) {
    }
}

// Reads every member and its contents, as an extraction would, without writing.
inline void walkTar(Pelk::ArchiveInputStream &in)
{
    Pelk::TarArchive::read(in, [](const Pelk::ArchiveEntry &entry, Pelk::TarArchive::Body &body) {
        checkPath(entry.path);
        qint64 seen = 0;
        for (QByteArrayView piece = body.next(); !piece.isEmpty(); piece = body.next())
            seen += piece.size();
        if (seen != entry.size)
            __builtin_trap(); // a member's contents must be exactly its size
    });
}

inline int fuzzZip(const uint8_t *bytes, size_t size)
{
    ensureServices();
    const QByteArrayView data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    try {
        const Pelk::MemoryByteSource source(data);
        qint64 budget = kInflateLimit;
        QByteArray compressed;
        QByteArray contents;
        for (const auto &record : Pelk::ZipArchive::parseCentralDirectory(source)) {
            checkPath(record.entry.path);
            try {
                budget -= Pelk::ZipArchive::readPayload(record, source, budget, compressed, contents).size();
            } catch (const Pelk::ArchiveError &) {
            }
        }
    } catch (const Pelk::ArchiveError &) {
    }
    return 0;
}

inline int fuzzTar(const uint8_t *bytes, size_t size)
{
    ensureServices();
    try {
        const Pelk::MemoryByteSource source(QByteArrayView(reinterpret_cast<const char *>(bytes), qsizetype(size)));
        Pelk::SourceInputStream in(source);
        walkTar(in);
    } catch (const Pelk::ArchiveError &) {
    }
    return 0;
}

inline int fuzzGzip(const uint8_t *bytes, size_t size)
{
    ensureServices();
    try {
        const Pelk::MemoryByteSource source(QByteArrayView(reinterpret_cast<const char *>(bytes), qsizetype(size)));
        Pelk::GunzipInputStream in(source, kInflateLimit);
        walkTar(in);
    } catch (const Pelk::ArchiveError &) {
    }
    return 0;
}

} // namespace PelkFuzz
