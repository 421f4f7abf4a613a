#pragma once

#include <QString>
#include <QWidget>

namespace Pelk {

// The header that names a group of the settings window: the group's symbol in the accent
// colour beside its title (15 px, semibold), inset 24 px at the sides, 16 at the top and 4 at
// the bottom, across the whole width.
class GroupHeader : public QWidget
{
    Q_OBJECT
public:
    GroupHeader(const QString &title, const QString &symbol, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &symbol() const { return m_symbol; }

private:
    QString m_title;
    QString m_symbol;
};

} // namespace Pelk
