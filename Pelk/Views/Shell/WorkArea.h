#pragma once

#include <QWidget>

#include <functional>

namespace Pelk {

class AppState;
class PaneContainerView;
class PelkDivider;
class WindowSlot;

// The work area of the main window: the panes with, while the window model says so, the
// inspector column (280 pixels, behind a divider) on their right, made anew by the window's
// factory each time it is shown and dropped when hidden; and, while the command
// palette is open, an invisible layer over all of it that closes the palette on a click (so
// the click never reaches the panes) with the palette 80 pixels above the bottom edge. The
// palette's view is made anew, by the factory the window gives, each time it opens.
class WorkArea : public QWidget
{
    Q_OBJECT
public:
    static constexpr int inspectorWidth = 280;
    static constexpr int paletteBottomPadding = 80;

    WorkArea(AppState *app, PaneContainerView *panes, QWidget *parent = nullptr);

    WindowSlot *inspectorSlot() const { return m_inspector; }
    WindowSlot *paletteSlot() const { return m_palette; }
    QWidget *paletteLayer() const { return m_layer; }
    // Makes the palette's view anew each time the palette opens (the one before goes). The
    // view draws its own panel, corners and shadow.
    void setPaletteFactory(std::function<QWidget *()> factory);
    // Makes the inspector column's view anew each time it is shown (at once when it is).
    void setInspectorFactory(std::function<QWidget *()> factory);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followInspector();
    void followPalette();
    void placePalette();

    AppState *m_app;
    PelkDivider *m_divider;
    WindowSlot *m_inspector;
    QWidget *m_layer;
    WindowSlot *m_palette;
    std::function<QWidget *()> m_paletteFactory;
    std::function<QWidget *()> m_inspectorFactory;
};

} // namespace Pelk
