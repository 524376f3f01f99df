#ifndef CORVANE_RASTER_DADAZUFONTFILE_H
#define CORVANE_RASTER_DADAZUFONTFILE_H

#include <array>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class DadazuFont;

// The identity of a loaded font program, so that a page that uses the same font again finds it loaded. The
// raster device supplies the concrete kind (the font dictionary's reference).
class DadazuFontFileID
{
public:
    DadazuFontFileID() = default;
    DadazuFontFileID(const DadazuFontFileID &) = delete;
    DadazuFontFileID &operator=(const DadazuFontFileID &) = delete;
    virtual ~DadazuFontFileID();

    virtual bool matches(const DadazuFontFileID &id) const = 0;
};

// Where a font program comes from: a file on disk or bytes read from the document, exactly one of the two.
class DadazuFontSrc
{
public:
    static std::unique_ptr<DadazuFontSrc> fromFile(std::string fileName);
    static std::unique_ptr<DadazuFontSrc> fromData(std::vector<unsigned char> data);

    bool isFile() const { return std::holds_alternative<std::string>(content); }
    // Empty for a source held in memory.
    const std::string &getFileName() const;
    // Empty for a source on disk.
    const std::vector<unsigned char> &getData() const;

private:
    explicit DadazuFontSrc(std::variant<std::string, std::vector<unsigned char>> contentA);

    std::variant<std::string, std::vector<unsigned char>> content;
};

// A loaded font program. Font files are shared between the sized fonts made from them and the raster device,
// and live while any of them holds one.
class DadazuFontFile
{
public:
    DadazuFontFile(const DadazuFontFile &) = delete;
    DadazuFontFile &operator=(const DadazuFontFile &) = delete;
    virtual ~DadazuFontFile();

    // A font at the glyph-space-to-device matrix `mat` (y axis up) for the text matrix `textMat`, with its
    // glyph cache set up.
    virtual std::unique_ptr<DadazuFont> makeFont(const std::array<double, 4> &mat,
                                                 const std::array<double, 4> &textMat) = 0;

    const DadazuFontFileID &getID() const { return *id; }
    const DadazuFontSrc &getSrc() const { return *src; }

protected:
    DadazuFontFile(std::unique_ptr<DadazuFontFileID> idA, std::unique_ptr<DadazuFontSrc> srcA);

    std::unique_ptr<DadazuFontFileID> id;
    std::unique_ptr<DadazuFontSrc> src;
};

#endif
