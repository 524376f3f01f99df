/*
 * Passes ownership of the source stream to the OwnedFilterStream base.
 */
#include "objects/EOFStream.h"

EOFStream::EOFStream(std::unique_ptr<Stream> strA) : OwnedFilterStream(std::move(strA)) {}

EOFStream::~EOFStream() = default;
