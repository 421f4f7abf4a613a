#include "ActiveSessionView.h"

#include "TerminalField.h"
#include "TerminalOutputView.h"
#include "TerminalPanelKeys.h"
#include "TerminalStyle.h"

#include "Models/SnippetsStore/SnippetsStore.h"
#include "Models/Terminal/TerminalSession.h"
#include "Platform/ChordText.h"
#include "Platform/FileNameCodec.h"
#include "Terminal/TerminalKeys.h"
#include "Terminal/TerminalScreen.h"
#include "Views/Commands/TextFieldKeys.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/Queue/MiddleElidedLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelk {

namespace {

constexpr int frameIntervalMs = 16;
// A flood: output without a pause longer than floodPauseMs for floodAfterMs; its frames come
// floodFrameMs apart.
constexpr qint64 floodPauseMs = 100;
constexpr qint64 floodAfterMs = 250;
constexpr qint64 floodFrameMs = 100;
// How often, while a program's cursor shows, the view looks whether the program still holds
// the terminal (it may end without printing anything).
constexpr int foregroundCheckMs = 250;
constexpr qint64 commandModifierBit = 1; // shown as Ctrl

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    return layout;
}

bool isReturn(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// readline's abort (Ctrl+G): leaves a search with the line as it was.
bool isAbort(const QKeyEvent *event)
{
    return event->key() == Qt::Key_G && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool plainArrow(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The keys the command line keeps from everything else: Ctrl+C (Ctrl+Shift+C copies the
// output instead), Ctrl+D, Ctrl+L and Ctrl+R.
bool isControlKey(const QKeyEvent *event)
{
    if (!TerminalField::withControl(event))
        return false;
    switch (event->key()) {
    case Qt::Key_C: return !event->modifiers().testFlag(Qt::ShiftModifier);
    case Qt::Key_D:
    case Qt::Key_L:
    case Qt::Key_R: return true;
    default: return false;
    }
}

} // namespace

ActiveSessionView::ActiveSessionView(TerminalSession *session, const QString &input, std::function<void()> onSubmit,
                                     QWidget *parent)
    : QWidget(parent), m_session(session), m_onSubmit(std::move(onSubmit))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_output = new TerminalOutputView(this);
    m_output->setFont(TerminalStyle::body(font()));
    QPalette colours = m_output->palette();
    colours.setColor(QPalette::Base, TerminalStyle::grey(0.08));
    colours.setColor(QPalette::Text, PelkColor::withAlpha(TerminalStyle::green(), 0.9));
    m_output->setPalette(colours);
    m_output->installEventFilter(this);
    stack->addWidget(m_output, 1);
    stack->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    m_rows = new QStackedWidget(this);
    TerminalStyle::setBackground(m_rows, TerminalStyle::grey(0.04));
    m_rows->addWidget(makeCommandRow());
    m_rows->addWidget(makeSearchRow());
    m_rows->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stack->addWidget(m_rows);

    m_output->setPlaceholder(welcomeText());
    m_line->setText(input);
    setFocusProxy(m_line);
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, &ActiveSessionView::applyOutput);
    m_foregroundCheck.setInterval(foregroundCheckMs);
    connect(&m_foregroundCheck, &QTimer::timeout, this, &ActiveSessionView::followForeground);
    if (m_session)
        connect(m_session, &TerminalSession::outputChanged, this, &ActiveSessionView::followOutput);
    applyOutput();
}

QWidget *ActiveSessionView::makeCommandRow()
{
    auto *row = new QWidget(this);
    QHBoxLayout *layout = rowLayout(row);
    layout->addWidget(plainLabel(QStringLiteral("$"), TerminalStyle::body(font()), TerminalStyle::green(), row));
    m_line = new TerminalField(row);
    m_line->setObjectName(QStringLiteral("terminalInputLine"));
    m_line->setFont(TerminalStyle::body(font()));
    m_line->setKeys([this](const QKeyEvent *event) { return claimsLineKey(event); },
                    [this](QKeyEvent *event) { return lineKey(event); });
    // A chord that neither edits the line nor is the terminal's is left to the panel, which
    // keeps the shell's chords from the window and lets the others (Ctrl+Q, the settings, the
    // inspector) through while the shell listens.
    TextFieldKeys::leaveWindowCommands(m_line);
    connect(m_line, &QLineEdit::textChanged, this, &ActiveSessionView::lineEdited);
    layout->addWidget(m_line, 1);
    return row;
}

QWidget *ActiveSessionView::makeSearchRow()
{
    auto *row = new QWidget(this);
    QHBoxLayout *layout = rowLayout(row);
    m_searchLabel = plainLabel(QString(), TerminalStyle::body(font()), TerminalStyle::yellow(), row);
    layout->addWidget(m_searchLabel);
    m_searchField = new TerminalField(row);
    m_searchField->setObjectName(QStringLiteral("terminalSearchField"));
    m_searchField->setFont(TerminalStyle::body(font()));
    m_searchField->setKeys(
        [](const QKeyEvent *event) { return isReturn(event) || event->key() == Qt::Key_Escape || isAbort(event); },
        [this](QKeyEvent *event) { return searchKey(event); });
    connect(m_searchField, &QLineEdit::textChanged, this, &ActiveSessionView::queryEdited);
    layout->addWidget(m_searchField, 1);
    m_matchLabel = new MiddleElidedLabel(row);
    m_matchLabel->setTextFormat(Qt::PlainText);
    m_matchLabel->setFont(TerminalStyle::body(font()));
    QPalette matchColours = m_matchLabel->palette();
    matchColours.setColor(QPalette::WindowText, TerminalStyle::green());
    m_matchLabel->setPalette(matchColours);
    layout->addWidget(m_matchLabel, 2);
    m_noMatchLabel = plainLabel(QStringLiteral("(no match)"), TerminalStyle::caption(font()),
                                PelkColor::withAlpha(TerminalStyle::red(), 0.8), row);
    layout->addWidget(m_noMatchLabel);
    return row;
}

QString ActiveSessionView::input() const
{
    return m_line->text();
}

void ActiveSessionView::setInput(const QString &text)
{
    m_line->setText(text);
}

QString ActiveSessionView::welcomeText()
{
    return QStringLiteral("Welcome to Pelk terminal. Try `pwd && ls`. Up/Down recalls history; ")
           + ChordText::chord(commandModifierBit, QStringLiteral("R")) + QStringLiteral(" searches.\n");
}

// A line exactly as wide as the columns shows on one row, and as many rows as are reported fit
// the area without scrolling: both come from the cell the output draws, inside its padding.
ActiveSessionView::GridSize ActiveSessionView::gridSize(QSizeF area, QSizeF cell)
{
    constexpr double most = 65535;
    const double cols = std::clamp(std::floor(area.width() / cell.width()), 20.0, most);
    const double rows = std::clamp(std::floor(area.height() / cell.height()), 5.0, most);
    return {quint16(rows), quint16(cols)};
}

void ActiveSessionView::reportSize(QSizeF area)
{
    const GridSize size = gridSize(area, m_output->cellSize());
    if (m_session)
        m_session->setSize(size.rows, size.cols);
}

bool ActiveSessionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_output && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        reportSize(m_output->textArea());
    if (watched == m_output && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && outputKey(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// What the key sends to the program holding the terminal; nothing while the shell holds it,
// and nothing for the keys the panel and the window keep.
QByteArray ActiveSessionView::programKey(const QKeyEvent *event) const
{
    if (!m_session || TerminalPanelKeys::keepsFromPrograms(event) || !m_session->programInForeground())
        return {};
    return TerminalKeys::bytes(event->key(), event->modifiers(), event->text(),
                               m_session->screen()->applicationCursorKeys());
}

// A key typed in the output goes to the program as well; the copy key copies a selection.
bool ActiveSessionView::outputKey(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Copy) && m_output->hasSelection())
        return false;
    const QByteArray bytes = programKey(key);
    if (bytes.isEmpty())
        return false;
    if (event->type() == QEvent::KeyPress)
        m_session->sendKeys(bytes);
    event->accept();
    return true;
}

// The program's cursor shows while a program holds the terminal.
void ActiveSessionView::followForeground()
{
    const bool program = m_session && m_session->showsScreen() && m_session->programInForeground();
    m_output->setCursorShown(program);
    if (program && !m_foregroundCheck.isActive())
        m_foregroundCheck.start();
    else if (!program)
        m_foregroundCheck.stop();
}

void ActiveSessionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reportSize(m_output->textArea());
    focusLine();
}

