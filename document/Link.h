#ifndef CORVANE_DOCUMENT_LINK_H
#define CORVANE_DOCUMENT_LINK_H

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "objects/Object.h"

class Array;
class Dict;
class MediaRendition;
class Sound;
class XRef;

//------------------------------------------------------------------------
// Destinations
//------------------------------------------------------------------------

enum LinkDestKind
{
    destXYZ,
    destFit,
    destFitH,
    destFitV,
    destFitR,
    destFitB,
    destFitBH,
    destFitBV
};

// An explicit destination: the target page and the view on it. A coordinate that cannot be read usually
// turns the view into a whole-page fit rather than losing the link; isOk() says whether anything usable
// came out.
class LinkDest
{
public:
    explicit LinkDest(const Array &a);

    bool isOk() const { return ok; }
    LinkDestKind getKind() const { return kind; }
    bool isPageRef() const { return pageIsRef; }
    // From 1; an integer in the array is a 0-based page index.
    int getPageNum() const { return pageNum; }
    Ref getPageRef() const { return pageRef; }
    double getLeft() const { return left; }
    double getBottom() const { return bottom; }
    double getRight() const { return right; }
    double getTop() const { return top; }
    double getZoom() const { return zoom; }
    // Whether the view takes the coordinate or zoom from the destination or keeps its current one.
    bool getChangeLeft() const { return changeLeft; }
    bool getChangeTop() const { return changeTop; }
    bool getChangeZoom() const { return changeZoom; }

private:
    // A number or null in array element i: the coordinate and its change flag. False for anything else.
    static bool readPosition(const Array &a, int i, double *value, bool *change);
    bool parseKind(const Array &a, const Object &kindName);

    LinkDestKind kind = destXYZ;
    bool pageIsRef = false;
    Ref pageRef = Ref::INVALID(); // when pageIsRef
    int pageNum = 0;              // otherwise
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    double zoom = 0;
    bool changeLeft = false;
    bool changeTop = false;
    bool changeZoom = false;
    bool ok = false;
};

//------------------------------------------------------------------------
// Actions
//------------------------------------------------------------------------

enum LinkActionType
{
    actionGoTo,       // go to a destination in the same document
    actionGoToR,      // go to a destination in another file
    actionLaunch,     // launch an application or open a document
    actionURI,        // open a URI
    actionNamed,      // a named action of the viewer
    actionMovie,      // play a movie
    actionRendition,  // play a media rendition
    actionSound,      // play a sound
    actionJavaScript, // run a script
    actionOCGState,   // change the states of optional-content groups
    actionHide,       // show or hide an annotation or field
    actionResetForm,  // reset form fields
    actionSubmitForm, // submit form fields
    actionUnknown     // anything else
};

// An action of a link, a page, an outline item, an annotation or the document. Actions are made by
// parseAction, are not changed afterwards and own the actions their Next entry chains to them.
class LinkAction
{
public:
    LinkAction();
    virtual ~LinkAction();
    LinkAction(const LinkAction &) = delete;
    LinkAction &operator=(const LinkAction &) = delete;

    virtual bool isValid() const = 0;
    virtual LinkActionType getActionType() const = 0;

    // A go-to action for a destination (a name, a string or an array); null when it is not valid.
    static std::unique_ptr<LinkAction> parseDest(const Object &obj);
    // The action of an action dictionary with the actions its Next entry chains to; null when it is not
    // valid. Relative URIs of this action (not of those chained to it) are joined to baseURI.
    static std::unique_ptr<LinkAction> parseAction(const Object &obj,
                                                   const std::optional<std::string> &baseURI = {});
    // The recursive form: `seenNextActions` holds the object numbers of the Next actions already reached
    // anywhere in the tree of one top-level action, `depth` is this action's depth in that tree.
    static std::unique_ptr<LinkAction> parseAction(const Object &obj, const std::optional<std::string> &baseURI,
                                                   std::set<int> *seenNextActions, int depth);

    // In Next order; an entry is null where a Next dictionary gave no valid action.
    const std::vector<std::unique_ptr<LinkAction>> &nextActions() const { return nextActionList; }

private:
    // Reads the Next entry of `dict` into the list; false (and the list left empty) when a loop cuts it off.
    bool parseNextActions(const Dict &dict, std::set<int> *seenNextActions, int depth);

