/*
 * Leads through four fixed steps in one dialog, refilling the same widgets from the step at
 * m_stepIndex, which stays within 0 to 3. Back and Continue go through changeStep, which ends a
 * running transition, takes a picture of the old content, shows the new step beneath it and starts
 * one animation for both the fade and the dots. Closing goes through done(), which stores the seen
 * flag.
 */
#include "WalkthroughView.h"

#include "Models/Launcher/GlobalHotkeyChord.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/Commands/WindowCommandBindings.h"
#include "Platform/DesktopTerms.h"
#include "Platform/UserDefaults.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

// The pictures are linked into a static library: their resource is registered on first use.
static void registerWalkthroughPictures()
{
    // This macro cannot be used inside a namespace, which is why the function stands outside Pelk.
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
        // The half pixel inset keeps the thin outline, drawn later along this same path, inside
        // the widget.
        clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setClipPath(clip);
        const QColor secondary = PelkColor::secondary(palette());
        if (!m_picture.isNull()) {
            // Scaled until both sides cover the frame, then centred, so the excess falls outside
            // equally on both sides. An 800 by 400 picture in the 380 by 280 frame becomes 560 by
            // 280 and is drawn from x = -90, losing 90 pixels left and right.
            const QPixmap scaled = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        } else {
            painter.fillRect(rect(), PelkColor::withAlpha(secondary, 0.08));
            // The picture symbol drawn, 40 pixels square: a character for it exists only in
            // emoji fonts, which a machine may lack.
            QRectF sign(0, 0, placeholderSide, placeholderSide);
            sign.moveCenter(QRectF(rect()).center());
            PelkSymbol::paint(&painter, sign, PelkSymbol::Name::photo, secondary);
        }
        // With the clip still on, the outer half of the outline would be cut away.
        painter.setClipping(false);
        painter.setPen(QPen(PelkColor::withAlpha(secondary, 0.15), 0.5));
        painter.drawPath(clip);
    }

private:
    static constexpr qreal placeholderSide = 40;
    QPixmap m_picture;
};

// One dot per step; the current one in the accent colour. While the step changes, the colour
// passes from the step left to the step shown.
class WalkthroughDots : public QWidget
{
public:
    using QWidget::QWidget;
    void setCurrent(int index)
    {
        // The old index has to be saved before it is overwritten. Progress goes to 1, the finished
        // state, so a caller that wants a transition must call setProgress(0) afterwards.
        m_previous = m_current;
        m_current = index;
        m_progress = 1;
        update();
    }
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }
    // Four dots and three gaps of 6 pixels each make 42, which matches the spacing of 12 used in
    // painting: the last dot spans 36 to 42.
    QSize sizeHint() const override { return {4 * 6 + 3 * 6, 6}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor on = PelkColor::accent(palette());
        const QColor off = PelkColor::withAlpha(PelkColor::secondary(palette()), 0.3);
        const int top = (height() - 6) / 2;
        for (int i = 0; i < 4; ++i) {
            // At progress 0.25 the new dot is lit by 0.25 and the old one by 0.75. When both
            // indexes are the same, the current one is tested first, so at progress 1 that dot is
            // fully lit.
            const qreal lit = i == m_current ? m_progress : i == m_previous ? 1 - m_progress : 0;
            painter.setBrush(mixed(off, on, lit));
            painter.drawEllipse(QRectF(i * 12, top, 6, 6));
        }
    }

private:
    // Each channel moves in a straight line, alpha included: halfway from alpha 0.3 to 1 gives
    // 0.65.
    static QColor mixed(const QColor &from, const QColor &to, qreal amount)
    {
        const auto mix = [amount](float a, float b) { return a + (b - a) * float(amount); };
        return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                                mix(from.alphaF(), to.alphaF()));
    }

    int m_current = 0;
    int m_previous = 0;
    qreal m_progress = 1;
};

// The step that was shown, fading out over the one that is: a picture of it, drawn at the
// transition's opacity until the transition ends.
class WalkthroughFade : public QWidget
{
public:
    // Covers the whole parent, which must not be null. It belongs to no layout, so its geometry is
    // set by hand, and mouse events pass through it to the content below.
    WalkthroughFade(QPixmap left, QWidget *parent) : QWidget(parent), m_left(std::move(left))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
    }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_left);
    }

