#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Pelk {

class RepoDiscovery;

// The repositories hidden from the sidebar, each with "Unhide", which takes it off the hidden
// list and rescans so that it returns. "Done" (also Return) closes the sheet. The list is
// read again whenever the discovery publishes a change.
class HiddenReposSheet : public QDialog
{
    Q_OBJECT
public:
    explicit HiddenReposSheet(RepoDiscovery &discovery, QWidget *parent = nullptr);

    QPushButton *doneButton() const { return m_done; }
    // The "Unhide" buttons, in list order.
    QList<QPushButton *> unhideButtons() const;
    // The paths listed, in order.
    QStringList listedPaths() const;
    bool showsEmptyState() const;

private:
    void rebuild();

    RepoDiscovery &m_discovery;
    QPushButton *m_done;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    QVBoxLayout *m_rowsColumn;
    QWidget *m_empty;
    QStringList m_paths;
    bool m_built = false;
    QList<QPushButton *> m_unhide;
};

} // namespace Pelk
