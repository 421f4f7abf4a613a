/*
 * Shows a window-modal list that is made again as a whole from RepoDiscovery::hiddenURLs, not
 * edited row by row. The constructor lays out the frame with both the scroll area and the empty
 * message in it; rebuild fills the rows and shows one of the two. The discovery's signals and each
 * Unhide click all lead to rebuild, which stops early when the paths are the same as before. The
 * discovery is held by reference, so it must outlive the sheet.
 */
#include "HiddenReposSheet.h"

#include "Models/Repositories/RepoDiscovery.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/Queue/MiddleElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pelk {

// The widgets are made without a parent and are taken over as the layouts and the scroll area
// receive them. m_rows must stay declared before m_rowsColumn, which is built on it.
HiddenReposSheet::HiddenReposSheet(RepoDiscovery &discovery, QWidget *parent)
    : QDialog(parent), m_discovery(discovery), m_done(new QPushButton(QStringLiteral("Done"))), m_scroll(new QScrollArea),
      m_rows(new QWidget), m_rowsColumn(new QVBoxLayout(m_rows)), m_empty(new QWidget)
{
    setObjectName(QStringLiteral("hiddenReposSheet"));
    setWindowTitle(QStringLiteral("Hidden Repos"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(480);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("Hidden Repos"), PelkFont::title(font()), nullptr, PelkToken::primary));
    header->addStretch(1);
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done);
    column->addLayout(header);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));

    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    m_scroll->setWidget(m_rows);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always there, the rows keep the same width whether or not the list overflows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setMinimumHeight(200);
    m_scroll->setMaximumHeight(360);
    column->addWidget(m_scroll);

    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 12, 0, 12);
    empty->setSpacing(4);
    empty->addWidget(plainLabel(QStringLiteral("Nothing hidden."), PelkFont::body(font()), nullptr, PelkToken::secondary));
    empty->addWidget(plainLabel(QStringLiteral("Right-click any repo and choose “Hide from Sidebar” to add it here."),
                                PelkFont::caption(font()), nullptr, PelkToken::tertiary));
    column->addWidget(m_empty);
    column->addStretch(1);

    connect(&discovery, &RepoDiscovery::reposChanged, this, &HiddenReposSheet::rebuild);
    connect(&discovery, &RepoDiscovery::isScanningChanged, this, &HiddenReposSheet::rebuild);
    rebuild();
}

QList<QPushButton *> HiddenReposSheet::unhideButtons() const
{
    return m_unhide;
}

QStringList HiddenReposSheet::listedPaths() const
{
    return m_paths;
}

bool HiddenReposSheet::showsEmptyState() const
{
    // isHidden tells what rebuild has set, even before the sheet is on screen; isVisible would be
    // false for both until then.
    return m_scroll->isHidden() && !m_empty->isHidden();
}

void HiddenReposSheet::rebuild()
{
    // paths is filled in the order of hidden, so the same index names the same repository in both
    // lists below.
    const QList<QUrl> hidden = m_discovery.hiddenURLs();
    QStringList paths;
    for (const QUrl &url : hidden)
        paths << FileNameCodec::localPath(url.adjusted(QUrl::StripTrailingSlash));
    // An empty first list equals the initial m_paths, so without m_built the first pass would stop
    // here and leave the visibility of the list and the empty message unset.
    if (m_built && paths == m_paths)
        return;
    m_built = true;
    m_paths = paths;
    // Emptied along with the rows, so unhideButtons does not hand out buttons waiting to be
    // deleted.
    m_unhide.clear();
    // The rows go later: an "Unhide" button may be the one whose click got here.
    while (QLayoutItem *item = m_rowsColumn->takeAt(0)) {
        // The stretch at the end has no widget. A row's widget stays a child of m_rows until the
        // event loop deletes it, so it is hidden now to keep it from showing among the new rows.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt gives up ownership of the item, and deleting the item does not delete its widget.
        delete item;
    }
    for (int i = 0; i < hidden.size(); ++i) {
        const QUrl url = hidden.at(i);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(symbolLabel(PelkSymbol::Name::eyeSlash, PelkToken::secondary, 16, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // fileName is empty for an address ending in a slash: "/src/api/" has to become "/src/api"
        // before it yields "api".
        texts->addWidget(plainLabel(QUrl(url.adjusted(QUrl::StripTrailingSlash)).fileName(), PelkFont::body(font()), nullptr,
                                    PelkToken::primary));
        auto *path = new MiddleElidedLabel(paths.at(i));
        path->setTextFormat(Qt::PlainText);
        // The label's plain text format does not reach its tooltip, which decides for itself
        // whether a text is rich.
        path->setToolTip(plainRichText(paths.at(i)));
        // The width hint is ignored, so a long path does not widen the row; the label takes the
        // space that is left.
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        path->setFont(PelkFont::monoMicro(font()));
        PaletteFollower::setRole(path, QPalette::WindowText, PelkToken::secondary);
        texts->addWidget(path);
        line->addLayout(texts, 1);
        auto *unhide = new QPushButton(QStringLiteral("Unhide"));
        // A focused auto-default button takes over Return in a dialog; turned off here, Return
        // still means Done.
        unhide->setAutoDefault(false);
        unhide->setAccessibleDescription(paths.at(i));
        // The address is copied, since the row and its index may be gone after a rebuild. If
        // unhideRepo has already brought about a rebuild, the second finds the same paths and
        // returns.
        connect(unhide, &QPushButton::clicked, this, [this, url] {
            m_discovery.unhideRepo(url);
            rebuild();
        });
        line->addWidget(unhide);
        m_unhide << unhide;
        m_rowsColumn->addWidget(row);
        m_rowsColumn->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, m_rows));
    }
    // Keeps a short list at the top; the next rebuild takes it out together with the rows.
    m_rowsColumn->addStretch(1);
    m_scroll->setVisible(!hidden.isEmpty());
    m_empty->setVisible(hidden.isEmpty());
}

} // namespace Pelk
