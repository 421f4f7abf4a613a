/*
 * Drives the sidebar's remote groups through real widgets: the tests write SSH and AWS files into
 * a temporary tree, ask for discovery and wait in the event loop until rows or tabs show the
 * result. Remotes holds the files and the section that most tests share; the two tests that open a
 * connection build their own rig, since port, keys and endpoint are known only once their server
 * runs. Preferences are shared by the whole process, so they are reset before each test. The
 * keychain is started once, and the profile test skips without it.
 */
#include "TestRegistry.h"
#include "SidebarTestSupport.h"
#include "SSHServer.h"
#include "SwiftS3Fixture.h"
#include "../../Models/Connections/SecretService.h"
#include "../../Models/ModelTestSupport.h"

#include "Filesystem/FilesystemDriver.h"
#include "Filesystem/FilesystemDrivers.h"
#include "Models/Panes/DragPayloads.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Remotes/RemoteSession.h"
#include "Platform/BlockingWait.h"
#include "Remotes/SFTP/SFTPDriverConfig.h"
#include "Views/Sidebar/RemoteRowText.h"
#include "Views/Sidebar/SidebarRowDelegate.h"
#include "Views/Sidebar/SidebarRemotesSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Separators become "-", so one list comparison checks the wording, the order and the grouping of
// a menu together.
QStringList entryTitles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// A title the menu lacks triggers nothing and reports nothing; it shows only in the check that
// follows the call.
void trigger(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            action->trigger();
    }
}

// The sidebar's row delegate, counting how often a row is measured.
class CountingDelegate : public SidebarRowDelegate
{
public:
    using SidebarRowDelegate::SidebarRowDelegate;
    // Counts calls, not rows: a row measured twice adds two. The size itself comes from the base
    // class, so the layout is the one the sidebar really has.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        return SidebarRowDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const; the test sets it back to zero to count from a chosen
    // moment.
    mutable int measured = 0;
};

// A file naming `count` places of the kind: SSH host blocks, or AWS profiles with keys.
QByteArray placesFile(const QString &kind, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The index is split over two bytes so the address stays valid beyond 255: host 300 gets
        // 10.0.1.44. A kind other than "ssh" falls through to the AWS form.
        if (kind == QLatin1String("ssh"))
            text += "Host host" + n + "\n  HostName 10.0." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256)
                  + "\n  User u" + n + "\n";
        else
            text += "[p" + n + "]\naws_access_key_id = AK" + n + "\naws_secret_access_key = SK" + n + "\n";
    }
    return text;
}

// The section refers to the rig's app, sheets and connections, so the rig is declared first: it is
// built before the section and destroyed after it.
struct Remotes
{
    Remotes()
    {
        // box sets each field that a row, tooltip or menu can show; plain sets only a host name,
        // so the tests can see what is left out or filled in by default.
        rig.files.makeFile("ssh/config", "Host box\n  HostName 127.0.0.1\n  Port 2222\n  User tester\n  IdentityFile /keys/id_box\n"
                                         "  ProxyJump jump.example\n\nHost plain\n  HostName example.org\n");
        rig.files.makeFile("aws/credentials", "[dev]\naws_access_key_id = AK\naws_secret_access_key = SK\nregion = eu-west-1\n\n"
                                              "[bare]\naws_access_key_id = AK2\naws_secret_access_key = SK2\n");
        // dev appears in both files and must come out as one profile with its keys and region from
        // one and its endpoint from the other. With bare only in credentials and corp only here,
        // four sections make the three profiles awaited below.
        rig.files.makeFile("aws/config", "[profile dev]\nendpoint_url = http://127.0.0.1:9/\n\n"
                                         "[profile corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_account_id = 1\n");
        // The section already exists at this point, so its rows arrive through discovery's updates
        // and not from its construction.
        rig.connections.refreshDiscovery();
        QTRY_COMPARE(rig.connections.discoveredSSHHosts().size(), 2);
        QTRY_COMPARE(rig.connections.discoveredAWSProfiles().size(), 3);
        section.resize(280, 600);
        section.show();
    }
    SidebarRig rig;
    SidebarRemotesSection section{&rig.app, rig.sheets, rig.connections};
};

} // namespace

class SidebarRemotesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The reason for a failed start is dropped here: only the test that stores a secret needs the
    // keychain, and it skips by itself.
    void initTestCase()
    {
        QString why;
        m_keychain = SecretService::start(&why);
    }

    // Runs before each test function and each data row. Without it switches would carry over:
    // rowsOfTheUsersOwnFiles, for one, ends with AWS discovery turned off.
    void init() { resetStandardDefaults(); }

    // However many places a file names, the group's rows come in one range, no row announces
    // its roles one by one, and each row is measured a few times at most: measuring every row
    // again for each row and role took minutes for thousands of hosts, with the window frozen.
    void manyPlacesComeInOneRange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::newRow("SSH hosts") << "ssh" << 500;
        QTest::newRow("AWS profiles") << "aws" << 500;
    }
    void manyPlacesComeInOneRange()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        Remotes r;
        SidebarList *list = kind == QLatin1String("ssh") ? r.section.sshList() : r.section.awsList();
        // Used only in the failure message, to tell how many rows the list had before the large
        // file replaced the small one.
        const int before = list->rowCount();
        // A view does not take ownership of its delegate, so the list is made its parent and frees
        // it.
        auto *delegate = new CountingDelegate(list);
        list->setItemDelegate(delegate);
        // Both spies start before the files change, so they record what the replacement does to
        // the model.
        QSignalSpy inserted(list->rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(list->rows(), &QAbstractItemModel::dataChanged);
        // Left as it was, the config file would go on naming dev and corp beside the generated
        // profiles, and the wait below is for exactly count rows.
        if (kind == QLatin1String("aws"))
            r.rig.files.makeFile("aws/config", "");
        r.rig.files.makeFile(kind == QLatin1String("ssh") ? "ssh/config" : "aws/credentials", placesFile(kind, count));
        r.rig.connections.refreshDiscovery();
        QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), count, 20000);
        // rowsInserted carries the parent, the first and the last row, so arguments 1 and 2 must
        // read 0 and 499 for 500 places: a single insertion that covers the whole list.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), list->rowCount() - 1);
        // A role set on an item already in the model would emit dataChanged, so the items have to
        // be filled before they are inserted.
        QCOMPARE(changed.count(), 0);
        // Our own measure once, and the view's layouts: a few passes, never one per row.
        QVERIFY2(delegate->measured <= 6 * list->rowCount(),
                 qPrintable(QStringLiteral("%1 measures for %2 rows (%3 before)").arg(delegate->measured).arg(list->rowCount()).arg(before)));
        // The list is as tall as its rows, and a row changed later is measured alone.
        int height = 0;
        // sizeHintForRow asks the delegate too, so this loop raises the counter; that is why it is
        // set to zero again before the single change below.
        for (int row = 0; row < list->rowCount(); ++row)
            height += list->sizeHintForRow(row);
        QCOMPARE(list->height(), height);
        delegate->measured = 0;
        // With 500 rows in the list, a limit of two calls leaves no room for measuring the others
        // again when one detail changes.
        list->rows()->item(3)->setData(QStringLiteral("a second line"), SidebarRole::detail);
        QVERIFY2(delegate->measured <= 2, qPrintable(QString::number(delegate->measured)));
    }

    void rowsOfTheUsersOwnFiles()
    {
        Remotes r;
        SidebarList *aws = r.section.awsList();
        QStringList profiles = rowTitles(aws);
        // Sorted because the order of profiles gathered from two files is not what is checked; for
        // the same reason the rows are looked up by title below. The SSH hosts further down are
        // compared unsorted.
        profiles.sort();
        QCOMPARE(profiles, (QStringList{"bare", "corp", "dev"}));
        const int dev = aws->rowOf("dev"), corp = aws->rowOf("corp"), bare = aws->rowOf("bare");
        QCOMPARE(rowData(aws, dev, SidebarRole::detail).toString(), QStringLiteral("eu-west-1 · custom endpoint"));
        // The source stays "credentials" although the endpoint was read from the config file.
        QCOMPARE(rowData(aws, dev, Qt::ToolTipRole).toString(),
                 QStringLiteral("Profile: dev\nRegion: eu-west-1\nEndpoint: http://127.0.0.1:9/\nSource: credentials"));
        // Without region or endpoint the detail is empty, and the tooltip drops those lines
        // instead of showing them blank.
        QCOMPARE(rowData(aws, bare, SidebarRole::detail).toString(), QString());
        QCOMPARE(rowData(aws, bare, Qt::ToolTipRole).toString(), QStringLiteral("Profile: bare\nSource: credentials"));
        // Single sign-on: listed, not enabled, and told how to sign in.
        QCOMPARE(rowData(aws, corp, SidebarRole::symbol).toString(), QStringLiteral("key.slash"));
        QVERIFY(!aws->rows()->item(corp)->isEnabled());
        QCOMPARE(rowData(aws, corp, SidebarRole::detail).toString(), QStringLiteral("· SSO — sign in via Terminal"));
        QCOMPARE(rowData(aws, corp, Qt::ToolTipRole).toString(),
                 QStringLiteral("SSO profile (corp) — run `aws sso login --profile corp` first."));
        QCOMPARE(rowData(aws, corp, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("SSO profile — sign in via Terminal"));
        const qsizetype tabs = r.rig.app.activePane()->tabs().size();
        clickRow(aws, corp);
        // That no tab opens cannot be waited for, so pending events are run once to give a wrongly
        // queued opening its chance before the tabs are counted.
        QCoreApplication::processEvents();
        QCOMPARE(r.rig.app.activePane()->tabs().size(), tabs);

        SidebarList *ssh = r.section.sshList();
        QCOMPARE(rowTitles(ssh), (QStringList{"box", "plain"}));
        // The detail names the port because it is 2222. For plain, which sets neither port nor
        // user, the detail is the bare host, while the tooltip spells out port 22 and a
        // placeholder for the user.
        QCOMPARE(rowData(ssh, 0, SidebarRole::detail).toString(), QStringLiteral("127.0.0.1:2222 · tester"));
        // The key mark follows IdentityFile: box has one, plain does not and shows no symbol.
        QCOMPARE(rowData(ssh, 0, SidebarRole::trailingSymbol).toString(), QStringLiteral("key.fill"));
        QCOMPARE(rowData(ssh, 0, Qt::ToolTipRole).toString(),
                 QStringLiteral("tester@127.0.0.1:2222\nKey: /keys/id_box\nProxyJump: jump.example"));
        QCOMPARE(rowData(ssh, 1, SidebarRole::detail).toString(), QStringLiteral("example.org"));
        QCOMPARE(rowData(ssh, 1, Qt::ToolTipRole).toString(), QStringLiteral("<default user>@example.org:22"));
        QVERIFY(rowData(ssh, 1, SidebarRole::trailingSymbol).toString().isEmpty());

        QCOMPARE(r.section.savedList()->emptyText(),
                 QStringLiteral("Connect to a server to browse remote files. Click “+ Add Connection” to start."));
        r.section.addButton()->click();
        QVERIFY(r.rig.sheets.isAddConnectionPresented());

        // The discovery switches hide their groups at once.
        PreferencesStore::shared().setDiscoverAWSProfiles(false);
        PreferencesStore::shared().setDiscoverSSHHosts(false);
        // isHidden reads the group's own state whatever its parents do. No event loop runs between
        // the switch and the check, so the section must react within the setter.
        QVERIFY(r.section.awsGroup()->isHidden());
        QVERIFY(r.section.sshGroup()->isHidden());
        PreferencesStore::shared().setDiscoverSSHHosts(true);
        QVERIFY(!r.section.sshGroup()->isHidden());
    }

    // Checks the menu by its entries and by what lands on the clipboard, then the terminal by the
    // arguments it really receives, then the quoting of the copied command.
    void hostMenuCopiesAndRunsSshByArguments()
    {
        Remotes r;
        const SSHHost box = r.rig.connections.discoveredSSHHosts().at(0);
        // The menu is made without a parent, so the unique_ptr is what frees it.
        std::unique_ptr<QMenu> menu(r.section.sshMenu(box, nullptr));
        QCOMPARE(entryTitles(menu.get()), (QStringList{"Open SFTP", "Open in Terminal", "Copy ssh command", "-", "Copy hostname",
                                                       "Copy user@host", "Copy identity file path"}));
        // The copied text has no port, although this host uses 2222.
        trigger(menu.get(), "Copy user@host");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("tester@127.0.0.1"));
        trigger(menu.get(), "Copy identity file path");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("/keys/id_box"));
        // Entries that need a user or a key file are left out for a host without them, not shown
        // disabled.
        std::unique_ptr<QMenu> plain(r.section.sshMenu(r.rig.connections.discoveredSSHHosts().at(1), nullptr));
        QCOMPARE(entryTitles(plain.get()), (QStringList{"Open SFTP", "Open in Terminal", "Copy ssh command", "-", "Copy hostname"}));

        // "Open in Terminal": the terminal gets ssh, "--" and the alias as separate arguments;
        // an alias a shell would read differently goes through untouched.
        TempTree bin;
        const QString log = bin.path("argv");
        const QString terminal = bin.makeFile("x-terminal-emulator", QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > %1\n").arg(log).toUtf8());
        QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Put first so that this x-terminal-emulator is found before an installed one; the old
        // path stays behind it because ssh must still be found.
        qputenv("PATH", bin.root().toUtf8() + ':' + path);
        SSHHost hostile = box;
        // Read by a shell, this alias would close a double quote, run touch and expand $(id).
        // Passed as one argument it is only text.
        hostile.alias = QStringLiteral("x\"; touch pwned; \"$(id)");
        SidebarRemotesSection::openTerminalSSH(hostile);
        // The shell creates the log when it opens the redirection, before anything is printed. So
        // this wait shows only that the script has started, and a second one waits for content.
        QTRY_VERIFY(QFile::exists(log));
        // PATH belongs to the whole process: it is restored before ssh is looked up for the
        // comparison and before later tests run.
        qputenv("PATH", path);
        QTRY_VERIFY(!bin.read("argv").isEmpty());
        const QStringList argv = QString::fromUtf8(bin.read("argv")).split('\n', Qt::SkipEmptyParts);
        // Only the last three arguments are compared, which leaves open what the terminal itself
        // is told before the command.
        QCOMPARE(argv.mid(argv.size() - 3), (QStringList{QStandardPaths::findExecutable("ssh"), "--", hostile.alias}));
        QVERIFY(!QFile::exists(bin.path("pwned")));

        // "Copy ssh command" gives one shell word.
        trigger(menu.get(), "Copy ssh command");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ssh box"));
        // Inside single quotes the double quotes, the semicolon and the $ mean nothing to a shell.
        QCOMPARE(RemoteRowText::sshCommandText(hostile), QStringLiteral("ssh 'x\"; touch pwned; \"$(id)'"));
        SSHHost quote = box;
        quote.alias = QStringLiteral("it's");
        // A single quote cannot stand inside single quotes, so the text is closed, an escaped
        // quote added and the text opened again: it's becomes 'it'\''s'.
        QCOMPARE(RemoteRowText::sshCommandText(quote), QStringLiteral("ssh 'it'\\''s'"));
        quote.alias = QStringLiteral("me@host-1.example:22");
        // Letters, digits and the characters @ - . : need no quoting, so a common alias stays
        // readable.
        QCOMPARE(RemoteRowText::sshCommandText(quote), QStringLiteral("ssh me@host-1.example:22"));
    }

    void hostOpensOnTheServerByClickAndByDrag()
    {
        SSHServer server;
        QString why;
        if (!server.start(&why))
            QSKIP(qPrintable(why));
        SidebarRig rig;
        // The two strings are filled in by one call, so a percent sign in the first could not be
        // taken for the marker of the second.
        rig.files.makeFile("ssh/config", QStringLiteral("Host test-box\n  HostName 127.0.0.1\n  Port %1\n  User %2\n  IdentityFile %3\n")
                                             .arg(server.port())
                                             .arg(server.user(), server.identityFile())
                                             .toUtf8());
        rig.connections.refreshDiscovery();
        QTRY_COMPARE(rig.connections.discoveredSSHHosts().size(), 1);
        // Built after discovery has finished, unlike in Remotes: here the row has to come from the
        // hosts already known.
        SidebarRemotesSection section(&rig.app, rig.sheets, rig.connections);
        section.show();
        const qsizetype tabs = rig.app.activePane()->tabs().size();
        // The tab opens once ssh has signed in, which a busy machine may hold up as long as the
        // driver's own limit for starting the connection.
        const int signingIn = int(SFTPDriverConfig().connectTimeout * 1000);
        clickRow(section.sshList(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.app.activePane()->tabs().size(), tabs + 1, signingIn);
        QTRY_VERIFY(rig.app.activePane()->activeTab()->remoteSession());
        // The connection takes host, port and key from the file's values; the alias goes only into
        // its name.
        const Connection made = rig.app.activePane()->activeTab()->remoteSession()->connection();
        QCOMPARE(made.name, QStringLiteral("SSH: test-box"));
        QCOMPARE(made.kind, ConnectionKind::sftp);
        QCOMPARE(made.sftpHost, std::optional<QString>("127.0.0.1"));
        QCOMPARE(made.sftpPort, std::optional<qint64>(server.port()));
        QCOMPARE(made.sftpIdentityPath, std::optional<QString>(server.identityFile()));
        // A second click is a second tab.
        clickRow(section.sshList(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.app.activePane()->tabs().size(), tabs + 2, signingIn);

        // What a drag carries: the host's payload, and its alias for other applications.
        std::unique_ptr<QMimeData> dragged(section.sshList()->dragData(0));
        // The drag is checked by the data it carries; no drop is made here.
        QCOMPARE(DragPayloads::sshHostPayload(dragged.get()), std::optional<SSHHostPayload>(SSHHostPayload{"test-box"}));
        QCOMPARE(dragged->text(), QStringLiteral("test-box"));
    }

    void profileOpensTheAccountRootWithOneStoredSecret()
    {
        if (!m_keychain)
            QSKIP("no Secret Service");
        SwiftS3Server server;
        const QString why = server.start();
        // This server reports a failed start as text, so an empty string means it runs.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        server.createBucket(QStringLiteral("photos"));
        const S3Credentials credentials = server.credentials(true);
        SidebarRig rig;
        rig.files.makeFile("aws/credentials", QStringLiteral("[swift]\naws_access_key_id = %1\naws_secret_access_key = %2\n")
                                                  .arg(credentials.accessKey, credentials.secretKey)
                                                  .toUtf8());
        // The same profile is spread over both files: the keys above under [swift], region and
        // endpoint here under [profile swift]. Only one profile may come of it.
        rig.files.makeFile("aws/config", QStringLiteral("[profile swift]\nregion = us-east-1\nendpoint_url = %1\n")
                                             .arg(credentials.endpoint.toString())
                                             .toUtf8());
        rig.connections.refreshDiscovery();
        QTRY_COMPARE(rig.connections.discoveredAWSProfiles().size(), 1);
        SidebarRemotesSection section(&rig.app, rig.sheets, rig.connections);
        section.show();
        const qsizetype tabs = rig.app.activePane()->tabs().size();
        clickRow(section.awsList(), 0);
        QTRY_COMPARE(rig.app.activePane()->tabs().size(), tabs + 1);
        // The tab stands for the connection at once; it settles on the session once it is made.
        QTRY_VERIFY_WITH_TIMEOUT(rig.app.activePane()->activeTab()->url().scheme() != RemoteSession::errorScheme(), 30000);
        RemoteSession *session = rig.app.activePane()->activeTab()->remoteSession();
        // The wait above ends as soon as the tab's address leaves the error scheme, so the session
        // itself still has to be checked before it is used.
        QVERIFY(session);
        QCOMPARE(session->connection().kind, ConnectionKind::s3);
        QCOMPARE(session->connection().name, QStringLiteral("AWS: swift"));
        // The account root lists the buckets.
        const QUrl root = session->url(QStringLiteral("/"));
        ListingStream stream = FilesystemDrivers::shared().driverFor(root)->list(root, {});
        QStringList names;
        // Each event is waited for in turn until the stream ends. A failed event stops the test
        // with its own message, and names are taken only from the complete event, so entries are
        // not counted twice if partial events come first.
        while (std::optional<ListingEvent> event = blockingWait(stream.next())) {
            QVERIFY2(event->kind != ListingEvent::Kind::failed, qPrintable(event->errorMessage()));
            if (event->kind == ListingEvent::Kind::complete) {
                for (const FileEntry &entry : event->entries)
                    names << entry.name();
                break;
            }
        }
        QCOMPARE(names, QStringList{"photos"});
        // Two clicks, two tabs, one connection and one keychain item.
        clickRow(section.awsList(), 0);
        QTRY_COMPARE(rig.app.activePane()->tabs().size(), tabs + 2);
        // Counted under this rig's own keychain service: the second click has to use the secret
        // stored by the first instead of adding another.
        QCOMPARE(SecretService::itemCount(rig.connections.keychain().service()), 1);
    }

private:
    bool m_keychain = false;
};

PELK_TEST_CLASS(SidebarRemotesTest)
#include "SidebarRemotesTest.moc"
