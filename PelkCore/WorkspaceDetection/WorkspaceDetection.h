#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// Finds the project that holds a folder: the nearest folder at or above it that holds a
// project marker (a version-control folder or a package manifest). The breadcrumb and the
// command palette use it to offer a jump to the project root.
namespace WorkspaceDetection {

struct Root
{
    // What kind of project a marker says it is. The raw value is the label shown to the user;
    // equality and hashing go through it.
    class Kind
    {
    public:
        enum Value {
            Git,
            Mercurial,
            SwiftPackage,
            RustCrate,
            GoModule,
            PythonProject,
            NodeProject,
            Maven,
            Gradle,
            RubyProject,
            PhpProject,
            ElixirProject,
        };

        constexpr Kind(Value value) : m_value(value) {}
        constexpr Value value() const { return m_value; }
        QString rawValue() const; // "git", "Swift package", "Gradle project", ...

        friend constexpr bool operator==(Kind a, Kind b) { return a.m_value == b.m_value; }
        friend constexpr bool operator!=(Kind a, Kind b) { return a.m_value != b.m_value; }

    private:
        Value m_value;
    };

    QUrl url; // the folder that holds the marker, without a trailing slash
    Kind kind;

    // The folder's name; the whole path for the root of the file system.
    QString displayName() const;
    // The kind's label.
    QString description() const { return kind.rawValue(); }

    friend bool operator==(const Root &a, const Root &b) { return a.url == b.url && a.kind == b.kind; }
    friend bool operator!=(const Root &a, const Root &b) { return !(a == b); }
};

size_t qHash(Root::Kind kind, size_t seed = 0);
size_t qHash(const Root &root, size_t seed = 0);

// The nearest project root at or above `from`, checking at most `maxAncestors` folders (the
// starting folder and its parents; callers pass 32). The start is `from` itself when it names
// a folder (a path ending in "/", or an existing directory), otherwise its parent. Nothing
// for URLs that are not file: URLs, or when no marker is found. Touches the disk: call it
// off the main thread.
std::optional<Root> detect(const QUrl &from, int maxAncestors);

} // namespace WorkspaceDetection

} // namespace Pelk
