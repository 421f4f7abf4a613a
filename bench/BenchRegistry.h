#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>

// pelk-bench subcommands. Each benchmark file registers its command; main() dispatches on the
// first argument. A command prints its result as the last line of its output and returns
// the process exit code.
namespace PelkBench {

using Command = std::function<int(const QStringList &arguments)>;

struct CommandInfo
{
    QString usage;
    Command run;
    bool needsWidgets = false;
    // pelk-bench makes the core services (CoreServices) only for a command that reaches them
    // (archives, git, transfers, search); the others run over the platform's pools alone.
    bool needsCoreServices = true;
};

std::map<QString, CommandInfo> &commands();

// The command's arguments as the process got them: each argument's bytes in the file-name
// codec's form (FileNameCodec), so a path that is not UTF-8 names the very file it names on
// the command line.
QStringList arguments(int argc, char **argv);
// An argument that names a path, made absolute against the working folder (its bytes too).
QString absolutePath(const QString &argument);
QUrl pathUrl(const QString &argument);

struct Registrar
{
    Registrar(const char *name, const char *usage, Command run, bool needsWidgets = false, bool needsCoreServices = true)
    {
        commands()[QString::fromLatin1(name)] = {QString::fromLatin1(usage), std::move(run), needsWidgets, needsCoreServices};
    }
};

// Peak resident set size of this process so far, in bytes (from /proc/self/status VmHWM).
qint64 peakResidentBytes();
qint64 currentResidentBytes();
// Sets the kernel's peak-RSS mark to the current RSS, so the peak measured next belongs to the
// work that follows.
void resetPeak();
// The CPU seconds this process has used so far (user and system, every thread).
double cpuSeconds();
// Prints the commands of this executable (and a last line, when given); returns 2.
int usage(const char *lastLine = nullptr);

} // namespace PelkBench

// A command runs under a QCoreApplication, so that timings do not include the start of the GUI
// toolkit; one that shows widgets registers with PELK_BENCH_WIDGETS_COMMAND.
#define PELK_BENCH_COMMAND(Ident, Name, Usage, Fn) static PelkBench::Registrar s_bench_##Ident(Name, Usage, Fn);
#define PELK_BENCH_WIDGETS_COMMAND(Ident, Name, Usage, Fn)                                         \
    static PelkBench::Registrar s_bench_##Ident(Name, Usage, Fn, true);
// A command of pelk-bench that uses the pools and no core service (a walk, a ranking, a
// listing through actors of its own): pelk-bench makes only the platform services for it.
#define PELK_BENCH_PLATFORM_COMMAND(Ident, Name, Usage, Fn)                                        \
    static PelkBench::Registrar s_bench_##Ident(Name, Usage, Fn, false, false);
