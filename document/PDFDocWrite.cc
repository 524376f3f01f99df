// The writers that turn objects into PDF syntax: values, dictionaries, strings, names and stream data, with
// references renumbered and strings and streams encrypted where a file key is given.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "filters/FlateEncoder.h"
#include "objects/Array.h"
#include "objects/Decrypt.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// Stream data go out in pieces of this size.
constexpr int copyBlockSize = 16384;

void writeText(OutStream *outStr, std::string_view text)
{
    outStr->write(std::span<const unsigned char>(reinterpret_cast<const unsigned char *>(text.data()), text.size()));
}

void appendHexByte(std::string *out, unsigned char c)
{
    static constexpr char digits[] = "0123456789abcdef";
    out->push_back(digits[c >> 4]);
    out->push_back(digits[c & 0x0f]);
}

// Every byte of a stream that has been rewound, read in blocks; the pass is closed afterwards.
std::vector<unsigned char> readRewound(Stream *str)
{
    std::vector<unsigned char> data;
    unsigned char block[copyBlockSize];
    int n;
    while ((n = str->fetchChars(copyBlockSize, block)) > 0) {
        data.insert(data.end(), block, block + n);
    }
    str->close();
    return data;
}

// Copies a rewound stream to the output in blocks until its end.
void copyRewound(Stream *str, OutStream *outStr)
{
    unsigned char block[copyBlockSize];
    int n;
    while ((n = str->fetchChars(copyBlockSize, block)) > 0) {
        outStr->write(std::span<const unsigned char>(block, static_cast<size_t>(n)));
    }
}

bool isNameOrArrayHolding(const Object &filter, std::string_view name)
{
    if (filter.isName()) {
        return filter.isNameEqual(name);
    }
    if (filter.isArray()) {
        for (int i = 0; i < filter.arrayGetLength(); ++i) {
            if (filter.getArrayItem(i).isNameEqual(name)) {
                return true;
            }
        }
    }
    return false;
}

// Whether the stream's bytes are those of the document's file, where reconstruction may have found their real
// end: not bytes that a caller brought in from memory or from another file.
bool holdsDocumentBytes(BaseStream *base)
{
    if (dynamic_cast<AutoFreeMemStream *>(base)) {
        return false;
    }
    const auto *file = dynamic_cast<FileStream *>(base);
    return !file || !file->getNeedsEncryptionOnSave();
}

// The parameters that stay the same down one write, and the arrays on the current path: a direct object can
// hold itself only through memory edits, and such a cycle is written as null instead of recursing for ever.
class ObjectWriter
{
public:
    ObjectWriter(OutStream *outStrA, XRef *xrefA, unsigned int numOffsetA, const unsigned char *fileKeyA,
                 CryptAlgorithm encAlgorithmA, int keyLengthA, Ref refA)
        : outStr(outStrA), xref(xrefA), numOffset(numOffsetA), fileKey(fileKeyA), encAlgorithm(encAlgorithmA),
          keyLength(keyLengthA), ref(refA)
    {
    }

    void object(Object *obj, std::set<Dict *> *path);
    void dictionary(Dict *dict, std::set<Dict *> *path);

private:
    void array(Array *array, std::set<Dict *> *path);
    // Hexadecimal and never encrypted.
    void hexString(const std::string &bytes);
    void stream(Stream *str, std::set<Dict *> *path);
    void memoryStream(Stream *str, std::set<Dict *> *path);
    void fileStream(Stream *str, std::set<Dict *> *path);

    OutStream *outStr;
    XRef *xref;
    unsigned int numOffset;
    const unsigned char *fileKey;
    CryptAlgorithm encAlgorithm;
    int keyLength;
    Ref ref;
    std::vector<const Array *> openArrays;
};

