#pragma once

#include "Models/Preferences/PreferenceChoices.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace Pelk {

// One colour swatch: a 26 px circle in the accent's colour with 2 px around it; the chosen one
// carries a white check mark and a 2 px outline in the primary colour, the others a 1 px
// outline in the secondary colour at 30 %. Checked while chosen (its accessible "selected").
class AccentSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    AccentSwatch(AccentChoice accent, QWidget *parent = nullptr);

    AccentChoice accent() const { return m_accent; }
    QSize sizeHint() const override { return QSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AccentChoice m_accent;
};

// The row of accent swatches, one per AccentChoice in declaration order, 12 px apart at the
// leading edge. Pressing a swatch chooses its accent (again, if it is the chosen one); each
// swatch is a stop of the Tab chain and Space presses it.
class AccentSwatchPicker : public QWidget
{
    Q_OBJECT
public:
    explicit AccentSwatchPicker(QWidget *parent = nullptr);

    AccentChoice selection() const { return m_selection; }
    // Shows the choice without announcing it.
    void setSelection(AccentChoice accent);
    const QList<AccentSwatch *> &swatches() const { return m_swatches; }

Q_SIGNALS:
    void chosen(Pelk::AccentChoice accent);

private:
    QList<AccentSwatch *> m_swatches;
    AccentChoice m_selection = AccentChoice::systemBlue;
};

} // namespace Pelk
