#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include <vector>

class QPainter;
class QPaintDevice;

namespace Pelk {

// Draws the text of one row of terminal cells: every character at its column, in the font's
// advance. Characters the font draws at the cell's width in a plain row (Latin, Greek,
// Cyrillic, symbols) go out as runs of text. Any other character (wide, from a fallback font,
// with marks or joiners) is shaped once, the first time it is drawn, and its glyphs are kept by
// its text; a row then draws all such glyphs of one font at once. So a frame full of CJK,
// emoji and combining marks shapes nothing it has drawn before, and the glyphs land where
// shaping each character by itself put them.
//
// Shaping what is new has an allowance per frame: a frame that meets more new characters than
// it can shape in that time (the first of a script, whose fonts are looked up and loaded, or a
// flood of always different marks) leaves the rest out, says so, and its rows are drawn whole
// again a moment later. So no frame holds up the window for long, whatever the text.
class TerminalRowPainter
{
public:
    // The most characters kept shaped; past it the kept ones are dropped and shaped again as
    // they come (a stream of always different marks cannot grow the memory).
    static constexpr qsizetype maxShaped = 8192;
    // The time a frame may spend shaping new characters, unless told otherwise.
    static constexpr qint64 defaultShapingNs = 4'000'000;
    // Between two of prepareFallback()'s lookups, so that each is a turn of the event loop of
    // its own and a view's first frames come before them.
    static constexpr int preparingIntervalMs = 50;

    // The font of the cells as the device draws it, and the cells' width (the font's advance):
    // what was shaped in another font is dropped.
    void setFont(const QFont &font, qreal cellWidth, const QPaintDevice *device);
    // A frame begins: its allowance for shaping is whole again.
    void beginFrame();
    // Draws text from column 0 at x, its baseline at y, in the painter's pen and font. False
    // when a character was left out, the frame's allowance for new ones being spent.
    bool draw(QPainter &painter, QStringView text, qreal x, qreal baseline);
    // How many characters are kept shaped.
    qsizetype shapedCount() const { return m_shaped.size(); }
    // The time a frame may spend shaping new characters: once spent, the frame shapes no more
    // (0: none at all).
    void setShapingAllowance(qint64 nanoseconds) { m_shapingAllowanceNs = nanoseconds; }
    // Shapes the next of a few characters of the scripts a terminal often shows beyond its own
    // font (CJK, kana, Hangul, emoji), so that the fonts Qt falls back to for them are looked
    // up and loaded before a frame meets one: the first such lookup matches the fallback
    // families one by one through fontconfig, 20 ms and more of one call, which no allowance
    // can cut short. Nothing is kept here (Qt keeps the fonts and what it matched). False once
    // all are done; a font set begins them again. The output view calls it every
    // preparingIntervalMs after its font is set.
    bool prepareFallback();

private:
    // One font's glyphs of a row, drawn at once.
    struct Batch
    {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    bool fitsInRun(char32_t scalar);
    // The glyphs of one character, placed from its origin on the baseline; none when it is new
    // and the frame's allowance is spent.
    const QList<QGlyphRun> *shaped(QStringView cluster);
    QList<QGlyphRun> shape(QStringView cluster) const;
    void addGlyphs(const QList<QGlyphRun> &runs, QPointF origin);
    void drawBatches(QPainter &painter);

    QFont m_font;
    const QPaintDevice *m_device = nullptr;
    qreal m_cellWidth = 7;
    QHash<char32_t, bool> m_fitsInRun;
    QHash<QString, QList<QGlyphRun>> m_shaped;
    std::vector<Batch> m_batches; // kept from row to row with their room
    size_t m_batchCount = 0;      // those in use, in the row's order
    QString m_run;
    qint64 m_shapingNs = 0; // spent on new characters in this frame
    qint64 m_shapingAllowanceNs = defaultShapingNs;
    int m_prepared = 0; // characters prepareFallback() has shaped for this font
};

} // namespace Pelk
