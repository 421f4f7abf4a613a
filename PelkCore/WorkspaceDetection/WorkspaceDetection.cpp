#include "WorkspaceDetection.h"

#include "Platform/FileNameCodec.h"

#include <QDir>
#include <QHashFunctions>

#include <array>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::WorkspaceDetection {

namespace {

using Kind = Root::Kind;

// Checked in this order; the first marker present decides the kind.
const std::array<std::pair<const char *, Kind::Value>, 13> kMarkers{{
    {".git", Kind::Git},
    {".hg", Kind::Mercurial},
    {"Package.swift", Kind::SwiftPackage},
    {"Cargo.toml", Kind::RustCrate},
    {"go.mod", Kind::GoModule},
    {"pyproject.toml", Kind::PythonProject},
    {"package.json", Kind::NodeProject},
    {"pom.xml", Kind::Maven},
    {"build.gradle", Kind::Gradle},
    {"build.gradle.kts", Kind::Gradle},
    {"Gemfile", Kind::RubyProject},
    {"composer.json", Kind::PhpProject},
    {"mix.exs", Kind::ElixirProject},
}};

// Anything at the marker's path counts, file or folder: the ".git" of a linked work tree is
// a file. A folder that cannot be read simply has no marker.
std::optional<Kind> check(const QString &directory)
{
    const QByteArray prefix = FileNameCodec::encode(directory == QLatin1String("/") ? QString() : directory) + '/';
    for (const auto &[marker, kind] : kMarkers) {
        if (::access(QByteArray(prefix + marker).constData(), F_OK) == 0)
            return Kind(kind);
    }
    return std::nullopt;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool isExistingDirectory(const QString &path)
{
    struct stat info;
    return ::stat(FileNameCodec::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QString Root::Kind::rawValue() const
{
    switch (m_value) {
    case Git: return QStringLiteral("git");
    case Mercurial: return QStringLiteral("mercurial");
    case SwiftPackage: return QStringLiteral("Swift package");
    case RustCrate: return QStringLiteral("Rust crate");
    case GoModule: return QStringLiteral("Go module");
    case PythonProject: return QStringLiteral("Python project");
    case NodeProject: return QStringLiteral("Node project");
    case Maven: return QStringLiteral("Maven project");
    case Gradle: return QStringLiteral("Gradle project");
    case RubyProject: return QStringLiteral("Ruby project");
    case PhpProject: return QStringLiteral("PHP project");
    case ElixirProject: return QStringLiteral("Elixir project");
    }
    return {};
}

QString Root::displayName() const
{
    const QString path = FileNameCodec::display(FileNameCodec::localPath(url));
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? path : name;
}

size_t qHash(Root::Kind kind, size_t seed)
{
    return ::qHash(kind.rawValue(), seed);
}

size_t qHash(const Root &root, size_t seed)
{
    return qHashMulti(seed, root.url, root.kind.rawValue());
}

std::optional<Root> detect(const QUrl &from, int maxAncestors)
{
    if (!from.isLocalFile() || maxAncestors <= 0)
        return std::nullopt;
    // Through the codec: a folder whose name is not UTF-8 is looked at under its own bytes.
    const QString local = FileNameCodec::localPath(from);
    if (!local.startsWith(u'/'))
        return std::nullopt;
    // Folder URLs here usually carry no trailing slash, so a path that names an existing
    // directory is a folder too.
    QString current = QDir::cleanPath(local);
    if (!local.endsWith(u'/') && !isExistingDirectory(current))
        current = parentOf(current);

    for (int checked = 1;; ++checked) {
        if (const auto kind = check(current))
            return Root{FileNameCodec::fileUrl(current), *kind};
        const QString parent = parentOf(current);
        if (parent == current || checked >= maxAncestors)
            return std::nullopt;
        current = parent;
    }
}

} // namespace Pelk::WorkspaceDetection
