/*
 * Builds the whole page in the constructor: a status box, then a box with a row for each provider.
 * section wraps a content widget in a header and a rounded frame, providerRow lays out one row,
 * and captionText and statusChip make the labels they share. m_providers is filled first, since
 * the rows are made from it, and the rows are not rebuilt afterwards. Most colours are given to
 * PaletteFollower as roles or as functions of the inherited palette, so they are worked out from
 * the palette and not fixed here.
 */
#include "CloudDrivesSettingsView.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/SymbolLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

QLabel *captionText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Derived from the parent's font, so parent must not be null.
    label->setFont(PelkFont::caption(parent->font()));
    label->setWordWrap(true);
    // Stops Qt from guessing at rich text: characters that look like markup show as written.
    label->setTextFormat(Qt::PlainText);
    PaletteFollower::setRole(label, QPalette::WindowText, PelkToken::secondary);
    // A wrapped label's height depends on its width. Minimum makes the size hint the least height
    // the layout may give, while the width stays free to shrink and wrap.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// A small capsule: orange text on orange at 18 %.
QLabel *statusChip(const QString &text, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("cloudDrives.chip"));
    QFont font = PelkFont::caption2(parent->font());
    font.setWeight(QFont::Medium);
    chip->setFont(font);
    // The 4 is the 2px padding above and below in the style sheet. A font 14 pixels high gives 18,
    // and half of that, 9, as the radius that rounds the ends fully.
    const int height = QFontMetrics(font).height() + 4;
    PaletteFollower::setStyleSheet(chip, [height](const QPalette &inherited) {
        const QColor orange = PelkColor::system(PelkColor::System::orange, inherited);
        QColor fill = orange;
        fill.setAlphaF(0.18);
        // The text as dark (or light) as legibility on the chip's own fill needs.
        const QColor box = PelkContrast::over(PelkColor::backgroundSecondary(inherited), inherited.color(QPalette::Window));
        // The fill is translucent, so the text has to be judged against what shows through: the
        // group box's colour over the window, then the fill over that. It must stay in line with
        // the background that section gives its frame.
        const QColor surface = PelkContrast::over(fill, box);
        QPalette onChip = inherited;
        // PelkContrast::legible takes a palette, not a single colour, so each background role here
        // is set to the chip's real surface.
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
            onChip.setColor(role, surface);
        // The HexArgb form keeps the alpha; a plain #RRGGBB name would make the 18 % fill opaque.
        return QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 2px 8px; }")
            .arg(PelkContrast::legible(orange, onChip).name(QColor::HexArgb), fill.name(QColor::HexArgb))
            .arg(height / 2);
    });
    // Keeps the chip at the size of its text, so the title row cannot stretch the capsule.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

const QString statusText = QStringLiteral(
    "Native cloud drives are scaffolded — Pelk implements the protocol surface, but the OAuth clients haven't been "
    "provisioned yet. Until then, you can still reach Google Drive / Dropbox / OneDrive over their WebDAV bridges or "
    "via their local sync folders.");

} // namespace

QList<CloudDrivesSettingsView::Provider> CloudDrivesSettingsView::defaultProviders()
{
    return {
        {ConnectionKind::googleDrive,
         QStringLiteral("Google Drive uses OAuth 2 + the Drive v3 REST API. The protocol surface is wired; the OAuth client is "
                        "awaiting verification on the Google side.")},
        {ConnectionKind::dropbox, QStringLiteral("Dropbox uses OAuth 2 + the Dropbox API v2. Same pending-client status.")},
        {ConnectionKind::oneDrive,
         QStringLiteral("Microsoft OneDrive uses OAuth 2 + the Graph API. Same pending-client status.")},
    };
}

CloudDrivesSettingsView::CloudDrivesSettingsView(QWidget *parent) : CloudDrivesSettingsView(defaultProviders(), parent) {}

