/*
 * Keeps a font program's origin as a path or as bytes in one variant, and ties it to the program's
 * identity in the font file that owns both.
 */
#include "raster/DadazuFontFile.h"

#include <utility>

DadazuFontFileID::~DadazuFontFileID() = default;

DadazuFontSrc::DadazuFontSrc(std::variant<std::string, std::vector<unsigned char>> contentA)
    : content(std::move(contentA))
{
}

std::unique_ptr<DadazuFontSrc> DadazuFontSrc::fromFile(std::string fileName)
{
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<DadazuFontSrc>(new DadazuFontSrc(std::move(fileName)));
}

std::unique_ptr<DadazuFontSrc> DadazuFontSrc::fromData(std::vector<unsigned char> data)
{
    return std::unique_ptr<DadazuFontSrc>(new DadazuFontSrc(std::move(data)));
}

const std::string &DadazuFontSrc::getFileName() const
{
    // Returned by reference, so the empty fallback must outlive the call.
    static const std::string none;
    const std::string *name = std::get_if<std::string>(&content);
    return name ? *name : none;
}

const std::vector<unsigned char> &DadazuFontSrc::getData() const
{
    static const std::vector<unsigned char> none;
    const auto *data = std::get_if<std::vector<unsigned char>>(&content);
    return data ? *data : none;
}

// Both pointers must be non-null: getID() and getSrc() dereference them unchecked.
DadazuFontFile::DadazuFontFile(std::unique_ptr<DadazuFontFileID> idA, std::unique_ptr<DadazuFontSrc> srcA)
    : id(std::move(idA)), src(std::move(srcA))
{
}

DadazuFontFile::~DadazuFontFile() = default;
