/*
 * Builds a read-only page once, in the constructor: a centred column with the application's
 * symbol, name and version, then a card of acknowledgements and a card of credits. The rows of the
 * first card come from acknowledgements(), so a library is added or removed there and the layout
 * follows. The small helpers in the unnamed namespace make the cards, texts and headings, and Qt's
 * parent ownership frees them with the pane. Afterwards the pane reacts to the link buttons, which
 * open a project's page, and to palette changes.
 */
#include "AboutSettingsView.h"

#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// The widest the column gets, its own 24 px margins included, which leaves 592 px for the cards.
constexpr int columnWidth = 640;

// A card: its rows on a rounded fill of the secondary colour at 8 %.
class Card : public QWidget
{
public:
    // Passing this to the layout installs it on the card, so widgets added through rows() become
    // the card's children.
    Card(int spacing, QWidget *parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
    {
        m_rows->setContentsMargins(16, 16, 16, 16);
        m_rows->setSpacing(spacing);
    }
    QVBoxLayout *rows() const { return m_rows; }

protected:
    // The colour is taken from the palette at each paint, so the card follows a theme change with
    // nothing stored. The corners outside the rounded path are left unpainted and show what lies
    // behind.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, PelkColor::withAlpha(PelkColor::secondary(palette()), 0.08));
    }

private:
    QVBoxLayout *m_rows;
};

// Makes a wrapping label. Plain text is forced because QLabel otherwise guesses the format, and a
// string that looks like markup would be rendered instead of shown as written.
QLabel *text(const QString &content, const QFont &font, QWidget *parent, bool secondary = false)
{
    auto *label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    if (secondary) {
        // Registers the role with PaletteFollower instead of setting a fixed colour on the label,
        // which would go stale when the palette changes.
        PaletteFollower::setRole(label, QPalette::WindowText, PelkToken::secondary);
    }
    return label;
}

// A symbol and a title side by side; the stretch at the end takes the spare width and keeps both
// at the leading edge.
QWidget *heading(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *image = new QLabel(row);
    PaletteFollower::setSymbol(image, symbol, PelkToken::primary, 16);
    layout->addWidget(image);
    QFont font = PelkFont::bodyEmphasized(row->font());
    font.setWeight(QFont::DemiBold);
    layout->addWidget(text(title, font, row));
    layout->addStretch();
    return row;
}

} // namespace

// The order here is the order on the page. The id does double duty: it is the visible name and the
// end of the link button's accessible name, as in "Open the page of Qt".
QList<AboutSettingsView::Acknowledgement> AboutSettingsView::acknowledgements()
{
    return {
        {QStringLiteral("Qt"), QStringLiteral("Widgets, networking, D-Bus and the event loop everything runs on"),
         QStringLiteral("LGPL-3.0"), QUrl(QStringLiteral("https://www.qt.io/"))},
        {QStringLiteral("QCoro"), QStringLiteral("C++20 coroutines over Qt's asynchronous calls"), QStringLiteral("MIT"),
         QUrl(QStringLiteral("https://github.com/qcoro/qcoro"))},
        {QStringLiteral("qtkeychain"), QStringLiteral("Passwords and keys in the desktop keyring"), QStringLiteral("BSD-3-Clause"),
         QUrl(QStringLiteral("https://github.com/frankosterfeld/qtkeychain"))},
        {QStringLiteral("zlib"), QStringLiteral("Deflate compression for zip and tar.gz archives"), QStringLiteral("Zlib"),
         QUrl(QStringLiteral("https://zlib.net/"))},
        {QStringLiteral("OpenSSL libcrypto"), QStringLiteral("Hashes and signatures for remote storage"),
         QStringLiteral("Apache-2.0"), QUrl(QStringLiteral("https://www.openssl.org/"))},
        {QStringLiteral("ICU"), QStringLiteral("Unicode text: characters as users see them, sorting, case"),
         QStringLiteral("Unicode-3.0"), QUrl(QStringLiteral("https://icu.unicode.org/"))},
    };
}

// Static and dependent on its argument alone, so the line can be had for any bundle without
// creating a pane.
QString AboutSettingsView::versionLine(const BundleInfo &bundle)
{
    return QStringLiteral("Version ") + bundle.shownVersion() + QStringLiteral(" (build ") + bundle.shownBuild()
        + QStringLiteral(")");
}

