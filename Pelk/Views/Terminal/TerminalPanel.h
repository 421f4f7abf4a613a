#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QMessageBox;
class QVBoxLayout;

namespace Pelk {

class ActiveSessionView;
class MainWindow;
class SheetState;
class TerminalPanelHeader;
class TerminalSession;
class TerminalTabStrip;

// The embedded terminal at the bottom of the main window: a header, a strip of terminal tabs
// and the active tab's session view. The tabs are the sessions kept in the window's sheet
// state, so hiding the panel keeps every shell; the panel makes a first tab each time it comes
// on screen without one, and closing the last tab hides it. Minimised (the header alone) and
// maximised are the user defaults "terminalMinimized" and "terminalMaximized", at most one of
// them true; the window sizes the panel from them (TerminalArea).
//
// Closing a tab, the other tabs, the window or the application while a shell runs a program in
// its foreground (nano with unsaved text, a build) asks first, naming the programs; Cancel is
// the default.
//
// Keys (TerminalPanelKeys), while the keyboard focus is inside the panel (they win there over
// the window's equal keys, which act everywhere else): Ctrl+Shift+T new tab, Ctrl+Shift+W close tab, as in this
// desktop's terminals (the Ctrl chords of letters are the shell's), Ctrl+Shift+[ and ]
// previous and next tab, Ctrl+1 to Ctrl+9 the tab at that place, Ctrl+Shift+C copies the
// selected output, and Escape, when the focused field does not use it, restores a maximised
// panel. While a program runs in the active tab's foreground every other key is that
// program's (ActiveSessionView). The command line is one for the whole panel: unsent text stays
// on a tab switch.
class TerminalPanel : public QWidget
{
    Q_OBJECT
public:
    // workingDirectory gives the start folder for tabs while no session is active (and the
    // header's folder then); onClose hides the panel.
    TerminalPanel(SheetState &sheets, std::function<QUrl()> workingDirectory, std::function<void()> onClose,
                  QWidget *parent = nullptr);
    ~TerminalPanel() override;

    // The panel for the window's terminal area, over the window's sheet state, starting in the
    // active file tab's folder.
    static TerminalPanel *install(MainWindow &window);

    TerminalPanelHeader *header() const { return m_header; }
    TerminalTabStrip *tabStrip() const { return m_strip; }
    // The active tab's view; null without an active session.
    ActiveSessionView *sessionView() const;
    TerminalSession *activeSession() const;
    const QString &input() const { return m_input; }
    const QString &renameText() const { return m_renameText; }
    // The question on screen now ("Run N lines?", the pop-out's), if any.
    QMessageBox *question() const;

    void addTab();
    void closeTab(const QUuid &id);
    void closeOthers(const QUuid &id);
    void duplicateTab(const QUuid &id);
    void startRename(TerminalSession *session);
    void commitRename(TerminalSession *session);
    void cancelRename();
    // Hands the command line to the session as a command (after asking, when it holds more
    // than one line).
    void send(TerminalSession *session);
    void popOut();
    void clear();
    void toggleMinimize();
    void toggleMaximize();

    // "Run N lines?"
    static QString runLinesQuestion(qsizetype lines);
    // The question before closing ends programs: "“nano” is still running." (several named).
    static QString runningQuestion(const QStringList &programs);
    // The pop-out's question about a typed line, quoting at most its first 60 characters.
    static QString popOutDetail(const QString &input);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void followModes();
    void followHeaderFolder();
    void runSent(TerminalSession *session, const QString &text);
    void endTab(const QUuid &id);
    void askBeforeEnding(const QStringList &programs, const QString &action, std::function<void()> proceed);
    bool windowClosing(QCloseEvent *event);
    void openExternal();
    // A question of the panel, titled by what it asks about.
    QMessageBox *ask(const QString &objectName, const QString &title, const QString &text, const QString &detail);
    void present(QMessageBox *box);
    void takeKeyboardBack();

    SheetState &m_sheets;
    std::function<QUrl()> m_workingDirectory;
    std::function<void()> m_onClose;
    TerminalPanelHeader *m_header;
    QWidget *m_body;
    TerminalTabStrip *m_strip;
    QVBoxLayout *m_area;
    QPointer<ActiveSessionView> m_view;
    QPointer<TerminalSession> m_headerSession;
    QString m_input;
    QUuid m_renamingID;
    QString m_renameText;
    QPointer<QMessageBox> m_question;
    // The window's close (or the application's quit) was asked about and allowed.
    bool m_endingAllowed = false;
    bool m_quitting = false;
};

} // namespace Pelk
