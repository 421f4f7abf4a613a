#pragma once

#include "FeedbackKind.h"

#include <QWidget>

class QLabel;

namespace Pelk {

// The transient badge of the Get Info sheet: a capsule with a green check mark or a red
// warning triangle and the message, outlined in the kind's colour.
class FeedbackBadge : public QWidget
{
    Q_OBJECT
public:
    explicit FeedbackBadge(QWidget *parent = nullptr);

    void setKind(const FeedbackKind &kind);
    const FeedbackKind &kind() const { return m_kind; }
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour() const;

    FeedbackKind m_kind;
    QLabel *m_symbol;
    QLabel *m_text;
};

} // namespace Pelk
