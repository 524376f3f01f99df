#include "objects/Parser.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/UTF.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// Whether a stream dictionary's Filter is, or lists, the Crypt filter.
bool namesCryptFilter(const Object &dict)
{
    const Object &filter = dict.dictLookupUnfetched("Filter");
    if (filter.isArray()) {
        for (int i = 0; i < filter.arrayGetLength(); ++i) {
            if (filter.getArrayItemUnfetched(i).isNameEqual("Crypt")) {
                return true;
            }
        }
        return false;
    }
    return filter.isNameEqual("Crypt");
}

// Without measuring the command first: most tokens differ in their first byte.
bool isCmd(const Object &obj, std::string_view cmd)
{
    if (!obj.isCmd()) {
        return false;
    }
    // The token ends in a NUL, which no command holds, so a shorter token fails before its end.
    const char *text = obj.getCmd();
    for (size_t i = 0; i < cmd.size(); ++i) {
        if (text[i] != cmd[i]) {
            return false;
        }
    }
    return text[cmd.size()] == '\0';
}

// The elements of the arrays, or the entries of the dictionaries, being read, innermost last, for all parsers of
// a thread (an object fetched while one is read is parsed on top of it): each array or dictionary is then
// allocated once at its final size instead of growing element by element.
template <typename Item> class PendingItems
{
public:
    PendingItems() : stack(items()), base(stack.size()) {}
    ~PendingItems()
    {
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
        // One huge array must not hold its memory for the life of the thread.
        if (base == 0 && stack.capacity() > keptCapacity) {
            std::vector<Item>().swap(stack);
        }
    }
    PendingItems(const PendingItems &) = delete;
    PendingItems &operator=(const PendingItems &) = delete;

    template <typename... Args> void add(Args &&...args) { stack.emplace_back(std::forward<Args>(args)...); }
    int count() const { return static_cast<int>(stack.size() - base); }
    // Moves the items into the array, whose storage is kept.
    void moveInto(Array &array)
    {
        const auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
        array.refill(first, stack.end());
        stack.erase(first, stack.end());
    }
    std::vector<Item> take()
    {
        const auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
        std::vector<Item> taken(std::make_move_iterator(first), std::make_move_iterator(stack.end()));
        stack.erase(first, stack.end());
        return taken;
    }

private:
    static constexpr size_t keptCapacity = 4096;
    static std::vector<Item> &items()
    {
        thread_local std::vector<Item> pending;
        return pending;
    }

    std::vector<Item> &stack;
    size_t base;
};

// A string of object (objNum, objGen) decrypted with the document's key; empty when the cipher cannot start.
// The lexer's rule for UTF-8 text applies to the plain text, not to the stored bytes.
Object decryptedString(const Lexer &lexer, const Object &encrypted, const unsigned char *fileKey,
                       CryptAlgorithm encAlgorithm, int keyLength, int objNum, int objGen)
{
    const GooString *str = encrypted.getString();
    const std::string *stored = lexer.getStoredBytes(str);
    const std::string &s = stored ? *stored : *str;
    auto mem = std::make_unique<MemStream>(s.data(), 0, static_cast<Goffset>(s.size()), Object(objNull));
    DecryptStream decrypt(std::move(mem), fileKey, encAlgorithm, keyLength, {objNum, objGen});
    std::string plain;
    if (decrypt.rewind()) {
        plain.reserve(s.size());
        int c;
        while ((c = decrypt.getChar()) != EOF) {
            plain.push_back(static_cast<char>(c));
        }
    }
    Object obj =
        Lexer::isUtf8Text(plain) ? Object(objString, utf8ToUtf16WithBom(plain)) : Object(objString, std::move(plain));
    if (encrypted.isWrittenInHex()) {
        obj.markWrittenInHex();
    }
    return obj;
}

// Whether the dictionary's Type is one of those whose Contents hold a signature value, which is stored
// unencrypted whatever the rest of the document is. Searched by index like an unsorted lookup, so that the
// entries stay in the order they were read.
bool holdsPlainSignature(const Dict &dict)
{
    for (int i = dict.getLength() - 1; i >= 0; --i) {
        if (std::string_view(dict.getKey(i)) == "Type") {
            const Object &type = dict.getValNF(i);
            return type.isNameEqual("Sig") || type.isNameEqual("DocTimeStamp");
        }
    }
    return false;
}

