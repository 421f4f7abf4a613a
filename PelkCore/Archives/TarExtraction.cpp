#include "TarExtraction.h"

#include "ArchiveNames.h"
#include "ExtractionTarget.h"
#include "StagedExtraction.h"

namespace Pelk {

namespace {

ExtractResult::Skipped::Kind skippedKind(TarArchive::Member::Kind kind)
{
    using Kind = TarArchive::Member::Kind;
    using Skipped = ExtractResult::Skipped::Kind;
    switch (kind) {
    case Kind::symbolicLink: return Skipped::symbolicLink;
    case Kind::device: return Skipped::device;
    case Kind::fifo: return Skipped::fifo;
    case Kind::socket: return Skipped::socket;
    case Kind::hardLink: return Skipped::hardLinkWithoutTarget;
    default: return Skipped::other;
    }
}

} // namespace

TarExtraction::TarExtraction(const QString &destination, const std::optional<QList<ArchiveEntry>> &entries,
                             const ExtractOptions &options)
    : m_destination(destination), m_options(options)
{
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
    staging.commit();
    ExtractResult result;
    for (const QUrl &file : std::as_const(m_files)) {
        if (!file.isEmpty())
            result.files.append(file);
    }
    result.skipped = std::move(m_skipped);
    return result;
}

void TarExtraction::noteWritten(StagedExtraction &staging, const QByteArrayList &components)
{
    // A name written again is listed where it was last written.
    const QByteArray path = staging.finalPath(components);
    const auto earlier = m_fileIndex.constFind(path);
    if (earlier != m_fileIndex.constEnd())
        m_files[*earlier] = QUrl();
    m_fileIndex.insert(path, m_files.size());
    m_files.append(ArchiveNames::fileUrl(path));
    m_extracted.insert(components.join('/'), components);
}

void TarExtraction::visit(StagedExtraction &staging, const TarArchive::Member &member, TarArchive::Body &body)
{
    using Kind = TarArchive::Member::Kind;
    m_options.token.throwIfCancelled();
    const ArchiveEntry &entry = member.entry;
    if (m_wanted && !m_wanted->contains(entry.rawPath()))
        return;
    ExtractionTarget &target = staging.target();
    switch (member.kind) {
    case Kind::folder:
        target.makeFolder(ExtractionTarget::safeComponents(entry.pathBytes, entry.path), entry.path);
        return;
    case Kind::file: {
        const QByteArrayList components = ExtractionTarget::safeComponents(entry.pathBytes, entry.path);
        target.writeFile(components, entry.path, [&body] { return body.next(); }, entry.modifiedDate);
        noteWritten(staging, components);
        return;
    }
    case Kind::hardLink: {
        const QByteArrayList components = ExtractionTarget::safeComponents(entry.pathBytes, entry.path);
        const auto source = m_extracted.constFind(TarArchive::memberKey(member.linkTarget));
        if (source != m_extracted.constEnd() && *source != components) {
            target.copyFile(*source, components, entry.path, entry.modifiedDate);
            noteWritten(staging, components);
            return;
        }
        if (source != m_extracted.constEnd())
            return; // a link to itself: the file is already there
        break;
    }
    default:
        break;
    }
    m_skipped.append(ExtractResult::Skipped{entry.path, skippedKind(member.kind)});
}

} // namespace Pelk
