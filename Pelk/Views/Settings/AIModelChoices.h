#pragma once

#include "AI/BedrockModelLister.h"
#include "AI/LocalAIDetector.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace Pelk {

// The models the AI settings pane offers: those the local servers (Ollama, llama.cpp) answer a
// probe with, and the Bedrock models an AWS profile may converse with, as the service lists
// them. One probe and one listing at a time: a newer run, or cancel(), leaves an older one
// writing nothing, so the models held belong to the profile last asked about. Main thread.
class AIModelChoices : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        QUrl ollamaBase;
        QUrl llamaCppBase;
        int probeTimeoutMs = 0;
        QUrl bedrockEndpoint; // empty: the region's own host
        QNetworkAccessManager *session = nullptr;
    };

    explicit AIModelChoices(Sources sources, QObject *parent = nullptr);
    ~AIModelChoices() override;

    const QList<LocalAIDetector::DetectedModel> &detectedLocal() const { return m_detectedLocal; }
    bool isDetectingLocal() const { return m_detectingLocal; }
    const QList<BedrockModelLister::Model> &bedrockModels() const { return m_bedrockModels; }
    bool isBedrockListing() const { return m_bedrockListing; }
    const std::optional<QString> &bedrockListError() const { return m_bedrockListError; }

    // Each run started replaces the one before it.
    void detectLocal();
    // The models of profile (none: nothing to list) in region, with the credentials the
    // profile resolves to; a profile without any says so as the listing's error.
    void listBedrock(const QString &profile, const QString &region);
    // No profile to list for: the Bedrock models and their error go.
    void forgetBedrock();
    // Runs still going write nothing from now on; what they found stays.
    void cancel();

Q_SIGNALS:
    // What is held changed (a run began, ended or was replaced).
    void changed();
    // A probe or listing wrote its result, after changed().
    void localDetectionFinished();
    void bedrockListingFinished();
    // A listing that a newer run replaced, or cancel() stopped, ended; it wrote nothing.
    void bedrockListingDropped();

private:
    QCoro::Task<> detect(quint64 run, CancellationToken cancel);
    QCoro::Task<> list(quint64 run, BedrockCredentials credentials, QString region, CancellationToken cancel);

    Sources m_sources;
    QList<LocalAIDetector::DetectedModel> m_detectedLocal;
    bool m_detectingLocal = false;
    QList<BedrockModelLister::Model> m_bedrockModels;
    bool m_bedrockListing = false;
    std::optional<QString> m_bedrockListError;
    quint64 m_localRun = 0;
    quint64 m_bedrockRun = 0;
    CancellationSource m_localCancel;
    CancellationSource m_bedrockCancel;
};

} // namespace Pelk
