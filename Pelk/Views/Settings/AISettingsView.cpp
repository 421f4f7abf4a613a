#include "AISettingsView.h"

#include "AISettingsTexts.h"
#include "SettingsForm.h"

#include "AppServices.h"
#include "Models/AI/AIPreferences.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Platform/DesktopTerms.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/DesignSystem/PlainLabel.h"
#include "Views/DesignSystem/SymbolLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

namespace Texts = AISettingsTexts;

constexpr int labelWidth = 100;

// A row: the title in a column 100 px wide, then the controls.
QWidget *labelledRow(const QString &title, const QList<QWidget *> &controls, QLabel **titleLabel = nullptr)
{
    QWidget *row = SettingsRows::row(nullptr);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    auto *label = new QLabel(title, row);
    label->setFixedWidth(labelWidth);
    layout->addWidget(label);
    for (QWidget *control : controls) {
        control->setParent(row);
        layout->addWidget(control, control->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? 0 : 1);
    }
    if (titleLabel)
        *titleLabel = label;
    return row;
}

// A notice: a symbol beside a first line and a caption under it.
QWidget *notice(const QString &symbol, PelkToken colour, QLabel *first, QLabel *caption, int spacing)
{
    QWidget *row = SettingsRows::row(nullptr);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    QLabel *mark = symbolLabel(symbol, [colour](const QPalette &palette) { return PelkTokens::colour(colour, palette); }, 16, row);
    mark->setFixedSize(18, 18);
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    first->setParent(row);
    caption->setParent(row);
    texts->addWidget(first);
    texts->addWidget(caption);
    layout->addLayout(texts, 1);
    return row;
}

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

} // namespace

AISettingsView::AISettingsView(AIPreferences &prefs, AWSProfileDiscovery &profiles, QWidget *parent)
    : AISettingsView(prefs, profiles, Options(), parent)
{
}

