#ifndef CORVANE_DOCUMENT_VIEWERPREFERENCES_H
#define CORVANE_DOCUMENT_VIEWERPREFERENCES_H

#include <utility>
#include <vector>

class Dict;

// The catalog's ViewerPreferences in decoded form: how a viewer presents its window and the document, and the
// presets of its print dialog. Unknown or ill-typed values leave the default.
class ViewerPreferences
{
public:
    enum NonFullScreenPageMode
    {
        nfpmUseNone,
        nfpmUseOutlines,
        nfpmUseThumbs,
        nfpmUseOC
    };
    enum Direction
    {
        directionL2R,
        directionR2L
    };
    enum PrintScaling
    {
        printScalingNone,
        printScalingAppDefault
    };
    enum Duplex
    {
        duplexNone,
        duplexSimplex,
        duplexDuplexFlipShortEdge,
        duplexDuplexFlipLongEdge
    };

    explicit ViewerPreferences(const Dict &prefDict);
    ~ViewerPreferences();

    bool getHideToolbar() const { return hideToolbar; }
    bool getHideMenubar() const { return hideMenubar; }
    bool getHideWindowUI() const { return hideWindowUI; }
    bool getFitWindow() const { return fitWindow; }
    bool getCenterWindow() const { return centerWindow; }
    bool getDisplayDocTitle() const { return displayDocTitle; }
    NonFullScreenPageMode getNonFullScreenPageMode() const { return nonFullScreenPageMode; }
    Direction getDirection() const { return direction; }
    PrintScaling getPrintScaling() const { return printScaling; }
    Duplex getDuplex() const { return duplex; }
    bool getPickTrayByPDFSize() const { return pickTrayByPDFSize; }
    int getNumCopies() const { return numCopies; }
    // (first page, last page) pairs, pages from 1; all the pairs of the entry or none.
    const std::vector<std::pair<int, int>> &getPrintPageRange() const { return printPageRange; }

private:
    bool hideToolbar = false;
    bool hideMenubar = false;
    bool hideWindowUI = false;
    bool fitWindow = false;
    bool centerWindow = false;
    bool displayDocTitle = false;
    NonFullScreenPageMode nonFullScreenPageMode = nfpmUseNone;
    Direction direction = directionL2R;
    PrintScaling printScaling = printScalingAppDefault;
    Duplex duplex = duplexNone;
    bool pickTrayByPDFSize = false;
    int numCopies = 1;
    std::vector<std::pair<int, int>> printPageRange;
};

#endif
