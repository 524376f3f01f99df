#ifndef CORVANE_DOCUMENT_MOVIE_H
#define CORVANE_DOCUMENT_MOVIE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "objects/Object.h"

class Dict;

// How a movie is played: the activation dictionary of a movie annotation.
struct MovieActivationSettings
{
    enum MovieRepeatMode
    {
        repeatModeOnce,
        repeatModeOpen,
        repeatModeRepeat,
        repeatModePalindrome
    };

    // Reads the entries that are present over the values already held.
    void parse(const Dict &dict);

    // Start and duration as units and units per second; 0 units per second is the movie's own time base.
    long long startUnits = 0;
    int startUnitsPerSecond = 0;
    long long durationUnits = 0;
    int durationUnitsPerSecond = 0;
    double rate = 1.0;
    int volume = 100; // 0 to 100 for volumes within the PDF range -1 to 1
    bool showControls = false;
    bool synchronousPlay = false;
    MovieRepeatMode repeatMode = repeatModeOnce;
    bool floatingWindow = false;
    double xPosition = 0.5;
    double yPosition = 0.5;
    int znum = 1; // the floating window's scale, znum / zdenum
    int zdenum = 1;
};

// The movie dictionary of a movie annotation with its activation settings.
class Movie
{
public:
    explicit Movie(const Object &movieDict);
    Movie(const Object &movieDict, const Object &activationDict);
    Movie(const Movie &other);
    Movie &operator=(const Movie &) = delete;
    ~Movie();

    std::unique_ptr<Movie> copy() const;

    // False when the dictionary was not one or named no usable movie file.
    bool isOk() const { return ok; }
    const std::optional<std::string> &getFileName() const { return fileName; }
    // Degrees, a multiple of 90 from 0 to 270.
    unsigned short getRotationAngle() const { return rotationAngle; }
    // -1 when Aspect does not give it.
    void getAspect(int *widthA, int *heightA) const
    {
        *widthA = width;
        *heightA = height;
    }
    // A reference or a stream; null when the entry is absent or a boolean.
    const Object &getPoster() const { return poster; }
    bool getShowPoster() const { return showPoster; }
    const MovieActivationSettings *getActivationParameters() const { return &mas; }
    // The size times the floating window's scale; the size itself when the scale has no denominator.
    void getFloatingWindowSize(int *widthA, int *heightA) const;

private:
    void parseMovie(const Dict &movieDict);

    bool ok = true;
    std::uint16_t rotationAngle = 0;
    int width = -1;
    int height = -1;
    Object poster = Object(objNull);
    bool showPoster = false;
    std::optional<std::string> fileName;
    MovieActivationSettings mas;
};

#endif