void ActiveSessionView::focusLine()
{
    (m_searchActive ? m_searchField : m_line)->setFocus(Qt::OtherFocusReason);
}

// Once per frame, however often the session's text changes; and the view takes at most about
// a quarter of the main thread: after a frame that cost C (its layout and its paint), the next
// begins 4C after it at the earliest. While output streams without a pause (a flood: cat of a
// large file, a build's log) frames come at most floodFrameMs apart once it has gone on for
// floodAfterMs: text nobody can read at that speed leaves the time to the shell's reader, and
// the first and last screens of a flood still show at once.
void ActiveSessionView::followOutput()
{
    const bool paused = !m_sinceOutput.isValid() || m_sinceOutput.elapsed() > floodPauseMs;
    m_sinceOutput.restart();
    if (paused)
        m_streaming.restart();
    if (m_frame.isActive())
        return;
    const qint64 cost = m_frameCostNs + m_output->takePaintNs();
    qint64 gap = std::max<qint64>(frameIntervalMs, 4 * cost / 1'000'000);
    if (m_streaming.elapsed() >= floodAfterMs)
        gap = std::max<qint64>(gap, floodFrameMs);
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : gap;
    m_frame.start(int(std::max<qint64>(gap - since, 0)));
}

void ActiveSessionView::applyOutput()
{
    m_sinceFrame.restart();
    m_output->takePaintNs(); // what was painted before belongs to the frame before
    QElapsedTimer laying;
    laying.start();
    if (m_session && m_session->showsScreen())
        m_output->showScreen(m_session->screen(), m_session->textAfterScreen());
    else
        m_output->showText(m_session ? m_session->textAfterScreen() : QString());
    followForeground();
    m_frameCostNs = laying.nsecsElapsed();
}

