/*
 * Scores one typed text against the user's items and returns the hits as a sorted list of rows.
 * setInputs() stores a snapshot and, beside its lists, lists of prepared texts with the same
 * indexes; rankCached() walks the two together by index, so neither may change alone. search()
 * runs rankCached() at once and hands its rows to the static coroutine withFiles(), which waits
 * for the index's file hits, appends them and sorts again. Until setInputs() is called the item
 * lists are empty, and rows can come from just the calculator, the web match and the file index.
 */
#include "LauncherSearchEngine.h"

#include "Launcher/CalculatorSource.h"
#include "Launcher/WebSearchSource.h"
#include "Metadata/MetadataIndex.h"
#include "Platform/FileNameCodec.h"
#include "Platform/GraphemeText.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QDir>

#include <algorithm>
#include <climits>

namespace Pelk {

namespace {

using LauncherRanker::Text;

// As shown: a local name that is not UTF-8 with U+FFFD for each stray byte (the row's key
// keeps the URL itself).
QString pathOf(const QUrl &url)
{
    // A URL that is not local gives its path without scheme or host, so the same folder on two
    // servers reads alike here; the row's key still tells them apart.
    return url.isLocalFile() ? FileNameCodec::display(FileNameCodec::localPath(url)) : url.path();
}

// A folder row stands for its URL, bytes and all: the key is the URL's text.
LauncherResult &keyed(LauncherResult &row, const QUrl &url)
{
    // A fully encoded URL is plain ASCII, so reading it as Latin-1 loses nothing: a stray byte E9
    // stays in the key as "%E9".
    row.key = QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
    return row;
}

// The folder's last component ("projects" for "/srv/projects/"), the whole path for "/".
QString folderName(const QUrl &url)
{
    const QString path = pathOf(url);
    // cleanPath() drops a trailing slash, without which the last section would be empty. "/" keeps
    // its slash, so its last section is empty and the fallback below returns the path.
    const QString name = QDir::cleanPath(path).section(QLatin1Char('/'), -1);
    return name.isEmpty() ? path : name;
}

// A name's score, else the path's 30 lower, else nothing.
std::optional<double> nameOrPath(const Text &name, const Text &path, const Text &query)
{
    const double byName = LauncherRanker::score(name, query);
    if (byName > 0)
        return byName;
    // A path score of 80 counts as 50, and one of 30 or less gives no row. This is reached only
    // when the name did not match at all: a name score of 10 wins even over a path score of 90.
    const double byPath = LauncherRanker::score(path, query) - 30;
    if (byPath > 0)
        return byPath;
    return std::nullopt;
}

const Text &kindText(ConnectionKind kind)
{
    // Built on the first call and kept for the life of the program. The lookup below uses the enum
    // value as an index, so allCases() must list the kinds in the order of their values, starting
    // at 0 and without gaps; otherwise a connection would be matched by another kind's text.
    static const QList<Text> kinds = [] {
        QList<Text> texts;
        for (ConnectionKind each : ConnectionKinds::allCases())
            texts << LauncherRanker::prepare(ConnectionKinds::rawValue(each));
        return texts;
    }();
    return kinds[qsizetype(kind)];
}

LauncherResult makeRow(QString icon, QString title, std::optional<QString> subtitle, LauncherResultCategory category,
                       double score, std::function<void()> action = {})
{
    // The key and badge keep their defaults here; a source that needs them sets them on the row
    // after appending it.
    LauncherResult row;
    row.icon = std::move(icon);
    row.title = std::move(title);
    row.subtitle = std::move(subtitle);
    row.category = category;
    row.score = score;
    row.action = std::move(action);
    return row;
}

// The first 60 characters, each line feed shown as a blank.
QString clipboardTitle(const QString &text)
{
    // The cut is made where GraphemeText ends the sixtieth character, which can lie beyond UTF-16
    // unit 60; when it reports no such end, the whole text is the title.
    const std::optional<qsizetype> end = GraphemeText::endOfFirst(text, 60);
    QString title = end ? text.left(*end) : text;
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return title;
}

} // namespace

LauncherSearchEngine::LauncherSearchEngine() : LauncherSearchEngine(FileSearch{}) {}

LauncherSearchEngine::LauncherSearchEngine(FileSearch files, LauncherDesktop desktop)
    : m_files(std::move(files)), m_desktop(std::move(desktop))
{
}

void LauncherSearchEngine::setInputs(Inputs inputs)
{
    // Everything below reads m_inputs, because the parameter has been moved from.
    m_inputs = std::move(inputs);
    const auto namedPath = [](const QString &name, const QString &path) {
        return NamedPath{LauncherRanker::prepare(name), LauncherRanker::prepare(path)};
    };
    // Entry i of a prepared list must belong to item i of its source list. Without the clearing, a
    // second call would append behind the old texts, and rankCached() would pair them with the
    // wrong items or index past the end of the source list.
    m_recents.clear();
    for (const QUrl &url : std::as_const(m_inputs.recents))
        m_recents << namedPath(folderName(url), pathOf(url));
    m_favorites.clear();
    for (const Favorite &favorite : std::as_const(m_inputs.favorites))
        m_favorites << namedPath(favorite.name, pathOf(favorite.url));
    m_smartFolders.clear();
    for (const SmartFolder &folder : std::as_const(m_inputs.smartFolders))
        m_smartFolders << LauncherRanker::prepare(folder.name);
    m_repos.clear();
    for (const DiscoveredRepo &repo : std::as_const(m_inputs.repos))
        m_repos << namedPath(repo.name, pathOf(repo.root));
    m_connections.clear();
    for (const Connection &connection : std::as_const(m_inputs.connections))
        m_connections << LauncherRanker::prepare(connection.name);
    // The subtitle takes the path's place in the pair. A missing one is prepared as empty text, so
    // the command still has its entry and the indexes stay in step.
    m_commands.clear();
    for (const LauncherCommand &command : std::as_const(m_inputs.commands))
        m_commands << namedPath(command.title, command.subtitle.value_or(QString()));
    m_apps.clear();
    for (const InstalledApp &app : std::as_const(m_inputs.apps))
        m_apps << LauncherRanker::prepare(app.name);
    m_clipboard.clear();
    for (const QString &text : std::as_const(m_inputs.clipboardTexts))
        m_clipboard << LauncherRanker::prepare(text);
}

QList<LauncherResult> LauncherSearchEngine::rankCached(const QString &query) const
{
    const Text q = LauncherRanker::prepareQuery(query);
    QList<LauncherResult> rows;

    // The calculator and the web match get the text as typed, not the form prepared for the
    // ranker. Their fixed scores of 1500 and 1400 do not depend on the ranker either.
    if (const auto calculation = CalculatorSource::evaluate(query)) {
        rows << makeRow(QStringLiteral("equal.circle"), calculation->formatted,
                        calculation->expression + QStringLiteral(" — copy result"), LauncherResultCategory::calculator, 1500);
        rows.last().key = calculation->plain; // what is copied: no grouping separators
    }
    if (const auto web = WebSearchSource::match(query)) {
        // The title shows the start of a long text; the row stands for the whole of it, and
        // says so when there is nothing a browser could be handed.
        const QString engine = WebSearchSource::searchEngineTemplate();
        std::optional<QString> why;
        if (!WebSearchSource::destination(*web, engine))
            why = WebSearchSource::refusal(*web, engine);
        rows << makeRow(web->displayIcon(), web->displayTitle(), why, LauncherResultCategory::web, 1400);
        rows.last().key = query.trimmed();
    }

    // A blank query skips just the clipboard. The loops further down still run, and what they
    // yield then depends on the score the ranker gives a blank query.
    if (!q.blank) {
        int taken = 0;
        // The limit counts hits, not texts looked at. As the list is newest first, these are the
        // five newest matches and not the five best: of eight matching texts the three oldest are
        // left out, even if they would score higher.
        for (qsizetype i = 0; i < m_clipboard.size() && taken < 5; ++i) {
            const double score = LauncherRanker::score(m_clipboard[i], q);
            if (score <= 0)
                continue;
            rows << makeRow(QStringLiteral("doc.on.clipboard"), clipboardTitle(m_inputs.clipboardTexts[i]),
                            QStringLiteral("Clipboard — copy back"), LauncherResultCategory::clipboard, score);
            // value() gives an empty key when the key list is shorter than the texts or empty,
            // where operator[] would read out of range.
            rows.last().key = m_inputs.clipboardKeys.value(i);
            ++taken;
        }
    }

    for (qsizetype i = 0; i < m_recents.size(); ++i) {
        if (const auto score = nameOrPath(m_recents[i].name, m_recents[i].path, q)) {
            const QUrl &url = m_inputs.recents[i];
            // The bonus comes after the choice between name and path: a name score of 60 ends at
            // 110, a path score of 60 at 30 + 50 = 80. A folder that is also a favourite gets a
            // second row below, as nothing here merges the two.
            rows << makeRow(QStringLiteral("clock"), folderName(url), pathOf(url), LauncherResultCategory::recent, *score + 50);
            keyed(rows.last(), url);
        }
    }
    for (qsizetype i = 0; i < m_favorites.size(); ++i) {
        if (const auto score = nameOrPath(m_favorites[i].name, m_favorites[i].path, q)) {
            const Favorite &favorite = m_inputs.favorites[i];
            rows << makeRow(favorite.symbol, favorite.name, pathOf(favorite.url), LauncherResultCategory::favorite, *score);
            keyed(rows.last(), favorite.url);
        }
    }
    for (qsizetype i = 0; i < m_smartFolders.size(); ++i) {
        const double score = LauncherRanker::score(m_smartFolders[i], q);
        if (score > 0) {
            const SmartFolder &folder = m_inputs.smartFolders[i];
            rows << makeRow(folder.icon.value_or(QStringLiteral("magnifyingglass")), folder.name,
                            QStringLiteral("Smart Folder"), LauncherResultCategory::smartFolder, score);
            rows.last().key = folder.id.toString(QUuid::WithoutBraces);
        }
    }
    for (qsizetype i = 0; i < m_repos.size(); ++i) {
        if (const auto score = nameOrPath(m_repos[i].name, m_repos[i].path, q)) {
            const DiscoveredRepo &repo = m_inputs.repos[i];
            // The branch is part of the shown title only; the match was made on the repository's
            // name and path.
            const QString title = repo.branch ? repo.name + QStringLiteral(" (") + *repo.branch + QLatin1Char(')') : repo.name;
            rows << makeRow(QStringLiteral("shippingbox"), title, pathOf(repo.root), LauncherResultCategory::repo, *score);
            keyed(rows.last(), repo.root);
        }
    }
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        const Connection &connection = m_inputs.connections[i];
        // The kind's text finds connections by their type at a reduced weight: a kind score of 100
        // counts as 60, so it decides when the name scores 40 and yields when the name scores 70.
        const double score = std::max(LauncherRanker::score(m_connections[i], q),
                                      0.6 * LauncherRanker::score(kindText(connection.kind), q));
        if (score > 0) {
            rows << makeRow(connection.icon(), connection.name, connection.subtitle(), LauncherResultCategory::remote,
                            score);
            rows.last().key = connection.id.toString(QUuid::WithoutBraces);
        }
    }
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        const LauncherCommand &command = m_inputs.commands[i];
        if (!command.globalSafe && !m_inputs.windowIsOpen)
            continue;
        // The subtitle counts half: a subtitle score of 90 becomes 45 and loses to a title score
        // of 50.
        const double score = std::max(LauncherRanker::score(m_commands[i].name, q),
                                      0.5 * LauncherRanker::score(m_commands[i].path, q));
        if (score > 0)
            rows << makeRow(command.icon, command.title, command.subtitle, LauncherResultCategory::command, score, command.action);
    }
    for (qsizetype i = 0; i < m_apps.size(); ++i) {
        const double score = LauncherRanker::score(m_apps[i], q);
        if (score > 0) {
            const InstalledApp &app = m_inputs.apps[i];
            rows << makeRow(QStringLiteral("app.dashed"), app.name, QStringLiteral("Application"), LauncherResultCategory::app,
                            score + 30, [launch = m_desktop.launch, id = app.desktopId] {
                                // The action holds its own copies of the function and the id, so
                                // the row may outlive this engine and its inputs. The test is
                                // needed because calling an empty std::function throws.
                                if (launch)
                                    launch(id);
                            });
        }
    }

    LauncherOrder::sort(rows);
    return rows;
}

