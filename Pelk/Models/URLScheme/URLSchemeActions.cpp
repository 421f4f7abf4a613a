/*
 * Parses pelk URLs and carries them out on the window that a target describes. handle turns the
 * text into a Request and dispatch chooses by host: open and search need only an app, while test
 * also needs automationEnabled and finds its action by name in actionTable. Actions read their
 * input through Request::argument, and paths through locationArgument; when input is missing or
 * unreadable they do nothing or, in a few cases, fall back to the active tab or the selection.
 * Short actions finish inside the call, the others are coroutines that dispatch awaits, so the
 * task from handle ends after them.
 */
#include "URLSchemeActions.h"

#include "PasteboardActions.h"
#include "PelkURL.h"
#include "SetPrefAllowList.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/FileViewStyle.h"
#include "Models/AppState/LocalURL.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Navigation/PathExpansion.h"
#include "Models/Navigation/StandardLocation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PathNames.h"
#include "Platform/UserDefaults.h"
#include "Models/AppState/SheetState.h"

#include <QDir>
#include <QHash>
#include <QUrlQuery>

#include <algorithm>
#include <climits>
#include <limits>

namespace Pelk::URLSchemeActions {

namespace {

using SyncAction = void (*)(const Request &, const URLSchemeTarget &);
using AsyncAction = QCoro::Task<> (*)(Request, URLSchemeTarget);

// Relies on dispatch having checked that the app is not null. The active pane, and in activeTab
// its active tab, are dereferenced unchecked, so both must exist.
PaneState &activePane(const URLSchemeTarget &target)
{
    return *target.app->activePane();
}

TabState &activeTab(const URLSchemeTarget &target)
{
    return *activePane(target).activeTab();
}

// The paths are persisted after the navigation; the other way round, the location just left would
// be saved.
void navigateActive(const URLSchemeTarget &target, const QUrl &to)
{
    activeTab(target).navigate(to);
    target.app->persistPanePaths();
}

// --- Actions that finish at once ----------------------------------------------------------

// A path argument as a location; absent when the item is, or its path could name nothing.
std::optional<QUrl> locationArgument(const Request &request, const QString &name)
{
    // A missing item and a refused path look the same in the result. An action that must tell them
    // apart asks request.argument first, as showHistory and search do.
    const std::optional<QString> path = request.argument(name);
    return path ? location(*path) : std::nullopt;
}

void navigate(const Request &request, const URLSchemeTarget &target)
{
    if (const auto to = locationArgument(request, QStringLiteral("path")))
        navigateActive(target, *to);
}

void newTab(const Request &, const URLSchemeTarget &target)
{
    activePane(target).newTab(activeTab(target).url());
}

void closeTab(const Request &, const URLSchemeTarget &target)
{
    activePane(target).closeTab(activePane(target).activeTabID());
}

void back(const Request &, const URLSchemeTarget &target)
{
    activeTab(target).goBack();
}

void forward(const Request &, const URLSchemeTarget &target)
{
    activeTab(target).goForward();
}

void openPalette(const Request &, const URLSchemeTarget &target)
{
    target.app->setCommandPaletteVisible(true);
}

void closePalette(const Request &, const URLSchemeTarget &target)
{
    target.app->setCommandPaletteVisible(false);
}

void toggleInspector(const Request &, const URLSchemeTarget &target)
{
    target.app->setInspectorVisible(!target.app->inspectorVisible());
}

void toggleQueuePanel(const Request &, const URLSchemeTarget &target)
{
    // A target may come without sheets; the actions that need them then do nothing.
    if (target.sheets)
        target.sheets->setQueuePanelPresented(!target.sheets->isQueuePanelPresented());
}

void setPaneCount(const Request &request, const URLSchemeTarget &target)
{
    const auto text = request.argument(QStringLiteral("count"));
    const std::optional<qint64> count = text ? parseInteger(*text) : std::nullopt;
    // Clamped to 1 to 4 while still 64 bits wide, so the cast to int cannot lose anything: "0"
    // gives 1 and "99999999999" gives 4. Text that is no integer changes nothing.
    if (count)
        target.app->setPaneCount(static_cast<int>(std::max<qint64>(std::min<qint64>(*count, 4), 1)));
}

void toggleHidden(const Request &, const URLSchemeTarget &)
{
    UserDefaults &defaults = UserDefaults::standard();
    // A preference that was never stored reads as false, so the first toggle stores true.
    defaults.setBool(QStringLiteral("showHidden"), !defaults.boolValue(QStringLiteral("showHidden"), false));
}

void goTo(const Request &request, const URLSchemeTarget &target)
{
    const auto raw = request.argument(QStringLiteral("location"));
    // An absent name and one that is no raw value of StandardLocation both leave place empty, and
    // nothing is activated.
    if (const std::optional<StandardLocation> place = raw ? fromRawValue<StandardLocation>(*raw) : std::nullopt)
        StandardLocations::activate(*place, *target.app);
}

void goToFolderSheet(const Request &, const URLSchemeTarget &target)
{
    // The callback is optional in a target, so it is tested before it is called.
    if (target.showGoToFolder)
        target.showGoToFolder();
}

void enclosingFolder(const Request &, const URLSchemeTarget &target)
{
    target.app->navigateToEnclosingFolder();
}

void select(const Request &request, const URLSchemeTarget &target)
{
    // Replaces the whole selection with this one item.
    if (const auto item = locationArgument(request, QStringLiteral("path")))
        target.app->setSelectedURLs({*item});
}

void switchTab(const Request &request, const URLSchemeTarget &target)
{
    const auto text = request.argument(QStringLiteral("index"));
    const std::optional<qint64> index = text ? parseInteger(*text) : std::nullopt;
    if (!index)
        return;
    PaneState &pane = activePane(target);
    // Out-of-range indexes go to the nearest tab: with three tabs, "7" gives index 2 and "-1"
    // gives 0. The pane must hold at least one tab, since index 0 is read even when last is -1.
    const qint64 last = pane.tabs().size() - 1;
    pane.setActiveTabID(pane.tabs().at(std::max<qint64>(std::min(*index, last), 0))->id());
}

void setViewStyle(const Request &request, const URLSchemeTarget &target)
{
    const auto raw = request.argument(QStringLiteral("style"));
    if (const std::optional<FileViewStyle> style = raw ? fromRawValue<FileViewStyle>(*raw) : std::nullopt)
        activePane(target).setViewStyle(*style);
}

void showHistory(const Request &request, const URLSchemeTarget &target)
{
    if (!target.sheets)
        return;
    // Only an absent path means the active tab's folder. A path that was given but refused does
    // nothing, so the sheet never shows a folder other than the one asked for.
    if (!request.argument(QStringLiteral("path"))) {
        target.sheets->setHistoryURL(activeTab(target).url());
    } else if (const auto folder = locationArgument(request, QStringLiteral("path"))) {
        target.sheets->setHistoryURL(*folder);
    }
}

void quickLookSelection(const Request &, const URLSchemeTarget &target)
{
    // The emptiness test must come first, as the next step dereferences constBegin().
    if (!target.sheets || target.app->selectedURLs().isEmpty())
        return;
    target.sheets->setQuickLookURL(*target.app->selectedURLs().constBegin());
}

void triggerGlobalHotkey(const Request &, const URLSchemeTarget &target)
{
    // Flips the palette, while openPalette and closePalette each set a fixed state and can be
    // repeated without effect.
    target.app->setCommandPaletteVisible(!target.app->commandPaletteVisible());
}

void setPref(const Request &request, const URLSchemeTarget &)
{
    const auto key = request.argument(QStringLiteral("key"));
    const auto value = request.argument(setPrefValueItem());
    if (!key || !value)
        return;
    // What is stored is the typed result of the check, not the URL's text: "yes" for a flag key is
    // stored as the Boolean true. The table behind the check has no row for the automation
    // setting, so this action cannot switch automation on.
    if (const std::optional<QJsonValue> stored = SetPrefAllowList::validated(*key, *value))
        UserDefaults::standard().setValue(*key, *stored);
}

void markCutOnPasteboard(const Request &request, const URLSchemeTarget &target)
{
    // Without a path the current selection is marked. A path that is given but refused marks
    // nothing and leaves the clipboard alone.
    if (!request.argument(QStringLiteral("path"))) {
        PasteboardActions::markCut(target.app->selectedURLs().values());
    } else if (const auto item = locationArgument(request, QStringLiteral("path"))) {
        PasteboardActions::markCut({*item});
    }
}

void setMode(const Request &request, const URLSchemeTarget &target)
{
    const auto mode = request.argument(QStringLiteral("mode"));
    if (!mode)
        return;
    // Each mode is a fixed pair of settings: simple is one pane without the inspector, dual two
    // panes without it, pro two panes with it. Any other text changes nothing.
    if (*mode == QStringLiteral("simple")) {
        target.app->setPaneCount(1);
        target.app->setInspectorVisible(false);
    } else if (*mode == QStringLiteral("dual")) {
        target.app->setPaneCount(2);
        target.app->setInspectorVisible(false);
    } else if (*mode == QStringLiteral("pro")) {
        target.app->setPaneCount(2);
        target.app->setInspectorVisible(true);
    }
}

// --- Actions whose work goes on after the call --------------------------------------------

QCoro::Task<> openSelection(Request, URLSchemeTarget target)
{
    co_await target.app->openSelection(target.sheets);
}

QCoro::Task<> duplicateSelection(Request, URLSchemeTarget target)
{
    co_await target.app->duplicateSelectionInPlace();
}

QCoro::Task<> trashSelection(Request, URLSchemeTarget target)
{
    co_await target.app->moveSelectionToTrash();
}

QCoro::Task<> paste(Request request, URLSchemeTarget)
{
    const std::optional<QUrl> folder = locationArgument(request, QStringLiteral("path"));
    // Unlike showHistory, there is no fallback to the active tab: files are pasted only into a
    // folder the URL names.
    if (!folder)
        co_return;
    co_await PasteboardActions::paste(*folder);
}

QCoro::Task<> makeAlias(Request request, URLSchemeTarget)
{
    const std::optional<QUrl> item = locationArgument(request, QStringLiteral("path"));
    if (!item)
        co_return;
    co_await PasteboardActions::makeAlias(*item);
}

// One action by name, with exactly one of the two functions set in each row. The later functions
// take the request and target by value, because a coroutine keeps its parameters across a
// suspension but a reference could outlive what it refers to.
struct ActionEntry
{
    const char *name;
    SyncAction now = nullptr;
    AsyncAction later = nullptr;
};

// The automation actions, by name.
const ActionEntry actionTable[] = {
    {"navigate", navigate},
    {"newTab", newTab},
    {"closeTab", closeTab},
    {"back", back},
    {"forward", forward},
    {"openPalette", openPalette},
    {"closePalette", closePalette},
    {"toggleInspector", toggleInspector},
    {"toggleQueuePanel", toggleQueuePanel},
    {"setPaneCount", setPaneCount},
    {"toggleHidden", toggleHidden},
    {"goto", goTo},
    {"goToFolderSheet", goToFolderSheet},
    {"enclosingFolder", enclosingFolder},
    {"openSelection", nullptr, openSelection},
    {"duplicateSelection", nullptr, duplicateSelection},
    {"trashSelection", nullptr, trashSelection},
    {"select", select},
    {"switchTab", switchTab},
    {"setViewStyle", setViewStyle},
    {"showHistory", showHistory},
    {"quickLookSelection", quickLookSelection},
    {"triggerGlobalHotkey", triggerGlobalHotkey},
    {"setPref", setPref},
    {"markCutOnPasteboard", markCutOnPasteboard},
    {"paste", nullptr, paste},
    {"makeAlias", nullptr, makeAlias},
    {"setMode", setMode},
};

const ActionEntry *findAction(const QString &name)
{
    for (const ActionEntry &entry : actionTable) {
        // The match is exact and case-sensitive, so "newtab" finds nothing.
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

void open(const Request &request, const URLSchemeTarget &target)
{
    if (const auto to = locationArgument(request, QStringLiteral("path")))
        navigateActive(target, *to);
}

// The search sheet over "in" (else the active tab's folder), its query field holding "q".
void search(const Request &request, const URLSchemeTarget &target)
{
    if (!target.sheets)
        return;
    QUrl scope;
    // The scope is taken in this order: "in" when given, else the active tab's folder if that is
    // local, else the home folder. A refused "in" ends the search instead of moving on to the next
    // choice.
    if (request.argument(QStringLiteral("in"))) {
        const std::optional<QUrl> folder = locationArgument(request, QStringLiteral("in"));
        if (!folder)
            return;
        scope = *folder;
    } else if (const QUrl current = activeTab(target).url(); current.isLocalFile()) {
        scope = current;
    } else {
        scope = LocalURL::fromPath(PathExpansion::homeFolder());
    }
    // The text is cut here as well, since a URL from elsewhere has not been through
    // PelkURL::search. Without "q" the field is set to empty, which removes an earlier query.
    target.sheets->setSearchQuery(PelkURL::boundedQuery(request.argument(QStringLiteral("q")).value_or(QString())));
    target.sheets->setSearchScopeURL(scope);
}

QCoro::Task<> dispatch(Request request, URLSchemeTarget target)
{
    // Tested once for all actions, which use the app without a check of their own.
    if (!target.app)
        co_return;
    if (request.host == QStringLiteral("open")) {
        open(request, target);
    } else if (request.host == QStringLiteral("search")) {
        search(request, target);
    } else if (request.host == QStringLiteral("test") && target.automationEnabled) {
        const ActionEntry *action = findAction(request.pathComponents.value(0));
        if (action && action->now)
            action->now(request, target);
        else if (action && action->later)
            co_await action->later(std::move(request), std::move(target));
    }
}

// The authority of a URL text after "scheme://": up to the path, query or fragment, without
// the user part and the port.
QString hostOf(QStringView afterSlashes)
{
    // Traced on "me@open:80?path=/tmp": the scan stops at "?", leaving "me@open:80"; dropping up
    // to the last "@" and from the last ":" leaves "open".
    qsizetype end = 0;
    while (end < afterSlashes.size() && !QStringView(u"/?#").contains(afterSlashes.at(end)))
        ++end;
    QStringView authority = afterSlashes.left(end);
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
        authority = authority.mid(at + 1);
    // An authority that starts with a bracket is an IPv6 literal whose own colons are no port
    // separators, so it is left whole.
    if (const qsizetype colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0 && !authority.startsWith(u'['))
        authority = authority.left(colon);
    return authority.toString();
}

} // namespace

// The first item with the name decides, even when a later one has the same name. An empty value
// counts as absent, so "path=" behaves as if the item were not there.
std::optional<QString> Request::argument(const QString &name) const
{
    for (const auto &[itemName, value] : queryItems) {
        if (itemName == name)
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

std::optional<Request> parse(const QString &text)
{
    static const QString prefix = QStringLiteral("pelk://");
    if (!text.startsWith(prefix)) // exact: "PELK://" and "Pelk://" are other schemes
        return std::nullopt;
    Request request;
    request.host = hostOf(QStringView(text).mid(prefix.size()));
    const QUrl url(text);
    if (request.host.isEmpty() || !url.isValid())
        return std::nullopt;
    // Empty parts are dropped, so "/back" and "/back/" both give the single component "back".
    request.pathComponents = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QUrlQuery query(url);
    // Values are decoded through the file-name codec: a path whose bytes are not UTF-8 comes
    // percent-encoded (path=/tmp/caf%E9) and must keep them; UTF-8 decodes as it always did.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyEncoded)) {
        // The query is split while still encoded and decoded only afterwards, so "%26" inside a
        // value cannot act as a separator. A "+" stays a plus sign. Order and repeated names are
        // kept for argument to search.
        request.queryItems.push_back({QUrl::fromPercentEncoding(name.toLatin1()),
                                      FileNameCodec::decode(QByteArray::fromPercentEncoding(value.toLatin1()))});
    }
    return request;
}

// Text that does not parse ends the task without any effect or report. The text comes by value, so
// it lives as long as the coroutine.
QCoro::Task<> handle(QString text, URLSchemeTarget target)
{
    std::optional<Request> request = parse(text);
    if (!request)
        co_return;
    co_await dispatch(std::move(*request), std::move(target));
}

QCoro::Task<> handle(QUrl url, URLSchemeTarget target)
{
    // Fully encoded, because parse decodes once: a name that really contains "%41" travels as
    // "%2541" and must not be decoded before it gets there.
    const QString text = url.toString(QUrl::FullyEncoded);
    co_await handle(text, std::move(target));
}

URLSchemeTarget windowTarget(AppState &app, SheetState &sheets)
{
    // The callback may be called after the sheets are gone; the QPointer is null by then and the
    // call does nothing.
    QPointer<SheetState> state(&sheets);
    // Whether automation is allowed is read once, when the target is made. A later change of the
    // setting counts for targets made after it.
    return URLSchemeTarget{&app, &sheets,
                           [state] {
                               if (state)
                                   state->setGoToFolderPresented(true);
                           },
                           automationEnabled()};
}

QStringList actionNames()
{
    QStringList names;
    // Read from the table that dispatch searches, in its order, so a new row shows up here without
    // further work.
    for (const ActionEntry &entry : actionTable)
        names << QString::fromLatin1(entry.name);
    return names;
}

QString setPrefValueItem()
{
    return QStringLiteral("value");
}

QString automationEnvironmentVariable()
{
    return QStringLiteral("PELK_AUTOMATION");
}

QString automationSettingKey()
{
    return QStringLiteral("automationActionsEnabled");
}

bool automationEnabled()
{
    // The variable can only switch automation on. Any value other than exactly "1", including "0",
    // leaves the decision to the stored setting, which defaults to off.
    if (qEnvironmentVariable(automationEnvironmentVariable().toLatin1().constData()) == QStringLiteral("1"))
        return true;
    return UserDefaults::standard().boolValue(automationSettingKey(), false);
}

// Reads a whole text as a decimal integer with an optional sign. Spaces, a lone sign, other
// characters and values outside 64 bits give nothing.
std::optional<qint64> parseInteger(const QString &text)
{
    QStringView digits(text);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // The value is kept at or below zero: "42" runs 0, -4, -42 and is negated at the end. At
    // -922337203685477580 a further 8 just reaches the minimum and passes, while a 9 is refused
    // before the multiplication could overflow.
    qint64 value = 0;
    for (const QChar c : digits) {
        // Only ASCII digits count; QChar::isDigit would let in digits of other scripts, for which
        // the subtraction below gives wrong values.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Built on the negative side, which holds one more value than the positive one.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus sign.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<QUrl> location(const QString &path)
{
    // A text this long stays too long whatever its tilde becomes: refused before it is copied.
    if (path.size() >= 2 * PATH_MAX)
        return std::nullopt;
    // A relative path is read against the process's working folder, whereas PelkURL::absolutePath
    // refuses one. The limits are checked after the joining, since the folder adds to the length.
    const QString absolute = QDir::current().absoluteFilePath(PathExpansion::expandTilde(path));
    if (!PathNames::fitsSystemLimits(absolute))
        return std::nullopt;
    return LocalURL::fromPath(absolute);
}

} // namespace Pelk::URLSchemeActions
