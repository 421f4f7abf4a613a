#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace Pelk {

// Small vector symbols drawn in code, so they look the same on every desktop and icon theme
// and scale to any size. Drawn on a 16-unit grid fitted into the given square.
namespace PelkSymbol {
enum class Name {
    magnifyingGlass,
    lockShield,
    tray,
    chevronUp,
    chevronDown,
    chevronRight,
    xmarkCircleFill,
    filterCircle, // three shortening lines in a circle
    folderFill,
    folder, // the outline, with the line under its tab
    columns, // a frame split in three columns
    doc,
    pin,       // a push pin, outlined
    pinFill,   // the same, filled
    xmark,     // a cross
    plus,
    rectangleSplit2x1, // a frame split in two side by side
    docOnDocFill,      // two filled documents, one behind the other
    // Navigation and the window toolbar (PelkSymbolNavigation.cpp).
    chevronLeft,
    locationCircle,      // a circle holding a location arrow
    textAlignLeft,       // lines of text, flush left
    checkmark,
    pencil,
    houseFill,
    sidebarLeft,         // a window with a column on the left
    sidebarRight,        // ... on the right
    sidebarRightFill,    // ... on the right, filled
    eye,
    eyeSlash,
    command,             // the command-key loop
    minus,
    rectangleBadgePlus,  // a window with a plus badge
    questionmarkCircle,
    clockArrowCirclepath, // a clock inside a turning arrow
    // The transfer queue (PelkSymbolTransfers.cpp).
    pauseCircle,
    playCircle,
    xmarkCircle,
    checkmarkCircleFill,
    trayFull,
    docOnDoc,
    arrowDownApp,  // a square with an arrow coming down into it: a move
    arrowRight,
    arrowLeft,
    trash,
    exclamationTriangle,
    exclamationTriangleFill,
    arrowsCirclepath, // two arrows chasing each other round: sync
    // Diffs and AI help (PelkSymbolGit.cpp).
    sparkles,          // a four-pointed star with a small one beside it
    checklist,         // three ticked lines
    equalCircle,       // an equals sign in a circle
    checkmarkSealFill, // a filled scalloped seal with a tick cut out
    checkmarkSeal,     // the same, outlined
    // Staging and commit (PelkSymbolGit.cpp).
    arrowClockwise, // an open circle with an arrow head, turning clockwise
    handPointLeft,  // a hand pointing to the left
    plusSquare,     // a plus in a rounded square
    minusSquare,    // a minus in a rounded square
    // Clipboard and snippets (PelkSymbolText.cpp).
    docOnClipboard, // a clipboard with a page on it
    textBadgePlus,  // lines of text with a plus badge
    returnKey,      // an arrow coming down and turning left: a line break in a one-line preview
    // Commit history and blame (PelkSymbolHistory.cpp).
    clockBadgeQuestionmark,               // a clock with a question mark beside it
    personCropRectangleBadgeQuestionmark, // a card with a head and shoulders, a question mark beside it
    // Window layout and file commands of the command palette (PelkSymbolPalette.cpp).
    plusRectangleOnRectangle, // a window in front of another, with a plus
    xmarkRectangle,
    rectangleBadgeMinus,
    rectangle,
    rectangleSplit2x2,
    rectangle2Swap,      // two windows with arrows trading places
    rectangle3Group,     // one tall window beside two small ones
    rectangle3GroupFill,
    trashCircle,
    arrowUpToLine,
    arrowRightToLine,
    pinSlash,
    characterCursorIbeam, // a text cursor beside a letter
    archivebox,
    lock,
    chartPie,
    link,
    linkBadgePlus,
    docBadgePlus,
    folderBadgePlus,
    // The standard places (PelkSymbolPlaces.cpp).
    menubarDockRectangle, // a screen with a menu bar and a dock
    docText,
    arrowDownCircle,
    squareGrid2x2,
    desktopComputer,
    cloud,
    wrenchAndScrewdriver,
    globe,
    dotRadiowaves, // a dot with waves to its left and right
    // The embedded terminal (PelkSymbolTerminal.cpp).
    terminal, // a window holding a prompt
    rectanglePortraitArrowRight, // an arrow leaving an open frame to the right
    chevronUpCircle,
    chevronDownCircle,
    arrowDownRightAndArrowUpLeft, // two arrows meeting in the centre: restore
    arrowUpLeftAndArrowDownRight, // two arrows to the corners: maximise
    // Previews (PelkSymbolPreview.cpp).
    photo,           // a framed picture of a hill under the sun
    film,            // a film strip
    docQuestionmark, // a page with a question mark
    // The repository strip, branch picker and stash sheet (PelkSymbolRepository.cpp).
    arrowTriangleBranch, // a trunk with a branch leaving it
    arrowUp,
    arrowDown,
    arrowDownToLine,
    trayAndArrowDown,
    clock,
    ellipsisCircle,
    plusSquareDashed,
    // Connections and their kinds (PelkSymbolConnections.cpp).
    externalDriveConnected, // a drive with a line to it from below: FTP
    serverRack,             // two stacked server units
    shippingbox,            // a closed box
    hourglass,
    plusCircle,
    // Item inspection: Get Info's section titles and the inspector (PelkSymbolInspection.cpp).
    infoCircle,
    tag,
    tagCircle,
    bubbleLeftAndTextBubbleRight, // a speech bubble holding lines, a second one behind it
    app,                          // a rounded square: an application
    chartBar,                     // three bars of a chart
    personCropRectangle, // a person's head and shoulders in a frame
    arrowUturnBackward, // an arrow turning back to the left
    // The sidebar's places, repositories, remotes and smart folders (PelkSymbolSidebar.cpp).
    appBadge,                        // a rounded app square with a badge dot
    musicNote,
    person2,                         // two heads and shoulders
    chevronLeftSlashChevronRight,    // </>: source code
    keyFill,
    keySlash,                        // a key struck through
    bookmark,
    folderBadgeGearshape,            // a folder with a cog
};

// The symbol a system symbol name stands for ("doc.on.clipboard", "rectangle.split.2x1"): the
// one table from the names that models and descriptions carry to the symbols drawn here.
// Nothing for a name without a symbol.
std::optional<Name> named(const QString &systemName);

// `weight` is the stroke width in grid units (1.0 light, 1.4 regular, 2.0 bold).
void paint(QPainter *painter, const QRectF &square, Name name, const QColor &colour, qreal weight = 1.4);
// The symbol as an icon for buttons, at `side` device-independent pixels.
QIcon icon(Name name, const QColor &colour, int side, qreal weight = 1.4);
// The icon of a system symbol name: the drawn symbol where there is one, else the icon
// theme's counterpart tinted in colour (PelkSymbolThemed.cpp); a null icon for an unknown name.
QIcon iconFor(const QString &systemName, const QColor &colour, int side);
// Makes sure theme icons resolve: a session that names no theme, or one without file icons,
// falls back to Adwaita. Called before any theme icon is looked up.
void ensureIconTheme();
} // namespace PelkSymbol

} // namespace Pelk
