/*
 * Reads a free-text annotation from its dictionary, writes changes back to it and builds the
 * appearance that shows the text. Both constructors end in initialize(), which fills the members
 * from the dictionary. The setters take the mutex and change member and dictionary together; those
 * whose value affects the look also call invalidateAppearance(). draw() and getAppearanceResDict()
 * build the appearance under the same mutex when it is null.
 */
#include "annotations/AnnotFreeText.h"

#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotTextLayout.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "fonts/GfxFont.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// Gives null for anything but an array of at least four entries. Exactly six make a line with a
// knee; any other length uses the first four, so five entries give a plain line. An entry that is
// not a number counts as 0.
std::unique_ptr<AnnotCalloutLine> readCalloutLine(const Object &obj)
{
    if (!obj.isArray() || obj.arrayGetLength() < 4) {
        return nullptr;
    }
    double v[6] = {0, 0, 0, 0, 0, 0};
    const int n = obj.arrayGetLength() == 6 ? 6 : 4;
    for (int i = 0; i < n; ++i) {
        const Object item = obj.getArrayItem(i);
        v[i] = item.isNum() ? item.getNumber() : 0;
    }
    if (n == 6) {
        return std::make_unique<AnnotCalloutMultiLine>(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    return std::make_unique<AnnotCalloutLine>(v[0], v[1], v[2], v[3]);
}

const char *intentName(AnnotFreeText::AnnotFreeTextIntent intent)
{
    switch (intent) {
    case AnnotFreeText::intentFreeTextCallout:
        return "FreeTextCallout";
    case AnnotFreeText::intentFreeTextTypeWriter:
        return "FreeTextTypeWriter";
    default:
        return "FreeText";
    }
}

// The default appearance as drawn: a font name, a positive size and a colour always.
std::unique_ptr<DefaultAppearance> drawnAppearance(const std::string &appearanceString)
{
    auto da = std::make_unique<DefaultAppearance>(appearanceString);
    // The name must not be empty, since the font is looked up, or added to the resources, under
    // it.
    if (da->getFontName().empty()) {
        da->setFontName("AnnotDrawFont");
    }
    if (da->getFontPtSize() <= 0) {
        da->setFontPtSize(AnnotFreeText::undefinedFontPtSize);
    }
    if (!da->getFontColor()) {
        da->setFontColor(std::make_unique<AnnotColor>(0, 0, 0));
    }
    return da;
}

} // namespace

AnnotFreeText::AnnotFreeText(PDFDoc *docA, const PDFRectangle &rect) : AnnotMarkup(docA, rect)
{
    type = typeFreeText;
    annotObj.setDictEntry("Subtype", Object::fromNameString("FreeText"));
    // An empty DA is stored first so that initialize() finds a string and does not warn about a
    // bad appearance.
    annotObj.setDictEntry("DA", Object(objString, std::string()));
    initialize(annotObj.getDictPtr());
}

AnnotFreeText::AnnotFreeText(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeFreeText;
    initialize(annotObj.getDictPtr());
}

AnnotFreeText::~AnnotFreeText() = default;

void AnnotFreeText::initialize(Dict *dict)
{
    if (const Object da = dict->lookup("DA"); da.isString()) {
        appearanceString = *da.getString();
    } else {
        appearanceString.clear();
        error(errSyntaxWarning, -1, "Bad appearance for annotation");
    }
    const Object q = dict->lookup("Q");
    quadding = q.isInt() ? static_cast<VariableTextQuadding>(q.getInt()) : VariableTextQuadding::leftJustified;
    if (q.isInt() && (q.getInt() < 0 || q.getInt() > 2)) {
        // Values outside the three alignments are drawn left-aligned.
        quadding = VariableTextQuadding::leftJustified;
    }
    if (const Object ds = dict->lookup("DS"); ds.isString()) {
        styleString = std::make_unique<GooString>(*ds.getString());
    }
    calloutLine = readCalloutLine(dict->lookup("CL"));
    const Object it = dict->lookup("IT");
    intent = it.isNameEqual("FreeTextTypeWriter") ? intentFreeTextTypeWriter
             : it.isNameEqual("FreeTextCallout")  ? intentFreeTextCallout
                                                  : intentFreeText;
    initializeBorderStyle(dict);
    if (const Object be = dict->lookup("BE"); be.isDictObject()) {
        borderEffect = std::make_unique<AnnotBorderEffectInfo>(be.getDictPtr());
    }
    rectangle = parseRectangleDifferences(dict->lookup("RD"), *rect);
    // Only a single name is read here; any other kind of object means no line ending.
    const Object le = dict->lookup("LE");
    endStyle = le.isName() ? parseLineEndingStyle(le.getNameString()) : annotLineEndingNone;
}

void AnnotFreeText::setContents(std::unique_ptr<GooString> &&newContent)
{
    std::scoped_lock locker(mutex);
    Annot::setContents(std::move(newContent));
    invalidateAppearance();
}

void AnnotFreeText::setDefaultAppearance(const DefaultAppearance &da)
{
    std::scoped_lock locker(mutex);
    appearanceString = da.toAppearanceString();
    update("DA", Object(objString, appearanceString));
    invalidateAppearance();
}

void AnnotFreeText::setQuadding(VariableTextQuadding newQuadding)
{
    std::scoped_lock locker(mutex);
    quadding = newQuadding;
    update("Q", Object(static_cast<int>(newQuadding)));
    invalidateAppearance();
}

void AnnotFreeText::setStyleString(const GooString *newStyleString)
{
    std::scoped_lock locker(mutex);
    // Null stores an empty string and does not remove the entry. The appearance is kept, as
    // generateFreeTextAppearance() does not use the style string.
    styleString = std::make_unique<GooString>(newStyleString ? withByteOrderMark(*newStyleString) : GooString());
    update("DS", Object(objString, std::string(*styleString)));
}

void AnnotFreeText::setCalloutLine(std::unique_ptr<AnnotCalloutLine> &&line)
{
    std::scoped_lock locker(mutex);
    if (!line) {
        update("CL", Object(objNull));
    } else {
        auto array = std::make_unique<Array>(doc->getXRef());
        array->add(Object(line->getX1()));
        array->add(Object(line->getY1()));
        array->add(Object(line->getX2()));
        array->add(Object(line->getY2()));
        // The third point is written only for a line that has one, giving the six or four numbers
        // that readCalloutLine() tells apart.
        if (const auto *multi = dynamic_cast<const AnnotCalloutMultiLine *>(line.get())) {
            array->add(Object(multi->getX3()));
            array->add(Object(multi->getY3()));
        }
        update("CL", Object(std::move(array)));
    }
    calloutLine = std::move(line);
    invalidateAppearance();
}

void AnnotFreeText::setIntent(AnnotFreeTextIntent newIntent)
{
    std::scoped_lock locker(mutex);
    intent = newIntent;
    update("IT", Object::fromNameString(intentName(newIntent)));
}

std::unique_ptr<DefaultAppearance> AnnotFreeText::getDefaultAppearance() const
{
    // Parsed anew on each call, so changes to the result reach the annotation only through
    // setDefaultAppearance().
    return std::make_unique<DefaultAppearance>(appearanceString);
}

std::optional<std::string> AnnotFreeText::subsetFonts(const FontSubsetter *)
{
    return std::nullopt;
}

// Paints the border and background, clips, then sets the text in the DA's font. The caller must
// hold the mutex, as draw() and getAppearanceResDict() do.
void AnnotFreeText::generateFreeTextAppearance()
{
    const double opacity = getOpacity();
    AnnotAppearanceBuilder builder;
    builder.append("q\n");
    const AnnotBorder &drawnBorder = getDrawnBorder();
    const double bw = drawnBorder.getWidth();
    if (bw > 0) {
        builder.writeBorderStyle(&drawnBorder);
    }
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;

    const std::unique_ptr<DefaultAppearance> da = drawnAppearance(appearanceString);
    // A colour with no components means transparent, so it does not fill.
    const bool fill = color && color->getCount() > 0;
    if (bw != 0 || fill) {
        if (bw != 0) {
            // The text colour also colours the border.
            builder.writeColorOperator(da->getFontColor(), false);
        }
        // The path is inset by half the border so that the stroke stays within the box: for 100 x
        // 40 and a border of 2 it is "1.00 1.00 98.00 38.00 re". B fills and strokes the one path,
        // f only fills, S only strokes.
        builder.appendFormatted("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re\n", bw / 2, width - bw, height - bw);
        if (fill) {
            builder.writeColorOperator(color.get(), true);
            builder.append(bw != 0 ? "B\n" : "f\n");
        } else {
            builder.append("S\n");
        }
    }
    // The text is kept two border widths from the edge, here "4.00 4.00 92.00 32.00 re" for the
    // same box. It starts at the top left of this area, at (4, 36).
    builder.appendFormatted("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re W n\n", 2 * bw, width - 4 * bw, height - 4 * bw);

    XRef *xref = doc->getXRef();
    const std::string &fontName = da->getFontName();
    AnnotFormServices *services = getAnnotFormServices();
    Form *form = services ? services->getForm(doc) : nullptr;
    std::shared_ptr<GfxFont> font;
    Object resources;
    if (Object *dr = form ? services->getDefaultResourcesObject(form) : nullptr; dr && dr->isDictObject()) {
        const Object fonts = dr->getDictPtr()->lookup("Font");
        if (!fonts.isDictObject()) {
            error(errSyntaxWarning, -1, "Font subdictionary is not a dictionary");
        } else {
            Ref fontRef = Ref::INVALID();
            const Object fontDict = fonts.getDictPtr()->lookup(fontName, &fontRef);
            if (fontDict.isDictObject()) {
                font = GfxFont::makeFont(xref, fontName, fontRef, fontDict.getDictPtr());
                if (font) {
                    // The whole DR is copied, so the font name resolves in the appearance while
                    // the form's own dictionary is not shared with it. `resources` is set only
                    // once the font has been made.
                    resources = dr->deepCopy();
                }
            } else {
                error(errSyntaxWarning, -1, "Font dictionary is not a dictionary");
            }
        }
    }
    // Each way of missing the form's font ends here: no form, no DR, no such entry or a font that
    // cannot be made. Helvetica is then added under the DA's name, so the text operators need no
    // change.
    if (!font) {
        auto dict = std::make_unique<Dict>(xref);
        font = addStandardFontResource(xref, dict.get(), fontName.c_str(), "Helvetica");
        resources = Object(std::move(dict));
    }

    builder.writeColorOperator(da->getFontColor(), true);
    builder.appendFormatted("BT 1 0 0 1 {0:.2f} {1:.2f} Tm\n", 2 * bw, height - 2 * bw);
    if (font) {
        const MultiLineText text =
            appendMultiLineText(contents, form, *font, fontName, quadding, width - 4 * bw, da->getFontPtSize(), 0);
        builder.append(text.text.c_str());
    }
    builder.append("ET Q\n");

    const double bbox[4] = {0, 0, width, height};
    Object newAppearance;
    if (updated && opacity != 1) {
        // This one is written into the document, where the transparency group it paints must be an object of its
        // own: a stream inside the resources dictionary would make the file unreadable there.
        const Ref group = xref->addIndirectObject(createForm(builder.getBuffer(), bbox, true, std::move(resources)));
        // The outer form only sets the opacity and paints the group, so border, fill and text fade
        // as one.
        newAppearance = createForm("/GS0 gs\n/Fm0 Do", bbox, false,
                                   createResourcesDict("Fm0", Object(group), "GS0", opacity, nullptr));
    } else {
        newAppearance = createAppearanceForm(builder.getBuffer(), bbox, std::move(resources), opacity);
    }
    // After a change the appearance goes into the document; otherwise it is kept in this object
    // alone, so merely drawing does not alter the file.
    if (updated) {
        setNewAppearance(std::move(newAppearance));
    } else {
        appearance = std::move(newAppearance);
    }
}

void AnnotFreeText::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    if (appearance.isNullObject()) {
        generateFreeTextAppearance();
    }
    drawOnAppearanceBounds(gfx);
}

Object AnnotFreeText::getAppearanceResDict()
{
    std::scoped_lock locker(mutex);
    // The base class reads the resources of the appearance, so one has to exist first.
    if (appearance.isNullObject()) {
        generateFreeTextAppearance();
    }
    return Annot::getAppearanceResDict();
}
