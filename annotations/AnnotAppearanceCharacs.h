#ifndef CORVANE_ANNOTATIONS_ANNOTAPPEARANCECHARACS_H
#define CORVANE_ANNOTATIONS_ANNOTAPPEARANCECHARACS_H

// The appearance characteristics (/MK) of widget and screen annotations: rotation, border and background
// colours, captions, icon fit and caption position. Read only; nothing is written back.

#include <memory>

#include "annotations/AnnotAppearanceParams.h"
#include "annotations/AnnotColor.h"
#include "base/GooString.h"

class Dict;

class AnnotAppearanceCharacs
{
public:
    enum AnnotAppearanceCharacsTextPos
    {
        captionNoIcon = 0,
        captionNoCaption = 1,
        captionBelow = 2,
        captionAbove = 3,
        captionRight = 4,
        captionLeft = 5,
        captionOverlaid = 6
    };

    // A null dictionary gives rotation 0, position 0 and nothing else.
    explicit AnnotAppearanceCharacs(Dict *dict);
    ~AnnotAppearanceCharacs();
    AnnotAppearanceCharacs(const AnnotAppearanceCharacs &) = delete;
    AnnotAppearanceCharacs &operator=(const AnnotAppearanceCharacs &) = delete;

    std::unique_ptr<AnnotAppearanceCharacs> copy() const;

    // As read: not reduced to a multiple of 90.
    int getRotation() const { return rotation; }
    const AnnotColor *getBorderColor() const { return borderColor.get(); }
    const AnnotColor *getBackColor() const { return backColor.get(); }
    const GooString *getNormalCaption() const { return normalCaption.get(); }
    const GooString *getRolloverCaption() const { return rolloverCaption.get(); }
    const GooString *getAlternateCaption() const { return alternateCaption.get(); }
    const AnnotIconFitParams *getIconFit() const { return iconFit.get(); }
    // One of AnnotAppearanceCharacsTextPos, or any other value the file gives.
    int getPosition() const { return position; }

private:
    int rotation = 0;
    std::unique_ptr<AnnotColor> borderColor;
    std::unique_ptr<AnnotColor> backColor;
    std::unique_ptr<GooString> normalCaption;
    std::unique_ptr<GooString> rolloverCaption;
    std::unique_ptr<GooString> alternateCaption;
    std::unique_ptr<AnnotIconFitParams> iconFit;
    int position = captionNoIcon;
};

#endif
