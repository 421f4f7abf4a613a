#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

class QKeyEvent;

namespace Pelk {

// The control that shows a chord and records a new one: a plain button with a rounded outline.
// A click starts recording ("Press shortcut…", a red dot, an accent outline); while it records,
// it is the key router's first stage (KeyRouter) and takes every key press delivered to Pelk, in any window,
// before any shortcut or control sees it, and hands it to the key handler, which decides
// whether recording goes on. A press of a modifier alone (Shift, Ctrl, Alt, Meta, AltGr,
// Caps Lock, Num Lock) is not handed on: it is how a chord begins. A second click, the handler
// saying stop, disabling the control or its leaving the screen (another tab, the window
// closed) ends recording and its stage.
class KeyRecorderButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Outcome { keepRecording, stop };
    using KeyHandler = std::function<Outcome(const QKeyEvent &)>;

    explicit KeyRecorderButton(QWidget *parent = nullptr);
    ~KeyRecorderButton() override;

    void setKeyHandler(KeyHandler handler) { m_handler = std::move(handler); }
    // What the control shows while it does not record.
    void setIdleText(const QString &text);
    void setMinimumLabelWidth(int width);

    bool isRecording() const { return m_recording; }
    void startRecording();
    void stopRecording();

    static QString recordingText() { return QStringLiteral("Press shortcut…"); }
    static bool isModifierKey(int key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void recordingChanged(bool recording);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool take(QKeyEvent *event);
    void showLabel();

    KeyHandler m_handler;
    QString m_idleText;
    bool m_recording = false;
    int m_minimumLabelWidth = 100;
};

} // namespace Pelk
