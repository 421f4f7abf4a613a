/*
 * Shows an item's facts as rows of a grid that is emptied and filled again whenever new facts
 * arrive. A load reads the facts on the I/O pool, then stores them with the URL they belong to and
 * calls rebuild(), which derives the title, the kind and the rows from that stored pair. While a
 * read is under way the rows therefore still describe the item read before it. An answer that
 * comes after the section is gone, or for a load that is no longer current, is dropped before it
 * reaches the members.
 */
#include "InspectorMetadataSection.h"

#include "InspectorDateFormatting.h"
#include "InspectorKeyValueRow.h"
#include "InspectorSectionHeader.h"

#include "Inspection/ItemFacts.h"
#include "Platform/ByteCountFormatter.h"
#include "Platform/PelkError.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Pelk {

namespace {
QString bytes(qint64 count)
{
    return ByteCountFormatter::format(count);
}
} // namespace

InspectorMetadataSection::InspectorMetadataSection(QWidget *parent)
    : InspectorSection(parent), m_rules(&VolumeRules::system), m_grid(new QWidget(this)), m_rowsLayout(new QGridLayout(m_grid))
{
    setObjectName(QStringLiteral("inspector.metadata"));
    setAccessibleName(QStringLiteral("Metadata section"));
    QVBoxLayout *column = makeColumn(QStringLiteral("Metadata"), 0);
    // rebuild() uses m_header without a null check, so this lookup has to come before the call at
    // the end of the constructor.
    m_header = findChild<InspectorSectionHeader *>();
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setHorizontalSpacing(12);
    m_rowsLayout->setVerticalSpacing(0);
    column->addWidget(m_grid);
    rebuild();
}

QString InspectorMetadataSection::title() const
{
    return m_facts.isVolume ? QStringLiteral("Volume") : QStringLiteral("Metadata");
}

QString InspectorMetadataSection::kindString() const
{
    if (m_facts.isVolume)
        return QStringLiteral("Volume");
    if (m_facts.isDirectory)
        return QStringLiteral("Folder");
    // The name has to come from the same item as the facts, so url() serves only until the first
    // facts are stored; after that it may already be a newer item still being read. With an
    // extension of "pdf" the result is "PDF file", with none it is "File".
    const QUrl &item = m_factsURL.isEmpty() ? url() : m_factsURL;
    const QString name = (item.isLocalFile() ? FileNameCodec::localPath(item) : item.path()).section(u'/', -1);
    const QString extension = ItemFacts::pathExtension(name);
    if (!extension.isEmpty())
        return extension.toUpper() + QStringLiteral(" file");
    return QStringLiteral("File");
}

// Reads the rows back from the labels: setValue() gave each value's label the accessible name
// "Key: value", so no second list of texts has to be kept in step.
QStringList InspectorMetadataSection::rows() const
{
    QStringList shown;
    for (const QLabel *value : m_values)
        shown << value->accessibleName();
    return shown;
}

void InspectorMetadataSection::addRow(const QString &key, const QString &value)
{
    const InspectorKeyValueRow row{key, value, false, true, std::nullopt};
    // The number of values so far is the index of the next grid row, so facts that are left out
    // leave no gaps.
    m_values << row.addTo(m_rowsLayout, int(m_values.size()));
}

void InspectorMetadataSection::rebuild()
{
    m_header->setTitle(title());
    // takeAt() hands over the layout item, and deleting that does not delete the widget it holds,
    // so both go here. The key labels are reached this way too; m_values holds the value labels
    // alone.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers now refer to deleted labels, and addRow() takes its row number from the
    // list's size, so it must be empty before the first row is added.
    m_values.clear();
    addRow(QStringLiteral("Kind"), kindString());
    const InspectedMetadata &facts = m_facts;
    if (facts.isDirectory && facts.folderItemCount)
        addRow(QStringLiteral("Items"), QString::number(*facts.folderItemCount));
    // Used space is a difference and needs both figures: a total of 500 and 200 available give 300
    // used. A volume lacking either one falls through to the plain size, if there is one.
    const bool volumeFigures = facts.isVolume && facts.volumeTotalBytes && facts.volumeAvailableBytes;
    if (volumeFigures) {
        const qint64 total = *facts.volumeTotalBytes;
        const qint64 available = *facts.volumeAvailableBytes;
        addRow(QStringLiteral("Used"), bytes(total - available) + QStringLiteral(" of ") + bytes(total));
        addRow(QStringLiteral("Free"), bytes(available));
    } else if (facts.size) {
        addRow(QStringLiteral("Size"), bytes(*facts.size));
    }
    if (facts.modified)
        addRow(QStringLiteral("Modified"), InspectorDateFormatting::string(facts.modified));
    if (facts.created)
        addRow(QStringLiteral("Created"), InspectorDateFormatting::string(facts.created));
}

QCoro::Task<> InspectorMetadataSection::load(Load load)
{
    // The section can be destroyed while the coroutine is suspended; after the await this pointer
    // is tested before any member is touched.
    QPointer<InspectorMetadataSection> self(this);
    if (m_factsURL.isEmpty())
        rebuild(); // the first item's Kind at once; later items keep the last facts until theirs come
    // A remote item gets an empty path, which the worker answers with default facts without
    // touching the disk; its kind then comes from the name in the URL.
    const QString path = load.url.isLocalFile() ? FileNameCodec::localPath(load.url) : QString();
    // The worker gets its own copies of the rules and the token, so it never reads the section's
    // members from another thread. The rules function itself is called on the pool.
    std::function<VolumeRules()> rules = m_rules;
    CancellationToken token = load.token;
    QFuture<InspectedMetadata> reading = WorkPool::run(WorkPool::io(), [path, rules, token] {
        return path.isEmpty() ? InspectedMetadata{} : InspectedItem::readMetadata(path, rules(), token);
    });
    InspectedMetadata facts;
    try {
        facts = co_await WorkPool::joining(reading);
    } catch (const CancelledError &) {
        co_return;
    }
    if (!self || !isCurrent(load))
        co_return;
    // Facts and URL change together, with no suspension in between, because kindString() combines
    // the two.
    m_facts = facts;
    m_factsURL = load.url;
    rebuild();
}

} // namespace Pelk
