/*
 * Builds a filter bar that slides and fades in and out, and reports its text and its open state
 * through signals. Text changes, whether typed or set by code, go through the field's textChanged
 * signal, which updates the clear button and emits queryChanged. Opening and closing go through
 * setExpanded(), which records the new state before animateTo() starts, because the animation's
 * finished handler reads that state to decide whether to hide the bar. The opacity effect exists
 * only around a run of the animation.
 */
#include "FileSearchInlineBar.h"

#include "Views/DesignSystem/PelkAnimation.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PelkToken.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace Pelk {

// The leading filter symbol, drawn in the secondary colour of the current palette.
class FilterSymbolView : public QWidget
{
public:
    explicit FilterSymbolView(QWidget *parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PelkSymbol::paint(&painter, QRectF(rect()), PelkSymbol::Name::filterCircle, PelkColor::secondary(palette()), 1.2);
    }
};

namespace {
QToolButton *symbolButton(QWidget *parent, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    // A click on the button leaves the keyboard focus in the field, so typing can go on after
    // clearing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::ArrowCursor);
    return button;
}
} // namespace

FileSearchInlineBar::FileSearchInlineBar(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_clear(symbolButton(this, QStringLiteral("Clear filter")))
    , m_hide(symbolButton(this, QStringLiteral("Hide filter (Esc)")))
    , m_symbol(new FilterSymbolView(this))
    , m_animation(new QVariantAnimation(this))
    , m_fade(nullptr)
{
    setAccessibleName(QStringLiteral("Filter files"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    layout->addWidget(m_symbol);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clear);
    layout->addWidget(m_hide);

    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Filter files in this folder"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = m_field->palette();
    // The field draws no background of its own, so the bar painted in paintEvent() shows through.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    // The field starts empty and has emitted no textChanged yet, so the button is hidden by hand
    // here.
    m_clear->setVisible(false);
    refreshSymbols();

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        Q_EMIT queryChanged(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { setQuery(QString()); });
    connect(m_hide, &QToolButton::clicked, this, &FileSearchInlineBar::collapse);

    m_animation->setDuration(PelkAnimation::standard.durationMs);
    m_animation->setEasingCurve(PelkAnimation::standard.easing);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal progress = value.toReal();
        // The maximum height follows the progress: with a hint 30 high, a progress of 0.5 allows
        // 15.
        setMaximumHeight(int(sizeHint().height() * progress));
        if (m_fade)
            m_fade->setOpacity(progress);
    });
    // Runs when the animation reaches its end, not when animateTo() stops it midway. The height
    // limit is lifted after closing too, so the next opening does not inherit a limit of 0.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!m_expanded)
            setVisible(false);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setGraphicsEffect(nullptr); // the effect would render every repaint through a pixmap
        // The widget owns the effect and deletes it when it is replaced, so the pointer must be
        // cleared with it; the valueChanged handler and animateTo() both test it.
        m_fade = nullptr;
    });
    setVisible(false);
}

QString FileSearchInlineBar::query() const
{
    return m_field->text();
}

void FileSearchInlineBar::setQuery(const QString &query)
{
    // Setting even the same text would move the cursor to the end and drop the undo history, so an
    // equal query is left alone.
    if (query != m_field->text())
        m_field->setText(query);
}

void FileSearchInlineBar::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    animateTo(expanded);
    if (expanded)
        m_field->setFocus(Qt::ShortcutFocusReason);
    else if (m_field->hasFocus())
        m_field->clearFocus();
    Q_EMIT expandedChanged(expanded);
}

void FileSearchInlineBar::collapse()
{
    setQuery(QString());
    setExpanded(false);
    // Needed when the bar is already closed, since setExpanded() then returns before it reaches
    // the focus.
    m_field->clearFocus();
}

QSize FileSearchInlineBar::sizeHint() const
{
    const QSize content = layout()->sizeHint();
    return QSize(content.width(), std::max(content.height(), 30));
}

void FileSearchInlineBar::animateTo(bool shown)
{
    m_animation->stop();
    // Checks the explicit hidden flag, so a bar that is merely inside a window not yet shown does
    // not count as hidden.
    const bool alreadyHidden = !shown && isHidden();
    if (PelkAnimation::reduceMotion() || alreadyHidden) {
        setGraphicsEffect(nullptr);
        m_fade = nullptr;
        // A run stopped midway may have left a partial height limit, which would keep the bar cut
        // off.
        setMaximumHeight(QWIDGETSIZE_MAX);
        setVisible(shown);
        return;
    }
    // An effect left by an interrupted run is used again.
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_fade);
    }
    setVisible(true);
    m_animation->setStartValue(shown ? 0.0 : 1.0);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->start();
}

void FileSearchInlineBar::refreshSymbols()
{
    m_clear->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmarkCircleFill, PelkToken::tertiary, 14));
    m_hide->setIcon(PelkSymbol::icon(PelkSymbol::Name::chevronUp, PelkColor::secondary(palette()), 14, 1.8));
}

void FileSearchInlineBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PelkSurface::paintBar(&painter, rect(), palette());
}

void FileSearchInlineBar::changeEvent(QEvent *event)
{
    // The hide icon is made with a colour from the palette and has to be made again; the leading
    // symbol reads the palette at each paint and needs nothing here.
    if (event->type() == QEvent::PaletteChange)
        refreshSymbols();
    QWidget::changeEvent(event);
}

} // namespace Pelk
