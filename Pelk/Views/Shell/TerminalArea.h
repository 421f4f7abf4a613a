#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace Pelk {

class SheetState;

// The embedded terminal's place at the bottom of the detail column: a 5-pixel splitter whose
// drag sets the terminal's height (up grows it), and the terminal panel. The height and the
// maximised and minimised states are user defaults shared with the terminal panel.
class TerminalArea : public QWidget
{
    Q_OBJECT
public:
    static constexpr int splitterHeight = 5;
    static constexpr int minimumHeight = 120;
    static constexpr int maximumHeight = 1000;
    static constexpr int minimisedHeight = 28;
    static constexpr double defaultHeight = 240;

    static QString heightKey();    // "terminalHeight"
    static QString maximizedKey(); // "terminalMaximized"
    static QString minimizedKey(); // "terminalMinimized"

    // The panel's height: none when maximised (it fills the column), 28 when minimised, else the
    // stored height but at least 120 (no upper bound here: a larger stored value shows as is).
    static std::optional<int> areaHeight(double storedHeight, bool maximized, bool minimized);
    // The height a splitter drag gives: the height at its start minus the drag's downward
    // distance, kept within 120..1000.
    static double draggedHeight(double startHeight, double dragDown);

    static bool isMaximized();
    static bool isMinimized();

    explicit TerminalArea(QWidget *parent = nullptr);

    QWidget *splitter() const { return m_splitter; }
    QWidget *panel() const { return m_panel; }
    // Puts the terminal panel in place.
    void setPanel(QWidget *panel);
    // Reads the defaults again and lays the area out.
    void relayout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_splitter;
    QPointer<QWidget> m_panel;
    QVBoxLayout *m_layout;
    std::optional<double> m_dragStartHeight;
    int m_dragStartY = 0;
};

} // namespace Pelk
