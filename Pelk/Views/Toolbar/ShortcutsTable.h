#pragma once

#include <QList>
#include <QString>

namespace Pelk {

class ShortcutStore;

// The rows of the shortcuts popover: six titled sections, 24 rows, each naming a command and
// showing the key it has now (a rebound command shows its new key; an unbound one "None"; a
// switched-off global hot key "Off").
struct ShortcutRow
{
    QString keys;
    QString description;
    bool offered = true; // false: a command Pelk does not do yet, shown greyed
};

struct ShortcutSection
{
    QString title;
    QList<ShortcutRow> rows;
};

namespace ShortcutsTable {
QList<ShortcutSection> sections(const ShortcutStore &store);
QList<ShortcutSection> sections(); // with the shared store
QString footer(); // "Every shortcut is rebindable in Settings → Shortcuts."
} // namespace ShortcutsTable

} // namespace Pelk
