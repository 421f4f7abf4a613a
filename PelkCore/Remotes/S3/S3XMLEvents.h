#pragma once

#include "Remotes/XMLEventStream.h"

#include <QByteArray>

namespace Pelk::S3XMLEvents {

// Feeds a whole document to a handler (see XMLEventStream). Reading stops at the first error;
// what the handler collected until then stands.
template<typename Handler>
void feed(const QByteArray &body, Handler &handler)
{
    XMLEventStream<Handler> stream(handler);
    stream.feed(body);
    stream.finish();
}

} // namespace Pelk::S3XMLEvents
