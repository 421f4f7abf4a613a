/*
 * Supplies the texts and recipe edits behind a bulk rename sheet as free functions that keep no
 * changing state between calls. A menu index becomes a step with its defaults, the step's variant
 * index picks its row title, and a plan's entry statuses become the summary line, the pills and
 * the go-ahead to commit. Edits take a recipe by value and return the result, so the caller's own
 * copy stays as it was until it stores what comes back.
 */
#include "RenameRecipeEditing.h"

#include <algorithm>

namespace Pelk::RenameRecipeEditing {

using namespace RenameSteps;

QStringList menuEntries()
{
    return {QStringLiteral("Find/Replace"), QStringLiteral("Case Change"), QStringLiteral("Prefix"),
            QStringLiteral("Suffix"), QStringLiteral("Numbering"), QStringLiteral("Insert Date"),
            QStringLiteral("Remove Whitespace"), QStringLiteral("Replace Whitespace"), QStringLiteral("Truncate")};
}

// The cases follow the order of menuEntries(), so a change to one list needs the same change here.
// Any index outside 0 to 7, a negative one included, gives Truncate.
RenameStep defaultStep(int menuIndex)
{
    switch (menuIndex) {
    case 0: return Replace{};
    case 1: return CaseChange{RenameCase::Lower};
    case 2: return Prefix{};
    case 3: return Suffix{};
    case 4: return Numbering{1, 2, QStringLiteral("_"), RenamePosition::Suffix};
    case 5: return DateInsert{QStringLiteral("yyyy-MM-dd"), RenameDateSource::ModifiedDate, RenamePosition::Prefix, QStringLiteral("_")};
    case 6: return RemoveWhitespace{};
    case 7: return ReplaceWhitespace{QStringLiteral("_")};
    default: return Truncate{32};
    }
}

QString rowTitle(const RenameStep &step)
{
    // This order differs from the menu's: Remove Whitespace is 6 there but last here.
    static const QStringList titles = {QStringLiteral("Find / Replace"), QStringLiteral("Case Change"),
                                       QStringLiteral("Prefix"), QStringLiteral("Suffix"),
                                       QStringLiteral("Numbering"), QStringLiteral("Insert Date"),
                                       QStringLiteral("Replace Whitespace"), QStringLiteral("Truncate"),
                                       QStringLiteral("Remove Whitespace")};
    // In the order of the RenameStep variant's alternatives.
    return titles.value(qsizetype(step.index()));
}

QString title(qsizetype count)
{
    return QStringLiteral("Rename %1 item%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString counts(const RenamePlan &plan)
{
    const qsizetype ready = plan.actionable().size();
    // An unchanged name is not blocked: nothing is asked of it, and nothing stands in its way.
    // It is said as what it is, so a sheet without a step reads "0 ready · 2 unchanged".
    const auto count = [&plan](auto matches) { return std::count_if(plan.entries.cbegin(), plan.entries.cend(), matches); };
    const qsizetype unchanged = count([](const RenamePlanEntry &entry) { return entry.status.kind == RenameStatus::Kind::Noop; });
    const qsizetype blocked = count([](const RenamePlanEntry &entry) {
        return entry.status.kind == RenameStatus::Kind::Invalid || entry.status.kind == RenameStatus::Kind::Collision;
    });
    QString text = QStringLiteral("%1 ready").arg(ready);
    if (unchanged > 0)
        text += QStringLiteral(" · %1 unchanged").arg(unchanged);
    // Two ready, one unchanged and one colliding entry read "2 ready · 1 unchanged · 1 blocked";
    // with no unchanged entry the blocked part stays even at 0.
    if (blocked > 0 || unchanged == 0)
        text += QStringLiteral(" · %1 blocked").arg(blocked);
    return text;
}

bool canCommit(const RenamePlan &plan, bool isCommitting)
{
    return !isCommitting && !plan.hasErrors() && !plan.actionable().isEmpty();
}

Pill pill(const RenameStatus &status)
{
    switch (status.kind) {
    case RenameStatus::Kind::Ok: return {QStringLiteral("OK"), Pill::Colour::green, true};
    case RenameStatus::Kind::Collision: return {QStringLiteral("collision"), Pill::Colour::orange, true};
    case RenameStatus::Kind::Noop: return {QStringLiteral("noop"), Pill::Colour::secondary, false};
    case RenameStatus::Kind::Invalid: return {status.reason, Pill::Colour::red, true};
    }
    // Reached only when kind holds none of the four values above: empty text, not semibold.
    return {};
}

RenameRecipe replaced(RenameRecipe recipe, qsizetype position, const RenameStep &step)
{
    // The kind must match too. If a Prefix at 0 was removed and a Numbering moved up into its
    // place, a late edit of that Prefix is dropped.
    if (position >= 0 && position < recipe.steps.size() && recipe.steps.at(position).index() == step.index())
        recipe.steps[position] = step;
    return recipe;
}

RenameRecipe removed(RenameRecipe recipe, qsizetype position)
{
    // Later steps move down by one, so positions held from before no longer fit.
    if (position >= 0 && position < recipe.steps.size())
        recipe.steps.removeAt(position);
    return recipe;
}

} // namespace Pelk::RenameRecipeEditing
