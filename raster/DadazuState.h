#ifndef CORVANE_RASTER_DADAZUSTATE_H
#define CORVANE_RASTER_DADAZUSTATE_H

#include <memory>
#include <vector>

#include "raster/DadazuBlend.h"
#include "raster/DadazuTypes.h"

class DadazuBitmap;
class DadazuClip;
class DadazuPattern;
class DadazuScreen;

// Indices of the sixteen transfer tables: the canonical components of each colour mode look up their own.
enum DadazuTransferTable : int
{
    dadazuTransferR = 0,
    dadazuTransferG = 1,
    dadazuTransferB = 2,
    dadazuTransferGray = 3,
    dadazuTransferC = 4,
    dadazuTransferM = 5,
    dadazuTransferY = 6,
    dadazuTransferK = 7,
    dadazuTransferDeviceN = 8, // eight tables: C, M, Y, K and the four spot channels
};

constexpr int dadazuTransferTableCount = 16;

// One graphics state of the rasteriser. Dadazu's setters are the way to change it; the fields are open so that
// the pixel pipeline and the painting operations read them without a call each.
class DadazuState
{
public:
    // A fresh state: identity matrix, black solid patterns, identity transfer, every channel painted, and a
    // clip of the whole width × height bitmap.
    DadazuState(int width, int height, bool vectorAntialias, const DadazuScreen &screenA);
    // The copy that saveState pushes: patterns, screen and clip duplicated (the clip shares its path scanners),
    // the soft mask borrowed from the state that owns it, `next` null.
    DadazuState(const DadazuState &other);
    DadazuState &operator=(const DadazuState &) = delete;
    ~DadazuState();

    // Replaces the soft mask; the state owns the new one.
    void setSoftMask(std::unique_ptr<DadazuBitmap> mask);
    bool ownsSoftMask() const { return ownedSoftMask != nullptr; }
    // The tables of R, G, B and gray, and those of the subtractive inks derived from them.
    void setTransfer(const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                     const unsigned char *gray);

    DadazuMatrix matrix = {1, 0, 0, 1, 0, 0};
    std::unique_ptr<DadazuPattern> strokePattern;
    std::unique_ptr<DadazuPattern> fillPattern;
    std::unique_ptr<DadazuScreen> screen;
    DadazuBlendFunc blendFunc = nullptr; // null: normal blending
    double strokeAlpha = 1;
    double fillAlpha = 1;
    bool multiplyPatternAlpha = false;
    double patternStrokeAlpha = 1;
    double patternFillAlpha = 1;
    double lineWidth = 1;
    DadazuLineCap lineCap = dadazuLineCapButt;
    DadazuLineJoin lineJoin = dadazuLineJoinMiter;
    double miterLimit = 10;
    double flatness = 1;
    std::vector<double> lineDash;
    double lineDashPhase = 0;
    bool strokeAdjust = false;
    std::unique_ptr<DadazuClip> clip;
    DadazuBitmap *softMask = nullptr; // owned by this state exactly when ownsSoftMask()
    bool inNonIsolatedGroup = false;
    bool inKnockoutGroup = false;
    bool fillOverprint = false;
    bool strokeOverprint = false;
    int overprintMode = 0;
    unsigned char transfer[dadazuTransferTableCount][256];
    unsigned int overprintMask = 0xffffffff; // bit k set: channel k is painted
    bool overprintAdditive = false;
    std::unique_ptr<DadazuState> next;

private:
    std::unique_ptr<DadazuBitmap> ownedSoftMask;
};

#endif
