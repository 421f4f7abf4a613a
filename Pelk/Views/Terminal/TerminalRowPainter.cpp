#include "TerminalRowPainter.h"

#include "TerminalCluster.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <string_view>

namespace Pelk {

namespace {

// Scripts whose characters sit in a row of the monospaced font without shaping or reordering:
// these join one drawn run when the font has them at the cell's width.
bool mayJoinRun(char32_t scalar)
{
    return scalar < 0x0590 || (scalar >= 0x1E00 && scalar < 0x2E00);
}

// What prepareFallback() looks up, one at a time: ideographs, kana and Hangul (each script
// has fallback fonts of its own), a plain emoji and a colour one (often in a font far down the
// list), then a code point no font has, which has every fallback family matched once.
constexpr std::array<std::u16string_view, 6> fallbackSamples = {u"\u6F22",     u"\u3042",     u"\uD55C",
                                                                u"\U0001F600", u"\U0001F389", u"\U0010FFFD"};

} // namespace

void TerminalRowPainter::setFont(const QFont &font, qreal cellWidth, const QPaintDevice *device)
{
    m_font = font;
    m_cellWidth = cellWidth;
    m_device = device;
    m_fitsInRun.clear();
    m_shaped.clear();
    m_batches.clear();
    m_prepared = 0;
}

bool TerminalRowPainter::prepareFallback()
{
    if (m_prepared >= int(fallbackSamples.size()))
        return false;
    const std::u16string_view sample = fallbackSamples[size_t(m_prepared++)];
    shape(QStringView(sample.data(), qsizetype(sample.size())));
    return m_prepared < int(fallbackSamples.size());
}

bool TerminalRowPainter::fitsInRun(char32_t scalar)
{
    const auto known = m_fitsInRun.constFind(scalar);
    if (known != m_fitsInRun.constEnd())
        return *known;
    const QFontMetricsF metrics(m_font);
    const bool fits = mayJoinRun(scalar) && metrics.inFontUcs4(scalar)
                      && std::abs(metrics.horizontalAdvance(QString::fromUcs4(&scalar, 1)) - m_cellWidth) < 0.01;
    m_fitsInRun.insert(scalar, fits);
    return fits;
}

// Laid out as the painter lays out a text it is given to draw: left to right, one line, the
// fallback fonts the font's families lead to.
QList<QGlyphRun> TerminalRowPainter::shape(QStringView cluster) const
{
    QTextLayout layout(cluster.toString(), m_font, const_cast<QPaintDevice *>(m_device));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    const QPointF origin(line.x(), line.y() + line.ascent());
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF &position : positions)
            position -= origin;
        run.setPositions(positions);
    }
    return runs;
}

void TerminalRowPainter::beginFrame()
{
    m_shapingNs = 0;
}

const QList<QGlyphRun> *TerminalRowPainter::shaped(QStringView cluster)
{
    // Looked up without copying the text: only a new character is copied, to be kept.
    const QString key = QString::fromRawData(cluster.data(), cluster.size());
    const auto known = m_shaped.constFind(key);
    if (known != m_shaped.constEnd())
        return &*known;
    if (m_shapingNs >= m_shapingAllowanceNs)
        return nullptr;
    if (m_shaped.size() >= maxShaped)
        m_shaped.clear();
    QElapsedTimer clock;
    clock.start();
    const auto made = m_shaped.insert(cluster.toString(), shape(cluster));
    m_shapingNs += clock.nsecsElapsed();
    return &*made;
}

// Glyphs join the batch before them when it is of their font: consecutive characters of one
// font are drawn at once, and everything is still drawn in the order of the row (where a wide
// glyph reaches over its neighbour, the later one is drawn over it, as before).
void TerminalRowPainter::addGlyphs(const QList<QGlyphRun> &runs, QPointF origin)
{
    for (const QGlyphRun &run : runs) {
        const QRawFont font = run.rawFont();
        if (m_batchCount == 0 || !(m_batches[m_batchCount - 1].font == font)) {
            if (m_batchCount == m_batches.size())
                m_batches.emplace_back();
            m_batches[m_batchCount++].font = font;
        }
        Batch &batch = m_batches[m_batchCount - 1];
        batch.glyphs += run.glyphIndexes();
        for (const QPointF &position : run.positions())
            batch.positions.append(position + origin);
    }
}

void TerminalRowPainter::drawBatches(QPainter &painter)
{
    for (size_t index = 0; index < m_batchCount; ++index) {
        Batch &batch = m_batches[index];
        if (!batch.glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(batch.font);
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        batch.glyphs.clear(); // keeps its room for the next row
        batch.positions.clear();
    }
    m_batchCount = 0;
}

// Runs of characters the font draws at the cell's width are drawn at once as text; every other
// character's kept glyphs at its own column, consecutive ones of one font at once.
bool TerminalRowPainter::draw(QPainter &painter, QStringView text, qreal x, qreal baseline)
{
    bool whole = true;
    int runColumn = 0;
    const auto flush = [&] {
        if (m_run.isEmpty())
            return;
        drawBatches(painter); // what came before the run is drawn before it
        painter.drawText(QPointF(x + runColumn * m_cellWidth, baseline), m_run);
        m_run.clear();
    };
    int column = 0;
    for (qsizetype at = 0; at < text.size();) {
        const TerminalCluster cluster = TerminalCluster::at(text, at, column);
        if (cluster.first == U'\t') {
            flush();
        } else if (cluster.size() == 1 && fitsInRun(cluster.first)) {
            if (m_run.isEmpty())
                runColumn = cluster.column;
            m_run += text[cluster.begin];
        } else {
            flush();
            if (const QList<QGlyphRun> *glyphs = shaped(text.sliced(cluster.begin, cluster.size())))
                addGlyphs(*glyphs, QPointF(x + cluster.column * m_cellWidth, baseline));
            else
                whole = false;
        }
        column += cluster.width;
        at = cluster.end;
    }
    flush();
    drawBatches(painter);
    return whole;
}

} // namespace Pelk
