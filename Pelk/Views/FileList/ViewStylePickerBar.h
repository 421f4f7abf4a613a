#pragma once

#include "Models/AppState/FileViewStyle.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QButtonGroup;
class QComboBox;
class QToolButton;

namespace Pelk {

class PaneState;

// The strip above a pane's rows where the user switches the pane between the four view
// styles (a segmented control of symbols, the style's name as tooltip) and, in the icon
// style only, picks the icon size. It edits the pane's viewStyle and iconSize, which the
// pane stores, and follows them when they change elsewhere. From the keyboard, Tab reaches the
// segments, the arrow keys move between them without choosing, and Space chooses.
class ViewStylePickerBar : public QWidget
{
    Q_OBJECT
public:
    explicit ViewStylePickerBar(PaneState *pane, QWidget *parent = nullptr);

    QToolButton *styleButton(FileViewStyle style) const;
    QComboBox *iconSizePicker() const { return m_sizes; }

    // The symbol shown for a style, drawn at side pixels.
    static QIcon symbol(FileViewStyle style, const QColor &colour, int side);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPaneState();
    void refreshSymbols();

    QPointer<PaneState> m_pane;
    QButtonGroup *m_styles;
    std::array<QToolButton *, 4> m_buttons{};
    QComboBox *m_sizes;
};

} // namespace Pelk
