/*
 * Shows a key recorder for each command and keeps the recorders in step with the shortcut store. A
 * recorded key goes to capture(), which turns away keys held by fixed commands and passes the
 * others to the store. The store's bindingsChanged signal leads to showBindings(), which reads the
 * bindings back into the recorders, so the code that changes a binding does not touch them itself.
 * The rows fill m_recorders during construction, before the first showBindings().
 */
#include "ShortcutsSettings.h"

#include "SettingsForm.h"
#include "ShortcutRecorderField.h"

#include "Models/Shortcuts/ShortcutStore.h"
#include "Views/Commands/ActionRegistry.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace Pelk {

// The store is kept by reference and must outlive the pane.
ShortcutsSettings::ShortcutsSettings(ShortcutStore &store, QWidget *parent)
    : QWidget(parent), m_store(store), m_conflict(nullptr)
{
    setObjectName(QStringLiteral("ShortcutsSettings"));
    setMinimumWidth(520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The list scrolls on its own, so the bar under it (and a conflict it reports) stays in
    // sight of the row being recorded.
    auto *list = new QScrollArea(this);
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the width left for the rows constant.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setMinimumHeight(480);
    auto *form = new SettingsForm;
    for (const auto &[category, commands] : grouped()) {
        SettingsSection *card = form->addSection(category, QString());
        for (const CommandID command : commands)
            card->addRow(row(command, card));
    }
    // The form was created without a parent; the scroll area takes ownership here, once the
    // sections are in place.
    list->setWidget(form);
    layout->addWidget(list);
    layout->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(24 + 12, 12, 24 + 12, 12);
    m_conflict = SettingsRows::caption(QString(), bar);
    m_conflict->setObjectName(QStringLiteral("conflictMessage"));
    // Room for two lines: a line spacing of 15 gives a limit of 32 pixels. A longer message is cut
    // off here but can be read in full in the tooltip.
    m_conflict->setMaximumHeight(2 * m_conflict->fontMetrics().lineSpacing() + 2);
    barLayout->addWidget(m_conflict, 1);
    auto *resetAll = new QPushButton(QStringLiteral("Reset All"), bar);
    resetAll->setObjectName(QStringLiteral("resetAllShortcuts"));
    connect(resetAll, &QPushButton::clicked, this, &ShortcutsSettings::resetAll);
    barLayout->addWidget(resetAll, 0, Qt::AlignTop);
    layout->addWidget(bar);

    connect(&m_store, &ShortcutStore::bindingsChanged, this, &ShortcutsSettings::showBindings);
    // The recorders start out unbound, so they are filled once here without waiting for a signal.
    showBindings();
}

// Collects the distinct categories, sorts them, then copies out the commands of each in their
// original order. Commands of categories B, A, B thus give A with the second command, then B with
// the first and third.
QList<std::pair<QString, QList<CommandID>>> ShortcutsSettings::grouped()
{
    const QList<CommandID> commands = allCases<CommandID>();
    QStringList categories;
    for (const CommandID command : commands) {
        if (!categories.contains(category(command)))
            categories << category(command);
    }
    std::sort(categories.begin(), categories.end());
    QList<std::pair<QString, QList<CommandID>>> sections;
    for (const QString &name : categories) {
        QList<CommandID> members;
        std::copy_if(commands.cbegin(), commands.cend(), std::back_inserter(members),
                     [&name](CommandID command) { return category(command) == name; });
        sections.push_back({name, members});
    }
    return sections;
}

// Also registers the recorder in m_recorders, through which showBindings() and recorder() reach
// it.
QWidget *ShortcutsSettings::row(CommandID command, QWidget *parent)
{
    QWidget *line = SettingsRows::row(parent);
    auto *layout = static_cast<QHBoxLayout *>(line->layout());
    auto *title = new QLabel(shownTitle(command), line);
    layout->addWidget(title, 1);
    // Its key can be kept for later, but it is shown as what it is: no live command.
    if (!isOffered(command)) {
        // Just the title is greyed out; the recorder and the reset button stay usable.
        title->setEnabled(false);
        line->setToolTip(QStringLiteral("Not available yet"));
    }
    auto *recorder = new ShortcutRecorderField([this, command](const KeyShortcut &shortcut) { capture(command, shortcut); }, line);
    // One width for the usual bindings, so the column of recorders lines up.
    recorder->setMinimumLabelWidth(recorder->fontMetrics().horizontalAdvance(ShortcutRecorderField::unboundText()));
    recorder->setObjectName(rawValue(command));
    recorder->setAccessibleName(shownTitle(command));
    layout->addWidget(recorder);
    m_recorders.insert(command, recorder);
    auto *reset = new QToolButton(line);
    reset->setIcon(PelkTokens::symbolFor(QStringLiteral("arrow.uturn.backward"), PelkToken::secondary, 14));
    reset->setAutoRaise(true);
    reset->setToolTip(QStringLiteral("Reset to default"));
    reset->setAccessibleName(QStringLiteral("Reset %1 to default").arg(shownTitle(command)));
    reset->setObjectName(rawValue(command) + QStringLiteral("Reset"));
    connect(reset, &QToolButton::clicked, this, [this, command] { resetToDefault(command); });
    layout->addWidget(reset);
    return line;
}

QString ShortcutsSettings::conflictMessage() const
{
    return m_conflict->text();
}

void ShortcutsSettings::setConflictMessage(const QString &message)
{
    m_conflict->setText(message);
    // The label shows plain text, but a tooltip may take its text for rich text, so the message is
    // converted first.
    m_conflict->setToolTip(plainRichText(message));
}

// The fixed commands are checked first, and a match returns before the store is touched. Otherwise
// the result's message replaces whatever the bar showed before.
void ShortcutsSettings::capture(CommandID command, const KeyShortcut &shortcut)
{
    // A fixed command keeps its key: taken by a second command it would run neither.
    if (std::optional<QString> holder = ActionRegistry::fixedHolder(ActionRegistry::keySequence(shortcut))) {
        // Drops a trailing ellipsis so that the name reads well inside the sentence: "Find…"
        // becomes "Find".
        if (holder->endsWith(QChar(0x2026)))
            holder->chop(1);
        setConflictMessage(shortcut.displayString() + QStringLiteral(" belongs to ") + *holder
                           + QStringLiteral(", which can't be rebound — nothing was changed."));
        return;
    }
    const ShortcutAssignResult result = m_store.set(shortcut, command);
    setConflictMessage(result.message(shortcut));
}

void ShortcutsSettings::resetToDefault(CommandID command)
{
    m_store.resetToDefault(command);
}

void ShortcutsSettings::resetAll()
{
    m_store.resetAll();
    // An earlier message speaks of bindings that the reset has replaced.
    setConflictMessage(QString());
}

// The hash has no fixed order, which does not matter as each recorder gets its own command's
// binding. setCurrent() does not call the capture callback, so refreshing does not write back to
// the store.
void ShortcutsSettings::showBindings()
{
    for (auto it = m_recorders.cbegin(); it != m_recorders.cend(); ++it)
        it.value()->setCurrent(m_store.binding(it.key()));
}

} // namespace Pelk
