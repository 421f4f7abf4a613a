#pragma once

#include <QWidget>

namespace Pelk {

class LoopingPhase;

// Placeholder rows shown while a folder loads and nothing is listed yet: eight rows of an
// icon square, a name bar of varying length and a size bar, with a light band sweeping
// across them. With reduced motion the band stays still.
class RemoteLoadingSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteLoadingSkeleton(QWidget *parent = nullptr);

    static constexpr int rowCount = 8;
    // The name bar's length in row `row`, as a fraction of the room it has.
    static qreal widthFraction(int row);
    qreal phase() const;
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    LoopingPhase *m_phase;
};

} // namespace Pelk
