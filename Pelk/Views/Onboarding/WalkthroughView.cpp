#include "WalkthroughView.h"

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Platform/DesktopTerms.h"
#include "Platform/UserDefaults.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

// The pictures are linked into a static library: their resource is registered on first use.
static void registerWalkthroughPictures()
{
    Q_INIT_RESOURCE(walkthrough);
}

namespace Pelk {

// The step's picture, scaled to fill its frame and cropped by the rounded corners; without a
// picture, a faint fill with a photo sign.
class WalkthroughPicture : public QWidget
{
public:
    using QWidget::QWidget;
    void setPicture(const QPixmap &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setClipPath(clip);
        const QColor secondary = PelkColor::secondary(palette());
        if (!m_picture.isNull()) {
            const QPixmap scaled = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        } else {
            painter.fillRect(rect(), PelkColor::withAlpha(secondary, 0.08));
            QFont sign = font();
            sign.setPixelSize(40);
            painter.setFont(sign);
            painter.setPen(secondary);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("\U0001F5BC"));
        }
        painter.setClipping(false);
        painter.setPen(QPen(PelkColor::withAlpha(secondary, 0.15), 0.5));
        painter.drawPath(clip);
    }

private:
    QPixmap m_picture;
};

// One dot per step; the current one in the accent colour.
class WalkthroughDots : public QWidget
{
public:
    using QWidget::QWidget;
    void setCurrent(int index)
    {
        m_current = index;
        update();
    }
    QSize sizeHint() const override { return {4 * 6 + 3 * 6, 6}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const int top = (height() - 6) / 2;
        for (int i = 0; i < 4; ++i) {
            painter.setBrush(i == m_current ? PelkColor::accent(palette())
                                            : PelkColor::withAlpha(PelkColor::secondary(palette()), 0.3));
            painter.drawEllipse(QRectF(i * 12, top, 6, 6));
        }
    }

private:
    int m_current = 0;
};

