// pelk-bench start DIR: pelk-bench's start and no more. It reads the names in DIR on the main
// thread (the one way an open folder's names are read) and prints how many there are, the very
// work pelk-bench-bare does, so that the two side by side differ only by what pelk-bench loads
// and makes before a command runs: its libraries, static initialisers, command table and the
// platform services. Listing through the streamed listing (its pool threads, its watch) is
// "list".
#include "BenchRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/UniqueFd.h"

#include <cstdio>

#include <fcntl.h>

static int startBench(const QStringList &arguments)
{
    using namespace Pelk;
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelk-bench start DIR\n");
        return 2;
    }
    const QString path = PelkBench::absolutePath(arguments.first());
    try {
        const UniqueFd folder(::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isValid())
            throw FileSystemError::fromErrno(FileNameCodec::display(path), FileSystemError::Operation::List);
        std::printf("%lld\n", qint64(FileOps::folderNames(folder.get(), path).size()));
    } catch (const FileSystemError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

PELK_BENCH_PLATFORM_COMMAND(start, "start", "DIR", startBench)
