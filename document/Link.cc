/*
 * Turns destination and action objects of a document into LinkDest and LinkAction objects.
 * parseAction picks a subclass by the S name, and the subclass constructor reads its entries from
 * the dictionary. Constructors report bad input and leave default values behind, so isValid()
 * decides afterwards whether parseAction or parseDest returns the action or null. Once an action
 * is accepted, parseNextActions calls parseAction again for the chained ones, sharing one set of
 * object numbers and a depth count that together end loops and long chains. The helpers in the
 * unnamed namespace hold the reading rules that several action types share.
 */
#include "document/Link.h"

#include <climits>
#include <cstring>

#include "base/Error.h"
#include "document/DocumentFiles.h"
#include "document/Rendition.h"
#include "document/Sound.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

namespace {

// A Next chain deeper than this is cut off: real documents chain a handful of actions, and every level is a
// frame of the recursive parse.
constexpr int maxNextActionDepth = 50;

// The object must already be known to be a string; callers test isString() first.
std::string stringBytes(const Object &obj)
{
    return obj.getString()->toStr();
}

// The returned pointer belongs to baseURI or to a literal, so it may be used only while the
// optional lives and is unchanged.
const char *baseURIForMessage(const std::optional<std::string> &baseURI)
{
    return baseURI ? baseURI->c_str() : "NULL";
}

// A named destination (a string or a name) or an explicit one (an array); `dest` is kept only when valid.
void readDestination(const Object &destObj, std::unique_ptr<LinkDest> *dest, std::unique_ptr<GooString> *namedDest)
{
    // At most one of the two outputs is set. When the type is wrong or the array does not parse,
    // both stay null, which is how the isValid() of LinkGoTo and LinkGoToR sees the failure.
    if (destObj.isName()) {
        *namedDest = std::make_unique<GooString>(destObj.getNameString());
    } else if (destObj.isString()) {
        *namedDest = destObj.getString()->copy();
    } else if (destObj.isArray()) {
        auto parsed = std::make_unique<LinkDest>(*destObj.getArray());
        if (parsed->isOk()) {
            *dest = std::move(parsed);
        }
    } else {
        error(errSyntaxWarning, -1, "Illegal annotation destination");
    }
}

// Null when no string name comes out of the file specification; LinkGoToR and LinkLaunch are then
// invalid.
std::unique_ptr<GooString> platformFileName(const Object &fileSpec)
{
    Object name = getFileSpecNameForPlatform(fileSpec);
    return name.isString() ? name.getString()->copy() : nullptr;
}

// The script of a JS entry: a string's bytes or a stream's decoded contents.
bool readScript(const Object &jsObj, std::string *js)
{
    // Returns false for any other type and leaves *js as it was, so a caller can tell a missing
    // script from an empty one.
    if (jsObj.isString()) {
        *js = stringBytes(jsObj);
        return true;
    }
    if (jsObj.isStream()) {
        js->clear();
        jsObj.getStream()->readAllIntoString(js);
        jsObj.getStream()->close();
        return true;
    }
    return false;
}

// One string per element of a Fields array: field names as they are, fields given by reference as "N G R".
std::vector<std::string> readFieldList(const Dict &dict, const char *unexpectedTypeMessage)
{
    // A missing Fields entry, or one that is not an array, gives an empty list without a message.
    // For example [(a) 12 0 R 5] gives "a", "12 0 R" and "", with a message for the last.
    std::vector<std::string> fields;
    Object fieldsObj = dict.lookup("Fields");
    if (!fieldsObj.isArray()) {
        return fields;
    }
    const Array *a = fieldsObj.getArray();
    fields.reserve(a->getLength());
    for (int i = 0; i < a->getLength(); ++i) {
        // The element is taken unresolved, because a resolved one would no longer show the object
        // and generation numbers that the "N G R" form is built from.
        const Object &field = a->getNF(i);
        if (field.isString()) {
            fields.push_back(stringBytes(field));
        } else if (field.isName()) {
            fields.push_back(field.getNameString());
        } else if (field.isRefObject()) {
            const Ref ref = field.getRefValue();
            fields.push_back(std::to_string(ref.num) + " " + std::to_string(ref.gen) + " R");
        } else {
            error(errSyntaxWarning, -1, unexpectedTypeMessage);
            // The empty placeholder keeps the positions in the result equal to those in the Fields
            // array.
            fields.emplace_back();
        }
    }
    return fields;
}

} // namespace

