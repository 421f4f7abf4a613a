#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace Pelk {

// The title row of every Get Info section: an optional symbol in the accent colour, then the
// title in the headline style. Without a symbol the title stands alone, with no gap before it.
class GISectionHeader : public QWidget
{
    Q_OBJECT
public:
    GISectionHeader(const QString &title, const std::optional<QString> &systemImage, QWidget *parent = nullptr);

    QString title() const;
    bool hasSymbol() const { return m_symbol != nullptr; }

private:
    QLabel *m_title;
    QLabel *m_symbol = nullptr;
};

} // namespace Pelk
