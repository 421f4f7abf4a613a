/*
 * Turns a generated preview into a small widget for the inspector. make() chooses the form by the
 * preview's kind: text kinds become a card with their first lines, a video becomes a few captions,
 * an archive a count of its entries, and an image an empty Picture that receives its pixels later
 * through setImage(). The functions that produce the texts build no widgets, so the same wording
 * can be had without one. Long input is cut both by lines and by characters before it reaches a
 * label.
 */
#include "InspectorPreviewSummary.h"

#include "ClampedLabel.h"
#include "InspectorEmptyState.h"
#include "InspectorPlate.h"
#include "InspectorText.h"

#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/QuickLook/PreviewMarkup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace Pelk::InspectorPreviewSummary {

namespace {

using InspectorText::Tone;

// Characters of one line that a card of the column's width could ever show.
constexpr qsizetype lineCharacters = 400;
constexpr qreal pictureRadius = 6;

// Figures come from ffprobe's answer about a stranger's file: one that no whole 64-bit count
// holds (not a number, infinite, negative, too large) shows as "—", never as a made-up 0.
bool representable(double value)
{
    // The bound is 2 to the power 63, one more than the largest signed 64-bit integer. That
    // largest value has no exact double, so the test is a strict "less than" against the next one
    // that does.
    return std::isfinite(value) && value >= 0 && value < 9223372036854775808.0;
}

QString wholeFigure(double value)
{
    return representable(value) ? QString::number(PreviewMarkup::wholeNumber(value)) : QStringLiteral("—");
}

QVBoxLayout *stack(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The text in a card: full width, 8 pixels in, on the faint fill, selectable.
QWidget *card(const QString &text, const QFont &font, int lines, QWidget *parent)
{
    // The fill is a function of the palette, so the plate asks for its colour again at each paint.
    auto *plate = new InspectorPlate([](const QPalette &palette) { return PelkColor::withAlpha(PelkColor::quaternary(palette), 0.3); },
                                     6, parent);
    plate->setObjectName(QStringLiteral("inspector.preview.card"));
    auto *layout = new QVBoxLayout(plate);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *label = new ClampedLabel(lines, plate, Qt::ElideRight);
    label->setObjectName(QStringLiteral("inspector.preview.text"));
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFullText(text);
    layout->addWidget(label);
    return plate;
}

// Builds the block for a video: the first line becomes the title beside the symbol, the others
// wrapped captions beneath. The list must not be empty, since first() is called unchecked;
// videoLines() always begins with "Video".
QWidget *labelled(const QStringList &lines, QWidget *parent)
{
    auto *video = new QWidget(parent);
    video->setObjectName(QStringLiteral("inspector.preview.video"));
    QVBoxLayout *layout = stack(video, 2);
    auto *title = new QWidget(video);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(4);
    // The symbol is looked up by name and may not be found; the title then stands alone.
    if (const auto film = PelkSymbol::named(QStringLiteral("film"))) {
        titleRow->addWidget(symbolLabel(*film, PelkToken::primary, 11, title));
    }
    titleRow->addWidget(InspectorText::caption(lines.first(), title));
    titleRow->addStretch(1);
    layout->addWidget(title);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QLabel *line = InspectorText::caption(lines.at(i), video, Tone::secondary);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    return video;
}

} // namespace

// Takes up to count lines and stops scanning there, so a long text is not split as a whole.
// "a\r\nb\nc" with a count of 2 gives "a\nb": the first line ends at index 2, loses its carriage
// return, and the next begins at 3. A text that ends in a line break yields a last empty line if
// the count allows, because start may equal the size.
QString firstLines(const QString &text, int count)
{
    QStringList lines;
    qsizetype start = 0;
    while (lines.size() < count && start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        qsizetype length = end - start;
        if (length > 0 && text.at(end - 1) == u'\r')
            --length;
        // A single very long line is capped as well: of 1000 characters, 400 are kept.
        lines << text.mid(start, std::min(length, lineCharacters));
        start = end + 1;
    }
    return lines.join(u'\n');
}

// Gives the card's text for the kinds that have one and nullopt for the others, such as images,
// videos and archives. Code and Markdown always give a text, even an empty one, and make() relies
// on that when it dereferences the result unchecked.
std::optional<QString> cardText(const PreviewKind &kind)
{
    if (const auto *code = kind.as<PreviewKind::SyntaxHighlightedCode>()) {
        QStringList lines;
        for (qsizetype i = 0; i < std::min<qsizetype>(code->lines.size(), codeLines); ++i)
            lines << PreviewMarkup::stripHTML(code->lines.html(i).toString()).left(lineCharacters);
        return lines.join(u'\n');
    }
    if (const auto *markdown = kind.as<PreviewKind::MarkdownRendered>())
        return firstLines(PreviewMarkup::stripHTML(firstLines(markdown->html, textLines * 4)), textLines);
    if (const auto *json = kind.as<PreviewKind::PrettyJSON>())
        return firstLines(json->text, textLines);
    if (const auto *yaml = kind.as<PreviewKind::PrettyYAML>())
        return firstLines(yaml->text, textLines);
    if (const auto *hex = kind.as<PreviewKind::HexDump>())
        return firstLines(hex->text, textLines);
    if (const auto *plain = kind.as<PreviewKind::PlainText>())
        return firstLines(plain->text, textLines);
    return std::nullopt;
}

// An unusable duration with the codec "h264" gives "— · h264". The line with the dimensions is
// left out when they are unknown, but a bad width or height within them shows as "—" on its own
// side of the sign.
QStringList videoLines(const PreviewKind::VideoMetadata &video)
{
    const QString duration = representable(video.duration) ? PreviewMarkup::formatDuration(video.duration) : QStringLiteral("—");
    QStringList lines{QStringLiteral("Video"), duration + QStringLiteral(" · ") + video.codec};
    if (video.dimensions)
        lines << wholeFigure(video.dimensions->width()) + QChar(0x00D7) + wholeFigure(video.dimensions->height());
    return lines;
}

// An empty archive gives nullopt, so that make() shows its message in place of "0 entries". One
// entry reads "1 entry", three read "3 entries".
std::optional<QString> archiveText(const PreviewKind::ArchiveContents &archive)
{
    if (archive.entries.isEmpty())
        return std::nullopt;
    const qsizetype count = archive.entries.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
}

// No count means it is not known yet and gives plain "Folder", whereas a count of zero gives
// "Folder · 0 items" and one gives "Folder · 1 item".
QString folderLine(std::optional<qint64> itemCount)
{
    if (!itemCount)
        return QStringLiteral("Folder");
    return QStringLiteral("Folder · ") + QString::number(*itemCount) + (*itemCount == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// Returns a new widget owned by parent, which must not be null as its font is the base for the
// cards. Code and Markdown are tested before the general text branch: cardText() answers for them
// too, and they would lose the language line and the proportional caption font there.
QWidget *make(const PreviewKind &kind, QWidget *parent)
{
    const QFont base = parent->font();
    if (const auto *code = kind.as<PreviewKind::SyntaxHighlightedCode>()) {
        auto *summary = new QWidget(parent);
        QVBoxLayout *layout = stack(summary, 4);
        QLabel *language = InspectorText::caption(QStringLiteral("Code · ") + code->language, summary, Tone::secondary);
        language->setObjectName(QStringLiteral("inspector.preview.language"));
        layout->addWidget(language);
        layout->addWidget(card(*cardText(kind), PelkFont::mono(base, 10), codeLines, summary));
        return summary;
    }
    if (kind.as<PreviewKind::MarkdownRendered>())
        return card(*cardText(kind), PelkFont::caption(base), textLines, parent);
    if (const std::optional<QString> text = cardText(kind))
        return card(*text, PelkFont::mono(base, 10), textLines, parent);
    if (kind.as<PreviewKind::ImageWithEXIF>())
        return new Picture(parent);
    if (const auto *video = kind.as<PreviewKind::VideoMetadata>())
        return labelled(videoLines(*video), parent);
    if (const auto *archive = kind.as<PreviewKind::ArchiveContents>()) {
        if (const std::optional<QString> text = archiveText(*archive))
            return InspectorText::caption(*text, parent, Tone::secondary);
        return new InspectorEmptyState(QStringLiteral("Archive — preview not yet supported"), parent);
    }
    return new InspectorEmptyState(QStringLiteral("No preview"), parent);
}

Picture::Picture(QWidget *parent)
    : QWidget(parent), m_unavailable(new InspectorEmptyState(QStringLiteral("Image preview unavailable"), this))
{
    setObjectName(QStringLiteral("inspector.preview.picture"));
    m_unavailable->hide();
    // The width comes from the column alone; the width in sizeHint() is ignored.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool Picture::isUnavailable() const
{
    // isHidden() tells whether the text itself was hidden, so the answer holds even while the
    // inspector around it is not on screen, when isVisible() would be false.
    return !m_unavailable->isHidden();
}

// Takes the decoded picture, or a null image to say there is none. The text has no layout to size
// it, hence adjustSize(), and the height depends on the image, so updateGeometry() has the layout
// ask again before the repaint.
void Picture::setImage(const QImage &image)
{
    m_image = image;
    m_unavailable->setVisible(image.isNull());
    m_unavailable->adjustSize();
    updateGeometry();
    update();
}

// The height is zero until setImage() is called, then that of the text or of the fitted image. At
// a width of 248 an image of 400 by 200 needs 124, if pictureMaximumHeight allows it; a smaller
// image is scaled up in the same way. Rounding up keeps the last fraction of a pixel from being
// cut off.
int Picture::heightForWidth(int width) const
{
    if (m_image.isNull())
        return isUnavailable() ? m_unavailable->sizeHint().height() : 0;
    QSizeF fitted = m_image.deviceIndependentSize();
    fitted.scale(QSizeF(width, pictureMaximumHeight), Qt::KeepAspectRatio);
    return int(std::ceil(fitted.height()));
}

QSize Picture::sizeHint() const
{
    // Before the first layout the width may be tiny, so the height is worked out for at least 100.
    return QSize(100, heightForWidth(std::max(width(), 100)));
}

void Picture::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QSizeF fitted = m_image.deviceIndependentSize();
    fitted.scale(QSizeF(width(), std::min(height(), pictureMaximumHeight)), Qt::KeepAspectRatio);
    // Centred across and set against the top: a picture fitted to 100 in a width of 248 starts at
    // x = 74.
    const QRectF target(QPointF((width() - fitted.width()) / 2, 0), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    // The clip follows the fitted picture, not the widget, so its corners are rounded even when it
    // is narrower than the column.
    clip.addRoundedRect(target, pictureRadius, pictureRadius);
    painter.setClipPath(clip);
    painter.drawImage(target, m_image);
}

} // namespace Pelk::InspectorPreviewSummary