// Decrypts the first Contents entry of a freshly read dictionary (entry firstIndex) unless it holds a
// signature value.
void decryptFirstContents(const Lexer &lexer, std::unique_ptr<Dict> &dict, int contentsEntries, int firstIndex,
                          const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum,
                          int objGen)
{
    if (holdsPlainSignature(*dict) || !dict->getValNF(firstIndex).isString()) {
        return;
    }
    Object plain = decryptedString(lexer, dict->getValNF(firstIndex), fileKey, encAlgorithm, keyLength, objNum, objGen);
    if (contentsEntries == 1) {
        dict->set("Contents", std::move(plain));
        return;
    }
    // Several Contents keys: a lookup would find the last one, so the first is replaced by rebuilding.
    auto rebuilt = std::make_unique<Dict>(dict->getXRef());
    for (int i = 0; i < dict->getLength(); ++i) {
        rebuilt->add(dict->getKey(i), i == firstIndex ? std::move(plain) : dict->getValNF(i).copy());
    }
    dict = std::move(rebuilt);
}

// Clears the being-parsed mark of an entry when a stream has been read, whatever the outcome.
class ParsingMark
{
public:
    ParsingMark() = default;
    ~ParsingMark()
    {
        if (entry) {
            entry->setFlag(XRefEntry::Parsing, false);
        }
    }
    ParsingMark(const ParsingMark &) = delete;
    ParsingMark &operator=(const ParsingMark &) = delete;

    void set(XRefEntry *entryA)
    {
        entry = entryA;
        entry->setFlag(XRefEntry::Parsing, true);
    }

private:
    XRefEntry *entry = nullptr;
};

} // namespace

Parser::Parser(XRef *xrefA, std::unique_ptr<Stream> &&streamA, bool allowStreamsA)
    : lexer(xrefA, std::move(streamA)), allowStreams(allowStreamsA)
{
    buf1 = lexer.getObj();
    buf2 = lexer.getObj();
}

Parser::Parser(XRef *xrefA, const Object &objectA, bool allowStreamsA)
    : lexer(xrefA, &objectA), allowStreams(allowStreamsA)
{
    buf1 = lexer.getObj();
    buf2 = lexer.getObj();
}

Parser::~Parser() = default;

Object Parser::getObj(int recursion)
{
    return getObj(false, nullptr, cryptRC4, 0, 0, 0, recursion, false, true);
}

Object Parser::getObj(bool simpleOnly, const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength,
                      int objNum, int objGen, int recursion, bool strict, bool decryptString)
{
    // The bytes of an inline image have been read by the interpreter meanwhile; start afresh after them.
    if (inlineImg == 2) {
        buf1 = lexer.getObj();
        buf2 = lexer.getObj();
        inlineImg = 0;
    }

    if (recursion >= maxRecursion) [[unlikely]] {
        return Object(objError);
    }

    if (!simpleOnly && buf1.isCmd()) {
        const std::string_view cmd = buf1.getCmd();
        if (cmd == "[") {
            return makeArray(fileKey, encAlgorithm, keyLength, objNum, objGen, recursion, strict);
        }
        if (cmd == "<<") {
            return makeDict(fileKey, encAlgorithm, keyLength, objNum, objGen, recursion, strict);
        }
    }

    if (buf1.isInt()) {
        const int num = buf1.getInt();
        shift();
        if (buf1.isInt() && isCmd(buf2, "R")) {
            const int gen = buf1.getInt();
            shift();
            shift();
            if (num < 1 || gen < 0) {
                return Object();
            }
            return Object(Ref{num, gen});
        }
        return Object(num);
    }

    if (decryptString && fileKey && buf1.isString()) {
        Object obj = decryptedString(lexer, buf1, fileKey, encAlgorithm, keyLength, objNum, objGen);
        shift();
        return obj;
    }

    Object obj = std::move(buf1);
    shift();
    return obj;
}

