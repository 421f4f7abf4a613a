#pragma once

#include "Models/Connections/Connection.h"

#include <QAbstractButton>

namespace Pelk {

// One card of the add-connection sheet's kind picker: the kind's symbol, its name and blurb,
// and a chevron, on a rounded badge-coloured plate. Return, Enter and Space choose it; Up and
// Down move to the card above or below.
class KindCard : public QAbstractButton
{
    Q_OBJECT
public:
    KindCard(ConnectionKind kind, QWidget *parent = nullptr);

    ConnectionKind kind() const { return m_kind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    ConnectionKind m_kind;
    bool m_hovered = false;
};

} // namespace Pelk
