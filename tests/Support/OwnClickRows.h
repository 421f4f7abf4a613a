#pragma once

#include <QString>
#include <QTest>

namespace PelkTest {

// The rows of a test that a row's button takes only a click wholly its own, as a push button
// does: the left button pressed over it and released over it. Columns: pressOn and releaseOn
// ("button", "text": the row's text, "next": the next row's button) and whether it clicks.
inline void addOwnClickRows()
{
    QTest::addColumn<QString>("pressOn");
    QTest::addColumn<QString>("releaseOn");
    QTest::addColumn<bool>("clicks");
    QTest::newRow("pressed and released over it") << "button" << "button" << true;
    QTest::newRow("pressed on the row's text, released over it") << "text" << "button" << false;
    QTest::newRow("pressed over the next row's, released over it") << "next" << "button" << false;
    QTest::newRow("pressed over it, released on the row's text") << "button" << "text" << false;
}

} // namespace PelkTest