Object Parser::makeArray(const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum,
                         int objGen, int recursion, bool strict)
{
    shift();
    PendingItems<Object> elements;
    // At the last allowed level the contents are left to the enclosing level, so the array stays empty.
    while (!(isCmd(buf1, "]"))) {
        if (recursion == maxRecursion - 1 || buf1.isEOF()) {
            break;
        }
        elements.add(getObj(false, fileKey, encAlgorithm, keyLength, objNum, objGen, recursion + 1, false, true));
    }
    if (recursion == maxRecursion - 1 && strict) {
        return Object(objError);
    }
    if (buf1.isEOF()) {
        error(errSyntaxError, getPos(), "End of file inside array");
        if (strict) {
            return Object(objError);
        }
    }
    Object result;
    if (keptArray.isArray() && keptArray.holdsSoleShare() && elements.count() <= maxKeptArrayLength) {
        elements.moveInto(*keptArray.getArray());
        result = keptArray.copy();
    } else {
        const bool keep = elements.count() <= maxKeptArrayLength;
        result = Object(std::make_unique<Array>(lexer.getXRef(), elements.take()));
        if (keep) {
            keptArray = result.copy();
        }
    }
    shift();
    return result;
}

Object Parser::makeDict(const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum,
                        int objGen, int recursion, bool strict)
{
    shift(objNum);
    PendingItems<Dict::Entry> entries;
    // The first Contents string is read undecrypted: whether it is encrypted depends on the Type, which may
    // come later.
    bool hasContents = false;
    int contentsEntries = 0;
    int firstContentsIndex = -1;
    while (!(isCmd(buf1, ">>")) && !buf1.isEOF()) {
        if (!buf1.isName()) {
            error(errSyntaxError, getPos(), "Dictionary key must be a name object");
            if (strict) {
                return Object(objError);
            }
            shift();
            continue;
        }
        // Taken out of buf1 before the shift overwrites it; the entry copies the bytes once.
        const Object keyObj = std::move(buf1);
        const std::string &key = keyObj.getNameString();
        shift();
        if (buf1.isEOF()) {
            break;
        }
        if (buf1.isError()) {
            if (strict) {
                return Object(objError);
            }
            break;
        }
        const bool firstContents = !hasContents && key == "Contents";
        Object value =
            getObj(false, fileKey, encAlgorithm, keyLength, objNum, objGen, recursion + 1, false, !firstContents);
        if (recursion == maxRecursion - 1) {
            break;
        }
        if (key == "Contents") {
            ++contentsEntries;
        }
        if (firstContents) {
            hasContents = true;
            firstContentsIndex = entries.count();
        }
        entries.add(key, std::move(value));
    }
    if (buf1.isEOF()) {
        error(errSyntaxError, getPos(), "End of file inside dictionary");
        if (strict) {
            return Object(objError);
        }
    }
    auto dict = std::make_unique<Dict>(lexer.getXRef(), entries.take());
    if (fileKey && hasContents) {
        decryptFirstContents(lexer, dict, contentsEntries, firstContentsIndex, fileKey, encAlgorithm, keyLength, objNum,
                             objGen);
    }

    if (isCmd(buf2, "stream")) {
        if (!allowStreams) {
            return Object(objError);
        }
        std::unique_ptr<Stream> str = makeStream(Object(std::move(dict)), fileKey, encAlgorithm, keyLength, objNum,
                                                 objGen, recursion + 1, strict);
        if (!str) {
            return Object(objError);
        }
        return Object(std::move(str));
    }
    shift();
    return Object(std::move(dict));
}

