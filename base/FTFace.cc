/*
 * Passes the call to FreeType and returns its error code.
 */
#include "base/FTFace.h"

FT_Error ft_new_face_from_file(FT_Library library, const char *path, FT_Long index, FT_Face *face)
{
    return FT_New_Face(library, path, index, face);
}