void ObjectWriter::object(Object *obj, std::set<Dict *> *path)
{
    switch (obj->getType()) {
    case objBool:
        outStr->printf("%s ", obj->getBool() ? "true" : "false");
        break;
    case objInt:
        outStr->printf("%i ", obj->getInt());
        break;
    case objInt64:
        outStr->printf("%lli ", obj->getInt64());
        break;
    case objReal: {
        // Fixed point through the library's formatter: PDF has no exponent form.
        std::string text;
        GooString::appendf(text, "{0:.10g} ", obj->getReal());
        writeText(outStr, text);
        break;
    }
    case objString:
        PDFDoc::writeString(obj->getString(), outStr, fileKey, encAlgorithm, keyLength, ref);
        break;
    case objHexString:
        hexString(*obj->getHexString());
        break;
    case objName:
        writeText(outStr, "/" + PDFDoc::sanitizedName(obj->getNameString()) + " ");
        break;
    case objNull:
        outStr->printf("null ");
        break;
    case objArray:
        array(obj->getArray(), path);
        break;
    case objDict:
        dictionary(obj->getDictPtr(), path);
        break;
    case objStream:
        stream(obj->getStream(), path);
        break;
    case objRef:
        // Unsigned arithmetic: an offset that carries a number past the int range must not overflow.
        outStr->printf("%i %i R ", static_cast<int>(static_cast<unsigned int>(obj->getRefNumber()) + numOffset),
                       obj->getRefValue().gen);
        break;
    case objCmd:
        outStr->printf("%s\n", obj->getCmd());
        break;
    case objError:
        outStr->printf("error\r\n");
        break;
    case objEOF:
        outStr->printf("eof\r\n");
        break;
    case objNone:
        outStr->printf("none\r\n");
        break;
    case objDead:
        // getType has already reported the dead object and ended the process.
        break;
    }
}

void ObjectWriter::hexString(const std::string &bytes)
{
    std::string text = "<";
    text.reserve(bytes.size() * 2 + 3);
    for (const char c : bytes) {
        appendHexByte(&text, static_cast<unsigned char>(c));
    }
    text += "> ";
    writeText(outStr, text);
}

void ObjectWriter::array(Array *arr, std::set<Dict *> *path)
{
    if (std::find(openArrays.begin(), openArrays.end(), arr) != openArrays.end()) {
        error(errSyntaxWarning, -1, "PDFDoc::writeObject: Found recursive arrays");
        outStr->printf("null ");
        return;
    }
    openArrays.push_back(arr);
    outStr->printf("[");
    for (int i = 0; i < arr->getLength(); ++i) {
        Object elem = arr->getNF(i).copy();
        object(&elem, path);
    }
    outStr->printf("] ");
    openArrays.pop_back();
}

void ObjectWriter::dictionary(Dict *dict, std::set<Dict *> *path)
{
    std::set<Dict *> ownPath;
    if (!path) {
        path = &ownPath;
    }
    if (!path->insert(dict).second) {
        error(errSyntaxWarning, -1, "PDFDoc::writeDictionary: Found recursive dicts");
        outStr->printf("null ");
        return;
    }
    outStr->printf("<<");
    // A signature value is stored unencrypted whatever the rest of the document is, as the parser reads it: the
    // signature covers the bytes around it, and a cipher over it would break every signature of the file.
    const bool plainSignature = fileKey && (dict->is("Sig") || dict->is("DocTimeStamp"));
    for (int i = 0; i < dict->getLength(); ++i) {
        writeText(outStr, "/" + PDFDoc::sanitizedName(dict->getKey(i)) + " ");
        Object value = dict->getValNF(i).copy();
        if (plainSignature && value.isString() && std::string_view(dict->getKey(i)) == "Contents") {
            hexString(*value.getString());
            continue;
        }
        object(&value, path);
    }
    outStr->printf(">> ");
    // Only the dictionaries on the way down count: one reached again along another branch is written again.
    path->erase(dict);
}

void ObjectWriter::stream(Stream *str, std::set<Dict *> *path)
{
    if (!str->getDictObject() || !str->getDictObject()->isDictObject()) {
        error(errInternal, -1, "PDFDoc::writeObject: stream without a dictionary");
        outStr->printf("null ");
        return;
    }
    const StreamKind kind = str->getKind();
    // A decoder that stands in for a filter it could not build reads as nothing: its stored bytes are copied
    // like those of any decoder, so that they are not lost.
    if ((kind == strWeird || kind == strCrypt) && str->getUndecodedStream() == str) {
        memoryStream(str, path);
    } else {
        fileStream(str, path);
    }
}

