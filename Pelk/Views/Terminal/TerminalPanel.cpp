#include "TerminalPanel.h"

#include "ActiveSessionView.h"
#include "TerminalField.h"
#include "TerminalOutputView.h"
#include "TerminalPanelHeader.h"
#include "TerminalPanelKeys.h"
#include "TerminalStyle.h"
#include "TerminalTabStrip.h"
#include "TerminalTabs.h"
#include "TerminalToggle.h"

#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Terminal/TerminalSession.h"
#include "Platform/GraphemeText.h"
#include "Platform/UserDefaults.h"
#include "Terminal/TerminalText.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/FixedCommands.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/MainWindow.h"
#include "Views/Shell/TerminalArea.h"
#include "Models/AppState/SheetState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


namespace Pelk {

namespace {

constexpr qsizetype quotedCharacters = 60;
constexpr qsizetype listedCommands = 10;
constexpr qsizetype listedCharacters = 200;

// The commands a text of several lines runs, one a line, as the question lists them.
QString listed(const QStringList &commands)
{
    QStringList shown;
    for (const QString &command : commands.mid(0, listedCommands))
        shown << (command.size() > listedCharacters ? command.left(listedCharacters) + u'\u2026' : command);
    if (commands.size() > listedCommands)
        shown << QStringLiteral("\u2026");
    return shown.join(u'\n');
}

} // namespace

TerminalPanel::TerminalPanel(SheetState &sheets, std::function<QUrl()> workingDirectory, std::function<void()> onClose,
                             QWidget *parent)
    : QWidget(parent), m_sheets(sheets), m_workingDirectory(std::move(workingDirectory)), m_onClose(std::move(onClose)),
      m_header(new TerminalPanelHeader(this)), m_body(new QWidget(this))
{
    setObjectName(QStringLiteral("terminalPanel"));
    setPalette(TerminalStyle::palette(palette()));
    setAutoFillBackground(true);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_header);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_strip = new TerminalTabStrip(
        m_sheets,
        [this](TerminalSession *session) {
            const QPointer<TerminalSession> tab(session);
            const QUuid id = session->id();
            TerminalTabChip::Actions actions;
            actions.onActivate = [this, id] { m_sheets.setActiveTerminalID(id); };
            actions.onClose = [this, id] { closeTab(id); };
            actions.onCloseOthers = [this, id] { closeOthers(id); };
            actions.onStartRename = [this, tab] { startRename(tab); };
            actions.onCommitRename = [this, tab] { commitRename(tab); };
            actions.onCancelRename = [this] { cancelRename(); };
            actions.onDuplicate = [this, id] { duplicateTab(id); };
            actions.onRenameTextEdited = [this](const QString &text) { m_renameText = text; };
            return actions;
        },
        [this] { addTab(); }, m_body);
    body->addWidget(m_strip);
    body->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, m_body));
    m_area = new QVBoxLayout;
    m_area->setContentsMargins(0, 0, 0, 0);
    body->addLayout(m_area, 1);
    stack->addWidget(m_body, 1);

    connect(m_header, &TerminalPanelHeader::clicked, this, [] {
        if (TerminalArea::isMinimized())
            UserDefaults::standard().setBool(TerminalArea::minimizedKey(), false);
    });
    connect(m_header->clearButton(), &QToolButton::clicked, this, &TerminalPanel::clear);
    connect(m_header->popOutButton(), &QToolButton::clicked, this, &TerminalPanel::popOut);
    connect(m_header->minimizeButton(), &QToolButton::clicked, this, &TerminalPanel::toggleMinimize);
    connect(m_header->maximizeButton(), &QToolButton::clicked, this, &TerminalPanel::toggleMaximize);
    connect(m_header->closeButton(), &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : {TerminalArea::maximizedKey(), TerminalArea::minimizedKey()})
        defaults.observe(key, this, [this] { followModes(); });
    connect(&m_sheets, &SheetState::terminalTabsChanged, this, &TerminalPanel::sync);
    connect(&m_sheets, &SheetState::activeTerminalIDChanged, this, &TerminalPanel::sync);
    followModes();
    sync();
}

TerminalPanel::~TerminalPanel() = default;