std::unique_ptr<Stream> Parser::makeStream(Object &&dict, const unsigned char *fileKey, CryptAlgorithm encAlgorithm,
                                           int keyLength, int objNum, int objGen, int recursion, bool strict)
{
    XRef *xref = lexer.getXRef();
    // An object whose stream is read while its own stream is being read (a Length that refers to its own
    // object, for one) would otherwise recurse without end.
    ParsingMark mark;
    if (xref) {
        XRefEntry *entry = xref->getEntry(objNum, false);
        if (entry) {
            if ((objNum != 0 || objGen != 0) && entry->getFlag(XRefEntry::Parsing)) {
                error(errSyntaxError, getPos(), "Object '{0:d} {1:d} obj' is being already parsed", objNum, objGen);
                return nullptr;
            }
            mark.set(entry);
        }
    }

    lexer.skipToNextLine();
    if (!lexer.getStream()) {
        return nullptr;
    }
    Goffset start = lexer.getPos();

    Goffset length;
    const Object lengthObj = dict.dictLookupFetched("Length", recursion);
    if (lengthObj.isInt() || lengthObj.isInt64()) {
        length = lengthObj.getIntOrInt64();
    } else {
        error(errSyntaxError, getPos(), "Bad 'Length' attribute in stream");
        if (strict) {
            return nullptr;
        }
        length = 0;
    }

    // Reconstruction records where each stream really ends; that beats a Length from a damaged file.
    Goffset end;
    if (xref && xref->getStreamEnd(start, &end)) {
        length = end - start;
    }

    if (!lexer.getStream()) {
        return nullptr;
    }
    BaseStream *baseStr = lexer.getStream()->getBaseStream();

    // The byte after the end of line has been read ahead: it is the first byte of the data.
    if (lexer.hasLookAhead()) {
        lexer.dropLookAhead();
        --start;
    }

    if (length < 0 || start > LLONG_MAX - length) {
        return nullptr;
    }

    lexer.setPos(start + length);
    shift();
    shift("endstream", objNum);
    if (isCmd(buf1, "endstream")) {
        shift();
    } else {
        error(errSyntaxError, getPos(), "Missing 'endstream' or incorrect stream length");
        if (strict) {
            return nullptr;
        }
        if (xref && lexer.getStream()) {
            if (isCmd(buf2, "endstream")) {
                // The search stops behind the keyword, with the byte after it read ahead: the data end where
                // the keyword starts.
                const Goffset keywordStart =
                    lexer.getPos() - static_cast<Goffset>(sizeof("endstream") - 1) - (lexer.hasLookAhead() ? 1 : 0);
                length = std::max<Goffset>(keywordStart - start, 0);
                // Writers copy as many bytes as Length says; keep it true to the data.
                dict.setDictEntry("Length", length <= INT_MAX ? Object(static_cast<int>(length)) : Object(length));
            } else {
                // The data run to where the search stopped.
                length = std::max<Goffset>(lexer.getPos() - start, 0);
            }
        } else if (start <= LLONG_MAX - 5000 - length) {
            length += 5000;
        }
    }

    // With EncryptMetadata false the metadata streams are stored in clear, often with no crypt filter to say
    // so; where an Identity crypt filter does say so, the filter chain undoes the decryption itself.
    bool clearMetadata = xref && !xref->isMetadataEncrypted() && dict.dictIs("Metadata") && !namesCryptFilter(dict);
    // Cross-reference streams are never encrypted (the reader needs them before it has a key); fetched as an
    // object of an encrypted file, one must still be read as stored.
    const bool storedInClear = clearMetadata || dict.dictIs("XRef");
    std::unique_ptr<Stream> str = baseStr->makeSubStream(start, true, length, std::move(dict));
    if (!str) {
        return nullptr;
    }
    if (fileKey && !storedInClear) {
        str = std::make_unique<DecryptStream>(std::move(str), fileKey, encAlgorithm, keyLength, Ref{objNum, objGen});
    }
    Dict *streamDict = str->getDict();
    return Stream::addFilters(std::move(str), streamDict, recursion);
}

void Parser::stepInlineImage()
{
    if (inlineImg > 0) {
        inlineImg = inlineImg == 1 ? 2 : 0;
    } else if (isCmd(buf2, "ID")) {
        // The single white-space byte after ID; the image data start right after it.
        lexer.skipChar();
        inlineImg = 1;
    }
}

void Parser::shift(int objNum)
{
    stepInlineImage();
    buf1 = std::move(buf2);
    if (inlineImg > 0) {
        // The inline image's bytes are left in the stream for the interpreter.
        buf2 = Object(objNull);
    } else {
        buf2 = lexer.getObj(objNum);
    }
}

void Parser::shift(const char *cmdA, int objNum)
{
    stepInlineImage();
    buf1 = std::move(buf2);
    if (isCmd(buf1, cmdA)) {
        buf2 = lexer.getObj(objNum);
    } else {
        buf2 = lexer.getObj(cmdA, objNum);
    }
}
