#pragma once

#include "Permissions/PosixPermissions.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <array>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Pelk {

// Edits the nine permission flags of one item, shown as a grid with octal and symbolic
// read-outs, and applies them (for a folder optionally to everything inside). The mode is
// read when the sheet is shown; after a failed read Apply stays disabled, since it would
// write the empty grid (mode 000) over the item.
class PermissionsSheet : public QDialog
{
    Q_OBJECT
public:
    explicit PermissionsSheet(QUrl url, QWidget *parent = nullptr);

    const PosixPermissions &permissions() const { return m_perms; }
    // Row 0..2: owner, group, others; column 0..2: read, write, execute.
    QCheckBox *flag(int row, int column) const { return m_flags.at(size_t(row * 3 + column)); }
    QCheckBox *recursiveBox() const { return m_recursive; }
    QPushButton *applyButton() const { return m_apply; }
    QString octalText() const;
    QString symbolicText() const;
    QString loadErrorText() const;
    bool isLoaded() const { return m_loaded; }

    // Reads the item's mode (done once when the sheet is first shown).
    void load();
    void apply();

Q_SIGNALS:
    void loadFinished();
    void applyFinished(bool succeeded);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> read();
    QCoro::Task<> write(PosixPermissions perms, bool recursive);
    void flagsChanged();
    void showPerms();
    void refresh();

    QUrl m_url;
    PosixPermissions m_perms;
    bool m_loaded = false;
    bool m_loadStarted = false;
    bool m_isDirectory = false;
    bool m_applying = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_applyError;
    std::array<QCheckBox *, 9> m_flags{};
    QCheckBox *m_recursive;
    QLabel *m_octal;
    QLabel *m_symbolic;
    QLabel *m_loadErrorLine;
    QLabel *m_applyErrorLine;
    QPushButton *m_apply;
};

} // namespace Pelk
