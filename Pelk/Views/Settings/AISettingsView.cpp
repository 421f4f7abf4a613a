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
{
    setObjectName(QStringLiteral("AISettingsView"));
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
    ++m_bedrockRun;
    m_bedrockCancel.cancel();
    m_bedrockListing = false;
    m_bedrockModels.clear();
    m_bedrockListError.reset();
    redraw();
}

// Runs still going write nothing from now on; what they showed stays.
void AISettingsView::cancelRuns()
{
    ++m_localRun;
    ++m_bedrockRun;
    m_localCancel.cancel();
    m_bedrockCancel.cancel();
    m_detectingLocal = false;
    m_bedrockListing = false;
    if (m_status)
        redraw();
}

void AISettingsView::refreshLocalDetection()
{
    m_localCancel.cancel();
    m_localCancel = CancellationSource();
    m_detectingLocal = true;
    redraw();
    detect(++m_localRun, m_localCancel.token());
}

QCoro::Task<> AISettingsView::detect(quint64 run, CancellationToken cancel)
{
    QPointer<AISettingsView> self(this);
    QCoro::Task<QList<LocalAIDetector::DetectedModel>> probing = LocalAIDetector::detect(
        m_options.ollamaBase, m_options.llamaCppBase, m_options.probeTimeoutMs, m_session, cancel);
    QList<LocalAIDetector::DetectedModel> models = co_await std::move(probing);
    if (!self || run != m_localRun)
        co_return;
    m_detectedLocal = std::move(models);
    m_detectingLocal = false;
    redraw();
    Q_EMIT localDetectionFinished();
}

void AISettingsView::refreshBedrockModels()
{
    const quint64 run = ++m_bedrockRun;
    m_bedrockCancel.cancel();
    m_bedrockCancel = CancellationSource();
    m_bedrockListing = false; // the run it replaced writes nothing now
    const QString profile = m_prefs.bedrockProfile();
    const std::optional<BedrockCredentials> credentials =
        profile.isEmpty() || !AIPreferences::bedrockCredentialResolver ? std::nullopt
                                                                       : AIPreferences::bedrockCredentialResolver(profile);
    if (!credentials) {
        m_bedrockModels.clear();
        if (profile.isEmpty())
            m_bedrockListError.reset();
        else
            m_bedrockListError = Texts::missingCredentials(profile);
        redraw();
        Q_EMIT bedrockListingFinished();
        return;
    }
    m_bedrockListing = true;
    m_bedrockListError.reset();
    redraw();
    const QString region = m_prefs.bedrockRegion().isEmpty() ? QString::fromUtf16(Texts::defaultRegion) : m_prefs.bedrockRegion();
    list(run, *credentials, region, m_bedrockCancel.token());
}

QCoro::Task<> AISettingsView::list(quint64 run, BedrockCredentials credentials, QString region, CancellationToken cancel)
{
    QPointer<AISettingsView> self(this);
    QList<BedrockModelLister::Model> models;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<BedrockModelLister::Model>> listing =
            BedrockModelLister::list(std::move(credentials), std::move(region), m_session, m_options.bedrockEndpoint, cancel);
        models = co_await std::move(listing);
    } catch (const PelkError &error) {
        failure = error.message();
    }
    if (!self)
        co_return;
    if (run != m_bedrockRun) {
        Q_EMIT bedrockListingDropped();
        co_return;
    }
    m_bedrockModels.clear();
    if (!failure) {
        for (const BedrockModelLister::Model &model : std::as_const(models)) {
            if (model.supportsConverse)
                m_bedrockModels.append(model);
        }
    }
    m_bedrockListError = failure;
    m_bedrockListing = false;
    redraw();
    Q_EMIT bedrockListingFinished();
}

void AISettingsView::chooseModel(int index)
{
    if (index >= 0)
        m_prefs.setModelOverride(m_modelPicker->itemData(index).toString());
}

} // namespace Pelk
