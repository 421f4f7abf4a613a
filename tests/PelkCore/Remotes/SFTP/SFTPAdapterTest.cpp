// The SFTP listing adapter over a driver that runs recording sftp stand-ins, and the location
// driver's own rules.
#include "FakeOpenSSH.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemDrivers.h"
#include "Platform/BlockingWait.h"
#include "Remotes/SFTP/SFTPError.h"
#include "Remotes/SFTP/SFTPFilesystemAdapter.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"

#include <QTest>

using namespace Pelk;
using PelkTest::FakeOpenSSH;

namespace {

// Each operation of this driver is a single run of the fake sftp, so the reply and call numbers in
// the tests follow the order of the operations.
std::shared_ptr<SFTPDriver> driverOver(const FakeOpenSSH &fake)
{
    SFTPDriverConfig config;
    // With a control master, ssh runs would come before the first sftp run and shift the
    // numbering.
    config.useControlMaster = false;
    config.useSubsystem = false; // the stand-ins speak no SFTP
    return SFTPDriver::create(SFTPCredentials(QStringLiteral("h"), 22, QStringLiteral("u")), config, fake.sftpPath(),
                              fake.sshPath());
}

QStringList pathsOf(const QList<RemoteListing> &listings)
{
    QStringList paths;
    for (const RemoteListing &listing : listings)
        paths << listing.path;
    return paths;
}

} // namespace

class SFTPAdapterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsBeginWithASlash()
    {
        FakeOpenSSH fake;
        // Both lists name a.txt twice, with sizes 1 and 2 to tell the rows apart.
        const QByteArray listing = FakeOpenSSH::listing("-rw-r--r--    ? u u 1 Jan  2  2024 a.txt\n"
                                                        "-rw-r--r--    ? u u 2 Jan  2  2024 a.txt\n"
                                                        "drwxr-xr-x    ? u u 0 Jan  2  2024 sub\n",
                                                        "a.txt\na.txt\nsub\n");
        // One answer for each of the three listRemote() calls below.
        for (int call = 0; call < 3; ++call)
            fake.reply(call, listing);
        SFTPFilesystemAdapter adapter(driverOver(fake));

        // The login folder: "." on the server, "/./" in the paths.
        QList<RemoteListing> listings = blockingWait(adapter.listRemote(QString()));
        // The empty path reaches the server as a quoted ".", since cd needs a folder to go to.
        QCOMPARE(fake.calls()[0].batch, QStringLiteral("cd \".\"\nls -la\nls -1a\n"));
        // A name the server lists twice is one row: its first.
        QCOMPARE(pathsOf(listings), QStringList({QStringLiteral("/./a.txt"), QStringLiteral("/./sub")}));
        // Size 1 shows that the first row was kept, not the second.
        QCOMPARE(listings[0].size, qint64(1));
        QVERIFY(listings[1].isDirectory);

        // A relative folder gets a leading slash in the paths: "docs" gives "/docs/a.txt".
        listings = blockingWait(adapter.listRemote(QStringLiteral("docs")));
        QCOMPARE(pathsOf(listings).first(), QStringLiteral("/docs/a.txt"));
        // The root already ends in a slash, so joining must not double it into "//a.txt".
        listings = blockingWait(adapter.listRemote(QStringLiteral("/")));
        QCOMPARE(pathsOf(listings).first(), QStringLiteral("/a.txt"));
    }

    // The listing has no mark for a link: an entry that is both symlink and directory comes out as
    // a plain directory. The conversion is tested on its own, without a driver.
    void linksArriveAsWhatTheyPointTo()
    {
        RemoteEntry link;
        link.path = QStringLiteral("/srv/x");
        link.name = QStringLiteral("x");
        link.isDirectory = true;
        link.isSymlink = true;
        const RemoteListing listing = link.listing();
        QCOMPARE(listing, (RemoteListing{QStringLiteral("/srv/x"), QStringLiteral("x"), 0, true, std::nullopt}));
    }

    void driverErrorsPassUnchanged()
    {
        FakeOpenSSH fake;
        // The tool fails with exit code 255 and only its error text to tell why; the driver makes
        // authenticationFailed() of it.
        fake.reply(0, {}, "u@h: Permission denied (publickey).\r\nConnection closed\r\n", 255);
        SFTPFilesystemAdapter adapter(driverOver(fake));
        // Only SFTPError is caught, so an adapter that wrapped the error in another type would
        // fail the test.
        try {
            blockingWait(adapter.listRemote(QStringLiteral("/")));
            QFAIL("no error");
        } catch (const SFTPError &error) {
            QCOMPARE(error, SFTPError::authenticationFailed());
        }
    }

    // The connection's id is the host of its URLs. A URL with another id gets no capabilities and
    // its operations throw, even though scheme and path look right.
    void theLocationDriverServesItsOwnConnection()
    {
        FakeOpenSSH fake;
        const QUuid id = QUuid::createUuid();
        SFTPFilesystemDriver location(id, driverOver(fake));
        const QUrl folder = location.locationURL(QStringLiteral("/srv/a b"));
        QCOMPARE(folder.scheme(), QStringLiteral("pelk-sftp"));
        QCOMPARE(QUuid::fromString(folder.host()), id);
        // path() gives the decoded form, so the blank is compared as a blank.
        QCOMPARE(folder.path(), QStringLiteral("/srv/a b"));
        QCOMPARE(location.capabilities(folder),
                 DriverCapabilities(DriverCapability::MakeFolder | DriverCapability::Remove | DriverCapability::Rename
                                    | DriverCapability::Download | DriverCapability::Upload));
        // Same scheme, but a fresh id that belongs to no connection here.
        const QUrl elsewhere = RemoteAdapterDriver::locationURL(SFTPFilesystemDriver::scheme, QUuid::createUuid(),
                                                                QStringLiteral("/srv"));
        QCOMPARE(location.capabilities(elsewhere), DriverCapabilities());
        QVERIFY_THROWS_EXCEPTION(PelkError, blockingWait(location.makeFolder(elsewhere)));

        // A new name that is no name is refused before anything runs.
        QVERIFY_THROWS_EXCEPTION(PelkError, blockingWait(location.rename(location.locationURL(QStringLiteral("/srv/a")),
                                                                         QStringLiteral("x/y"))));
        // Still no run at all: this covers the foreign folder above as well as the bad name.
        QCOMPARE(fake.calls().size(), 0);

        // rename() takes a bare name, puts it in the old item's folder and returns the new URL:
        // "/srv/a" with "b c" becomes "/srv/b c".
        const QUrl renamed = blockingWait(location.rename(location.locationURL(QStringLiteral("/srv/a")),
                                                          QStringLiteral("b c")));
        QCOMPARE(renamed, location.locationURL(QStringLiteral("/srv/b c")));
        // The refused calls left no run behind, so this is run 0. Both paths are given in full and
        // quoted, as a blank would otherwise split the argument.
        QCOMPARE(fake.calls()[0].batch, QStringLiteral("rename -l \"/srv/a\" \"/srv/b c\"\n"));

        blockingWait(location.makeFolder(folder));
        QCOMPARE(fake.calls()[1].batch, QStringLiteral("mkdir \"/srv/a b\"\n"));
    }

    // What a pane does with a remote URL: it asks the shared registry for the driver and lists
    // through it. Only the registered connection is served, only while its registration lives.
    void aPaneFindsARegisteredConnection()
    {
        FakeOpenSSH fake;
        fake.reply(0, FakeOpenSSH::listing("-rw-r--r--    ? u u 3 Jan  2  2024 a.txt\n", "a.txt\n"));
        const QUuid id = QUuid::createUuid();
        auto location = std::make_shared<SFTPFilesystemDriver>(id, driverOver(fake));
        // The registry is shared by the whole process. The fresh id keeps this test apart from
        // other users of it, and the registrations are ended before the test is over.
        FilesystemDrivers &drivers = FilesystemDrivers::shared();
        const QUrl folder = location->locationURL(QStringLiteral("/srv"));
        QCOMPARE(drivers.driverFor(folder), nullptr);

        // The registration object keeps the entry alive, so it must be held for as long as lookups
        // should succeed.
        FilesystemDrivers::Registration registration
            = drivers.registerConnection(SFTPFilesystemDriver::scheme, id, location);
        // QUrl keeps hosts in lower case; the id is found all the same.
        const std::shared_ptr<FilesystemDriver> found = drivers.driverFor(QUrl(folder.toString().toLower()));
        QCOMPARE(found, location);
        QCOMPARE(drivers.capabilities(folder), location->capabilities(folder));
        // Scheme and id must both match: here the id is wrong, below the scheme.
        QCOMPARE(drivers.driverFor(RemoteAdapterDriver::locationURL(SFTPFilesystemDriver::scheme, QUuid::createUuid(),
                                                                    QStringLiteral("/srv"))),
                 nullptr);
        QCOMPARE(drivers.driverFor(RemoteAdapterDriver::locationURL(QStringLiteral("pelk-smb"), id, QStringLiteral("/srv"))),
                 nullptr);

        ListingStream stream = found->list(folder, ListingOptions());
        std::optional<ListingEvent> event = blockingWait(stream.next());
        // Chunks may come first and are skipped. The loop also ends on an empty event, which the
        // check after it catches before the event is read.
        while (event && event->kind == ListingEvent::Kind::chunk)
            event = blockingWait(stream.next());
        QVERIFY(event);
        QCOMPARE(int(event->kind), int(ListingEvent::Kind::complete));
        // The closing event carries the entries itself, so nothing from the skipped chunks is
        // needed.
        QCOMPARE(event->entries.size(), 1);
        QCOMPARE(event->entries[0].url(), location->locationURL(QStringLiteral("/srv/a.txt")));

        // A later session of the same connection takes the place; ending the earlier one
        // leaves it there.
        auto later = std::make_shared<SFTPFilesystemDriver>(id, driverOver(fake));
        // Same scheme and same id as the first registration, which is still held at this point.
        FilesystemDrivers::Registration laterRegistration
            = drivers.registerConnection(SFTPFilesystemDriver::scheme, id, later);
        // Ending the replaced registration must not remove the newer entry under the same key.
        registration.reset();
        QCOMPARE(drivers.driverFor(folder), later);
        // Assigning an empty registration ends the held one, as reset() does. The earlier driver
        // does not come back, though it still exists.
        laterRegistration = FilesystemDrivers::Registration();
        QCOMPARE(drivers.driverFor(folder), nullptr);

        // A released driver is never handed out, even while registered.
        registration = drivers.registerConnection(SFTPFilesystemDriver::scheme, id, later);
        // This drops the last owner of the driver. The registry must not keep it alive itself, so
        // the lookup finds nothing while the registration is still held.
        later.reset();
        QCOMPARE(drivers.driverFor(folder), nullptr);
    }
};

PELK_TEST_CLASS(SFTPAdapterTest)
#include "SFTPAdapterTest.moc"
