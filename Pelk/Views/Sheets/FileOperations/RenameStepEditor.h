#pragma once

#include "Rename/RenameRecipe.h"

#include <QFrame>

#include <functional>

namespace Pelk {

// The row of one step of a bulk rename recipe: its title, a remove button and the controls of
// the step's fields. Every edit hands back a step of the same kind with only that field
// changed; the row keeps its controls (and the focus) while the recipe changes around it.
class RenameStepEditor : public QFrame
{
    Q_OBJECT
public:
    RenameStepEditor(const RenameStep &step, QWidget *parent = nullptr);

    const RenameStep &step() const { return m_step; }
    // Gives the keyboard to the step's first control (the find field, the prefix, the start
    // number), or to its remove button when it has none.
    void focusControl();

Q_SIGNALS:
    void edited(const Pelk::RenameStep &step);
    void removeRequested();

private:
    QWidget *editorFor(const RenameStep &step);
    QWidget *replaceEditor(const RenameSteps::Replace &step);
    QWidget *caseEditor(const RenameSteps::CaseChange &step);
    QWidget *textEditor(const QString &placeholder, const QString &text, std::function<RenameStep(const QString &)> make);
    QWidget *numberingEditor(const RenameSteps::Numbering &step);
    QWidget *dateEditor(const RenameSteps::DateInsert &step);
    QWidget *truncateEditor(const RenameSteps::Truncate &step);
    void change(const RenameStep &step);

    RenameStep m_step;
    QWidget *m_controls = nullptr;
    QWidget *m_remove = nullptr;
};

} // namespace Pelk
