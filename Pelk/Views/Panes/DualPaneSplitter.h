#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace Pelk {

// Two panes side by side with a 6-pixel divider between them. The left pane's share of the
// width is one stored value for the whole application ("dualPaneSplitFraction", 0.5 when
// absent); the layout honours it as far as each side keeps 280 pixels. Dragging the divider
// stores the new share at once on every move, kept within 0.15 to 0.85, so the layout
// follows the pointer and the value survives pane-count changes and restarts.
class DualPaneSplitter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int handleWidth = 6;
    static constexpr int minimumSide = 280;
    static constexpr double lowestStored = 0.15;
    static constexpr double highestStored = 0.85;

    explicit DualPaneSplitter(QWidget *parent = nullptr);

    // Takes both panes as children (null leaves a side empty).
    void setPanes(QWidget *left, QWidget *right);
    QWidget *leftPane() const { return m_left; }
    // The divider's grip: the 6-pixel gap and handleWidth of the left pane beside it.
    QWidget *handle() const { return m_handle; }

    // The share used for a row `width` wide: the stored one clamped so that each side keeps
    // minimumSide (0.5 when the row is too narrow for both); the stored one when width <= 0.
    static double clampedFraction(double stored, double width);
    // The left side's width: the clamped share of the row, at least minimumSide.
    static int leftWidth(double stored, double width);
    // Whether a drag that starts at x belongs to the divider at leftWidth (6 pixels either side).
    static bool takesDrag(double startX, double leftWidth);
    // The share stored while the divider is dragged dx pixels from where it was at dragStart.
    static double draggedFraction(double dragStart, double dx, double width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    bool beginDrag(double x);
    void dragTo(double x);

    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
    QWidget *m_handle;
    std::optional<double> m_dragStart; // the stored share when the current drag began
    double m_pressX = 0;
    bool m_dragging = false;
};

} // namespace Pelk