// An ordinary function, not a coroutine: the cached rows are ranked before it returns, while the
// query reference is still valid. withFiles() takes its parameters by value, so they live in the
// coroutine's frame; references or a use of this could dangle once it is suspended.
QCoro::Task<QList<LauncherResult>> LauncherSearchEngine::search(const QString &query) const
{
    return withFiles(rankCached(query), query, m_files, m_desktop.reveal);
}

QCoro::Task<QList<LauncherResult>> LauncherSearchEngine::withFiles(QList<LauncherResult> rows, QString query, FileSearch files,
                                                                 std::function<void(const QUrl &)> reveal)
{
    const Text q = LauncherRanker::prepareQuery(query);
    // The rows arrive already sorted from rankCached(), so they can go back as they are.
    if (q.blank || !fitsAFileName(query))
        co_return rows;
    MetadataQuery request;
    request.scopes = files.scopes;
    request.nameGlob = fileNameGlob(query);
    request.maxResults = files.maxResults;
    request.timeLimitMs = files.timeLimitMs;
    request.locateDatabase = files.locateDatabase;
    const QFuture<MetadataResult> searching = MetadataIndex::run(std::move(request));
    MetadataResult found = co_await WorkPool::joining(searching);
    // Orders the hits by last path component, in UTF-16 unit order, so "Z.txt" comes before
    // "a.txt". Equal names keep the order the index gave them. A path without a slash is compared
    // whole, since -1 + 1 is 0.
    std::stable_sort(found.items.begin(), found.items.end(), [](const MetadataItem &a, const MetadataItem &b) {
        return QStringView(a.path).mid(a.path.lastIndexOf(QLatin1Char('/')) + 1)
               < QStringView(b.path).mid(b.path.lastIndexOf(QLatin1Char('/')) + 1);
    });
    for (const MetadataItem &item : std::as_const(found.items)) {
        const qsizetype slash = item.path.lastIndexOf(QLatin1Char('/'));
        const QString name = FileNameCodec::display(item.path.mid(slash + 1));
        const QUrl url = FileNameCodec::fileUrl(item.path);
        // Unlike the cached sources, a file hit is kept whatever its score, since the index has
        // already matched it. The score is taken from the displayed name, while the URL is built
        // from the path as the index gave it.
        const double score = LauncherRanker::score(LauncherRanker::prepare(name), q);
        // For "/notes.txt" the slash is at 0 and the part before it would be empty, so "/" is
        // shown; "/srv/notes.txt" shows "/srv".
        const QString parent = slash > 0 ? FileNameCodec::display(item.path.left(slash)) : QStringLiteral("/");
        if (item.isDirectory) {
            // A folder is opened in Pelk (the launcher view does that, by the row's key: its URL,
            // which keeps a name that is not UTF-8 as its bytes).
            rows << makeRow(QStringLiteral("folder"), name, parent, LauncherResultCategory::file, score, {});
            rows.last().badge = QStringLiteral("Folder");
            rows.last().key = url.toString(QUrl::FullyEncoded);
        } else {
            rows << makeRow(QStringLiteral("doc"), name, parent, LauncherResultCategory::file, score,
                            [reveal, url] {
                                if (reveal)
                                    reveal(url);
                            });
        }
    }
    // The file hits were appended behind the sorted rows, so the whole list has to be sorted
    // again.
    LauncherOrder::sort(rows);
    co_return rows;
}

