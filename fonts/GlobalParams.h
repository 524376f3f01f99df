#ifndef CORVANE_FONTS_GLOBALPARAMS_H
#define CORVANE_FONTS_GLOBALPARAMS_H

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/CharTypes.h"
#include "base/Error.h"
#include "base/UnicodeMap.h"
#include "fonts/CMap.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GlyphNameMap.h"

class GfxFont;

// The kind of a font file that a lookup of installed fonts found.
enum SysFontType
{
    sysFontPFA,
    sysFontPFB,
    sysFontTTF,
    sysFontTTC
};

// An installed font file for a family and style.
struct FamilyStyleFontSearchResult
{
    std::string filepath;
    int faceIndex = 0;
    // Whether the form code may write the font as one of the 14 standard fonts.
    bool allowBase14 = false;
};

// An installed font file that has a glyph for a character.
struct UCharFontSearchResult
{
    std::string filepath;
    int faceIndex = 0;
    std::string family;
    std::string style;
};

// The process-wide configuration. It exists while at least one GlobalParamsIniter does.
//
// Locking: stateMutex guards the registries, the settings and the cidToUnicode cache; unicodeMapMutex guards
// the Unicode maps loaded from files; cMapMutex guards the CMap cache. A map being loaded opens its file through
// getUnicodeMapFile, and a CMap being loaded finds its file through findCMapFile, so unicodeMapMutex and
// cMapMutex are each held while stateMutex is taken; stateMutex is never held while another lock is taken.
// cMapMutex is recursive because a CMap that names another with usecmap asks the cache again.
// The registration calls, the glyph-name lookups and getEncodingNames take no lock: they are for set-up before
// concurrent use, or read tables that do not change after construction.
class GlobalParams : public UnicodeMapSource
{
public:
    explicit GlobalParams(std::string dataDirA = {});
    ~GlobalParams() override;
    GlobalParams(const GlobalParams &) = delete;
    GlobalParams &operator=(const GlobalParams &) = delete;

    void setTextEncoding(const std::string &encodingName);
    std::string getTextEncodingName() const;
    void setPrintCommands(bool printCommandsA);
    bool getPrintCommands() const;
    void setProfileCommands(bool profileCommandsA);
    bool getProfileCommands() const;
    void setErrQuiet(bool errQuietA);
    // Read on every error(); no lock.
    bool getErrQuiet() const { return errQuiet.load(std::memory_order_relaxed); }

    static bool parseYesNo2(const char *token, bool *flag);

    const std::string &getDataDir() const { return dataDir; }

    // Registration, each inserting or replacing an entry (addCMapDir adds one more folder of a collection).
    void addCIDToUnicode(const std::string &collection, const std::string &path);
    void addUnicodeMap(const std::string &encodingName, const std::string &path);
    void addCMapDir(const std::string &collection, const std::string &dir);

    // `name` as a path inside `dir`, lexically normalised; empty when the name is absolute or climbs out of
    // the directory, so that opening the result fails.
    static std::string appendToPath(const std::string &dir, const std::string &name);

    // Each returns an open file (the caller closes it), or null.
    FILE *getUnicodeMapFile(const std::string &encodingName) override;
    FILE *findCMapFile(const std::string &collection, const std::string &cMapName);
    // A ToUnicode CMap that another names with usecmap, searched in every CMap folder.
    FILE *findToUnicodeFile(const std::string &name);

    // The CID-to-Unicode map of a character collection, from its cidToUnicode file; null when the collection
    // has none or it does not load.
    std::shared_ptr<CharCodeToUnicode> getCIDToUnicode(const std::string &collection);
    // A CMap of the data directory (or a built-in Identity one), from the cache of the last four; null when it
    // cannot be had.
    std::shared_ptr<CMap> getCMap(const std::string &collection, const std::string &cMapName);

    const UnicodeMap *getResidentUnicodeMap(const std::string &encodingName) const;
    // A resident map, else one read from the data directory and kept for the life of the configuration; null
    // when neither exists. The configuration keeps ownership.
    const UnicodeMap *getUnicodeMap(const std::string &encodingName) override;
    // The map of the text encoding setting.
    const UnicodeMap *getTextEncoding();
    const UnicodeMap *getUtf8Map();
    // Resident names, then those of the data directory; a name found in both is listed twice. No lock.
    std::vector<std::string> getEncodingNames() const;

    // Glyph names to Unicode (0 when unknown): the ZapfDingbats names first, then the text names, which hold
    // the Adobe Glyph List and the nameToUnicode files of the data directory.
    Unicode mapNameToUnicodeAll(std::string_view charName) const;
    Unicode mapNameToUnicodeText(std::string_view charName) const;
    // The code of a glyph name in the Mac Roman encoding; 0 when it has none.
    int getMacRomanCharCode(std::string_view charName) const;
    // Adds the glyph names of one nameToUnicode file to the text names, replacing the values of names known.
    void parseNameToUnicode(const std::string &fileName);

