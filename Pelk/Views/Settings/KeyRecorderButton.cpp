/*
 * A button that records key presses while switched on by a click. Starting registers it with the
 * shared key router, which passes keys to take; the handler there judges each press and says
 * whether to go on. Stopping, whether by click, handler, hiding or disabling, unregisters it and
 * emits recordingChanged. m_recording guards both ends and also selects the text, size and
 * colours.
 */
#include "KeyRecorderButton.h"

#include "Views/Commands/KeyRouter.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace Pelk {

namespace {
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int dotSide = 8;
constexpr int dotSpacing = 6;
} // namespace

KeyRecorderButton::KeyRecorderButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFont(PelkFont::mono(font(), 13));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_recording)
            stopRecording();
        else
            startRecording();
    });
}

// Unregisters directly instead of calling stopRecording, which would also update the label and
// emit a signal during destruction. The router is left alone once the application object is gone.
KeyRecorderButton::~KeyRecorderButton()
{
    if (m_recording && qApp)
        KeyRouter::shared().remove(this);
}

void KeyRecorderButton::setIdleText(const QString &text)
{
    m_idleText = text;
    showLabel();
}

void KeyRecorderButton::setMinimumLabelWidth(int width)
{
    m_minimumLabelWidth = width;
    updateGeometry();
}

// Pressing Ctrl+Space delivers Ctrl first. Recognising such keys lets take wait for the one that
// completes the chord.
bool KeyRecorderButton::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

void KeyRecorderButton::startRecording()
{
    if (m_recording || !isEnabled())
        return;
    m_recording = true;
    // The key router's first stage: it sees each key before everything else.
    KeyRouter::shared().add(KeyRouter::Stage::recorder, this,
                            [this](QObject *, QKeyEvent *key) { return take(key); });
    showLabel();
    Q_EMIT recordingChanged(true);
}

// Does nothing when idle, so the hide and disable handlers can call it freely and the signal fires
// once per recording.
void KeyRecorderButton::stopRecording()
{
    if (!m_recording)
        return;
    KeyRouter::shared().remove(this);
    m_recording = false;
    showLabel();
    Q_EMIT recordingChanged(false);
}

bool KeyRecorderButton::take(QKeyEvent *event)
{
    if (!m_recording)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed: no shortcut of any window runs, and the press comes as a key press.
        event->accept();
        return true;
    }
    // Key releases and other events are not claimed.
    if (event->type() != QEvent::KeyPress)
        return false;
    QKeyEvent *key = event;
    key->accept();
    if (isModifierKey(key->key()))
        return true;
    // The handler is outside code and may destroy this button, so the guard is checked before any
    // member is used again.
    QPointer<KeyRecorderButton> self(this);
    // With no handler set, the first key that is not a modifier ends recording.
    const Outcome outcome = m_handler ? m_handler(*key) : Outcome::stop;
    if (self && outcome == Outcome::stop)
        stopRecording();
    return true;
}

void KeyRecorderButton::showLabel()
{
    setText(m_recording ? recordingText() : m_idleText);
    updateGeometry();
    update();
}

QSize KeyRecorderButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    if (m_recording)
        width += dotSpacing + dotSide;
    // With a 90 px label and a minimum of 120, recording needs 90 + 6 + 8 = 104, which is raised
    // to 120. Padding makes the final width 136.
    width = std::max(width, m_minimumLabelWidth);
    return {width + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void KeyRecorderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = palette();
    // The pen is centred on the outline, so the 1 px inset keeps the outer half of the 2 px
    // recording border inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath outline;
    outline.addRoundedRect(frame, 6, 6);
    if (m_recording)
        painter.setPen(QPen(PelkColor::accent(colours), 2));
    else if (hasFocus())
        painter.setPen(QPen(PelkColor::withAlpha(PelkColor::accent(colours), 0.8), 1.5));
    else
        painter.setPen(QPen(PelkColor::withAlpha(PelkColor::secondary(colours), 0.4), 1));
    painter.drawPath(outline);

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = textWidth + (m_recording ? dotSpacing + dotSide : 0);
    // Text and dot are centred as one block. At width 136 with 90 px of text, left is 16 and the
    // dot starts at 112.
    const int left = (width() - contentWidth) / 2;
    QColor ink = m_recording ? PelkColor::secondary(colours) : PelkColor::primary(colours);
    if (!isEnabled())
        ink = PelkColor::tertiary(colours);
    painter.setPen(ink);
    painter.drawText(QRect(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_recording) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PelkColor::system(PelkColor::System::red, colours));
        painter.drawEllipse(QRectF(left + textWidth + dotSpacing, (height() - dotSide) / 2.0, dotSide, dotSide));
    }
}

// A hidden button must not go on taking keys from the rest of the application.
void KeyRecorderButton::hideEvent(QHideEvent *event)
{
    stopRecording();
    QAbstractButton::hideEvent(event);
}

void KeyRecorderButton::changeEvent(QEvent *event)
{
    // This event also arrives on enabling, hence the second test.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        stopRecording();
    QAbstractButton::changeEvent(event);
}

} // namespace Pelk
