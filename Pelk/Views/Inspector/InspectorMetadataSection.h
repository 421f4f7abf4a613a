#pragma once

#include "InspectorSection.h"

#include "Inspection/InspectedItem.h"

#include <functional>

class QGridLayout;
class QLabel;

namespace Pelk {

class InspectorSectionHeader;

// The inspector's facts about the item: its kind, and its size, the entries of a folder or the
// used and free space of a volume, and its two dates. Everything is read in one go on the I/O
// pool (a large folder or a hung mount never stalls the window) and shown together, so the
// rows always belong to one item.
class InspectorMetadataSection : public InspectorSection
{
    Q_OBJECT
public:
    explicit InspectorMetadataSection(QWidget *parent = nullptr);

    const InspectedMetadata &facts() const { return m_facts; }
    QString title() const;
    QString kindString() const;
    // The rows shown, as "Key: value", in order.
    QStringList rows() const;

protected:
    QCoro::Task<> load(Load load) override;

private:
    void rebuild();
    void addRow(const QString &key, const QString &value);

    std::function<VolumeRules()> m_rules;
    InspectedMetadata m_facts;
    QUrl m_factsURL; // the item the facts are of
    InspectorSectionHeader *m_header = nullptr;
    QWidget *m_grid;
    QGridLayout *m_rowsLayout;
    QList<QLabel *> m_values;
};

} // namespace Pelk
