#ifndef CORVANE_BASE_FTFACE_H
#define CORVANE_BASE_FTFACE_H

#include <ft2build.h>
#include FT_FREETYPE_H

// The one way the library opens a font file by name, so file access stays in one place.
FT_Error ft_new_face_from_file(FT_Library library, const char *path, FT_Long index, FT_Face *face);

#endif
