/*
 * Turns one transfer job into the texts, colours and geometry of a queue row and draws them. The
 * static helpers derive values from the job or its status alone, while the const methods add the
 * compact flag and a rectangle handed in by the caller. paint() splits that rectangle into icon,
 * text column and buttons, then passes the column to paintTitleLine(), which calls paintBadge(),
 * and in the full form to paintLabels(). Drawing and hit-testing share metrics(), shownButtons()
 * and buttonRect(), so a press lands on what was painted as long as both get the same rectangle.
 */
#include "TransferRowView.h"

#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"
#include "Platform/PathNames.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"

#include "Platform/ByteCountFormatter.h"
#include "Platform/FileNameCodec.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Pelk {

using Kind = TransferStatus::Kind;

// The pixel sizes in which the two forms differ. metrics() fills this by position, so the order of
// the fields must match its two lists.
struct TransferRowView::Metrics
{
    int padV;
    int padH;
    int iconSide;
    int barHeight;
    int titleHeight;
    // Zero in the compact form, which has no label line.
    int labelHeight;
};

namespace {
// The icon's column is 18 wide in both forms, though the icon itself is 12 or 14; paint() centres
// it inside.
constexpr int iconFrame = 18;
constexpr int itemGap = 10;
// The button sizes enter both buttonRect() and the width paint() keeps free beside the column, so
// the two stay in step.
constexpr int buttonSide = 18;
constexpr int buttonGap = 6;

// Totals and rates share one format setting, so the figures of a row read alike.
QString rowBytes(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::bytesToGigabytes);
}

} // namespace

TransferRowView::TransferRowView(TransferJob job, bool compact, Action onPause, Action onResume, Action onCancel)
    : m_job(std::move(job))
    , m_compact(compact)
    , m_onPause(std::move(onPause))
    , m_onResume(std::move(onResume))
    , m_onCancel(std::move(onCancel))
{
}

// Cancellation is tested before the kind, because the kinds have no cancelled case of their own.
// statusColour() tests in the same order, which keeps word and colour in agreement.
QString TransferRowView::badgeText(const TransferStatus &status)
{
    if (QueueViewModel::wasCancelled(status))
        return QStringLiteral("Cancelled");
    switch (status.kind()) {
    case Kind::queued: return QStringLiteral("Waiting");
    case Kind::running: return QStringLiteral("Running");
    case Kind::paused: return QStringLiteral("Paused");
    case Kind::completed: return QStringLiteral("Done");
    case Kind::skipped: return QStringLiteral("Skipped");
    case Kind::failed: return QStringLiteral("Failed");
    }
    // Reached only by a value outside the six kinds. Leaving out a default label lets a compiler
    // warn when a kind is added.
    return {};
}

QColor TransferRowView::statusColour(const TransferStatus &status, const QPalette &palette)
{
    if (QueueViewModel::wasCancelled(status))
        return PelkColor::system(PelkColor::System::gray, palette);
    switch (status.kind()) {
    case Kind::queued: return PelkColor::secondary(palette);
    case Kind::running: return PelkColor::accent(palette);
    case Kind::paused: return PelkColor::system(PelkColor::System::orange, palette);
    case Kind::completed: return PelkColor::system(PelkColor::System::green, palette);
    case Kind::skipped: return PelkColor::system(PelkColor::System::gray, palette);
    case Kind::failed: return PelkColor::system(PelkColor::System::red, palette);
    }
    return PelkColor::secondary(palette);
}

double TransferRowView::progressFraction(const TransferJob &job)
{
    if (job.bytesTotal && *job.bytesTotal >= 1)
        return std::min(1.0, double(QueueViewModel::bytesDone(job)) / double(*job.bytesTotal));
    return job.status.kind() == Kind::completed ? 1.0 : 0.0;
}

