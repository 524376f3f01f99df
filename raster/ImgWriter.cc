/*
 * Holds the interface's only out-of-line definition, the destructor that derived writers'
 * destructors run last.
 */
#include "raster/ImgWriter.h"

ImgWriter::~ImgWriter() = default;
