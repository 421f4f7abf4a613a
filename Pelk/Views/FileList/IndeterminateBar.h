#pragma once

#include <QWidget>

namespace Pelk {

class LoopingPhase;

// The loading bar at the top of the file list: a faint accent track with a block of 30% of
// its width sweeping from before the leading edge past the trailing edge once a second. It
// animates only while shown; its host sets the height (one pixel in the file list).
class IndeterminateBar : public QWidget
{
    Q_OBJECT
public:
    explicit IndeterminateBar(QWidget *parent = nullptr);

    // Where the block's leading edge is, as a fraction of the width (-0.3 to 1.0).
    qreal phase() const;
    bool isAnimating() const;

    QSize sizeHint() const override { return QSize(100, 1); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    LoopingPhase *m_phase;
};

} // namespace Pelk
