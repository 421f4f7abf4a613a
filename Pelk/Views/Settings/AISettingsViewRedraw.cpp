// What the AI pane shows for the settings and its view state: every control follows the
// preferences, so a change written anywhere shows here at once.
#include "AISettingsTexts.h"
#include "AISettingsView.h"

#include "Models/AI/AIPreferences.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>

namespace Pelk {

namespace {

// Shows a preference in a field without the field reporting it as an edit: equal text is left
// alone, other text goes in with the field's signals blocked.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return; // the user's own edit coming back: the cursor stays where it is
    // Unblocked, setText would emit textChanged, and a slot that writes the preference from it
    // would start another round.
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// Fills the picker with (label, value) rows unless it holds exactly these already, then selects
// the row of the value (none when no row has it).
void showChoices(QComboBox *picker, const QList<std::pair<QString, QString>> &rows, const QString &value)
{
    // Covers the whole refill: clear, the first addItem and setCurrentIndex can each move the
    // current index, and none of these is a choice by the user.
    const QSignalBlocker blocker(picker);
    bool same = picker->count() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = picker->itemText(i) == rows.at(i).first && picker->itemData(i).toString() == rows.at(i).second;
    // redraw() also runs for changes that have nothing to do with these rows; equal rows are kept,
    // which spares the picker a refill.
    if (!same) {
        picker->clear();
        for (const auto &[label, data] : rows)
            picker->addItem(label, data);
    }
    // The first row wins when two share a value. With the values "", "a", "b", the value "b" gives
    // index 2; "c" gives -1, which leaves no row current and the preference as it was.
    int index = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).second == value) {
            index = i;
            break;
        }
    }
    picker->setCurrentIndex(index);
}

} // namespace

