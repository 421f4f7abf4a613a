#pragma once

#include <QByteArray>
#include <QDialog>
#include <QUrl>

#include <optional>

namespace Pelk {

class DiffView;
class SheetHost;
class SheetState;

// The diff sheet as the window presents it: a DiffView in a window-modal dialog that "Done"
// and Escape close.
class DiffSheet : public QDialog
{
    Q_OBJECT
public:
    DiffSheet(const QUrl &repoRoot, const std::optional<QUrl> &url, bool staged,
              const std::optional<QByteArray> &prefetched = std::nullopt, QWidget *parent = nullptr);

    DiffView *view() const { return m_view; }

    // Registers the sheet for the window's `diffRepo` field: it shows the repository it names,
    // with the file of `diffURL` (none: the whole repository) and the side of `diffStaged`.
    static void install(SheetHost &host, SheetState &sheets);

private:
    DiffView *m_view;
};

} // namespace Pelk
