#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace Pelk {

class GroupHeader;

// One tab of the settings window: its groups (a header, then its pane) stacked in one column
// that scrolls as a whole, so headers scroll with their panes. The column takes the full width.
class GroupedSettingsContainer : public QScrollArea
{
    Q_OBJECT
public:
    explicit GroupedSettingsContainer(QWidget *parent = nullptr);

    void addGroup(GroupHeader *header, QWidget *pane);
    QWidget *column() const { return m_column; }

private:
    QWidget *m_column;
    QVBoxLayout *m_layout;
};

} // namespace Pelk
