/*
 * Lays JSON values out as text, puts that text on disk, and looks after a store's file through
 * load, save and removal. serialize() passes one byte array down a recursive writer to which every
 * value appends itself, and write() hands the finished text to FileOps in one piece. JsonStoreFile
 * keeps in m_state what the last load found; save() and remove() load first when nothing is known
 * yet, then use that state to decide whether the file standing must be moved aside. Failed writes,
 * moves and removals leave as FileSystemError, while load() turns a failed read into a state.
 */
#include "JsonFile.h"

#include "FileNameCodec.h"
#include "FileOps.h"
#include "FileOpsPrivate.h"
#include "FileSystemError.h"
#include "StoreNotices.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Pelk {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr qint64 kReferenceOffsetSeconds = 978307200;

const char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out.append(kHex[(unit >> shift) & 0xf]);
}

// Text that is valid UTF-8, escaped where JSON wants it.
void appendEscaped(QByteArray &out, QByteArrayView utf8, bool escapeSlashes)
{
    for (const char c : utf8) {
        // Where char is signed, a byte of 0x80 or more is negative and would pass the test for
        // control characters below; unsigned, it is copied as it is.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '/':
            out.append(escapeSlashes ? "\\/" : "/");
            break;
        default:
            if (byte < 0x20)
                appendUnicodeEscape(out, byte);
            else
                out.append(c); // multi-byte sequences never contain ASCII bytes
        }
    }
}

// A lone half of a surrogate pair (a stray byte of a file name, a pasted fragment) has no UTF-8
// form: it is written as JSON's escape of its code unit, which readers give back unchanged, never
// as the "?" of a UTF-8 conversion.
void appendString(QByteArray &out, const QString &text, bool escapeSlashes)
{
    const QStringView view(text);
    out.append('"');
    qsizetype start = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar unit = view.at(i);
        if (!unit.isSurrogate())
            continue;
        // A proper pair stays in the run. Its low half is stepped over here, or the next turn
        // would take it for a lone one.
        if (unit.isHighSurrogate() && i + 1 < view.size() && view.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        appendEscaped(out, view.sliced(start, i - start).toUtf8(), escapeSlashes);
        appendUnicodeEscape(out, unit.unicode());
        start = i + 1;
    }
    appendEscaped(out, view.sliced(start).toUtf8(), escapeSlashes);
    out.append('"');
}

// Shortest digits that read back to the same double, laid out as the platform's encoder does:
// plain decimal between 1e-4 and 2^54, exponent form ("1e-05", "1.5e+20") outside; no ".0".
void appendDouble(QByteArray &out, double value)
{
    // JSON has no form for NaN or infinity, so such a number reads back as null.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // The shortest scientific form of a double needs at most 24 characters, so the conversion
    // cannot run out of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const size_t e = text.find('e');
    // Sign, digits and exponent are taken apart so that the layouts below can place the point
    // themselves: -1.5e+20 gives a minus, "15" and 20.
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str()); // value = d.ddd x 10^exponent

    if (negative)
        out.append('-');
    // 0.0001 has exponent -4 and stays plain, 0.00001 becomes 1e-05. The upper bound is tested on
    // the value because 2^54 is no power of ten.
    if (exponent < -4 || std::fabs(value) > 18014398509481984.0) {
        out.append(digits[0]);
        if (digits.size() > 1) {
            out.append('.');
            out.append(digits.data() + 1, static_cast<qsizetype>(digits.size() - 1));
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out.append(exp);
        return;
    }
    // The point stands before all the digits: 0.00125 has digits "125" and exponent -3, so two
    // zeros follow "0.".
    if (exponent < 0) {
        out.append("0.");
        out.append(QByteArray(-exponent - 1, '0'));
        out.append(digits.data(), static_cast<qsizetype>(digits.size()));
        return;
    }
    // whole counts the digits before the point. 1500 has digits "15" and whole 4, so two zeros are
    // added; 123.45 has whole 3 and is split after "123".
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        out.append(digits.data(), static_cast<qsizetype>(digits.size()));
        out.append(QByteArray(static_cast<qsizetype>(whole - digits.size()), '0'));
        return;
    }
    out.append(digits.data(), static_cast<qsizetype>(whole));
    out.append('.');
    out.append(digits.data() + whole, static_cast<qsizetype>(digits.size() - whole));
}

void appendNumber(QByteArray &out, const QJsonValue &value)
{
    // Qt keeps integers (also integral doubles within 64 bits) apart from other doubles.
    const QVariant variant = value.toVariant();
    // Integers bypass the double path, which would round those above 2^53: 9007199254740993 would
    // come out ending in 2.
    if (variant.typeId() == QMetaType::LongLong)
        out.append(QByteArray::number(variant.toLongLong()));
    else
        appendDouble(out, value.toDouble());
}