// Rounds to the nearest whole number: 2 of 3 bytes gives 66.67 and so 67.
int TransferRowView::percentage(const TransferJob &job)
{
    return int(std::round(progressFraction(job) * 100.0));
}

QString TransferRowView::progressLabel(const TransferJob &job)
{
    const QString percent = QString::number(percentage(job)) + QLatin1Char('%');
    // The same test as in progressFraction(): without a usable total the byte counts are left out
    // and the percentage is 0 or 100.
    if (!job.bytesTotal || *job.bytesTotal < 1)
        return percent;
    return rowBytes(QueueViewModel::bytesDone(job)) + QStringLiteral(" / ") + rowBytes(*job.bytesTotal) + QStringLiteral(" \u00B7 ") + percent;
}

QString TransferRowView::throughputLabel(const TransferJob &job, const QDateTime &now)
{
    if (!job.startedAt || job.status.kind() != Kind::running)
        return {};
    // The floor of one millisecond avoids dividing by zero when the job started just now, and a
    // negative time when the clock has been set back. For 3,000,000 bytes in 2000 ms the rate is
    // 1,500,000 a second.
    const double elapsed = std::max(0.001, double(job.startedAt->msecsTo(now)) / 1000.0);
    const auto rate = qint64(double(job.bytesTransferred) / elapsed);
    return rowBytes(rate) + QStringLiteral("/s");
}

// The name is cut from the local path first and only then made into display text.
QString TransferRowView::sourceName(const TransferJob &job)
{
    return FileNameCodec::display(PathNames::lastComponent(FileNameCodec::localPath(job.source)));
}

QString TransferRowView::destinationFolder(const TransferJob &job)
{
    const QString path = FileNameCodec::localPath(job.destination);
    // Trailing slashes go first, or the cut below would stop at the final slash and name the
    // destination itself instead of its folder.
    QString parent = PathNames::withoutTrailingSlashes(path);
    // Keeps what stands before the last slash, but at least one character, so the root survives:
    // "/home/a/f.txt" gives "/home/a" and then "a", while "/f.txt" gives "/", which has no name,
    // and the whole path is shown.
    parent = parent.left(std::max<qsizetype>(parent.lastIndexOf(QLatin1Char('/')), 1));
    const QString name = PathNames::lastComponent(parent);
    return FileNameCodec::display(name.isEmpty() || name == QLatin1String("/") ? path : name);
}

QList<TransferRowView::Button> TransferRowView::buttons(Kind status)
{
    switch (status) {
    case Kind::queued:
    case Kind::running: return {Button::pause, Button::cancel};
    case Kind::paused: return {Button::resume, Button::cancel};
    // Completed, skipped and failed jobs are over and have nothing left to pause, resume or
    // cancel.
    default: return {};
    }
}

QList<TransferRowView::Button> TransferRowView::buttons(const TransferJob &job)
{
    // Only the waiting state is overridden; once a restored job runs or is paused, its status
    // decides as for other jobs.
    if (job.restored && job.status.kind() == Kind::queued)
        return {Button::resume, Button::cancel};
    return buttons(job.status.kind());
}

// A failure's reason wins over the restored note. When both are empty, paintLabels() uses the
// space for the throughput.
QString TransferRowView::note(const TransferJob &job)
{
    const QString reason = QueueTexts::failureReason(job);
    return reason.isEmpty() ? QueueTexts::restoredNote(job) : reason;
}

QString TransferRowView::help(Button button)
{
    switch (button) {
    case Button::pause: return QStringLiteral("Pause");
    case Button::resume: return QStringLiteral("Resume");
    case Button::cancel: return QStringLiteral("Cancel");
    }
    return {};
}

TransferRowView::Metrics TransferRowView::metrics() const
{
    if (m_compact)
        return {4, 6, 12, 3, 15, 0};
    return {8, 10, 14, 5, 18, 14};
}

