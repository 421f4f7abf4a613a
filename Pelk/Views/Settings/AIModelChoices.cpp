#include "AIModelChoices.h"

#include "AISettingsTexts.h"

#include "Models/AI/AIPreferences.h"
#include "Platform/PelkError.h"

#include <QPointer>

namespace Pelk {

AIModelChoices::AIModelChoices(Sources sources, QObject *parent) : QObject(parent), m_sources(std::move(sources))
{
}

AIModelChoices::~AIModelChoices()
{
    cancel();
}

void AIModelChoices::cancel()
{
    ++m_localRun;
    ++m_bedrockRun;
    m_localCancel.cancel();
    m_bedrockCancel.cancel();
    m_detectingLocal = false;
    m_bedrockListing = false;
}

void AIModelChoices::detectLocal()
{
    m_localCancel.cancel();
    m_localCancel = CancellationSource();
    m_detectingLocal = true;
    Q_EMIT changed();
    detect(++m_localRun, m_localCancel.token());
}

QCoro::Task<> AIModelChoices::detect(quint64 run, CancellationToken cancel)
{
    QPointer<AIModelChoices> self(this);
    QCoro::Task<QList<LocalAIDetector::DetectedModel>> probing = LocalAIDetector::detect(
        m_sources.ollamaBase, m_sources.llamaCppBase, m_sources.probeTimeoutMs, m_sources.session, cancel);
    QList<LocalAIDetector::DetectedModel> models = co_await std::move(probing);
    if (!self || run != m_localRun)
        co_return;
    m_detectedLocal = std::move(models);
    m_detectingLocal = false;
    Q_EMIT changed();
    Q_EMIT localDetectionFinished();
}

void AIModelChoices::forgetBedrock()
{
    ++m_bedrockRun;
    m_bedrockCancel.cancel();
    m_bedrockListing = false;
    m_bedrockModels.clear();
    m_bedrockListError.reset();
    Q_EMIT changed();
}

void AIModelChoices::listBedrock(const QString &profile, const QString &region)
{
    const quint64 run = ++m_bedrockRun;
    m_bedrockCancel.cancel();
    m_bedrockCancel = CancellationSource();
    m_bedrockListing = false; // the run it replaced writes nothing now
    const std::optional<BedrockCredentials> credentials =
        profile.isEmpty() || !AIPreferences::bedrockCredentialResolver ? std::nullopt
                                                                       : AIPreferences::bedrockCredentialResolver(profile);
    if (!credentials) {
        m_bedrockModels.clear();
        if (profile.isEmpty())
            m_bedrockListError.reset();
        else
            m_bedrockListError = AISettingsTexts::missingCredentials(profile);
        Q_EMIT changed();
        Q_EMIT bedrockListingFinished();
        return;
    }
    m_bedrockListing = true;
    m_bedrockListError.reset();
    Q_EMIT changed();
    list(run, *credentials, region, m_bedrockCancel.token());
}

QCoro::Task<> AIModelChoices::list(quint64 run, BedrockCredentials credentials, QString region, CancellationToken cancel)
{
    QPointer<AIModelChoices> self(this);
    QList<BedrockModelLister::Model> models;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<BedrockModelLister::Model>> listing = BedrockModelLister::list(
            std::move(credentials), std::move(region), m_sources.session, m_sources.bedrockEndpoint, cancel);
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
    Q_EMIT changed();
    Q_EMIT bedrockListingFinished();
}

} // namespace Pelk
