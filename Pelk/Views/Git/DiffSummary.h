#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace Pelk {

class AIPreferences;

// The diff sheet's AI summary of the diff on screen: streamed from the provider the AI
// settings name, shown as it arrives; a failure drops what came before it.
class DiffSummary : public QObject
{
    Q_OBJECT
public:
    DiffSummary(AIPreferences &ai, QObject *parent);

    const std::optional<QString> &text() const { return m_summary; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    void dismissText();
    void dismissError();

    // Asks for a summary of `raw`.
    QCoro::Task<> run(QByteArray raw);

    // What a summary request sends: the text, or its first 30,000 user-perceived characters
    // followed by "\n…[truncated]".
    static QString input(QByteArrayView raw);
    static constexpr int characterCap = 30000;

Q_SIGNALS:
    void changed();

private:
    AIPreferences &m_ai;
    std::optional<QString> m_summary;
    bool m_loading = false;
    std::optional<QString> m_error;
};

} // namespace Pelk
