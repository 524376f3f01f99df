#ifndef CORVANE_OBJECTS_XREF_H
#define CORVANE_OBJECTS_XREF_H

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/gtypes.h"
#include "objects/ErrorCodes.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/Decrypt.h"

class Array;
class Dict;
class Parser;
class ObjectStreamParser;
class GooString;

enum XRefEntryType
{
    xrefEntryFree,
    xrefEntryUncompressed,
    xrefEntryCompressed,
    xrefEntryNone
};

struct XRefEntry
{
    // Values of the flag set.
    enum Flag
    {
        Updated = 1,     // added or changed in memory
        Parsing = 2,     // its stream is being read; a nested read of the same object is a loop
        Unencrypted = 4, // stored without encryption
        DontRewrite = 8  // an object stream or cross-reference stream that a complete rewrite leaves out
    };

    Goffset offset = -1; // uncompressed: header offset; compressed: object-stream number; free: next free number
    int gen = 0;         // uncompressed and free: generation; compressed: index inside the object stream
    XRefEntryType type = xrefEntryNone;
    int flags = 0;
    Object obj = Object(objNull); // the in-memory object of an added or changed entry; none once removed

    bool getFlag(Flag flag) const { return (flags & flag) != 0; }
    void setFlag(Flag flag, bool value)
    {
        if (value) {
            flags |= flag;
        } else {
            flags &= ~flag;
        }
    }
};

// Whether XRef::addStreamObject labels its bytes FlateDecode. The bytes are given uncompressed either way: the PDF
// writer compresses a memory stream so labelled when it writes it.
enum class StreamCompression
{
    None = 0,
    Compress = 1
};

// The cross-reference table of one document: where each object lives, the trailer, the encryption
// parameters, and the objects added or changed in memory.
class XRef
{
public:
    // Sink of cross-reference entries for the writers.
    class XRefWriter
    {
    public:
        virtual void startSection(int first, int count) = 0;
        virtual void writeEntry(Goffset offset, int gen, XRefEntryType type) = 0;
        virtual ~XRefWriter();
    };

    XRef();
    explicit XRef(const Object *trailerDictA);
    XRef(BaseStream *strA, Goffset pos, Goffset mainXRefEntriesOffsetA = 0, bool *wasReconstructed = nullptr,
         bool reconstruct = false, const std::function<void()> &xrefReconstructedCallback = {});
    ~XRef();

    XRef(const XRef &) = delete;
    XRef &operator=(const XRef &) = delete;

    // A table over an independent copy of the byte source; null when the entries cannot be allocated.
    std::unique_ptr<XRef> copy() const;

    // The accessors take the table's lock: another thread's fetch may read older sections or rebuild the table
    // (and with it the validity, the size, the root and the trailer) at any time.
    bool isValid() const
    {
        std::scoped_lock locker(mutex);
        return ok;
    }
    // errNone, or errDamaged when the table could not be built.
    int getErrorCode() const
    {
        std::scoped_lock locker(mutex);
        return errCode;
    }

    // Encryption, as settled by the security handler. encryptMetadataA false: the metadata streams are
    // stored in clear.
    void setEncryption(int permFlagsA, bool ownerPasswordOkA, const unsigned char *fileKeyA, int keyLengthA,
                       int encVersionA, int encRevisionA, CryptAlgorithm encAlgorithmA, bool encryptMetadataA = true);
    void getEncryptionParameters(unsigned char **fileKeyA, CryptAlgorithm *encAlgorithmA, int *keyLengthA);
    bool isEncryptedFile() const
    {
        std::scoped_lock locker(mutex);
        return encrypted;
    }
    int getPermissionBits() const
    {
        std::scoped_lock locker(mutex);
        return permFlags;
    }
    bool isOwnerPasswordAccepted() const
    {
        std::scoped_lock locker(mutex);
        return ownerPasswordOk;
    }
    bool isMetadataEncrypted() const
    {
        std::scoped_lock locker(mutex);
        return !encrypted || encryptMetadata;
    }
    bool isRefEncrypted(Ref r);

    bool okToPrint(bool ignoreOwnerPW = false) const;
    bool okToPrintHighRes(bool ignoreOwnerPW = false) const;
    bool okToChange(bool ignoreOwnerPW = false) const;
    bool okToCopy(bool ignoreOwnerPW = false) const;
    bool okToAddNotes(bool ignoreOwnerPW = false) const;
    bool okToFillForm(bool ignoreOwnerPW = false) const;
    bool okToAccessibility(bool ignoreOwnerPW = false) const;
    bool okToAssemble(bool ignoreOwnerPW = false) const;

    // The catalog, rebuilding the table once when the root is not a dictionary.
    Object getCatalog();

