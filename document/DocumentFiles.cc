/*
 * Reads the file entries of a document, with the files embedded in them, and builds new ones for
 * attaching. A FileSpec takes its name at construction but keeps the embedded stream as an
 * unresolved reference; getEmbeddedFile fetches it on the first call and wraps it in an EmbFile,
 * which reads the stream's parameters and saves its data through writeDecodedStream. Building goes
 * the other way: newFileSpecObject registers the stream with the cross-reference table first,
 * since the dictionary around it needs the stream's reference. Failures leave objects whose isOk()
 * is false, or null results, and no exceptions are thrown here.
 */
#include "document/DocumentFiles.h"

#include "base/Error.h"
#include "base/GooFile.h"
#include "base/gfile.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// Gives the caller its own copy, since the looked-up object is a temporary. Other types count as
// absent and give null.
std::unique_ptr<GooString> stringIfString(const Object &obj)
{
    return obj.isString() ? obj.getString()->copy() : nullptr;
}

// The first entry of `keys` that is a string, resolved; none when no entry is.
template<size_t N>
Object firstStringEntry(const Dict &dict, const char *const (&keys)[N])
{
    // The order of the keys is the order of preference, and an entry of another type is passed
    // over: with a number under UF and a string under F, F is returned.
    for (const char *key : keys) {
        Object value = dict.lookup(key);
        if (value.isString()) {
            return value;
        }
    }
    return Object();
}

} // namespace

//------------------------------------------------------------------------
// EmbFile
//------------------------------------------------------------------------

EmbFile::EmbFile(Object &&efStream) : streamObj(std::move(efStream))
{
    // Anything but a stream leaves the defaults: size -1, null strings and isOk() false.
    if (!streamObj.isStream()) {
        return;
    }
    const Dict *dict = streamObj.streamGetDict();
    Object subtype = dict->lookup("Subtype");
    if (subtype.isName()) {
        mimetype = std::make_unique<GooString>(subtype.getNameString());
    }
    Object params = dict->lookup("Params");
    if (params.isDictObject()) {
        const Dict *paramDict = params.getDictPtr();
        modDate = stringIfString(paramDict->lookup("ModDate"));
        createDate = stringIfString(paramDict->lookup("CreationDate"));
        // Only a plain integer: the field is an int, and a Size beyond it is no size we can report.
        Object sizeObj = paramDict->lookup("Size");
        if (sizeObj.isInt()) {
            size = sizeObj.getInt();
        }
        checksum = stringIfString(paramDict->lookup("CheckSum"));
    }
}

EmbFile::~EmbFile() = default;

