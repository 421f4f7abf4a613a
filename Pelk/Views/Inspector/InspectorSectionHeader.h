#pragma once

#include <QWidget>

class QLabel;

namespace Pelk {

// A section's title line in the inspector: the title in upper case (small, semibold, spaced,
// secondary), read aloud as written, and an optional control at its right end.
class InspectorSectionHeader : public QWidget
{
    Q_OBJECT
public:
    InspectorSectionHeader(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QLabel *titleLabel() const { return m_label; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QString m_title;
    QLabel *m_label;
};

} // namespace Pelk
