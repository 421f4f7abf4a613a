/*
 * Builds the search settings pane, in which each control is bound in both directions to one
 * preference and the pane keeps no copy of the values. An edit goes from the control through
 * SettingsBinding into the store, and a change signal from the store updates the control. The
 * reset button uses the same path: it writes to the store alone and leaves the editor to follow.
 */
#include "SearchSettingsView.h"

#include "SettingsBinding.h"
#include "SettingsForm.h"
#include "SettingsNotes.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/DesktopTerms.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {
using PS = PreferencesStore;
namespace Bind = SettingsBinding;
} // namespace

// The preferences are held by reference and have to outlive the pane. The exclusions editor is
// created here without a parent and gets its owner further down.
SearchSettingsView::SearchSettingsView(PreferencesStore &prefs, QWidget *parent)
    : QWidget(parent), m_prefs(prefs), m_exclusions(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("SearchSettingsView"));
    SettingsForm *form = SettingsForm::filling(this);

    SettingsSection *engine = form->addSection(QStringLiteral("Engine"), QStringLiteral("magnifyingglass"),
                                               QStringLiteral("Stored for later; Pelk does not act on these yet."));
    QCheckBox *index = engine->addSwitch(
        DesktopTerms::text(QStringLiteral("Use Spotlight when available")), QStringLiteral("sparkle.magnifyingglass"),
        DesktopTerms::text(QStringLiteral("Falls back to Pelk's native walker on volumes Spotlight does not index.")));
    index->setObjectName(QStringLiteral("useSpotlight"));
    // The binding shows the stored value before it connects the writing side, so opening the pane
    // writes nothing.
    Bind::toggle(index, m_prefs, &PS::useSpotlight, &PS::setUseSpotlight, &PS::useSpotlightChanged);
    QCheckBox *content = engine->addSwitch(QStringLiteral("Search file contents as well as names"),
                                           QStringLiteral("doc.text.magnifyingglass"));
    content->setObjectName(QStringLiteral("searchContent"));
    Bind::toggle(content, m_prefs, &PS::searchContent, &PS::setSearchContent, &PS::searchContentChanged);

    SettingsSection *limits = form->addSection(QStringLiteral("Limits & Scope"), QStringLiteral("slider.horizontal.3"),
                                               QStringLiteral("Stored for later; Pelk does not act on these yet."));
    QComboBox *count = limits->addPicker(QStringLiteral("Maximum result count"), QStringLiteral("number"));
    count->setObjectName(QStringLiteral("maxResultCount"));
    // The choices come from the cases of the enumeration in declaration order, so a case added
    // there appears here without a change to this pane.
    Bind::options(count, m_prefs, &PS::maxResultCount, &PS::setMaxResultCount, &PS::maxResultCountChanged,
                  Bind::labelled<MaxResultPref>());
    QComboBox *scope = limits->addPicker(QStringLiteral("Default scope"), QStringLiteral("scope"));
    scope->setObjectName(QStringLiteral("searchScope"));
    Bind::options(scope, m_prefs, &PS::searchScope, &PS::setSearchScope, &PS::searchScopeChanged,
                  Bind::labelled<SearchScopePref>());

    SettingsSection *exclusions = form->addSection(QStringLiteral("Exclusions"), QStringLiteral("nosign"));
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(10, 4 + 6, 10, 4 + 6);
    column->setSpacing(6);
    auto *heading = new QLabel(QStringLiteral("Exclude paths from search"), block);
    heading->setFont(PelkFont::secondary(heading->font()));
    column->addWidget(heading);
    column->addWidget(SettingsRows::caption(QStringLiteral("One glob pattern per line. Matches are skipped during recursion."), block));
    // From here on block owns the editor; m_exclusions is a plain pointer for access and must not
    // be deleted separately.
    m_exclusions->setParent(block);
    m_exclusions->setObjectName(QStringLiteral("searchExcludePatterns"));
    m_exclusions->setAccessibleName(QStringLiteral("Exclude paths from search"));
    m_exclusions->setFont(PelkFont::mono(m_exclusions->font(), 13));
    m_exclusions->setMinimumHeight(140);
    m_exclusions->setTabChangesFocus(true);
    // Without wrapping, each visible line is exactly one pattern; a long one scrolls sideways
    // instead of looking like two.
    m_exclusions->setLineWrapMode(QPlainTextEdit::NoWrap);
    Bind::plainText(m_exclusions, m_prefs, &PS::searchExcludePatterns, &PS::setSearchExcludePatterns,
                    &PS::searchExcludePatternsChanged);
    column->addWidget(m_exclusions);
    exclusions->addRow(block);

    QPushButton *reset = exclusions->addButton(QStringLiteral("Reset to defaults"), QStringLiteral("arrow.counterclockwise"));
    reset->setObjectName(QStringLiteral("resetExclusions"));
    connect(reset, &QPushButton::clicked, this, &SearchSettingsView::resetExclusions);
    SettingsNotes::markUnread(this);
}

// Replaces everything in the stored patterns, including the user's own. The editor is refreshed by
// the change signal through the binding made in the constructor, with its signals blocked, so the
// defaults are not written a second time. An editor that already shows this text is left alone and
// keeps its cursor.
void SearchSettingsView::resetExclusions()
{
    m_prefs.setSearchExcludePatterns(PreferencesStore::searchExcludePatternsDefault());
}

} // namespace Pelk