//------------------------------------------------------------------------
// LinkDest
//------------------------------------------------------------------------

LinkDest::LinkDest(const Array &a)
{
    // The page and the kind name are both required. Each early return leaves ok at its initial
    // false, so isOk() rejects the destination.
    if (a.getLength() < 2) {
        error(errSyntaxWarning, -1, "Annotation destination array is too short");
        return;
    }
    // Fetched unresolved, since a page reference has to be recognised as a reference and kept as
    // one.
    const Object &page = a.getNF(0);
    if (page.isInt()) {
        // A 0-based page index, as other documents' destinations hold; the largest int saturates instead of
        // overflowing.
        const int index = page.getInt();
        pageNum = index == INT_MAX ? INT_MAX : index + 1;
        pageIsRef = false;
    } else if (page.isRefObject()) {
        pageRef = page.getRefValue();
        pageIsRef = true;
    } else {
        error(errSyntaxWarning, -1, "Bad annotation destination");
        return;
    }
    Object kindName = a.get(1);
    // ok is set last and only here, so it is true only when both the page and the view were
    // accepted.
    ok = parseKind(a, kindName);
}

// For null the value keeps what it held and only the flag is cleared; on failure neither output is
// touched. The element is resolved first, so a reference to a number is accepted as a number.
bool LinkDest::readPosition(const Array &a, int i, double *value, bool *change)
{
    Object obj = a.get(i);
    if (obj.isNum()) {
        *value = obj.getNumber();
        *change = true;
        return true;
    }
    if (obj.isNullObject()) {
        *change = false;
        return true;
    }
    error(errSyntaxWarning, -1, "Bad annotation destination position");
    return false;
}

// Matches the kind name against a table, then reads the coordinates that kind takes from element 2
// on. Returning false makes the whole destination unusable, while setting kind to destFit and
// returning true keeps the link with a plainer view.
bool LinkDest::parseKind(const Array &a, const Object &kindName)
{
    const int n = a.getLength();
    static constexpr struct
    {
        const char *name;
        LinkDestKind kind;
    } kinds[] = {{"XYZ", destXYZ},   {"Fit", destFit},   {"FitH", destFitH},   {"FitV", destFitV},
                 {"FitR", destFitR}, {"FitB", destFitB}, {"FitBH", destFitBH}, {"FitBV", destFitBV}};
    // kind starts as destXYZ, a real kind, so it cannot show by itself that no name matched; this
    // flag does.
    bool known = false;
    if (kindName.isName()) {
        for (const auto &k : kinds) {
            if (kindName.isNameEqual(k.name)) {
                kind = k.kind;
                known = true;
                break;
            }
        }
    }
    if (!known) {
        error(errSyntaxWarning, -1, "Unknown annotation destination type");
        return false;
    }

    switch (kind) {
    case destXYZ:
        // Trailing elements may be left out: each is read only when the array reaches it, and
        // otherwise its change flag stays false. [page /XYZ 10 700] has n = 4, so left becomes 10,
        // top becomes 700 and the zoom is kept. An element that is neither a number nor null
        // rejects the destination here, unlike in the other kinds.
        if (n > 2 && !readPosition(a, 2, &left, &changeLeft)) {
            return false;
        }
        if (n > 3 && !readPosition(a, 3, &top, &changeTop)) {
            return false;
        }
        if (n > 4) {
            if (!readPosition(a, 4, &zoom, &changeZoom)) {
                return false;
            }
            // A zoom of 0 keeps the viewer's zoom, as null does.
            if (zoom == 0) {
                changeZoom = false;
            }
        }
        return true;
    case destFit:
    case destFitB:
        return true;
    case destFitH:
    case destFitBH:
    case destFitV:
    case destFitBV: {
        // The horizontal kinds take a top coordinate and the vertical ones a left coordinate, both
        // from element 2.
        const bool horizontal = kind == destFitH || kind == destFitBH;
        if (n <= 2) {
            // FitH alone is accepted without its coordinate, and the current top is then kept; the
            // other three kinds are rejected when it is missing.
            if (kind == destFitH) {
                changeTop = false;
                return true;
            }
            error(errSyntaxWarning, -1, "Annotation destination array is too short");
            return false;
        }
        // A coordinate that cannot be read still leaves a usable view: the whole page.
        if (!readPosition(a, 2, horizontal ? &top : &left, horizontal ? &changeTop : &changeLeft)) {
            kind = destFit;
        }
        return true;
    }
    case destFitR: {
        // The last coordinate is element 5, so at least six elements are needed.
        if (n <= 5) {
            error(errSyntaxWarning, -1, "Annotation destination array is too short");
            return false;
        }
        // The order must follow the array: elements 2 to 5 are left, bottom, right and top.
        double *coords[] = {&left, &bottom, &right, &top};
        for (int i = 0; i < 4; ++i) {
            Object obj = a.get(2 + i);
            if (obj.isNum()) {
                *coords[i] = obj.getNumber();
            } else {
                error(errSyntaxWarning, -1, "Bad annotation destination position");
                // The loop goes on, so each further bad element is reported too. Coordinates
                // already stored stay set, but the kind no longer uses them.
                kind = destFit;
            }
        }
        return true;
    }
    }
    return false;
}

