#ifndef CORVANE_TEXT_TEXTSELECTION_H
#define CORVANE_TEXT_TEXTSELECTION_H

// The walk of a selection over an analysed page and the visitors that turn it into text, regions or paint.

#include <memory>
#include <vector>

#include "document/PageAttrs.h"
#include "graphics/GfxColor.h"
#include "graphics/Matrix.h"

class GfxState;
class OutputDev;
class TextBlock;
class TextLine;
class TextPage;
class TextWord;

// 0 selects characters, 1 whole words, 2 whole lines; other values behave as 0.
enum SelectionStyle : int
{
    selectionStyleGlyph = 0,
    selectionStyleWord = 1,
    selectionStyleLine = 2
};

// The selected characters [begin, end) of a word.
struct TextWordSelection
{
    const TextWord *word;
    int begin;
    int end;
};

class TextSelectionVisitor
{
public:
    explicit TextSelectionVisitor(const TextPage *pageA) : page(pageA) {}
    virtual ~TextSelectionVisitor();
    TextSelectionVisitor(const TextSelectionVisitor &) = delete;
    TextSelectionVisitor &operator=(const TextSelectionVisitor &) = delete;

    virtual void visitBlock(const TextBlock *block, const TextLine *begin, const TextLine *end,
                            const PDFRectangle &selection) = 0;
    // begin and end are the first selected word and the word after the last one (null at the line end);
    // [edgeBegin, edgeEnd) are the selected entries of the line.
    virtual void visitLine(const TextLine *line, const TextWord *begin, const TextWord *end, int edgeBegin, int edgeEnd,
                           const PDFRectangle &selection) = 0;
    virtual void visitWord(const TextWord *word, int begin, int end, const PDFRectangle &selection) = 0;

protected:
    const TextPage *page;
};

// Collects the selected words into output lines: one per selected line, the cells of a table row on one.
class TextSelectionDumper : public TextSelectionVisitor
{
public:
    explicit TextSelectionDumper(const TextPage *pageA) : TextSelectionVisitor(pageA) {}

    void visitBlock(const TextBlock *, const TextLine *, const TextLine *, const PDFRectangle &) override {}
    void visitLine(const TextLine *line, const TextWord *begin, const TextWord *end, int edgeBegin, int edgeEnd,
                   const PDFRectangle &selection) override;
    void visitWord(const TextWord *word, int begin, int end, const PDFRectangle &selection) override;

    void endPage() { finishLine(); }
    std::vector<std::vector<TextWordSelection>> takeWords() { return std::move(lines); }
    // The output lines in the configured text encoding, a line feed between them; empty without an encoding.
    std::string getText() const;

private:
    void finishLine();

    std::vector<std::vector<TextWordSelection>> lines;
    std::vector<TextWordSelection> words;
    int tableId = -1;
    const TextBlock *currentBlock = nullptr;
};

// One rectangle in device pixels at the scale for each selected line.
class TextSelectionSizer : public TextSelectionVisitor
{
public:
    TextSelectionSizer(const TextPage *pageA, double scaleA) : TextSelectionVisitor(pageA), scale(scaleA) {}

    void visitBlock(const TextBlock *, const TextLine *, const TextLine *, const PDFRectangle &) override {}
    void visitLine(const TextLine *line, const TextWord *begin, const TextWord *end, int edgeBegin, int edgeEnd,
                   const PDFRectangle &selection) override;
    void visitWord(const TextWord *, int, int, const PDFRectangle &) override {}

    std::vector<PDFRectangle> takeRegion() { return std::move(regions); }

private:
    std::vector<PDFRectangle> regions;
    double scale;
};

// Paints the selection boxes through a device and draws the selected glyphs again over them.
class TextSelectionPainter : public TextSelectionVisitor
{
public:
    TextSelectionPainter(const TextPage *pageA, double scale, int rotation, OutputDev *outA, const GfxColor &boxColor,
                         double boxOpacity, const GfxColor &glyphColorA, bool drawGlyphsA);
    ~TextSelectionPainter() override;

    void visitBlock(const TextBlock *, const TextLine *, const TextLine *, const PDFRectangle &) override {}
    void visitLine(const TextLine *line, const TextWord *begin, const TextWord *end, int edgeBegin, int edgeEnd,
                   const PDFRectangle &selection) override;
    void visitWord(const TextWord *word, int begin, int end, const PDFRectangle &selection) override;

    void endPage();

private:
    void drawGlyphRuns();

    OutputDev *out;
    const GfxColor *glyphColor;
    bool drawGlyphs;
    PDFRectangle box;
    std::unique_ptr<GfxState> state;
    std::vector<TextWordSelection> selections;
    Matrix ctm, ictm;
};

// The box of a line's entries [edgeBegin, edgeEnd), widened across the line by an eighth of its height.
PDFRectangle selectionLineBox(const TextLine *line, int edgeBegin, int edgeEnd);

#endif
