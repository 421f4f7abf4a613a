#pragma once

#include "AIModelChoices.h"

#include "AI/BedrockModelLister.h"
#include "AI/LocalAIDetector.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QProgressBar;
class QToolButton;

namespace Pelk {

class AIPreferences;
class AWSProfileDiscovery;

// The AI page of the settings window: the master switch, the provider and the fields of the
// chosen kind, each control writing its AIPreferences property at once; a status line; the
// models of the local servers (probed) and of the chosen AWS profile (listed). Main thread.
//
// Showing the pane, switching the kind and choosing another profile start a probe or a
// listing; a run that a newer one replaced, or that hiding the pane cancelled, writes nothing,
// so the models shown belong to the profile shown.
class AISettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Where the local servers are probed (fixed in the application; tests' own servers).
        QUrl ollamaBase = LocalAIDetector::defaultOllamaBase;
        QUrl llamaCppBase = LocalAIDetector::defaultLlamaCppBase;
        int probeTimeoutMs = LocalAIDetector::defaultTimeoutMs;
        // Replaces the region's Bedrock host (tests' servers); empty in the application.
        QUrl bedrockEndpoint;
        QNetworkAccessManager *session = nullptr; // one of the pane's own when none
    };

    AISettingsView(AIPreferences &prefs, AWSProfileDiscovery &profiles, QWidget *parent = nullptr);
    AISettingsView(AIPreferences &prefs, AWSProfileDiscovery &profiles, Options options, QWidget *parent = nullptr);
    ~AISettingsView() override;

    QString statusText() const;
    const QList<LocalAIDetector::DetectedModel> &detectedLocal() const { return m_choices.detectedLocal(); }
    bool isDetectingLocal() const { return m_choices.isDetectingLocal(); }
    const QList<BedrockModelLister::Model> &bedrockModels() const { return m_choices.bedrockModels(); }
    bool isBedrockListing() const { return m_choices.isBedrockListing(); }
    const std::optional<QString> &bedrockListError() const { return m_choices.bedrockListError(); }

    // What the refresh buttons run; each run started replaces the one before it.
    void refreshLocalDetection();
    void refreshBedrockModels();

Q_SIGNALS:
    // A probe or listing wrote its result (tests wait for these).
    void localDetectionFinished();
    void bedrockListingFinished();
    // A listing that a newer run replaced, or hiding the pane cancelled, ended; it wrote nothing.
    void bedrockListingDropped();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    using AddRow = std::function<QWidget *(QWidget *row)>;
    void build();
    QWidget *buildStatusRow();
    void buildFields(const AddRow &addRow);
    void buildNotices(const AddRow &addRow);
    void buildCaptions(const AddRow &addRow);
    void bindFields();
    void redraw();
    void redrawModelRow();
    void redrawProfiles();
    void kindChanged();
    void settingsChanged();
    void bedrockProfileChanged();
    void cancelRuns();
    void chooseModel(int index);

    AIPreferences &m_prefs;
    AWSProfileDiscovery &m_profiles;
    Options m_options;
    QNetworkAccessManager *m_session;
    AIModelChoices m_choices;
    QString m_shownProfile; // the profile the last trigger ran for

    QCheckBox *m_enabled = nullptr;
    QLabel *m_statusSymbol = nullptr;
    QLabel *m_status = nullptr;
    QComboBox *m_kind = nullptr;
    QWidget *m_baseURLRow = nullptr;
    QLabel *m_baseURLLabel = nullptr;
    QLineEdit *m_baseURL = nullptr;
    QWidget *m_profileRow = nullptr;
    QComboBox *m_profile = nullptr;
    QWidget *m_regionRow = nullptr;
    QLineEdit *m_region = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QLineEdit *m_model = nullptr;
    QProgressBar *m_busy = nullptr;
    QToolButton *m_refresh = nullptr;
    QWidget *m_keyRow = nullptr;
    QLineEdit *m_apiKey = nullptr;
    QLabel *m_keyStoreError = nullptr;
    QWidget *m_noLocalNotice = nullptr;
    QWidget *m_bedrockErrorNotice = nullptr;
    QLabel *m_bedrockError = nullptr;
    QWidget *m_noProfilesNotice = nullptr;
    QLabel *m_localCaption = nullptr;
    QLabel *m_httpCaption = nullptr;
    QLabel *m_bedrockCaption = nullptr;
    QLabel *m_privacy = nullptr;
    QList<std::pair<QWidget *, QWidget *>> m_rowLines; // a row and the line above it
};

} // namespace Pelk
