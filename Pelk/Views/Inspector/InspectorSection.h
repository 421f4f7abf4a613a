#pragma once

#include "Models/FileOperations/ScanGeneration.h"
#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace Pelk {

// One section of the inspector column: it shows one item and loads what it shows itself, when
// its item changes and after an action of its own. Only the newest load publishes: a load that
// a later one superseded (another item, or the reload after an action) drops its result, so
// an old figure never follows the new item's facts; its pool work is told to stop.
class InspectorSection : public QWidget
{
    Q_OBJECT
public:
    explicit InspectorSection(QWidget *parent = nullptr);
    ~InspectorSection() override;

    const QUrl &url() const { return m_url; }
    // Shows url, loading it when it differs from the item shown. The task ends when this load
    // has published or been superseded; the column lets it go, tests and benchmarks wait.
    QCoro::Task<> setURL(QUrl url);
    // Loads the item shown again.
    QCoro::Task<> reload();
    // Loads started and not yet ended, superseded ones included.
    int runningLoads() const { return m_running; }

Q_SIGNALS:
    // The newest load has published its result.
    void loaded();

protected:
    struct Load
    {
        QUrl url;
        quint64 generation = 0;
        CancellationToken token;
    };
    // One load; it publishes only while isCurrent(load) holds, and checks that again after
    // every suspension (the section may also have gone: guard with a QPointer).
    virtual QCoro::Task<> load(Load load) = 0;
    bool isCurrent(const Load &load) const { return m_loads.isCurrent(load.generation); }
    // The section's column: a header with the title, then items `spacing` apart.
    QVBoxLayout *makeColumn(const QString &title, int spacing = 6);

private:
    QUrl m_url;
    bool m_shown = false;
    ScanGeneration m_loads;
    CancellationSource m_cancel;
    int m_running = 0;
};

} // namespace Pelk