    std::vector<std::unique_ptr<LinkAction>> nextActionList;
};

class LinkGoTo : public LinkAction
{
public:
    explicit LinkGoTo(const Object &destObj);
    ~LinkGoTo() override;

    bool isValid() const override { return dest || namedDest; }
    LinkActionType getActionType() const override { return actionGoTo; }
    // Null when the action names its destination instead.
    const LinkDest *getDest() const { return dest.get(); }
    const GooString *getNamedDest() const { return namedDest.get(); }

private:
    std::unique_ptr<LinkDest> dest;
    std::unique_ptr<GooString> namedDest;
};

class LinkGoToR : public LinkAction
{
public:
    LinkGoToR(const Object &fileSpecObj, const Object &destObj);
    ~LinkGoToR() override;

    bool isValid() const override { return fileName && (dest || namedDest); }
    LinkActionType getActionType() const override { return actionGoToR; }
    const GooString *getFileName() const { return fileName.get(); }
    const LinkDest *getDest() const { return dest.get(); }
    const GooString *getNamedDest() const { return namedDest.get(); }

private:
    std::unique_ptr<GooString> fileName;
    std::unique_ptr<LinkDest> dest;
    std::unique_ptr<GooString> namedDest;
};

class LinkLaunch : public LinkAction
{
public:
    explicit LinkLaunch(const Object &actionObj);
    ~LinkLaunch() override;

    bool isValid() const override { return fileName != nullptr; }
    LinkActionType getActionType() const override { return actionLaunch; }
    const GooString *getFileName() const { return fileName.get(); }
    const GooString *getParams() const { return params.get(); }

private:
    std::unique_ptr<GooString> fileName;
    std::unique_ptr<GooString> params;
};

class LinkURI : public LinkAction
{
public:
    LinkURI(const Object &uriObj, const std::optional<std::string> &baseURI);
    ~LinkURI() override;

    bool isValid() const override { return hasURIFlag; }
    LinkActionType getActionType() const override { return actionURI; }
    const std::string &getURI() const { return uri; }

private:
    std::string uri;
    bool hasURIFlag = false;
};

class LinkNamed : public LinkAction
{
public:
    explicit LinkNamed(const Object &nameObj);
    ~LinkNamed() override;

    bool isValid() const override { return hasNameFlag; }
    LinkActionType getActionType() const override { return actionNamed; }
    const std::string &getName() const { return name; }

private:
    std::string name;
    bool hasNameFlag = false;
};

class LinkMovie : public LinkAction
{
public:
    enum OperationType
    {
        operationTypePlay,
        operationTypePause,
        operationTypeResume,
        operationTypeStop
    };

    explicit LinkMovie(const Object &actionObj);
    ~LinkMovie() override;

    bool isValid() const override { return hasAnnotRef() || hasAnnotTitleFlag; }
    LinkActionType getActionType() const override { return actionMovie; }
    bool hasAnnotRef() const { return annotRef != Ref::INVALID(); }
    bool hasAnnotTitle() const { return hasAnnotTitleFlag; }
    // The invalid reference when the action names its annotation by title only.
    Ref getAnnotRef() const { return annotRef; }
    const std::string &getAnnotTitle() const { return annotTitle; }
    // Play when the action names no operation this reader knows.
    OperationType getOperation() const { return operation; }

private:
    Ref annotRef = Ref::INVALID();
    std::string annotTitle;
    bool hasAnnotTitleFlag = false;
    OperationType operation = operationTypePlay;
};

class LinkRendition : public LinkAction
{
public:
    enum RenditionOperation
    {
        NoRendition,
        PlayRendition,
        StopRendition,
        PauseRendition,
        ResumeRendition
    };

    explicit LinkRendition(const Object &actionObj);
    ~LinkRendition() override;

    // Every problem of a rendition action is only reported: a viewer may still run its script.
    bool isValid() const override { return true; }
    LinkActionType getActionType() const override { return actionRendition; }
    bool hasScreenAnnot() const { return screenRef != Ref::INVALID(); }
    Ref getScreenAnnot() const { return screenRef; }
    RenditionOperation getOperation() const { return operation; }
    // The OP entry as the file gives it (0 to 4 when it is usable); -1 when OP is not an integer.
    int getOperationCode() const { return opCode; }
    // Null when the action has no R dictionary.
    const MediaRendition *getMedia() const { return media.get(); }
    const std::string &getScript() const { return js; }

private:
    Ref screenRef = Ref::INVALID();
    RenditionOperation operation = NoRendition;
    int opCode = -1;
    std::unique_ptr<MediaRendition> media;
    std::string js;
};

