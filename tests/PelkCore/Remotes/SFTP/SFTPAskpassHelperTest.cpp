/*
 * Checks when the password helper is accepted, by giving a copy of the built helper different
 * modes and owners and asking for a password channel through it. The helper path is a setting
 * shared by the process: initTestCase() notes the built one, each row points it at its copy, and
 * cleanup() puts it back.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Remotes/RemoteToolRunner.h"
#include "Remotes/SFTP/SFTPAskpass.h"
#include "Remotes/SFTP/SFTPError.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;

// ssh runs the password helper with the password pipe open to it: the helper is handed the
// password only where no other user could have put another program in its place.
class SFTPAskpassHelperTest : public QObject
{
    Q_OBJECT

    QString m_built;

private Q_SLOTS:
    void initTestCase()
    {
        // Read before any test overrides the path, as every copy is made from this file.
        m_built = SFTPAskpass::helperPath();
        QVERIFY2(!m_built.isEmpty(), "pelk-askpass was not built");
    }

    // Runs after each row, also after a failed or skipped one, so no later test sees a path into a
    // deleted tree.
    void cleanup() { SFTPAskpass::setHelperPathForTesting(m_built); }

    void aHelperOthersCanChangeIsRefused_data()
    {
        // QTest matches values to the column's exact type, hence the mode_t casts in the rows.
        QTest::addColumn<mode_t>("helperMode");
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<bool>("foreignOwner");
        QTest::addColumn<bool>("refused");
        QTest::newRow("private") << mode_t(0755) << mode_t(0755) << false << false;
        // Each refused row changes one thing from the private one. Here 0757 adds the write bit,
        // 2, to the 5 others have in 0755; 0775 does the same for the group.
        QTest::newRow("others may write it") << mode_t(0757) << mode_t(0755) << false << true;
        QTest::newRow("its group may write it") << mode_t(0775) << mode_t(0755) << false << true;
        QTest::newRow("others may write its folder") << mode_t(0755) << mode_t(0777) << false << true;
        QTest::newRow("its folder is its group's") << mode_t(0755) << mode_t(0775) << false << true;
        QTest::newRow("another user owns it") << mode_t(0755) << mode_t(0755) << true << true;
    }
    void aHelperOthersCanChangeIsRefused()
    {
        QFETCH(mode_t, helperMode);
        QFETCH(mode_t, folderMode);
        QFETCH(bool, foreignOwner);
        QFETCH(bool, refused);
        // Skipped before anything is created, since the chown below would fail.
        if (foreignOwner && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("bin"));
        const QString helper = folder + QStringLiteral("/pelk-askpass");
        QVERIFY(QFile::copy(m_built, helper));
        // The folder goes with the tree whatever its mode.
        const auto openUp = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0700); });
        // chmod sets the mode exactly, whatever the umask and the copy made of it.
        QCOMPARE(::chmod(QFile::encodeName(helper).constData(), helperMode), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        if (foreignOwner)
            QCOMPARE(::chown(QFile::encodeName(helper).constData(), 65534, 65534), 0);
        SFTPAskpass::setHelperPathForTesting(helper);
        // The lookup still returns a helper that will be refused; the judgement is made by
        // isSafeToRun().
        QCOMPARE(SFTPAskpass::helperPath(), helper);
        QCOMPARE(SFTPAskpass::isSafeToRun(helper), !refused);
        // An accepted helper is followed to the end: its path must reach the environment of the
        // tool request.
        if (!refused) {
            const std::unique_ptr<SFTPAskpass> channel = SFTPAskpass::forRun(QStringLiteral("secret"), QStringLiteral("ada@host"));
            QVERIFY(channel);
            RemoteToolRequest request;
            channel->addTo(request);
            QCOMPARE(request.environment.value(QStringLiteral("SSH_ASKPASS")), helper);
            return;
        }
        // The refusal comes from forRun() itself, before there is a channel to add to a request.
        try {
            SFTPAskpass::forRun(QStringLiteral("secret"), QStringLiteral("ada@host"));
            QFAIL("the password was handed to a helper others can change");
        } catch (const SFTPError &error) {
            QCOMPARE(int(error.kind()), int(SFTPErrorKind::unsafeHelper));
            QCOMPARE(error.message(), QStringLiteral("The password was not sent: Pelk’s password helper pelk-askpass, or its "
                                                     "folder, could be changed by another user."));
        }
        // Without a password nothing is handed on, and nothing is refused.
        QVERIFY(!SFTPAskpass::forRun(std::nullopt, QStringLiteral("ada@host")));
    }
};

PELK_TEST_CLASS(SFTPAskpassHelperTest)
#include "SFTPAskpassHelperTest.moc"
