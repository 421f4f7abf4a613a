// pelk-bench-app: the benchmarks and galleries of the window (file lists, views, sheets),
// linked with the application library and run with the application's services. pelk-bench
// hands every command it does not have to this executable.
#include "BenchRegistry.h"

#include "AppServices.h"
#include "Platform/ProcessMemory.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    Pelk::ProcessMemory::applyPolicy(); // the memory figures are the application's
    if (argc < 2)
        return PelkBench::usage();
    const auto it = PelkBench::commands().find(QString::fromLocal8Bit(argv[1]));
    if (it == PelkBench::commands().end())
        return PelkBench::usage();
    std::unique_ptr<QCoreApplication> app;
    if (it->second.needsWidgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    Pelk::AppServices services; // ends, in order, before the application object
    return it->second.run(PelkBench::arguments(argc, argv));
}