bool EmbFile::save(const std::string &path) const
{
    FILE *f = openFile(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    // Both results are stored before they are combined, so that the file is closed even after a
    // failed write. Closing can fail as well, when the system reports a late write error.
    const bool written = save2(f);
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

bool EmbFile::save2(FILE *f) const
{
    if (!streamObj.isStream()) {
        return false;
    }
    const bool ok = writeDecodedStream(streamObj.getStream(), f);
    // Buffered bytes that cannot reach the disk are as lost as a failed write.
    return std::fflush(f) == 0 && ok;
}

//------------------------------------------------------------------------
// FileSpec
//------------------------------------------------------------------------

FileSpec::FileSpec(const Object &fileSpecA) : fileSpec(fileSpecA.copy())
{
    Object name = getFileSpecNameObject(fileSpec);
    if (!name.isString()) {
        error(errSyntaxError, -1, "Invalid FileSpec");
        ok = false;
        return;
    }
    fileName = name.getString()->copy();

    // A plain string is a complete, valid file entry: it has a name but no embedded file and no
    // description.
    if (!fileSpec.isDictObject()) {
        return;
    }
    const Dict *dict = fileSpec.getDictPtr();
    Object ef = dict->lookup("EF");
    if (ef.isDictObject()) {
        // Read without resolving, because the check below wants the reference itself. An EF
        // dictionary without F fails that check too, and the description is then left unread.
        fileStream = ef.getDictPtr()->lookupNF("F").copy();
        if (!fileStream.isRefObject()) {
            error(errSyntaxError, -1, "Invalid FileSpec: Embedded file stream is not an indirect reference");
            ok = false;
            fileStream = Object(objNull);
            return;
        }
    }
    desc = stringIfString(dict->lookup("Desc"));
}

FileSpec::~FileSpec() = default;

// Only a name that was found is kept. Without one, each call searches again and reports the error
// again.
const GooString *FileSpec::getFileNameForPlatform()
{
    if (!platformFileName) {
        Object name = getFileSpecNameForPlatform(fileSpec);
        if (name.isString()) {
            platformFileName = name.getString()->copy();
        }
    }
    return platformFileName.get();
}

EmbFile *FileSpec::getEmbeddedFile()
{
    if (!ok || !fileSpec.isDictObject()) {
        return nullptr;
    }
    // The stream is looked up only now, through the table the dictionary belongs to. A dictionary
    // without EF still gets an EmbFile, one whose isOk() is false, so a non-null result alone does
    // not mean there is data.
    if (!embFile) {
        embFile = std::make_unique<EmbFile>(fileStream.fetch(fileSpec.getDictPtr()->getXRef()));
    }
    return embFile.get();
}

Object FileSpec::newFileSpecObject(XRef *xref, GooFile *file, const std::string &fileName)
{
    if (!xref || !file) {
        error(errInternal, -1, "FileSpec::newFileSpecObject needs a table and an open file");
        return Object(objNull);
    }
    const Goffset size = file->size();
    if (size < 0) {
        error(errIO, -1, "Cannot read the size of the file to embed as '{0:t}'", &fileName);
        return Object(objNull);
    }

    auto paramsDict = std::make_unique<Dict>(xref);
    // The file is embedded unfiltered, so the decoded Size and the stored Length are the same
    // number.
    paramsDict->add("Size", Object(static_cast<long long>(size)));
    auto streamDict = std::make_unique<Dict>(xref);
    streamDict->add("Length", Object(static_cast<long long>(size)));
    streamDict->add("Params", Object(std::move(paramsDict)));

    auto stream = std::make_unique<FileStream>(file, 0, false, size, Object(std::move(streamDict)));
    stream->setNeedsEncryptionOnSave(true);
    // The stream has to be an object of its own: the FileSpec constructor refuses an F that is not
    // a reference.
    const Ref streamRef = xref->addIndirectObject(Object(std::unique_ptr<Stream>(std::move(stream))));
    if (streamRef == Ref::INVALID()) {
        error(errInternal, -1, "Cannot add the embedded file stream of '{0:t}' to the table", &fileName);
        return Object(objNull);
    }

    auto efDict = std::make_unique<Dict>(xref);
    efDict->add("F", Object(streamRef));
    auto fsDict = std::make_unique<Dict>(xref);
    fsDict->add("Type", Object(objName, "Filespec"));
    // UF is the key both name lookups try first, so the name given here is the one read back.
    fsDict->add("UF", Object(objString, fileName));
    fsDict->add("EF", Object(std::move(efDict)));
    return Object(std::move(fsDict));
}

//------------------------------------------------------------------------

bool writeDecodedStream(Stream *str, FILE *f)
{
    if (!str->rewind()) {
        return false;
    }
    unsigned char buffer[16384];
    bool ok = true;
    int n;
    // A result of zero or less ends the data. If every read fills the buffer while data remains,
    // 40000 bytes go out as 16384, 16384 and 7232.
    while ((n = str->fetchChars(sizeof(buffer), buffer)) > 0) {
        if (std::fwrite(buffer, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
            ok = false;
            // Leaves the loop instead of returning, so that the stream is still closed.
            break;
        }
    }
    str->close();
    return ok;
}

Object getFileSpecNameForPlatform(const Object &fileSpec)
{
    if (fileSpec.isString()) {
        return fileSpec.copy();
    }
    if (fileSpec.isDictObject()) {
        // DOS and Mac are left out here, unlike in getFileSpecNameObject, so a dictionary with
        // only a DOS name is valid for FileSpec yet has no platform name.
        static constexpr const char *keys[] = {"UF", "F", "Unix"};
        Object name = firstStringEntry(*fileSpec.getDictPtr(), keys);
        if (name.isString()) {
            return name;
        }
    }
    error(errSyntaxError, -1, "Illegal file spec");
    return Object();
}

Object getFileSpecNameObject(const Object &fileSpec)
{
    if (fileSpec.isString()) {
        return fileSpec.copy();
    }
    if (fileSpec.isDictObject()) {
        static constexpr const char *keys[] = {"UF", "F", "DOS", "Mac", "Unix"};
        return firstStringEntry(*fileSpec.getDictPtr(), keys);
    }
    return Object();
}
