#ifndef CORVANE_ANNOTATIONS_ANNOTMOVIE_H
#define CORVANE_ANNOTATIONS_ANNOTMOVIE_H

// A movie with its title and activation settings. Playing it is the caller's business; without an appearance
// of its own the annotation shows the movie's poster, when the movie has one and a known size.

#include <memory>

#include "annotations/Annot.h"
#include "document/Movie.h"

class AnnotMovie : public Annot
{
public:
    // A new movie annotation, added to the document, with /Movie and /A written from the movie so that the
    // annotation reads back as it was made (without them, reading it again would find no movie). The movie
    // itself is kept as given.
    AnnotMovie(PDFDoc *docA, const PDFRectangle &rect, const Movie &movieA);
    // Not valid ("Bad Annot Movie") when /Movie is not a dictionary or names no usable movie.
    AnnotMovie(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotMovie() override;

    void draw(Gfx *gfx, bool printing) override;

    // Null without /T.
    const GooString *getTitle() const { return title.get(); }
    // Null when the annotation is not valid.
    const Movie *getMovie() const { return movie.get(); }

private:
    void initialize(Dict *dict);
    void writeMovie(const Movie &movieA);
    void generateMovieAppearance();

    std::unique_ptr<GooString> title;
    std::unique_ptr<Movie> movie;
};

#endif
