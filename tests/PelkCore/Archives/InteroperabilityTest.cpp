#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
#include <Platform/PelkError.h>

#include <QHash>

#include <unistd.h>

using namespace Pelk;
using namespace ArchiveTest;

namespace {

enum class Outcome {
    equal, // "diff -r" finds the extracted tree equal to the source tree
    namesNotHeld, // the names matching the row's patterns come out under other names or not at
                  // all (the reader cannot hold them), and everything else is equal
    readerRefuses, // the reader stops with an error at a name it cannot hold
};

const QByteArray kNotUtf8 = "caf\xe9.txt";

// The tree every tool archives: non-ASCII, not UTF-8 and long names, a hard link, an empty
// folder. withNotUtf8 = false leaves out the one name Python's zipfile cannot store.
void makeTree(const QByteArray &root, bool withNotUtf8)
{
    const auto folder = [&root](const QByteArray &path) { QVERIFY(::mkdir(QByteArray(root + '/' + path).constData(), 0755) == 0); };
    const auto file = [&root](const QByteArray &path, const QByteArray &contents) {
        const int fd = ::open(QByteArray(root + '/' + path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
        ::close(fd);
    };
    folder("tree");
    folder("tree/\xc3\xbcn\xc3\xaf" "code dir");
    file("tree/\xc3\xbcn\xc3\xaf" "code dir/na\xc3\xafve.txt", "naive\n");
    if (withNotUtf8)
        file("tree/" + kNotUtf8, "latin-1 name\n");
    // 165 bytes: ustar holds it split between its prefix and name fields.
    const QByteArray longFolder = "tree/long/" + QByteArray(60, 'l');
    folder("tree/long");
    folder(longFolder);
    file(longFolder + '/' + QByteArray(90, 'n') + ".txt", QByteArray("long\n").repeated(3000));
    folder("tree/hard");
    file("tree/hard/a.txt", "one inode, two names\n");
    QVERIFY(::link(QByteArray(root + "/tree/hard/a.txt").constData(), QByteArray(root + "/tree/hard/b.txt").constData()) == 0);
    folder("tree/empty");
    file("tree/plain.txt", "plain\n");
}

QString extension(ArchiveFormat format)
{
    return format == ArchiveFormat::zip ? QStringLiteral("zip") : format == ArchiveFormat::tar ? QStringLiteral("tar")
                                                                                              : QStringLiteral("tar.gz");
}

// Exit code of the tool (0 for Pelk itself unless it throws).
int writeWith(const QString &writer, ArchiveFormat format, const QString &archive, const QString &sourceRoot)
{
    const bool zip = format == ArchiveFormat::zip;
    const bool gz = format == ArchiveFormat::tarGz;
    if (writer == QLatin1String("pelk")) {
        try {
            ArchiveService::createNow(format, {QUrl::fromLocalFile(sourceRoot + "/tree")}, QUrl::fromLocalFile(archive),
                                      std::nullopt, {});
        } catch (const PelkError &error) {
            qWarning("%s", qPrintable(error.message()));
            return 1;
        }
        return 0;
    }
    QString program = writer;
    QStringList arguments;
    if (writer == QLatin1String("zip")) {
        arguments = {"-q", "-r", archive, "tree"};
    } else if (writer == QLatin1String("tar")) {
        arguments = {gz ? "-czf" : "-cf", archive, "tree"};
    } else if (writer == QLatin1String("bsdtar")) {
        arguments = zip ? QStringList{"--format", "zip", "-cf", archive, "tree"} : QStringList{gz ? "-czf" : "-cf", archive, "tree"};
    } else {
        program = QStringLiteral("python3");
        arguments = {"-m", zip ? "zipfile" : "tarfile", "-c", archive, "tree"};
    }
    QByteArray output;
    return PelkTest::runTool(program, arguments, &output, sourceRoot);
}

int readWith(const QString &reader, ArchiveFormat format, const QString &archive, const QString &out)
{
    QDir().mkpath(out);
    if (reader == QLatin1String("pelk")) {
        try {
            const ExtractResult result = ArchiveService::extractNow(QUrl::fromLocalFile(archive), QUrl::fromLocalFile(out),
                                                                    std::nullopt, {});
            return result.skipped.isEmpty() ? 0 : 1;
        } catch (const PelkError &error) {
            qWarning("%s", qPrintable(error.message()));
            return 1;
        }
    }
    QString program = reader;
    QStringList arguments;
    if (reader == QLatin1String("unzip")) {
        arguments = {"-q", archive, "-d", out};
    } else if (reader == QLatin1String("tar") || reader == QLatin1String("bsdtar")) {
        arguments = {"-xf", archive, "-C", out};
    } else {
        program = QStringLiteral("python3");
        arguments = {"-m", format == ArchiveFormat::zip ? "zipfile" : "tarfile", "-e", archive, out};
    }
    QByteArray output;
    return PelkTest::runTool(program, arguments, &output);
}

bool sameTrees(const QString &a, const QString &b, const QStringList &extra = {})
{
    return PelkTest::runTool(QStringLiteral("diff"), QStringList{"-r"} + extra + QStringList{a, b}) == 0;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

// Every archive travels in every direction between Pelk and the standard tools (Info-ZIP's
// zip and unzip, GNU tar, bsdtar, Python's zipfile and tarfile) and comes out as the tree it
// was made from, or with the one name the tool cannot hold.
class InteroperabilityTest : public QObject
{
    Q_OBJECT

private:
    PelkTest::TempTree m_work;
    QHash<QString, QString> m_archives; // "format writer" -> archive made

private slots:
    void initTestCase()
    {
        for (const char *tool : {"zip", "unzip", "tar", "bsdtar", "python3", "diff"}) {
            if (PelkTest::runTool(QString::fromLatin1(tool), {"--version"}) < 0)
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
        }
        makeTree(QFile::encodeName(m_work.makeDir("src")), true);
        makeTree(QFile::encodeName(m_work.makeDir("src-utf8")), false);
    }

    void cleanupTestCase()
    {
        RemoveTree{m_work.root()}; // names that are not UTF-8 defeat QTemporaryDir
    }

    void everyDirection_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("notHeld");
        const QStringList tools{"pelk", "zip", "bsdtar", "python"};
        const QStringList readers{"pelk", "unzip", "bsdtar", "python"};
        for (const QString &writer : tools) {
            for (const QString &reader : readers) {
                Outcome outcome = Outcome::equal;
                QStringList notHeld;
                if (reader == QLatin1String("python") && writer != QLatin1String("python")) {
                    // Python reads a name without the UTF-8 flag as code page 437: Info-ZIP's zip
                    // sets the flag on no name, Pelk on every name that is UTF-8. bsdtar flags
                    // every name, also bytes that are not UTF-8, and Python stops at them.
                    outcome = writer == QLatin1String("bsdtar") ? Outcome::readerRefuses : Outcome::namesNotHeld;
                    notHeld = writer == QLatin1String("zip") ? QStringList{"caf*", "*code dir"} : QStringList{"caf*"};
                }
                if (reader == QLatin1String("bsdtar") && writer == QLatin1String("bsdtar")) {
                    outcome = Outcome::namesNotHeld; // it cannot turn its own flagged bytes into a name
                    notHeld = {"caf*"};
                }
                QTest::addRow("zip %s -> %s", qPrintable(writer), qPrintable(reader))
                    << ArchiveFormat::zip << writer << reader << outcome << notHeld;
            }
        }
        for (ArchiveFormat format : {ArchiveFormat::tar, ArchiveFormat::tarGz}) {
            for (const char *writer : {"pelk", "tar", "bsdtar", "python"}) {
                for (const char *reader : {"pelk", "tar", "bsdtar", "python"}) {
                    QTest::addRow("%s %s -> %s", qPrintable(extension(format)), writer, reader)
                        << format << QString::fromLatin1(writer) << QString::fromLatin1(reader) << Outcome::equal << QStringList();
                }
            }
        }
    }
    void everyDirection()
    {
        QFETCH(ArchiveFormat, format);
        QFETCH(QString, writer);
        QFETCH(QString, reader);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, notHeld);
        // Python's zipfile cannot store a name that is not UTF-8 and says so: it archives the
        // tree without that name instead.
        const bool pythonZip = format == ArchiveFormat::zip && writer == QLatin1String("python");
        const QString source = m_work.path(pythonZip ? QStringLiteral("src-utf8") : QStringLiteral("src"));
        const QString key = extension(format) + QLatin1Char(' ') + writer;
        if (!m_archives.contains(key)) {
            const QString archive = m_work.path(QStringLiteral("%1-%2.%3").arg(writer, extension(format).replace('.', '-'), extension(format)));
            if (pythonZip) {
                const QString refused = archive + QStringLiteral(".refused");
                QVERIFY2(writeWith(writer, format, refused, m_work.path("src")) != 0, "Python's zipfile stored a name that is not UTF-8");
            }
            QCOMPARE(writeWith(writer, format, archive, source), 0);
            m_archives.insert(key, archive);
        }
        const QString out = m_work.path(QStringLiteral("out-%1-%2-%3").arg(extension(format), writer, reader));
        const int code = readWith(reader, format, m_archives.value(key), out);
        if (outcome == Outcome::readerRefuses) {
            QVERIFY2(code != 0, "the reader holds the names after all: update the table");
            return;
        }
        if (outcome == Outcome::equal) {
            QCOMPARE(code, 0);
            QVERIFY2(sameTrees(source + "/tree", out + "/tree"), qPrintable(out));
            return;
        }
        QStringList excluded;
        for (const QString &pattern : notHeld)
            excluded << QStringLiteral("-x") << pattern;
        QVERIFY2(!sameTrees(source + "/tree", out + "/tree"), "the names are held after all: update the table");
        QVERIFY2(sameTrees(source + "/tree", out + "/tree", excluded), qPrintable(out));
    }

    // Where a format cannot hold a name, Pelk says so: ustar holds at most 255 bytes split at a
    // "/" (ZIP holds the same tree).
    void pathsUstarCannotHold()
    {
        PelkTest::TempTree tree;
        const QString deep = QStringLiteral("deep/") + QString(120, 'a') + QLatin1Char('/') + QString(120, 'b') + QStringLiteral("/f.txt");
        tree.makeFile(deep, "deep");
        const ArchiveError error = archiveErrorOf([&] {
            ArchiveService::createNow(ArchiveFormat::tar, {tree.url("deep")}, tree.url("d.tar"), std::nullopt, {});
        });
        QCOMPARE(error.kind(), ArchiveError::Kind::io);
        QVERIFY2(error.detail().startsWith(QStringLiteral("tar entry name")), qPrintable(error.detail()));
        ArchiveService::createNow(ArchiveFormat::zip, {tree.url("deep")}, tree.url("d.zip"), std::nullopt, {});
        run(QStringLiteral("unzip"), {"-q", tree.path("d.zip"), "-d", tree.path("out")});
        QVERIFY(sameTrees(tree.path("deep"), tree.path("out/deep")));
    }
};

PELK_TEST_CLASS(InteroperabilityTest)
#include "InteroperabilityTest.moc"
