#pragma once

#include "Transfers/TransferJob.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace Pelk {

// One transfer job drawn as a row: the kind's icon, the source's name and the destination
// folder, a status badge, a progress bar, a progress and a throughput text, and the pause,
// resume or cancel buttons. It keeps nothing between drawings: the queue panel's delegate
// makes one per painted row from the job it shows, and hit-tests presses on it.
class TransferRowView
{
public:
    enum class Button { pause, resume, cancel };
    using Action = std::function<void()>;

    TransferRowView(TransferJob job, bool compact, Action onPause = {}, Action onResume = {}, Action onCancel = {});

    const TransferJob &job() const { return m_job; }
    bool compact() const { return m_compact; }

    // The derived values.
    // "Waiting", "Running", "Paused", "Done", "Skipped", "Failed"; "Cancelled" for a job the
    // user cancelled.
    static QString badgeText(const TransferStatus &status);
    static QColor statusColour(const TransferStatus &status, const QPalette &palette);
    // The badge's text: legible on the badge's fill, which is the status colour made faint.
    static QColor badgeTextColour(const TransferStatus &status, const QPalette &palette);
    static constexpr qreal badgeFillOpacity = 0.12;
    static double progressFraction(const TransferJob &job);
    static int percentage(const TransferJob &job);
    // "512 KB / 1 MB · 50%", or just "50%" without a known total.
    static QString progressLabel(const TransferJob &job);
    // The average rate since the start, "1.2 MB/s", for a running job; else empty.
    static QString throughputLabel(const TransferJob &job, const QDateTime &now);
    static QString sourceName(const TransferJob &job);
    // The name of the destination's folder; its full path when that name is empty.
    static QString destinationFolder(const TransferJob &job);
    static QList<Button> buttons(TransferStatus::Kind status); // none in the compact form
    // The job's buttons: those of its status, but Resume for a job brought back from the
    // queue's file that waits for its start.
    static QList<Button> buttons(const TransferJob &job);
    // The row's word beside its progress: why a failed job failed, or what a job brought back
    // from the file waits for; empty otherwise. The row's tooltip says it in full.
    static QString note(const TransferJob &job);
    static QString help(Button button);                        // "Pause", "Resume", "Cancel"

    int height() const;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const QFont &font,
               const QDateTime &now = QDateTime::currentDateTimeUtc(), std::optional<Button> hovered = std::nullopt) const;
    // The button under a point of the row drawn in rect, if any.
    std::optional<Button> buttonAt(const QRect &rect, const QPoint &point) const;
    QRect buttonRect(const QRect &rect, Button button) const;
    // Calls the button's action, when the row has one.
    void press(Button button) const;

private:
    struct Metrics;
    Metrics metrics() const;
    QList<Button> shownButtons() const;
    void paintTitleLine(QPainter *painter, const QRect &line, const QPalette &palette, const QFont &font) const;
    void paintBadge(QPainter *painter, const QRect &line, const QPalette &palette, const QFont &font, int right) const;
    void paintLabels(QPainter *painter, const QRect &labels, const QPalette &palette, const QFont &font, const QDateTime &now) const;

    TransferJob m_job;
    bool m_compact;
    Action m_onPause;
    Action m_onResume;
    Action m_onCancel;
};

} // namespace Pelk
