/*
 * Turns the member stream of TarArchive::read into files in a staged folder. run() passes each
 * member to visit(), which drops names not chosen, makes folders, writes files, links hard links
 * and lists the remaining kinds as skipped. noteWritten() records each file or link made, and
 * link() searches that record, so a hard link works only after its target in the stream. The
 * staging is committed once read() has returned, and the record then becomes the result's paths.
 */
#include "TarExtraction.h"

#include "ExtractionTarget.h"
#include "StagedExtraction.h"

namespace Pelk {

namespace {

ExtractResult::Skipped::Kind skippedKind(TarArchive::Member::Kind kind)
{
    using Kind = TarArchive::Member::Kind;
    using Skipped = ExtractResult::Skipped::Kind;
    // A hard link gets here only after link() returned false; files and folders return from
    // visit() earlier.
    switch (kind) {
    case Kind::symbolicLink: return Skipped::symbolicLink;
    case Kind::device: return Skipped::device;
    case Kind::fifo: return Skipped::fifo;
    case Kind::socket: return Skipped::socket;
    case Kind::hardLink: return Skipped::hardLinkWithoutTarget;
    default: return Skipped::other;
    }
}

// A sparse member's contents as pieces: each stored region's bytes after the hole before it,
// then the hole to the file's end. The map has been checked against the member already.
class SparsePieces
{
public:
    // Regions and body are held by reference, so both must outlive this object.
    SparsePieces(const std::vector<TarArchive::Region> &regions, qint64 size, TarArchive::Body &body)
        : m_regions(regions), m_size(size), m_body(body)
    {
    }

    ExtractionTarget::Piece next()
    {
        // With size 100 and regions {10, 5} and {40, 20}, the pieces are hole 10 with 5 bytes,
        // hole 25 with 20 bytes, then hole 40 with none.
        for (; m_index < m_regions.size(); ++m_index) {
            const TarArchive::Region &region = m_regions[m_index];
            const qint64 end = region.offset + region.length;
            if (region.length == 0 || m_position >= end)
                continue;
            // A body chunk may be shorter than asked. m_position then stands inside the region, so
            // the next call gives hole 0 and asks only for the rest.
            const qint64 hole = std::max<qint64>(0, region.offset - m_position);
            const QByteArrayView bytes = m_body.next(end - std::max(m_position, region.offset));
            m_position += hole + bytes.size();
            return {hole, bytes};
        }
        const qint64 hole = m_size - m_position;
        m_position = m_size;
        return {hole, {}};
    }

private:
    const std::vector<TarArchive::Region> &m_regions;
    qint64 m_size;
    TarArchive::Body &m_body;
    size_t m_index = 0;
    qint64 m_position = 0;
};

} // namespace

TarExtraction::TarExtraction(const QString &destination, const std::optional<QList<ArchiveEntry>> &entries,
                             const ExtractOptions &options)
    : m_destination(destination), m_options(options)
{
    // No list means every member is wanted, while an empty list matches none.
    if (entries) {
        m_wanted.emplace();
        for (const ArchiveEntry &entry : *entries)
            m_wanted->insert(entry.rawPath());
    }
}

ExtractResult TarExtraction::run(ArchiveInputStream &in)
{
    StagedExtraction staging(m_destination, m_options.replaceExisting, m_options.journal);
    TarArchive::read(in, [this, &staging](const TarArchive::Member &member, TarArchive::Body &body) {
        visit(staging, member, body);
    });
    // An exception from read() or visit(), cancellation included, bypasses this line.
    staging.commit();
    ExtractResult result;
    result.destination = staging.finalPath({});
    result.writtenPaths.reserve(m_writtenAt.size());
    for (QByteArray &key : m_written) {
        // The keys are moved out, so run() serves one extraction per object.
        if (!key.isEmpty())
            result.writtenPaths.append(std::move(key));
    }
    result.skipped = std::move(m_skipped);
    return result;
}

void TarExtraction::noteWritten(const QByteArrayList &components)
{
    // A name written again is listed where it was last written.
    const QByteArray key = components.join('/');
    const auto earlier = m_writtenAt.find(key);
    if (earlier != m_writtenAt.end()) {
        // Blanking keeps the other indexes valid. After a, b, a the list is "", b, a and the index
        // of a is 2.
        m_written[*earlier] = QByteArray();
        *earlier = m_written.size();
    } else {
        m_writtenAt.insert(key, m_written.size());
    }
    m_written.append(key);
}

void TarExtraction::visit(StagedExtraction &staging, const TarArchive::Member &member, TarArchive::Body &body)
{
    using Kind = TarArchive::Member::Kind;
    m_options.token.throwIfCancelled();
    const ArchiveEntry &entry = member.entry;
    // The unread contents are passed over by TarArchive::read, and the member is not listed as
    // skipped.
    if (m_wanted && !m_wanted->contains(entry.rawPath()))
        return;
    switch (member.kind) {
    case Kind::folder:
        // Folders are not noted, so a hard link naming one finds no target.
        staging.target().makeFolder(ExtractionTarget::safeComponents(entry.pathBytes, entry.path), entry.path);
        return;
    case Kind::file:
        writeFile(staging, member, body);
        return;
    case Kind::hardLink:
        if (link(staging, member))
            return;
        break;
    default:
        break;
    }
    m_skipped.append(ExtractResult::Skipped{entry.path, skippedKind(member.kind)});
}

void TarExtraction::writeFile(StagedExtraction &staging, const TarArchive::Member &member, TarArchive::Body &body)
{
    const ArchiveEntry &entry = member.entry;
    const QByteArrayList components = ExtractionTarget::safeComponents(entry.pathBytes, entry.path);
    ExtractionTarget &target = staging.target();
    if (member.sparseMap) {
        SparsePieces pieces(*member.sparseMap, entry.size, body);
        target.writeSparseFile(components, entry.path, [&pieces] { return pieces.next(); }, entry.modifiedDate);
    } else {
        target.writeFile(components, entry.path, [&body] { return body.next(); }, entry.modifiedDate);
    }
    // Noted only after the write has returned, so link() never finds a file whose write failed.
    noteWritten(components);
}

bool TarExtraction::link(StagedExtraction &staging, const TarArchive::Member &member)
{
    // Only a file this extraction wrote into the staged folder is linked to: the link's text
    // is matched against the members written, never followed as a path.
    const QByteArray target = TarArchive::memberKey(member.linkTarget);
    // False also when the target comes later in the stream or was not chosen.
    if (!m_writtenAt.contains(target))
        return false;
    const ArchiveEntry &entry = member.entry;
    const QByteArrayList components = ExtractionTarget::safeComponents(entry.pathBytes, entry.path);
    if (components.join('/') == target)
        return true; // a link to itself: the file is already there
    staging.target().linkFile(target.split('/'), components, entry.path);
    // Noting the link lets a later hard link name it as its target.
    noteWritten(components);
    return true;
}

} // namespace Pelk
