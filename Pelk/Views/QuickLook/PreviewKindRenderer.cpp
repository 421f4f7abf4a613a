/*
 * Turns a preview kind into the one widget that shows it. The constructor visits the kind's
 * payload and builds the matching content, with code and text going through makeCode and makeText
 * to the same class of text view. The content then fills the column, under the caption when there
 * is one, and takes the focus for the renderer.
 */
#include "PreviewKindRenderer.h"

#include "PreviewDetailViews.h"
#include "PreviewImageView.h"
#include "PreviewMarkup.h"
#include "PreviewTextView.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Pelk {

namespace {
constexpr int textMargin = 8;
} // namespace

PreviewKindRenderer::PreviewKindRenderer(const QUrl &url, const PreviewKind &kind, QWidget *parent)
    : QWidget(parent), m_case(kind.kind())
{
    // Installed before the visit because makeCode puts its caption into layout(); the content is
    // added afterwards and so lands below it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::visit(
        [&](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            // Chosen by payload type at compile time. The last branch takes whatever is not named
            // above it, so a new payload needs either a text member or a branch of its own.
            if constexpr (std::is_same_v<T, PreviewKind::SyntaxHighlightedCode>)
                m_content = makeCode(payload);
            else if constexpr (std::is_same_v<T, PreviewKind::MarkdownRendered>)
                m_content = makeText(PreviewMarkup::markdownText(payload.html));
            else if constexpr (std::is_same_v<T, PreviewKind::ImageWithEXIF>)
                m_content = new PreviewImageView(url, payload.exif, this);
            else if constexpr (std::is_same_v<T, PreviewKind::VideoMetadata>)
                m_content = new PreviewVideoView(payload, this);
            else if constexpr (std::is_same_v<T, PreviewKind::ArchiveContents>)
                m_content = PreviewArchiveView::make(payload.entries, this);
            else // JSON, YAML, hex dump, plain text
                m_content = makeText(payload.text);
        },
        kind.payload());
    column->addWidget(m_content, 1);
    setFocusProxy(m_content);
}

QWidget *PreviewKindRenderer::makeCode(const PreviewKind::SyntaxHighlightedCode &code)
{
    // Kept for caption(): "python" becomes "PYTHON".
    m_caption = code.language.toUpper();
    auto *caption = new QLabel(this);
    caption->setTextFormat(Qt::PlainText);
    caption->setText(m_caption);
    QFont captionFont = PelkFont::caption(font());
    captionFont.setWeight(QFont::DemiBold);
    caption->setFont(captionFont);
    PaletteFollower::setRole(caption, QPalette::WindowText, PelkToken::secondary);
    caption->setContentsMargins(textMargin, textMargin, textMargin, 4);
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->addWidget(caption);
    auto *lines = new PreviewTextView(PreviewLines::code(code.lines), PelkFont::monoMicro(font()), this);
    lines->setAccessibleName(tr("Source code"));
    return lines;
}

QWidget *PreviewKindRenderer::makeText(QString text)
{
    auto *view = new PreviewTextView(PreviewLines::text(std::move(text)), PelkFont::mono(font(), 13), this);
    view->setTopMargin(textMargin);
    view->setAccessibleName(tr("Preview text"));
    return view;
}

PreviewTextView *PreviewKindRenderer::textView() const
{
    // Asks the widget for its class rather than checking m_case, so an image, video or archive
    // gives null.
    return qobject_cast<PreviewTextView *>(m_content);
}

} // namespace Pelk