// The one place where the compact form loses its buttons. Painting, button rectangles and
// hit-testing all ask here, so none of them needs its own check.
QList<TransferRowView::Button> TransferRowView::shownButtons() const
{
    return m_compact ? QList<Button>{} : buttons(m_job);
}

// Adds up the same stack that paint() draws: padding, title, a gap of 4, the bar and, in the full
// form, another 4 and the labels. That makes 8 + 15 + 4 + 3 = 30 for compact and 16 + 18 + 4 + 5 +
// 4 + 14 = 61 for full. A change to the spacing in one must be made in the other.
int TransferRowView::height() const
{
    const Metrics m = metrics();
    int h = m.padV * 2 + m.titleHeight + 4 + m.barHeight;
    if (!m_compact)
        h += 4 + m.labelHeight;
    return h;
}

// Takes the row's full rectangle, not the padded one, since it removes the side padding itself. A
// button the row doesn't show gets an empty rectangle.
QRect TransferRowView::buttonRect(const QRect &rect, Button button) const
{
    const QList<Button> shown = shownButtons();
    const qsizetype index = shown.indexOf(button);
    if (index < 0)
        return {};
    const Metrics m = metrics();
    const int right = rect.right() - m.padH;
    // Counts from the right edge, so the last button stays put however many there are.
    // QRect::right() is the last pixel inside, hence the + 1. In a full row 300 wide starting at
    // 0, right is 289: the first of two buttons starts at 289 - 36 - 6 + 1 = 248 and the second at
    // 289 - 18 + 1 = 272, ending on 289.
    const int x = right - int(shown.size() - index) * buttonSide - int(shown.size() - 1 - index) * buttonGap + 1;
    return QRect(x, rect.center().y() - buttonSide / 2, buttonSide, buttonSide);
}

std::optional<TransferRowView::Button> TransferRowView::buttonAt(const QRect &rect, const QPoint &point) const
{
    for (Button button : shownButtons()) {
        if (buttonRect(rect, button).contains(point))
            return button;
    }
    // A point in the gap between two buttons belongs to neither.
    return std::nullopt;
}

void TransferRowView::press(Button button) const
{
    const Action &action = button == Button::pause ? m_onPause : button == Button::resume ? m_onResume : m_onCancel;
    // Actions default to empty, and calling an empty std::function throws.
    if (action)
        action();
}

QColor TransferRowView::badgeTextColour(const TransferStatus &status, const QPalette &palette)
{
    // The state's colour, darkened or lightened as far as it must be to read on the badge's
    // own tinted fill.
    const QColor colour = statusColour(status, palette);
    // The contrast is worked out against a palette's window colour, so a copy gets the badge's
    // blended fill in that role. setColor() without a group writes it to all colour groups.
    QPalette onBadge = palette;
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    onBadge.setColor(QPalette::Window, PelkContrast::over(PelkColor::withAlpha(colour, badgeFillOpacity), window));
    return PelkContrast::legible(colour, onBadge, PelkContrast::bodyText);
}

