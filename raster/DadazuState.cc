/*
 * Creates, copies and updates one graphics state: its patterns, screen, clip, soft mask and
 * transfer tables. A fresh state owns all its parts, while a copy duplicates them except for the
 * soft mask, which it only points to. The state that owns a mask must therefore outlive the copies
 * that still use it. Transfer tables are held by value, so changing them in one state leaves its
 * copies alone.
 */
#include "raster/DadazuState.h"

#include <cstring>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuClip.h"
#include "raster/DadazuPattern.h"
#include "raster/DadazuScreen.h"

namespace {

const DadazuColor black = {0, 0, 0, 0, 0, 0, 0, 0};

} // namespace

DadazuState::DadazuState(int width, int height, bool vectorAntialias, const DadazuScreen &screenA)
    : strokePattern(std::make_unique<DadazuSolidColor>(black)), fillPattern(std::make_unique<DadazuSolidColor>(black)),
      screen(std::make_unique<DadazuScreen>(screenA)),
      // Just short of the far edges, so that the integer bounds are the last column and row.
      clip(std::make_unique<DadazuClip>(vectorAntialias, 0, 0, width - 0.001, height - 0.001))
{
    for (auto &table : transfer) {
        for (int i = 0; i < 256; ++i) {
            table[i] = static_cast<unsigned char>(i);
        }
    }
}

DadazuState::DadazuState(const DadazuState &other)
    : matrix(other.matrix), strokePattern(other.strokePattern->copy()), fillPattern(other.fillPattern->copy()),
      screen(std::make_unique<DadazuScreen>(*other.screen)), blendFunc(other.blendFunc), strokeAlpha(other.strokeAlpha),
      fillAlpha(other.fillAlpha), multiplyPatternAlpha(other.multiplyPatternAlpha),
      patternStrokeAlpha(other.patternStrokeAlpha), patternFillAlpha(other.patternFillAlpha),
      lineWidth(other.lineWidth), lineCap(other.lineCap), lineJoin(other.lineJoin), miterLimit(other.miterLimit),
      flatness(other.flatness), lineDash(other.lineDash), lineDashPhase(other.lineDashPhase),
      strokeAdjust(other.strokeAdjust), clip(std::make_unique<DadazuClip>(*other.clip)),
      // Borrowed: only the state that received the mask frees it.
      softMask(other.softMask), inNonIsolatedGroup(other.inNonIsolatedGroup), inKnockoutGroup(other.inKnockoutGroup),
      fillOverprint(other.fillOverprint), strokeOverprint(other.strokeOverprint), overprintMode(other.overprintMode),
      overprintMask(other.overprintMask), overprintAdditive(other.overprintAdditive)
{
    // An array member cannot be initialised from another array, so all sixteen tables are copied
    // here.
    std::memcpy(transfer, other.transfer, sizeof(transfer));
}

// Defined here because the unique_ptr members need the complete types that the header only
// forward-declares.
DadazuState::~DadazuState() = default;

void DadazuState::setSoftMask(std::unique_ptr<DadazuBitmap> mask)
{
    // The raw pointer is taken first, since the move below empties `mask`. That move also frees a
    // mask this state owned before, but not a borrowed one; a null mask clears both fields.
    softMask = mask.get();
    ownedSoftMask = std::move(mask);
}

void DadazuState::setTransfer(const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                              const unsigned char *gray)
{
    const unsigned char *additive[4] = {red, green, blue, gray};
    for (int c = 0; c < 4; ++c) {
        // Each argument must supply 256 bytes; memmove also permits the very table being written.
        std::memmove(transfer[dadazuTransferR + c], additive[c], 256);
    }
    // An ink's table is its additive counterpart seen from the other end: ink i is light 255 - i.
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < 256; ++i) {
            // With red halving its input, cyan 55 reads red 200, gets 100 and stores 155. Gray
            // pairs with K in the same way.
            const auto v = static_cast<unsigned char>(255 - transfer[dadazuTransferR + c][255 - i]);
            transfer[dadazuTransferC + c][i] = v;
            // Only the first four DeviceN tables are written; the spot tables keep their contents.
            transfer[dadazuTransferDeviceN + c][i] = v;
        }
    }
}
