// Rebuilding the table of a damaged file by scanning all of its bytes.

#include <algorithm>
#include <cstring>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/Lexer.h"
#include "objects/ObjectStreamParser.h"
#include "objects/Parser.h"
#include "objects/XRef.h"

namespace {

// White space inside an object header: tab, line feed, vertical tab, form feed, carriage return and space.
inline bool isHeaderSpace(unsigned char c)
{
    return (c >= 9 && c <= 13) || c == ' ';
}

inline bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The bytes that may separate ">>" from "stream".
inline bool isStreamGap(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

// A single sequential pass over the byte source through a small window. Keywords are compared in place;
// only trailers and the dictionaries followed by "stream" are handed to the parser, later.
class XRef::ConstructScanner
{
public:
    ConstructScanner(XRef *xrefA, bool needCatalogDictA, std::vector<int> *streamObjNumsA)
        : xref(xrefA), needCatalogDict(needCatalogDictA), streamObjNums(streamObjNumsA), bufStart(xrefA->start)
    {
        buf[0] = '\0';
    }

    void run();

private:
    static constexpr int bufSize = 4096;
    // Refilling keeps this many unread bytes at least, so a keyword or object header is seen whole.
    static constexpr int lookAhead = 256;

    void refill();
    int objectEntry(int p);
    bool matches(int p, const char *keyword, int n) const
    {
        return end - p >= n && std::memcmp(buf + p, keyword, n) == 0;
    }
    Goffset absPos(int p) const { return bufStart + p; }

    XRef *xref;
    bool needCatalogDict;
    std::vector<int> *streamObjNums;
    unsigned char buf[bufSize + 1];
    int pos = 0;
    int end = 0;
    Goffset bufStart;
    bool eof = false;
    int lastObjNum = -1;
};

void XRef::ConstructScanner::refill()
{
    const int unread = end - pos;
    std::memmove(buf, buf + pos, unread);
    bufStart += pos;
    pos = 0;
    end = unread;
    const int want = bufSize - unread;
    const int got = xref->str->fetchChars(want, buf + unread);
    if (got < want) {
        eof = true;
    }
    end += std::max(got, 0);
    buf[end] = '\0';
}

void XRef::ConstructScanner::run()
{
    bool lineStart = true;
    bool afterSpace = true;
    while (true) {
        if (end - pos < lookAhead && !eof) {
            refill();
        }
        if (pos >= end) {
            break;
        }
        const unsigned char c = buf[pos];

        if (lineStart) {
            if (matches(pos, "trailer", 7)) {
                xref->constructTrailerDict(absPos(pos + 7), needCatalogDict);
                pos += 7;
                lineStart = afterSpace = false;
                continue;
            }
            if (matches(pos, "endstream", 9)) {
                xref->streamEnds.push_back(absPos(pos));
                pos += 9;
                lineStart = afterSpace = false;
                continue;
            }
        }

        if (isDigit(c) && afterSpace) {
            pos = objectEntry(pos);
            lineStart = afterSpace = false;
            continue;
        }

        if (c == '\n' || c == '\r') {
            lineStart = afterSpace = true;
            ++pos;
            continue;
        }

        if (c == '>' && pos + 1 < end && buf[pos + 1] == '>') {
            int q = pos + 2;
            if (q < end && isStreamGap(buf[q])) {
                bool newline = false;
                while (q < end && isStreamGap(buf[q])) {
                    newline = newline || buf[q] == '\n' || buf[q] == '\r';
                    ++q;
                }
                lineStart = newline;
                afterSpace = true;
            } else {
                lineStart = afterSpace = false;
            }
            if (matches(q, "stream", 6)) {
                // Repeats of the same object in a row would only be read again with the same outcome.
                if (lastObjNum >= 0 && (streamObjNums->empty() || streamObjNums->back() != lastObjNum)) {
                    streamObjNums->push_back(lastObjNum);
                }
                pos = q + 6;
                lineStart = afterSpace = false;
            } else {
                pos = q;
            }
            continue;
        }

        const bool space = Lexer::isSpace(c);
        afterSpace = space;
        lineStart = lineStart && space;
        ++pos;
    }
}

// An object header "num gen obj" starting at the digit at p; returns where scanning resumes. The window
// ends in a zero byte, which is neither a digit nor header white space, so no loop runs past it.
int XRef::ConstructScanner::objectEntry(int p)
{
    const int headerStart = p;
    // At most nine digits count; a longer number is not a header.
    auto readNumber = [&](int *value) {
        *value = 0;
        while (isDigit(buf[p]) && *value <= 99999999) {
            *value = *value * 10 + (buf[p] - '0');
            ++p;
        }
        return isHeaderSpace(buf[p]);
    };
    // Skips white space; returns the first line feed in it, or -1.
    auto skipSpace = [&] {
        int newline = -1;
        while (isHeaderSpace(buf[p])) {
            if (buf[p] == '\n' && newline < 0) {
                newline = p;
            }
            ++p;
        }
        return newline;
    };

    int num;
    if (!readNumber(&num)) {
        return p;
    }
    const int firstNewline = skipSpace();
    if (!isDigit(buf[p])) {
        // A keyword on the next line must still be seen at a line start.
        return firstNewline >= 0 ? firstNewline : p;
    }
    int gen;
    if (!readNumber(&gen)) {
        return p;
    }
    const int secondNewline = skipSpace();

    if (matches(p, "obj", 3)) {
        if (num >= xref->size && !xref->growForScannedNumber(num)) {
            return p;
        }
        xref->entriesChanged();
        XRefEntry &e = xref->entryAt(num);
        // Later headers win among equal generations, higher generations win over lower ones.
        if (e.type == xrefEntryFree || gen >= e.gen) {
            e.offset = absPos(headerStart) - xref->start;
            e.gen = gen;
            e.type = xrefEntryUncompressed;
            xref->lastXRefEntryNum = std::max(xref->lastXRefEntryNum, num);
        }
        lastObjNum = num;
        return p;
    }
    if (firstNewline >= 0) {
        return firstNewline;
    }
    return secondNewline >= 0 ? secondNewline : p;
}

bool XRef::growForScannedNumber(int num)
{
    const long long newSize = (static_cast<long long>(num) & ~0xffLL) + 256;
    if (newSize > maxEntries) {
        std::fputs("Too large XRef size\n", stderr);
        return false;
    }
    return resize(static_cast<int>(newSize)) == newSize;
}

bool XRef::constructXRef(bool *wasReconstructed, bool needCatalogDict)
{
    std::scoped_lock locker(mutex);
    ++rebuildCount;
    rootNum = -1;
    rootGen = -1;
    streamEnds.clear();
    clearEntries();
    lastXRefEntryNum = -1;
    // The scan sees the whole file; sections named by the broken chain are not read any more.
    prevXRefOffset = 0;

    if (wasReconstructed) {
        *wasReconstructed = true;
    }
    if (xrefReconstructedCb) {
        xrefReconstructedCb();
    }

    if (!str || !str->rewind()) {
        return false;
    }

    // A fetch that fails while the streams found are read must not start a scan inside this one.
    const bool wasConstructing = constructing;
    constructing = true;
    std::vector<int> streamObjNums;
    ConstructScanner scanner(this, needCatalogDict, &streamObjNums);
    scanner.run();

    for (const int num : streamObjNums) {
        if (num >= size) {
            continue;
        }
        Object obj = fetch(num, entryAt(num).gen, 0);
        if (!obj.isStream()) {
            continue;
        }
        Object type = obj.getStream()->getDict()->lookup("Type");
        if (type.isNameEqual("XRef")) {
            saveTrailerDict(obj.getStream()->getDict(), true, needCatalogDict);
        } else if (type.isNameEqual("ObjStm")) {
            constructObjectStreamEntries(&obj, num);
        }
    }
    constructing = wasConstructing;

    if (rootNum < 0) {
        error(errSyntaxError, -1, "Couldn't find trailer dictionary");
        return false;
    }
    return true;
}

void XRef::constructTrailerDict(Goffset pos, bool needCatalogDict)
{
    Parser parser(nullptr, str->makeSubStream(pos, false, 0, Object(objNull)), false);
    Object obj = parser.getObj(0);
    if (obj.isDictObject()) {
        saveTrailerDict(obj.getDictPtr(), false, needCatalogDict);
    }
}

void XRef::saveTrailerDict(Dict *dict, bool isStreamXRef, bool needCatalogDict)
{
    const Object &root = dict->lookupNF("Root");
    if (!root.isRefObject()) {
        return;
    }
    if (needCatalogDict && rootNum != -1) {
        return;
    }
    // A stream is looked at only after the whole file was scanned; a root beyond every object seen is stale.
    if (isStreamXRef && root.getRefNumber() > lastXRefEntryNum) {
        return;
    }
    rootNum = root.getRefNumber();
    rootGen = root.getRefValue().gen;
    trailerDict = Object(dict->copy(this));
}

void XRef::constructObjectStreamEntries(Object *objStr, int streamObjNum)
{
    Stream *s = objStr->getStream();
    Object nObj = s->getDict()->lookup("N");
    if (!nObj.isInt() || nObj.getInt() < 1 || nObj.getInt() > ObjectStreamParser::maxObjects) {
        return;
    }
    const int n = nObj.getInt();
    if (!s->rewind()) {
        return;
    }
    {
        Parser parser(nullptr, std::make_unique<EmbedStream>(s, Object(objNull), false, 0, false), false);
        for (int i = 0; i < n; ++i) {
            Object numObj = parser.getObj(true, nullptr, cryptRC4, 0, 0, 0, 0, false, true);
            Object offsetObj = parser.getObj(true, nullptr, cryptRC4, 0, 0, 0, 0, false, true);
            if (!numObj.isInt() || !offsetObj.isInt()) {
                continue;
            }
            const int num = numObj.getInt();
            if (num < 0 || num >= ObjectStreamParser::maxObjects) {
                continue;
            }
            if (num >= size && !growForScannedNumber(num)) {
                continue;
            }
            entriesChanged();
            XRefEntry &e = entryAt(num);
            if (e.type == xrefEntryFree || i >= e.gen) {
                e.offset = streamObjNum;
                e.gen = i;
                e.type = xrefEntryCompressed;
                lastXRefEntryNum = std::max(lastXRefEntryNum, num);
            }
        }
    }
    s->close();
}

bool XRef::constructXRefEntry(int num, int gen, Goffset pos, XRefEntryType type)
{
    std::scoped_lock locker(mutex);
    if (num < 0) {
        return false;
    }
    if (num >= size && !growForScannedNumber(num)) {
        return false;
    }
    XRefEntry &e = entryAt(num);
    if (e.type != xrefEntryFree && gen < e.gen) {
        return true;
    }
    entriesChanged();
    e.offset = pos;
    e.gen = gen;
    e.type = type;
    lastXRefEntryNum = std::max(lastXRefEntryNum, num);
    return true;
}
