#pragma once

#include "Models/Terminal/TerminalSession.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace Pelk {

class MiddleElidedLabel;
class TerminalField;
class TerminalOutputView;
class TerminalSession;

// One terminal session in the panel: its output above (plain text, scrolled to the end on new
// output) and a command line below. The line is an ordinary text field sent whole on Return,
// with a few keys of a shell: Up and Down recall earlier commands that start with what was
// typed, Ctrl+R opens a reverse search over the history (Escape or Ctrl+G leave it, the line as
// it was), Tab expands a snippet trigger, Ctrl+D deletes the character under the cursor, and
// with a live shell Ctrl+C goes to it as the control character 3, Ctrl+D on an empty line as 4
// (the end of its input), and Ctrl+L clears the screen into the scrollback, keeping the line
// (the physical Ctrl key is the terminal's Control, as in every Linux terminal). The view
// tells the session how many rows and columns fit its output area.
//
// While a program other than the shell holds the terminal (an editor, a pager, top), the keys
// typed in the line or the output are that program's, one by one as a terminal sends them
// (Return CR, Escape, Ctrl with a letter, the cursor and function keys), and its cursor shows;
// the panel and the window keep only the keys TerminalPanelKeys::keepsFromPrograms names, and
// Ctrl+C in the output copies while text is selected there.
//
// The panel makes one for the active tab and a fresh one on every tab switch: browsing and
// searching start over, while the typed line belongs to the panel and is handed on.
class ActiveSessionView : public QWidget
{
    Q_OBJECT
public:
    struct GridSize
    {
        quint16 rows = 0;
        quint16 cols = 0;
    };

    // onSubmit sends the current line (the panel's send, which may ask first).
    ActiveSessionView(TerminalSession *session, const QString &input, std::function<void()> onSubmit,
                      QWidget *parent = nullptr);

    TerminalSession *session() const { return m_session; }
    QString input() const;
    void setInput(const QString &text);

    TerminalOutputView *outputView() const { return m_output; }
    TerminalField *inputField() const { return m_line; }
    TerminalField *searchField() const { return m_searchField; }
    bool isSearching() const { return m_searchActive; }
    const std::optional<QString> &searchMatch() const { return m_searchMatch; }

    // What an empty output shows.
    static QString welcomeText();
    // The rows and columns a text area of that size holds in cells of that size (the font's
    // advance and line spacing): at least 5 rows and 20 columns, at most 65,535 of each.
    static GridSize gridSize(QSizeF area, QSizeF cell);
    // Tells the session the size of the output's text area (inside its padding) in cells.
    void reportSize(QSizeF area);

    void recallEarlier();
    void recallLater();
    void enterSearch();
    void cancelSearch();
    bool expandSnippetIfPresent();
    // Gives the keyboard to the line shown (the command line or the search).
    void focusLine();

Q_SIGNALS:
    void inputChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeCommandRow();
    QWidget *makeSearchRow();
    void followOutput();
    void applyOutput();
    QByteArray programKey(const QKeyEvent *event) const;
    bool outputKey(QEvent *event);
    void followForeground();
    bool claimsLineKey(const QKeyEvent *event) const;
    bool lineKey(QKeyEvent *event);
    bool searchKey(QKeyEvent *event);
    void lineEdited(const QString &text);
    void queryEdited(const QString &query);
    QCoro::Task<> search(QString query, quint64 serial);
    void acceptSearch();
    void setLineByView(const QString &text);
    void showSearchState();

    QPointer<TerminalSession> m_session;
    std::function<void()> m_onSubmit;
    TerminalOutputView *m_output = nullptr;
    QStackedWidget *m_rows = nullptr;
    TerminalField *m_line = nullptr;
    TerminalField *m_searchField = nullptr;
    QLabel *m_searchLabel = nullptr;
    MiddleElidedLabel *m_matchLabel = nullptr;
    QLabel *m_noMatchLabel = nullptr;
    QTimer m_frame;
    // While the program's cursor shows: whether the program still holds the terminal.
    QTimer m_foregroundCheck;
    QElapsedTimer m_sinceFrame;
    // The last frame's layout; its paint comes later and is asked of the output view.
    qint64 m_frameCostNs = 0;
    // Since the last output, and since output began to stream without a pause.
    QElapsedTimer m_sinceOutput;
    QElapsedTimer m_streaming;

    int m_historyOffset = -1;
    QString m_historyPrefix;
    bool m_suppressInputChange = false;
    bool m_searchActive = false;
    int m_cursorBeforeSearch = 0;
    QString m_searchQuery;
    std::optional<QString> m_searchMatch;
    // The latest query's number and whether its answer came: Return waits for it.
    quint64 m_searchSerial = 0;
    bool m_searchAnswered = true;
    bool m_acceptWhenAnswered = false;
};

} // namespace Pelk
