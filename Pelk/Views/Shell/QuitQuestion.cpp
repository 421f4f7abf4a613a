#include "QuitQuestion.h"

#include "Models/Queue/QueueTexts.h"
#include "Models/Queue/QueueViewModel.h"

#include <QMessageBox>
#include <QPushButton>


namespace Pelk::QuitQuestion {

UnderWay transfersUnderWay(const QueueViewModel &queue)
{
    UnderWay found;
    for (const TransferJob &job : queue.jobs()) {
        const TransferStatus::Kind kind = job.status.kind();
        if (kind == TransferStatus::Kind::running) {
            ++found.count;
            if (job.kind == TransferKind::move && job.phase == TransferPhase::removingSource)
                ++found.finishingMoves;
        } else if (kind == TransferStatus::Kind::queued && !job.restored) {
            ++found.count;
        }
    }
    return found;
}

QMessageBox *ask(QWidget *parent, UnderWay transfers, std::function<void()> proceed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pelk"), QueueTexts::quitQuestion(transfers.count),
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("quitTransfersQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QueueTexts::quitDetail(transfers.count, transfers.finishingMoves));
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