// Holds the output and the options by reference, so both must outlive it, as they do in
// serialize(). The depth passed along is the number of containers around a value, and the indent
// follows from it.
class Writer
{
public:
    Writer(QByteArray &out, const JsonWriteOptions &options) : m_out(out), m_options(options) {}

    void write(const QJsonValue &value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            m_out.append("null");
            break;
        case QJsonValue::Bool:
            m_out.append(value.toBool() ? "true" : "false");
            break;
        case QJsonValue::Double:
            appendNumber(m_out, value);
            break;
        case QJsonValue::String:
            appendString(m_out, value.toString(), m_options.escapeSlashes);
            break;
        case QJsonValue::Array:
            writeArray(value.toArray(), depth);
            break;
        case QJsonValue::Object:
            writeObject(value.toObject(), depth);
            break;
        }
    }

private:
    void newline(int depth)
    {
        if (!m_options.pretty)
            return;
        m_out.append('\n');
        m_out.append(QByteArray(depth * 2, ' '));
    }

    void writeArray(const QJsonArray &array, int depth)
    {
        m_out.append('[');
        // Returning before any newline() keeps an empty array as [] in the pretty form too.
        if (array.isEmpty()) {
            m_out.append(']');
            return;
        }
        bool first = true;
        for (const QJsonValue &item : array) {
            if (!first)
                m_out.append(',');
            first = false;
            newline(depth + 1);
            write(item, depth + 1);
        }
        // The closing bracket goes back to the array's own depth, one step left of its items.
        newline(depth);
        m_out.append(']');
    }

    void writeObject(const QJsonObject &object, int depth)
    {
        m_out.append('{');
        if (object.isEmpty()) {
            m_out.append('}');
            return;
        }
        // Keys in ascending byte order of their UTF-8 form.
        std::vector<std::pair<QByteArray, QString>> keys;
        keys.reserve(static_cast<size_t>(object.size()));
        // The original key is kept beside its UTF-8 form, since a lone surrogate does not survive
        // the conversion and the lookup below needs the key unchanged.
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.emplace_back(it.key().toUtf8(), it.key());
        // Byte order differs from the order of UTF-16 units: U+FF61 (bytes from EF) comes before
        // U+1F600 (bytes from F0), though the latter's first unit, D83D, is the smaller.
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        bool first = true;
        for (const auto &key : keys) {
            if (!first)
                m_out.append(',');
            first = false;
            newline(depth + 1);
            appendString(m_out, key.second, m_options.escapeSlashes);
            m_out.append(m_options.pretty ? " : " : ":");
            write(object.value(key.second), depth + 1);
        }
        newline(depth);
        m_out.append('}');
    }

    QByteArray &m_out;
    const JsonWriteOptions &m_options;
};

} // namespace

