#ifndef CORVANE_DOCUMENT_DOCUMENTFILES_H
#define CORVANE_DOCUMENT_DOCUMENTFILES_H

#include <cstdio>
#include <memory>
#include <string>

#include "base/GooString.h"
#include "objects/Object.h"

class GooFile;
class Stream;
class XRef;

// The embedded file stream of a file dictionary, with the parameters its dictionary states.
class EmbFile
{
public:
    explicit EmbFile(Object &&efStream);
    ~EmbFile();
    EmbFile(const EmbFile &) = delete;
    EmbFile &operator=(const EmbFile &) = delete;

    // -1 when the parameters give no size (or one that does not fit in an int).
    int getSize() const { return size; }
    // The PDF date strings as stored; null when absent.
    const GooString *getModDate() const { return modDate.get(); }
    const GooString *getCreateDate() const { return createDate.get(); }
    const GooString *getChecksum() const { return checksum.get(); }
    const GooString *getMimeType() const { return mimetype.get(); }
    const Object &getStreamObject() const { return streamObj; }
    // Null when the dictionary had no usable embedded file.
    Stream *getStream() const { return isOk() ? streamObj.getStream() : nullptr; }
    bool isOk() const { return streamObj.isStream(); }

    // Writes the decoded bytes to a new file at path. False when the file cannot be created or any byte of it
    // cannot be written, flushed or closed: a full disk must not look like a saved attachment.
    bool save(const std::string &path) const;
    // The same onto an open stream, which stays open (and is flushed).
    bool save2(FILE *f) const;

private:
    int size = -1;
    std::unique_ptr<GooString> createDate;
    std::unique_ptr<GooString> modDate;
    std::unique_ptr<GooString> checksum;
    std::unique_ptr<GooString> mimetype;
    Object streamObj;
};

// A file named by a string, or by a dictionary with several file names, an embedded copy of the file and a
// description.
class FileSpec
{
public:
    explicit FileSpec(const Object &fileSpecA);
    ~FileSpec();
    FileSpec(const FileSpec &) = delete;
    FileSpec &operator=(const FileSpec &) = delete;

    bool isOk() const { return ok; }
    const GooString *getFileName() const { return fileName.get(); }
    const GooString *getDescription() const { return desc.get(); }
    const Object &getFileSpecObject() const { return fileSpec; }

    // The name as the platform takes it, found on the first call that finds one; null when there is none.
    const GooString *getFileNameForPlatform();
    // The embedded file, made on the first call and owned by this object; null for one that is not
    // valid or not a dictionary.
    EmbFile *getEmbeddedFile();

    // A new file dictionary for attaching `file` under `fileName`: the embedded file stream is added to the
    // table as a new object, marked to be encrypted when an encrypted document is saved, and the
    // dictionary is returned for the caller to place. The stream reads `file` itself: the caller keeps the file
    // open until the document has been saved or destroyed.
    static Object newFileSpecObject(XRef *xref, GooFile *file, const std::string &fileName);

private:
    bool ok = true;
    Object fileSpec;
    std::unique_ptr<GooString> fileName;
    std::unique_ptr<GooString> platformFileName;
    Object fileStream; // EF's F as stored: a reference
    std::unique_ptr<EmbFile> embFile;
    std::unique_ptr<GooString> desc;
};

// Rewinds str and writes its decoded bytes to f, then closes the pass; false when the rewind or a write fails.
bool writeDecodedStream(Stream *str, FILE *f);

// The file name a file entry gives the platform: the string itself, or the first string of UF, F and Unix;
// none (with "Illegal file spec") otherwise.
Object getFileSpecNameForPlatform(const Object &fileSpec);
// The file name of a file entry: the string itself, or the first string of UF, F, DOS, Mac and Unix; none
// otherwise, silently.
Object getFileSpecNameObject(const Object &fileSpec);

#endif