//------------------------------------------------------------------------
// LinkAction
//------------------------------------------------------------------------

LinkAction::LinkAction() = default;

LinkAction::~LinkAction() = default;

// Goes through the same LinkGoTo constructor as a GoTo action, but there is no dictionary here and
// so no Next chain.
std::unique_ptr<LinkAction> LinkAction::parseDest(const Object &obj)
{
    auto action = std::make_unique<LinkGoTo>(obj);
    if (!action->isValid()) {
        return nullptr;
    }
    return action;
}

std::unique_ptr<LinkAction> LinkAction::parseAction(const Object &obj, const std::optional<std::string> &baseURI)
{
    // One set serves the whole tree below this action. The action's own object number is not known
    // here and so is not in it; a chain that leads back to this action is cut when it reaches an
    // already recorded Next action again.
    std::set<int> seenNextActions;
    return parseAction(obj, baseURI, &seenNextActions, 0);
}

std::unique_ptr<LinkAction> LinkAction::parseAction(const Object &obj, const std::optional<std::string> &baseURI,
                                                    std::set<int> *seenNextActions, int depth)
{
    // This check is what lets the constructors that are given the whole object use getDictPtr()
    // without testing it.
    if (!obj.isDictObject()) {
        error(errSyntaxWarning, -1, "parseAction: Bad annotation action for URI '{0:s}'",
              baseURIForMessage(baseURI));
        return nullptr;
    }
    const Dict &dict = *obj.getDictPtr();
    Object s = dict.lookup("S");
    if (!s.isName()) {
        error(errSyntaxWarning, -1, "parseAction: Unknown annotation action object: URI = '{0:s}'",
              baseURIForMessage(baseURI));
        return nullptr;
    }

    // The S name is compared exactly, including case. Some constructors get single entries and
    // others the whole dictionary, depending on how many entries they read.
    std::unique_ptr<LinkAction> action;
    const std::string &name = s.getNameString();
    if (name == "URI") {
        action = std::make_unique<LinkURI>(dict.lookup("URI"), baseURI);
    } else if (name == "GoTo") {
        action = std::make_unique<LinkGoTo>(dict.lookup("D"));
    } else if (name == "GoToR") {
        action = std::make_unique<LinkGoToR>(dict.lookup("F"), dict.lookup("D"));
    } else if (name == "Named") {
        action = std::make_unique<LinkNamed>(dict.lookup("N"));
    } else if (name == "Launch") {
        action = std::make_unique<LinkLaunch>(obj);
    } else if (name == "Movie") {
        action = std::make_unique<LinkMovie>(obj);
    } else if (name == "Rendition") {
        action = std::make_unique<LinkRendition>(obj);
    } else if (name == "Sound") {
        action = std::make_unique<LinkSound>(obj);
    } else if (name == "JavaScript") {
        action = std::make_unique<LinkJavaScript>(dict.lookup("JS"));
    } else if (name == "SetOCGState") {
        action = std::make_unique<LinkOCGState>(obj);
    } else if (name == "Hide") {
        action = std::make_unique<LinkHide>(obj);
    } else if (name == "ResetForm") {
        action = std::make_unique<LinkResetForm>(obj);
    } else if (name == "SubmitForm") {
        action = std::make_unique<LinkSubmitForm>(obj);
    } else {
        // The name is copied because the constructor takes an rvalue and s still owns the
        // original. An unknown action counts as valid, so the actions chained to it are still
        // parsed.
        action = std::make_unique<LinkUnknown>(std::string(name));
    }

    // Checked before Next is read, so an invalid action also drops everything chained to it and
    // adds nothing to seenNextActions.
    if (!action->isValid()) {
        return nullptr;
    }
    // The top action has depth 0, so actions down to depth 50 are created, and the one at depth 50
    // is returned without its Next entry being read.
    if (depth >= maxNextActionDepth) {
        error(errSyntaxWarning, -1, "parseAction: Next action chain too deep, stopping.");
        return action;
    }
    // The result is ignored on purpose of keeping the action: a cut-off chain costs the chained
    // actions, not this one.
    action->parseNextActions(dict, seenNextActions, depth);
    return action;
}

