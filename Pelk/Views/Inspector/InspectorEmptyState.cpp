/*
 * Styles a label once, in its constructor, as a quiet placeholder for empty sections.
 */
#include "InspectorEmptyState.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

namespace Pelk {

InspectorEmptyState::InspectorEmptyState(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // QLabel's default format guesses rich text from the content; plain format shows "<b>" as
    // typed.
    setTextFormat(Qt::PlainText);
    setContentsMargins(0, 2, 0, 2);
    QFont font = PelkFont::caption(this->font());
    font.setItalic(true);
    setFont(font);
    PaletteFollower::setRole(this, QPalette::WindowText, PelkToken::tertiary);
}

} // namespace Pelk