void TransferRowView::paintBadge(QPainter *painter, const QRect &line, const QPalette &palette, const QFont &font, int right) const
{
    const QColor colour = statusColour(m_job.status, palette);
    QFont badgeFont = PelkFont::caption2(font);
    badgeFont.setWeight(QFont::Medium);
    const QString text = badgeText(m_job.status);
    const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(text);
    // Left padding, dot, gap, text and right padding: 22 plus the text. paintTitleLine() reserves
    // the same sum with the same font, so change both together, and the text's offset of 16 below
    // with them.
    const int width = 6 + 6 + 4 + textWidth + 6;
    const QRect capsule(right - width, line.center().y() - 8, width, 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(PelkColor::withAlpha(colour, badgeFillOpacity));
    painter->drawRoundedRect(capsule, 8, 8);
    painter->setBrush(colour);
    painter->drawEllipse(QRectF(capsule.left() + 6, capsule.center().y() - 2.5, 6, 6));
    painter->setPen(badgeTextColour(m_job.status, palette));
    painter->setFont(badgeFont);
    painter->drawText(QRect(capsule.left() + 16, capsule.top(), textWidth + 2, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, text);
}

void TransferRowView::paintTitleLine(QPainter *painter, const QRect &line, const QPalette &palette, const QFont &font) const
{
    const QFont nameFont = m_compact ? PelkFont::caption(font) : PelkFont::body(font);
    const QFont folderFont = m_compact ? PelkFont::caption(font) : PelkFont::secondary(font);
    QFont badgeFont = PelkFont::caption2(font);
    badgeFont.setWeight(QFont::Medium);
    const int badgeWidth = 22 + QFontMetrics(badgeFont).horizontalAdvance(badgeText(m_job.status));
    // Room for the two names once the badge and 30 pixels of spacing are taken off. The arrow with
    // its gaps uses 22 of those, and the rest keeps the folder clear of the badge.
    const int available = std::max(0, line.width() - badgeWidth - 6 - 12 - 12);
    const QString name = sourceName(m_job);
    const QString folder = destinationFolder(m_job);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics folderMetrics(folderFont);
    // Whole-pixel advances round down; a pixel of slack keeps a fitting name from being cut.
    const int nameNeeds = nameMetrics.horizontalAdvance(name) + 2;
    const int folderNeeds = folderMetrics.horizontalAdvance(folder) + 2;
    // The name may take what the folder leaves, and at least half if it needs that much. With 110
    // available, a name needing 90 and a folder needing 40 get 70 and 40; if the folder needs 80,
    // they get 55 each. A short name takes only its own width and the folder has the remainder.
    const int nameWidth = std::min(nameNeeds, std::max(available / 2, available - folderNeeds));
    const int folderWidth = std::min(folderNeeds, available - nameWidth);
    int x = line.left();
    // A font's line may be taller than the row's (a CJK font's is): its glyphs are drawn whole,
    // over the padding, never cut at the line's edge.
    painter->setFont(nameFont);
    painter->setPen(PelkColor::primary(palette));
    painter->drawText(QRect(x, line.top(), nameWidth, line.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
                      nameMetrics.elidedText(name, Qt::ElideMiddle, nameWidth));
    x += nameWidth + 6;
    PelkSymbol::paint(painter, QRectF(x, line.center().y() - 5, 10, 10), PelkSymbol::Name::arrowRight, PelkColor::tertiary(palette));
    x += 10 + 6;
    painter->setFont(folderFont);
    painter->setPen(PelkColor::secondary(palette));
    painter->drawText(QRect(x, line.top(), std::max(0, folderWidth), line.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
                      folderMetrics.elidedText(folder, Qt::ElideMiddle, std::max(0, folderWidth)));
    paintBadge(painter, line, palette, font, line.right());
}

// The progress on the left; on the right the throughput of a running job, or the row's note
// (a failure's reason in the failure's colour), cut short where the line ends.
void TransferRowView::paintLabels(QPainter *painter, const QRect &labels, const QPalette &palette, const QFont &font,
                                  const QDateTime &now) const
{
    const QFont caption = PelkFont::caption(font);
    // Unclipped, as the title line: the label's line is shorter than some fonts' lines.
    painter->setFont(caption);
    painter->setPen(PelkColor::secondary(palette));
    const QString progress = progressLabel(m_job);
    painter->drawText(labels, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, progress);
    const QString noted = note(m_job);
    // Without a note the right side shows the throughput, which is an empty text unless the job is
    // running.
    if (noted.isEmpty()) {
        painter->setPen(PelkColor::tertiary(palette));
        painter->drawText(labels, Qt::AlignVCenter | Qt::AlignRight | Qt::TextDontClip, throughputLabel(m_job, now));
        return;
    }
    const QFontMetrics metrics(caption);
    // The note gets what the progress text leaves, less a gap of 12, and is elided to that, so the
    // two never overlap.
    const int room = std::max(0, labels.width() - metrics.horizontalAdvance(progress) - 12);
    const bool failed = m_job.status.kind() == Kind::failed;
    painter->setPen(failed ? PelkContrast::legible(statusColour(m_job.status, palette), palette, PelkContrast::bodyText)
                           : PelkColor::secondary(palette));
    // Set at a whole pixel from the right edge, so its glyphs stand as they always do.
    const QString shown = metrics.elidedText(noted, Qt::ElideRight, room);
    const int width = metrics.horizontalAdvance(shown);
    painter->drawText(QRect(labels.right() + 1 - width, labels.top(), width, labels.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, shown);
}

void TransferRowView::paint(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
                            const QDateTime &now, std::optional<Button> hovered) const
{
    // The painter's pen, brush and font are changed freely from here on; the save and restore
    // around the body keep that from reaching the next row.
    const Metrics m = metrics();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect inner = rect.adjusted(m.padH, m.padV, -m.padH, -m.padV);
    const QColor secondary = PelkColor::secondary(palette);
    const PelkSymbol::Name kindSymbol = m_job.kind == TransferKind::move ? PelkSymbol::Name::arrowDownApp : PelkSymbol::Name::docOnDoc;
    PelkSymbol::paint(painter, QRectF(inner.left() + (iconFrame - m.iconSide) / 2.0, inner.center().y() - m.iconSide / 2.0, m.iconSide, m.iconSide),
                        kindSymbol, secondary);
    const QList<Button> shown = shownButtons();
    const int buttonsWidth = shown.isEmpty() ? 0 : int(shown.size()) * buttonSide + int(shown.size() - 1) * buttonGap + itemGap;
    const int left = inner.left() + iconFrame + itemGap;
    // The column ends itemGap before the buttons. For a full row 300 wide with two buttons, left
    // is 38 and the width is 289 - 52 - 38 + 1 = 200, so it covers 38 to 237 and the first button
    // starts at 248.
    const QRect column(left, inner.top(), inner.right() - buttonsWidth - left + 1, inner.height());
    paintTitleLine(painter, QRect(column.left(), column.top(), column.width(), m.titleHeight), palette, font);

    const QColor colour = statusColour(m_job.status, palette);
    const QRectF bar(column.left(), column.top() + m.titleHeight + 4, column.width(), m.barHeight);
    // The title line leaves a text pen set, which would outline the bar.
    painter->setPen(Qt::NoPen);
    painter->setBrush(PelkColor::withAlpha(PelkColor::primary(palette), 0.1));
    painter->drawRoundedRect(bar, m.barHeight / 2.0, m.barHeight / 2.0);
    const double fraction = progressFraction(m_job);
    // At zero only the faint track is drawn, with no stub of colour at its left end.
    if (fraction > 0) {
        painter->setBrush(colour);
        painter->drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), m.barHeight / 2.0, m.barHeight / 2.0);
    }
    // QRectF::bottom() is top plus height, unlike QRect's. In a full row at 0 the bar runs from 30
    // to 35 and the labels from 39 to 53, where the bottom padding begins.
    if (!m_compact)
        paintLabels(painter, QRect(column.left(), int(bar.bottom()) + 4, column.width(), m.labelHeight), palette, font, now);
    for (Button button : shown) {
        const QRect area = buttonRect(rect, button);
        // An empty hovered equals no button, so nothing is highlighted then.
        const QColor tint = hovered == button ? PelkColor::primary(palette) : secondary;
        const PelkSymbol::Name symbol = button == Button::pause    ? PelkSymbol::Name::pauseCircle
                                          : button == Button::resume ? PelkSymbol::Name::playCircle
                                                                     : PelkSymbol::Name::xmarkCircle;
        PelkSymbol::paint(painter, area, symbol, tint);
    }
    painter->restore();
}

} // namespace Pelk
