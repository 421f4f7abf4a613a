/*
 * Puts a FilesystemDriver through a table of named checks, with the fixture supplying the driver,
 * the locations and the files. addRows turns the names from checks() into test rows, and run maps
 * a name back to its function. Listings are gathered by listAll; those expected to succeed go
 * through completion before their last event is read, those expected to fail go through fails. A
 * check reports by its returned text, and the first problem it finds ends it.
 */
#include "DriverContract.h"

#include "Platform/AsyncStream.h"
#include "Platform/BlockingWait.h"

#include <QSet>
#include <QTest>

using namespace Pelk;

namespace PelkTest::DriverContract {

namespace {

// Drains a whole listing into a list, blocking until the stream ends. A failed listing is expected
// as a last event of kind failed, which completion and fails look for.
QList<ListingEvent> listAll(DriverFixture &f, const QString &relative, bool showHidden = false)
{
    ListingOptions options;
    options.showHidden = showHidden;
    // Smaller than the three entries the lists check creates, so that they do not fit into one
    // chunk.
    options.chunkSize = 2;
    ListingStream stream = f.driver()->list(f.url(relative), options);
    return blockingWait(collectAll(stream));
}

// The events of a listing that completed are chunks, then one complete event.
QString completion(const QList<ListingEvent> &events)
{
    // Callers read events.last() after an empty result from here, which is invalid on an empty
    // list, so this case has to be turned down first.
    if (events.isEmpty())
        return QStringLiteral("the stream ended without an event");
    // Stops one short of the end, as the last event is judged separately below. A single event
    // skips the loop: a listing without chunks is accepted.
    for (qsizetype i = 0; i + 1 < events.size(); ++i) {
        if (events[i].kind != ListingEvent::Kind::chunk)
            return QStringLiteral("event %1 of %2 is not a chunk").arg(i).arg(events.size());
    }
    if (events.last().kind == ListingEvent::Kind::failed)
        return QStringLiteral("the listing failed: ") + events.last().errorMessage();
    return {};
}

// A set drops order and duplicates, so checks built on it accept any listing order. Where a
// repeated entry matters, the size of the list has to be compared as well.
QSet<QString> namesOf(const QList<FileEntry> &entries)
{
    QSet<QString> names;
    for (const FileEntry &entry : entries)
        names.insert(entry.name());
    return names;
}

QString lists(DriverFixture &f)
{
    f.makeFolder(QStringLiteral("listed"));
    f.makeFile(QStringLiteral("listed/a.txt"), "abc");
    f.makeFile(QStringLiteral("listed/B.md"), "hello");
    f.makeFolder(QStringLiteral("listed/sub"));
    const QList<ListingEvent> events = listAll(f, QStringLiteral("listed"));
    if (const QString problem = completion(events); !problem.isEmpty())
        return problem;
    const QList<FileEntry> &all = events.last().entries;
    // The size catches what the set hides: a.txt, a.txt, B.md and sub give the expected names but
    // four entries.
    if (namesOf(all) != QSet<QString>{"a.txt", "B.md", "sub"} || all.size() != 3)
        return QStringLiteral("listed %1").arg(QStringList(namesOf(all).values()).join(QLatin1Char(',')));
    QList<FileEntry> chunked;
    for (qsizetype i = 0; i + 1 < events.size(); ++i)
        chunked += events[i].entries;
    // Chunks are optional, but once any entry came in one, the chunks together must name the same
    // entries as the last event.
    if (!chunked.isEmpty() && namesOf(chunked) != namesOf(all))
        return QStringLiteral("the chunks do not hold the entries of the complete listing");
    for (const FileEntry &entry : all) {
        const QUrl expected = f.url(QStringLiteral("listed/") + entry.name());
        if (entry.url() != expected)
            return QStringLiteral("%1 has the URL %2, not %3").arg(entry.name(), entry.url().toString(), expected.toString());
        if (entry.isDirectory() != (entry.name() == QLatin1String("sub")))
            return entry.name() + QStringLiteral(" has the wrong kind");
        // The sizes follow from the data written above: "abc" is 3 bytes and "hello" is 5. The
        // folder gets -1, which skips the comparison, so whatever size a driver gives a folder is
        // accepted.
        const qint64 size = entry.name() == QLatin1String("a.txt") ? 3 : entry.name() == QLatin1String("B.md") ? 5 : -1;
        if (size >= 0 && entry.size() != size)
            return QStringLiteral("%1 has %2 bytes").arg(entry.name()).arg(entry.size());
        if (entry.isSymbolicLink())
            return entry.name() + QStringLiteral(" is called a link");
    }
    return {};
}

QString emptyFolder(DriverFixture &f)
{
    f.makeFolder(QStringLiteral("empty"));
    const QList<ListingEvent> events = listAll(f, QStringLiteral("empty"));
    if (const QString problem = completion(events); !problem.isEmpty())
        return problem;
    // Looks at the chunks too, not just the last event. An empty chunk is allowed.
    for (const ListingEvent &event : events) {
        if (!event.entries.isEmpty())
            return QStringLiteral("an empty folder listed entries");
    }
    return {};
}

// The opposite of completion: gives an empty text when the listing of relative does fail, and in
// the proper form, with a PelkError that carries a message.
QString fails(DriverFixture &f, const QString &relative)
{
    const QList<ListingEvent> events = listAll(f, relative);
    if (events.isEmpty() || events.last().kind != ListingEvent::Kind::failed)
        return relative + QStringLiteral(" did not fail");
    // Chunks before the failure are fine, as a listing may break off midway; an event of another
    // kind there is not.
    for (qsizetype i = 0; i + 1 < events.size(); ++i) {
        if (events[i].kind != ListingEvent::Kind::chunk)
            return QStringLiteral("a complete event came before the failure");
    }
    try {
        // The event holds the error as an exception pointer, so throwing it again is the way to
        // learn its type. Other types land in the empty handler and fall through to the last
        // return.
        std::rethrow_exception(events.last().error);
    } catch (const PelkError &error) {
        if (error.message().isEmpty())
            return QStringLiteral("the failure has no sentence");
        return {};
    } catch (...) {
    }
    return QStringLiteral("the failure is not a PelkError");
}

QString missingFolder(DriverFixture &f)
{
    // The "skip: " prefix is what PELK_DRIVER_CONTRACT recognises and turns into QSKIP; without it
    // the text would count as a violation.
    if (!f.tellsMissingFolders())
        return QStringLiteral("skip: the location lists a missing folder as an empty one");
    return fails(f, QStringLiteral("absent"));
}

QString fileIsNotAFolder(DriverFixture &f)
{
    if (!f.tellsMissingFolders())
        return QStringLiteral("skip: the location lists a file's name as an empty folder");
    f.makeFile(QStringLiteral("plain.txt"), "x");
    return fails(f, QStringLiteral("plain.txt"));
}

QString hiddenNames(DriverFixture &f)
{
    f.makeFolder(QStringLiteral("dots"));
    f.makeFile(QStringLiteral("dots/.hidden"), "x");
    f.makeFile(QStringLiteral("dots/shown"), "x");
    // The same folder is listed both ways, so the option is the one difference between the two
    // results.
    const QList<ListingEvent> without = listAll(f, QStringLiteral("dots"), false);
    const QList<ListingEvent> with = listAll(f, QStringLiteral("dots"), true);
    if (!completion(without).isEmpty() || !completion(with).isEmpty())
        return QStringLiteral("the listing failed");
    if (namesOf(without.last().entries) != QSet<QString>{"shown"})
        return QStringLiteral("a hidden name was listed without showHidden");
    if (namesOf(with.last().entries) != QSet<QString>{".hidden", "shown"})
        return QStringLiteral("a hidden name was not listed with showHidden");
    return {};
}

QString capabilities(DriverFixture &f)
{
    const DriverCapabilities offered = f.driver()->capabilities(f.url(QString()));
    // Compared for equality, so a capability the fixture does not expect fails the check just as a
    // missing one does.
    if (offered != f.expectedCapabilities())
        return QStringLiteral("capabilities %1, expected %2").arg(offered.toInt()).arg(f.expectedCapabilities().toInt());
    return {};
}

// An operation the driver does not offer throws UnsupportedOperationError; one it offers works.
template<typename Operation>
QString offeredOrRefused(DriverFixture &f, DriverCapability capability, const QString &what, Operation operation)
{
    // What the driver announces decides which outcome is right. Offered, the operation must return
    // normally; not offered, it must throw UnsupportedOperationError. Another PelkError is a
    // problem in both cases, and an exception of a different type passes through to the caller.
    const bool offered = f.driver()->capabilities(f.url(QString())).testFlag(capability);
    try {
        operation();
    } catch (const UnsupportedOperationError &) {
        return offered ? what + QStringLiteral(" is offered but refused") : QString();
    } catch (const PelkError &error) {
        return what + QStringLiteral(" failed: ") + error.message();
    }
    return offered ? QString() : what + QStringLiteral(" is not offered but did not throw UnsupportedOperationError");
}

// The steps build on each other in one folder: b.txt has to exist as the taken name for the second
// rename, so it is removed only afterwards, and the final listing judges the combined result.
QString operations(DriverFixture &f)
{
    f.makeFolder(QStringLiteral("ops"));
    f.makeFile(QStringLiteral("ops/a.txt"), "a");
    f.makeFile(QStringLiteral("ops/b.txt"), "b");
    const std::shared_ptr<FilesystemDriver> driver = f.driver();
    const QUrl folder = f.url(QStringLiteral("ops/made"));
    QString problem = offeredOrRefused(f, DriverCapability::MakeFolder, QStringLiteral("makeFolder"),
                                       [&] { blockingWait(driver->makeFolder(folder)); });
    if (!problem.isEmpty())
        return problem;
    const QUrl from = f.url(QStringLiteral("ops/a.txt"));
    // Stays empty when the driver refuses to rename, which is how the steps below know to leave
    // out their rename checks.
    QUrl renamed;
    problem = offeredOrRefused(f, DriverCapability::Rename, QStringLiteral("rename"),
                               [&] { renamed = blockingWait(driver->rename(from, QStringLiteral("c.txt"))); });
    if (!problem.isEmpty())
        return problem;
    if (!renamed.isEmpty() && renamed != f.url(QStringLiteral("ops/c.txt")))
        return QStringLiteral("rename gave ") + renamed.toString();
    if (!renamed.isEmpty()) {
        // Onto a name that is taken: refused, nothing replaced.
        bool refused = false;
        // Any PelkError counts as a refusal here, since the kind of error for a taken name is not
        // part of this check. That b.txt is still listed shows only in the last comparison, and
        // only for a driver that does not remove it.
        try {
            blockingWait(driver->rename(renamed, QStringLiteral("b.txt")));
        } catch (const PelkError &) {
            refused = true;
        }
        if (!refused)
            return QStringLiteral("rename replaced an item silently");
    }
    const QUrl gone = f.url(QStringLiteral("ops/b.txt"));
    problem = offeredOrRefused(f, DriverCapability::Remove, QStringLiteral("remove"),
                               [&] { blockingWait(driver->remove(gone, false)); });
    if (!problem.isEmpty())
        return problem;
    const QList<ListingEvent> events = listAll(f, QStringLiteral("ops"));
    if (const QString failed = completion(events); !failed.isEmpty())
        return failed;
    // Starts from the two files made above and applies just the offered operations. A driver with
    // all three ends with made and c.txt; one that offers only Remove ends with a.txt.
    QSet<QString> expected{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    const DriverCapabilities offered = driver->capabilities(f.url(QString()));
    if (offered.testFlag(DriverCapability::MakeFolder))
        expected.insert(QStringLiteral("made"));
    if (offered.testFlag(DriverCapability::Rename)) {
        expected.remove(QStringLiteral("a.txt"));
        expected.insert(QStringLiteral("c.txt"));
    }
    if (offered.testFlag(DriverCapability::Remove))
        expected.remove(QStringLiteral("b.txt"));
    if (namesOf(events.last().entries) != expected)
        return QStringLiteral("after the operations the folder holds %1")
            .arg(QStringList(namesOf(events.last().entries).values()).join(QLatin1Char(',')));
    return {};
}

// Abandons a listing after its first event, then lists the same folder again to see that the
// driver still gives a full result.
QString droppingTheStream(DriverFixture &f)
{
    f.makeFolder(QStringLiteral("many"));
    for (int i = 0; i < 50; ++i)
        f.makeFile(QStringLiteral("many/f%1").arg(i), "x");
    {
        ListingOptions options;
        // With one entry per chunk, the 50 files leave plenty to deliver when the stream is
        // dropped after a single event.
        options.chunkSize = 1;
        ListingStream stream = f.driver()->list(f.url(QStringLiteral("many")), options);
        const std::optional<ListingEvent> first = blockingWait(stream.next());
        if (!first)
            return QStringLiteral("the stream ended at once");
    } // the consumer goes away while the listing runs
    const QList<ListingEvent> again = listAll(f, QStringLiteral("many"));
    if (const QString problem = completion(again); !problem.isEmpty())
        return problem;
    // Counts the entries of the last event, which has to hold the whole folder and not just what
    // followed the final chunk.
    return again.last().entries.size() == 50 ? QString() : QStringLiteral("the listing after a dropped one is short");
}

} // namespace

// These names are the row names and the keys run compares against, so a new check needs an entry
// here and a branch there.
QStringList checks()
{
    return {QStringLiteral("lists"),          QStringLiteral("emptyFolder"), QStringLiteral("missingFolder"),
            QStringLiteral("fileIsNotAFolder"), QStringLiteral("hiddenNames"), QStringLiteral("capabilities"),
            QStringLiteral("operations"),     QStringLiteral("droppingTheStream")};
}

void addRows()
{
    QTest::addColumn<QString>("check");
    for (const QString &check : checks())
        QTest::newRow(qPrintable(check)) << check;
}

QString run(const QString &check, DriverFixture &fixture)
{
    if (check == QLatin1String("lists"))
        return lists(fixture);
    if (check == QLatin1String("emptyFolder"))
        return emptyFolder(fixture);
    if (check == QLatin1String("missingFolder"))
        return missingFolder(fixture);
    if (check == QLatin1String("fileIsNotAFolder"))
        return fileIsNotAFolder(fixture);
    if (check == QLatin1String("hiddenNames"))
        return hiddenNames(fixture);
    if (check == QLatin1String("capabilities"))
        return capabilities(fixture);
    if (check == QLatin1String("operations"))
        return operations(fixture);
    if (check == QLatin1String("droppingTheStream"))
        return droppingTheStream(fixture);
    // Reached for a name without a branch above; the text is not empty, so such a row fails
    // instead of passing unnoticed.
    return QStringLiteral("no such check: ") + check;
}

} // namespace PelkTest::DriverContract
