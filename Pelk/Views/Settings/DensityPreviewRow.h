#pragma once

#include "Models/Preferences/PreferenceChoices.h"

#include <QVariantAnimation>
#include <QWidget>

namespace Pelk {

// A sample file row ("Document.pdf", "142 KB") at a density: the document symbol in the
// accent's colour, the texts at the density's sizes (symbol 15/14/13, name 14/13/12, size
// 13/12/11 for comfortable, cozy, compact), 10 px at the sides and, above and below, the
// density's row padding plus half the extra spacing. A change of density is animated
// (PelkAnimation::standard, unless motion is reduced); accent and spacing change at once.
class DensityPreviewRow : public QWidget
{
    Q_OBJECT
public:
    struct Metrics
    {
        qreal symbolSize;
        qreal nameSize;
        qreal detailSize;
        qreal verticalInset;
    };

    explicit DensityPreviewRow(QWidget *parent = nullptr);

    void setDensity(Density density);
    void setAccent(AccentChoice accent);
    void setExtraSpacing(double points);

    Density density() const { return m_density; }
    QColor symbolColour() const { return accentColor(m_accent); }
    // What the row settles on (an animation ends there).
    Metrics metrics() const;
    static Metrics metrics(Density density, double extraSpacing);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Metrics shown() const;

    Density m_density = Density::comfortable;
    AccentChoice m_accent = AccentChoice::systemBlue;
    double m_extraSpacing = 0;
    Metrics m_from{};
    QVariantAnimation m_transition;
};

} // namespace Pelk
