#pragma once

namespace Pelk::LeftoverSweep {

// Removes what killed runs of Pelk left hidden: the items noted in the files' journal
// (PartialJournal::ofFiles()) and in the archive service's (which itself settles only when an
// archive is next used), then the partial files of store writes in the configuration, data
// and cache folders. Entries of a process that still runs stay its own. Touches the disk:
// call it off the main thread (main runs it on the I/O pool as it starts).
void run();

} // namespace Pelk::LeftoverSweep
