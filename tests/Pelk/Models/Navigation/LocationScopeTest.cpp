/*
 * Checks how a scope, chosen from a location, turns typed paths into URLs and shortens paths for
 * display. A local scope knows the home and working folders; a remote one takes absolute paths and
 * keeps them on its connection. Which of the two applies depends on the capabilities of the driver
 * registered for the scheme, so one test registers drivers with chosen capabilities.
 */
#include "TestRegistry.h"

#include "Filesystem/FilesystemDrivers.h"
#include "Models/Navigation/LocationScope.h"
#include "Models/Navigation/PathExpansion.h"

#include <QDir>
#include <QTest>

using namespace Pelk;

namespace {
// A location driver that offers exactly the capabilities it is given.
class FixedDriver : public FilesystemDriver
{
public:
    explicit FixedDriver(DriverCapabilities capabilities) : m_capabilities(capabilities) {}
    // The URL is ignored, so all locations of a scheme served by this driver get the same answer.
    DriverCapabilities capabilities(const QUrl &) const override { return m_capabilities; }
    // Listing plays no part in these tests; a newly made stream is enough to satisfy the
    // interface.
    ListingStream list(const QUrl &, const ListingOptions &) override { return ListingStream::create().first; }

private:
    DriverCapabilities m_capabilities;
};

// The query is there for the submit test, which checks that it is not carried over to a new path.
const QUrl remote(QStringLiteral("pelk-sftp://0F0F0F0F-0000-0000-0000-000000000001/srv/www?x=1"));
} // namespace

// Where the address bar's paths lead: locally, or within the tab's own connection.
class LocationScopeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decidedByWhatTheDriverOffers()
    {
        QVERIFY(LocationScope::of(QUrl::fromLocalFile(QStringLiteral("/tmp"))).isLocal());
        QVERIFY(!LocationScope::of(remote).isLocal());
        // A scheme whose driver serves local files is local; one whose driver does not is not,
        // whatever the scheme says.
        FilesystemDrivers &drivers = FilesystemDrivers::shared();
        // LocalPaths is what makes the difference: this driver has it, while the second one below
        // offers nothing but Download.
        const auto local = std::make_shared<FixedDriver>(DriverCapability::LocalPaths | DriverCapability::Watch);
        // The function holds its own copy of the shared pointer, so the driver stays alive for as
        // long as the function does.
        drivers.registerScheme(QStringLiteral("pelk-test-local"), [local](const QUrl &) { return local; });
        const auto far = std::make_shared<FixedDriver>(DriverCapability::Download);
        drivers.registerScheme(QStringLiteral("pelk-test-far"), [far](const QUrl &) { return far; });
        QVERIFY(LocationScope::of(QUrl(QStringLiteral("pelk-test-local:///x"))).isLocal());
        QVERIFY(!LocationScope::of(QUrl(QStringLiteral("pelk-test-far://host/x"))).isLocal());
        // The driver registry is shared by the whole process, so both test schemes are taken out
        // again.
        drivers.unregisterScheme(QStringLiteral("pelk-test-local"));
        drivers.unregisterScheme(QStringLiteral("pelk-test-far"));
    }

    void localSubmit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path"); // empty: goes nowhere
        const QString home = PathExpansion::homeFolder();
        QTest::newRow("empty stays") << "" << "";
        QTest::newRow("tilde") << "~/Documents" << home + "/Documents";
        QTest::newRow("absolute") << "/tmp/x" << "/tmp/x";
        // Relative text starts at the working folder here, whereas GoToFolder::resolve() puts it
        // below home.
        QTest::newRow("relative to the working folder") << "sub/dir" << QDir::currentPath() + "/sub/dir";
        QTest::newRow("variables are not expanded here") << "/$HOME" << "/$HOME";
        // The text is not trimmed: a single space is a valid folder name and not an empty entry.
        QTest::newRow("spaces are a name") << " " << QDir::currentPath() + "/ ";
    }
    void localSubmit()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        const std::optional<QUrl> url = LocationScope::local().submitURL(text);
        // A URL must come back exactly when the row names a path; the check below then reads it
        // just where there is one.
        QCOMPARE(url.has_value(), !path.isEmpty());
        if (url)
            QCOMPARE(url->toLocalFile(), path);
    }

    void remoteSubmitStaysOnTheConnection()
    {
        const LocationScope scope = LocationScope::of(remote);
        const std::optional<QUrl> url = scope.submitURL(QStringLiteral("/etc/nginx"));
        QVERIFY(url);
        QCOMPARE(url->scheme(), remote.scheme());
        QCOMPARE(url->host(), remote.host());
        QCOMPARE(url->path(), QStringLiteral("/etc/nginx"));
        // The location behind the scope ends in "?x=1", which belongs to the old folder and must
        // not follow to the new one.
        QVERIFY(!url->hasQuery());
        // No local rule applies on a connection: no home folder, no working folder.
        QVERIFY(!scope.submitURL(QStringLiteral("~/x")));
        QVERIFY(!scope.submitURL(QStringLiteral("relative")));
        QVERIFY(!scope.submitURL(QString()));
        // The path equals the local home folder, but on a connection it is shown in full and not
        // as "~".
        QCOMPARE(scope.displayPath(PathExpansion::homeFolder()), PathExpansion::homeFolder());
        // An empty path means the root on a connection, while the local scope takes it for the
        // home folder.
        QCOMPARE(scope.currentURL(QString()).path(), QStringLiteral("/"));
    }

    void currentURLOfAnEmptyPathIsHome()
    {
        const LocationScope local = LocationScope::local();
        // Unlike submitURL(), which gives nothing for empty text, this call always has a folder to
        // fall back on.
        QCOMPARE(local.currentURL(QString()).toLocalFile(), PathExpansion::homeFolder());
        QCOMPARE(local.currentURL(QStringLiteral("~")).toLocalFile(), PathExpansion::homeFolder());
        QCOMPARE(local.displayPath(PathExpansion::homeFolder() + QStringLiteral("/x")), QStringLiteral("~/x"));
    }
};

PELK_TEST_CLASS(LocationScopeTest)
#include "LocationScopeTest.moc"
