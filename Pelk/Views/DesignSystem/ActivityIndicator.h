#pragma once

#include <QTimer>
#include <QWidget>

namespace Pelk {

// A small indeterminate activity indicator: an arc in the secondary colour that turns while it
// is shown, and stops (costing nothing) while hidden.
class ActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityIndicator(int side, QWidget *parent = nullptr);

    // The arc's start in degrees; it moves on while the indicator turns.
    int phase() const { return m_phase; }
    bool isTurning() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    int m_phase = 0;
    QTimer m_timer;
};

} // namespace Pelk
