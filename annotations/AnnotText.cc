/*
 * Keeps the open flag, icon name and state of a note and draws it as an icon of fixed size. The
 * constructors read the fields from the dictionary, and the setters change field and dictionary
 * together under the lock. A changed icon also invalidates the appearance, so that the next draw()
 * generates one with the new drawing. The state is only read, and it counts only when it fits the
 * state model of the note.
 */
#include "annotations/AnnotText.h"

#include <string_view>

#include "annotations/AnnotDrawings.h"
#include "objects/Dict.h"

namespace {

// Names are compared exactly, case included. A value that is not a string or not in the table
// gives stateUnknown.
AnnotText::NoteState parseState(const Object &stateObj)
{
    if (!stateObj.isString()) {
        return AnnotText::stateUnknown;
    }
    static constexpr struct
    {
        std::string_view name;
        AnnotText::NoteState state;
    } states[] = {
        {"Marked", AnnotText::stateMarked},         {"Unmarked", AnnotText::stateUnmarked},
        {"Accepted", AnnotText::stateAccepted},     {"Rejected", AnnotText::stateRejected},
        {"Cancelled", AnnotText::stateCancelled},   {"Completed", AnnotText::stateCompleted},
        {"None", AnnotText::stateNone},
    };
    const std::string_view text(*stateObj.getString());
    for (const auto &s : states) {
        if (text == s.name) {
            return s.state;
        }
    }
    return AnnotText::stateUnknown;
}

// A state of the other model, or none, falls back to the model's own default.
AnnotText::NoteState stateOfModel(const std::string_view model, AnnotText::NoteState state)
{
    if (model == "Marked") {
        if (state == AnnotText::stateUnknown) {
            return AnnotText::stateMarked;
        }
        // A state of the other model is not replaced by a default: "Accepted" under "Marked" gives
        // stateUnknown.
        return state == AnnotText::stateMarked || state == AnnotText::stateUnmarked ? state : AnnotText::stateUnknown;
    }
    if (model == "Review") {
        if (state == AnnotText::stateUnknown) {
            return AnnotText::stateNone;
        }
        return state == AnnotText::stateMarked || state == AnnotText::stateUnmarked ? AnnotText::stateUnknown : state;
    }
    return AnnotText::stateUnknown;
}

// The icon box the note is drawn in, whatever the size of its rectangle.
constexpr double iconSize = 24;

} // namespace

AnnotText::AnnotText(PDFDoc *docA, const PDFRectangle &rect) : AnnotMarkup(docA, rect)
{
    type = typeText;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Text"));
    initialize(annotObj.getDictPtr());
}

AnnotText::AnnotText(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeText;
    initialize(annotObj.getDictPtr());
}

AnnotText::~AnnotText() = default;

void AnnotText::initialize(Dict *dict)
{
    // A note keeps its size and orientation however the page is shown; /F itself is left as the file has it.
    flags |= flagNoZoom | flagNoRotate;

    const Object openObj = dict->lookup("Open");
    open = openObj.isBool() && openObj.getBool();

    const Object nameObj = dict->lookup("Name");
    icon = nameObj.isName() ? nameObj.getNameString() : "Note";

    // Stays unknown when /StateModel is not a string, even if /State holds a known name.
    state = stateUnknown;
    if (const Object model = dict->lookup("StateModel"); model.isString()) {
        state = stateOfModel(std::string_view(*model.getString()), parseState(dict->lookup("State")));
    }
}

void AnnotText::setOpen(bool openA)
{
    std::scoped_lock locker(mutex);
    open = openA;
    update("Open", Object(open));
}

void AnnotText::setIcon(const std::string &newIcon)
{
    std::scoped_lock locker(mutex);
    // Replaced before the comparison, so an empty name on a note whose icon is already "Note"
    // writes nothing, even when the dictionary has no /Name.
    const std::string name = newIcon.empty() ? std::string("Note") : newIcon;
    if (name == icon) {
        return;
    }
    icon = name;
    update("Name", Object::fromNameString(icon));
    invalidateAppearance();
}

void AnnotText::generateTextAppearance()
{
    const std::string content = iconAppearanceContent(color.get(), findNoteIconDrawing(icon));
    // The box hangs from the top-left corner: a rectangle from (100, 500) to (150, 560) gives a
    // box from (100, 536) to (124, 560).
    appearBBox = std::make_unique<AnnotAppearanceBounds>(
        PDFRectangle(rect->x1, rect->y2 - iconSize, rect->x1 + iconSize, rect->y2));
    double bbox[4];
    appearBBox->getBBoxRect(bbox);
    appearance = createAppearanceForm(content, bbox, Object(objNull), getOpacity());
}

void AnnotText::draw(Gfx *gfx, bool printing)
{
    if (!isVisible(printing)) {
        return;
    }
    std::scoped_lock locker(mutex);
    // An appearance that is already there is drawn as it is; the built-in icon is for a note
    // without one.
    if (appearance.isNullObject()) {
        generateTextAppearance();
    }
    drawOnAppearanceBounds(gfx);
}
