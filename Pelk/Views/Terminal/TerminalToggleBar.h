#pragma once

#include <QWidget>

class QToolButton;

namespace Pelk {

class SheetState;

// The bar under the window's terminal area: its Terminal button shows or hides the panel, and
// stands pressed while the panel shows (whichever way it was shown).
class TerminalToggleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TerminalToggleBar(SheetState &sheets, QWidget *parent = nullptr);

    QToolButton *button() const { return m_button; }

private:
    QToolButton *m_button;
};

} // namespace Pelk
