/*
 * Writes, reads and draws movie annotations. A movie handed in by the caller is first written into
 * the annotation's dictionary and then read back by the same initialize that serves annotations
 * from a document, so both ways share one test of validity. A failed read clears ok and leaves
 * movie null, which draw has to check. The appearance is built from the poster on the first draw
 * that needs it and kept in the inherited appearance for later draws.
 */
#include "annotations/AnnotMovie.h"

#include <limits>

#include "base/Error.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

Object intArray(XRef *xref, std::initializer_list<int> values)
{
    auto array = std::make_unique<Array>(xref);
    for (int v : values) {
        array->add(Object(v));
    }
    return Object(std::move(array));
}

Object realArray(XRef *xref, std::initializer_list<double> values)
{
    auto array = std::make_unique<Array>(xref);
    for (double v : values) {
        array->add(Object(v));
    }
    return Object(std::move(array));
}

// A time as the reader takes it back: units, or units and units per second. Counts beyond an integer are left
// out, as the reader takes only integers.
void addMovieTime(XRef *xref, Dict *dict, const char *key, long long units, int unitsPerSecond)
{
    // Zero units with zero units per second stands for a time that is not set, while 0 units with
    // a rate of 24 are still written as [0 24]. 48 units give 48 without a rate and [48 24] with
    // one.
    if ((units == 0 && unitsPerSecond == 0) || units < std::numeric_limits<int>::min() ||
        units > std::numeric_limits<int>::max()) {
        return;
    }
    dict->add(key, unitsPerSecond == 0 ? Object(static_cast<int>(units))
                                       : intArray(xref, {static_cast<int>(units), unitsPerSecond}));
}

// The activation settings that differ from the defaults.
Object activationDict(XRef *xref, const MovieActivationSettings &mas)
{
    static const MovieActivationSettings defaults;
    auto dict = std::make_unique<Dict>(xref);
    addMovieTime(xref, dict.get(), "Start", mas.startUnits, mas.startUnitsPerSecond);
    addMovieTime(xref, dict.get(), "Duration", mas.durationUnits, mas.durationUnitsPerSecond);
    if (mas.rate != defaults.rate) {
        dict->add("Rate", Object(mas.rate));
    }
    if (mas.volume != defaults.volume) {
        // Maps the stored scale, where 50 is the middle, to one centred on 0: 100 gives 1, 75
        // gives 0.5 and 0 gives -1.
        dict->add("Volume", Object(mas.volume / 50.0 - 1));
    }
    if (mas.showControls) {
        dict->add("ShowControls", Object(true));
    }
    if (mas.synchronousPlay) {
        dict->add("Synchronous", Object(true));
    }
    static constexpr const char *modes[] = {"Once", "Open", "Repeat", "Palindrome"};
    // The value of repeatMode is the index into modes, so the names must stay in the order of its
    // enumeration.
    if (mas.repeatMode != defaults.repeatMode) {
        dict->add("Mode", Object::fromNameString(modes[mas.repeatMode]));
    }
    // Written even for a scale of 1 to 1, since the presence of FWScale is what tells a reader to
    // use a floating window.
    if (mas.floatingWindow) {
        dict->add("FWScale", intArray(xref, {mas.znum, mas.zdenum}));
    }
    if (mas.xPosition != defaults.xPosition || mas.yPosition != defaults.yPosition) {
        dict->add("FWPosition", realArray(xref, {mas.xPosition, mas.yPosition}));
    }
    return Object(std::move(dict));
}

} // namespace

AnnotMovie::AnnotMovie(PDFDoc *docA, const PDFRectangle &rect, const Movie &movieA) : Annot(docA, rect)
{
    type = typeMovie;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Movie"));
    writeMovie(movieA);
    initialize(annotObj.getDictPtr());
    if (ok) {
        // Replaces the movie read back with a copy of the given one, which keeps what the
        // dictionary does not carry, such as a start time beyond an integer.
        movie = movieA.copy();
    }
}

AnnotMovie::AnnotMovie(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    type = typeMovie;
    initialize(annotObj.getDictPtr());
}

AnnotMovie::~AnnotMovie() = default;