QString LauncherSearchEngine::fileNameGlob(const QString &text)
{
    // Each wildcard character inside brackets: both the locate tool's matcher and ours take
    // "[*]", "[?]", "[[]", "[]]" and "[\\]" as that one character.
    QString glob = QStringLiteral("*");
    // "a*b" becomes "*a[*]b*", which finds the text anywhere in a name. Other UTF-16 units are
    // copied unchanged, so surrogate pairs stay whole.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '*': glob += QStringLiteral("[*]"); break;
        case '?': glob += QStringLiteral("[?]"); break;
        case '[': glob += QStringLiteral("[[]"); break;
        case ']': glob += QStringLiteral("[]]"); break;
        // The glob receives two backslashes between the brackets; the literal needs four to write
        // them.
        case '\\': glob += QStringLiteral("[\\\\]"); break;
        default: glob += c; break;
        }
    }
    return glob + QLatin1Char('*');
}

// The unit count is tested first, so a very long text is turned down without being converted. The
// byte count is still needed: with a limit of 255, 200 letters "é" pass the first test but take
// 400 bytes in UTF-8.
bool LauncherSearchEngine::fitsAFileName(const QString &text)
{
    // Each UTF-16 unit takes at least one byte.
    return text.size() <= NAME_MAX && text.toUtf8().size() <= NAME_MAX;
}

} // namespace Pelk
