/*
 * Recovers both journals first, then clears stale partial files from the three folders, all on the
 * caller's thread and before run() returns.
 */
#include "LeftoverSweep.h"

#include "Archives/ArchiveService.h"
#include "Platform/JsonFile.h"
#include "Platform/PartialJournal.h"
#include "Platform/Paths.h"

namespace Pelk::LeftoverSweep {

void run()
{
    PartialJournal::ofFiles()->recover();
    PartialJournal(ArchiveService::journalFolder()).recover();
    for (const QString &folder : {Paths::configDir(), Paths::dataDir(), Paths::cacheDir()})
        JsonFile::removeStalePartials(folder);
}

} // namespace Pelk::LeftoverSweep
