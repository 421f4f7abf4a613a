/*
 * Decides which preferences a URL may change and turns its text into the typed value to store. One
 * table maps each accepted key to a check; validated looks the key up and runs its check, and keys
 * lists the same table, so the two cannot drift apart. Allowing another preference takes a new row
 * with the check that fits its type.
 */
#include "SetPrefAllowList.h"

#include "Models/Preferences/PreferenceChoices.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace Pelk::SetPrefAllowList {

namespace {

using Check = std::function<std::optional<QJsonValue>(const QString &)>;

// Spaces around the text and its case do not matter: " YES " gives true. Any other text gives
// nothing rather than false, so a typing mistake does not switch a preference off.
std::optional<QJsonValue> isFlag(const QString &value)
{
    const QString lower = value.trimmed().toLower();
    if (lower == QStringLiteral("true") || lower == QStringLiteral("yes") || lower == QStringLiteral("1"))
        return QJsonValue(true);
    if (lower == QStringLiteral("false") || lower == QStringLiteral("no") || lower == QStringLiteral("0"))
        return QJsonValue(false);
    return std::nullopt;
}

std::optional<QJsonValue> isFraction(const QString &value)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !(number > 0 && number < 1))
        return std::nullopt;
    return QJsonValue(number);
}

// Makes the check for one enum. The text reaches fromRawValue as it came, without the trimming the
// other checks do, and that same text is stored, not a number of the enum.
template<ChoiceEnum E>
Check choice()
{
    return [](const QString &value) -> std::optional<QJsonValue> {
        if (!fromRawValue<E>(value))
            return std::nullopt;
        return QJsonValue(value);
    };
}

// Built once, on the first call, and constant from then on, so the reference and the iterators
// taken from it stay valid.
const QHash<QString, Check> &table()
{
    static const QHash<QString, Check> checks{
        {QStringLiteral("showHidden"), isFlag},
        {QStringLiteral("showExtensions"), isFlag},
        {QStringLiteral("showStatusBar"), isFlag},
        {QStringLiteral("showQueueStrip"), isFlag},
        {QStringLiteral("showInspectorByDefault"), isFlag},
        {QStringLiteral("highlightActivePane"), isFlag},
        {QStringLiteral("colorCodeGitStatus"), isFlag},
        {QStringLiteral("simpleSidebar"), isFlag},
        {QStringLiteral("sidebarShowFavorites"), isFlag},
        {QStringLiteral("sidebarShowSmartFolders"), isFlag},
        {QStringLiteral("sidebarShowRepos"), isFlag},
        {QStringLiteral("sidebarShowTags"), isFlag},
        {QStringLiteral("sidebarShowRemotes"), isFlag},
        {QStringLiteral("sidebarShowCounts"), isFlag},
        {QStringLiteral("addressBar.alwaysText"), isFlag},
        {QStringLiteral("dualPaneSplitFraction"), isFraction},
        {QStringLiteral("density"), choice<Density>()},
        {QStringLiteral("theme"), choice<Theme>()},
        {QStringLiteral("accent"), choice<AccentChoice>()},
        {QStringLiteral("defaultSort"), choice<DefaultSortPref>()},
        {QStringLiteral("defaultView"), choice<DefaultViewPref>()},
        {QStringLiteral("showExtensionsMode"), choice<ShowExtensionsPref>()},
        {QStringLiteral("sidebarStyle"), choice<SidebarStylePref>()},
        {QStringLiteral("folderIconStyle"), choice<FolderIconStylePref>()},
        {QStringLiteral("animationSpeed"), choice<AnimationSpeedPref>()},
    };
    return checks;
}

} // namespace

QStringList keys()
{
    QStringList all = table().keys();
    // QHash keeps its keys in no defined order; sorting makes the list the same on every run.
    std::sort(all.begin(), all.end());
    return all;
}

std::optional<QJsonValue> validated(const QString &key, const QString &value)
{
    const auto check = table().constFind(key);
    // The lookup is case-sensitive. An unknown key and a bad value both give nothing, so a caller
    // cannot tell them apart from the result.
    if (check == table().constEnd())
        return std::nullopt;
    return (*check)(value);
}

} // namespace Pelk::SetPrefAllowList
