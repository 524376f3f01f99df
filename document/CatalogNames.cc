// The catalog's name trees and what is found through them: named destinations, embedded files and the
// document's scripts.
#include <memory>
#include <string>

#include "base/Error.h"
#include "document/Catalog.h"
#include "document/DocumentFiles.h"
#include "document/Link.h"
#include "document/NameTree.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

// Reads a catalog entry into its member field on the first call and returns a pointer to that
// field. A none object means "not read yet", so whatever is stored must be something else; a
// catalog of the wrong type stores null for that reason, and the error is then reported once per
// field instead of on each call.
Object *Catalog::readEntryOnce(Object *field, const char *key)
{
    // The mutex has to be recursive: getNameTree calls getNames with the same mutex already held.
    std::scoped_lock locker(mutex);
    if (field->isNone()) {
        Object catDict = xref->getCatalog();
        if (catDict.isDictObject()) {
            *field = catDict.getDictPtr()->lookup(key);
        } else {
            error(errSyntaxError, -1, "Catalog object is wrong type ({0:s})", catDict.getTypeName());
            *field = Object(objNull);
        }
    }
    return field;
}

Object *Catalog::getNames()
{
    return readEntryOnce(&namesObj, "Names");
}

Object *Catalog::getDests()
{
    return readEntryOnce(&destsObj, "Dests");
}

// Accepts the two forms a destination value takes, a bare array or a dictionary with the array
// under D. Any other value gives null with a warning, while an array that LinkDest itself rejects
// gives null without one. Callers pass null and none objects on purpose and rely on this check.
std::unique_ptr<LinkDest> Catalog::createLinkDest(const Object &value)
{
    std::unique_ptr<LinkDest> dest;
    if (value.isArray()) {
        dest = std::make_unique<LinkDest>(*value.getArray());
    } else if (value.isDictObject()) {
        Object d = value.getDictPtr()->lookup("D");
        if (d.isArray()) {
            dest = std::make_unique<LinkDest>(*d.getArray());
        }
    }
    if (!dest) {
        error(errSyntaxWarning, -1, "Bad named destination value");
        return nullptr;
    }
    return dest->isOk() ? std::move(dest) : nullptr;
}

std::unique_ptr<LinkDest> Catalog::findDest(const GooString *name)
{
    // A name in the Dests dictionary wins, even with a value that is no destination.
    const Object *dests = getDests();
    if (dests->isDictObject()) {
        Object value = dests->getDictPtr()->lookup(name->toStr());
        if (!value.isNullObject()) {
            return createLinkDest(value);
        }
    }
    // Taken before getDestNameTree, which locks again, so that the lookup itself also runs under
    // the lock and not only the building of the tree.
    std::scoped_lock locker(mutex);
    return createLinkDest(getDestNameTree()->lookup(name));
}

int Catalog::numDests()
{
    const Object *dests = getDests();
    return dests->isDictObject() ? dests->getDictPtr()->getLength() : 0;
}

// Valid indexes run from 0 to numDests() - 1; others give null. The returned key belongs to the
// dictionary, so the caller must not free it.
const char *Catalog::getDestsName(int i)
{
    const Object *dests = getDests();
    if (!dests->isDictObject() || i < 0 || i >= dests->getDictPtr()->getLength()) {
        return nullptr;
    }
    return dests->getDictPtr()->getKey(i);
}

std::unique_ptr<LinkDest> Catalog::getDestsDest(int i)
{
    const Object *dests = getDests();
    if (!dests->isDictObject() || i < 0 || i >= dests->getDictPtr()->getLength()) {
        return nullptr;
    }
    return createLinkDest(dests->getDictPtr()->getVal(i));
}

// Each tree is made once, empty when the Names dictionary lacks it, so that a missing tree is not looked for
// again. The lock keeps two first callers from building it twice.
NameTree *Catalog::getNameTree(std::unique_ptr<NameTree> *tree, const char *key)
{
    // Locked again inside getNames, so fetching the Names dictionary and filling the tree form one
    // step. The tree pointer can go back to null when addEmbeddedFile drops it, and the next call
    // here then builds a new tree from the changed Names.
    std::scoped_lock locker(mutex);
    if (!*tree) {
        *tree = std::make_unique<NameTree>();
        const Object *names = getNames();
        if (names->isDictObject()) {
            (*tree)->init(xref, names->getDictPtr()->lookup(key));
        }
    }
    return tree->get();
}

NameTree *Catalog::getDestNameTree()
{
    return getNameTree(&destsTree, "Dests");
}

NameTree *Catalog::getEmbeddedFileNameTree()
{
    return getNameTree(&embeddedFilesTree, "EmbeddedFiles");
}

NameTree *Catalog::getJSNameTree()
{
    return getNameTree(&javaScriptTree, "JavaScript");
}

std::unique_ptr<LinkDest> Catalog::getDestNameTreeDest(int i)
{
    // Held until the destination is made, because value points into the tree.
    std::scoped_lock locker(mutex);
    const Object *value = getDestNameTree()->getValue(i);
    // An entry may be stored as a reference, so it is fetched first. Without an entry a none
    // object goes on, which createLinkDest turns into a warning and null.
    return createLinkDest(value ? value->fetch(xref) : Object());
}

