#include "filters/FlateStream.h"

#include "objects/FilterChain.h"

FlateStream::FlateStream(std::unique_ptr<Stream> strA, int predictor, int columns, int colors, int bits)
    : OwnedFilterStream(std::move(strA)), inflater(*this)
{
    if (predictor != 1) {
        pred = std::make_unique<RowPredictor>(this, predictor, columns, colors, bits);
        if (!pred->isOk()) {
            pred.reset();
        }
    }
}

FlateStream::~FlateStream() = default;

bool FlateStream::rewind()
{
    if (pred) {
        pred->reset();
    }
    const bool sourceOk = str->rewind();
    // Inline image data are followed by more content in the same source: read no further ahead than needed.
    byteAtATime = dynamic_cast<EmbedStream *>(str->getBaseStream()) != nullptr;
    if (inflater.start(byteAtATime) == Inflater::Start::bad) {
        return false;
    }
    return sourceOk;
}

int FlateStream::getChars(int nChars, unsigned char *buffer)
{
    return pred ? pred->getChars(nChars, buffer) : inflater.getChars(nChars, buffer);
}

bool FlateStream::unfilteredRewind()
{
    inflater.reset();
    if (pred) {
        pred->reset();
    }
    return str->unfilteredRewind();
}

std::optional<std::string> FlateStream::getPSFilter(int psLevel, const char *indent)
{
    if (psLevel < 3 || pred) {
        return {};
    }
    return appendPSFilter(str, psLevel, indent, "<< >> /FlateDecode filter\n");
}

bool FlateStream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}

int FlateStream::readInput(unsigned char *buf, int n)
{
    return str->fetchChars(n, buf);
}

Goffset FlateStream::inputPos(int buffered)
{
    // Read-ahead only shifts positions in the bytes of a base stream; a filter below counts in its own units.
    const Goffset pos = str->getPos();
    return str->getNextStream() == nullptr && pos >= buffered ? pos - buffered : pos;
}
