#pragma once

#include "Previews/PreviewKind.h"

#include <QWidget>

class QLabel;

namespace Pelk {

// The facts of a video or audio file, top left: the film symbol in the accent colour,
// "Duration: 0:59", "Codec: avc1" and, with a video track, "Dimensions: 1920×1080".
class PreviewVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewVideoView(const PreviewKind::VideoMetadata &video, QWidget *parent = nullptr);

    // The text lines as shown, top to bottom.
    QStringList lines() const;

private:
    QList<QLabel *> m_lines;
};

// An archive's members, one row each (folder or page symbol, path, size), or "Archive preview
// not available" when there are none, which is what every archive preview holds today.
namespace PreviewArchiveView {
QWidget *make(const QList<ArchiveEntryStub> &entries, QWidget *parent);
} // namespace PreviewArchiveView

} // namespace Pelk
