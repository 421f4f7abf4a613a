/*
 * Keeps one table row of texts and a tie rank per launcher category and answers lookups from it.
 * Conversions from a category index the table directly, while the way back from a raw text scans
 * it. The ordering half sorts rows by score and falls back on the table's ranks for ties.
 */
#include "LauncherResult.h"

#include <algorithm>
#include <array>

namespace Pelk {

namespace {

struct CategoryInfo
{
    LauncherResultCategory category;
    const char *raw;
    const char *label;
    int tieRank;
};

// The rows must stand in the enum's declaration order, because info() uses the enum value as the
// index. A category added to the enum needs its row at the same position here. The ranks are all
// different, so two rows tie completely only when score and category both match.
constexpr std::array<CategoryInfo, 12> kCategories{{
    {LauncherResultCategory::ai, "ai", "AI suggestion", -3},
    {LauncherResultCategory::calculator, "calculator", "Calculator", -2},
    {LauncherResultCategory::web, "web", "Web", -1},
    {LauncherResultCategory::recent, "recent", "Recent", 0},
    {LauncherResultCategory::favorite, "favorite", "Favorite", 1},
    {LauncherResultCategory::smartFolder, "smartFolder", "Smart Folder", 5},
    {LauncherResultCategory::repo, "repo", "Repo", 4},
    {LauncherResultCategory::remote, "remote", "Remote", 6},
    {LauncherResultCategory::command, "command", "Command", 3},
    {LauncherResultCategory::file, "file", "File", 8},
    {LauncherResultCategory::app, "app", "Application", 2},
    {LauncherResultCategory::clipboard, "clipboard", "Clipboard", 7},
}};

const CategoryInfo &info(LauncherResultCategory category)
{
    // Nothing checks the range, so a value cast from a number outside the enum would read past the
    // table.
    return kCategories[size_t(category)];
}

} // namespace

namespace LauncherResultCategories {

QList<LauncherResultCategory> allCases()
{
    QList<LauncherResultCategory> cases;
    for (const CategoryInfo &entry : kCategories)
        cases << entry.category;
    return cases;
}

QString rawValue(LauncherResultCategory category)
{
    return QString::fromLatin1(info(category).raw);
}

std::optional<LauncherResultCategory> fromRawValue(const QString &raw)
{
    for (const CategoryInfo &entry : kCategories) {
        if (raw == QLatin1String(entry.raw))
            return entry.category;
    }
    return std::nullopt;
}

QString label(LauncherResultCategory category)
{
    return QString::fromLatin1(info(category).label);
}

int tieRank(LauncherResultCategory category)
{
    return info(category).tieRank;
}

} // namespace LauncherResultCategories

namespace LauncherOrder {

bool before(const LauncherResult &a, const LauncherResult &b)
{
    // Ranks count only when scores are exactly equal: at 10 each, an application (2) precedes a
    // file (8), but a file at 10.5 precedes both. Scores must not be NaN, which would break the
    // consistent ordering the sort relies on.
    if (a.score != b.score)
        return a.score > b.score;
    return LauncherResultCategories::tieRank(a.category) < LauncherResultCategories::tieRank(b.category);
}

void sort(QList<LauncherResult> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), before);
}

} // namespace LauncherOrder

} // namespace Pelk
