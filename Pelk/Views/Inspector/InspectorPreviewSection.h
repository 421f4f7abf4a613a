#pragma once

#include "InspectorSection.h"

#include "Inspection/InspectedItem.h"
#include "Previews/PreviewKind.h"

#include <optional>

class QLabel;

namespace Pelk {

class InspectorEmptyState;

// The last section of the inspector: for a folder, its number of entries and their total size
// (counted on the I/O pool); for a file, a short form of its preview (the preview service's)
// with the picture of an image decoded off the main thread within the thumbnail limits.
class InspectorPreviewSection : public InspectorSection
{
    Q_OBJECT
public:
    explicit InspectorPreviewSection(QWidget *parent = nullptr);

    const std::optional<PreviewKind> &kind() const { return m_kind; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    bool isDirectory() const { return m_isDirectory; }
    const std::optional<qint64> &folderItemCount() const { return m_folderItemCount; }
    const std::optional<qint64> &folderTotalSize() const { return m_folderTotalSize; }
    QWidget *content() const { return m_content; }
    // The folder's two lines, and the text of whatever else shows.
    QStringList folderSummaryLines() const;

protected:
    QCoro::Task<> load(Load load) override;

private:
    QCoro::Task<> loadFolderInfo(Load load);
    QCoro::Task<> loadPicture(Load load);
    void refresh();
    QWidget *folderSummary();

    std::optional<PreviewKind> m_kind;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_isDirectory = false;
    std::optional<qint64> m_folderItemCount;
    std::optional<qint64> m_folderTotalSize;
    QWidget *m_content = nullptr;
};

} // namespace Pelk
