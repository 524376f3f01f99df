#ifndef CORVANE_DOCUMENT_LINEARIZATION_H
#define CORVANE_DOCUMENT_LINEARIZATION_H

#include "objects/Object.h"

class BaseStream;

// The linearization parameter dictionary of a file, read once from its first indirect object. Every getter
// returns 0 for a missing or invalid value, reporting the invalid ones.
class LinearizationParams
{
public:
    explicit LinearizationParams(BaseStream *str);
    ~LinearizationParams();
    LinearizationParams(const LinearizationParams &) = delete;
    LinearizationParams &operator=(const LinearizationParams &) = delete;

    unsigned int getLength() const;
    unsigned int getPrimaryHintOffset() const;
    unsigned int getPrimaryHintLength() const;
    unsigned int getSecondaryHintOffset() const;
    unsigned int getSecondaryHintLength() const;
    int getFirstPageObject() const;
    unsigned int getFirstPageEnd() const;
    int getNumPages() const;
    unsigned int getMainXRefEntriesOffset() const;
    int getFirstPageNumber() const;

private:
    // Positive integer entry `key`, else 0 after `message`.
    int positiveEntry(const char *key, const char *message) const;
    // Element `index` of H when H has more than `minLength` elements, else 0 (after `message` when H is
    // long enough but the element is not a positive integer).
    int hintEntry(int index, int minLength, const char *message, bool quietWhenShort) const;

    Object linDict; // the dictionary, or null when the file is not linearized
};

#endif
