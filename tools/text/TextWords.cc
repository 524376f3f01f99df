// corvane-text: runs pages of a PDF file through the text device at 72 dpi over the crop box and prints the words
// with their boxes, the characters' boxes and the lines in reading order, for tools/text-sweep.py, which compares
// them with PyMuPDF's. A harness, not a shipped utility.
//
//   corvane-text [--chars] [--lines] [--time] [--plain MODE [--phys] [--raw] [--area]] [--find TERMS] [--search-words] [--blocks] [--select DRAGS] [--first N] [--last N] FILE.pdf
//
// Per page: "page N [ms]", then one line a word in reading order, "w x0 y0 x1 y1 text" (text as UTF-8), with
// --chars each followed by "c x0 y0 x1 y1" per character, and with --lines "l text" per line in reading order.
// --time adds the milliseconds of the display with layout and of the word list to the page line.
// --plain MODE prints instead the page's plain text in reading order with that hyphen mode (0 joins lines at
// hyphens, 2 keeps them), ended by a form feed and a line feed; --phys in physical layout, --raw in content
// order, --area only inside the page less a border of one unit (an area, yet every character). With --time the
// page line holds the milliseconds of the display with layout and of the text.
// --find TERMS (a file of search texts, one a line, UTF-8) prints instead every match of each text on the page,
// walked case-insensitively with matches over line ends as a viewer does: "f N x0 y0 x1 y1" for text N (from 0),
// followed by " c x0 y0 x1 y1" when the match continues on the next line.
// --search-words searches instead every distinct word of the page's word list in the same way; with --time the
// page line holds the milliseconds of the display with layout and of the searches, and the number of hits.
// --select DRAGS (a file of drags, one a line: "PAGE x1 y1 x2 y2" in page points, y down) prints instead for each
// drag on a displayed page "s N" (N its line in the file, from 0) and one line "w text" per word the drag selects
// with style 0, only its selected characters.
// --blocks prints instead the blocks in reading order: "b x0 y0 x1 y1 ext x0 y0 x1 y1 table N", then its lines.
// The exit status is 1 on a usage error, 2 when the file cannot be opened.

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "base/UTF.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "text/TextOutputDev.h"
#include "text/TextPage.h"
#include "text/TextWordList.h"

