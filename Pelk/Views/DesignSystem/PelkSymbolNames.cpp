/*
 * Translates dotted symbol names, given as strings, into the Name values that the painters switch
 * on. The lookup goes through one constant hash table and gives an empty optional for a string it
 * does not hold, so callers must check the result before painting. Nothing is drawn here: an entry
 * makes a name reachable by string, while its picture comes from a painter's case for the same
 * Name.
 */
#include "PelkSymbol.h"

#include <QHash>

namespace Pelk::PelkSymbol {

// Matches the whole string and its case: "folder.fill" is found, "Folder" is not. There is no
// fallback from a variant to its base name, so each variant needs its own entry. Some painted
// symbols, such as infoCircle and chevronLeft, have no string here and are reached by their Name
// alone.
std::optional<Name> named(const QString &systemName)
{
    // Built on the first call and kept until the program ends; C++ makes that first construction
    // safe when threads race for it, and the table is const afterwards. Two strings may share a
    // Name, as "house" and "house.fill" both give houseFill, but a string should appear once,
    // since a later entry with the same key replaces the earlier one.
    static const QHash<QString, Name> table{
        {QStringLiteral("magnifyingglass"), Name::magnifyingGlass},
        {QStringLiteral("folder"), Name::folder},
        {QStringLiteral("folder.fill"), Name::folderFill},
        {QStringLiteral("doc"), Name::doc},
        {QStringLiteral("pin"), Name::pin},
        {QStringLiteral("pin.fill"), Name::pinFill},
        {QStringLiteral("pin.slash"), Name::pinSlash},
        {QStringLiteral("xmark"), Name::xmark},
        {QStringLiteral("plus"), Name::plus},
        {QStringLiteral("minus"), Name::minus},
        {QStringLiteral("checkmark"), Name::checkmark},
        {QStringLiteral("pencil"), Name::pencil},
        {QStringLiteral("eye"), Name::eye},
        {QStringLiteral("eye.slash"), Name::eyeSlash},
        {QStringLiteral("command"), Name::command},
        {QStringLiteral("house"), Name::houseFill},
        {QStringLiteral("house.fill"), Name::houseFill},
        {QStringLiteral("sidebar.left"), Name::sidebarLeft},
        {QStringLiteral("sidebar.right"), Name::sidebarRight},
        {QStringLiteral("rectangle"), Name::rectangle},
        {QStringLiteral("rectangle.badge.plus"), Name::rectangleBadgePlus},
        {QStringLiteral("rectangle.badge.minus"), Name::rectangleBadgeMinus},
        {QStringLiteral("rectangle.split.2x1"), Name::rectangleSplit2x1},
        {QStringLiteral("rectangle.split.3x1"), Name::columns},
        {QStringLiteral("rectangle.split.2x2"), Name::rectangleSplit2x2},
        {QStringLiteral("rectangle.2.swap"), Name::rectangle2Swap},
        {QStringLiteral("rectangle.3.group"), Name::rectangle3Group},
        {QStringLiteral("rectangle.3.group.fill"), Name::rectangle3GroupFill},
        {QStringLiteral("plus.rectangle.on.rectangle"), Name::plusRectangleOnRectangle},
        {QStringLiteral("xmark.rectangle"), Name::xmarkRectangle},
        {QStringLiteral("doc.on.clipboard"), Name::docOnClipboard},
        {QStringLiteral("doc.on.doc"), Name::docOnDoc},
        {QStringLiteral("text.badge.plus"), Name::textBadgePlus},
        {QStringLiteral("trash"), Name::trash},
        {QStringLiteral("trash.circle"), Name::trashCircle},
        {QStringLiteral("tray"), Name::tray},
        {QStringLiteral("tray.full"), Name::trayFull},
        {QStringLiteral("arrow.up.to.line"), Name::arrowUpToLine},
        {QStringLiteral("arrow.right.to.line"), Name::arrowRightToLine},
        {QStringLiteral("arrow.triangle.2.circlepath"), Name::arrowsCirclepath},
        {QStringLiteral("character.cursor.ibeam"), Name::characterCursorIbeam},
        {QStringLiteral("archivebox"), Name::archivebox},
        {QStringLiteral("lock"), Name::lock},
        {QStringLiteral("chart.pie"), Name::chartPie},
        {QStringLiteral("link"), Name::link},
        {QStringLiteral("link.badge.plus"), Name::linkBadgePlus},
        {QStringLiteral("doc.badge.plus"), Name::docBadgePlus},
        {QStringLiteral("folder.badge.plus"), Name::folderBadgePlus},
        {QStringLiteral("checkmark.seal"), Name::checkmarkSeal},
        {QStringLiteral("checkmark.seal.fill"), Name::checkmarkSealFill},
        {QStringLiteral("sparkles"), Name::sparkles},
        {QStringLiteral("checklist"), Name::checklist},
        {QStringLiteral("equal.circle"), Name::equalCircle},
        {QStringLiteral("arrow.clockwise"), Name::arrowClockwise},
        {QStringLiteral("hand.point.left"), Name::handPointLeft},
        {QStringLiteral("clock.badge.questionmark"), Name::clockBadgeQuestionmark},
        {QStringLiteral("person.crop.rectangle.badge.questionmark"), Name::personCropRectangleBadgeQuestionmark},
        {QStringLiteral("plus.square"), Name::plusSquare},
        {QStringLiteral("minus.square"), Name::minusSquare},
        {QStringLiteral("menubar.dock.rectangle"), Name::menubarDockRectangle},
        {QStringLiteral("doc.text"), Name::docText},
        {QStringLiteral("arrow.down.circle"), Name::arrowDownCircle},
        {QStringLiteral("square.grid.2x2"), Name::squareGrid2x2},
        {QStringLiteral("desktopcomputer"), Name::desktopComputer},
        {QStringLiteral("icloud"), Name::cloud},
        {QStringLiteral("wrench.and.screwdriver"), Name::wrenchAndScrewdriver},
        {QStringLiteral("network"), Name::globe},
        {QStringLiteral("dot.radiowaves.left.and.right"), Name::dotRadiowaves},
    };
    // An iterator tells a missing key from a found one. Calling value() instead would return a
    // default Name for an unknown string, which the caller could not tell from a real match.
    const auto found = table.constFind(systemName);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace Pelk::PelkSymbol