    Object fetch(Ref ref, int recursion = 0);
    // `endPos`, when given, receives the byte-source position reached after the object (-1 when unknown).
    Object fetch(int num, int gen, int recursion = 0, Goffset *endPos = nullptr);

    Object getDocInfo();
    Object getDocInfoNF();
    // The Info dictionary, created as a new indirect object when there is none reached through a reference.
    Object createDocInfoIfNeeded(Ref *ref);
    void removeDocInfo();

    int getEntryCount() const
    {
        std::scoped_lock locker(mutex);
        return size;
    }
    // The entry of an object number, reading older sections as needed; never null. The entry stays in place, but
    // a rebuild rewrites it: callers outside a fetch hold lock() for as long as they use it.
    XRefEntry *getEntry(int i, bool complainIfMissing = true);

    Ref getRootRef() const
    {
        std::scoped_lock locker(mutex);
        return {rootNum, rootGen};
    }
    int getRootNum() const { return getRootRef().num; }
    int getRootGen() const { return getRootRef().gen; }
    // The trailer itself, for callers that hold lock() (the writers) or have the table to themselves (opening).
    Object *getTrailerDict() { return &trailerDict; }
    // The trailer dictionary, shared: a rebuild replaces the table's trailer, not this one.
    Object getTrailer() const
    {
        std::scoped_lock locker(mutex);
        return trailerDict.copy();
    }
    bool hasStreamSection() const
    {
        std::scoped_lock locker(mutex);
        return xRefStream;
    }

    // The end of the stream that starts at `streamStart`, from the "endstream" keywords reconstruction found.
    bool getStreamEnd(Goffset streamStart, Goffset *streamEnd);
    // The entry whose object holds the byte at `offset`: the in-use entry with the largest offset below it.
    int getNumEntry(Goffset offset);

    // Marks the objects that a complete rewrite must leave out or write unencrypted.
    void scanSpecialFlags();

    // Editing.
    bool add(int num, int gen, Goffset offs, bool used);
    bool add(Ref ref, Goffset offs, bool used);
    Ref addIndirectObject(const Object &o);
    Ref addStreamObject(std::unique_ptr<Dict> dict, std::vector<char> &&buffer, StreamCompression compression);
    void removeIndirectObject(Ref r);
    void setModifiedObject(const Object *o, Ref r);
    bool hasChanges() const
    {
        std::scoped_lock locker(mutex);
        return modified;
    }
    void markChanged()
    {
        std::scoped_lock locker(mutex);
        modified = true;
    }

    // Writing.
    void writeXRef(XRefWriter *writer, bool writeAllEntries);
    void writeTableToFile(OutStream *outStr, bool writeAllEntries);
    void writeStreamToBuffer(GooString *stmBuf, Dict *xrefDict, XRef *xref);

    // Marks the encryption dictionary as stored unencrypted.
    void markUnencrypted();
    // Marks every object reachable from `obj` as stored unencrypted.
    void markUnencrypted(const Object &obj);

    // Reconstruction, also for callers that rebuild entries themselves.
    bool constructXRef(bool *wasReconstructed, bool needCatalogDict = false);
    bool constructXRefEntry(int num, int gen, Goffset pos, XRefEntryType type);

    int reserve(int newSize);
    int resize(int newSize);

    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

    // Reading counters for tests and benchmarks: sections parsed since the table was made.
    int getSectionsRead() const
    {
        std::scoped_lock locker(mutex);
        return sectionsRead;
    }

    // Different for every table made in the process, where addresses are reused: caches that outlive a
    // document (an output device's parsed colour spaces) tell its objects from another's by it.
    unsigned long long getInstanceId() const { return instanceId; }
    // How often the table has been rebuilt by scanning the file. A rebuild may point object numbers at other
    // objects, so that answers read before it can disagree with what the table gives now.
    int getRebuildCount() const
    {
        std::scoped_lock locker(mutex);
        return rebuildCount;
    }

private:
    class XRefTableWriter;
    class XRefStreamWriter;
    class XRefPreScanWriter;
    class ConstructScanner;

    static constexpr int entriesPerChunk = 1024;
    static constexpr int maxEntries = 33554431;

