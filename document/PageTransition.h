#ifndef CORVANE_DOCUMENT_PAGETRANSITION_H
#define CORVANE_DOCUMENT_PAGETRANSITION_H

class Object;

enum class PageTransitionType
{
    Replace, // R
    Split,
    Blinds,
    Box,
    Wipe,
    Dissolve,
    Glitter,
    Fly,
    Push,
    Cover,
    Uncover,
    Fade
};

enum class PageTransitionAlignment
{
    Horizontal, // H
    Vertical    // V
};

enum class PageTransitionDirection
{
    Inward, // I
    Outward // O
};

// The transition a presentation viewer shows when it moves to a page, from the page's Trans dictionary. A plain
// value: copy it freely.
class PageTransition
{
public:
    // `trans` may be null; anything but a dictionary gives an invalid transition with the defaults.
    explicit PageTransition(const Object *trans);

    bool isValid() const { return valid; }
    PageTransitionType getStyle() const { return style; }
    // In seconds.
    double getDuration() const { return duration; }
    PageTransitionAlignment getAlignment() const { return alignment; }
    PageTransitionDirection getDirection() const { return direction; }
    // In degrees, as stored.
    int getAngle() const { return angle; }
    double getScale() const { return scale; }
    bool isRectangular() const { return rectangular; }

private:
    PageTransitionType style = PageTransitionType::Replace;
    double duration = 1.0;
    PageTransitionAlignment alignment = PageTransitionAlignment::Horizontal;
    PageTransitionDirection direction = PageTransitionDirection::Inward;
    int angle = 0;
    double scale = 1.0;
    bool rectangular = false;
    bool valid = true;
};

#endif