CloudDrivesSettingsView::CloudDrivesSettingsView(QList<Provider> providers, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cloudDrivesSettings"));
    QList<ConnectionKind> seen;
    // The list was passed by value, so its items can be moved out, but the kind is noted before
    // the move. Dropbox, OneDrive, Dropbox leaves two rows, and the blurb shown for Dropbox is the
    // first one's.
    for (Provider &provider : providers) {
        if (!seen.contains(provider.kind)) {
            seen.append(provider.kind);
            m_providers.append(std::move(provider));
        }
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    // The page is only the first parent; section hands the widget on to its frame.
    auto *status = new QWidget(this);
    auto *statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(12, 10, 12, 10);
    QLabel *statusLabel = captionText(statusText, status);
    statusLabel->setObjectName(QStringLiteral("cloudDrives.status"));
    statusLayout->addWidget(statusLabel);
    layout->addWidget(section(QStringLiteral("Status"), QStringLiteral("info.circle"), status));

    auto *rows = new QWidget(this);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(12, 6, 12, 6);
    rowsLayout->setSpacing(0);
    for (qsizetype i = 0; i < m_providers.size(); ++i) {
        // Lines go between rows only: three providers give two lines, one or none gives no line.
        if (i > 0) {
            auto *line = new QFrame(rows);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            PaletteFollower::follow(line, QStringLiteral("separator"), [](QWidget *target, const QPalette &inherited) {
                const QColor colour = PelkColor::separator(inherited);
                // Setting a palette sends the widget a palette change event. Stopping when the
                // colour is already right keeps a repeated call from setting off another.
                if (target->palette().color(QPalette::WindowText) == colour)
                    return;
                QPalette palette = target->palette();
                // A plain frame draws its line in the WindowText role, so that is the one to
                // change; the copy keeps the widget's other roles as they are.
                palette.setColor(QPalette::WindowText, colour);
                target->setPalette(palette);
            });
            rowsLayout->addWidget(line);
        }
        rowsLayout->addWidget(providerRow(m_providers.at(i), rows));
    }
    layout->addWidget(section(QStringLiteral("Providers"), QStringLiteral("icloud"), rows));
    // Takes up the spare height, so the sections stay together at the top of a tall page.
    layout->addStretch(1);
}

// A grouped-form section: its header (symbol and title) above a rounded box holding the content.
QWidget *CloudDrivesSettingsView::section(const QString &title, const QString &symbol, QWidget *content)
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("cloudDrives.section.") + title);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(symbolLabel(symbol, &PelkColor::secondary, 14, box));
    auto *titleLabel = new QLabel(title, box);
    titleLabel->setObjectName(QStringLiteral("cloudDrives.sectionTitle"));
    titleLabel->setFont(PelkFont::secondary(font()));
    PaletteFollower::setRole(titleLabel, QPalette::WindowText, PelkToken::secondary);
    header->addWidget(titleLabel);
    header->addStretch(1);
    column->addLayout(header);

    auto *frame = new QFrame(box);
    // The style sheet selects by this name, which both sections' frames carry. Without the
    // selector the background and radius would pass down to the labels and rows inside.
    frame->setObjectName(QStringLiteral("cloudDrivesGroup"));
    PaletteFollower::setStyleSheet(frame, [](const QPalette &inherited) {
        return QStringLiteral("QFrame#cloudDrivesGroup { background: %1; border-radius: 8px; }")
            .arg(PelkColor::backgroundSecondary(inherited).name(QColor::HexArgb));
    });
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // The content arrives as a child of the page; from here the frame owns it and deletes it.
    content->setParent(frame);
    frameLayout->addWidget(content);
    column->addWidget(frame);
    return box;
}

QWidget *CloudDrivesSettingsView::providerRow(const Provider &provider, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The id is the kind's raw value. As the constructor keeps one row per kind, a repeated kind
    // cannot give two rows the same name.
    row->setObjectName(QStringLiteral("cloudDrives.row.") + provider.id());
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    line->addWidget(symbolLabel(ConnectionKinds::icon(provider.kind), &PelkColor::accent, 28, row), 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    auto *name = new QLabel(ConnectionKinds::displayName(provider.kind), row);
    name->setObjectName(QStringLiteral("cloudDrives.name"));
    QFont nameFont = PelkFont::body(font());
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    title->addWidget(name);
    title->addWidget(statusChip(chipText, row));
    // Keeps the name and its chip side by side at the left, with the free width after them.
    title->addStretch(1);
    text->addLayout(title);
    QLabel *blurb = captionText(provider.blurb, row);
    blurb->setObjectName(QStringLiteral("cloudDrives.blurb"));
    text->addWidget(blurb);
    // Only this column stretches: the blurb wraps in the width left over, and the button stays at
    // the right edge.
    line->addLayout(text, 1);

    // Never enabled: no client can sign in yet. Its tooltip shows even while disabled.
    auto *connect = new QPushButton(QStringLiteral("Connect"), row);
    connect->setObjectName(QStringLiteral("cloudDrives.connect.") + provider.id());
    connect->setFont(PelkFont::secondary(font()));
    connect->setEnabled(false);
    connect->setToolTip(connectToolTip);
    line->addWidget(connect, 0, Qt::AlignVCenter);
    return row;
}

} // namespace Pelk