// Rereads the preferences on each run instead of being told what changed, so it can follow any
// change, and a second run with nothing new leaves the pane the same.
void AISettingsView::redraw()
{
    const AIProviderKind kind = m_prefs.providerKind();
    const bool local = kind == AIProviderKind::local;
    const bool bedrock = kind == AIProviderKind::bedrock;
    // Defined by exclusion: a kind added to the enum lands here and gets the base URL and key rows
    // until it is given a case of its own.
    const bool http = !local && !bedrock;

    {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(m_prefs.enabled());
    }
    const bool configured = m_prefs.isConfigured();
    PaletteFollower::setSymbol(m_statusSymbol,
                               configured ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle"),
                               configured ? PelkToken::success : PelkToken::warning, 16);
    m_statusSymbol->setAccessibleName(configured ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    m_status->setText(AISettingsTexts::connectionStatus(m_prefs));
    {
        const QSignalBlocker blocker(m_kind);
        // The index is the kind's position in allAIProviderKinds(), so the picker's items must
        // stand in that list's order.
        m_kind->setCurrentIndex(int(allAIProviderKinds().indexOf(kind)));
    }

    m_baseURLLabel->setText(local ? QStringLiteral("Endpoint") : QStringLiteral("Base URL"));
    m_baseURL->setAccessibleName(m_baseURLLabel->text());
    m_baseURL->setPlaceholderText(defaultBaseURL(kind));
    showText(m_baseURL, m_prefs.baseURLOverride());
    showText(m_region, m_prefs.bedrockRegion());
    showText(m_apiKey, m_prefs.apiKey());
    m_apiKey->setPlaceholderText(AISettingsTexts::apiKeyPlaceholder(kind));
    m_keyStoreError->setText(m_prefs.keyStoreError());
    redrawProfiles();
    redrawModelRow();

    // Worked out for the local kind whichever kind is chosen, because the privacy text uses it too
    // and is not in the table of kind-dependent rows below.
    const QUrl localEndpoint = AIPreferences::baseURLFor(AIProviderKind::local, m_prefs.baseURLOverride());
    m_localCaption->setText(AISettingsTexts::localCaption(localEndpoint));
    m_privacy->setText(AISettingsTexts::privacyText(localEndpoint));
    if (m_bedrockListError)
        m_bedrockError->setText(*m_bedrockListError);

    // One usable profile is enough; an empty list leaves this false, and the notice shows while
    // Bedrock is chosen.
    bool anyUsable = false;
    for (const AWSProfile &profile : m_profiles.profiles())
        anyUsable = anyUsable || profile.isUsable();

    // Each widget with the condition for showing it. The notice about missing local models also
    // waits for the probe to end, as an empty list says nothing before that.
    const QList<std::pair<QWidget *, bool>> shown{
        {m_baseURLRow, !bedrock},
        {m_profileRow, bedrock},
        {m_regionRow, bedrock},
        {m_keyRow, http},
        {m_keyStoreError, http && !m_prefs.keyStoreError().isEmpty()},
        {m_noLocalNotice, local && m_detectedLocal.isEmpty() && !m_detectingLocal},
        {m_bedrockErrorNotice, bedrock && m_bedrockListError.has_value()},
        {m_noProfilesNotice, bedrock && !anyUsable},
        {m_localCaption, local},
        {m_httpCaption, http},
        {m_bedrockCaption, bedrock},
    };
    // A row and the line above it change together, so a hidden row leaves no stray line. A widget
    // that is not in m_rowLines keeps its visibility, so a new entry in the table needs one there
    // too.
    for (const auto &[widget, visible] : shown) {
        for (const auto &[row, line] : std::as_const(m_rowLines)) {
            if (row != widget)
                continue;
            row->setVisible(visible);
            if (line)
                line->setVisible(visible);
        }
    }
}

// The first row has an empty value, so it is selected while no profile is chosen. A stored profile
// that is gone or no longer usable matches no row and leaves the picker without a selection.
void AISettingsView::redrawProfiles()
{
    QList<std::pair<QString, QString>> rows{{QStringLiteral("(pick a profile)"), QString()}};
    for (const AWSProfile &profile : m_profiles.profiles()) {
        if (profile.isUsable())
            rows.append({profile.name, profile.name});
    }
    showChoices(m_profile, rows, m_prefs.bedrockProfile());
}

// The "Model" row: a picker over the found models when there are any, else the text field;
// the refresh button for the kinds that find models.
void AISettingsView::redrawModelRow()
{
    const AIProviderKind kind = m_prefs.providerKind();
    QList<std::pair<QString, QString>> rows{{AISettingsTexts::defaultModelRow(kind), QString()}};
    if (kind == AIProviderKind::local) {
        for (const LocalAIDetector::DetectedModel &model : m_detectedLocal)
            rows.append({model.label, model.modelID});
    } else if (kind == AIProviderKind::bedrock) {
        for (const BedrockModelLister::Model &model : m_bedrockModels)
            rows.append({model.displayLabel(), model.modelID});
    }
    // One row is the default alone. Two found models make three rows and show the picker; none
    // found leaves one row and shows the text field.
    const bool picking = rows.size() > 1;
    if (picking)
        showChoices(m_modelPicker, rows, m_prefs.modelOverride());
    m_modelPicker->setVisible(picking);
    m_model->setVisible(!picking);
    m_model->setPlaceholderText(defaultModel(kind));
    // Kept up to date while hidden too, so the field is right when the found models go away.
    showText(m_model, m_prefs.modelOverride());

    const bool finds = kind == AIProviderKind::local || kind == AIProviderKind::bedrock;
    const bool busy = kind == AIProviderKind::local ? m_detectingLocal : m_bedrockListing;
    m_refresh->setVisible(finds);
    // Both conditions are needed: for an HTTP kind, busy takes the state of the Bedrock listing,
    // which has no place in that row.
    m_busy->setVisible(finds && busy);
    m_refresh->setToolTip(kind == AIProviderKind::local ? QStringLiteral("Re-probe localhost for installed models")
                                                        : QStringLiteral("List models accessible to this profile"));
    m_refresh->setAccessibleName(m_refresh->toolTip());
    // A local probe can be started again while one runs, since the new run replaces it. Bedrock
    // needs a chosen profile and waits for the current listing to end.
    m_refresh->setEnabled(kind == AIProviderKind::local || (!m_prefs.bedrockProfile().isEmpty() && !m_bedrockListing));
}

} // namespace Pelk
