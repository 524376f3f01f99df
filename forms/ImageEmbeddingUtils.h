#ifndef CORVANE_FORMS_IMAGEEMBEDDINGUTILS_H
#define CORVANE_FORMS_IMAGEEMBEDDINGUTILS_H

// PNG and JPEG files as image XObjects of a document, for the images of visible signatures. PNG files are decoded
// into samples (alpha becoming a soft mask); JPEG files are stored as they are, under DCTDecode.

#include <memory>
#include <string>
#include <vector>

#include "objects/Object.h"

class GooFile;
class XRef;

namespace ImageEmbeddingUtils {

class ImageEmbedder
{
public:
    virtual ~ImageEmbedder();
    // Adds the image to the table; the invalid reference on failure. Once per embedder.
    virtual Ref embedImage(XRef *xref) = 0;

protected:
    ImageEmbedder() = default;
};

// The image object made from the file, or the invalid reference with the reason reported.
Ref embed(XRef *xref, const std::string &imagePath);
Ref embed(XRef *xref, const GooFile &imageFile);

} // namespace ImageEmbeddingUtils

#endif
