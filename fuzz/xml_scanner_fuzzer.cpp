// libFuzzer target: the XML reader of the HTTP kinds' answers on arbitrary bytes. The document
// is read whole and again in pieces whose sizes the first byte picks; both readings must give
// the same events and the same verdict, whatever the cuts.
#include "Remotes/XMLEventStream.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Recorder
{
    QString events;
    void start(QStringView name) { events += QLatin1Char('<') + name + QLatin1Char('>'); }
    void characters(QStringView text) { events += text; }
    void end(QStringView name) { events += QStringLiteral("</") + name + QLatin1Char('>'); }
};

std::pair<bool, QString> read(QByteArrayView document, qsizetype piece)
{
    Recorder recorder;
    Pelk::XMLEventStream<Recorder> stream(recorder, 4096);
    bool fed = true;
    for (qsizetype at = 0; at < document.size() && fed; at += piece)
        fed = stream.feed(document.sliced(at, std::min(piece, document.size() - at)));
    const bool wellFormed = fed && stream.finish();
    return {wellFormed, wellFormed ? recorder.events : QString()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView document(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    const auto whole = read(document, std::max<qsizetype>(document.size(), 1));
    const auto pieces = read(document, qsizetype(data[0] % 7) + 1);
    if (whole != pieces)
        std::abort();
    return 0;
}
