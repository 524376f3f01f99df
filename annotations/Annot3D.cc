/*
 * Adds the activation settings of 3D artwork to the base annotation. The base constructor reads
 * the shared entries first, then the local initialize looks for the activation dictionary and, if
 * there is one, turns its names into enum values through lookup tables.
 */
#include "annotations/Annot3D.h"

#include <string_view>

#include "objects/Dict.h"

namespace {

// The value of the name of `obj` among `names` (which start at value 1); 0 for any other value.
template <size_t N> int nameValue(const Object &obj, const std::string_view (&names)[N])
{
    if (!obj.isName()) {
        return 0;
    }
    for (size_t i = 0; i < N; ++i) {
        if (obj.getNameString() == names[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

} // namespace

// Table order must follow the enums, as a value is the position plus one: "PV" is second and gives
// 2, aTriggerPageVisible. "I" is 1 for aState but 2 for dState, hence separate tables.
Annot3D::Activation::Activation(Dict *dict)
{
    static constexpr std::string_view aTriggers[] = {"PO", "PV", "XA"};
    static constexpr std::string_view aStates[] = {"I", "L"};
    static constexpr std::string_view dTriggers[] = {"PC", "PI", "XD"};
    static constexpr std::string_view dStates[] = {"U", "I", "L"};
    aTrigger = static_cast<ActivationATrigger>(nameValue(dict->lookup("A"), aTriggers));
    aState = static_cast<ActivationAState>(nameValue(dict->lookup("AIS"), aStates));
    dTrigger = static_cast<ActivationDTrigger>(nameValue(dict->lookup("D"), dTriggers));
    dState = static_cast<ActivationDState>(nameValue(dict->lookup("DIS"), dStates));
    const Object toolbar = dict->lookup("TB");
    displayToolbar = !toolbar.isBool() || toolbar.getBool();
    const Object navigation = dict->lookup("NP");
    displayNavigation = navigation.isBool() && navigation.getBool();
}

Annot3D::Annot3D(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : Annot(docA, std::move(dictObject), refObj)
{
    type = type3D;
    // Uses annotObj because dictObject has been moved into it.
    initialize(annotObj.getDictPtr());
}

Annot3D::~Annot3D() = default;

void Annot3D::initialize(Dict *dict)
{
    if (const Object activationObj = dict->lookup("3DA"); activationObj.isDictObject()) {
        activation = std::make_unique<Activation>(activationObj.getDictPtr());
    }
}