AISettingsView::AISettingsView(AIPreferences &prefs, AWSProfileDiscovery &profiles, Options options, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_profiles(profiles)
    , m_options(std::move(options))
    , m_session(m_options.session ? m_options.session : &AppServices::current().networkSession())
    , m_choices({m_options.ollamaBase, m_options.llamaCppBase, m_options.probeTimeoutMs, m_options.bedrockEndpoint, m_session})
{
    setObjectName(QStringLiteral("AISettingsView"));
    connect(&m_choices, &AIModelChoices::changed, this, &AISettingsView::redraw);
    connect(&m_choices, &AIModelChoices::localDetectionFinished, this, &AISettingsView::localDetectionFinished);
    connect(&m_choices, &AIModelChoices::bedrockListingFinished, this, &AISettingsView::bedrockListingFinished);
    connect(&m_choices, &AIModelChoices::bedrockListingDropped, this, &AISettingsView::bedrockListingDropped);
    build();
    bindFields();
    m_shownProfile = m_prefs.bedrockProfile();
    redraw();
}

AISettingsView::~AISettingsView()
{
    cancelRuns();
}

void AISettingsView::build()
{
    SettingsForm *form = SettingsForm::filling(this);

    SettingsSection *ai = form->addSection(QStringLiteral("AI"), QStringLiteral("sparkles"));
    m_enabled = ai->addSwitch(
        QStringLiteral("Enable AI features"), QStringLiteral("sparkles"),
        QStringLiteral("Off by default. When on, Pelk surfaces AI affordances (summarise diff, explain commit, launcher "
                       "intent → action) — but only if you've also connected a provider below."));
    m_enabled->setObjectName(QStringLiteral("aiEnabled"));

    SettingsSection *provider = form->addSection(QStringLiteral("Provider"), QStringLiteral("personalhotspot"));
    provider->addRow(buildStatusRow());
    // The provider's rows, each with the line above it: redraw shows those of the kind chosen.
    const AddRow addRow = [this, provider](QWidget *row) {
        m_rowLines.append(std::make_pair(row, provider->addRow(row)));
        return row;
    };
    buildFields(addRow);
    buildNotices(addRow);
    buildCaptions(addRow);

    SettingsSection *privacy = form->addSection(QStringLiteral("Privacy"), QStringLiteral("hand.raised"));
    m_privacy = SettingsRows::caption(QString(), nullptr);
    m_privacy->setObjectName(QStringLiteral("aiPrivacy"));
    m_privacy->setContentsMargins(10, 8, 10, 8);
    privacy->addRow(m_privacy);
}

// The provider's state: a symbol and a sentence.
QWidget *AISettingsView::buildStatusRow()
{
    QWidget *statusRow = SettingsRows::row(nullptr);
    auto *statusLayout = static_cast<QHBoxLayout *>(statusRow->layout());
    statusLayout->setSpacing(6);
    statusLayout->setContentsMargins(10, 8, 10, 8);
    m_statusSymbol = new QLabel(statusRow);
    m_statusSymbol->setObjectName(QStringLiteral("aiStatusSymbol"));
    m_statusSymbol->setFixedSize(18, 18);
    m_status = wrapped(plainLabel(QString(), statusRow));
    m_status->setObjectName(QStringLiteral("aiStatus"));
    QFont callout = PelkFont::body(m_status->font(), 12);
    callout.setWeight(QFont::Medium);
    m_status->setFont(callout);
    statusLayout->addWidget(m_statusSymbol);
    statusLayout->addWidget(m_status, 1);
    return statusRow;
}

// Provider, endpoint, Bedrock's profile and region, model, API key.
void AISettingsView::buildFields(const AddRow &addRow)
{
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("aiProviderKind"));
    m_kind->setAccessibleName(QStringLiteral("Provider"));
    SettingsRows::keepWheelForScrolling(m_kind);
    for (AIProviderKind kind : allAIProviderKinds())
        m_kind->addItem(displayName(kind));
    addRow(labelledRow(QStringLiteral("Provider"), {m_kind}));

    m_baseURL = new QLineEdit;
    m_baseURL->setObjectName(QStringLiteral("aiBaseURL"));
    m_baseURLRow = addRow(labelledRow(QStringLiteral("Endpoint"), {m_baseURL}, &m_baseURLLabel));

    m_profile = new QComboBox;
    m_profile->setObjectName(QStringLiteral("aiBedrockProfile"));
    m_profile->setAccessibleName(QStringLiteral("Profile"));
    SettingsRows::keepWheelForScrolling(m_profile);
    m_profileRow = addRow(labelledRow(QStringLiteral("Profile"), {m_profile}));

    m_region = new QLineEdit;
    m_region->setObjectName(QStringLiteral("aiBedrockRegion"));
    m_region->setAccessibleName(QStringLiteral("Region"));
    m_region->setPlaceholderText(QString::fromUtf16(Texts::defaultRegion));
    m_regionRow = addRow(labelledRow(QStringLiteral("Region"), {m_region}));

    m_modelPicker = new QComboBox;
    m_modelPicker->setObjectName(QStringLiteral("aiModelPicker"));
    m_modelPicker->setAccessibleName(QStringLiteral("Model"));
    SettingsRows::keepWheelForScrolling(m_modelPicker);
    m_model = new QLineEdit;
    m_model->setObjectName(QStringLiteral("aiModel"));
    m_model->setAccessibleName(QStringLiteral("Model"));
    m_busy = new QProgressBar;
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(28, 6);
    m_busy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("aiRefreshModels"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(PelkTokens::symbolFor(QStringLiteral("arrow.clockwise"), PelkToken::primary, 16));
    m_refresh->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_refresh->setFocusPolicy(Qt::StrongFocus);
    addRow(labelledRow(QStringLiteral("Model"), {m_modelPicker, m_model, m_busy, m_refresh}));

    m_apiKey = new QLineEdit;
    m_apiKey->setObjectName(QStringLiteral("aiApiKey"));
    m_apiKey->setAccessibleName(QStringLiteral("API Key"));
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_keyRow = addRow(labelledRow(QStringLiteral("API Key"), {m_apiKey}));
    m_keyStoreError = SettingsRows::caption(QString(), nullptr);
    m_keyStoreError->setObjectName(QStringLiteral("aiKeyStoreError"));
    m_keyStoreError->setContentsMargins(10, 4, 10, 4);
    addRow(m_keyStoreError);
}

// What a provider lacks: no local server, Bedrock's models not listed, no AWS profile.
void AISettingsView::buildNotices(const AddRow &addRow)
{
    auto *noLocal = wrapped(plainLabel(QStringLiteral("No local AI detected."), nullptr));
    auto *noLocalCaption = SettingsRows::caption(QString(), nullptr);
    noLocalCaption->setTextFormat(Qt::RichText);
    noLocalCaption->setOpenExternalLinks(true);
    const QString download = QString::fromUtf16(Texts::ollamaDownload);
    noLocalCaption->setText(Texts::withCodeSpans(QStringLiteral("Pelk probes Ollama (port 11434) and llama.cpp (port 8080). "))
                            + QStringLiteral("Install Ollama from <a href=\"%1\">%1</a>").arg(download.toHtmlEscaped())
                            + Texts::withCodeSpans(QStringLiteral(", run `ollama pull llama3.2:3b`, then click the refresh icon.")));
    m_noLocalNotice = addRow(notice(QStringLiteral("questionmark.circle"), PelkToken::secondary, noLocal, noLocalCaption, 4));
    m_noLocalNotice->setObjectName(QStringLiteral("aiNoLocalNotice"));

    auto *listFailed = wrapped(plainLabel(QStringLiteral("Couldn't list Bedrock models"), nullptr));
    QFont semibold = PelkFont::caption(listFailed->font());
    semibold.setWeight(QFont::DemiBold);
    listFailed->setFont(semibold);
    m_bedrockError = SettingsRows::caption(QString(), nullptr);
    m_bedrockError->setObjectName(QStringLiteral("aiBedrockError"));
    m_bedrockErrorNotice = addRow(notice(QStringLiteral("exclamationmark.triangle"), PelkToken::warning, listFailed, m_bedrockError, 2));
    m_bedrockErrorNotice->setObjectName(QStringLiteral("aiBedrockErrorNotice"));

    auto *noProfilesCaption = SettingsRows::caption(QString(), nullptr);
    noProfilesCaption->setTextFormat(Qt::RichText);
    noProfilesCaption->setText(Texts::withCodeSpans(QStringLiteral(
        "Configure one with `aws configure --profile <name>` (writes to `~/.aws/credentials`), or copy keys from your IAM "
        "Identity Center login. SSO-only profiles aren't usable here yet.")));
    m_noProfilesNotice = addRow(notice(QStringLiteral("questionmark.circle"), PelkToken::secondary,
                                       wrapped(plainLabel(QStringLiteral("No AWS profiles found."), nullptr)), noProfilesCaption, 4));
    m_noProfilesNotice->setObjectName(QStringLiteral("aiNoProfilesNotice"));
}

// Each kind of provider's caption under its rows.
void AISettingsView::buildCaptions(const AddRow &addRow)
{
    m_localCaption = SettingsRows::caption(QString(), nullptr);
    m_localCaption->setObjectName(QStringLiteral("aiLocalCaption"));
    m_httpCaption = SettingsRows::caption(
        DesktopTerms::text(QStringLiteral("API key is stored in Keychain (one slot per provider — switch providers and the key "
                                          "follows). Leave the override fields empty to use each provider's defaults.")),
        nullptr);
    m_bedrockCaption = SettingsRows::caption(QString(), nullptr);
    m_bedrockCaption->setTextFormat(Qt::RichText);
    m_bedrockCaption->setText(Texts::withCodeSpans(QStringLiteral(
        "Bedrock fronts every frontier model (Claude, Llama, Mistral, Titan, Cohere) under one provider. Credentials are "
        "read from `~/.aws/credentials` — Pelk never copies them into its own storage.")));
    for (QLabel *caption : {m_localCaption, m_httpCaption, m_bedrockCaption}) {
        caption->setContentsMargins(10, 6, 10, 6);
        addRow(caption);
    }
}

void AISettingsView::bindFields()
{
    connect(m_enabled, &QCheckBox::toggled, &m_prefs, [this](bool on) { m_prefs.setEnabled(on); });
    connect(m_kind, &QComboBox::activated, &m_prefs, [this](int index) {
        if (index >= 0 && index < allAIProviderKinds().size())
            m_prefs.setProviderKind(allAIProviderKinds().at(index));
    });
    connect(m_baseURL, &QLineEdit::textEdited, &m_prefs, [this](const QString &text) { m_prefs.setBaseURLOverride(text); });
    connect(m_model, &QLineEdit::textEdited, &m_prefs, [this](const QString &text) { m_prefs.setModelOverride(text); });
    connect(m_apiKey, &QLineEdit::textEdited, &m_prefs, [this](const QString &text) { m_prefs.setApiKey(text); });
    connect(m_region, &QLineEdit::textEdited, &m_prefs, [this](const QString &text) { m_prefs.setBedrockRegion(text); });
    connect(m_modelPicker, &QComboBox::activated, this, &AISettingsView::chooseModel);
    connect(m_profile, &QComboBox::activated, &m_prefs,
            [this](int index) { m_prefs.setBedrockProfile(m_profile->itemData(index).toString()); });
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_prefs.providerKind() == AIProviderKind::bedrock)
            refreshBedrockModels();
        else
            refreshLocalDetection();
    });

    connect(&m_prefs, &AIPreferences::providerKindChanged, this, &AISettingsView::kindChanged);
    connect(&m_prefs, &AIPreferences::settingsChanged, this, &AISettingsView::settingsChanged);
    for (const auto signal : {&AIPreferences::enabledChanged, &AIPreferences::apiKeyChanged, &AIPreferences::configurationChanged,
                              &AIPreferences::keyStoreErrorChanged, &AIPreferences::keyringSettled})
        connect(&m_prefs, signal, this, &AISettingsView::redraw);
    connect(&m_profiles, &AWSProfileDiscovery::profilesChanged, this, &AISettingsView::redraw);
}

