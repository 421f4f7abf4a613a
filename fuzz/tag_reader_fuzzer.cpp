// libFuzzer target: the property-list reader (tags, comments, bundle information) on arbitrary
// bytes. What it accepts must stay within the decoded limit and survive a round trip through
// the writer.
#include "Tags/TagPlist.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto value = Pelk::TagPlist::decode(input);
    if (value && value->typeId() == QMetaType::QString) {
        const QByteArray comment = Pelk::TagPlist::encodeString(value->toString());
        if (comment.size() <= Pelk::TagPlist::maximumSize && Pelk::TagPlist::decode(comment) != value)
            std::abort();
    }
    const auto strings = Pelk::TagPlist::decodeStringArray(input);
    if (!strings)
        return 0;
    qsizetype total = 0;
    for (const QString &text : *strings)
        total += text.size();
    if (total > Pelk::TagPlist::maximumDecodedCharacters)
        std::abort();
    const QByteArray written = Pelk::TagPlist::encodeStringArray(*strings);
    if (written.size() <= Pelk::TagPlist::maximumSize && Pelk::TagPlist::decodeStringArray(written) != strings)
        std::abort();
    return 0;
}