bool LinkAction::parseNextActions(const Dict &dict, std::set<int> *seenNextActions, int depth)
{
    Object next = dict.lookup("Next");
    if (next.isDictObject()) {
        // The resolved object has lost its number, so the entry is fetched a second time
        // unresolved. A loop has to pass through a reference somewhere, which is why direct
        // dictionaries need no record.
        const Object &nextRef = dict.lookupNF("Next");
        // insert().second is false when the number was already there. Numbers are not removed on
        // the way back up, so an action shared by two branches is stopped at its second use as
        // well.
        if (nextRef.isRefObject() && !seenNextActions->insert(nextRef.getRefNumber()).second) {
            error(errSyntaxWarning, -1, "parseAction: Circular next actions detected.");
            return false;
        }
        // Without a base URI, a relative URI in a chained action stays as written. The result is
        // stored even when it is null, so users of nextActions() must test each entry.
        nextActionList.push_back(parseAction(next, std::nullopt, seenNextActions, depth + 1));
        return true;
    }
    // A missing Next entry, or one of another type, means no chained actions and is not reported.
    if (!next.isArray()) {
        return true;
    }
    const Array *a = next.getArray();
    nextActionList.reserve(a->getLength());
    for (int i = 0; i < a->getLength(); ++i) {
        Object element = a->get(i);
        if (!element.isDictObject()) {
            error(errSyntaxWarning, -1, "parseAction: Next array does not contain only dicts");
            // A skipped element leaves no null behind, so positions in nextActionList can differ
            // from those in the Next array.
            continue;
        }
        const Object &elementRef = a->getNF(i);
        if (elementRef.isRefObject() && !seenNextActions->insert(elementRef.getRefNumber()).second) {
            error(errSyntaxWarning, -1, "parseAction: Circular next actions detected in array.");
            // One repeated reference discards the whole list, including the elements before it
            // that were parsed successfully.
            nextActionList.clear();
            return false;
        }
        nextActionList.push_back(parseAction(element, std::nullopt, seenNextActions, depth + 1));
    }
    return true;
}

//------------------------------------------------------------------------
// The actions
//------------------------------------------------------------------------

LinkGoTo::LinkGoTo(const Object &destObj)
{
    readDestination(destObj, &dest, &namedDest);
}

LinkGoTo::~LinkGoTo() = default;