QString AISettingsView::statusText() const
{
    return m_status->text();
}

void AISettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The pane opens on what the settings hold now: both triggers run, and a Bedrock profile
    // is listed once, not once for each.
    kindChanged();
    m_shownProfile = m_prefs.bedrockProfile();
    if (m_prefs.providerKind() != AIProviderKind::bedrock || m_shownProfile.isEmpty())
        bedrockProfileChanged();
}

void AISettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        cancelRuns();
}

void AISettingsView::kindChanged()
{
    redraw();
    if (!isVisible())
        return;
    cancelRuns();
    const AIProviderKind kind = m_prefs.providerKind();
    if (kind == AIProviderKind::local)
        refreshLocalDetection();
    else if (kind == AIProviderKind::bedrock && !m_prefs.bedrockProfile().isEmpty())
        refreshBedrockModels();
}

void AISettingsView::settingsChanged()
{
    redraw();
    if (m_prefs.bedrockProfile() != m_shownProfile) {
        m_shownProfile = m_prefs.bedrockProfile();
        if (isVisible())
            bedrockProfileChanged();
    }
}

void AISettingsView::bedrockProfileChanged()
{
    if (m_prefs.providerKind() == AIProviderKind::bedrock && !m_prefs.bedrockProfile().isEmpty()) {
        refreshBedrockModels();
        return;
    }
    m_choices.forgetBedrock();
}

