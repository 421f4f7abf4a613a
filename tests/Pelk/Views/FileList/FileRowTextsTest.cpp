/*
 * Pins the exact texts of a file row: dates, kinds, byte counts, item counts and the size cell
 * with its style. Each function ending in _data fills a table, and the test of the same name runs
 * once per row of it, comparing the formatter's result with the tabled value. The expected texts
 * hold only for the right default locale and time zone; the one test that changes the locale puts
 * it back. Since shortRelative() and make() accept the current time as an argument, the date
 * tables can fix it.
 */
#include "TestRegistry.h"

#include "Views/FileList/FileListDateFormatting.h"
#include "Views/FileList/FileRowTexts.h"
#include "Views/FileViews/ThumbnailSource.h"

#include <QTest>

using namespace Pelk;

namespace {
// The placeholder for a value that is missing: no date, no kind or a folder not yet counted.
const QString dash = QStringLiteral("\u2014");

// Builds the time in the zone of the running process, as the formatter is expected to show it.
QDateTime local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

FileEntry file(const QString &name, qint64 size = 0, bool folder = false)
{
    FileEntry entry;
    entry.setURL(QUrl::fromLocalFile(QStringLiteral("/data/") + name));
    entry.setName(name);
    entry.setSize(size);
    entry.setDirectory(folder);
    return entry;
}
} // namespace

