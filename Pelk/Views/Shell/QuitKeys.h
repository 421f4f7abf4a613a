#pragma once

#include <QObject>

#include <functional>

namespace Pelk {

// Quit's key in every window the application opens besides its main windows: the settings
// window, the sheets and alerts over a window, the launcher. A main window has Quit in its
// registry, bound to the window alone (Qt runs a window's shortcut only while that window is
// active); each other window gets an action of its own with the same fixed key as it is first
// shown, so Ctrl+Q does what the menu says wherever the keyboard is. A text field with the focus
// keeps the key as it keeps every command's (TextFieldKeys).
class QuitKeys : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on the application; quit runs, after the key's event, for every press.
    QuitKeys(std::function<void()> quit, QObject *parent);
    ~QuitKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void provide(QWidget *window);

    std::function<void()> m_quit;
};

} // namespace Pelk