bool ActiveSessionView::claimsLineKey(const QKeyEvent *event) const
{
    return isControlKey(event) || TerminalField::isShellEditingChord(event) || isReturn(event) || plainArrow(event)
           || !programKey(event).isEmpty();
}

bool ActiveSessionView::lineKey(QKeyEvent *event)
{
    if (const QByteArray bytes = programKey(event); !bytes.isEmpty()) {
        m_session->sendKeys(bytes);
        return true;
    }
    if (isReturn(event)) {
        m_historyOffset = -1;
        if (m_onSubmit)
            m_onSubmit();
        return true;
    }
    if (plainArrow(event)) {
        if (event->key() == Qt::Key_Up)
            recallEarlier();
        else
            recallLater();
        return true;
    }
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier)
        return expandSnippetIfPresent();
    if (m_line->editAsShell(event))
        return true;
    if (!isControlKey(event))
        return false;
    if (event->key() == Qt::Key_R) {
        enterSearch();
        return true;
    }
    // As the shell's delete-char: the character under the cursor while the line holds text;
    // only an empty line ends the shell's input.
    if (event->key() == Qt::Key_D && !m_line->text().isEmpty()) {
        m_line->deleteForward();
        return true;
    }
    // Without a live shell these keys are the field's own (Ctrl+C copies).
    if (!m_session || !m_session->hasShell())
        return false;
    switch (event->key()) {
    case Qt::Key_C:
        m_session->sendControlByte(3);
        m_suppressInputChange = true;
        m_line->setText(QString());
        return true;
    case Qt::Key_D: m_session->sendControlByte(4); return true;
    // The shell's clear-screen, done here: the shell's own would erase the screen's lines for
    // good and leave older output on view. The line stays as typed.
    case Qt::Key_L: m_session->clearScreen(); return true;
    default: return false;
    }
}

void ActiveSessionView::lineEdited(const QString &text)
{
    Q_EMIT inputChanged(text);
    if (m_searchActive)
        return;
    if (m_suppressInputChange) {
        m_suppressInputChange = false;
        return;
    }
    if (m_historyOffset >= 0) {
        m_historyOffset = -1;
        m_historyPrefix.clear();
    }
}

void ActiveSessionView::setLineByView(const QString &text)
{
    m_suppressInputChange = true;
    m_line->setText(text);
}

void ActiveSessionView::recallEarlier()
{
    if (!m_session)
        return;
    if (m_historyOffset < 0)
        m_historyPrefix = m_line->text();
    if (const std::optional<QString> entry = m_session->historyEntry(m_historyOffset + 1, m_historyPrefix)) {
        ++m_historyOffset;
        setLineByView(*entry);
    }
}

