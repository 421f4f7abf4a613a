// libFuzzer target: the Gzip reader on arbitrary bytes.
#include "ArchiveFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return PelkFuzz::fuzzGzip(data, size);
}