// The texts of file rows in en_US, Los Angeles time, against a fixed clock.
class FileRowTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortRelativeDates_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        // Wednesday 15 May 2024, 2 pm.
        const QDateTime now = local(2024, 5, 15, 14, 0);
        QTest::newRow("today") << local(2024, 5, 15, 9, 41) << now << "Today, 9:41 AM";
        QTest::newRow("today just after midnight") << local(2024, 5, 15, 0, 5) << now << "Today, 12:05 AM";
        // Nine hours ahead of now, yet still "Today": the calendar day decides, not the time
        // elapsed.
        QTest::newRow("later today") << local(2024, 5, 15, 23, 59) << now << "Today, 11:59 PM";
        QTest::newRow("yesterday") << local(2024, 5, 14, 18, 5) << now << "Yesterday, 6:05 PM";
        QTest::newRow("two days before") << local(2024, 5, 13, 8, 0) << now << "Monday";
        // Two to six days back give the weekday. 9 May is six days before 15 May; 8 May is seven,
        // would share today's weekday name, Wednesday, and so gets a date.
        QTest::newRow("six days before") << local(2024, 5, 9, 23, 0) << now << "Thursday";
        QTest::newRow("seven days before") << local(2024, 5, 8, 12, 0) << now << "May 8";
        QTest::newRow("same year") << local(2024, 3, 4, 12, 0) << now << "Mar 4";
        QTest::newRow("another year") << local(2023, 3, 4, 12, 0) << now << "Mar 4, 2023";
        // Days ahead get no word of their own, so tomorrow is a plain date.
        QTest::newRow("tomorrow") << local(2024, 5, 16, 9, 0) << now << "May 16";
        QTest::newRow("next year") << local(2025, 1, 2, 9, 0) << now << "Jan 2, 2025";
        // Three days apart, so the weekday is used although the year differs. The year is added
        // only once the text is a plain date.
        QTest::newRow("weekday across the new year") << local(2023, 12, 30, 9, 0) << local(2024, 1, 2, 9, 0)
                                                     << "Saturday";
        QTest::newRow("yesterday across the new year") << local(2023, 12, 31, 22, 30) << local(2024, 1, 1, 9, 0)
                                                       << "Yesterday, 10:30 PM";
        // A UTC time is shown on the local calendar: 06:30 UTC is 11:30 pm the day before here.
        QTest::newRow("utc input") << QDateTime(QDate(2024, 5, 15), QTime(6, 30), Qt::UTC) << now
                                   << "Yesterday, 11:30 PM";
    }

    void shortRelativeDates()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        // Qt writes the time with a narrow no-break space before AM/PM in some versions.
        QString text = FileListDateFormatting::shortRelative(date, now);
        text.replace(QChar(0x202F), QLatin1Char(' '));
        QCOMPARE(text, expected);
    }

    // The time of day without seconds, in the locale's own form, also where the locale's short
    // format has seconds (C.UTF-8, the default locale of many machines).
    void timesHaveNoSeconds_data()
    {
        // "Today" stays English in each row; only the form of the time follows the locale.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "C" << "Today, 13:01";
        QTest::newRow("German, 24 hours") << "de_DE" << "Today, 13:01";
        QTest::newRow("US English, 12 hours") << "en_US" << "Today, 1:01 PM";
        QTest::newRow("Finnish, dots") << "fi_FI" << "Today, 13.01";
    }

    void timesHaveNoSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // A default-constructed QLocale is a copy of the current default, kept here to be restored
        // below.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // The 2 seconds make a leak visible: a format that kept them would give 13:01:02.
        const QDateTime date(QDate(2024, 5, 15), QTime(13, 1, 2), Qt::LocalTime);
        QString text = FileListDateFormatting::shortRelative(date, local(2024, 5, 15, 14, 0));
        QString spoken = FileListDateFormatting::accessibilityText(date);
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the changed locale to later tests.
        QLocale::setDefault(before);
        text.replace(QChar(0x202F), QLatin1Char(' '));
        spoken.replace(QChar(0x202F), QLatin1Char(' '));
        QCOMPARE(text, expected);
        // Skips the 7 characters of "Today, ", which leaves "13:01" for the first row. The spoken
        // text has a full date in front, so only its end is compared.
        QVERIFY2(spoken.endsWith(expected.mid(7)), qPrintable(spoken));
    }

    void missingDateIsTheDash()
    {
        QCOMPARE(FileListDateFormatting::shortRelative(std::nullopt, QDateTime::currentDateTime()), dash);
        // An invalid QDateTime counts as no date, just like an empty optional.
        QCOMPARE(FileListDateFormatting::shortRelative(QDateTime(), QDateTime::currentDateTime()), dash);
    }

    // The spoken form takes no current time: it is absolute and names the year.
    void accessibilityDate()
    {
        QString text = FileListDateFormatting::accessibilityText(local(2023, 3, 4, 9, 41));
        text.replace(QChar(0x202F), QLatin1Char(' '));
        QCOMPARE(text, QStringLiteral("Mar 4, 2023, 9:41 AM"));
    }

    // The kind is the last extension in capitals, so archive.tar.gz gives GZ. A few whole names,
    // such as DOCKERFILE, are recognised in any case and shown in a fixed spelling.
    void kinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("double extension") << "archive.tar.gz" << false << "GZ";
        QTest::newRow("pdf") << "report.pdf" << false << "PDF";
        QTest::newRow("upper-case extension kept upper") << "photo.JPG" << false << "JPG";
        QTest::newRow("dockerfile in capitals") << "DOCKERFILE" << false << "Dockerfile";
        QTest::newRow("makefile") << "makefile" << false << "Makefile";
        QTest::newRow("podfile") << "podfile" << false << "Podfile";
        QTest::newRow("gemfile") << "GEMFILE" << false << "Gemfile";
        QTest::newRow("rakefile") << "Rakefile" << false << "Rakefile";
        QTest::newRow("no extension") << "README" << false << dash;
        // A name whose only dot comes first has no extension, and neither has one that ends in a
        // dot.
        QTest::newRow("leading dot only") << ".gitignore" << false << dash;
        QTest::newRow("trailing dot") << "notes." << false << dash;
        // The folder flag wins over the name, so ".v2" is not taken for an extension.
        QTest::newRow("dotted folder") << "project.v2" << true << "Folder";
    }

    void kinds()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, expected);
        QCOMPARE(FileRowText::kind(QUrl::fromLocalFile(QStringLiteral("/data/") + name), folder), expected);
    }

    // Units are decimal, with 1000 bytes to a kilobyte. The second text differs only below 1000
    // bytes, where it gives the exact number and the first shows whole kilobytes.
    void byteCounts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("empty") << qint64(0) << "Zero KB" << "Zero bytes";
        // Anything above zero shows at least 1 KB, so a tiny file does not look empty.
        QTest::newRow("one byte") << qint64(1) << "1 KB" << "1 byte";
        QTest::newRow("under a kilobyte") << qint64(999) << "1 KB" << "999 bytes";
        QTest::newRow("kilobyte") << qint64(1000) << "1 KB" << "1 KB";
        QTest::newRow("rounded kilobytes") << qint64(1500) << "2 KB" << "2 KB";
        QTest::newRow("just under a megabyte") << qint64(999'499) << "999 KB" << "999 KB";
        // 999.6 KB would round to 1000 KB, so the next unit is used; 999,499 bytes round down and
        // stay at 999 KB.
        QTest::newRow("rounds up into megabytes") << qint64(999'600) << "1 MB" << "1 MB";
        // Megabytes keep up to one decimal, gigabytes and terabytes up to two: 1,234,567 gives 1.2
        // MB and 1,234,567,890 gives 1.23 GB. Trailing zeros are dropped, as in 2 MB.
        QTest::newRow("megabytes") << qint64(1'234'567) << "1.2 MB" << "1.2 MB";
        QTest::newRow("whole megabytes") << qint64(2'000'000) << "2 MB" << "2 MB";
        QTest::newRow("gigabyte") << qint64(1'000'000'000) << "1 GB" << "1 GB";
        QTest::newRow("gigabytes") << qint64(1'234'567'890) << "1.23 GB" << "1.23 GB";
        QTest::newRow("terabytes") << qint64(12'345'678'901'234) << "12.35 TB" << "12.35 TB";
        // Terabytes are the largest unit tabled, so the number grows and takes a group separator.
        QTest::newRow("beyond terabytes") << qint64(1'500'000'000'000'000) << "1,500 TB" << "1,500 TB";
    }

    void byteCounts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QFETCH(QString, spoken);
        QCOMPARE(FileRowText::byteCount(bytes), expected);
        QCOMPARE(FileRowText::byteCountWithBytes(bytes), spoken);
    }

    // An unknown count is the dash, distinct from a folder known to hold 0 items. Unlike byte
    // counts, 1234 gets no group separator.
    void itemCounts()
    {
        QCOMPARE(FileRowText::itemCount(std::nullopt), dash);
        QCOMPARE(FileRowText::itemCount(0), QStringLiteral("0 items"));
        QCOMPARE(FileRowText::itemCount(1), QStringLiteral("1 item"));
        QCOMPARE(FileRowText::itemCount(1234), QStringLiteral("1234 items"));
    }

    void sizeCell_data()
    {
        QTest::addColumn<FileEntry>("entry");
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<std::optional<qint64>>("calculated");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        // Styles travel as int, so the enum needs no metatype of its own for the data table.
        const int bytes = int(FileRowSizeStyle::bytes);
        const int large = int(FileRowSizeStyle::largeBytes);
        const int count = int(FileRowSizeStyle::itemCount);
        // Typed empty values, because QTest checks the type of each value against its column and a
        // bare std::nullopt would not match.
        const std::optional<int> noCount;
        const std::optional<qint64> noSize;
        QTest::newRow("file") << file("a.txt", 12'000) << noCount << noSize << "12 KB" << bytes;
        // This file and the next both read "1 GB"; one byte separates them, and only the style
        // shows that the limit of 1,000,000,000 is reached.
        QTest::newRow("largest ordinary file") << file("a.iso", 999'999'999) << noCount << noSize << "1 GB" << bytes;
        QTest::newRow("large file") << file("b.iso", 1'000'000'000) << noCount << noSize << "1 GB" << large;
        QTest::newRow("folder not counted") << file("f", 0, true) << noCount << noSize << dash << count;
        QTest::newRow("empty folder") << file("f", 0, true) << std::optional<int>(0) << noSize << "0 items" << count;
        QTest::newRow("one item") << file("f", 0, true) << std::optional<int>(1) << noSize << "1 item" << count;
        // A calculated size replaces the folder's item count, and the style changes with it from
        // itemCount to bytes.
        QTest::newRow("computed size wins over count")
            << file("f", 0, true) << std::optional<int>(3) << std::optional<qint64>(2'000'000) << "2 MB" << bytes;
        QTest::newRow("large computed size")
            << file("f", 0, true) << noCount << std::optional<qint64>(5'000'000'000) << "5 GB" << large;
        QTest::newRow("a file's count is ignored") << file("a.txt", 1) << std::optional<int>(9) << noSize << "1 KB" << bytes;
    }

    void sizeCell()
    {
        QFETCH(FileEntry, entry);
        QFETCH(std::optional<int>, count);
        QFETCH(std::optional<qint64>, calculated);
        QFETCH(QString, text);
        QFETCH(int, style);
        const FileRowTexts texts = FileRowText::make(entry, count, calculated, local(2024, 5, 15, 14, 0));
        QCOMPARE(texts.size, text);
        QCOMPARE(int(texts.sizeStyle), style);
    }

    // A text such as "Today, 9:41 AM" is true only on the day it was made, so the texts know that
    // day and isCurrent() turns false on the next.
    void rowTextsRememberTheirDay()
    {
        FileEntry entry = file("notes.md", 10);
        entry.setModifiedDate(local(2024, 5, 15, 9, 41));
        const FileRowTexts texts = FileRowText::make(entry, std::nullopt, std::nullopt, local(2024, 5, 15, 14, 0));
        QCOMPARE(texts.kind, QStringLiteral("MD"));
        QVERIFY(texts.modified.startsWith(QStringLiteral("Today, ")));
        QVERIFY(texts.isCurrent(QDate(2024, 5, 15)));
        QVERIFY(!texts.isCurrent(QDate(2024, 5, 16)));
    }

    void imageLikeItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("imageLike");
        // The capitals in photo.JPG and clip.MOV show that case does not matter.
        for (const char *name : {"photo.JPG", "a.png", "b.jpeg", "c.gif", "d.webp", "e.bmp", "f.tiff", "g.heic",
                                 "h.heif", "clip.mp4", "clip.MOV", "clip.mkv", "clip.webm", "clip.avi", "clip.m4v",
                                 "paper.pdf"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        // The match is on the exact extension: "tiff" counts but "tif" does not. "png" has no dot
        // and ".png" only a leading one, so neither has an extension.
        for (const char *name : {"photo.tif", "icon.svg", "README", "png", ".png", "notes.txt"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }

    void imageLikeItems()
    {
        QFETCH(QString, name);
        QFETCH(bool, imageLike);
        QCOMPARE(isImageLike(QUrl::fromLocalFile(QStringLiteral("/data/") + name)), imageLike);
        // The flag in the row texts must agree with isImageLike() for the same name.
        QCOMPARE(FileRowText::make(file(name, 1), std::nullopt, std::nullopt).imageLike, imageLike);
    }
};

PELK_TEST_CLASS(FileRowTextsTest)
#include "FileRowTextsTest.moc"