private:
    QPixmap m_left;
    qreal m_opacity = 1;
};

namespace {

void setSecondary(QWidget *widget)
{
    PaletteFollower::setRole(widget, QPalette::WindowText, &PelkColor::secondary);
}

} // namespace

QString WalkthroughView::seenKey()
{
    return QStringLiteral("pelk.hasSeenOnboarding");
}

// Built afresh on each call, so a shortcut changed between two steps shows up in the next one.
QList<WalkthroughView::Step> WalkthroughView::steps()
{
    // The keys bound now, as every other place shows them.
    const QString launcher = GlobalHotkeyChord::stored(GlobalHotkeyChord::Role::launcher).displayText();
    const QString palette = WindowCommandBindings::chordText(CommandID::openCommandPalette);
    const QString panes = FixedCommands::chordText(FixedCommand::onePane) + QStringLiteral(" / ")
                          + FixedCommands::chordText(FixedCommand::twoPanes) + QStringLiteral(" / ")
                          + FixedCommands::chordText(FixedCommand::fourPanes);
    // The dots, the counter and the tests for the last step all count on exactly four entries, so
    // adding or removing one means changing those too.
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
    // The static makes the registration happen once, and it must come before the file check: until
    // then the resource path does not exist.
    static const bool registered = (registerWalkthroughPictures(), true);
    Q_UNUSED(registered);
    const QString path = QStringLiteral(":/Walkthrough/") + step.image + QStringLiteral(".png");
    // An empty result is a normal outcome, which showStep turns into the placeholder.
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
    setSecondary(m_counter);
    header->addWidget(m_counter);
    column->addLayout(header);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    // Picture and texts sit in a widget of their own, so changeStep can capture and cover them
    // without the header and footer.
    m_content = new QWidget(this);
    auto *content = new QHBoxLayout(m_content);
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(24);
    m_picture = new WalkthroughPicture(this);
    m_picture->setFixedSize(380, 280);
    content->addWidget(m_picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(14);
    m_chip = new QLabel(this);
    m_chip->setFont(PelkFont::monoMicro(font()));
    // The chip's fill is its text colour at alpha 38 of 255, about 15 percent. The sheet is
    // produced by a function of the palette because the colours are written into its text.
    PaletteFollower::setStyleSheet(m_chip, [](const QPalette &inherited) {
        const QColor accent = PelkColor::accent(inherited);
        return QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,38); border-radius: 10px; padding: 4px 10px; }")
            .arg(accent.name())
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue());
    });
    texts->addWidget(m_chip, 0, Qt::AlignLeft);
    m_title = new QLabel(this);
    QFont titleFont = PelkFont::body(font(), 17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_body = new QLabel(this);
    m_body->setWordWrap(true);
    setSecondary(m_body);
    texts->addWidget(m_body);
    texts->addStretch(1);
    // Adding this to the content layout below makes it a child of m_content, so the texts are part
    // of the captured picture. The fixed width keeps the column the same for short and long texts.
    auto *textColumn = new QWidget(this);
    textColumn->setFixedWidth(280);
    textColumn->setLayout(texts);
    content->addWidget(textColumn);
    column->addWidget(m_content, 1);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    m_skip = new QPushButton(QStringLiteral("Skip"), this);
    // Keeps Return on the forward button even while Skip has the focus; Back is set likewise.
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

    m_transition = new QVariantAnimation(this);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(PelkAnimation::standard.durationMs);
    m_transition->setEasingCurve(PelkAnimation::standard.easing);
    // One value from 0 to 1 drives both effects: at 0.25 the new dot is lit by a quarter and the
    // old step still covers at 0.75. Outside a transition there is no cover, hence the test.
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal progress = value.toReal();
        m_dots->setProgress(progress);
        if (m_fade)
            m_fade->setOpacity(1 - progress);
    });
    connect(m_transition, &QVariantAnimation::finished, this, &WalkthroughView::endTransition);
    // Fills the widgets directly for the first step, as there is nothing to fade from.
    showStep();
}