void ActiveSessionView::recallLater()
{
    if (!m_session)
        return;
    if (m_historyOffset <= 0) {
        const QString typed = m_historyPrefix;
        m_historyOffset = -1;
        m_historyPrefix.clear();
        setLineByView(typed);
        return;
    }
    if (const std::optional<QString> entry = m_session->historyEntry(m_historyOffset - 1, m_historyPrefix)) {
        --m_historyOffset;
        setLineByView(*entry);
    }
}

void ActiveSessionView::enterSearch()
{
    m_cursorBeforeSearch = m_line->cursorPosition();
    m_searchActive = true;
    m_searchQuery.clear();
    m_searchMatch.reset();
    m_searchAnswered = true;
    m_acceptWhenAnswered = false;
    ++m_searchSerial;
    m_searchField->setText(QString());
    showSearchState();
    m_rows->setCurrentIndex(1);
    m_searchField->setFocus(Qt::OtherFocusReason);
}

void ActiveSessionView::cancelSearch()
{
    m_searchActive = false;
    m_searchQuery.clear();
    m_searchMatch.reset();
    m_searchAnswered = true;
    ++m_searchSerial;
    m_searchField->setText(QString());
    m_rows->setCurrentIndex(0);
    m_line->setFocus(Qt::OtherFocusReason);
    // The line as it was, its cursor where it was: what is typed next goes on from there (the
    // focus passing through may have selected the line whole).
    m_line->deselect();
    m_line->setCursorPosition(m_cursorBeforeSearch);
}

bool ActiveSessionView::searchKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || isAbort(event)) {
        m_acceptWhenAnswered = false;
        cancelSearch();
        return true;
    }
    if (!isReturn(event))
        return false;
    // Return takes the answer to the query as typed: one still being looked for comes first.
    if (m_searchAnswered)
        acceptSearch();
    else
        m_acceptWhenAnswered = true;
    return true;
}

void ActiveSessionView::acceptSearch()
{
    m_acceptWhenAnswered = false;
    if (m_searchMatch) {
        m_line->setText(*m_searchMatch);
        m_cursorBeforeSearch = int(m_line->text().size());
    }
    cancelSearch();
    if (m_onSubmit)
        m_onSubmit();
}

void ActiveSessionView::queryEdited(const QString &query)
{
    if (!m_searchActive)
        return;
    m_searchQuery = query;
    m_searchAnswered = false;
    showSearchState();
    search(query, ++m_searchSerial);
}

// The history file is read off the main thread; only the answer to the latest query shows.
QCoro::Task<> ActiveSessionView::search(QString query, quint64 serial)
{
    QPointer<ActiveSessionView> self(this);
    std::optional<QString> match;
    if (m_session)
        match = co_await m_session->reverseSearch(query);
    if (!self || serial != m_searchSerial || !m_searchActive)
        co_return;
    m_searchMatch = match;
    m_searchAnswered = true;
    showSearchState();
    if (m_acceptWhenAnswered)
        acceptSearch();
}

void ActiveSessionView::showSearchState()
{
    m_searchLabel->setText(QStringLiteral("(reverse-i-search)`") + m_searchQuery + QStringLiteral("':"));
    m_matchLabel->setText(m_searchMatch.value_or(QString()));
    m_matchLabel->setVisible(m_searchMatch.has_value());
    m_noMatchLabel->setVisible(!m_searchMatch && !m_searchQuery.isEmpty());
}

// The trigger is the line's last word (after its last space or tab; line breaks do not part
// words); it is replaced by the snippet's expansion, which the line shows as it is: a line
// break in it is asked about on Return, and other control characters never reach the shell.
bool ActiveSessionView::expandSnippetIfPresent()
{
    const QString line = m_line->text();
    if (line.isEmpty())
        return false;
    qsizetype split = line.size();
    while (split > 0 && line.at(split - 1) != u' ' && line.at(split - 1) != u'\t')
        --split;
    const QString token = line.mid(split);
    const QString head = line.left(split);
    SnippetsStore &store = SnippetsStore::shared();
    const std::optional<Snippet> snippet = store.snippetForTrigger(token);
    if (!snippet)
        return false;
    std::optional<QString> cwd;
    if (m_session && m_session->cwd().isLocalFile())
        cwd = FileNameCodec::localPath(m_session->cwd());
    const SnippetsStore::Expansion expansion = store.expand(snippet->body, cwd);
    setLineByView(head + expansion.text);
    return true;
}

} // namespace Pelk
