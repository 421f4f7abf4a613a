/*
 * Wraps a DiffView in a dialog without margins, and registers the factory that builds that dialog
 * for the window.
 */
#include "DiffSheet.h"

#include "DiffView.h"

#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QVBoxLayout>

namespace Pelk {

DiffSheet::DiffSheet(const QUrl &repoRoot, const std::optional<QUrl> &url, bool staged,
                     const std::optional<QByteArray> &prefetched, QWidget *parent)
    : QDialog(parent), m_view(new DiffView(repoRoot, url, staged, prefetched, this))
{
    setObjectName(QStringLiteral("diffSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    setMinimumSize(700, 500);
    resize(1100, 760);
    // The view only asks to be closed; the dialog does it, with the rejected result.
    connect(m_view, &DiffView::dismissRequested, this, &QDialog::reject);
}

void DiffSheet::install(SheetHost &host, SheetState &sheets)
{
    // The state is captured by reference and read when the factory runs, so it must outlive the
    // factory; file and side are those set at that moment.
    host.setFactory(QStringLiteral("diffRepo"), [&sheets](const QVariant &value, QWidget *parent) -> QDialog * {
        const QUrl file = sheets.diffURL();
        return new DiffSheet(value.toUrl(), file.isEmpty() ? std::nullopt : std::optional<QUrl>(file), sheets.diffStaged(),
                             std::nullopt, parent);
    });
}

} // namespace Pelk
