// pelk-bench: the core benchmarks, linked with the core library alone (no widgets, no desktop
// libraries), and making only the services a command uses: the platform's pools for every
// command, the core services (each of them on first use) for the commands that reach them. A
// command it does not have belongs to the window's benchmarks: the process becomes
// pelk-bench-app (beside this executable) with the same arguments.
#include "BenchRegistry.h"

#include "Platform/PlatformServices.h"
#include "Platform/ProcessMemory.h"
#include "Services/CoreServices.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char *kAppCommands = "the window's commands: pelk-bench-app (run it alone for its list)";


// Replaces this process with pelk-bench-app, found beside this executable.
int becomeAppBench(char **argv)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return PelkBench::usage(kAppCommands);
    std::string path(self, size_t(length));
    path = path.substr(0, path.rfind('/') + 1) + "pelk-bench-app";
    std::vector<char *> arguments{path.data()};
    for (char **argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    ::execv(path.c_str(), arguments.data());
    std::perror(path.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Pelk::ProcessMemory::applyPolicy(); // the memory figures are the application's
    if (argc < 2)
        return PelkBench::usage(kAppCommands);
    const auto it = PelkBench::commands().find(QString::fromLocal8Bit(argv[1]));
    if (it == PelkBench::commands().end())
        return becomeAppBench(argv);
    QCoreApplication app(argc, argv);
    if (!it->second.needsCoreServices) {
        Pelk::PlatformServices platform; // ends before the application object
        return it->second.run(PelkBench::arguments(argc, argv));
    }
    Pelk::CoreServices services; // ends, in order, before the application object
    return it->second.run(PelkBench::arguments(argc, argv));
}
