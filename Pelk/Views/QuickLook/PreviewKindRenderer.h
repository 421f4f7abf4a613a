#pragma once

#include "Previews/PreviewKind.h"

#include <QUrl>
#include <QWidget>

namespace Pelk {

class PreviewTextView;

// The content of a preview: one PreviewKind drawn for the file at url. Code shows its
// language as a caption over its lines with their numbers; Markdown shows as its text; JSON,
// YAML, hex dumps and text as monospaced text (all of them through one lazily drawn
// PreviewTextView, whatever their size); images through PreviewImageView (the one thing read
// from the file itself), videos and audio as their facts, archives as their entries.
// Nothing is handed to a rich-text engine. Holds no state of its own beyond its widgets; the
// inspector's preview card can show it as the preview panel does.
class PreviewKindRenderer : public QWidget
{
    Q_OBJECT
public:
    PreviewKindRenderer(const QUrl &url, const PreviewKind &kind, QWidget *parent = nullptr);

    PreviewKind::Case kind() const { return m_case; }
    // The widget that shows the kind (a PreviewTextView, PreviewImageView, PreviewVideoView,
    // an EmptyStateView or a list), below the code's caption.
    QWidget *content() const { return m_content; }
    // The text view of code and the text kinds, else null.
    PreviewTextView *textView() const;
    // The code's caption ("PYTHON"), else empty.
    QString caption() const { return m_caption; }

private:
    QWidget *makeCode(const PreviewKind::SyntaxHighlightedCode &code);
    QWidget *makeText(QString text);

    PreviewKind::Case m_case;
    QWidget *m_content = nullptr;
    QString m_caption;
};

} // namespace Pelk