TerminalPanel *TerminalPanel::install(MainWindow &window)
{
    AppState *app = window.appState();
    SheetState *sheets = window.sheetState();
    auto *panel = new TerminalPanel(
        *sheets, [app] { return TerminalToggle::localFolder(app->activePane()->activeTab()->url()); },
        [sheets] { sheets->setTerminalVisible(false); });
    window.setTerminalPanel(panel);
    // The window's close and the application's quit (which closes every window first) ask
    // about programs still running in the window's tabs.
    window.installEventFilter(panel);
    qApp->installEventFilter(panel);
    return panel;
}

bool TerminalPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        // The windows' close events come while the application handles this one.
        m_quitting = true;
        QTimer::singleShot(0, this, [this] { m_quitting = false; });
    } else if (watched == window() && event->type() == QEvent::Close) {
        return windowClosing(static_cast<QCloseEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the close is held back for the question.
bool TerminalPanel::windowClosing(QCloseEvent *event)
{
    if (m_endingAllowed)
        return false;
    if (m_question && m_question->isVisible()) {
        event->ignore();
        return true;
    }
    const QStringList running = TerminalTabs::runningPrograms(m_sheets);
    if (running.isEmpty())
        return false;
    event->ignore();
    const bool quitting = m_quitting;
    const QPointer<QWidget> closing(window());
    askBeforeEnding(running, quitting ? QStringLiteral("Quit") : QStringLiteral("Close"), [this, quitting, closing] {
        // Allowed for the close events this one brings (a window may get more than one, and
        // a quit closes every window), not for a later close.
        m_endingAllowed = true;
        QTimer::singleShot(0, this, [this] { m_endingAllowed = false; });
        if (quitting)
            QCoreApplication::quit();
        else if (closing)
            closing->close();
    });
    return true;
}

ActiveSessionView *TerminalPanel::sessionView() const
{
    return m_view;
}

QMessageBox *TerminalPanel::question() const
{
    return m_question;
}

TerminalSession *TerminalPanel::activeSession() const
{
    return TerminalTabs::activeSession(m_sheets);
}

// The view follows the active session: a fresh one for another session, handed the line.
void TerminalPanel::sync()
{
    TerminalSession *session = activeSession();
    if (!m_view || m_view->session() != session) {
        ActiveSessionView *old = m_view;
        const bool hadFocus = old && old->isAncestorOf(QApplication::focusWidget());
        m_view = nullptr;
        if (session) {
            m_view = new ActiveSessionView(session, m_input, [this, tab = QPointer<TerminalSession>(session)] {
                if (tab)
                    send(tab);
            });
            connect(m_view, &ActiveSessionView::inputChanged, this, [this](const QString &text) { m_input = text; });
            m_area->addWidget(m_view);
            // The keys move to the new line before the old view goes: hidden with them, it
            // would hand them to the next control in the chain.
            if (hadFocus) {
                m_view->show();
                m_view->focusLine();
            }
        }
        if (old) {
            // Without a next tab the panel closes, and the window gives the keys back.
            if (!hadFocus || m_view)
                old->hide();
            m_area->removeWidget(old);
            old->deleteLater();
        }
    }
    if (m_headerSession != session) {
        if (m_headerSession)
            disconnect(m_headerSession, nullptr, this, nullptr);
        m_headerSession = session;
        if (session)
            connect(session, &TerminalSession::cwdChanged, this, &TerminalPanel::followHeaderFolder);
    }
    followHeaderFolder();
}

void TerminalPanel::followHeaderFolder()
{
    const QUrl folder = m_headerSession ? m_headerSession->cwd() : m_workingDirectory();
    m_header->setFolderName(TerminalTabs::folderName(folder));
}

void TerminalPanel::followModes()
{
    const bool minimized = TerminalArea::isMinimized();
    m_header->setModes(minimized, TerminalArea::isMaximized());
    m_body->setVisible(!minimized);
}

void TerminalPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    TerminalTabs::ensureAtLeastOneTab(m_sheets, m_workingDirectory());
}

void TerminalPanel::addTab()
{
    TerminalTabs::addTab(m_sheets, m_workingDirectory());
}

void TerminalPanel::closeTab(const QUuid &id)
{
    const QString running = TerminalTabs::runningProgram(m_sheets, id);
    if (running.isEmpty()) {
        endTab(id);
        return;
    }
    askBeforeEnding({running}, QStringLiteral("Close"), [this, id] { endTab(id); });
}

void TerminalPanel::endTab(const QUuid &id)
{
    if (TerminalTabs::closeTab(m_sheets, id) && m_onClose)
        m_onClose();
}

void TerminalPanel::closeOthers(const QUuid &id)
{
    const QStringList running = TerminalTabs::runningPrograms(m_sheets, id);
    if (running.isEmpty()) {
        TerminalTabs::closeOthers(m_sheets, id);
        return;
    }
    askBeforeEnding(running, QStringLiteral("Close"), [this, id] { TerminalTabs::closeOthers(m_sheets, id); });
}

QString TerminalPanel::runningQuestion(const QStringList &programs)
{
    QStringList quoted;
    for (const QString &program : programs)
        quoted << u'\u201c' + program + u'\u201d';
    if (quoted.size() == 1)
        return quoted.first() + QStringLiteral(" is still running.");
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last + QStringLiteral(" are still running.");
}

// Asked as the pop-out asks; only the action's button goes on, and Cancel is the default.
void TerminalPanel::askBeforeEnding(const QStringList &programs, const QString &action, std::function<void()> proceed)
{
    const QString verb = action == QLatin1String("Quit") ? QStringLiteral("Quitting") : QStringLiteral("Closing");
    const QString detail = programs.size() == 1 ? verb + QStringLiteral(" ends it, and what it has not saved is lost.")
                                                : verb + QStringLiteral(" ends them, and what they have not saved is lost.");
    const QString title = programs.size() == 1 ? QStringLiteral("Program Still Running") : QStringLiteral("Programs Still Running");
    QMessageBox *box = ask(QStringLiteral("terminalEndQuestion"), title, runningQuestion(programs), detail);
    QPushButton *end = box->addButton(action, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, end, proceed = std::move(proceed)] {
        const bool ending = box->clickedButton() == end;
        takeKeyboardBack();
        if (ending)
            proceed();
    });
    present(box);
}