// The result is never null. An entry that is neither a reference nor a dictionary, or no entry at
// all, gives a FileSpec made from a none object, whose isOk() is false, so callers test that and
// not the pointer.
std::unique_ptr<FileSpec> Catalog::embeddedFile(int i)
{
    std::scoped_lock locker(mutex);
    const Object *value = getEmbeddedFileNameTree()->getValue(i);
    if (value && value->isRefObject()) {
        return std::make_unique<FileSpec>(value->fetch(xref));
    }
    if (value && value->isDictObject()) {
        return std::make_unique<FileSpec>(*value);
    }
    return std::make_unique<FileSpec>(Object());
}

bool Catalog::hasEmbeddedFile(const std::string &fileName)
{
    // The lock must cover the whole loop: addEmbeddedFile destroys this tree under the same lock,
    // which would leave the pointer dangling between two entries.
    std::scoped_lock locker(mutex);
    const NameTree *tree = getEmbeddedFileNameTree();
    for (int i = 0; i < tree->entryCount(); ++i) {
        if (tree->getName(i)->toStr() == fileName) {
            return true;
        }
    }
    return false;
}

void Catalog::addEmbeddedFile(GooFile *file, const std::string &fileName)
{
    std::scoped_lock locker(mutex);
    Object catDict = xref->getCatalog();
    if (!catDict.isDictObject()) {
        error(errSyntaxError, -1, "Catalog object is wrong type ({0:s})", catDict.getTypeName());
        return;
    }
    // The entries to carry over, read before anything changes.
    const NameTree *oldTree = getEmbeddedFileNameTree();

    const Ref fileSpecRef = xref->addIndirectObject(FileSpec::newFileSpecObject(xref, file, fileName));
    if (fileSpecRef == Ref::INVALID()) {
        error(errInternal, -1, "No object number is left for the embedded file '{0:s}'", fileName.c_str());
        return;
    }

    Ref namesRef;
    // namesRef decides at the end which object is marked as modified: the Names dictionary itself
    // when it is an indirect object, or else the catalog that holds it directly.
    Object names = catDict.getDictPtr()->lookup("Names", &namesRef);
    if (!names.isDictObject()) {
        names = Object(std::make_unique<Dict>(xref));
        catDict.getDictPtr()->set("Names", names.copy());
        // The replaced entry may have been a reference to something that is no dictionary. The new
        // Names sits directly in the catalog, so the old reference must not be the one marked.
        namesRef = Ref::INVALID();
    }

    // One flat node in name order; the old tree's nodes stay in the file, unreferenced.
    auto entries = std::make_unique<Array>(xref);
    // Merges the new name into the old entries, which are taken to be in name order already. With
    // a, c and d in the tree, adding b puts it in front of c, giving a, b, c, d. An equal name
    // keeps its position and gets the new file, so adding under an existing name replaces it.
    // `placed` prevents a second insertion at later, larger names.
    bool placed = false;
    const auto addPair = [&](const std::string &name, Object &&value) {
        entries->add(Object(objString, name));
        entries->add(std::move(value));
    };
    for (int i = 0; i < oldTree->entryCount(); ++i) {
        const std::string &name = oldTree->getName(i)->toStr();
        if (name == fileName) {
            addPair(fileName, Object(fileSpecRef));
            placed = true;
            continue;
        }
        if (!placed && name > fileName) {
            addPair(fileName, Object(fileSpecRef));
            placed = true;
        }
        // Copied as stored, so a reference stays a reference and the old file dictionaries are not
        // duplicated.
        addPair(name, oldTree->getValue(i)->copy());
    }
    // Reached when the old tree is empty or all its names sort before the new one.
    if (!placed) {
        addPair(fileName, Object(fileSpecRef));
    }
    auto treeRoot = std::make_unique<Dict>(xref);
    treeRoot->add("Names", Object(std::move(entries)));
    const Ref treeRef = xref->addIndirectObject(Object(std::move(treeRoot)));
    if (treeRef == Ref::INVALID()) {
        error(errInternal, -1, "No object number is left for the embedded file '{0:s}'", fileName.c_str());
        return;
    }
    names.getDictPtr()->set("EmbeddedFiles", Object(treeRef));

    if (namesRef != Ref::INVALID()) {
        xref->setModifiedObject(&names, namesRef);
    } else {
        xref->setModifiedObject(&catDict, xref->getRootRef());
    }

    // Both are read again from the changed objects: a Names copy kept from before would still lead to the old
    // tree.
    namesObj = Object();
    embeddedFilesTree.reset();
}

// Returns the bytes of the script as stored, from a string or a decoded stream. A missing entry,
// an action whose S is not JavaScript and a JS of another type all give an empty string, which a
// caller cannot tell from an empty script.
std::string Catalog::getJS(int i)
{
    std::scoped_lock locker(mutex);
    const Object *stored = getJSNameTree()->getValue(i);
    if (!stored) {
        return {};
    }
    Object action = stored->fetch(xref);
    if (!action.isDictObject() || !action.getDictPtr()->lookup("S").isNameEqual("JavaScript")) {
        return {};
    }
    Object js = action.getDictPtr()->lookup("JS");
    if (js.isString()) {
        return js.getString()->toStr();
    }
    std::string script;
    if (js.isStream()) {
        js.getStream()->readAllIntoString(&script);
    }
    return script;
}
