#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace Pelk {

// One row of the command palette. The list is built afresh, with fresh ids, each time the
// palette shows it; nothing refers to a row across builds (the palette knows rows by their
// index in the list as shown).
struct PaletteCommand
{
    QUuid id;
    QString title;                   // searched by the filter
    std::optional<QString> subtitle; // a key or a short description, at the right; searched too
    QString icon;                    // a system symbol name (PelkSymbol::named)
    QString category;                // "Tabs", "Layout", "Files", "Navigation" or "Git"
    std::function<void()> action;    // does the row's work, then closes the palette
};

} // namespace Pelk
