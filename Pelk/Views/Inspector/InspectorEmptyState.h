#pragma once

#include <QLabel>

namespace Pelk {

// The muted one-line placeholder of a section that has nothing to show: caption size, italic,
// tertiary colour.
class InspectorEmptyState : public QLabel
{
    Q_OBJECT
public:
    explicit InspectorEmptyState(const QString &text, QWidget *parent = nullptr);
};

} // namespace Pelk
