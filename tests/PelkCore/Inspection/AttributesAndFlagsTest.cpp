/*
 * Checks property-list values, extended attributes and the locked and hidden flags on real files.
 * Command-line tools act as the second opinion: setfattr writes what the helpers then read, and
 * getfattr and lsattr read what the helpers wrote, so a mistake shared by the project's own reader
 * and writer still shows. Tests that need files build them in a TempTree of their own. The locked
 * flag needs root to set it and a child process without privileges to see it refused, while the
 * hidden flag is a line in the folder's .hidden file.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FolderReader.h"
#include "Filesystem/HiddenNames.h"
#include "Inspection/ChflagsHelper.h"
#include "Inspection/StatHelper.h"
#include "Inspection/XattrHelper.h"
#include "Tags/TagPlist.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using PelkTest::runTool;

namespace {
// The tool's exit status is dropped, so a tool that fails shows up only as text missing from the
// caller's check.
QString tool(const QString &name, const QStringList &arguments)
{
    QByteArray output;
    runTool(name, arguments, &output);
    return QString::fromUtf8(output).trimmed();
}
} // namespace

// An ordinary user may not set the immutable flag: the call gives EPERM.
PELK_TEST_HELPER(lockAsNobody)
{
    // The error number returned here is what the test gets back from the unprivileged child and
    // compares with EPERM.
    return ChflagsHelper::applyFlag(ChflagsHelper::lockedFlag, true, arguments.value(0));
}

class AttributesAndFlagsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plistCodecReadsCommentsAndBundlesWithinBounds()
    {
        // The comment's form, both ways, also for the empty comment.
        for (const QString &text : {QString(), QStringLiteral("notes"), QString::fromUtf8("Grüße, ✓")}) {
            const QByteArray value = TagPlist::encodeString(text);
            // These eight bytes open every binary property list of this version; the XML form is
            // read further down.
            QVERIFY(value.startsWith("bplist00"));
            QCOMPARE(TagPlist::decode(value), std::optional<QVariant>(QVariant(text)));
        }
        // The same decode has to take the XML form too, with a DOCTYPE in front and values of
        // several types. A data element holds base64, so "aGk=" comes back as the two bytes "hi".
        const QByteArray info = "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><dict>"
                                "<key>CFBundleVersion</key><string>41</string><key>CFBundleShortVersionString</key>"
                                "<string>2.5</string><key>n</key><integer>7</integer><key>f</key><true/>"
                                "<key>d</key><data>aGk=</data></dict></plist>";
        const auto map = TagPlist::decode(info)->toMap();
        QCOMPARE(map.value(QStringLiteral("CFBundleShortVersionString")).toString(), QStringLiteral("2.5"));
        QCOMPARE(map.value(QStringLiteral("n")).toLongLong(), 7);
        QCOMPARE(map.value(QStringLiteral("d")).toByteArray(), QByteArray("hi"));
        // Nesting past the bound, and an array shared by reference so that it would decode to
        // 2^40 objects, are refused.
        QByteArray deep = "<plist>" + QByteArray("<array>").repeated(40) + QByteArray("</array>").repeated(40) + "</plist>";
        QVERIFY(!TagPlist::decode(deep));
        // Builds a binary property list by hand: eight bytes of signature, the objects, a table
        // with the offset of each object, and the trailer that says how to read them.
        QByteArray bomb("bplist00");
        QByteArray table;
        for (int i = 0; i < 40; ++i) { // object i is an array holding object i+1 twice
            table.append(char(bomb.size()));
            // The marker says an array of two, followed by two one-byte references. The objects
            // begin at byte 8 and take 3 bytes each, so the last array stands at 125 and the
            // string after it at 128; every offset fits in one byte.
            bomb.append("\xA2", 1).append(char(i + 1)).append(char(i + 1));
        }
        table.append(char(bomb.size()));
        // Object 40, a string of one character, ends the chain.
        bomb.append("\x51" "a", 2);
        const int tableStart = int(bomb.size());
        // The trailer has 32 bytes: six zeros, the widths of offsets and references (one byte
        // each), then three big-endian numbers of eight bytes for the object count 41, the top
        // object 0 and the start of the table.
        bomb += table + QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray(7, '\0') + char(41)
                + QByteArray(8, '\0') + QByteArray(7, '\0') + char(tableStart);
        // The chain is 41 levels deep. With 64 allowed, the depth cannot be what refuses it, so
        // the check proves a bound on the amount decoded.
        TagPlist::Limits generous;
        generous.maximumDepth = 64;
        QVERIFY(!TagPlist::decode(bomb, generous));
    }

    void attributesListSortedWithPreviews()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("a.txt"), "x");
        // A file without attributes and a missing file both give an empty list, not an error.
        QCOMPARE(XattrHelper::list(file), QList<XattrEntry>());
        QCOMPARE(XattrHelper::list(tree.path(QStringLiteral("missing"))), QList<XattrEntry>());
        const QByteArray twoStrings = TagPlist::encodeStringArray({QStringLiteral("Red"), QStringLiteral("Work")});
        QFile plistFile(tree.path(QStringLiteral("v.bin")));
        QVERIFY(plistFile.open(QIODevice::WriteOnly));
        plistFile.write(twoStrings);
        plistFile.close();
        // setfattr decodes a value that starts with "0x" from hex. That is how bytes such as zero
        // get through a command line, which cannot carry them directly.
        QCOMPARE(runTool(QStringLiteral("setfattr"), {QStringLiteral("-n"), QStringLiteral("user.b.metadata:tags"),
                                                    QStringLiteral("-v"), QStringLiteral("0x") + QString::fromLatin1(twoStrings.toHex()), file}), 0);
        QCOMPARE(runTool(QStringLiteral("setfattr"), {QStringLiteral("-n"), QStringLiteral("user.Z"), QStringLiteral("-v"),
                                                    QString::fromUtf8("héllo wörld"), file}), 0);
        const QByteArray binary(100, '\xff'); // never UTF-8
        QCOMPARE(runTool(QStringLiteral("setfattr"), {QStringLiteral("-n"), QStringLiteral("user.a.bin"), QStringLiteral("-v"),
                                                    QStringLiteral("0x") + QString::fromLatin1(binary.toHex()), file}), 0);
        const QList<XattrEntry> entries = XattrHelper::list(file);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).name, QStringLiteral("user.Z")); // upper case sorts first
        QCOMPARE(entries.at(0).preview, QString::fromUtf8("héllo wörld"));
        QCOMPARE(entries.at(1).name, QStringLiteral("user.a.bin"));
        QCOMPARE(entries.at(1).size, 100);
        // The size is that of the whole value, 100, but the preview shows only the first 64 bytes,
        // and the ellipsis marks the cut.
        QCOMPARE(entries.at(1).preview, QStringLiteral("[binary] ") + QString::fromLatin1(binary.left(64).toHex(' ')) + QChar(0x2026));
        // A property list that holds an array of strings is shown as its strings, joined by a
        // comma.
        QCOMPARE(entries.at(2).preview, QStringLiteral("Red, Work"));
        // Exactly 64 bytes fit whole, so no ellipsis follows.
        QCOMPARE(XattrHelper::previewString(QStringLiteral("x"), QByteArray(64, '\xfe')),
                 QStringLiteral("[binary] ") + QString::fromLatin1(QByteArray(64, '\xfe').toHex(' ')));
    }

    void commentIsStoredAsPropertyListAndReadBack()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("c.txt"));
        XattrHelper::writeComment(QStringLiteral("Quarterly report"), file);
        const QString hex = tool(QStringLiteral("getfattr"), {QStringLiteral("--absolute-names"), QStringLiteral("-e"), QStringLiteral("hex"),
                                                              QStringLiteral("-n"), QString::fromLatin1(XattrHelper::commentName), file});
        QVERIFY2(hex.contains(QStringLiteral("=0x62706c6973743030")), qPrintable(hex)); // "bplist00"
        QCOMPARE(XattrHelper::readString(XattrHelper::commentName, file, true), QStringLiteral("Quarterly report"));
        XattrHelper::writeComment(QString(), file);
        // Clearing the comment does not remove the attribute: it then holds an encoded empty
        // string.
        QCOMPARE(XattrHelper::rawValue(XattrHelper::commentName, file), TagPlist::encodeString(QString()));
        // A value another tool wrote as plain UTF-8 text reads back as it is.
        QCOMPARE(runTool(QStringLiteral("setfattr"), {QStringLiteral("-n"), QString::fromLatin1(XattrHelper::commentName),
                                                    QStringLiteral("-v"), QString::fromUtf8("Grüße"), file}), 0);
        QCOMPARE(XattrHelper::readString(XattrHelper::commentName, file, true), QString::fromUtf8("Grüße"));
        // Unlike the listing, writing to a missing file is an error, and the message names the
        // failed call and the system's reason.
        try {
            XattrHelper::writeComment(QStringLiteral("x"), tree.path(QStringLiteral("gone")));
            QFAIL("no error");
        } catch (const XattrError &error) {
            QCOMPARE(error.message(), QStringLiteral("setxattr failed: No such file or directory"));
        }
    }

    void lockedIsTheImmutableFlag()
    {
        // The immutable flag is root's to set (CAP_LINUX_IMMUTABLE), and the refusal is seen
        // from another user's child.
        if (::geteuid() != 0)
            QSKIP("only root sets the immutable flag");
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("lock.txt"), "x");
        QCOMPARE(ChflagsHelper::applyFlag(ChflagsHelper::lockedFlag, true, file), 0);
        // lsattr prints the flags and then the path. Only the first field is looked at, because
        // the path may contain an "i" of its own.
        QVERIFY(tool(QStringLiteral("lsattr"), {file}).section(u' ', 0, 0).contains(u'i'));
        QVERIFY(StatHelper::stat(file).flags & ChflagsHelper::lockedFlag);
        // Also needed for what follows: an immutable file can be neither given to another owner
        // nor deleted, so the chown below and the removal of the folder would fail.
        QCOMPARE(ChflagsHelper::applyFlag(ChflagsHelper::lockedFlag, false, file), 0);
        QVERIFY(!tool(QStringLiteral("lsattr"), {file}).section(u' ', 0, 0).contains(u'i'));
        // Anything but a file or folder is never opened for the flag.
        const QString fifo = tree.path(QStringLiteral("pipe"));
        // Opening a FIFO for reading waits until something opens it for writing, so an attempt to
        // open it could hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(ChflagsHelper::applyFlag(ChflagsHelper::lockedFlag, true, fifo), EOPNOTSUPP);
        // Takes folder and file out of root's ownership before the child without privileges tries
        // the flag.
        QVERIFY(::chown(QFile::encodeName(tree.root()).constData(), 65534, 65534) == 0);
        QVERIFY(::chown(QFile::encodeName(file).constData(), 65534, 65534) == 0);
        QCOMPARE(PelkTest::runHelperUnprivileged(QStringLiteral("lockAsNobody"), {file}), EPERM);
        QVERIFY(!(StatHelper::stat(file).flags & ChflagsHelper::lockedFlag));
    }

    void hiddenIsALineOfTheFoldersHiddenFile()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("plan.txt"));
        tree.makeFile(QStringLiteral("other.txt"));
        // The mixed line ends are deliberate: a change to one name has to leave the other lines
        // byte for byte as they are.
        tree.makeFile(QStringLiteral(".hidden"), "keep me\r\nplan.txt\nother.txt"); // no final line feed
        QVERIFY(HiddenNames::isListed(file));
        QCOMPARE(ChflagsHelper::applyFlag(ChflagsHelper::hiddenFlag, false, file), 0);
        // The line goes together with its line feed. The carriage return above stays, and the last
        // line is still not ended.
        QCOMPARE(tree.read(QStringLiteral(".hidden")), QByteArray("keep me\r\nother.txt"));
        QCOMPARE(ChflagsHelper::applyFlag(ChflagsHelper::hiddenFlag, true, file), 0);
        // The unended last line gets its line feed first; without it the two names would run
        // together as "other.txtplan.txt".
        QCOMPARE(tree.read(QStringLiteral(".hidden")), QByteArray("keep me\r\nother.txt\nplan.txt\n"));
        QVERIFY(StatHelper::stat(file).flags & ChflagsHelper::hiddenFlag);
        // The listing leaves listed names out unless hidden items are shown.
        QStringList names;
        for (const FileEntry &entry : FolderReader::read(tree.url(), {}))
            names << entry.name();
        // Both text files are listed in .hidden, and .hidden is itself left out as a dot file, so
        // nothing remains.
        QCOMPARE(names, QStringList());
        FolderReader::Options shown;
        shown.showHidden = true;
        // The three are plan.txt, other.txt and .hidden.
        QCOMPARE(FolderReader::read(tree.url(), shown).size(), 3);
        // A missing file gives ENOENT, although adding its name to .hidden would not need the file
        // to exist.
        QCOMPARE(ChflagsHelper::applyFlag(ChflagsHelper::hiddenFlag, true, tree.path(QStringLiteral("gone"))), ENOENT);
    }
};

PELK_TEST_CLASS(AttributesAndFlagsTest)

#include "AttributesAndFlagsTest.moc"
