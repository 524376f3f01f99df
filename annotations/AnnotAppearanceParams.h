/*
 * Declares two small value classes that are filled from a dictionary by their constructors and
 * only read afterwards. Neither keeps the dictionary, so they can be copied and can outlive it.
 */
#ifndef CORVANE_ANNOTATIONS_ANNOTAPPEARANCEPARAMS_H
#define CORVANE_ANNOTATIONS_ANNOTAPPEARANCEPARAMS_H

// Read-only drawing parameters of annotations: the border effect (/BE) and the icon fit of a widget's
// appearance characteristics (/IF inside /MK).

class Dict;

class AnnotBorderEffectInfo
{
public:
    enum AnnotBorderEffectType
    {
        borderEffectNoEffect = 0,
        borderEffectCloudy = 1
    };

    explicit AnnotBorderEffectInfo(Dict *dict);

    AnnotBorderEffectType getEffectType() const { return effectType; }
    // As read, with no limit applied; 0 when there is no cloudy effect.
    double getIntensity() const { return intensity; }

private:
    AnnotBorderEffectType effectType = borderEffectNoEffect;
    double intensity = 0;
};

class AnnotIconFitParams
{
public:
    enum AnnotIconFitScaleWhen
    {
        scaleAlways = 0,
        scaleBigger = 1,
        scaleSmaller = 2,
        scaleNever = 3
    };
    enum AnnotIconFitScale
    {
        scaleAnamorphic = 0,
        scaleProportional = 1
    };

    explicit AnnotIconFitParams(Dict *dict);

    AnnotIconFitScaleWhen getScaleWhen() const { return scaleWhen; }
    AnnotIconFitScale getScale() const { return scale; }
    // The share of the leftover space to put at the left of the icon, within 0..1; getBottom is
    // the same for the space below.
    double getLeft() const { return left; }
    double getBottom() const { return bottom; }
    bool getFullyBounds() const { return fullyBounds; }

private:
    AnnotIconFitScaleWhen scaleWhen = scaleAlways;
    AnnotIconFitScale scale = scaleProportional;
    // 0.5 centres the icon and stays in force when /A is missing or unusable.
    double left = 0.5;
    double bottom = 0.5;
    bool fullyBounds = false;
};

#endif
