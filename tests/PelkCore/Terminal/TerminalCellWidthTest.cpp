/*
 * Checks the number of terminal cells given to a character in two ways: a short list of chosen
 * characters with fixed widths, and a sweep over Unicode that compares each result with the C
 * library. The list needs no locale and so still runs where the sweep is skipped.
 */
#include "TestRegistry.h"

#include "Terminal/TerminalCellWidth.h"

#include <QTest>

#include <clocale>
#include <cwchar>
#include <locale.h>

using namespace Pelk;

// The cells a character takes are the ones the programs in the shell count with: the C
// library's wcwidth() in a UTF-8 locale.
class TerminalCellWidthTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownCharacters_data()
    {
        QTest::addColumn<uint>("scalar");
        QTest::addColumn<int>("cells");
        QTest::newRow("ASCII") << uint('a') << 1;
        // wcwidth() reports control characters as -1; here they take one cell.
        QTest::newRow("DEL shows in a cell") << 0x7Fu << 1;
        QTest::newRow("C1 shows in a cell") << 0x85u << 1;
        QTest::newRow("combining acute") << 0x301u << 0;
        QTest::newRow("zero width joiner") << 0x200Du << 0;
        QTest::newRow("variation selector 16") << 0xFE0Fu << 0;
        QTest::newRow("CJK ideograph") << 0x65E5u << 2;
        QTest::newRow("fullwidth A") << 0xFF21u << 2;
        QTest::newRow("ideographic space") << 0x3000u << 2;
        QTest::newRow("Hangul syllable") << 0xAC00u << 2;
        QTest::newRow("Hangul medial vowel") << 0x1161u << 0;
        QTest::newRow("grinning face") << 0x1F600u << 2;
        QTest::newRow("page facing up") << 0x1F4C4u << 2;
        QTest::newRow("watch, emoji presentation") << 0x231Au << 2;
        QTest::newRow("heavy heart, text presentation") << 0x2764u << 1;
        // This one lies above U+FFFF, so the lookup must work on whole scalars, not UTF-16 units.
        QTest::newRow("astral combining mark") << 0x1D167u << 0;
        QTest::newRow("unassigned") << 0x0378u << 1;
        QTest::newRow("private use") << 0xE000u << 1;
        QTest::newRow("lone surrogate") << 0xD800u << 1;
    }
    void knownCharacters()
    {
        QFETCH(uint, scalar);
        QFETCH(int, cells);
        QCOMPARE(TerminalCellWidth::of(char32_t(scalar)), cells);
    }

    // Every scalar against this machine's C library (the table was made from it).
    void matchesTheCLibrary()
    {
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8 == locale_t(nullptr))
            QSKIP("the C.UTF-8 locale is missing");
        // uselocale() changes this thread only. The previous locale must be back in place before
        // the new one is freed.
        const locale_t previous = ::uselocale(utf8);
        int differences = 0;
        for (char32_t scalar = 0x20; scalar < 0x110000; ++scalar) {
            // DEL and the surrogates are left to the rows above, which fix them at 1.
            if (scalar == 0x7F || (scalar >= 0xD800 && scalar <= 0xDFFF))
                continue;
            const int library = ::wcwidth(wchar_t(scalar));
            const int expected = library < 0 ? 1 : library;
            // Each difference is counted, but only the first five are printed, so a wrong table
            // doesn't flood the log.
            if (TerminalCellWidth::of(scalar) != expected && ++differences <= 5)
                qWarning("U+%04X: %d cells, wcwidth says %d", unsigned(scalar), TerminalCellWidth::of(scalar), library);
        }
        ::uselocale(previous);
        ::freelocale(utf8);
        // Compared last, because a failing QCOMPARE returns at once and would leave the thread in
        // the other locale.
        QCOMPARE(differences, 0);
    }
};

PELK_TEST_CLASS(TerminalCellWidthTest)
#include "TerminalCellWidthTest.moc"