LinkGoToR::LinkGoToR(const Object &fileSpecObj, const Object &destObj)
{
    fileName = platformFileName(fileSpecObj);
    readDestination(destObj, &dest, &namedDest);
}

LinkGoToR::~LinkGoToR() = default;

LinkLaunch::LinkLaunch(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    Object file = dict.lookup("F");
    // A non-null F entry decides the matter even if no name can be read from it: the Unix
    // dictionary is then not consulted and params stays null.
    if (!file.isNullObject()) {
        fileName = platformFileName(file);
        return;
    }
    Object unixObj = dict.lookup("Unix");
    if (!unixObj.isDictObject()) {
        error(errSyntaxWarning, -1, "Bad launch-type link action");
        return;
    }
    const Dict *unixDict = unixObj.getDictPtr();
    fileName = platformFileName(unixDict->lookup("F"));
    Object paramsObj = unixDict->lookup("P");
    if (paramsObj.isString()) {
        params = paramsObj.getString()->copy();
    }
}

LinkLaunch::~LinkLaunch() = default;

LinkURI::LinkURI(const Object &uriObj, const std::optional<std::string> &baseURI)
{
    if (!uriObj.isString()) {
        error(errSyntaxWarning, -1, "Illegal URI-type link");
        return;
    }
    // Any string makes the action valid, even an empty one.
    hasURIFlag = true;
    const std::string &s = uriObj.getString()->toStr();
    // A ':' before any '/' marks a scheme: the URI is absolute. The scan ends at a zero byte.
    const size_t firstSeparator = std::strcspn(s.c_str(), "/:");
    // strcspn gives the length when it finds neither character, and the size check keeps that case
    // out. "mailto:x" stops at the ':' at index 6 and is absolute; "a/b:c" stops at the '/' at
    // index 1 and is not.
    if (firstSeparator < s.size() && s[firstSeparator] == ':') {
        uri = s;
    } else if (s.size() >= 4 && s.compare(0, 4, "www.") == 0) {
        uri = "http://" + s;
    } else if (baseURI) {
        uri = *baseURI;
        // Exactly one slash is wanted at the joint: base "dir" with "/p" or "p" gives "dir/p"
        // either way. After a '?' none is added, so that the text continues the query.
        if (!uri.empty() && uri.back() != '/' && uri.back() != '?') {
            uri += '/';
        }
        if (!s.empty() && s[0] == '/') {
            uri.append(s, 1, std::string::npos);
        } else {
            uri += s;
        }
    } else {
        uri = s;
    }
}

LinkURI::~LinkURI() = default;

LinkNamed::LinkNamed(const Object &nameObj)
{
    if (nameObj.isName()) {
        name = nameObj.getNameString();
        hasNameFlag = true;
    }
}

LinkNamed::~LinkNamed() = default;

LinkMovie::LinkMovie(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    // The annotation is identified by its reference, so the entry must not be resolved. Anything
    // but a reference leaves annotRef invalid.
    const Object &annotation = dict.lookupNF("Annotation");
    if (annotation.isRefObject()) {
        annotRef = annotation.getRefValue();
    }
    Object title = dict.lookup("T");
    if (title.isString()) {
        annotTitle = stringBytes(title);
        hasAnnotTitleFlag = true;
    }
    // With neither key isValid() is false, and parseAction returns null after this message.
    if (!hasAnnotTitleFlag && !hasAnnotRef()) {
        error(errSyntaxError, -1, "Movie action is missing both the Annot and T keys");
    }
    Object op = dict.lookup("Operation");
    if (op.isName()) {
        static constexpr struct
        {
            const char *name;
            OperationType operation;
        } operations[] = {{"Play", operationTypePlay},
                          {"Pause", operationTypePause},
                          {"Resume", operationTypeResume},
                          {"Stop", operationTypeStop}};
        for (const auto &o : operations) {
            if (op.isNameEqual(o.name)) {
                operation = o.operation;
            }
        }
    }
}

LinkMovie::~LinkMovie() = default;