void TerminalPanel::duplicateTab(const QUuid &id)
{
    TerminalTabs::duplicateTab(m_sheets, id);
}

// One name is edited at a time: starting on another tab drops the edit under way unsaved.
void TerminalPanel::startRename(TerminalSession *session)
{
    if (!session)
        return;
    m_renameText = session->displayName().isEmpty() ? TerminalTabs::folderName(session->cwd()) : session->displayName();
    m_renamingID = session->id();
    m_strip->setRenaming(m_renamingID, m_renameText);
    if (TerminalTabChip *chip = m_strip->chipFor(m_renamingID)) {
        chip->renameField()->setFocus(Qt::OtherFocusReason);
        chip->renameField()->selectAll();
    }
}

// A name of only white space gives the tab its folder's name back.
void TerminalPanel::commitRename(TerminalSession *session)
{
    if (session)
        session->setDisplayName(m_renameText.trimmed());
    cancelRename();
}

void TerminalPanel::cancelRename()
{
    m_renamingID = QUuid();
    m_strip->setRenaming(m_renamingID, m_renameText);
    if (m_view)
        m_view->focusLine();
}

QString TerminalPanel::runLinesQuestion(qsizetype lines)
{
    return QStringLiteral("Run %1 lines?").arg(lines);
}

QString TerminalPanel::popOutDetail(const QString &input)
{
    const QString quoted = input.left(GraphemeText::endOfFirst(input, quotedCharacters).value_or(input.size()));
    return QStringLiteral("You're popping out to an external terminal \u2014 the text you typed (\u201c") + quoted
           + QStringLiteral("\u201d) won't carry across.");
}

QMessageBox *TerminalPanel::ask(const QString &objectName, const QString &title, const QString &text, const QString &detail)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
    box->setObjectName(objectName);
    // Typed and printed text is quoted as it is: never taken as markup.
    showPlainText(box, text, detail);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_question = box;
    return box;
}

void TerminalPanel::present(QMessageBox *box)
{
    box->open();
    // The keyboard goes to the question also where no window manager hands it over.
    box->activateWindow();
}

// The window takes the keyboard back when a question closes (a window manager does this too;
// without one the keys would reach no window at all), and the line has it.
void TerminalPanel::takeKeyboardBack()
{
    if (window()->isVisible())
        window()->activateWindow();
    if (m_view)
        m_view->focusLine();
}

