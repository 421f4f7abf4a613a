#pragma once

#include "Previews/PreviewKind.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace Pelk {

// The short forms the inspector's preview section shows of a preview: the first lines of code
// or text in a card, a video's length and codec, an archive's entry count, a picture. All
// text is plain text: markup is stripped first, never handed to a rich-text engine.
namespace InspectorPreviewSummary {

inline constexpr int codeLines = 10;
inline constexpr int textLines = 12;
inline constexpr int pictureMaximumHeight = 180;

// The first count lines of text (split at line feeds), each at most a screenful of characters:
// what a card can show of a text of any length.
QString firstLines(const QString &text, int count);
// The card's text for a code, markdown or text preview; nothing for the other cases.
std::optional<QString> cardText(const PreviewKind &kind);
// The lines of a video summary: "Video", the duration and codec, the dimensions when known.
QStringList videoLines(const PreviewKind::VideoMetadata &video);
// "3 entries", "1 entry"; nothing for an archive without entries (its placeholder shows).
std::optional<QString> archiveText(const PreviewKind::ArchiveContents &archive);
// "Folder", "Folder · 1 item", "Folder · 0 items".
QString folderLine(std::optional<qint64> itemCount);

// The summary of a preview. For an image it is a Picture waiting for its image.
QWidget *make(const PreviewKind &kind, QWidget *parent);

// The picture of an image file: scaled to fit the width and at most 180 high, rounded; or
// "Image preview unavailable".
class Picture : public QWidget
{
    Q_OBJECT
public:
    explicit Picture(QWidget *parent = nullptr);
    void setImage(const QImage &image); // a null image: unavailable
    const QImage &image() const { return m_image; }
    bool isUnavailable() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QWidget *m_unavailable;
};

} // namespace InspectorPreviewSummary

} // namespace Pelk