LinkRendition::LinkRendition(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    // The script is read before OP because the checks below depend on whether js is empty. An
    // empty script counts as none.
    Object jsObj = dict.lookup("JS");
    if (!jsObj.isNullObject() && !readScript(jsObj, &js)) {
        error(errSyntaxWarning, -1, "Invalid Rendition Action: JS not string or stream");
    }

    Object opObj = dict.lookup("OP");
    if (!opObj.isInt()) {
        if (js.empty()) {
            error(errSyntaxWarning, -1, "Invalid Rendition action: no OP or JS field defined");
        }
        // Without an integer OP the R and AN entries are not read, and the action carries at most
        // its script.
        return;
    }
    const int op = opObj.getInt();
    opCode = op;
    // With a script present, an OP outside 0 to 4 is not reported as unrecognized, and R and AN
    // are still read. OP 7 with a script, for example, keeps opCode 7 while operation stays
    // NoRendition.
    if ((op >= 0 && op <= 4) || !js.empty()) {
        Object renditionObj = dict.lookup("R");
        if (renditionObj.isDictObject()) {
            // R is missed only for operations 0 and 4, the two that start playing; the others can
            // go without it.
            media = std::make_unique<MediaRendition>(*renditionObj.getDictPtr());
        } else if (op == 0 || op == 4) {
            error(errSyntaxWarning, -1, "Invalid Rendition Action: no R field with op = {0:d}", op);
        }
        const Object &annotation = dict.lookupNF("AN");
        if (annotation.isRefObject()) {
            screenRef = annotation.getRefValue();
        } else {
            error(errSyntaxWarning, -1, "Invalid Rendition Action: no AN field with op = {0:d}", op);
        }
    } else {
        error(errSyntaxWarning, -1, "Invalid Rendition Action: unrecognized operation valued: {0:d}", op);
    }
    switch (op) {
    // Both codes become PlayRendition; code that has to tell them apart must use
    // getOperationCode().
    case 0:
    case 4:
        operation = PlayRendition;
        break;
    case 1:
        operation = StopRendition;
        break;
    case 2:
        operation = PauseRendition;
        break;
    case 3:
        operation = ResumeRendition;
        break;
    default:
        break;
    }
}

// Defined here because the header only declares MediaRendition, and destroying the unique_ptr
// needs the complete type.
LinkRendition::~LinkRendition() = default;

LinkSound::LinkSound(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    // Each entry that is missing or of the wrong type leaves the default from the class in place:
    // volume 1.0 and the three flags false.
    Object obj = dict.lookup("Volume");
    if (obj.isNum()) {
        volume = obj.getNumber();
    }
    obj = dict.lookup("Synchronous");
    if (obj.isBool()) {
        sync = obj.getBool();
    }
    obj = dict.lookup("Repeat");
    if (obj.isBool()) {
        repeat = obj.getBool();
    }
    obj = dict.lookup("Mix");
    if (obj.isBool()) {
        mix = obj.getBool();
    }
    // The action is valid only if this gives a sound; the entries above do not affect that.
    sound = Sound::parseSound(dict.lookup("Sound"));
}

// As for LinkRendition, the destructor needs the complete Sound type.
LinkSound::~LinkSound() = default;

LinkJavaScript::LinkJavaScript(const Object &jsObj)
{
    isValidFlag = readScript(jsObj, &js);
}

LinkJavaScript::~LinkJavaScript() = default;

// The result has the form parseAction expects of a JavaScript action, with the script as a string
// and not as a stream.
Object LinkJavaScript::buildActionDict(XRef *xref, const std::string &js)
{
    auto dict = std::make_unique<Dict>(xref);
    dict->add("S", Object(objName, "JavaScript"));
    dict->add("JS", Object(objString, js));
    return Object(std::move(dict));
}