void ObjectWriter::memoryStream(Stream *str, std::set<Dict *> *path)
{
    Dict *dict = str->getDict();
    bool encrypt = fileKey != nullptr;
    bool removeFilter = true;
    const Object filter = dict->lookup("Filter");
    if (fileKey && str->getKind() == strWeird && isNameOrArrayHolding(filter, "Crypt")) {
        encrypt = false;
        removeFilter = false;
    }
    // Memory streams hold their data unencoded; one labelled FlateDecode is compressed on the way out.
    const bool reencode = filter.isNameEqual("FlateDecode");
    if (reencode) {
        removeFilter = false;
    }
    // Data added with their filters (a JPEG as DCTDecode) are written as they are, encrypted or not, and their
    // filters with the parameters still decode them.
    const auto *mem = dynamic_cast<AutoFreeMemStream *>(str);
    const bool keepsFilters = mem && mem->keepsFiltersOnWrite();
    if (keepsFilters) {
        removeFilter = false;
    }

    std::unique_ptr<FlateEncoder> flate;
    std::unique_ptr<EncryptStream> encrypted;
    Stream *top = str;
    if (reencode) {
        flate = std::make_unique<FlateEncoder>(top);
        top = flate.get();
    }
    if (encrypt) {
        encrypted = std::make_unique<EncryptStream>(top, fileKey, encAlgorithm, keyLength, ref);
        top = encrypted.get();
    }
    if (!top->rewind()) {
        return;
    }
    // One pass: the data are needed whole anyway, to write their Length before them.
    const std::vector<unsigned char> data = readRewound(top);

    dict->set("Length", Object(static_cast<long long>(data.size())));
    if (removeFilter) {
        dict->remove("Filter");
    }
    if (!keepsFilters || reencode) {
        dict->remove("DecodeParms");
    }
    dictionary(dict, path);
    outStr->printf("stream\r\n");
    outStr->write(std::span<const unsigned char>(data.data(), data.size()));
    outStr->printf("\r\nendstream\r\n");
}

void ObjectWriter::fileStream(Stream *str, std::set<Dict *> *path)
{
    Dict *dict = str->getDict();
    auto *file = dynamic_cast<FileStream *>(str);
    if (fileKey && str->getKind() == strFile && file && file->getNeedsEncryptionOnSave()) {
        EncryptStream encrypted(str, fileKey, encAlgorithm, keyLength, ref);
        // AES adds an initialisation vector and padding: the Length has to count the encrypted bytes.
        if (encrypted.rewind()) {
            long long count = 0;
            while (encrypted.getChar() != EOF) {
                ++count;
            }
            encrypted.close();
            dict->set("Length", Object(count));
        }
        dictionary(dict, path);
        PDFDoc::writeStream(&encrypted, outStr);
        return;
    }
    BaseStream *base = str->getBaseStream();
    Goffset end;
    if (base && xref && holdsDocumentBytes(base) && xref->getStreamEnd(base->getStart(), &end)) {
        dict->set("Length", Object(static_cast<long long>(end - base->getStart())));
    }
    dictionary(dict, path);
    PDFDoc::writeRawStream(str, outStr);
}

} // namespace

void PDFDoc::writeObject(Object *obj, OutStream *outStr, XRef *xref, unsigned int numOffset,
                         const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, Ref ref,
                         std::set<Dict *> *alreadyWrittenDicts)
{
    ObjectWriter(outStr, xref, numOffset, fileKey, encAlgorithm, keyLength, ref).object(obj, alreadyWrittenDicts);
}

void PDFDoc::writeObject(Object *obj, OutStream *outStr, XRef *xref, unsigned int numOffset,
                         const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, int objNum,
                         int objGen, std::set<Dict *> *alreadyWrittenDicts)
{
    writeObject(obj, outStr, xref, numOffset, fileKey, encAlgorithm, keyLength, Ref{objNum, objGen},
                alreadyWrittenDicts);
}