// Runs still going write nothing from now on; what they showed stays.
void AISettingsView::cancelRuns()
{
    m_choices.cancel();
    if (m_status)
        redraw();
}

void AISettingsView::refreshLocalDetection()
{
    m_choices.detectLocal();
}

void AISettingsView::refreshBedrockModels()
{
    const QString region = m_prefs.bedrockRegion().isEmpty() ? QString::fromUtf16(Texts::defaultRegion) : m_prefs.bedrockRegion();
    m_choices.listBedrock(m_prefs.bedrockProfile(), region);
}

void AISettingsView::chooseModel(int index)
{
    if (index >= 0)
        m_prefs.setModelOverride(m_modelPicker->itemData(index).toString());
}

// What the AI pane shows for the settings and its view state: every control follows the
// preferences, so a change written anywhere shows here at once.
namespace {

void showText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return; // the user's own edit coming back: the cursor stays where it is
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// Fills the picker with (label, value) rows unless it holds exactly these already, then selects
// the row of the value (none when no row has it).
void showChoices(QComboBox *picker, const QList<std::pair<QString, QString>> &rows, const QString &value)
{
    const QSignalBlocker blocker(picker);
    bool same = picker->count() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same = picker->itemText(i) == rows.at(i).first && picker->itemData(i).toString() == rows.at(i).second;
    if (!same) {
        picker->clear();
        for (const auto &[label, data] : rows)
            picker->addItem(label, data);
    }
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

void AISettingsView::redraw()
{
    const AIProviderKind kind = m_prefs.providerKind();
    const bool local = kind == AIProviderKind::local;
    const bool bedrock = kind == AIProviderKind::bedrock;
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

    const QUrl localEndpoint = AIPreferences::baseURLFor(AIProviderKind::local, m_prefs.baseURLOverride());
    m_localCaption->setText(AISettingsTexts::localCaption(localEndpoint));
    m_privacy->setText(AISettingsTexts::privacyText(localEndpoint));
    if (m_choices.bedrockListError())
        m_bedrockError->setText(*m_choices.bedrockListError());

    bool anyUsable = false;
    for (const AWSProfile &profile : m_profiles.profiles())
        anyUsable = anyUsable || profile.isUsable();

    const QList<std::pair<QWidget *, bool>> shown{
        {m_baseURLRow, !bedrock},
        {m_profileRow, bedrock},
        {m_regionRow, bedrock},
        {m_keyRow, http},
        {m_keyStoreError, http && !m_prefs.keyStoreError().isEmpty()},
        {m_noLocalNotice, local && m_choices.detectedLocal().isEmpty() && !m_choices.isDetectingLocal()},
        {m_bedrockErrorNotice, bedrock && m_choices.bedrockListError().has_value()},
        {m_noProfilesNotice, bedrock && !anyUsable},
        {m_localCaption, local},
        {m_httpCaption, http},
        {m_bedrockCaption, bedrock},
    };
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
        for (const LocalAIDetector::DetectedModel &model : m_choices.detectedLocal())
            rows.append({model.label, model.modelID});
    } else if (kind == AIProviderKind::bedrock) {
        for (const BedrockModelLister::Model &model : m_choices.bedrockModels())
            rows.append({model.displayLabel(), model.modelID});
    }
    const bool picking = rows.size() > 1;
    if (picking)
        showChoices(m_modelPicker, rows, m_prefs.modelOverride());
    m_modelPicker->setVisible(picking);
    m_model->setVisible(!picking);
    m_model->setPlaceholderText(defaultModel(kind));
    showText(m_model, m_prefs.modelOverride());

    const bool finds = kind == AIProviderKind::local || kind == AIProviderKind::bedrock;
    const bool busy = kind == AIProviderKind::local ? m_choices.isDetectingLocal() : m_choices.isBedrockListing();
    m_refresh->setVisible(finds);
    m_busy->setVisible(finds && busy);
    m_refresh->setToolTip(kind == AIProviderKind::local ? QStringLiteral("Re-probe localhost for installed models")
                                                        : QStringLiteral("List models accessible to this profile"));
    m_refresh->setAccessibleName(m_refresh->toolTip());
    m_refresh->setEnabled(kind == AIProviderKind::local || (!m_prefs.bedrockProfile().isEmpty() && !m_choices.isBedrockListing()));
}

} // namespace Pelk
