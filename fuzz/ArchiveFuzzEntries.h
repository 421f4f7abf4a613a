#pragma once

// The fuzzing entry points of the archive readers. libFuzzer drives them from the fuzz
// targets in this folder; the regular test suite runs them over the seed corpus, so a
// finding once fixed stays covered by a plain build.

#include <Archives/ArchiveError.h>
#include <Archives/CompressionEngine.h>
#include <Archives/ExtractionTarget.h>
#include <Archives/TarArchive.h>
#include <Archives/ZipArchive.h>

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace PelkFuzz {

// Output a single input may inflate to before it counts as a bomb in a fuzz run.
inline constexpr qint64 kInflateLimit = qint64(64) << 20;

inline void checkPath(const QString &path)
{
    try {
        Pelk::ExtractionTarget::safeComponents(path);
    } catch (const Pelk::ArchiveError &) {
    }
}

inline void walkTar(QByteArrayView data)
{
    for (const auto &record : Pelk::TarArchive::parseInternal(data)) {
        checkPath(record.entry.path);
        // Touch both ends of the body the record points at.
        if (record.entry.size > 0) {
            volatile char first = data[record.bodyOffset];
            volatile char last = data[record.bodyOffset + record.entry.size - 1];
            (void)first;
            (void)last;
        }
    }
}

inline int fuzzZip(const uint8_t *bytes, size_t size)
{
    const QByteArrayView data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    try {
        qint64 budget = kInflateLimit;
        for (const auto &record : Pelk::ZipArchive::parseCentralDirectory(data)) {
            checkPath(record.entry.path);
            try {
                budget -= Pelk::ZipArchive::readPayload(record, data, budget).size();
            } catch (const Pelk::ArchiveError &) {
            }
        }
    } catch (const Pelk::ArchiveError &) {
    }
    return 0;
}

inline int fuzzTar(const uint8_t *bytes, size_t size)
{
    try {
        walkTar(QByteArrayView(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    } catch (const Pelk::ArchiveError &) {
    }
    return 0;
}

inline int fuzzGzip(const uint8_t *bytes, size_t size)
{
    try {
        const QByteArray tar = Pelk::CompressionEngine::gunzip(
            QByteArrayView(reinterpret_cast<const char *>(bytes), qsizetype(size)), kInflateLimit);
        walkTar(tar);
    } catch (const Pelk::ArchiveError &) {
    }
    return 0;
}

} // namespace PelkFuzz
