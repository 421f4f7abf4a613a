#pragma once

#include <QObject>

namespace Pelk {

class FileListController;

// Tells the tab a file list shows what the list lists of its folder (TabState::listedRows):
// the count of its entries and the bytes of its files, once the rows are of the tab's folder,
// and whether the folder could be listed at all. The same for every location, local or
// remote: the status strip reads nothing else. Changes of one turn of the event loop are told
// once; the sum runs over the loaded entries (the list's own, so nothing is read again).
class ListedRowsPublisher : public QObject
{
    Q_OBJECT
public:
    explicit ListedRowsPublisher(FileListController *list);

    // Writes the tab's rows now.
    void publish();

private:
    void schedule();

    FileListController *m_list;
    bool m_scheduled = false;
};

} // namespace Pelk
