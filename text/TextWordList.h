#ifndef CORVANE_TEXT_TEXTWORDLIST_H
#define CORVANE_TEXT_TEXTWORDLIST_H

#include <string>
#include <vector>

#include "base/CharTypes.h"

class GfxState;
class TextPage;
class TextWord;

// A page's words in one flat list: content order for a raw page, reading order, or top to bottom with
// physLayout. The words belong to the page, which must outlive the list.
class TextWordList
{
public:
    TextWordList(const TextPage *text, bool physLayout);
    ~TextWordList();
    TextWordList(const TextWordList &) = delete;
    TextWordList &operator=(const TextWordList &) = delete;

    int getLength() const { return static_cast<int>(words.size()); }
    TextWord *get(int idx) const
    {
        return idx >= 0 && idx < getLength() ? words[static_cast<size_t>(idx)] : nullptr;
    }

private:
    std::vector<TextWord *> words;
};

// Replaces the glyphs drawn inside a marked-content span that carries an ActualText entry by that text, added
// once over the area the glyphs covered.
class ActualText
{
public:
    explicit ActualText(TextPage *out);
    ~ActualText();
    ActualText(const ActualText &) = delete;
    ActualText &operator=(const ActualText &) = delete;

    void addChar(const GfxState *state, double x, double y, double dx, double dy, CharCode c, int nBytes,
                 const Unicode *u, int uLen);
    void begin(const GfxState *state, const std::string &text);
    void end(const GfxState *state);

private:
    TextPage *text;
    std::string actualText;
    bool open;
    int actualTextNBytes;
    double x0, y0, x1, y1;
};

#endif
