// libFuzzer target: the EXIF reader of image previews on arbitrary bytes, read both as a whole
// image (JPEG segments, PNG chunks) and as a bare TIFF block. Whatever it finds must stay within
// its caps.
#include "Previews/ExifReader.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

void check(const QMap<QString, QString> &properties)
{
    using namespace Pelk::ExifReader;
    if (properties.size() > 3 * maxEntriesPerDirectory)
        std::abort();
    for (const QString &value : properties)
        if (value.size() > maxArrayElements * 24 && value.size() > maxTextLength)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    check(Pelk::ExifReader::properties(input));
    QBuffer device(&input);
    if (!device.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray block = Pelk::ExifReader::tiffBlock(device);
    if (block.size() > Pelk::ExifReader::maxBlockBytes)
        std::abort();
    check(Pelk::ExifReader::properties(block));
    return 0;
}
