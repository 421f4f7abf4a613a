#pragma once

// The fuzzing entry points of the archive readers. libFuzzer drives them from the fuzz
// targets in this folder; the regular test suite runs them over the seed corpus, so a
// finding once fixed stays covered by a plain build.

#include <Archives/ArchiveError.h>
#include <Archives/ExtractionTarget.h>
#include <Archives/GunzipInputStream.h>
#include <Archives/TarArchive.h>
#include <Archives/ZipArchive.h>
#include <Archives/ZipMemberReader.h>
#include <Platform/PlatformServices.h>

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace PelkFuzz {

// The readers' pools belong to the process's services: a fuzz run has none of its own, so the
// first input makes them (the test runner's are used when they exist).
inline void ensureServices()
{
    if (!Pelk::PlatformServices::exists())
        static Pelk::PlatformServices services;
}

inline void checkPath(const Pelk::ArchiveEntry &entry)
{
    try {
        Pelk::ExtractionTarget::safeComponents(entry.rawPath(), entry.path);
    } catch (const Pelk::ArchiveError &) {
    }
}

// Reads every member and its contents, as an extraction would, without writing. Output needs
// no cap here: a reader never holds more than a chunk, and deflate expands at most ~1032:1.
inline void walkTar(Pelk::ArchiveInputStream &in)
{
    Pelk::TarArchive::read(in, [](const Pelk::TarArchive::Member &member, Pelk::TarArchive::Body &body) {
        checkPath(member.entry);
        qint64 seen = 0;
        for (QByteArrayView piece = body.next(); !piece.isEmpty(); piece = body.next())
            seen += piece.size();
        if (member.kind == Pelk::TarArchive::Member::Kind::file && seen != member.entry.size)
            __builtin_trap(); // a file member's contents must be exactly its size
    });
}

inline int fuzzZip(const uint8_t *bytes, size_t size)
{
    ensureServices();
    const QByteArrayView data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    try {
        const Pelk::MemoryByteSource source(data);
        QByteArray input;
        QByteArray output;
        for (const auto &record : Pelk::ZipArchive::parseCentralDirectory(source)) {
            checkPath(record.entry);
            Pelk::ZipArchive::kindOf(record);
            try {
                Pelk::ZipMemberReader reader(record, source, input, output);
                qint64 seen = 0;
                for (QByteArrayView piece = reader.next(); !piece.isEmpty(); piece = reader.next())
                    seen += piece.size();
                if (seen != qint64(record.uncompressedSize))
                    __builtin_trap(); // a member that reads to its end has its recorded size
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
        Pelk::GunzipInputStream in(source);
        walkTar(in);
    } catch (const Pelk::ArchiveError &) {
    }
    return 0;
}

} // namespace PelkFuzz
