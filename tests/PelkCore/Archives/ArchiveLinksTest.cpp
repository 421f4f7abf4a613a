#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
#include <Archives/CompressionEngine.h>
#include <Platform/BlockingWait.h>
#include <Platform/PelkError.h>

#include <QHash>

#include <unistd.h>

#include <climits>

using namespace Pelk;
using namespace ArchiveTest;

Q_DECLARE_METATYPE(Pelk::ArchiveFormat)

namespace {

const QByteArray kSecret = "OUTSIDE THE CHOSEN ITEMS";
// Past the 100 bytes of tar's linkname field, and not UTF-8: it travels as bytes.
const QByteArray kLongTarget = "../" + QByteArray(150, 'x') + "/caf\xe9";

QString extension(ArchiveFormat format)
{
    return format == ArchiveFormat::zip ? QStringLiteral("zip") : format == ArchiveFormat::tar ? QStringLiteral("tar")
                                                                                              : QStringLiteral("tar.gz");
}

QByteArray readLink(const QString &path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray("<not a link>") : QByteArray(buffer, n);
}

} // namespace

// A folder holding links that lead out of it, or nowhere, is archived with those links stored
// as links: nothing outside the chosen items is read, the standard tools give the links back,
// and our own extraction names them and never makes one. Links that stay inside are followed.
class ArchiveLinksTest : public QObject
{
    Q_OBJECT

private:
    PelkTest::TempTree m_tree;
    // The project's links that lead out of it or nowhere, each with its text, in member order.
    QList<std::pair<QByteArray, QByteArray>> m_outsideLinks;
    QHash<ArchiveFormat, QUrl> m_archives;

    // The project archived in the format, made once; none, with the failure's words, when
    // the archive is refused.
    QUrl archiveOf(ArchiveFormat format, QString *failure)
    {
        if (!m_archives.contains(format)) {
            const QUrl archive = m_tree.url(QStringLiteral("proj.") + extension(format));
            try {
                ArchiveService::createNow(format, {m_tree.url(QStringLiteral("proj"))}, archive, std::nullopt, {});
            } catch (const PelkError &error) {
                *failure = error.message();
                return {};
            }
            m_archives.insert(format, archive);
        }
        return m_archives.value(format);
    }

