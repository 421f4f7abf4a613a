/*
 * Gives the file list tests their entries, their waits and a check of the whole model. Both waits
 * run the event loop themselves, so results that reach this thread as events can be applied while
 * the test blocks. The invariant check reads the model as it stands, so pending work has to be
 * waited for first.
 */
#pragma once

#include "Views/FileList/FileListController.h"
#include "Views/FileList/FileListItems.h"
#include "Views/FileList/FileListModel.h"

#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTest>

namespace PelkTest {

inline Pelk::FileEntry entry(const QString &name, bool isDirectory = false, qint64 size = 0,
                             std::optional<QDateTime> modified = std::nullopt, const QString &folder = QStringLiteral("/data"))
{
    Pelk::FileEntry e;
    e.setURL(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
    e.setName(name);
    // A directory gets size 0 whatever the caller passes: entry("d", true, 500) has size 0.
    e.setSize(isDirectory ? 0 : size);
    e.setDirectory(isDirectory);
    e.setModifiedDate(modified);
    return e;
}

inline QStringList shownNames(const Pelk::FileListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.entryAt(row).name();
    return names;
}

// Lets the model apply everything asked of it (work off the main thread included).
inline bool waitSettled(Pelk::FileListModel &model, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    // Events run once before the first look at the clock, so even a timeout of 0 gives the model
    // one chance to settle.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (model.isSettled())
            return true;
    } while (clock.elapsed() < timeoutMs);
    return false;
}

// Lets a file list load `folder` to its end: the listing over and every row applied.
inline bool waitListLoaded(const Pelk::FileListController &list, const QUrl &folder, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The end of loading alone could belong to the folder shown before, so the URL must match
        // too.
        if (!list.isLoading() && list.loadedURL() == folder && list.model()->isSettled())
            return true;
    }
    return false;
}

// The model's invariants: the rows are exactly the loaded entries that pass the filter, each
// once, in display order, and rowOf() finds each of them.
inline QString invariantViolation(const Pelk::FileListModel &model)
{
    using namespace Pelk;
    const QString filter = FileListOrdering::normalizedFilter(model.filterQuery());
    // Keyed by URL, so two loaded entries with one URL count as a single expected row.
    QSet<QUrl> expected;
    for (const FileEntry &e : model.entries()) {
        if (filter.isEmpty() || e.name().contains(filter, Qt::CaseInsensitive))
            expected.insert(e.url());
    }
    if (model.rowCount() != expected.size())
        return QStringLiteral("%1 rows for %2 matching entries").arg(model.rowCount()).arg(expected.size());
    const auto block = FileListItemBlock::make(model.visibleEntries());
    for (int row = 0; row < model.rowCount(); ++row) {
        const QUrl url = model.urlAt(row);
        // Each row uses up its URL. As the counts already match, a full pass without a failed
        // removal proves that no expected entry is missing.
        if (!expected.remove(url))
            return QStringLiteral("row %1 (%2) shown twice or not loaded").arg(row).arg(url.toString());
        if (model.rowOf(url) != row)
            return QStringLiteral("rowOf(%1) is %2, not %3").arg(url.toString()).arg(model.rowOf(url)).arg(row);
        // Neighbours must be strictly ordered; a pair for which before() is false fails.
        if (row > 0 && !FileListOrdering::before(block->items[size_t(row - 1)], block->items[size_t(row)], model.sortOrder()))
            return QStringLiteral("rows %1 and %2 out of order").arg(row - 1).arg(row);
    }
    return {};
}

inline void resetDefaults()
{
    Pelk::UserDefaults &defaults = Pelk::UserDefaults::standard();
    // The file goes first, so that reload() finds no stored values to read back.
    QFile::remove(defaults.filePath());
    defaults.reload();
}

} // namespace PelkTest

// A macro, because QVERIFY2 returns from the function it stands in: a failure ends the calling
// test and is reported at its line.
#define PELK_CHECK_INVARIANTS(model)                                                               \
    do {                                                                                           \
        const QString violation = PelkTest::invariantViolation(model);                             \
        QVERIFY2(violation.isEmpty(), qPrintable(violation));                                      \
    } while (false)
