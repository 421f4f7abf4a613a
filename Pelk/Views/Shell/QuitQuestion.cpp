#include "QuitQuestion.h"

#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace Pelk::QuitQuestion {

int transfersUnderWay(const QueueViewModel &queue)
{
    const QList<TransferJob> &jobs = queue.jobs();
    return int(std::count_if(jobs.begin(), jobs.end(), [](const TransferJob &job) {
        const TransferStatus::Kind kind = job.status.kind();
        return kind == TransferStatus::Kind::running || (kind == TransferStatus::Kind::queued && !job.restored);
    }));
}

QMessageBox *ask(QWidget *parent, int count, std::function<void()> proceed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pelk"), QueueTexts::quitQuestion(count),
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("quitTransfersQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QueueTexts::quitDetail(count));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *quit = box->addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, quit, parent, proceed = std::move(proceed)] {
        // The window takes the keyboard back (a window manager does this too; without one the
        // keys would reach no window at all).
        if (parent && parent->isVisible())
            parent->activateWindow();
        if (box->clickedButton() == quit)
            proceed();
    });
    box->open();
    // The keyboard goes to the question also where no window manager hands it over.
    box->activateWindow();
    return box;
}

} // namespace Pelk::QuitQuestion
