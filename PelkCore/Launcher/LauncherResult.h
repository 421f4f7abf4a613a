#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace Pelk {

// The kinds of launcher row, in declaration order. The raw value is the case name.
enum class LauncherResultCategory {
    ai,
    calculator,
    web,
    recent,
    favorite,
    smartFolder,
    repo,
    remote,
    command,
    file,
    app,
    clipboard,
};

namespace LauncherResultCategories {
QList<LauncherResultCategory> allCases();
QString rawValue(LauncherResultCategory category);
// The category of an exact raw value (case-sensitive), else none.
std::optional<LauncherResultCategory> fromRawValue(const QString &raw);
QString label(LauncherResultCategory category); // "AI suggestion", "Calculator", ...
// Decides between rows of equal score: the smaller rank comes first. It differs from the
// declaration order (applications come right after favourites, files last).
int tieRank(LauncherResultCategory category);
} // namespace LauncherResultCategories

// One launcher row. Every row made gets a fresh id, so two runs never share one.
struct LauncherResult
{
    QUuid id = QUuid::createUuid();
    QString icon; // symbol name
    QString title;
    std::optional<QString> subtitle;
    LauncherResultCategory category = LauncherResultCategory::file;
    // Run on the main thread when the row is chosen; many rows leave it empty and the
    // launcher decides from the category.
    std::function<void()> action;
    double score = 0;
    // What the row stands for where its texts cannot say it: a connection's, a smart folder's
    // or a clipboard entry's id, a web row's whole text (its title shows the start); empty for
    // other rows.
    QString key;
    // What the row's badge reads when its category's label would say less than the truth (a
    // file hit that is a folder reads "Folder"); none: the category's label.
    std::optional<QString> badge;
};

// One command the launcher may offer.
struct LauncherCommand
{
    QUuid id;
    QString title;
    std::optional<QString> subtitle;
    QString icon;
    bool globalSafe = false; // makes sense while no main window is open
    std::function<void()> action;
};

namespace LauncherOrder {
// Whether a comes before b: higher score first, then the smaller tie rank.
bool before(const LauncherResult &a, const LauncherResult &b);
// Stable: rows of equal score and category keep the order they were produced in.
void sort(QList<LauncherResult> &rows);
} // namespace LauncherOrder

} // namespace Pelk