void AnnotMovie::writeMovie(const Movie &movieA)
{
    XRef *xref = doc->getXRef();
    auto movieDict = std::make_unique<Dict>(xref);
    if (movieA.getFileName()) {
        movieDict->add("F", Object(objString, *movieA.getFileName()));
    }
    int width, height;
    movieA.getAspect(&width, &height);
    // A -1 in either means that the size is unknown, and generateMovieAppearance then draws no
    // poster.
    if (width != -1 && height != -1) {
        movieDict->add("Aspect", intArray(xref, {width, height}));
    }
    if (movieA.getRotationAngle() != 0) {
        movieDict->add("Rotate", Object(static_cast<int>(movieA.getRotationAngle())));
    }
    // A poster object wins over the flag; true alone asks the reader to take the poster from the
    // movie file.
    if (!movieA.getPoster().isNullObject()) {
        movieDict->add("Poster", movieA.getPoster().copy());
    } else if (movieA.getShowPoster()) {
        movieDict->add("Poster", Object(true));
    }
    annotObj.setDictEntry("Movie", Object(std::move(movieDict)));
    annotObj.setDictEntry("A", activationDict(xref, *movieA.getActivationParameters()));
}

void AnnotMovie::initialize(Dict *dict)
{
    if (const Object titleObj = dict->lookup("T"); titleObj.isString()) {
        title = titleObj.getString()->copy();
    }

    const Object movieDict = dict->lookup("Movie");
    if (!movieDict.isDictObject()) {
        error(errSyntaxError, -1, "Bad Annot Movie");
        ok = false;
        return;
    }
    const Object activation = dict->lookup("A");
    // /A may also be a boolean or absent; the movie is then made from its own dictionary alone.
    movie = activation.isDictObject() ? std::make_unique<Movie>(movieDict, activation)
                                      : std::make_unique<Movie>(movieDict);
    if (!movie->isOk()) {
        movie.reset();
        ok = false;
    }
}

// Called by draw with the lock held and movie not null. With an unknown size appearance stays
// null, so the next visible draw tries again.
void AnnotMovie::generateMovieAppearance()
{
    int width, height;
    movie->getAspect(&width, &height);
    if (width == -1 || height == -1) {
        return;
    }
    XRef *xref = doc->getXRef();

    // The poster in a form of its own size, centred on the origin, which the appearance moves back.
    std::string innerContent;
    // An image fills the unit square, so the matrix scales it to width by height.
    GooString::appendf(innerContent, "q\n{0:d} 0 0 {1:d} 0 0 cm\n/MImg Do\nQ\n", width, height);
    auto posterXObjects = std::make_unique<Dict>(xref);
    posterXObjects->add("MImg", movie->getPoster().copy());
    auto innerResources = std::make_unique<Dict>(xref);
    innerResources->add("XObject", Object(std::move(posterXObjects)));
    auto innerDict = std::make_unique<Dict>(xref);
    innerDict->add("Length", Object(static_cast<int>(innerContent.size())));
    innerDict->add("Subtype", Object::fromNameString("Form"));
    innerDict->add("Name", Object::fromNameString("FRM"));
    innerDict->add("BBox", realArray(xref, {0, 0, static_cast<double>(width), static_cast<double>(height)}));
    // Integer halves, the same ones the outer content adds back: a width of 321 gives -160 here
    // and 160 there, so the two shifts cancel for odd sizes too.
    innerDict->add("Matrix", intArray(xref, {1, 0, 0, 1, -(width / 2), -(height / 2)}));
    innerDict->add("Resources", Object(std::move(innerResources)));
    Object inner(std::make_unique<AutoFreeMemStream>(std::vector<char>(innerContent.begin(), innerContent.end()),
                                                     Object(std::move(innerDict))));

    std::string content;
    GooString::appendf(content, "q\n0 0 {0:d} {1:d} re W n\nq\n0 0 {0:d} {1:d} re W n\n", width, height);
    GooString::appendf(content, "1 0 0 1 {0:d} {1:d} cm\n/FRM Do\nQ\nQ\n", width / 2, height / 2);
    auto xObjects = std::make_unique<Dict>(xref);
    xObjects->add("FRM", std::move(inner));
    auto resources = std::make_unique<Dict>(xref);
    resources->add("XObject", Object(std::move(xObjects)));
    const double bbox[4] = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    appearance = createForm(content, bbox, false, std::move(resources));
}

void AnnotMovie::draw(Gfx *gfx, bool printing)
{
    // Held over both the test and the building of appearance, so that two threads cannot build it
    // at once.
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    if (appearance.isNullObject() && movie && movie->getShowPoster()) {
        generateMovieAppearance();
    }
    Object appearanceObj = appearance.fetch(gfx->getXRef());
    gfx->drawAnnot(&appearanceObj, nullptr, color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
}