void PDFDoc::writeDictionary(Dict *dict, OutStream *outStr, XRef *xref, unsigned int numOffset,
                             const unsigned char *fileKey, CryptAlgorithm encAlgorithm, int keyLength, Ref ref,
                             std::set<Dict *> *alreadyWrittenDicts)
{
    ObjectWriter(outStr, xref, numOffset, fileKey, encAlgorithm, keyLength, ref).dictionary(dict, alreadyWrittenDicts);
}

void PDFDoc::writeString(const GooString *s, OutStream *outStr, const unsigned char *fileKey,
                         CryptAlgorithm encAlgorithm, int keyLength, Ref ref)
{
    std::string encryptedBytes;
    const std::string *bytes = s;
    if (fileKey) {
        MemStream plain(s->data(), 0, static_cast<Goffset>(s->size()), Object(objNull));
        EncryptStream encrypted(&plain, fileKey, encAlgorithm, keyLength, ref);
        if (!encrypted.rewind()) {
            return;
        }
        for (int c; (c = encrypted.getChar()) != EOF;) {
            encryptedBytes.push_back(static_cast<char>(c));
        }
        encrypted.close();
        bytes = &encryptedBytes;
    }

    std::string text;
    if (bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0xfe &&
        static_cast<unsigned char>((*bytes)[1]) == 0xff) {
        text.reserve(bytes->size() * 2 + 3);
        text.push_back('<');
        for (const char c : *bytes) {
            appendHexByte(&text, static_cast<unsigned char>(c));
        }
        text += "> ";
    } else {
        text.reserve(bytes->size() + 3);
        text.push_back('(');
        for (const char c : *bytes) {
            switch (c) {
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '(':
            case ')':
            case '\\':
                text.push_back('\\');
                text.push_back(c);
                break;
            default:
                text.push_back(c);
                break;
            }
        }
        text += ") ";
    }
    writeText(outStr, text);
}

GooString PDFDoc::sanitizedName(std::string_view name)
{
    GooString out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c > 0x7e || c == '#' || c == '%' || c == '(' || c == ')' || c == '/' || c == '<' ||
            c == '>' || c == '[' || c == ']' || c == '{' || c == '}') {
            out.push_back('#');
            appendHexByte(&out, c);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

void PDFDoc::writeStream(Stream *str, OutStream *outStr)
{
    if (!str->rewind()) {
        return;
    }
    outStr->printf("stream\r\n");
    copyRewound(str, outStr);
    str->close();
    outStr->printf("\r\nendstream\r\n");
}

void PDFDoc::writeRawStream(Stream *str, OutStream *outStr)
{
    const Object length = str->getDictObject()->dictLookupFetched("Length");
    if (!length.isInt() && !length.isInt64()) {
        error(errSyntaxError, -1, "PDFDoc::writeRawStream, no Length in stream dict");
        return;
    }
    const long long count = length.getIntOrInt64();
    outStr->printf("stream\r\n");
    if (!str->unfilteredRewind()) {
        error(errSyntaxError, -1, "PDFDoc::writeRawStream, rewind failed");
        return;
    }
    // Every decoder passes its unfiltered reads down to the base stream: reading that in blocks gives the same
    // bytes without a call per byte through the chain.
    BaseStream *base = str->getBaseStream();
    unsigned char block[copyBlockSize];
    long long left = std::max(count, 0LL);
    while (left > 0) {
        const int want = static_cast<int>(std::min<long long>(left, copyBlockSize));
        int got = 0;
        if (base) {
            got = base->fetchChars(want, block);
        } else {
            for (int c; got < want && (c = str->getUnfilteredChar()) != EOF;) {
                block[got++] = static_cast<unsigned char>(c);
            }
        }
        if (got > 0) {
            outStr->write(std::span<const unsigned char>(block, static_cast<size_t>(got)));
            left -= got;
        }
        if (got < want) {
            error(errSyntaxError, -1, "PDFDoc::writeRawStream: EOF reading stream");
            break;
        }
    }
    (void)str->rewind();
    outStr->printf("\r\nendstream\r\n");
}

void PDFDoc::writeObjectHeader(Ref *ref, OutStream *outStr)
{
    outStr->printf("%i %i obj\r\n", ref->num, ref->gen);
}

void PDFDoc::writeObjectFooter(OutStream *outStr)
{
    outStr->printf("\r\nendobj\r\n");
}
