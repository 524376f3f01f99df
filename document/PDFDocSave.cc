// Saving a document: an unchanged copy of its file, an incremental update or a complete rewrite, with the
// trailers and cross-reference sections that end them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Error.h"
#include "base/GooFile.h"
#include "base/GooString.h"
#include "base/gfile.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Digest.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// The unchanged copy moves the file in pieces of this size.
constexpr int copyPieceSize = 4096;

// The binary comment after the header tells transfer programs that the file is not text.
constexpr int binaryMarker[4] = {0xe2, 0xe3, 0xcf, 0xd3};

// The output of a save by name: the named file itself or, when that is the file the document reads, a
// temporary file beside it that replaces it only once the save has succeeded.
class SaveTarget
{
public:
    SaveTarget(const std::string &nameA, bool besideA) : name(nameA), beside(besideA) {}
    // An output that was never finished is closed here, and a temporary file whose name is still
    // set is deleted, so a failed save leaves the original in place.
    ~SaveTarget()
    {
        if (file) {
            std::fclose(file);
        }
        if (!tempName.empty()) {
            unlink(tempName.c_str());
        }
    }
    SaveTarget(const SaveTarget &) = delete;
    SaveTarget &operator=(const SaveTarget &) = delete;

    // Returns null on failure. The object keeps ownership of the FILE, which is closed through
    // finish or the destructor. Opening with "wb" empties the file, so a document still being read
    // from that file has to take the second path.
    FILE *open()
    {
        if (!beside) {
            file = openFile(name.c_str(), "wb");
            return file;
        }
        struct stat st;
        const bool known = stat(name.c_str(), &st) == 0;
        // In the same directory as the target, because rename works only within one file system.
        // mkostemp fills in the six X in place, so the string then holds the real name.
        std::string pattern = name + ".XXXXXX";
        const int fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        // Set only once the file exists: the destructor deletes whatever is named here, including
        // after a failing fdopen.
        tempName = pattern;
        // The replacement keeps the permissions of the file it replaces.
        if (known) {
            (void)fchmod(fd, st.st_mode & 07777);
        }
        file = fdopen(fd, "wb");
        if (!file) {
            close(fd);
        }
        return file;
    }

    // Closes the output; true when everything reached the file. A temporary file replaces the original only
    // when `complete` says the save succeeded.
    bool finish(bool complete)
    {
        // fclose flushes what is still buffered, so a full disk may show only here. The pointer is
        // cleared whatever the outcome, since the FILE is gone even after a failed fclose and must
        // not be closed again.
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        // An incomplete save can still return true here: the value speaks of the close alone, and
        // the caller already holds the error.
        if (!closed || !complete || tempName.empty()) {
            return closed;
        }
        if (rename(tempName.c_str(), name.c_str()) != 0) {
            return false;
        }
        // The name now belongs to no file; clearing it keeps the destructor from unlinking it.
        tempName.clear();
        return true;
    }

private:
    std::string name;
    bool beside;
    FILE *file = nullptr;
    std::string tempName;
};

// Counts from the current position to the end, so the caller rewinds first and closes the stream
// afterwards.
Goffset countBytes(Stream *str)
{
    unsigned char block[copyPieceSize];
    Goffset count = 0;
    int n;
    while ((n = str->fetchChars(copyPieceSize, block)) > 0) {
        count += n;
    }
    return count;
}

} // namespace

//------------------------------------------------------------------------
// Entry points
//------------------------------------------------------------------------

bool PDFDoc::canSave() const
{
    // Saving reads the byte source, walks the object table and asks the catalog for its version,
    // so each of them has to exist besides the ok flag.
    if (!ok || !str || !xref || !catalog) {
        error(errInternal, -1, "PDFDoc: a document that did not open cannot be saved");
        return false;
    }
    return true;
}

bool PDFDoc::changedOnDisk() const
{
    return file && file->modificationTimeChangedSinceOpen();
}

