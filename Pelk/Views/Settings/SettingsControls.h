#pragma once

#include "SettingsBinding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QSlider;

namespace Pelk {

class SettingsSection;

// A segmented picker: the choices side by side in one rounded bar, exactly one chosen. It is
// one stop of the Tab chain; Left and Right (and Home and End) choose the neighbouring
// choice, a click chooses the one under the pointer.
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedPicker(QWidget *parent = nullptr);

    void addSegment(const QString &label);
    int count() const { return int(m_labels.size()); }
    QString label(int index) const { return m_labels.value(index); }
    int currentIndex() const { return m_current; }
    // Shows the choice (-1: none) without announcing it.
    void setCurrentIndex(int index);
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user chose the segment (also the one already chosen).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int index);

    QStringList m_labels;
    int m_current = -1;
};

// A slider row: [symbol] title, then the slider (at most 200 px wide) and a read-out of the
// stored value at the trailing edge, in a box readoutWidth wide.
struct SliderRow
{
    QWidget *row = nullptr;
    QSlider *slider = nullptr;
    QLabel *readout = nullptr;
};

namespace SettingsControls {

SliderRow addSliderRow(SettingsSection *section, const QString &title, const QString &symbol, int readoutWidth);

// A stored number as a whole number, truncated toward zero: nothing for a value that is not
// finite; a huge one is clamped first (to ±10^15), and a value within 10^-9 of a whole number
// counts as that number, so 0.57 × 100 reads 57.
std::optional<qint64> wholeNumber(double value);
// The read-out of a whole number with a unit ("3 pt", "80%"), or "—" for a value that is not
// finite.
QString readout(double value, const QString &suffix);

// A slider over a double preference: positions low..high stand for position / scale. A stored
// value outside the range puts the slider at the nearest end, one that is not finite at the low
// end; moving the slider stores each position it passes. The read-out shows readoutText of the
// stored value and follows every change.
void bindSlider(const SliderRow &row, PreferencesStore &prefs, SettingsBinding::Getter<double> get,
                SettingsBinding::Setter<double> set, SettingsBinding::Changed changed, int low, int high, double scale,
                std::function<QString(double)> readoutText);
// A slider over a whole-number preference from low to high in steps of step (a drag stops
// only on a step).
void bindWholeSlider(const SliderRow &row, PreferencesStore &prefs, SettingsBinding::Getter<qint64> get,
                     SettingsBinding::Setter<qint64> set, SettingsBinding::Changed changed, int low, int high, int step,
                     std::function<QString(qint64)> readoutText);

// A segmented picker over fixed choices; like SettingsBinding::options.
template<typename T>
void segments(SegmentedPicker *picker, PreferencesStore &prefs, SettingsBinding::Getter<T> get,
              SettingsBinding::Setter<T> set, SettingsBinding::Changed changed, const QList<std::pair<QString, T>> &choices)
{
    for (const auto &choice : choices)
        picker->addSegment(choice.first);
    const auto show = [picker, &prefs, get, choices] {
        const T stored = (prefs.*get)();
        int index = -1;
        for (int i = 0; i < choices.size(); ++i) {
            if (choices.at(i).second == stored)
                index = i;
        }
        picker->setCurrentIndex(index);
    };
    show();
    QObject::connect(picker, &SegmentedPicker::activated, &prefs, [&prefs, set, choices](int index) {
        if (index >= 0 && index < choices.size())
            (prefs.*set)(choices.at(index).second);
    });
    QObject::connect(&prefs, changed, picker, show);
}

} // namespace SettingsControls

} // namespace Pelk
