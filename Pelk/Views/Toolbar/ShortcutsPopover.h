#pragma once

#include "ShortcutsTable.h"

#include <QFrame>

class QScrollArea;
class QVBoxLayout;

namespace Pelk {

// The keyboard cheat sheet the toolbar's shortcuts button opens: six titled sections of key
// caps with what they do, read-only. It lists the keys as they are bound when it opens, and
// says in its footer that they can be rebound. Shown as a popup under its anchor; it closes
// on a click elsewhere or Escape.
class ShortcutsPopover : public QFrame
{
    Q_OBJECT
public:
    explicit ShortcutsPopover(QWidget *parent = nullptr);

    // Fills the sheet from the bindings as they are now and shows it under anchor.
    void popup(QWidget *anchor);
    void setSections(const QList<ShortcutSection> &sections);
    const QList<ShortcutSection> &sections() const { return m_sections; }
    QScrollArea *scrollArea() const { return m_scroll; }

    static constexpr int contentWidth = 360; // padding included
    static constexpr int maximumHeight = 540;

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeSection(const ShortcutSection &section, QWidget *parent);
    QWidget *makeRow(const ShortcutRow &row, QWidget *parent);

    QList<ShortcutSection> m_sections;
    QScrollArea *m_scroll;
};

} // namespace Pelk