LinkOCGState::LinkOCGState(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    Object stateObj = dict.lookup("State");
    if (!stateObj.isArray()) {
        error(errSyntaxWarning, -1, "Invalid OCGState action");
        // The flag starts out true in this class, so each failure has to clear it. The loop below
        // still runs to its end after a failure, reporting further bad items, although parseAction
        // will drop the action.
        isValidFlag = false;
        return;
    }
    const Array *a = stateObj.getArray();
    // No state until the first name: groups listed before it have nothing to be set to.
    std::optional<State> current;
    // The groups collected since the last state name. It is filled only once current is set, so
    // *current has a value wherever pending is not empty. [/ON 5 0 R 6 0 R /OFF 7 0 R] gives two
    // entries: On with objects 5 and 6, then Off with object 7.
    std::vector<Ref> pending;
    for (int i = 0; i < a->getLength(); ++i) {
        const Object &item = a->getNF(i);
        if (item.isName()) {
            // The finished run must be stored before current changes, or its groups would get the
            // next state. A name with no groups after it produces no entry.
            if (!pending.empty()) {
                stateList.push_back({*current, std::move(pending)});
                // A moved-from vector has unspecified contents; clearing makes it reliably empty
                // for the next run.
                pending.clear();
            }
            if (item.isNameEqual("ON")) {
                current = On;
            } else if (item.isNameEqual("OFF")) {
                current = Off;
            } else if (item.isNameEqual("Toggle")) {
                current = Toggle;
            } else {
                error(errSyntaxWarning, -1, "Invalid name '{0:r}' in OCG Action state array", &item.getNameString());
                isValidFlag = false;
            }
        } else if (item.isRefObject()) {
            if (current) {
                pending.push_back(item.getRefValue());
            } else {
                error(errSyntaxWarning, -1, "OCG Action State array names group {0:d} before any state; ignored",
                      item.getRefNumber());
            }
        } else {
            error(errSyntaxWarning, -1, "Invalid item in OCG Action State array");
            isValidFlag = false;
        }
    }
    // The last run has no following name to store it.
    if (!pending.empty()) {
        stateList.push_back({*current, std::move(pending)});
    }
    Object preserve = dict.lookup("PreserveRB");
    preserveRB = preserve.isBool() ? preserve.getBool() : true;
}

LinkOCGState::~LinkOCGState() = default;

LinkHide::LinkHide(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    Object target = dict.lookup("T");
    // Without a string T the action has no target and is invalid.
    if (target.isString()) {
        targetName = stringBytes(target);
        hasTargetNameFlag = true;
    }
    Object hide = dict.lookup("H");
    // The entry says whether to hide, while the field says whether to show, hence the negation.
    // With no boolean H, show stays false and the action hides.
    if (hide.isBool()) {
        show = !hide.getBool();
    }
}

LinkHide::~LinkHide() = default;

LinkResetForm::LinkResetForm(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    fields = readFieldList(dict, "LinkResetForm: unexpected Field type");
    Object flags = dict.lookup("Flags");
    if (flags.isInt()) {
        // Only the lowest bit is used: Flags 3 sets exclude, Flags 2 does not.
        exclude = (flags.getInt() & 1) != 0;
    }
}

LinkResetForm::~LinkResetForm() = default;

LinkSubmitForm::LinkSubmitForm(const Object &actionObj)
{
    const Dict &dict = *actionObj.getDictPtr();
    fields = readFieldList(dict, "LinkSubmitForm: unexpected Field type");
    Object target = dict.lookup("F");
    // The target may be a file specification dictionary, whose own F entry holds the URL, or the
    // URL string itself. In any other case url stays empty, which makes the action invalid.
    if (target.isDictObject()) {
        Object file = target.getDictPtr()->lookup("F");
        if (file.isString()) {
            url = stringBytes(file);
        }
    } else if (target.isString()) {
        url = stringBytes(target);
    }
    Object flagsObj = dict.lookup("Flags");
    if (flagsObj.isInt()) {
        // Kept as the raw integer, so testing single bits is left to the users of getFlags().
        flags = flagsObj.getInt();
    }
}

LinkSubmitForm::~LinkSubmitForm() = default;

LinkUnknown::LinkUnknown(std::string &&actionA) : action(std::move(actionA)) {}

LinkUnknown::~LinkUnknown() = default;
