#pragma once

#include "Rename/RenamePlan.h"
#include "Rename/RenameRecipe.h"

#include <QList>
#include <QString>

namespace Pelk {

// What the bulk rename sheet shows of a recipe and its plan, apart from the widgets.
namespace RenameRecipeEditing {

// The add-step menu: its entries in order and the step each appends (with its defaults).
QStringList menuEntries();
RenameStep defaultStep(int menuIndex);

// The title of a step's row ("Find / Replace", "Case Change", ...).
QString rowTitle(const RenameStep &step);

// "Rename 3 items" / "Rename 1 item".
QString title(qsizetype count);
// "N ready · M unchanged · K blocked": ready counts the Ok entries, unchanged those whose
// name stays as it is (left out when none), blocked the invalid and colliding ones (left out
// when none but unchanged ones are there): "2 ready · 0 blocked", "0 ready · 3 unchanged".
QString counts(const RenamePlan &plan);
// Rename is possible: not committing, no invalid or colliding entry, something to do.
bool canCommit(const RenamePlan &plan, bool isCommitting);

// The pill of a status: its text and whether it is semibold.
struct Pill
{
    QString text;
    enum class Colour { green, orange, secondary, red } colour;
    bool semibold;
};
Pill pill(const RenameStatus &status);

// The recipe with the step at position replaced or removed; a position no longer in the
// recipe changes nothing.
RenameRecipe replaced(RenameRecipe recipe, qsizetype position, const RenameStep &step);
RenameRecipe removed(RenameRecipe recipe, qsizetype position);

} // namespace RenameRecipeEditing

} // namespace Pelk
