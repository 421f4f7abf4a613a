#pragma once

#include "Search/FileKind.h"

#include <QFrame>
#include <QToolButton>

#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;

namespace Pelk {

// The capsule the sheet's filter chips sit in: caption text, 8 by 4 points of padding, a faint
// fill, fully rounded ends.
namespace SearchChipStyle {
QString capsuleStyleSheet(const QPalette &palette, const QString &selector);
}

// "Kind: Any" / "Kind: Image" ...: a borderless menu of "Any", a divider and every kind.
class KindMenuChip : public QToolButton
{
    Q_OBJECT
public:
    explicit KindMenuChip(QWidget *parent = nullptr);

    std::optional<FileKind> kind() const { return m_kind; }
    void setKind(std::optional<FileKind> kind);
    // "Any", or the kind's raw value with its first letter capitalised ("Image").
    static QString label(std::optional<FileKind> kind);

Q_SIGNALS:
    void kindChanged();

private:
    std::optional<FileKind> m_kind;
};

// A caption ("Tag:") and a small text field in one capsule; the field's placeholder is the
// caption's word.
class ChipField : public QFrame
{
    Q_OBJECT
public:
    ChipField(const QString &label, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

private:
    QLabel *m_label;
    QLineEdit *m_field;
};

// Two or more mutually exclusive segments in one row.
class SegmentedControl : public QFrame
{
    Q_OBJECT
public:
    SegmentedControl(const QStringList &labels, const QString &accessibleName, QWidget *parent = nullptr);
    int current() const;
    void setCurrent(int index);
    QAbstractButton *segment(int index) const;

Q_SIGNALS:
    void currentChanged(int index);

private:
    QButtonGroup *m_group;
};

} // namespace Pelk
