#pragma once

#include "RenameRecipe.h"

#include <QDateTime>

namespace Pelk {

// Applies a recipe's steps, in order, to the base name of one item.
class BasenameEditor
{
public:
    // index: the item's position in the input list (numbering); modified: its modification
    // date, or the plan time when it has none; planTime: the same for every item of a plan.
    BasenameEditor(qsizetype index, QDateTime modified, QDateTime planTime);

    QString apply(const RenameRecipe &recipe, QString base) const;

    // White space as the steps see it: the Unicode space separators and tab, not line breaks.
    static bool isWhitespace(QChar c);

private:
    QString step(const RenameSteps::Replace &s, const QString &base) const;
    QString step(const RenameSteps::CaseChange &s, const QString &base) const;
    QString step(const RenameSteps::Prefix &s, const QString &base) const { return s.text + base; }
    QString step(const RenameSteps::Suffix &s, const QString &base) const { return base + s.text; }
    QString step(const RenameSteps::Numbering &s, const QString &base) const;
    QString step(const RenameSteps::DateInsert &s, const QString &base) const;
    QString step(const RenameSteps::ReplaceWhitespace &s, const QString &base) const;
    QString step(const RenameSteps::Truncate &s, const QString &base) const;
    QString step(const RenameSteps::RemoveWhitespace &s, const QString &base) const;

    qsizetype m_index;
    QDateTime m_modified;
    QDateTime m_planTime;
};

} // namespace Pelk