    // Blocks are allocated on first touch, so that a large Size costs nothing until its entries are read.
    XRefEntry &entryAt(int i)
    {
        std::unique_ptr<XRefEntry[]> &chunk = chunks[i / entriesPerChunk];
        if (!chunk && !allocateChunk(&chunk)) {
            return *dummy();
        }
        return chunk[i % entriesPerChunk];
    }
    // The entry for reading only; entries of blocks never touched are in their initial state.
    const XRefEntry &peekEntry(int i) const
    {
        const std::unique_ptr<XRefEntry[]> &chunk = chunks[i / entriesPerChunk];
        return chunk ? chunk[i % entriesPerChunk] : initialEntry;
    }
    static bool allocateChunk(std::unique_ptr<XRefEntry[]> *chunk);
    // Puts entries first .. last - 1 back in their initial state, touching only blocks that exist.
    void resetEntries(int first, int last);
    void growChunks(int newCapacity);
    static const XRefEntry initialEntry;
    XRefEntry *dummy();
    bool permitted(int bit, bool ignoreOwnerPW) const;
    bool hasUpdatedEntry() const;
    // Every change of an entry's type or offset goes through here, so that getNumEntry re-sorts.
    void entriesChanged()
    {
        numEntryIndexStale = true;
        reuseSearchStart = 1;
    }
    void clearEntries();

    Object fetchLocked(int num, int gen, int recursion, Goffset *endPos, bool *retry);
    bool fetchUncompressed(const XRefEntry &e, int num, int gen, int recursion, Goffset *endPos, Object *result);
    bool fetchCompressed(int num, int recursion, Goffset *endPos, Object *result);

    bool readXRef(Goffset *pos, std::vector<Goffset> *followedXRefStm, std::vector<int> *xrefStreamObjsNum);
    bool readXRefTable(Parser *parser, Goffset *pos, std::vector<Goffset> *followedXRefStm,
                       std::vector<int> *xrefStreamObjsNum);
    bool readTrailer(Parser *parser, Goffset *pos, std::vector<Goffset> *followedXRefStm,
                     std::vector<int> *xrefStreamObjsNum);
    bool readXRefStreamSection(Stream *xrefStr, const int *w, int first, int n);
    bool readXRefStream(Stream *xrefStr, Goffset *pos);
    bool readXRefUntil(int untilEntryNum, std::vector<int> *xrefStreamObjsNum = nullptr);
    bool parseEntry(Goffset offset, XRefEntry *entry);
    void rebuildAfterReadFailure();
    bool rebuild(bool *wasReconstructed);

    void constructObjectStreamEntries(Object *objStr, int streamObjNum);
    void constructTrailerDict(Goffset pos, bool needCatalogDict);
    void saveTrailerDict(Dict *dict, bool isStreamXRef, bool needCatalogDict);
    bool recordScannedEntry(int num, int gen, Goffset offset, XRefEntryType type);
    bool growForScannedNumber(int num);

    void markUnencryptedIn(const Object &obj, std::vector<Object> *pending);

    BaseStream *str = nullptr;
    Goffset start = 0;
    std::vector<std::unique_ptr<XRefEntry[]>> chunks; // fixed-size blocks keep entry addresses stable on growth
    int capacity = 0;
    int size = 0;
    int lastXRefEntryNum = -1;
    int rootNum = -1;
    int rootGen = -1;
    bool ok = true;
    int errCode = errNone;
    bool xrefReconstructed = false;
    int rebuildCount = 0;
    Object trailerDict;
    bool modified = false;
    std::vector<Goffset> streamEnds;
    // Parsed object streams never change, so a copy of the table shares them: a page rendered over a copy
    // would otherwise parse every object stream it touches again.
    std::unordered_map<long long, std::shared_ptr<const ObjectStreamParser>> objStrs;
    bool encrypted = false;
    int encRevision = 0;
    int encVersion = 0;
    CryptAlgorithm encAlgorithm = cryptNone;
    int keyLength = 0;
    int permFlags = 0xfffc;
    unsigned char fileKey[32] = {};
    bool ownerPasswordOk = false;
    bool encryptMetadata = true;
    Goffset prevXRefOffset = 0;
    Goffset mainXRefEntriesOffset = 0;
    bool xRefStream = false;
    Goffset mainXRefOffset = 0;
    bool scannedSpecialFlags = false;
    std::unique_ptr<BaseStream> ownedStr;
    mutable std::recursive_mutex mutex;
    std::function<void()> xrefReconstructedCb;
    std::set<int> objectsBeingFetched;

    XRefEntry dummyEntry;
    // (offset, number) of the entries that are not free, sorted: the lexer asks getNumEntry once per token
    // while it searches for the end of a stream, so a scan of every entry per call would be quadratic.
    std::vector<std::pair<Goffset, int>> numEntryIndex;
    bool numEntryIndexStale = true;
    // Entries below this number were seen not to be reusable by addIndirectObject since the last change.
    int reuseSearchStart = 1;
    bool constructing = false; // a scan is running: failed fetches must not start another one
    int sectionsRead = 0;
    const unsigned long long instanceId = nextInstanceId();

    static unsigned long long nextInstanceId();
};

#endif
