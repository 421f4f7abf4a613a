#pragma once

#include <QWidget>

class QLabel;

namespace Pelk {

class ToolbarButton;

// The toolbar's pane-count stepper: minus, the number of panes, plus. It only shows the
// number and reports the clicks; the toolbar decides what they do and when they are enabled.
class PaneCountStepper : public QWidget
{
    Q_OBJECT
public:
    explicit PaneCountStepper(QWidget *parent = nullptr);

    void setCount(int count); // also enables minus from 2 and plus up to 3
    void setHelpTexts(const QString &removeHelp, const QString &addHelp);

    ToolbarButton *minusButton() const { return m_minus; }
    ToolbarButton *plusButton() const { return m_plus; }
    QLabel *countLabel() const { return m_count; }

Q_SIGNALS:
    void removeClicked();
    void addClicked();

private:
    ToolbarButton *m_minus;
    QLabel *m_count;
    ToolbarButton *m_plus;
};

} // namespace Pelk