    // Font files by font name, inserting or replacing an entry.
    void addFontFile(const std::string &fontName, const std::string &path);
    // The one folder, shared by every configuration, where the files of the 14 standard fonts are looked for
    // beside a folder given to setupBaseFonts. Meant for set-up before fonts are located: no lock.
    static void setFontDir(const std::string &dir);
    static const std::string &getFontDir() { return fontDir; }
    // Registers the file of each standard font not registered yet that exists in `dir` (may be null) or in
    // the font directory, the latter winning; reports "No display font" for each one found in neither.
    void setupBaseFonts(const char *dir);
    // The file registered for a font name, after the standard fonts are set up again (so that a font
    // directory set later counts, and a standard font still missing is reported again).
    std::optional<std::string> findFontFile(const std::string &fontName);
    std::optional<std::string> findBase14FontFile(const std::string &base14Name, const GfxFont &font,
                                                  std::string *substituteFontName);
    // Installed fonts are not looked up on this platform: these find nothing.
    std::optional<std::string> findSystemFontFile(const GfxFont &font, SysFontType *type, int *fontNum,
                                                  std::string *substituteFontName, const std::string *base14Name);
    FamilyStyleFontSearchResult findSystemFontFileForFamilyAndStyle(const std::string &fontFamily,
                                                                    const std::string &fontStyle,
                                                                    const std::vector<std::string> &filesToIgnore = {});
    UCharFontSearchResult findSystemFontFileForUChar(Unicode uChar, const GfxFont &fallbackFont);

private:
    friend class GlobalParamsIniter;

    void buildMacRomanCodes();
    void addResidentUnicodeMaps();
    std::string effectiveDataDir() const;
    void scanDataDir();

    GlyphNameMap macRomanCodes;
    GlyphNameMap zapfDingbatsGlyphNames;
    GlyphNameMap textGlyphNames;
    std::unordered_map<std::string, std::string> cidToUnicodeFiles;
    // The tables of the resident Symbol and ZapfDingbats maps, which borrow them.
    std::vector<UnicodeMapRange> symbolUnicodeMapRanges;
    std::vector<UnicodeMapRange> zapfDingbatsUnicodeMapRanges;
    std::unordered_map<std::string, UnicodeMap> residentUnicodeMaps;
    std::unordered_map<std::string, std::string> unicodeMapFiles;
    std::unordered_multimap<std::string, std::string> cMapFolders;
    std::vector<std::string> toUnicodeFolders;
    std::unordered_map<std::string, std::string> fontFiles;

    std::string textEncoding;
    bool printCommands = false;
    bool profileCommands = false;
    std::atomic<bool> errQuiet{false};

    ToUnicodeCache cidToUnicodeCache{4};
    // Maps read from files live as long as the configuration; guarded by unicodeMapMutex.
    UnicodeMapRegistry unicodeMapRegistry;
    std::once_flag utf8MapOnce;
    const UnicodeMap *utf8Map = nullptr;

    CMapMruCache cMapCache;

    // The standard-font files that the font directory lacked when it was last looked at: lookups run the set-up
    // every time, and opening the same missing files again would cost every font of every page. Valid while
    // the directory has the same name and modification time (a file added to it changes the latter), once that
    // time lies far enough back that a change within the file system's timestamp granularity cannot hide.
    struct MissingBaseFonts
    {
        std::string dir;
        std::int64_t mtime = 0;
        bool settled = false;
        std::array<bool, 14> missing{};
    };
    MissingBaseFonts missingBaseFonts;
    static std::string fontDir;

    mutable std::recursive_mutex stateMutex;
    std::recursive_mutex unicodeMapMutex;
    std::recursive_mutex cMapMutex;
    std::string dataDir;
};

extern std::unique_ptr<GlobalParams> globalParams;

// Counted guard: the first instance creates globalParams (with the custom data directory, if set) and installs
// its error callback; the last one destroys it.
class GlobalParamsIniter
{
public:
    explicit GlobalParamsIniter(ErrorCallback errorCallback);
    ~GlobalParamsIniter();
    GlobalParamsIniter(const GlobalParamsIniter &) = delete;
    GlobalParamsIniter &operator=(const GlobalParamsIniter &) = delete;

    // Only while no instance exists; returns false otherwise.
    static bool setCustomDataDir(const std::string &dir);

private:
    static std::mutex mutex;
    static int count;
    static std::string customDataDir;
};

#endif