namespace JsonFile {

QByteArray serialize(const QJsonValue &value, const JsonWriteOptions &options)
{
    QByteArray out;
    Writer(out, options).write(value, 0);
    return out;
}

void write(const QString &path, const QJsonValue &value, const JsonWriteOptions &options)
{
    if (!options.ownerOnly) {
        FileOps::writeFileAtomically(path, serialize(value, options));
        return;
    }
    // A folder made open to others (by an older version, or by hand) is closed first, so the
    // file is never readable through it.
    const QByteArray folder = FileNameCodec::encode(QFileInfo(path).absolutePath());
    struct stat st{};
    // Only a folder owned by this user with some group or other bit set is touched, and the mask
    // takes bits away without adding one: 0755 becomes 0700, 0550 becomes 0500.
    if (::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
        ::chmod(folder.constData(), st.st_mode & 0700);
    FileOps::writeFileAtomically(path, serialize(value, options), 0600);
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 2.5 fails because its truncation is 2; 3.0 passes as 3. The bound also keeps the cast below
    // within the range of qint64.
    if (d != std::trunc(d) || std::abs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

double toReferenceSeconds(const QDateTime &when)
{
    // The offset is taken off in whole milliseconds, before the division: 978307201500 ms leaves
    // 1500, which gives 1.5. Earlier dates come out negative.
    return static_cast<double>(when.toMSecsSinceEpoch() - kReferenceOffsetSeconds * 1000) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounded, not cut, so that a product falling just under a whole millisecond does not lose
    // one.
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0)) + kReferenceOffsetSeconds * 1000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

int removeStalePartials(const QString &folder, int staleAfterSeconds)
{
    // FileOps::temporarySiblingPath's own names, as write() makes them.
    static const QByteArray prefix(".pelk-partial-");
    const int fd = ::open(FileNameCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // On success the listing owns fd and closedir() closes it; only a failed fdopendir() leaves it
    // to be closed by hand.
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return 0;
    }
    // A file stamped exactly at this moment already counts as stale: with 60 s at time 1000, one
    // of 940 goes and one of 941 stays.
    const time_t before = ::time(nullptr) - staleAfterSeconds;
    int removed = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // 36 is the length of a UUID without braces, 32 digits and 4 hyphens; text of that length
        // that is no UUID parses to a null one and is skipped.
        if (name.size() != prefix.size() + 36 || !name.startsWith(prefix)
            || QUuid::fromString(QLatin1String(name.mid(prefix.size()))).isNull())
            continue;
        struct stat info{};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid() || info.st_mtime > before)
            continue;
        // A file that cannot be removed is left uncounted, and the loop goes on.
        if (::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

} // namespace JsonFile

JsonStoreFile::JsonStoreFile(QString path, qint64 maxBytes) : m_path(std::move(path)), m_maxBytes(maxBytes) {}

std::optional<QJsonDocument> JsonStoreFile::load()
{
    // Anything but a regular file (a FIFO, a device, a folder) is unreadable, and is found to
    // be so without blocking: a pipe in place of the settings must not hang start-up.
    QByteArray data;
    try {
        data = FileOps::readRegularFile(m_path, m_maxBytes);
    } catch (const FileSystemError &error) {
        struct stat st;
        // A dangling link also gives ENOENT when opened, but lstat finds the link itself: it
        // counts as unreadable and is later moved aside, not taken for a free name.
        const bool nothingThere = error.code() == ENOENT && ::lstat(FileNameCodec::encode(m_path).constData(), &st) != 0;
        m_state = nothingThere ? State::Missing : State::Unreadable;
        return std::nullopt;
    }
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // An empty file is not valid JSON, so it ends here as unreadable, not as missing.
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        m_state = State::Unreadable;
        return std::nullopt;
    }
    m_state = State::Loaded;
    return document;
}

void JsonStoreFile::markUnusable()
{
    // Another load() sets the state afresh, so this has to follow the load whose content was
    // refused.
    m_state = State::Unreadable;
}

QString JsonStoreFile::moveAside()
{
    const QString base = m_path + QStringLiteral(".bad");
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? base : base + QLatin1Char('.') + QString::number(n);
        // The rename itself refuses a name already taken, so a copy kept earlier is not
        // overwritten: NAME.bad is tried first, then NAME.bad.2, and so on to NAME.bad.9999.
        const int code = FileOpsPrivate::renameNoReplaceRaw(FileNameCodec::encode(m_path), FileNameCodec::encode(candidate));
        if (code == 0) {
            struct stat st;
            const qint64 size = ::lstat(FileNameCodec::encode(candidate).constData(), &st) == 0 ? qint64(st.st_size) : 0;
            StoreNotices::post(StoreNotices::setAsideMessage(m_path, size, candidate));
            return candidate;
        }
        if (code == ENOENT)
            return {}; // gone meanwhile: nothing left to keep
        // Only a taken name is worth another try; any other error would meet the next name as
        // well.
        if (code != EEXIST && code != ENOTEMPTY)
            throw FileSystemError(code, m_path, FileSystemError::Operation::Move);
    }
    throw FileSystemError(EEXIST, m_path, FileSystemError::Operation::Move);
}

void JsonStoreFile::save(const QJsonValue &value, const JsonWriteOptions &options)
{
    // A store that saves without loading still has its file read once, or an unreadable one would
    // be overwritten unnoticed.
    if (m_state == State::NotLoaded)
        load();
    if (m_state == State::Unreadable)
        moveAside();
    JsonFile::write(m_path, value, options);
    // Reached only when the write succeeded. If it throws after a move aside, the state stays
    // Unreadable, and the next save's moveAside() finds nothing there and lets the write go on.
    m_state = State::Loaded;
}

void JsonStoreFile::setAsideIfUnreadable()
{
    if (m_state != State::Unreadable)
        return;
    moveAside();
    // The name is free now, so the next save writes without another move.
    m_state = State::Missing;
}

void JsonStoreFile::remove()
{
    if (m_state == State::NotLoaded)
        load();
    if (m_state == State::Unreadable)
        moveAside();
    else if (::unlink(FileNameCodec::encode(m_path).constData()) != 0 && errno != ENOENT)
        throw FileSystemError::fromErrno(m_path, FileSystemError::Operation::Remove);
    // A later save() then goes straight to the write, with no load before it.
    m_state = State::Missing;
}

} // namespace Pelk
