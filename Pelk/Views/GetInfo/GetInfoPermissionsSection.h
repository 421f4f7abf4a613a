#pragma once

#include "FeedbackKind.h"

#include "Permissions/PosixPermissions.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Pelk {

class GetInfoModel;

// Owner and group, and a grid of the nine permission bits that edits a copy of the item's
// permissions; Apply gives the item (on a folder, with Recursive, everything inside it) the
// copy, and the model takes it once that succeeded.
class GetInfoPermissionsSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoPermissionsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent = nullptr);

    QCoro::Task<> apply();

    const PosixPermissions &perms() const { return m_perms; }
    QCheckBox *box(int row, int column) const { return m_boxes.at(size_t(row * 3 + column)); }
    QCheckBox *recursiveBox() const { return m_recursive; }
    QPushButton *applyButton() const { return m_apply; }
    QString octalText() const;
    QString symbolicText() const;
    // The owner and group pairs as shown: label and value, each in its own style.
    QLabel *ownerLabel() const { return m_pairs[0].label; }
    QLabel *ownerValue() const { return m_pairs[0].value; }
    QLabel *groupLabel() const { return m_pairs[1].label; }
    QLabel *groupValue() const { return m_pairs[1].value; }

private:
    void seed();
    void boxesChanged();
    void refresh();

    QUrl m_url;
    GetInfoModel *m_model;
    FeedbackCallback m_onFeedback;
    PosixPermissions m_perms;
    bool m_hasInitialised = false;
    struct Pair
    {
        QLabel *label = nullptr;
        QLabel *value = nullptr;
    };
    std::array<Pair, 2> m_pairs{};
    std::array<QCheckBox *, 9> m_boxes{};
    QLabel *m_octal;
    QLabel *m_symbolic;
    QCheckBox *m_recursive;
    QPushButton *m_apply;
};

} // namespace Pelk