    static void addFormats()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::newRow("zip") << ArchiveFormat::zip;
        QTest::newRow("tar") << ArchiveFormat::tar;
        QTest::newRow("tar.gz") << ArchiveFormat::tarGz;
    }

    // Extracts with the standard tool of the format.
    static int extractWithTool(ArchiveFormat format, const QString &archive, const QString &out)
    {
        if (format == ArchiveFormat::zip)
            return PelkTest::runTool(QStringLiteral("unzip"), {"-q", archive, "-d", out});
        return PelkTest::runTool(QStringLiteral("tar"), {"-xf", archive, "-C", out});
    }

    // What the project holds once archived and extracted: its files, the followed links as what
    // they lead to and, where links are made, the outside links as links (no "/": not entered).
    QStringList extractedTree(bool withLinks) const
    {
        QStringList paths{"proj/", "proj/deep/", "proj/file.txt", "proj/inside", "proj/inside-folder/", "proj/inside-folder/real.txt",
                          "proj/lib/", "proj/lib/real.txt"};
        if (withLinks) {
            for (const auto &[link, target] : m_outsideLinks)
                paths << QString::fromUtf8(link);
        }
        paths.sort();
        return paths;
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"unzip", "tar"}) {
            if (PelkTest::runTool(QString::fromLatin1(tool), {"--version"}) < 0)
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        }
        m_tree.makeFile(QStringLiteral("shared/secret.txt"), kSecret);
        m_tree.makeFile(QStringLiteral("shared/deep/more.txt"), kSecret);
        QVERIFY(::mkfifo(QFile::encodeName(m_tree.path(QStringLiteral("pipe"))).constData(), 0600) == 0);
        m_tree.makeFile(QStringLiteral("proj/file.txt"), "inside");
        m_tree.makeFile(QStringLiteral("proj/lib/real.txt"), "real contents");
        m_tree.makeDir(QStringLiteral("proj/deep"));
        m_tree.makeLink(QStringLiteral("proj/inside"), QStringLiteral("lib/real.txt"));
        m_tree.makeLink(QStringLiteral("proj/inside-folder"), QStringLiteral("lib"));
        m_outsideLinks = {
            {"proj/dangling", "missing/nowhere"},
            {"proj/deep/long", kLongTarget},
            {"proj/to-null", "/dev/null"},
            {"proj/to-pipe", "../pipe"},
            {"proj/to-secret", QFile::encodeName(m_tree.path(QStringLiteral("shared/secret.txt")))},
            {"proj/to-shared", "../shared"},
        };
        for (const auto &[link, target] : std::as_const(m_outsideLinks)) {
            const QByteArray path = QFile::encodeName(m_tree.path(QString::fromUtf8(link)));
            QVERIFY(::symlink(target.constData(), path.constData()) == 0);
        }
    }

    // unzip and GNU tar give the tree back: the outside links as links with their text, the
    // inside ones as the files and folders they lead to, nothing from outside.
    void toolsGiveTheLinksBack_data() { addFormats(); }
    void toolsGiveTheLinksBack()
    {
        QFETCH(ArchiveFormat, format);
        QString failure;
        const QString archive = archiveOf(format, &failure).toLocalFile();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString out = m_tree.makeDir(QStringLiteral("tool-") + extension(format));
        QCOMPARE(extractWithTool(format, archive, out), 0);
        QCOMPARE(treeOf(out), extractedTree(true));
        for (const auto &[link, target] : std::as_const(m_outsideLinks)) {
            const QString path = out + QLatin1Char('/') + QString::fromUtf8(link);
            QVERIFY2(QFileInfo(path).isSymLink(), qPrintable(path));
            QCOMPARE(readLink(path), target);
        }
        QVERIFY(!QFileInfo(out + QStringLiteral("/proj/inside")).isSymLink());
        QCOMPARE(PelkTest::readFile(out + QStringLiteral("/proj/inside")), QByteArray("real contents"));
        QCOMPARE(PelkTest::readFile(out + QStringLiteral("/proj/inside-folder/real.txt")), QByteArray("real contents"));
        if (format != ArchiveFormat::zip) {
            const QByteArray bytes = PelkTest::readFile(archive);
            const QByteArray tar = format == ArchiveFormat::tarGz ? CompressionEngine::gunzip(bytes) : bytes;
            QVERIFY(!tar.contains(kSecret));
        }
    }

    // Our listing shows each link as a link holding no contents; our extraction passes the
    // links over, names them in archive order and writes everything else.
    void ourReaderNamesTheLinks_data() { addFormats(); }
    void ourReaderNamesTheLinks()
    {
        QFETCH(ArchiveFormat, format);
        QString failure;
        const QUrl archive = archiveOf(format, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QStringList links;
        for (const ArchiveEntry &entry : ArchiveService::listEntriesNow(archive)) {
            if (entry.isSymbolicLink) {
                links << entry.path;
                QCOMPARE(entry.size, 0);
                QVERIFY(!entry.isDirectory);
            } else if (entry.path == QLatin1String("proj/inside")) {
                QCOMPARE(entry.size, qint64(qstrlen("real contents")));
            }
        }
        QStringList expected;
        for (const auto &[link, target] : std::as_const(m_outsideLinks))
            expected << QString::fromUtf8(link);
        QCOMPARE(links, expected);

        const QString out = m_tree.makeDir(QStringLiteral("own-") + extension(format));
        const ExtractResult result = ArchiveService::extractNow(archive, QUrl::fromLocalFile(out), std::nullopt, {});
        QList<ExtractResult::Skipped> skipped;
        for (const QString &link : std::as_const(expected))
            skipped.append({link, ExtractResult::Skipped::Kind::symbolicLink});
        QCOMPARE(result.skipped, skipped);
        QCOMPARE(treeOf(out), extractedTree(false));
        QCOMPARE(result.files().size(), 4);
    }

    // A chosen item that is a link is followed to what it stands for, as the user chose it; one
    // that leads nowhere holds nothing to follow and is stored as the link.
    void chosenLinks_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        for (ArchiveFormat format : {ArchiveFormat::zip, ArchiveFormat::tarGz})
            QTest::addRow("%s", qPrintable(extension(format))) << format;
    }
    void chosenLinks()
    {
        QFETCH(ArchiveFormat, format);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("elsewhere/notes.txt"), "notes");
        tree.makeLink(QStringLiteral("pick/notes"), tree.path(QStringLiteral("elsewhere/notes.txt")));
        tree.makeLink(QStringLiteral("pick/gone"), QStringLiteral("../nowhere"));
        const QUrl archive = tree.url(QStringLiteral("pick.") + extension(format));
        blockingWait(ArchiveService::shared().create(
            format, {tree.url(QStringLiteral("pick/notes")), tree.url(QStringLiteral("pick/gone"))}, archive));
        const QList<ArchiveEntry> entries = ArchiveService::listEntriesNow(archive);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].path, QStringLiteral("notes"));
        QVERIFY(!entries[0].isSymbolicLink);
        QCOMPARE(entries[0].size, 5);
        QCOMPARE(entries[1].path, QStringLiteral("gone"));
        QVERIFY(entries[1].isSymbolicLink);

        const QString out = tree.makeDir(QStringLiteral("out"));
        QCOMPARE(extractWithTool(format, archive.toLocalFile(), out), 0);
        QCOMPARE(tree.read(QStringLiteral("out/notes")), QByteArray("notes"));
        QVERIFY(!QFileInfo(out + QStringLiteral("/notes")).isSymLink());
        QCOMPARE(readLink(out + QStringLiteral("/gone")), QByteArray("../nowhere"));
    }
};

PELK_TEST_CLASS(ArchiveLinksTest)
#include "ArchiveLinksTest.moc"