namespace {

void appendUtf8(std::string &out, Unicode u)
{
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x110000) {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Every match of term on the page, case-insensitive and over line ends, walked with startAtLast.
long countMatches(TextPage *page, const std::vector<Unicode> &term)
{
    long n = 0;
    for (bool firstHit = true;; firstHit = false) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        PDFRectangle cont;
        bool hyphen = false;
        if (!page->findText(term.data(), static_cast<int>(term.size()), firstHit, true, !firstHit, false, false, false,
                            true, false, false, &x0, &y0, &x1, &y1, &cont, &hyphen)) {
            return n;
        }
        ++n;
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool chars = false;
    bool lines = false;
    bool timing = false;
    const char *findTerms = nullptr;
    const char *selectDrags = nullptr;
    bool searchWords = false;
    bool blocks = false;
    int plainMode = -1;
    bool phys = false;
    bool raw = false;
    bool area = false;
    int first = 1;
    int last = 0;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--chars")) {
            chars = true;
        } else if (!std::strcmp(argv[i], "--lines")) {
            lines = true;
        } else if (!std::strcmp(argv[i], "--time")) {
            timing = true;
        } else if (!std::strcmp(argv[i], "--find") && i + 1 < argc) {
            findTerms = argv[++i];
        } else if (!std::strcmp(argv[i], "--blocks")) {
            blocks = true;
        } else if (!std::strcmp(argv[i], "--search-words")) {
            searchWords = true;
        } else if (!std::strcmp(argv[i], "--select") && i + 1 < argc) {
            selectDrags = argv[++i];
        } else if (!std::strcmp(argv[i], "--phys")) {
            phys = true;
        } else if (!std::strcmp(argv[i], "--raw")) {
            raw = true;
        } else if (!std::strcmp(argv[i], "--area")) {
            area = true;
        } else if (!std::strcmp(argv[i], "--plain") && i + 1 < argc) {
            plainMode = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--first") && i + 1 < argc) {
            first = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--last") && i + 1 < argc) {
            last = std::atoi(argv[++i]);
        } else if (!file) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "usage: corvane-text [--chars] [--lines] [--time] [--plain MODE [--phys] [--raw] "
                                 "[--area]] [--find TERMS] [--search-words] [--blocks] [--select DRAGS] [--first N] [--last N] FILE\n");
            return 1;
        }
    }
    if (!file) {
        std::fprintf(stderr, "usage: corvane-text [--chars] [--lines] [--time] [--plain MODE [--phys] [--raw] "
                             "[--area]] [--find TERMS] [--search-words] [--blocks] [--select DRAGS] [--first N] [--last N] FILE\n");
        return 1;
    }
    GlobalParamsIniter params(nullptr);
    globalParams->setErrQuiet(true);
    PDFDoc doc(std::make_unique<GooString>(file));
    if (!doc.isOk()) {
        return 2;
    }
    if (last <= 0 || last > doc.getNumPages()) {
        last = doc.getNumPages();
    }
    std::vector<std::vector<Unicode>> terms;
    if (findTerms) {
        std::ifstream in(findTerms);
        for (std::string line; std::getline(in, line);) {
            terms.push_back(utf8ToUCS4(line));
        }
    }
    struct Drag
    {
        int page;
        PDFRectangle rect;
    };
    std::vector<Drag> drags;
    if (selectDrags) {
        std::ifstream in(selectDrags);
        Drag d;
        while (in >> d.page >> d.rect.x1 >> d.rect.y1 >> d.rect.x2 >> d.rect.y2) {
            drags.push_back(d);
        }
    }
    TextOutputDev dev(nullptr, phys, 0, raw, false, false);
    std::string out;
    for (int p = first; p <= last; ++p) {
        const auto start = std::chrono::steady_clock::now();
        doc.displayPage(&dev, p, 72, 72, 0, false, true, false);
        const double layoutMs = msSince(start);
        if (selectDrags) {
            for (size_t n = 0; n < drags.size(); ++n) {
                if (drags[n].page != p) {
                    continue;
                }
                std::string sel = "s " + std::to_string(n) + "\n";
                for (const auto &line : dev.getTextPage()->getSelectionWords(drags[n].rect, selectionStyleGlyph)) {
                    for (const TextWordSelection &ws : line) {
                        sel += "w ";
                        for (int k = ws.begin; k < ws.end; ++k) {
                            appendUtf8(sel, ws.word->getUnicode(k));
                        }
                        sel += '\n';
                    }
                }
                std::fwrite(sel.data(), 1, sel.size(), stdout);
            }
            continue;
        }
        if (blocks) {
            std::string text = "page " + std::to_string(p) + "\n";
            for (const TextBlock *blk : dev.getTextPage()->getBlocks()) {
                double b[8];
                blk->getBBox(&b[0], &b[1], &b[2], &b[3]);
                blk->getExtendedBBox(&b[4], &b[5], &b[6], &b[7]);
                char buf[200];
                std::snprintf(buf, sizeof buf, "b %.2f %.2f %.2f %.2f ext %.2f %.2f %.2f %.2f table %d\n", b[0], b[1],
                              b[2], b[3], b[4], b[5], b[6], b[7], blk->getTableId());
                text += buf;
                for (const TextLine *line = blk->getLines(); line; line = line->getNext()) {
                    text += "  l ";
                    for (int k = 0; k < line->getLength(); ++k) {
                        appendUtf8(text, line->getText()[k]);
                    }
                    text += '\n';
                }
            }
            std::fwrite(text.data(), 1, text.size(), stdout);
            continue;
        }
        if (searchWords) {
            TextPage *page = dev.getTextPage();
            const std::unique_ptr<TextWordList> list = dev.makeWordList();
            std::set<std::vector<Unicode>> distinct;
            for (int i = 0; list && i < list->getLength(); ++i) {
                const TextWord *w = list->get(i);
                std::vector<Unicode> text;
                for (int k = 0; k < w->getLength(); ++k) {
                    text.push_back(w->getUnicode(k));
                }
                distinct.insert(std::move(text));
            }
            const auto searchStart = std::chrono::steady_clock::now();
            long hits = 0;
            for (const std::vector<Unicode> &term : distinct) {
                hits += countMatches(page, term);
            }
            const double searchMs = msSince(searchStart);
            if (timing) {
                std::printf("page %d %.3f %.3f %ld\n", p, layoutMs, searchMs, hits);
            } else {
                std::printf("page %d %ld\n", p, hits);
            }
            continue;
        }
        if (findTerms) {
            std::printf("page %d\n", p);
            TextPage *page = dev.getTextPage();
            for (size_t t = 0; t < terms.size(); ++t) {
                const std::vector<Unicode> &term = terms[t];
                for (bool firstHit = true;; firstHit = false) {
                    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                    PDFRectangle cont;
                    bool hyphen = false;
                    if (!page->findText(term.data(), static_cast<int>(term.size()), firstHit, true, !firstHit, false,
                                        false, false, true, false, false, &x0, &y0, &x1, &y1, &cont, &hyphen)) {
                        break;
                    }
                    std::printf("f %zu %.2f %.2f %.2f %.2f", t, x0, y0, x1, y1);
                    if (cont.x1 != DBL_MAX) {
                        std::printf(" c %.2f %.2f %.2f %.2f", cont.x1, cont.y2, cont.x2, cont.y1);
                    }
                    std::printf("\n");
                }
            }
            continue;
        }
        if (plainMode >= 0) {
            TextPage *page = dev.getTextPage();
            std::optional<PDFRectangle> box;
            if (area) {
                box = PDFRectangle(1, 1, page->getPageWidth() - 1, page->getPageHeight() - 1);
            }
            const auto textStart = std::chrono::steady_clock::now();
            const GooString text = page->getText(box, eolUnix, phys, static_cast<EndOfLineHyphenMode>(plainMode));
            const double textMs = msSince(textStart);
            // Timings alone: page text could itself hold lines that read like page lines.
            if (timing) {
                std::printf("page %d %.3f %.3f\n", p, layoutMs, textMs);
                continue;
            }
            std::printf("page %d\n", p);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputs("\f\n", stdout);
            continue;
        }
        const auto listStart = std::chrono::steady_clock::now();
        const std::unique_ptr<TextWordList> words = dev.makeWordList();
        const double listMs = msSince(listStart);
        char buf[160];
        if (timing) {
            std::snprintf(buf, sizeof buf, "page %d %.3f %.3f\n", p, layoutMs, listMs);
        } else {
            std::snprintf(buf, sizeof buf, "page %d\n", p);
        }
        out += buf;
        for (int i = 0; i < words->getLength(); ++i) {
            const TextWord *w = words->get(i);
            double x0, y0, x1, y1;
            w->getBBox(&x0, &y0, &x1, &y1);
            std::snprintf(buf, sizeof buf, "w %.2f %.2f %.2f %.2f ", x0, y0, x1, y1);
            out += buf;
            for (int k = 0; k < w->getLength(); ++k) {
                appendUtf8(out, w->getUnicode(k));
            }
            out += '\n';
            if (chars) {
                for (int k = 0; k < w->getLength(); ++k) {
                    w->getCharBBox(k, &x0, &y0, &x1, &y1);
                    std::snprintf(buf, sizeof buf, "c %.2f %.2f %.2f %.2f\n", x0, y0, x1, y1);
                    out += buf;
                }
            }
        }
        if (lines) {
            for (const TextFlow *flow = dev.getFlows(); flow; flow = flow->getNext()) {
                for (const TextBlock *blk = flow->getBlocks(); blk; blk = blk->getNext()) {
                    for (const TextLine *line = blk->getLines(); line; line = line->getNext()) {
                        out += "l ";
                        for (int k = 0; k < line->getLength(); ++k) {
                            appendUtf8(out, line->getText()[k]);
                        }
                        out += '\n';
                    }
                }
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
    return 0;
}
