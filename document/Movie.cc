/*
 * Reads a movie dictionary, and optionally its activation dictionary, into plain fields for a
 * player to query. The constructors check the object's type and hand the dictionary to parseMovie,
 * which takes file name, size, rotation and poster; the two-argument form then has
 * MovieActivationSettings::parse read timing, rate, volume, repeat mode and floating window.
 * Fields start from defaults that an unusable entry leaves in place, but a missing file name makes
 * isOk false.
 */
#include "document/Movie.h"

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "document/DocumentFiles.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// An entry that is a plain integer or an array [units unitsPerSecond] of them; other forms (the 8-byte string
// of a 64-bit count among them) leave the values.
void readMovieTime(const Object &obj, long long *units, int *unitsPerSecond)
{
    // A plain integer sets only the units; the units per second keep their value, 0 by default for
    // the movie's own time base. The array [90 30] gives 90 units at 30 per second, which is three
    // seconds.
    if (obj.isInt()) {
        *units = obj.getInt();
    } else if (obj.isArray()) {
        const Array *a = obj.getArray();
        Object u = a->get(0);
        if (u.isInt()) {
            *units = u.getInt();
        }
        Object ups = a->get(1);
        if (ups.isInt()) {
            *unitsPerSecond = ups.getInt();
        }
    }
}

} // namespace

void MovieActivationSettings::parse(const Dict &dict)
{
    readMovieTime(dict.lookup("Start"), &startUnits, &startUnitsPerSecond);
    readMovieTime(dict.lookup("Duration"), &durationUnits, &durationUnitsPerSecond);

    Object obj = dict.lookup("Rate");
    if (obj.isNum()) {
        rate = obj.getNumber();
    }
    obj = dict.lookup("Volume");
    if (obj.isNum()) {
        // -1 to 1 maps onto 0 to 100; a volume far outside that must not overflow the int.
        volume = saturatingCast<int>((obj.getNumber() + 1.0) * 50.0);
    }
    obj = dict.lookup("ShowControls");
    if (obj.isBool()) {
        showControls = obj.getBool();
    }
    obj = dict.lookup("Synchronous");
    if (obj.isBool()) {
        synchronousPlay = obj.getBool();
    }
    obj = dict.lookup("Mode");
    if (obj.isName()) {
        static constexpr struct
        {
            const char *name;
            MovieRepeatMode mode;
        } modes[] = {{"Once", repeatModeOnce},
                     {"Open", repeatModeOpen},
                     {"Repeat", repeatModeRepeat},
                     {"Palindrome", repeatModePalindrome}};
        // A name outside the table leaves repeatMode as it was.
        for (const auto &m : modes) {
            if (obj.isNameEqual(m.name)) {
                repeatMode = m.mode;
            }
        }
    }
    obj = dict.lookup("FWScale");
    if (obj.isArray()) {
        // The array alone turns the floating window on; one with fewer than two elements keeps the
        // scale already held, 1 / 1 by default.
        floatingWindow = true;
        const Array *a = obj.getArray();
        if (a->getLength() >= 2) {
            Object num = a->get(0);
            if (num.isInt()) {
                znum = num.getInt();
            }
            Object den = a->get(1);
            if (den.isInt()) {
                zdenum = den.getInt();
            }
        }
    }
    obj = dict.lookup("FWPosition");
    if (obj.isArray() && obj.arrayGetLength() >= 2) {
        Object x = obj.getArrayItem(0);
        if (x.isNum()) {
            xPosition = x.getNumber();
        }
        Object y = obj.getArrayItem(1);
        if (y.isNum()) {
            yPosition = y.getNumber();
        }
    }
}

//------------------------------------------------------------------------

Movie::Movie(const Object &movieDict)
{
    if (movieDict.isDictObject()) {
        parseMovie(*movieDict.getDictPtr());
    } else {
        ok = false;
    }
}

// The delegated constructor has already parsed the movie and settled ok. An activation object that
// is not a dictionary leaves the default settings and does not change ok.
Movie::Movie(const Object &movieDict, const Object &activationDict) : Movie(movieDict)
{
    if (movieDict.isDictObject() && activationDict.isDictObject()) {
        mas.parse(*activationDict.getDictPtr());
    }
}

// The poster is duplicated through Object::copy(). A field added to the class must be added here
// too, or a copy gets that field's default initializer instead of the source's value.
Movie::Movie(const Movie &other)
    : ok(other.ok),
      rotationAngle(other.rotationAngle),
      width(other.width),
      height(other.height),
      poster(other.poster.copy()),
      showPoster(other.showPoster),
      fileName(other.fileName),
      mas(other.mas)
{
}

Movie::~Movie() = default;

std::unique_ptr<Movie> Movie::copy() const
{
    return std::make_unique<Movie>(*this);
}

void Movie::parseMovie(const Dict &movieDict)
{
    fileName.reset();
    rotationAngle = 0;
    width = -1;
    height = -1;
    showPoster = false;

    Object name = getFileSpecNameForPlatform(movieDict.lookup("F"));
    if (!name.isString()) {
        error(errSyntaxError, -1, "Invalid Movie");
        ok = false;
        return;
    }
    fileName = name.getString()->toStr();

    Object aspect = movieDict.lookup("Aspect");
    if (aspect.isArray() && aspect.arrayGetLength() >= 2) {
        // Rounded to the nearest pixel; saturated, since a size beyond the int is no size at all.
        Object w = aspect.getArrayItem(0);
        if (w.isNum()) {
            width = saturatingFloor<int>(w.getNumber() + 0.5);
        }
        Object h = aspect.getArrayItem(1);
        if (h.isNum()) {
            height = saturatingFloor<int>(h.getNumber() + 0.5);
        }
    }

    Object rotate = movieDict.lookup("Rotate");
    if (rotate.isInt()) {
        // The remainder keeps the sign of the dividend, so -90 stays -90 and becomes 270 by the
        // correction. The integer division then drops any excess over a quarter turn: 450 gives
        // 90, and so does 100.
        int r = rotate.getInt() % 360;
        if (r < 0) {
            r += 360;
        }
        rotationAngle = static_cast<std::uint16_t>(r / 90 * 90);
    }

    // Looked up without resolving, so a poster stored as a reference is kept as one. The boolean
    // true sets showPoster while poster stays null, so callers need to look at both.
    const Object &posterObj = movieDict.lookupNF("Poster");
    if (posterObj.isBool()) {
        showPoster = posterObj.getBool();
    } else if (posterObj.isRefObject() || posterObj.isStream()) {
        poster = posterObj.copy();
        showPoster = true;
    }
}

void Movie::getFloatingWindowSize(int *widthA, int *heightA) const
{
    // A zero denominator cannot be divided by, so the size is returned unscaled. Otherwise 320 by
    // 240 with znum 3 and zdenum 2 gives 480 by 360.
    if (mas.zdenum == 0) {
        *widthA = width;
        *heightA = height;
        return;
    }
    // Multiplied before dividing: 300 * 2 / 3 is exactly 200, 300 * (2 / 3.0) a little less.
    const double num = mas.znum;
    const double den = mas.zdenum;
    *widthA = saturatingCast<int>(width * num / den);
    *heightA = saturatingCast<int>(height * num / den);
}