namespace {

void setForeground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

QString WalkthroughView::seenKey()
{
    return QStringLiteral("pelk.hasSeenOnboarding");
}

QList<WalkthroughView::Step> WalkthroughView::steps()
{
    // The keys bound now, as every other place shows them.
    const QString launcher = GlobalHotkeyChord::stored(GlobalHotkeyChord::Role::launcher).displayText();
    const QString palette = WindowCommandBindings::chordText(CommandID::openCommandPalette);
    const QString panes = FixedCommands::chordText(FixedCommand::onePane) + QStringLiteral(" / ")
                          + FixedCommands::chordText(FixedCommand::twoPanes) + QStringLiteral(" / ")
                          + FixedCommands::chordText(FixedCommand::fourPanes);
    return {
        {QStringLiteral("01-launcher"), launcher, DesktopTerms::text(QStringLiteral("Anywhere on macOS")),
         QStringLiteral("Press %1 from any app \u2014 even when Pelk isn't in front. Files, folders, apps, calculator, "
                        "clipboard history, web search. Type what you mean.")
             .arg(launcher)},
        {QStringLiteral("02-panes"), panes, QStringLiteral("Up to four panes"),
         QStringLiteral("One pane for everyday browsing. Two for moving files. Three or four for power workflows. Add or "
                        "remove from the toolbar any time. Each pane has its own tabs.")},
        {QStringLiteral("03-palette"), palette, QStringLiteral("Every action, one keystroke"),
         QStringLiteral("%1 opens the in-window command palette. Stage and commit, jump to a saved connection, run a "
                        "snippet, summon any of Pelk's features. Fuzzy-matched.")
             .arg(palette)},
        {QStringLiteral("04-ai"), QStringLiteral("Optional"), QStringLiteral("Bring your own AI"),
         QStringLiteral("Connect a local Ollama, OpenAI-compatible endpoint, Anthropic, or AWS Bedrock \u2014 or skip "
                        "entirely. Read-only verbs, your provider, no telemetry.")},
    };
}

QString WalkthroughView::picturePath(const Step &step)
{
    static const bool registered = (registerWalkthroughPictures(), true);
    Q_UNUSED(registered);
    const QString path = QStringLiteral(":/Walkthrough/") + step.image + QStringLiteral(".png");
    return QFile::exists(path) ? path : QString();
}

WalkthroughView::WalkthroughView(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Welcome to Pelk"));
    setAccessibleName(QStringLiteral("Pelk walkthrough"));
    setFixedSize(760, 440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 18, 24, 14);
    auto *welcome = new QLabel(QStringLiteral("Welcome to Pelk"), this);
    QFont headline = PelkFont::body(font());
    headline.setWeight(QFont::DemiBold);
    welcome->setFont(headline);
    header->addWidget(welcome);
    header->addStretch(1);
    m_counter = new QLabel(this);
    m_counter->setFont(PelkFont::caption(font()));
    setForeground(m_counter, PelkColor::secondary(palette()));
    header->addWidget(m_counter);
    column->addLayout(header);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    auto *content = new QHBoxLayout;
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(24);
    m_picture = new WalkthroughPicture(this);
    m_picture->setFixedSize(380, 280);
    content->addWidget(m_picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(14);
    m_chip = new QLabel(this);
    m_chip->setFont(PelkFont::monoMicro(font()));
    const QColor accent = PelkColor::accent(palette());
    m_chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,38); border-radius: 10px; padding: 4px 10px; }")
                              .arg(accent.name())
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue()));
    texts->addWidget(m_chip, 0, Qt::AlignLeft);
    m_title = new QLabel(this);
    QFont titleFont = PelkFont::body(font(), 17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_body = new QLabel(this);
    m_body->setWordWrap(true);
    setForeground(m_body, PelkColor::secondary(palette()));
    texts->addWidget(m_body);
    texts->addStretch(1);
    auto *textColumn = new QWidget(this);
    textColumn->setFixedWidth(280);
    textColumn->setLayout(texts);
    content->addWidget(textColumn);
    column->addLayout(content, 1);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    m_skip = new QPushButton(QStringLiteral("Skip"), this);
    m_skip->setAutoDefault(false);
    footer->addWidget(m_skip);
    footer->addStretch(1);
    m_dots = new WalkthroughDots(this);
    m_dots->setFixedSize(m_dots->sizeHint());
    footer->addWidget(m_dots);
    footer->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setAutoDefault(false);
    footer->addWidget(m_back);
    m_forward = new QPushButton(this);
    m_forward->setDefault(true);
    footer->addWidget(m_forward);
    column->addLayout(footer);

    // Escape rejects the dialog, which is Skip.
    connect(m_skip, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_back, &QPushButton::clicked, this, &WalkthroughView::goBack);
    connect(m_forward, &QPushButton::clicked, this, &WalkthroughView::advance);
    showStep();
}

QString WalkthroughView::counterText() const
{
    return QStringLiteral("%1 of 4").arg(m_stepIndex + 1);
}

void WalkthroughView::showStep()
{
    const Step step = steps().at(m_stepIndex);
    m_counter->setText(counterText());
    const QString path = picturePath(step);
    m_showsPlaceholder = path.isEmpty();
    m_picture->setPicture(path.isEmpty() ? QPixmap() : QPixmap(path));
    m_chip->setText(step.chip);
    m_title->setText(step.title);
    m_body->setText(step.body);
    m_dots->setCurrent(m_stepIndex);
    m_back->setVisible(m_stepIndex >= 1);
    m_forward->setText(m_stepIndex == 3 ? QStringLiteral("Get Started") : QStringLiteral("Continue"));
    m_forward->setFocus();
}

void WalkthroughView::advance()
{
    if (m_stepIndex == 3) {
        accept();
        return;
    }
    ++m_stepIndex;
    showStep();
}

void WalkthroughView::goBack()
{
    if (m_stepIndex > 0) {
        --m_stepIndex;
        showStep();
    }
}

// Skip, Escape, Get Started or closing the window: each one means the tour was seen.
void WalkthroughView::done(int result)
{
    UserDefaults::standard().setBool(seenKey(), true);
    QDialog::done(result);
}

} // namespace Pelk