AboutSettingsView::AboutSettingsView(QWidget *parent, const BundleInfo &bundle) : QWidget(parent), m_column(new QWidget(this))
{
    setObjectName(QStringLiteral("AboutSettingsView"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch();
    // The large stretch factor gives the column the width first; what is left beyond its maximum
    // goes to the two stretches equally. In a pane 1000 px wide the column takes 640 and each side
    // gets 180.
    outer->addWidget(m_column, 100);
    outer->addStretch();
    m_column->setMaximumWidth(columnWidth);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    // The hero: symbol, name, version.
    auto *hero = new QVBoxLayout;
    hero->setSpacing(8);
    auto *symbol = new QLabel(m_column);
    symbol->setObjectName(QStringLiteral("appSymbol"));
    // The pixmap is drawn in a callback because it has the accent colour baked in and must be made
    // again for another palette. The cast holds because the widget registered here is a QLabel.
    PaletteFollower::follow(symbol, QStringLiteral("symbol"), [](QWidget *target, const QPalette &inherited) {
        const QIcon icon = PelkSymbol::iconFor(QStringLiteral("magnifyingglass.circle.fill"), PelkColor::accent(inherited), 96);
        static_cast<QLabel *>(target)->setPixmap(icon.pixmap(96, 96));
    });
    symbol->setFixedSize(96, 96);
    hero->addWidget(symbol, 0, Qt::AlignHCenter);
    QFont nameFont = font();
    nameFont.setPixelSize(28);
    nameFont.setBold(true);
    QLabel *name = text(QStringLiteral("Pelk"), nameFont, m_column);
    name->setAlignment(Qt::AlignHCenter);
    hero->addWidget(name);
    QLabel *version = text(versionLine(bundle), PelkFont::secondary(font()), m_column, true);
    version->setObjectName(QStringLiteral("versionLine"));
    version->setAlignment(Qt::AlignHCenter);
    // Lets the user select and copy the version, for instance into a bug report.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hero->addWidget(version);
    column->addLayout(hero);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, m_column));

    auto *thanks = new Card(10, m_column);
    thanks->setObjectName(QStringLiteral("acknowledgements"));
    thanks->rows()->addWidget(heading(QStringLiteral("Acknowledgements"), QStringLiteral("heart.text.square"), thanks));
    // Held in a local list so that the reference taken in the loop stays valid for each pass.
    const QList<Acknowledgement> all = acknowledgements();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Acknowledgement &each = all.at(i);
        auto *row = new QWidget(thanks);
        row->setObjectName(QStringLiteral("acknowledgement"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(each.id, PelkFont::mono(font(), 13), row));
        texts->addWidget(text(each.summary + QStringLiteral(" · ") + each.licence, PelkFont::caption(font()), row, true));
        layout->addLayout(texts, 1);
        auto *link = new QToolButton(row);
        link->setObjectName(QStringLiteral("link"));
        link->setAutoRaise(true);
        link->setIcon(PelkTokens::symbolFor(QStringLiteral("arrow.up.right.square"), PelkToken::accent, 16));
        link->setAccessibleName(QStringLiteral("Open the page of ") + each.id);
        link->setToolTip(each.url.toString());
        // Exposes the address on the button for lookup; the click uses the copy captured below, so
        // changing this property does not change what opens.
        link->setProperty("url", each.url);
        link->setFocusPolicy(Qt::StrongFocus);
        // Copied because the list ends with the constructor, while the button can be clicked long
        // after. The button is also the connection's context, so the two end together.
        const QUrl url = each.url;
        connect(link, &QToolButton::clicked, link, [url] { QDesktopServices::openUrl(url); });
        layout->addWidget(link, 0, Qt::AlignTop);
        thanks->rows()->addWidget(row);
        // Dividers go between rows, not after the last: six entries get five.
        if (i + 1 < all.size()) {
            auto *divider = new PelkDivider(PelkDivider::Axis::horizontal, thanks);
            divider->setObjectName(QStringLiteral("acknowledgementDivider"));
            thanks->rows()->addWidget(divider);
        }
    }
    column->addWidget(thanks);

    auto *credits = new Card(6, m_column);
    credits->rows()->addWidget(heading(QStringLiteral("Credits"), QStringLiteral("person.2"), credits));
    credits->rows()->addWidget(text(QStringLiteral("Built by the Pelk team and contributors. Symbols drawn by Pelk and taken "
                                                   "from the desktop's icon theme. Inspired by every great file manager that "
                                                   "came before."),
                                    PelkFont::body(font()), credits, true));
    column->addWidget(credits);
    // Takes the spare height, so the cards stay at the top instead of being spread over a tall
    // pane.
    column->addStretch();
}

} // namespace Pelk
