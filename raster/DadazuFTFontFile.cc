/*
 * Opens FreeType faces and pairs each with a map from character codes to glyph indices. The public
 * loaders all go through load(), which opens the face, builds the map from glyph names if it is
 * given an encoding, and only then constructs the object. That object owns the face, the source it
 * may read from and a reference to the engine, and their order of release matters: face first,
 * then library and bytes. makeFont() then derives fonts of a given size and transformation, which
 * all work on this one shared face.
 */
#include "raster/DadazuFTFontFile.h"

#include <cstring>
#include <utility>

#include "base/FTFace.h"
#include "raster/DadazuFTFont.h"
#include "raster/DadazuFTFontEngine.h"

namespace {

// A face from the source's bytes (which the font file keeps for the face's life) or from its file.
FT_Face openFace(FT_Library lib, const DadazuFontSrc &src, int faceIndex)
{
    FT_Face face = nullptr;
    FT_Error err;
    if (src.isFile()) {
        err = ft_new_face_from_file(lib, src.getFileName().c_str(), faceIndex, &face);
    } else {
        // FreeType does not copy these bytes, so they must stay at the same address until the face
        // is closed.
        const std::vector<unsigned char> &data = src.getData();
        err = FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), faceIndex, &face);
    }
    return err == 0 ? face : nullptr;
}

// The names under which fonts with joined ligature names carry the ligatures that encodings name "fi" and
// so on.
const char *alternateLigatureName(const char *name)
{
    // Whole names are compared, so the order of the entries does not matter, though "ff" is a
    // prefix of "ffi".
    static constexpr struct
    {
        const char *name, *alternate;
    } ligatures[] = {{"fi", "f_i"}, {"fl", "f_l"}, {"ff", "f_f"}, {"ffi", "f_f_i"}, {"ffl", "f_f_l"}};
    for (const auto &ligature : ligatures) {
        if (std::strcmp(name, ligature.name) == 0) {
            return ligature.alternate;
        }
    }
    return nullptr;
}

// The map has an entry for each of the 256 codes. Codes without a name, or whose name the face
// lacks, stay at 0, the index of the missing glyph.
std::vector<int> mapEncodingNames(FT_Face face, const std::array<const char *, 256> &encoding)
{
    std::vector<int> codeToGID(256, 0);
    for (size_t code = 0; code < encoding.size(); ++code) {
        const char *name = encoding[code];
        if (!name) {
            continue;
        }
        FT_UInt gid = FT_Get_Name_Index(face, name);
        // Index 0 is how FreeType reports an unknown name. An encoding's "fi" is thus looked up as
        // "fi" first and as "f_i" only if that fails; if both fail, the code keeps 0.
        if (gid == 0) {
            if (const char *alternate = alternateLigatureName(name)) {
                gid = FT_Get_Name_Index(face, alternate);
            }
        }
        codeToGID[code] = static_cast<int>(gid);
    }
    return codeToGID;
}

} // namespace

// Takes ownership of an open face, which the destructor closes.
DadazuFTFontFile::DadazuFTFontFile(std::shared_ptr<DadazuFTFontEngine> engineA, std::unique_ptr<DadazuFontFileID> idA,
                                   std::unique_ptr<DadazuFontSrc> srcA, FT_Face faceA, std::vector<int> &&codeToGIDA,
                                   bool trueTypeA, bool type1A)
    : DadazuFontFile(std::move(idA), std::move(srcA)), engine(std::move(engineA)), face(faceA),
      codeToGID(std::move(codeToGIDA)), trueType(trueTypeA), type1(type1A)
{
}

// The engine reference is a member and is released only after this body, so the library is still
// open when the face is closed.
DadazuFTFontFile::~DadazuFTFontFile()
{
    // Before the base releases the bytes a memory face reads from.
    FT_Done_Face(face);
}

std::shared_ptr<DadazuFTFontFile> DadazuFTFontFile::load(std::shared_ptr<DadazuFTFontEngine> engineA,
                                                         std::unique_ptr<DadazuFontFileID> idA,
                                                         std::unique_ptr<DadazuFontSrc> srcA, int faceIndex,
                                                         const std::array<const char *, 256> *encoding,
                                                         std::vector<int> &&codeToGIDA, bool trueTypeA)
{
    // This has to come before the moves below, which empty engineA and srcA. On failure both are
    // destroyed on return, along with the id.
    FT_Face face = openFace(engineA->getLib(), *srcA, faceIndex);
    if (!face) {
        return nullptr;
    }
    // Names can only be looked up in an open face. The result replaces whatever map was passed in,
    // which is empty for the one caller that gives an encoding.
    if (encoding) {
        codeToGIDA = mapEncodingNames(face, *encoding);
    }
    // Moving the source pointer leaves the source object where it is, so a memory face's bytes
    // keep their address. The encoding's presence also sets the type1 flag, which is therefore
    // never set together with trueType by the loaders here.
    return std::shared_ptr<DadazuFTFontFile>(new DadazuFTFontFile(std::move(engineA), std::move(idA), std::move(srcA),
                                                                  face, std::move(codeToGIDA), trueTypeA,
                                                                  encoding != nullptr));
}

std::shared_ptr<DadazuFTFontFile> DadazuFTFontFile::loadType1Font(std::shared_ptr<DadazuFTFontEngine> engineA,
                                                                  std::unique_ptr<DadazuFontFileID> idA,
                                                                  std::unique_ptr<DadazuFontSrc> srcA,
                                                                  const std::array<const char *, 256> &encoding,
                                                                  int faceIndex)
{
    return load(std::move(engineA), std::move(idA), std::move(srcA), faceIndex, &encoding, {}, false);
}

// Without an encoding and with trueType false, neither kind flag is set, which marks the file as
// CID or OpenType CFF.
std::shared_ptr<DadazuFTFontFile> DadazuFTFontFile::loadCIDFont(std::shared_ptr<DadazuFTFontEngine> engineA,
                                                                std::unique_ptr<DadazuFontFileID> idA,
                                                                std::unique_ptr<DadazuFontSrc> srcA,
                                                                std::vector<int> &&codeToGIDA, int faceIndex)
{
    return load(std::move(engineA), std::move(idA), std::move(srcA), faceIndex, nullptr, std::move(codeToGIDA), false);
}

// The map is used as given; the face's own character maps are not consulted here.
std::shared_ptr<DadazuFTFontFile> DadazuFTFontFile::loadTrueTypeFont(std::shared_ptr<DadazuFTFontEngine> engineA,
                                                                     std::unique_ptr<DadazuFontFileID> idA,
                                                                     std::unique_ptr<DadazuFontSrc> srcA,
                                                                     std::vector<int> &&codeToGIDA, int faceIndex)
{
    return load(std::move(engineA), std::move(idA), std::move(srcA), faceIndex, nullptr, std::move(codeToGIDA), true);
}

std::unique_ptr<DadazuFont> DadazuFTFontFile::makeFont(const std::array<double, 4> &mat,
                                                       const std::array<double, 4> &textMat)
{
    // shared_from_this() requires that a shared pointer already owns this file, as load() ensures.
    // The font is returned even if FreeType could not set its size, so ok() tells whether it can
    // render.
    auto font = std::make_unique<DadazuFTFont>(shared_from_this(), mat, textMat);
    font->initCache();
    return font;
}
