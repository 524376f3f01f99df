#ifndef CORVANE_ANNOTATIONS_ANNOTAPPEARANCESTREAMS_H
#define CORVANE_ANNOTATIONS_ANNOTAPPEARANCESTREAMS_H

// The appearance dictionary (/AP) of an annotation: for each kind (normal, rollover, down) one stream, or a
// dictionary of streams by appearance state. It answers which stream belongs to a kind and a state, and deletes
// the annotation's streams from the document when they are replaced, sparing those another annotation uses.

#include <optional>
#include <string>
#include <vector>

#include "objects/Object.h"

class PDFDoc;
class Page;

class AnnotAppearanceStreams
{
public:
    enum AnnotAppearanceType
    {
        appearNormal = 0,   // /N
        appearRollover = 1, // /R, else /N
        appearDown = 2      // /D, else /N
    };

    // Keeps a copy of `dict` (an /AP dictionary), whose entries it shares with the annotation's own.
    AnnotAppearanceStreams(PDFDoc *docA, const Object *dict);
    ~AnnotAppearanceStreams();
    AnnotAppearanceStreams(const AnnotAppearanceStreams &) = delete;
    AnnotAppearanceStreams &operator=(const AnnotAppearanceStreams &) = delete;

    // The appearance of a kind in a state, unresolved (normally a reference to a stream): a single stream serves
    // every state; null when the state has none; a "none" object when the kind has no usable entry.
    Object getStream(AnnotAppearanceType type, const char *state) const;
    // The names of the states of the normal appearance; none when it is not a dictionary of states.
    std::optional<std::string> getStateKey(int i) const;
    int getNumStates() const;

    // Whether /N, /R or /D is that reference or a dictionary of states holding it.
    bool referencesStream(Ref refToStream) const;
    // Removes the streams of /N, /R and /D from the document, each unless another annotation still uses it.
    void removeAllStreams() const;

    const Object &getAppearanceDict() const { return appearDict; }

private:
    static bool appearanceEntryReferencesStream(const Object &entry, Ref refToStream);
    void removeStateStreams(const Object &entry) const;
    void removeStream(Ref refToStream) const;
    bool unlistedEntryReferencesStream(Page *page, const std::vector<Ref> &listed, Ref refToStream) const;

    PDFDoc *doc;
    Object appearDict;
};

#endif
