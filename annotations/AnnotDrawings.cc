/*
 * Looks up built-in icon and stamp drawings by name and wraps an icon's drawing in a form
 * appearance. A finder's result goes to createIconAppearance, which adds the annotation's colour
 * and opacity. An unknown icon name yields null and so an icon with no drawing, whereas an unknown
 * stamp name yields a default stamp.
 */
#include "annotations/AnnotDrawings.h"

#include <algorithm>
#include <iterator>

#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotMarkup.h"

namespace {

// Exact, case-sensitive search; the pointer returned points into the table itself, so nobody frees
// it.
template <typename Drawing, size_t N> const Drawing *findByName(const Drawing (&table)[N], std::string_view name)
{
    const auto *it = std::find_if(std::begin(table), std::end(table),
                                  [&](const Drawing &d) { return name == d.name; });
    return it != std::end(table) ? it : nullptr;
}

template <size_t N> const char *findIcon(const AnnotIconDrawing (&table)[N], std::string_view name)
{
    const AnnotIconDrawing *icon = findByName(table, name);
    return icon ? icon->content : nullptr;
}

} // namespace

const char *findNoteIconDrawing(std::string_view name)
{
    return findIcon(annotNoteIcons, name);
}

const char *findFileAttachmentIconDrawing(std::string_view name)
{
    return findIcon(annotFileAttachmentIcons, name);
}

const char *findSoundIconDrawing(std::string_view name)
{
    return findIcon(annotSoundIcons, name);
}

const AnnotStampDrawing &findStampDrawing(std::string_view name)
{
    if (const AnnotStampDrawing *stamp = findByName(annotStampDrawings, name)) {
        return *stamp;
    }
    // Dereferenced without a check: the stamp table must keep an entry named "Draft".
    return *findByName(annotStampDrawings, "Draft");
}

std::string iconAppearanceContent(const AnnotColor *color, const char *drawing)
{
    AnnotAppearanceBuilder appearBuilder;
    appearBuilder.append("q\n");
    // A missing or transparent colour is replaced by a white fill. The q and Q around the content
    // keep that fill from leaking out.
    if (color && color->getCount() > 0) {
        appearBuilder.writeColorOperator(color, true);
    } else {
        appearBuilder.append("1 1 1 rg\n");
    }
    if (drawing) {
        appearBuilder.append(drawing);
    }
    appearBuilder.append("Q\n");
    return appearBuilder.getBuffer();
}

Object createIconAppearance(const AnnotMarkup &annot, const char *drawing)
{
    // Icon drawings are laid out in a 24 by 24 box.
    static constexpr double bbox[4] = {0, 0, 24, 24};
    return annot.createAppearanceForm(iconAppearanceContent(annot.getColor(), drawing), bbox, Object(objNull),
                                      annot.getOpacity());
}