bool PDFDoc::isOwnFile(const std::string &name) const
{
    if (file) {
        return file->isSameFile(name);
    }
    // A document handed a byte source that reports a file name may still be reading that file.
    struct stat mine;
    struct stat other;
    // Device and inode together identify a file, so another path or a link to the same file
    // matches too. A name that does not exist yet fails its stat and counts as a different file.
    return fileName && stat(fileName->c_str(), &mine) == 0 && stat(name.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

// Common path of the saves by name: `write` produces the bytes, and a failed write or close
// becomes errFileIO. An error from `write` itself is returned unchanged.
int PDFDoc::saveToFile(const std::string &name, const std::function<int(OutStream *)> &write)
{
    if (!canSave()) {
        return errFileIO;
    }
    // Before the output is opened: opening empties it, and a refused save must leave it as it was.
    if (changedOnDisk()) {
        return errFileChangedSinceOpen;
    }
    const GooString nameText(name);
    SaveTarget target(name, isOwnFile(name));
    FILE *f = target.open();
    if (!f) {
        error(errIO, -1, "Couldn't open file '{0:r}'", &nameText);
        return errOpenFile;
    }
    FileOutStream outStr(f, 0);
    int result = write(&outStr);
    outStr.close();
    const bool written = !outStr.writeFailed();
    // Both conditions are needed: a writer can return errNone although the output refused part of
    // the bytes, and such a file must not replace the original.
    const bool finished = target.finish(result == errNone && written);
    if (result == errNone && (!written || !finished)) {
        error(errIO, -1, "Couldn't write file '{0:r}'", &nameText);
        result = errFileIO;
    }
    return result;
}

int PDFDoc::saveAs(const std::string &name, PDFWriteMode mode)
{
    return saveToFile(name, [this, mode](OutStream *outStr) { return saveAs(outStr, mode); });
}

int PDFDoc::saveAs(OutStream *outStr, PDFWriteMode mode)
{
    // saveToFile has made the same two checks for a save by name, but this overload can also be
    // called directly with a stream.
    if (!canSave()) {
        return errFileIO;
    }
    if (changedOnDisk()) {
        return errFileChangedSinceOpen;
    }
    int result = errNone;
    // An edited document in standard mode falls through to the last branch: its original bytes are
    // kept and the changes appended. Only writeForceRewrite rebuilds the file.
    if (mode == writeStandard && !xref->hasChanges()) {
        result = saveWithoutChangesAs(outStr);
    } else if (mode == writeForceRewrite) {
        saveCompleteRewrite(outStr);
    } else {
        saveIncrementalUpdate(outStr);
    }
    // The incremental and rewriting writers return nothing, so their failures are picked up from
    // the output here. A copy that already reported an error keeps it.
    if (result == errNone && outStr->writeFailed()) {
        error(errIO, -1, "Couldn't write the document: the output took it only in part");
        result = errFileIO;
    }
    return result;
}

int PDFDoc::saveWithoutChangesAs(const std::string &name)
{
    return saveToFile(name, [this](OutStream *outStr) { return saveWithoutChangesAs(outStr); });
}

int PDFDoc::saveWithoutChangesAs(OutStream *outStr)
{
    if (!canSave()) {
        return errFileIO;
    }
    if (changedOnDisk()) {
        return errFileChangedSinceOpen;
    }
    return copyDocumentBytes(outStr);
}

// Writes the document's bytes and nothing else, both as the unchanged save and as the first part
// of an incremental update. errFileIO means that the source could not be copied or rewound, with
// nothing written yet, or that the output refused a piece.
int PDFDoc::copyDocumentBytes(OutStream *outStr)
{
    // A copy of the base stream has the same window, which starts at the header.
    std::unique_ptr<BaseStream> copy = str->copy();
    if (!copy || !copy->rewind()) {
        return errFileIO;
    }
    unsigned char piece[copyPieceSize];
    int result = errNone;
    while (copy->lookChar() != EOF) {
        const int n = copy->fetchChars(copyPieceSize, piece);
        // A read that delivers nothing although lookChar saw a byte ends the loop, which would
        // otherwise never finish.
        if (n <= 0) {
            break;
        }
        outStr->write(std::span<const unsigned char>(piece, static_cast<size_t>(n)));
        if (outStr->writeFailed()) {
            result = errFileIO;
            break;
        }
    }
    copy->close();
    return result;
}

//------------------------------------------------------------------------
// Incremental update and complete rewrite
//------------------------------------------------------------------------

void PDFDoc::saveIncrementalUpdate(OutStream *outStr)
{
    if (!canSave()) {
        return;
    }
    // Held to the end: another thread's edit between the objects and the section would leave them disagreeing.
    std::scoped_lock tableLock(*xref);
    // A failed copy shows in the output's failed-write query, which saveAs reads.
    (void)copyDocumentBytes(outStr);

    unsigned char *fileKey;
    CryptAlgorithm encAlgorithm;
    int keyLength;
    // The appended objects must use the same key and cipher as the copied ones, since both end up
    // in one file.
    xref->getEncryptionParameters(&fileKey, &encAlgorithm, &keyLength);

    // A second table that collects only what this update writes, at its new offsets. Entry 0 with
    // generation 65535 is the head of the free list that the format requires.
    XRef uxref;
    uxref.add(0, 65535, 0, false);
    for (int i = 0; i < xref->getEntryCount(); ++i) {
        const XRefEntry *e = xref->getEntry(i);
        // An updated entry that is free with generation 0 is skipped, while one freed with
        // generation 1 is recorded as free.
        if ((e->type == xrefEntryFree && e->gen == 0) || !e->getFlag(XRefEntry::Updated)) {
            continue;
        }
        // An object of an object stream becomes an ordinary object, of generation 0.
        const int gen = e->type == xrefEntryCompressed ? 0 : e->gen;
        if (e->type == xrefEntryFree) {
            uxref.add(i, gen, 0, false);
            continue;
        }
        Object obj = xref->fetch(i, gen, 1);
        // Taken right before the object header, where the table entry has to point. In a save by
        // name the output starts at 0, so after a copied file of 5000 bytes the first updated
        // object gets offset 5000.
        const Goffset offset = outStr->getPos();
        outStr->printf("%i %i obj\r\n", i, gen);
        writeObject(&obj, outStr, xref.get(), 0, fileKey, encAlgorithm, keyLength, Ref{i, gen}, nullptr);
        outStr->printf("\r\nendobj\r\n");
        uxref.add(i, gen, offset, true);
    }
    // Only entry 0 is there, so no object was updated and the copy stands without a new section.
    if (uxref.getEntryCount() == 1) {
        return;
    }

    // Nothing may be written between here and the section: startxref repeats this position.
    const Goffset uxrefOffset = outStr->getPos();
    const int numObjects = xref->getEntryCount();
    const char *name = fileName ? fileName->c_str() : nullptr;
    Ref rootRef = xref->getRootRef();
    if (xref->hasStreamSection()) {
        // The section is itself an object, numbered past the file's objects.
        Ref uxrefStreamRef = {numObjects, 0};
        uxref.add(uxrefStreamRef, uxrefOffset, true);
        // With 20 entries, numbered 0 to 19, the section becomes object 20 and Size is 21, one
        // above the highest number.
        Object trailer = createTrailerDict(numObjects + 1, true, getStartXRef(false), &rootRef, xref.get(), name,
                                           uxrefOffset);
        writeXRefStreamTrailer(std::move(trailer), &uxref, &uxrefStreamRef, uxrefOffset, outStr, xref.get());
    } else {
        Object trailer =
            createTrailerDict(numObjects, true, getStartXRef(false), &rootRef, xref.get(), name, uxrefOffset);
        writeXRefTableTrailer(std::move(trailer), &uxref, false, uxrefOffset, outStr, xref.get());
    }
}

// Writes the live objects again under their old numbers, followed by one full table. Their
// contents still come from the old file through fetch, but the offsets are those reached in the
// new output.
void PDFDoc::saveCompleteRewrite(OutStream *outStr)
{
    if (!canSave()) {
        return;
    }
    std::scoped_lock tableLock(*xref);
    // Has to run before the loop, which decides by the DontRewrite and Unencrypted flags of the
    // entries.
    xref->scanSpecialFlags();

    unsigned char *fileKey;
    CryptAlgorithm encAlgorithm;
    int keyLength;
    xref->getEncryptionParameters(&fileKey, &encAlgorithm, &keyLength);

    int major;
    int minor;
    rewriteVersion(&major, &minor);
    writeHeader(outStr, major, minor);

    XRef uxref;
    uxref.add(0, 65535, 0, false);
    for (int i = 0; i < xref->getEntryCount(); ++i) {
        // Copied: fetching may rebuild the table, which rewrites the entry in place.
        const XRefEntry e = [&] {
            const XRefEntry *entry = xref->getEntry(i);
            return XRefEntry{entry->offset, entry->gen, entry->type, entry->flags, Object(objNull)};
        }();
        if (e.type == xrefEntryFree) {
            // Entry 0 was added above. Other free numbers are carried over only with a raised
            // generation, so that a reused number does not revive old references.
            if (i > 0 && e.gen >= 1) {
                uxref.add(i, e.gen, 0, false);
            }
        } else if (e.getFlag(XRefEntry::DontRewrite)) {
            // Object streams and cross-reference streams go; their numbers are released with a raised generation.
            uxref.add(i, e.gen + 1, 0, false);
        } else if (e.type == xrefEntryCompressed || e.type == xrefEntryUncompressed) {
            const int gen = e.type == xrefEntryCompressed ? 0 : e.gen;
            Object obj = xref->fetch(i, gen);
            const Goffset offset = outStr->getPos();
            outStr->printf("%i %i obj\r\n", i, gen);
            // A null key tells the writers not to encrypt. The flag counts only for objects that
            // stand on their own in the file, not for those out of object streams.
            const bool clear = e.type == xrefEntryUncompressed && e.getFlag(XRefEntry::Unencrypted);
            writeObject(&obj, outStr, xref.get(), 0, clear ? nullptr : fileKey, encAlgorithm, keyLength, Ref{i, gen},
                        nullptr);
            outStr->printf("\r\nendobj\r\n");
            uxref.add(i, gen, offset, true);
        }
    }
    // The position is read before anything of the table is written, so it is the table's own
    // offset. The last argument marks this as no update: the trailer gets no Prev, as there is no
    // earlier section to refer to.
    writeXRefTableTrailer(outStr->getPos(), &uxref, true, uxref.getEntryCount(), outStr, false);
}

//------------------------------------------------------------------------
// Header, trailer and cross-reference sections
//------------------------------------------------------------------------

void PDFDoc::rewriteVersion(int *major, int *minor) const
{
    *major = pdfMajorVersion;
    *minor = pdfMinorVersion;
    const int catalogMajor = catalog->getVersionMajor();
    const int catalogMinor = catalog->getVersionMinor();
    // The higher version wins: a 1.4 header with a 1.7 catalog gives 1.7, while a 2.0 header with
    // a 1.7 catalog stays 2.0.
    if (catalogMajor > *major) {
        *major = catalogMajor;
        *minor = catalogMinor;
    } else if (catalogMajor == *major) {
        *minor = std::max(*minor, catalogMinor);
    }
}

void PDFDoc::writeHeader(OutStream *outStr, int major, int minor)
{
    outStr->printf("%%PDF-%d.%d\n", major, minor);
    outStr->printf("%%%c%c%c%c\n", binaryMarker[0], binaryMarker[1], binaryMarker[2], binaryMarker[3]);
}

// Builds the trailer for both kinds of save. `fileSize` only feeds the identifier digest: the
// incremental save passes the offset of its section, the rewrite the counted size of the old
// source.
Object PDFDoc::createTrailerDict(int uxrefSize, bool incrUpdate, Goffset startxRef, Ref *root, XRef *xRef,
                                 const char *fileName, Goffset fileSize)
{
    auto trailerDict = std::make_unique<Dict>(xRef);
    trailerDict->set("Size", Object(uxrefSize));

    // The new identifier digests the time, the file and the document information.
    std::string message;
    GooString::appendf(message, "{0:d}", static_cast<int>(std::time(nullptr)));
    if (fileName) {
        message += fileName;
    }
    GooString::appendf(message, "{0:lld}", static_cast<long long>(fileSize));

    Object *docTrailer = xRef->getTrailerDict();
    bool encrypted = false;
    if (docTrailer->isDictObject()) {
        Object info = docTrailer->dictLookupFetched("Info");
        if (info.isDictObject()) {
            for (int i = 0; i < info.getDictPtr()->getLength(); ++i) {
                Object value = info.getDictPtr()->getVal(i);
                if (value.isString()) {
                    message += *value.getString();
                }
            }
        }
        // Taken unresolved, so that a reference stays a reference to the same object instead of
        // becoming a copy of it.
        const Object &encrypt = docTrailer->getDictPtr()->lookupNF("Encrypt");
        if (!encrypt.isNullObject()) {
            trailerDict->set("Encrypt", encrypt.copy());
            encrypted = true;
        }
    }

    unsigned char digest[16];
    md5Digest(reinterpret_cast<const unsigned char *>(message.data()), static_cast<int>(message.size()), digest);
    const std::string newId(reinterpret_cast<const char *>(digest), sizeof digest);

    // The first identifier names the document for good: an update keeps it, and the key of an encrypted
    // document is derived from it.
    if (incrUpdate || encrypted) {
        Object oldId = docTrailer->isDictObject() ? docTrailer->dictLookupFetched("ID") : Object(objNull);
        // An old pair [A B] becomes [A N], with N the new digest. Without an old array the trailer
        // gets no ID, and only an encrypted document is worth the warning.
        if (oldId.isArray()) {
            auto ids = std::make_unique<Array>(xRef);
            ids->add(oldId.getArrayItem(0));
            ids->add(Object(objString, newId));
            trailerDict->set("ID", Object(std::move(ids)));
        } else if (encrypted) {
            error(errSyntaxWarning, -1,
                  "PDFDoc::createTrailerDict original file's ID entry isn't an array. Trying to continue");
        }
    } else {
        // A rewritten, unencrypted file starts an identity of its own, so both identifiers are the
        // same digest.
        auto ids = std::make_unique<Array>(xRef);
        ids->add(Object(objString, newId));
        ids->add(Object(objString, newId));
        trailerDict->set("ID", Object(std::move(ids)));
    }

    trailerDict->set("Root", Object(*root));
    if (incrUpdate) {
        // Leads a reader to the section before this one, where the objects that the update left
        // alone are listed.
        trailerDict->set("Prev", Object(static_cast<long long>(startxRef)));
    }
    Object info = xRef->getDocInfoNF();
    if (!info.isNullObject()) {
        trailerDict->set("Info", std::move(info));
    }
    return Object(std::move(trailerDict));
}

void PDFDoc::writeXRefTableTrailer(Object &&trailerDict, XRef *uxref, bool writeAllEntries, Goffset uxrefOffset,
                                   OutStream *outStr, XRef *xRef)
{
    uxref->writeTableToFile(outStr, writeAllEntries);
    outStr->printf("trailer\r\n");
    // The trailer is written in the clear: with a null key the cipher, the key length and the
    // reference 0 0 have no effect.
    writeDictionary(trailerDict.getDictPtr(), outStr, xRef, 0, nullptr, cryptRC4, 0, Ref{0, 0}, nullptr);
    outStr->printf("\r\nstartxref\r\n");
    outStr->printf("%lli\r\n", static_cast<long long>(uxrefOffset));
    outStr->printf("%%%%EOF\r\n");
}

void PDFDoc::writeXRefStreamTrailer(Object &&trailerDict, XRef *uxref, Ref *uxrefStreamRef, Goffset uxrefOffset,
                                    OutStream *outStr, XRef *xRef)
{
    GooString rows;
    // Has to come before the dictionary is moved into the stream below, since this call still
    // works on it.
    uxref->writeStreamToBuffer(&rows, trailerDict.getDictPtr(), xRef);
    std::vector<char> data(rows.begin(), rows.end());
    Object section(std::make_unique<AutoFreeMemStream>(std::move(data), std::move(trailerDict)));
    outStr->printf("%i %i obj\r\n", uxrefStreamRef->num, uxrefStreamRef->gen);
    // No key here either: a reader needs this section before it can find the encryption settings.
    // The stream's dictionary is the trailer, so no trailer keyword follows.
    writeObject(&section, outStr, xRef, 0, nullptr, cryptRC4, 0, *uxrefStreamRef, nullptr);
    outStr->printf("\r\nendobj\r\n");
    outStr->printf("startxref\r\n");
    outStr->printf("%lli\r\n", static_cast<long long>(uxrefOffset));
    outStr->printf("%%%%EOF\r\n");
}

// Used by the complete rewrite: reads the old source through once for its size, then builds the
// trailer and passes it to the overload above. The source is left closed.
void PDFDoc::writeXRefTableTrailer(Goffset uxrefOffset, XRef *uxref, bool writeAllEntries, int uxrefSize,
                                   OutStream *outStr, bool incrUpdate)
{
    if (!str->rewind()) {
        return;
    }
    const Goffset fileSize = countBytes(str.get());
    str->close();
    Ref rootRef = xref->getRootRef();
    Object trailer = createTrailerDict(uxrefSize, incrUpdate, getStartXRef(false), &rootRef, xref.get(),
                                       fileName ? fileName->c_str() : nullptr, fileSize);
    writeXRefTableTrailer(std::move(trailer), uxref, writeAllEntries, uxrefOffset, outStr, xref.get());
}