void TerminalPanel::send(TerminalSession *session)
{
    const QString text = m_input;
    const QStringList commands = TerminalText::commandLines(text);
    if (commands.size() < 2) {
        runSent(session, text);
        return;
    }
    // A paste, snippet or recalled entry of several lines: one command per line, asked first
    // (the line shows its line breaks as spaces, so the question lists the commands).
    QMessageBox *box = ask(QStringLiteral("terminalRunLines"), QStringLiteral("Run Lines"), runLinesQuestion(commands.size()),
                           listed(commands));
    QPushButton *run = box->addButton(QStringLiteral("Run"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const QPointer<TerminalSession> target(session);
    connect(box, &QMessageBox::finished, this, [this, box, run, target, text] {
        if (box->clickedButton() == run && target)
            runSent(target, text);
        takeKeyboardBack();
    });
    present(box);
}

void TerminalPanel::runSent(TerminalSession *session, const QString &text)
{
    if (m_view)
        m_view->setInput(QString());
    m_input.clear();
    if (!session)
        return;
    // Not awaited: the session appends the output when the command is done.
    session->run(text);
}

void TerminalPanel::popOut()
{
    if (TerminalText::trimmedHorizontal(m_input).isEmpty()) {
        openExternal();
        return;
    }
    QMessageBox *box = ask(QStringLiteral("terminalPopOutQuestion"), QStringLiteral("Open in External Terminal"),
                           QStringLiteral("Discard your unsent command?"), popOutDetail(m_input));
    QPushButton *popOut = box->addButton(QStringLiteral("Pop Out"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(popOut);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, popOut] {
        if (box->clickedButton() == popOut)
            openExternal();
        takeKeyboardBack();
    });
    present(box);
}

// Only the folder goes across; the typed line, the tab and its shell stay as they are.
void TerminalPanel::openExternal()
{
    const TerminalSession *session = activeSession();
    TerminalToggle::openExternalTerminal(session ? session->cwd() : m_workingDirectory());
}

// The screen and its scrollback stay: the shell's next output shows them again.
void TerminalPanel::clear()
{
    if (TerminalSession *session = activeSession())
        session->setOutput(QString());
}

namespace {

// Turns the size mode of key off when it is on; else on, with the other mode off.
void toggleMode(const QString &key, const QString &other)
{
    UserDefaults &defaults = UserDefaults::standard();
    if (defaults.boolValue(key)) {
        defaults.setBool(key, false);
        return;
    }
    defaults.setBool(key, true);
    if (defaults.boolValue(other))
        defaults.setBool(other, false);
}

} // namespace

// The keys that reach the panel from the focused control inside it (no field used them).
bool TerminalPanel::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride
        && TerminalPanelKeys::claims(static_cast<QKeyEvent *>(event), TerminalArea::isMaximized())) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TerminalPanel::keyPressEvent(QKeyEvent *event)
{
    using Key = TerminalPanelKeys::Key;
    switch (TerminalPanelKeys::of(event, TerminalArea::isMaximized())) {
    case Key::none:
        if (!TerminalPanelKeys::keepsFromWindow(event))
            QWidget::keyPressEvent(event);
        return;
    case Key::newTab: addTab(); break;
    case Key::closeTab:
        if (!m_sheets.activeTerminalID().isNull())
            closeTab(m_sheets.activeTerminalID());
        break;
    case Key::previousTab: TerminalTabs::jumpRelative(m_sheets, -1); break;
    case Key::nextTab: TerminalTabs::jumpRelative(m_sheets, 1); break;
    case Key::jump: TerminalTabs::jumpToIndex(m_sheets, event->key() - Qt::Key_1); break;
    case Key::copy:
        if (m_view && m_view->outputView()->hasSelection())
            QApplication::clipboard()->setText(m_view->outputView()->selectedText());
        break;
    case Key::escape: UserDefaults::standard().setBool(TerminalArea::maximizedKey(), false); break;
    // A text field of the panel kept the window's terminal key from its shortcut: it still
    // works here.
    case Key::toggleTerminal:
        if (ActionRegistry *registry = ActionRegistry::of(this)) {
            if (QAction *action = registry->fixed(FixedCommands::name(FixedCommand::toggleTerminal)))
                action->trigger();
        }
        break;
    }
    event->accept();
}

void TerminalPanel::toggleMinimize()
{
    toggleMode(TerminalArea::minimizedKey(), TerminalArea::maximizedKey());
}

void TerminalPanel::toggleMaximize()
{
    toggleMode(TerminalArea::maximizedKey(), TerminalArea::minimizedKey());
}

} // namespace Pelk