class LinkSound : public LinkAction
{
public:
    explicit LinkSound(const Object &actionObj);
    ~LinkSound() override;

    bool isValid() const override { return sound != nullptr; }
    LinkActionType getActionType() const override { return actionSound; }
    double getVolume() const { return volume; }
    bool getSynchronous() const { return sync; }
    bool getRepeat() const { return repeat; }
    bool getMix() const { return mix; }
    Sound *getSound() const { return sound.get(); }

private:
    double volume = 1.0;
    bool sync = false;
    bool repeat = false;
    bool mix = false;
    std::unique_ptr<Sound> sound;
};

class LinkJavaScript : public LinkAction
{
public:
    explicit LinkJavaScript(const Object &jsObj);
    ~LinkJavaScript() override;

    bool isValid() const override { return isValidFlag; }
    LinkActionType getActionType() const override { return actionJavaScript; }
    // The script's bytes as stored (a text string, not converted).
    const std::string &getScript() const { return js; }

    // A direct action dictionary { S JavaScript, JS (js) } tied to xref, for form-field actions.
    static Object buildActionDict(XRef *xref, const std::string &js);

private:
    std::string js;
    bool isValidFlag = false;
};

class LinkOCGState : public LinkAction
{
public:
    enum State
    {
        On,
        Off,
        Toggle
    };
    struct StateEntry
    {
        State st;
        std::vector<Ref> list; // the optional-content groups it applies to, in array order
    };

    explicit LinkOCGState(const Object &actionObj);
    ~LinkOCGState() override;

    bool isValid() const override { return isValidFlag; }
    LinkActionType getActionType() const override { return actionOCGState; }
    const std::vector<StateEntry> &getStateList() const { return stateList; }
    bool getPreserveRB() const { return preserveRB; }

private:
    std::vector<StateEntry> stateList;
    bool isValidFlag = true;
    bool preserveRB = true;
};

class LinkHide : public LinkAction
{
public:
    explicit LinkHide(const Object &actionObj);
    ~LinkHide() override;

    bool isValid() const override { return hasTargetNameFlag; }
    LinkActionType getActionType() const override { return actionHide; }
    bool hasTargetName() const { return hasTargetNameFlag; }
    const std::string &getTargetName() const { return targetName; }
    // True to show the target, false to hide it.
    bool isShowAction() const { return show; }

private:
    bool hasTargetNameFlag = false;
    std::string targetName;
    bool show = false;
};

class LinkResetForm : public LinkAction
{
public:
    explicit LinkResetForm(const Object &actionObj);
    ~LinkResetForm() override;

    bool isValid() const override { return true; }
    LinkActionType getActionType() const override { return actionResetForm; }
    // One entry per element of Fields: a field name, or "N G R" for a field given by reference; empty
    // where the element was neither.
    const std::vector<std::string> &getFields() const { return fields; }
    bool getExclude() const { return exclude; }

private:
    std::vector<std::string> fields;
    bool exclude = false;
};

class LinkSubmitForm : public LinkAction
{
public:
    explicit LinkSubmitForm(const Object &actionObj);
    ~LinkSubmitForm() override;

    bool isValid() const override { return !url.empty(); }
    LinkActionType getActionType() const override { return actionSubmitForm; }
    // As for LinkResetForm.
    const std::vector<std::string> &getFields() const { return fields; }
    const std::string &getUrl() const { return url; }
    int getFlags() const { return flags; }

private:
    std::vector<std::string> fields;
    std::string url;
    int flags = 0;
};

class LinkUnknown : public LinkAction
{
public:
    explicit LinkUnknown(std::string &&actionA);
    ~LinkUnknown() override;

    bool isValid() const override { return true; }
    LinkActionType getActionType() const override { return actionUnknown; }
    // The S name this reader does not know.
    const std::string &getAction() const { return action; }

private:
    std::string action;
};

#endif
