/*
 * Runs the shared driver contract against the local driver and adds checks of its own.
 * LocalFixture supplies the contract with a driver, a temporary tree and the capabilities to
 * expect. The other tests look drivers up by URL scheme and make sure a rename cannot be used as a
 * move.
 */
#include "DriverContract.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Filesystem/LocalFilesystemDriver.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileSystemError.h"

#include <QTest>

using namespace Pelk;

namespace {

// The local driver over a temporary folder, with a cache of its own.
class LocalFixture : public PelkTest::DriverFixture
{
public:
    LocalFixture()
        : m_cache(std::make_unique<FilesystemCache>())
        , m_actor(std::make_unique<FilesystemActor>(*m_cache))
        , m_driver(std::make_shared<LocalFilesystemDriver>(*m_actor))
    {
    }

    std::shared_ptr<FilesystemDriver> driver() override { return m_driver; }
    QUrl url(const QString &relative) const override
    {
        // cleanPath folds "." and ".." and drops a trailing slash, so different spellings of one
        // relative path give equal URLs.
        return QUrl::fromLocalFile(QDir::cleanPath(m_tree.path(relative)));
    }
    void makeFolder(const QString &relative) override { m_tree.makeDir(relative); }
    void makeFile(const QString &relative, const QByteArray &data) override { m_tree.makeFile(relative, data); }
    DriverCapabilities expectedCapabilities() const override
    {
        // Keep this in step with the driver: a capability it gains or loses has to change here as
        // well.
        return DriverCapability::Watch | DriverCapability::Rename | DriverCapability::Trash | DriverCapability::Remove
            | DriverCapability::MakeFolder | DriverCapability::Sizes | DriverCapability::Thumbnails
            | DriverCapability::LocalPaths;
    }

private:
    // The order of these members matters. They are built from top to bottom, the actor on the
    // cache and the driver on the actor, and destroyed in reverse, so the temporary folder
    // outlasts whatever works in it.
    PelkTest::TempTree m_tree;
    std::unique_ptr<FilesystemCache> m_cache;
    std::unique_ptr<FilesystemActor> m_actor;
    std::shared_ptr<LocalFilesystemDriver> m_driver;
};

} // namespace

class LocalFilesystemDriverTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contract_data() { PelkTest::DriverContract::addRows(); }
    void contract() { PELK_DRIVER_CONTRACT(LocalFixture()); }

    // Local folders are served by the local driver, found by the scheme; a scheme nobody
    // serves has no driver and offers nothing.
    void driversAreFoundByScheme()
    {
        PelkTest::TempTree tree;
        FilesystemDrivers &drivers = FilesystemDrivers::shared();
        // The cast gives null both for a missing driver and for one of another type, so this
        // single check covers both.
        QVERIFY(std::dynamic_pointer_cast<LocalFilesystemDriver>(drivers.driverFor(tree.url())));
        QVERIFY(FilesystemDrivers::capabilitiesOf(tree.url()).testFlag(DriverCapability::LocalPaths));
        const QUrl unknown(QStringLiteral("pelk-nowhere://host/folder"));
        QVERIFY(!drivers.driverFor(unknown));
        // Asking for the capabilities of an unserved scheme gives an empty set, so callers need
        // not look for a driver first.
        QCOMPARE(FilesystemDrivers::capabilitiesOf(unknown), DriverCapabilities());
    }

    // A name is one name in the item's folder: a separator never moves the item elsewhere.
    void renameRefusesAPath_data()
    {
        QTest::addColumn<QString>("name");
        // Taken as a path from the folder "in", this would put the file at the root of the tree.
        QTest::newRow("separator") << QStringLiteral("../outside.txt");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("empty") << QString();
    }

    void renameRefusesAPath()
    {
        QFETCH(QString, name);
        LocalFixture f;
        f.makeFile(QStringLiteral("in/a.txt"), "x");
        try {
            // A failed rename surfaces here as an exception, thrown by the wait. Reaching the next
            // line means the name was accepted.
            blockingWait(f.driver()->rename(f.url(QStringLiteral("in/a.txt")), name));
            QFAIL("renamed to a path");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.code(), EINVAL);
        }
        // The refusal must come before anything is touched, so the file is still under its old
        // name.
        QVERIFY(QFileInfo::exists(f.url(QStringLiteral("in/a.txt")).toLocalFile()));
    }
};

PELK_TEST_CLASS(LocalFilesystemDriverTest)
#include "LocalFilesystemDriverTest.moc"
