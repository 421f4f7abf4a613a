#pragma once

#include <QString>

#include <optional>

class QGridLayout;
class QLabel;

namespace Pelk {

// One labelled value of an inspector section's two-column grid: the key in a 70-wide column
// (wrapping inside it), the value filling the rest, plain text, optionally monospaced,
// selectable and held to a number of lines. The pair is announced as "key: value".
struct InspectorKeyValueRow
{
    QString key;
    QString value;
    bool monospaced = false;
    bool selectable = false;
    std::optional<int> lineLimit;

    static constexpr int keyWidth = 70;

    // Adds the row's two cells to grid at row; gives the value's label.
    QLabel *addTo(QGridLayout *grid, int row) const;
    // Sets a new value on a label this row made.
    static void setValue(QLabel *valueLabel, const QString &key, const QString &value);
};

} // namespace Pelk
