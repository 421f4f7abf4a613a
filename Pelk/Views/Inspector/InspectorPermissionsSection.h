#pragma once

#include "InspectorSection.h"

#include "Permissions/PosixPermissions.h"

#include <optional>

class QLabel;
class QToolButton;

namespace Pelk {

class InspectorEmptyState;

// The item's nine permission bits: three octal digits in a badge, the symbolic form beneath
// and "Edit…", which opens the window's permissions sheet for the item. A link shows its
// target's. Read on the I/O pool each time the item changes; a failed read shows its sentence
// in red and no button.
class InspectorPermissionsSection : public InspectorSection
{
    Q_OBJECT
public:
    explicit InspectorPermissionsSection(QWidget *parent = nullptr);

    const std::optional<PosixPermissions> &permissions() const { return m_perms; }
    const std::optional<QString> &error() const { return m_error; }
    QLabel *octalLabel() const { return m_octal; }
    QLabel *symbolicLabel() const { return m_symbolic; }
    QLabel *errorLabel() const { return m_errorText; }
    QToolButton *editButton() const { return m_edit; }
    InspectorEmptyState *loadingState() const { return m_loading; }

protected:
    QCoro::Task<> load(Load load) override;

private:
    void refresh();

    std::optional<PosixPermissions> m_perms;
    std::optional<QString> m_error;
    InspectorEmptyState *m_loading;
    QWidget *m_readout;
    QLabel *m_octal;
    QLabel *m_symbolic;
    QToolButton *m_edit;
    QLabel *m_errorText;
};

} // namespace Pelk
