/*
 * Loads real items into a GetInfoModel and compares what its getters report: kind, size, dates,
 * owner, extended attributes and git state. The items are built in a temporary tree with system
 * calls and tools such as git and setfattr, then the model's asynchronous load is run to its end
 * before a getter is read. One model can load several items in turn, and a value may outlast the
 * load that set it. The date test changes the process-wide default locale, which cleanup() puts
 * back.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Views/FileList/FileListDateFormatting.h"
#include "Views/GetInfo/GetInfoModel.h"
#include "Views/GetInfo/GetInfoMoreInfoSection.h"

#include <QLocale>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using PelkTest::runTool;

namespace {
// Waits for the asynchronous load and checks that the loading flag has dropped. A failing QVERIFY
// returns from this helper only: the test is marked failed, but its caller runs on.
void load(GetInfoModel &model, const QUrl &url)
{
    Pelk::blockingWait(model.load(url));
    QVERIFY(!model.isLoading());
}

// Runs git inside the folder. The identity goes in through -c, ahead of the subcommand, so a
// commit works without a configured user and has the author the test expects. A non-zero exit
// fails with git's own output as the message.
void git(const QString &folder, const QStringList &arguments)
{
    QByteArray output;
    QVERIFY2(runTool(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Ann"), QStringLiteral("-c"),
                                                        QStringLiteral("user.email=ann@example.com")} + arguments, &output, folder) == 0,
             output.constData());
}
} // namespace

class GetInfoModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each data row, also when a comparison has returned early, so a
    // row's locale does not reach the next test.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    // Dates on the file list's clock: 24-hour where the locale's clock is, with the seconds
    // the list leaves out; sizes say "byte" for one.
    void datesAndSizes_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("listTime");
        QTest::newRow("C") << QLocale::c() << "14:05:09" << "14:05";
        QTest::newRow("British") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "14:05:09" << "14:05";
        QTest::newRow("American") << QLocale(QLocale::English, QLocale::UnitedStates) << "2:05:09 PM" << "2:05 PM";
    }
    void datesAndSizes()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, time);
        QFETCH(QString, listTime);
        QLocale::setDefault(locale);
        const QDateTime date(QDate(2023, 3, 4), QTime(14, 5, 9));
        // The expected zone is the one in force today, not on the sample date; where summer time
        // is kept the two abbreviations can differ.
        const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
        // Newer locale data puts a narrow no-break space before "PM": a blank like any other here.
        const auto blanks = [](QString text) { return text.replace(QChar(0x202F), QLatin1Char(' ')); };
        // Only the clock follows the locale. The date part stays "Mar 4, 2023" in the three rows,
        // British included, so that row expects "Mar 4, 2023 at 14:05:09" and the zone.
        QCOMPARE(blanks(GetInfoModel::formattedDate(date)), QStringLiteral("Mar 4, 2023 at ") + time + QLatin1Char(' ') + zone);
        QCOMPARE(blanks(FileListDateFormatting::accessibilityText(date)), QStringLiteral("Mar 4, 2023, ") + listTime);
        QCOMPARE(GetInfoMoreInfoSection::sizeText(1), QStringLiteral("1 byte"));
        QCOMPARE(GetInfoMoreInfoSection::sizeText(0), QStringLiteral("0 bytes"));
        QCOMPARE(GetInfoMoreInfoSection::sizeText(512), QStringLiteral("512 bytes"));
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "Projects" << true << "Folder";
        QTest::newRow("text") << "notes.txt" << false << "Plain text document";
        // The last suffix alone names the kind, in capitals: "archive.tar.gz" gives "GZ", not
        // "TAR.GZ".
        QTest::newRow("no description, extension") << "archive.tar.gz" << false << "GZ Document"; // a dangling link
        QTest::newRow("no description, no extension") << "README" << false << "Document";
    }
    void kinds()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, kind);
        PelkTest::TempTree tree;
        QString path;
        if (folder)
            path = tree.makeDir(name);
        else if (name == QLatin1String("notes.txt"))
            path = tree.makeFile(name, "hello\n");
        else
            path = tree.makeLink(name, tree.path(QStringLiteral("nowhere"))); // its values cannot be read
        GetInfoModel model;
        load(model, QUrl::fromLocalFile(path));
        QCOMPARE(model.kindDescription(), kind);
        QCOMPARE(model.isDirectory(), folder);
        // "hello\n" is 6 bytes. A folder has no size of its own to show here and a dangling link
        // none that can be read, so both give the dash.
        QCOMPARE(model.summarySize(), folder || name != QLatin1String("notes.txt") ? QStringLiteral("—") : QStringLiteral("6 bytes"));
    }

    void fileFieldsAndASecondLoad()
    {
        PelkTest::TempTree tree;
        const QString app = tree.makeDir(QStringLiteral("Tool.app"));
        tree.makeFile(QStringLiteral("Tool.app/Contents/Info.plist"),
                      "<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>9</string></dict></plist>");
        const QString file = tree.makeFile(QStringLiteral(".env"), "A=1\n");
        // Set explicitly, since the mode of a new file depends on the umask of whoever runs the
        // suite.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        QCOMPARE(runTool(QStringLiteral("setfattr"), {QStringLiteral("-n"), QStringLiteral("user.note"), QStringLiteral("-v"), QStringLiteral("hi"), file}), 0);
        GetInfoModel model;
        load(model, QUrl::fromLocalFile(app));
        QCOMPARE(model.appVersion(), std::optional<QString>(QStringLiteral("9")));
        QCOMPARE(model.summarySize(), QStringLiteral("—"));
        // An application bundle is a directory, and no programs are offered for opening it.
        QVERIFY(model.openWithApps().isEmpty());
        load(model, QUrl::fromLocalFile(file));
        QCOMPARE(model.appVersion(), std::optional<QString>(QStringLiteral("9"))); // kept from the first item
        // Hidden through the leading dot of ".env"; no list of hidden names is involved.
        QVERIFY(model.isHidden());
        QCOMPARE(model.posixPermissions().octal(), QStringLiteral("640"));
        // Whoever runs the suite made the file.
        const passwd *user = ::getpwuid(::geteuid());
        const group *userGroup = ::getgrgid(::getegid());
        // Either lookup gives null for an ID without an entry, and the names are read through
        // these pointers below.
        QVERIFY(user && userGroup);
        QCOMPARE(model.ownerName(), std::optional<QString>(QString::fromLocal8Bit(user->pw_name)));
        QCOMPARE(model.groupName(), std::optional<QString>(QString::fromLocal8Bit(userGroup->gr_name)));
        QCOMPARE(model.xattrs().size(), 1);
        QCOMPARE(model.xattrs().first().preview, QStringLiteral("hi"));
        QVERIFY(model.modificationDate().has_value());
        QVERIFY(!model.thumbnail().isNull()); // the icon when no thumbnail can be made
        QVERIFY(!model.gitInfo());
        QCOMPARE(GetInfoModel::formattedDate(std::nullopt), QStringLiteral("—"));
    }

    void modifiedFileInARepositorySubfolder()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/git")))
            QSKIP("git is not installed");
        PelkTest::TempTree tree;
        const QString repo = tree.makeDir(QStringLiteral("repo"));
        // Naming the branch keeps the check for "main" independent of git's configured default.
        git(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        const QString file = tree.makeFile(QStringLiteral("repo/src/main.c"), "int main;\n");
        tree.makeFile(QStringLiteral("repo/src/same.c"), "x\n");
        git(repo, {QStringLiteral("add"), QStringLiteral(".")});
        git(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("First commit")});
        // Rewritten after the commit and not added again, so the change is in the work tree only:
        // that makes the repository dirty and gives the file its modified status.
        tree.makeFile(QStringLiteral("repo/src/main.c"), "int main(void);\n");
        GetInfoModel model;
        load(model, QUrl::fromLocalFile(file));
        QVERIFY(model.gitInfo());
        QCOMPARE(model.gitInfo()->branch, std::optional<QString>(QStringLiteral("main")));
        QVERIFY(model.gitInfo()->isDirty);
        QVERIFY(model.gitFileStatus());
        QCOMPARE(model.gitFileStatus()->workTreeStatus, GitFileStatus::modified);
        QCOMPARE(model.gitLastCommit()->subject, QStringLiteral("First commit"));
        QCOMPARE(model.gitLastCommit()->author, QStringLiteral("Ann"));
        // gitInfo describes the repository, gitFileStatus the item. same.c lies in the same dirty
        // repository but is unchanged, so it has the first and not the second.
        GetInfoModel unchanged;
        load(unchanged, QUrl::fromLocalFile(tree.path(QStringLiteral("repo/src/same.c"))));
        QVERIFY(unchanged.gitInfo());
        QVERIFY(!unchanged.gitFileStatus());
    }
};

PELK_TEST_CLASS(GetInfoModelTest)

#include "GetInfoModelTest.moc"