// The step changes over the standard ease (0.18 s, in and out): the step left fades out over
// the new one and the dots pass the accent on. With reduced motion it changes at once.
void WalkthroughView::changeStep(int index)
{
    // With quick clicks a fade may still be running. Ending it first removes the old cover, which
    // as a child of m_content would otherwise be captured in the new picture.
    endTransition();
    if (isVisible() && !PelkAnimation::reduceMotion()) {
        // The picture is sized in device pixels and then told its ratio, so it stays sharp and
        // still draws at the content's logical size: at ratio 2, content 700 wide gives a picture
        // 1400 wide.
        QPixmap left(m_content->size() * m_content->devicePixelRatioF());
        left.setDevicePixelRatio(m_content->devicePixelRatioF());
        // Only the children are rendered, without the background behind them, and a new pixmap has
        // undefined contents. The fill makes the cover opaque, so the new step does not show
        // through at the start.
        left.fill(palette().color(QPalette::Window));
        m_content->render(&left, QPoint(), QRegion(), QWidget::DrawChildren);
        m_fade = new WalkthroughFade(left, m_content);
        m_fade->show();
        // Puts the cover above its siblings, the picture and the text column.
        m_fade->raise();
    }
    // The index changes only after the old step has been captured; showStep then swaps the
    // contents under the cover.
    m_stepIndex = index;
    showStep();
    // This has to follow showStep, whose call to setCurrent puts the progress back to 1. Repaints
    // are only scheduled until control returns to the event loop, so the finished dots do not
    // flash in between.
    if (m_fade) {
        m_dots->setProgress(0);
        m_transition->start();
    }
}

void WalkthroughView::endTransition()
{
    // Reached both when the animation runs out and when a new step cuts it short. Stopping it
    // partway emits no finished signal, so this does not call itself again.
    m_transition->stop();
    m_dots->setProgress(1);
    if (m_fade) {
        // Hiding takes effect at once while deletion waits for the event loop; the null pointer
        // tells the animation's handler and changeStep that no cover exists.
        m_fade->hide();
        m_fade->deleteLater();
        m_fade = nullptr;
    }
}

QString WalkthroughView::counterText() const
{
    return QStringLiteral("%1 of 4").arg(m_stepIndex + 1);
}

void WalkthroughView::showStep()
{
    // The list is a temporary, so the step is copied out of it; the index must be 0 to 3.
    const Step step = steps().at(m_stepIndex);
    m_counter->setText(counterText());
    const QString path = picturePath(step);
    m_showsPlaceholder = path.isEmpty();
    // A null pixmap makes the picture widget draw its placeholder and also clears the picture of
    // the step before.
    m_picture->setPicture(path.isEmpty() ? QPixmap() : QPixmap(path));
    m_chip->setText(step.chip);
    m_title->setText(step.title);
    m_body->setText(step.body);
    m_dots->setCurrent(m_stepIndex);
    m_back->setVisible(m_stepIndex >= 1);
    m_forward->setText(m_stepIndex == 3 ? QStringLiteral("Get Started") : QStringLiteral("Continue"));
    // Back may just have been hidden while it had the focus; placing it here lets the keyboard
    // carry on through the tour.
    m_forward->setFocus();
}

void WalkthroughView::advance()
{
    // Index 3 is the last step, where the button reads "Get Started" and closes the dialog instead
    // of moving on.
    if (m_stepIndex == 3) {
        accept();
        return;
    }
    changeStep(m_stepIndex + 1);
}

void WalkthroughView::goBack()
{
    // Does nothing on the first step, so the index cannot fall below 0.
    if (m_stepIndex > 0)
        changeStep(m_stepIndex - 1);
}

// Skip, Escape, Get Started or closing the window: each one means the tour was seen.
void WalkthroughView::done(int result)
{
    // Stored before the base class emits finished, so a handler of that signal already reads the
    // flag as set.
    UserDefaults::standard().setBool(seenKey(), true);
    QDialog::done(result);
}

} // namespace Pelk
