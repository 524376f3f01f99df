// Signing a signature field: the signature dictionary with its placeholders, the incremental save into the new
// file, and the byte range and signature patched into that file in place.

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "annotations/AnnotAppearanceCharacs.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotWidget.h"
#include "annotations/DefaultAppearance.h"
#include "base/DateInfo.h"
#include "base/Error.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/Form.h"
#include "forms/FormFieldSignature.h"
#include "forms/ImageEmbeddingUtils.h"
#include "interpreter/GfxResources.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

using CryptoSign::SigningFailureKind;

namespace {

// Size of one read, and so the largest chunk handed to the handler; it has to fit an int, because
// hashFileRange casts the chunk length to int for addData.
constexpr int hashFileBlockSize = 65536;
// The ByteRange numbers are written over placeholders of this width, so that no byte of the saved file moves.
constexpr std::string_view byteRangePlaceholder = "9999999999";
// Has to print as exactly the ten characters of byteRangePlaceholder: createSignature stores the
// number, while patchByteRangeNumber looks for the text.
constexpr long long byteRangePlaceholderValue = 9999999999LL;
// Matches the entry as it stands in the saved file, with one space before "<". The three zeros are
// the start of the zero-filled placeholder and need at least two placeholder bytes, since one byte
// gives just two digits.
constexpr std::string_view contentsMarker = "/Contents <000";
// Marks where updateOffsets begins to look for placeholders, so that a run of nines earlier in the
// object, say in the reason text, is not patched.
constexpr std::string_view byteRangeMarker = "/ByteRange";

// Closes the saved file on every path out of signing.
struct FileCloser
{
    // unique_ptr does not call its deleter for a null pointer, so a failed fopen needs no check
    // here.
    void operator()(FILE *file) const { std::fclose(file); }
};

// The start of the last occurrence of `needle` in `text`: name, reason and location are written before the
// Contents and ByteRange entries, so a text holding the same bytes cannot be taken for them.
std::optional<size_t> lastOccurrence(std::string_view text, std::string_view needle)
{
    // Searches from the end. The result is an offset within `text`, which the caller still has to
    // add to the object's position in the file.
    const size_t at = text.rfind(needle);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return at;
}

// The appearance characteristics a visible signature is drawn with. The rotation stays: the text area was
// measured for it, and an appearance drawn unrotated would not fit it.
std::unique_ptr<AnnotAppearanceCharacs> signingCharacs(XRef *xref, int rotation, const AnnotColor *borderColor,
                                                       const AnnotColor *backgroundColor)
{
    // A temporary dictionary that serves as input for the AnnotAppearanceCharacs constructor; it
    // is not added to the document here.
    Dict dict(xref);
    // Zero is the default for R, so an unrotated widget gets no entry.
    if (rotation != 0) {
        dict.add("R", Object(rotation));
    }
    // BC is the border colour and BG the background. A null pointer, or a colour that writes
    // itself as a null object, leaves its entry out, which means that part is not painted.
    for (const auto &[key, color] : {std::pair{"BC", borderColor}, std::pair{"BG", backgroundColor}}) {
        if (color) {
            if (Object value = color->writeToObject(xref); !value.isNullObject()) {
                dict.add(key, std::move(value));
            }
        }
    }
    return std::make_unique<AnnotAppearanceCharacs>(&dict);
}

} // namespace

// The text keeps its length: 1210 becomes "1210" and six spaces, which a PDF parser skips as white
// space between array elements. The caller passes the returned position as the start of the next
// search, so three calls in a row fill three placeholders from left to right.
char *patchByteRangeNumber(std::span<char> text, Goffset value)
{
    const std::string_view view(text.data(), text.size());
    const size_t at = view.find(byteRangePlaceholder);
    if (at == std::string_view::npos) {
        return nullptr;
    }
    // 32 characters hold the longest 64-bit number with its sign, so snprintf does not cut it and
    // `length` is the true width for the check below.
    char digits[32];
    const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    // A number cut to the columns would make a wrong range look right.
    if (length < 1 || static_cast<size_t>(length) > byteRangePlaceholder.size()) {
        return nullptr;
    }
    char *number = text.data() + at;
    std::memset(number, ' ', byteRangePlaceholder.size());
    std::memcpy(number, digits, static_cast<size_t>(length));
    // Returning the end of the columns matters when the value is 9999999999 itself: the text then
    // still looks like a placeholder, and a search from the start would find it again.
    return number + byteRangePlaceholder.size();
}

// An empty range, with start at or past end, adds nothing and succeeds. After a false return the
// handler may already hold part of the range, so its digest must not be used.
bool hashFileRange(FILE *file, CryptoSign::SigningInterface *handler, Goffset start, Goffset end)
{
    if (!handler) {
        return false;
    }
    std::vector<unsigned char> block(hashFileBlockSize);
    // Takes full blocks and then the rest: 150000 bytes go in as 65536, 65536 and 18928.
    for (Goffset offset = start; offset < end;) {
        // The seek is absolute, so the position the caller left the file at does not matter. It
        // also gives the repositioning that C requires when a stream opened for update changes
        // from writing to reading.
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
            return false;
        }
        const size_t wanted = static_cast<size_t>(std::min<Goffset>(end - offset, hashFileBlockSize));
        // The file's size is known by now, so a short read means an error or a file cut meanwhile.
        // Hashing fewer bytes than ByteRange declares would give a signature that does not verify.
        if (std::fread(block.data(), 1, wanted, file) != wanted) {
            return false;
        }
        handler->addData(block.data(), static_cast<int>(wanted));
        offset += static_cast<Goffset>(wanted);
    }
    return true;
}

// The offsets come from the cross-reference table of the file just written, as the document in
// memory was not loaded from it. The outputs are set on success alone; after false they keep the
// caller's values.
bool FormWidgetSignature::getObjectStartEnd(const GooString &filename, int objNum, Goffset *objStart, Goffset *objEnd,
                                            const std::optional<GooString> &ownerPassword,
                                            const std::optional<GooString> &userPassword)
{
    PDFDoc newDoc(std::make_unique<GooString>(filename), ownerPassword, userPassword);
    if (!newDoc.isOk()) {
        return false;
    }
    XRef *newXref = newDoc.getXRef();
    // The entry pointer leads into the table, so the type, offset and generation are read and
    // copied under the lock, and the pointer is not used after it is released.
    newXref->lock();
    XRefEntry *entry = objNum >= 0 && objNum < newXref->getEntryCount() ? newXref->getEntry(objNum) : nullptr;
    // Just for an uncompressed entry is `offset` a byte position in the file. A compressed object
    // sits inside an object stream, where nothing could be patched in place.
    const bool stored = entry && entry->type == xrefEntryUncompressed;
    const Goffset start = stored ? entry->offset : -1;
    const int gen = stored ? entry->gen : 0;
    newXref->unlock();
    if (!stored) {
        return false;
    }
    // Stays -1 when the fetch reports no end position, which the check below turns into a failure.
    Goffset end = -1;
    const Object obj = newXref->fetch(objNum, gen, 0, &end);
    if (obj.isNullObject() || end < 0) {
        return false;
    }
    *objStart = start;
    *objEnd = end;
    return true;
}

// Reads the whole object into memory, patches the copy and writes it back over the same bytes. The
// order is fixed: the position of Contents has to be known first, because the ByteRange numbers
// are computed from it.
bool FormWidgetSignature::updateOffsets(FILE *file, Goffset objStart, Goffset objEnd, Goffset *sigStart,
                                        Goffset *sigEnd, Goffset *fileSize)
{
    if (fseeko(file, 0, SEEK_END) != 0) {
        return false;
    }
    *fileSize = ftello(file);
    // An end past the end of the file is pulled back, so that the read below can deliver the full
    // length.
    objEnd = std::min(objEnd, *fileSize);
    if (objStart < 0 || objStart >= objEnd) {
        return false;
    }
    const Goffset length = objEnd - objStart;
    // Rejects an object of 2 GiB or more before a buffer of its size is allocated.
    if (length >= INT32_MAX) {
        return false;
    }
    // One zero byte more than the object, as a terminator; it is neither searched nor written
    // back.
    std::vector<char> object(static_cast<size_t>(length) + 1, '\0');
    if (fseeko(file, static_cast<off_t>(objStart), SEEK_SET) != 0 ||
        std::fread(object.data(), 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        return false;
    }
    const std::string_view text(object.data(), static_cast<size_t>(length));

    const std::optional<size_t> contents = lastOccurrence(text, contentsMarker);
    if (!contents) {
        return false;
    }
    // The marker's "<" is at index 10. With the object at 1000 and the marker 200 bytes into it,
    // `open` is 210 and sigStart 1210.
    const size_t open = *contents + contentsMarker.find('<');
    // The first ">" ends the string, as hexadecimal digits cannot contain one. For a placeholder
    // of 8 bytes, 16 digits follow the "<" at 210, the ">" is at 227, and sigEnd becomes 1000 +
    // 227 + 1 = 1228.
    const size_t close = text.find('>', open);
    if (close == std::string_view::npos) {
        return false;
    }
    *sigStart = objStart + static_cast<Goffset>(open);
    *sigEnd = objStart + static_cast<Goffset>(close) + 1;

    if (const std::optional<size_t> byteRange = lastOccurrence(text, byteRangeMarker)) {
        char *cursor = object.data() + *byteRange + byteRangeMarker.size();
        char *const textEnd = object.data() + length;
        // The array starts with a fixed 0, so the placeholders are, in this order, the first
        // range's length, the second range's start and its length. With sigStart 1210, sigEnd 1228
        // and a file of 20000 bytes it reads 0 1210 1228 18772. Changing the order would declare
        // other bytes as signed than signDocument hashes.
        for (const Goffset value : {*sigStart, *sigEnd, *fileSize - *sigEnd}) {
            cursor = patchByteRangeNumber(std::span<char>(cursor, textEnd), value);
            if (!cursor) {
                return false;
            }
        }
    }

    // The same number of bytes goes back to the same place, so the file size and the offsets just
    // computed stay true. The flush ends the writing before hashFileRange reads through the same
    // stream, and reports a write error here.
    return fseeko(file, static_cast<off_t>(objStart), SEEK_SET) == 0 &&
           std::fwrite(object.data(), 1, static_cast<size_t>(length), file) == static_cast<size_t>(length) &&
           std::fflush(file) == 0;
}

bool FormWidgetSignature::updateSignature(FILE *file, Goffset sigStart, Goffset sigEnd,
                                          const std::vector<unsigned char> &signature)
{
    // Two digits a byte and the two brackets: a signature of 8 bytes needs 18 characters, as in
    // 1228 - 1210. The caller has to pad the signature to the estimated size first; a shorter one
    // is refused, since leftover or shifted bytes would break the signed ranges.
    if (sigEnd - sigStart != 2 * static_cast<Goffset>(signature.size()) + 2) {
        return false;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // "<", the digits and the closing "> " make 2n + 3 characters, one more than the range checked
    // above, because of the space after the bracket.
    text.reserve(2 * signature.size() + 3);
    text.push_back('<');
    for (const unsigned char byte : signature) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    // The same closing bytes the object writer put there, so that the signed bytes stay as they are.
    text += "> ";
    // The flush brings a failed write to light while it can still be returned; FileCloser ignores
    // the result of fclose.
    return fseeko(file, static_cast<off_t>(sigStart), SEEK_SET) == 0 &&
           std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

// Runs before the save, when neither the signature nor its position is known, so Contents and
// ByteRange get values of their final width. The texts go in ahead of these two entries, which the
// backward search in updateOffsets depends on.
void FormWidgetSignature::createSignature(Object &vObj, Ref vRef, const GooString &name, int maxSignatureSize,
                                          const GooString *reason, const GooString *location,
                                          CryptoSign::SignatureType signatureType)
{
    Dict *dict = vObj.getDictPtr();
    dict->add("Type", Object(objName, "Sig"));
    dict->add("Filter", Object(objName, "Adobe.PPKLite"));
    // SubFilter names the format of the signature in Contents, so it follows the type that the
    // signing handler reports, not the one requested.
    dict->add("SubFilter", Object(objName, CryptoSign::signatureTypeToSubFilter(signatureType).c_str()));
    dict->add("Name", Object(objString, std::string(name)));
    dict->add("M", Object(objString, std::string(*timeToDateString(nullptr))));
    // A null or empty reason leaves the entry out; the location is treated the same way.
    if (reason && !reason->empty()) {
        dict->add("Reason", Object(objString, std::string(*reason)));
    }
    if (location && !location->empty()) {
        dict->add("Location", Object(objString, std::string(*location)));
    }
    // Hexadecimal and never encrypted by the writer: the placeholder is found by its text in the saved file.
    dict->add("Contents", Object(objHexString, std::string(static_cast<size_t>(maxSignatureSize), '\0')));
    // Gives [0 9999999999 9999999999 9999999999]. The 0 is final, as the first signed range starts
    // at the beginning of the file.
    auto byteRange = std::make_unique<Array>(xref);
    byteRange->add(Object(static_cast<long long>(0)));
    for (int i = 0; i < 3; ++i) {
        byteRange->add(Object(byteRangePlaceholderValue));
    }
    dict->add("ByteRange", Object(std::move(byteRange)));

    // The field refers to the signature dictionary by reference. Marking the field as modified is
    // what gets the new V into an incremental save, which writes changed objects.
    Object *fieldObj = field->getFieldObject();
    fieldObj->getDictPtr()->set("V", Object(vRef));
    xref->setModifiedObject(fieldObj, field->getFieldRef());
}

// First the steps that can fail without a change to the document: backend, handler, size estimate,
// certificate. Then the memory is changed and saved, the signature object is located in the saved
// file, ByteRange is patched, the two ranges are hashed and signed, and the signature goes into
// the gap. Each step needs the result of the one before, so they cannot be reordered.
std::optional<CryptoSign::SigningErrorMessage>
FormWidgetSignature::signDocument(const std::string &saveFilename, const CryptoSign::SigningOperationData &data,
                                  const GooString *reason, const GooString *location,
                                  const std::optional<GooString> &ownerPassword,
                                  const std::optional<GooString> &userPassword)
{
    std::unique_ptr<CryptoSign::Backend> backend = CryptoSign::Factory::createActive();
    if (!backend) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    if (data.certNickname.empty()) {
        error(errInternal, -1, "signDocument: Empty nickname");
        return CORVANE_SIGNING_ERROR(SigningFailureKind::KeyMissing);
    }
    std::unique_ptr<CryptoSign::SigningInterface> handler =
        backend->createSigningHandler(data.certNickname, HashAlgorithm::Sha256, data.signatureType);
    if (!handler) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    // An empty optional means the handler is usable; otherwise its own error goes to the caller
    // unchanged.
    if (std::optional<CryptoSign::SigningErrorMessage> failure = handler->checkOk()) {
        return failure;
    }
    // Sets the size of the Contents placeholder before anything is signed. The finished signature
    // may be shorter but not longer, as the file's bytes cannot move afterwards.
    const int32_t maxSignatureSize = handler->estimateSize();
    if (maxSignatureSize < 1) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    std::unique_ptr<X509CertificateInfo> certInfo = handler->getCertificateInfo();
    if (!certInfo) {
        error(errInternal, -1, "signDocument: error getting signature info");
        return CORVANE_SIGNING_ERROR(SigningFailureKind::KeyMissing);
    }
    // The name is copied before the next call, because setCertificateInfo swaps pointers:
    // afterwards `certInfo` holds the field's previous record, which may be null.
    const GooString signerName(certInfo->getSubjectInfo().commonName);
    parent()->setCertificateInfo(certInfo);
    // Has to come before the save: the appearance is part of the signed bytes and cannot be
    // changed in the file later.
    updateWidgetAppearance();

    Object vObj(std::make_unique<Dict>(xref));
    // The object number is needed first: createSignature stores it in V, and the object is looked
    // up by it in the saved file.
    const Ref vRef = xref->addIndirectObject(vObj);
    createSignature(vObj, vRef, signerName, maxSignatureSize, reason, location, handler->signatureType());

    // An incremental save keeps the existing bytes and appends the changes, so signatures already
    // in the document still cover the same bytes.
    if (doc->saveAs(saveFilename, writeForceIncremental) != errNone) {
        error(errIO, -1, "signDocument: error saving to file \"{0:r}\"", &saveFilename);
        return CORVANE_SIGNING_ERROR(SigningFailureKind::WriteFailed);
    }

    Goffset objStart = 0;
    Goffset objEnd = 0;
    if (!getObjectStartEnd(GooString(saveFilename), vRef.num, &objStart, &objEnd, ownerPassword, userPassword)) {
        error(errIO, -1, "signDocument: unable to get signature object offsets");
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }

    // "r+b" opens for reading and writing without emptying the file, and without translating line
    // ends, which would falsify the offsets.
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(saveFilename.c_str(), "r+b"));
    Goffset sigStart = 0;
    Goffset sigEnd = 0;
    Goffset fileSize = 0;
    if (!file || !updateOffsets(file.get(), objStart, objEnd, &sigStart, &sigEnd, &fileSize)) {
        error(errIO, -1, "signDocument: unable update byte range");
        return CORVANE_SIGNING_ERROR(SigningFailureKind::WriteFailed);
    }

    // Hashing comes after updateOffsets because the ByteRange numbers lie inside the signed bytes.
    // The gap from sigStart to sigEnd, brackets included, is left out, since a signature cannot
    // cover itself.
    if (!hashFileRange(file.get(), handler.get(), 0, sigStart) ||
        !hashFileRange(file.get(), handler.get(), sigEnd, fileSize)) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    std::variant<std::vector<unsigned char>, CryptoSign::SigningErrorMessage> outcome =
        handler->signDetached(data.password);
    if (auto *failure = std::get_if<CryptoSign::SigningErrorMessage>(&outcome)) {
        return std::move(*failure);
    }
    std::vector<unsigned char> signature = std::move(std::get<std::vector<unsigned char>>(outcome));
    // Checked before the resize below, which would otherwise cut the signature to the
    // placeholder's size without notice.
    if (signature.size() > static_cast<size_t>(maxSignatureSize)) {
        error(errInternal, -1, "signature too large");
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    // Zero bytes fill the rest: with an estimate of 4096, a signature of 3000 bytes gets 1096
    // zeros, and its text matches the gap of 8194 characters exactly.
    signature.resize(static_cast<size_t>(maxSignatureSize), 0);

    if (!updateSignature(file.get(), sigStart, sigEnd, signature)) {
        error(errIO, -1, "signDocument: unable update signature");
        return CORVANE_SIGNING_ERROR(SigningFailureKind::WriteFailed);
    }
    // The field gets the padded bytes, the same ones that Contents now holds in the file.
    parent()->setSignature(std::move(signature));
    return std::nullopt;
}

// Wraps signDocument: the current look of the widget is copied, the signing look is put in place,
// and signDocument then draws and saves it.
std::optional<CryptoSign::SigningErrorMessage> FormWidgetSignature::signDocumentWithAppearance(
    const std::string &saveFilename, const CryptoSign::SigningOperationData &data, const GooString *reason,
    const GooString *location, const std::optional<GooString> &ownerPassword,
    const std::optional<GooString> &userPassword, const GooString &signatureText, const GooString &signatureTextLeft,
    double fontSize, double leftFontSize, std::unique_ptr<AnnotColor> &&fontColor, double borderWidth,
    std::unique_ptr<AnnotColor> &&borderColor, std::unique_ptr<AnnotColor> &&backgroundColor)
{
    const std::string originalDefaultAppearance = field->getDefaultAppearance();
    Form *form = doc->getCatalog()->getCreateForm();

    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // Copies, because the setters below replace the widget's own objects. They stay null when the
    // widget had none.
    std::unique_ptr<AnnotAppearanceCharacs> originalCharacs;
    std::unique_ptr<AnnotBorder> originalBorder;
    if (widget) {
        widget->getRect(&x1, &y1, &x2, &y2);
        if (const AnnotAppearanceCharacs *characs = widget->getAppearCharacs()) {
            originalCharacs = characs->copy();
        }
        if (const AnnotBorder *border = widget->getBorder()) {
            originalBorder = border->copy();
        }
    }
    double width = x2 - x1;
    double height = y2 - y1;
    const int rotation = originalCharacs ? originalCharacs->getRotation() : 0;
    // A quarter turn exchanges the sides the text runs along: a widget 100 wide and 40 high offers
    // the text 40 by 100.
    if (rotation == 90 || rotation == 270) {
        std::swap(width, height);
    }

    if (widget) {
        auto border = std::make_unique<AnnotBorderArray>();
        border->setWidth(borderWidth);
        widget->setBorder(std::move(border));
    }

    if (!signatureText.empty() || !signatureTextLeft.empty()) {
        const std::string fontName = form ? form->findPdfFontNameToUseForSigning() : std::string();
        if (fontName.empty()) {
            return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
        }
        // `form` is not null here, since without a form the font name is empty.
        GfxResources *resources = form->getDefaultResources();
        const std::shared_ptr<GfxFont> font = resources ? resources->lookupFont(fontName) : nullptr;
        // Takes off the border on both sides and a margin of 4. At a width of 200 and a border of
        // 1.5 this leaves 193, and each text is fitted to half of it, 96.5, because the two share
        // the widget side by side.
        const double usableWidth = width - 2 * borderWidth - 4;
        const double usableHeight = height - 2 * borderWidth;
        if (fontSize == 0) {
            fontSize = Annot::calculateFontSize(form, font.get(), &signatureText, usableWidth / 2, usableHeight, false);
        }
        if (leftFontSize == 0) {
            leftFontSize =
                Annot::calculateFontSize(form, font.get(), &signatureTextLeft, usableWidth / 2, usableHeight, false);
        }
        // The colour is moved into the default appearance, so without a text `fontColor` is not
        // used.
        const DefaultAppearance appearance(fontName, fontSize, std::move(fontColor));
        field->setDefaultAppearance(appearance.toAppearanceString());
        // Called before the appearance is drawn, so that characters the chosen font lacks have a
        // font to be drawn with.
        form->ensureFontsForAllCharacters(&signatureText, fontName);
        form->ensureFontsForAllCharacters(&signatureTextLeft, fontName);
    }

    if (widget) {
        widget->setAppearCharacs(signingCharacs(xref, rotation, borderColor.get(), backgroundColor.get()));
        widget->generateFieldAppearance(nullptr);
        widget->updateAppearanceStream();
    }
    // In place before signDocument, which updates the appearance once more ahead of its save.
    parent()->setCustomAppearanceContent(signatureText);
    parent()->setCustomAppearanceLeftContent(signatureTextLeft);
    parent()->setCustomAppearanceLeftFontSize(leftFontSize);

    const Object &acroForm = doc->getCatalog()->getAcroForm();
    if (acroForm.isDictObject()) {
        acroForm.getDictPtr()->set("SigFlags", Object(3));
    }

    // The result is kept instead of returned at once, so that the restoring below runs after a
    // failed signing as well.
    std::optional<CryptoSign::SigningErrorMessage> result =
        signDocument(saveFilename, data, reason, location, ownerPassword, userPassword);

    field->setDefaultAppearance(originalDefaultAppearance);
    parent()->setCustomAppearanceContent(GooString());
    parent()->setCustomAppearanceLeftContent(GooString());
    // The stream is rebuilt last, from the characteristics and border just put back; either may be
    // null when the widget had none.
    if (widget) {
        widget->setAppearCharacs(std::move(originalCharacs));
        widget->setBorder(std::move(originalBorder));
        widget->updateAppearanceStream();
    }
    return result;
}

// Builds the field and its widget and registers them with the form, but leaves the page alone:
// adding the annotation to it is up to the caller. `page` is checked for null and not used
// further.
std::variant<PDFDoc::SignatureData, CryptoSign::SigningErrorMessage>
PDFDoc::createSignature(Page *page, std::unique_ptr<GooString> &&partialFieldName, const PDFRectangle &rect,
                        const GooString &signatureText, const GooString &signatureTextLeft, double fontSize,
                        double leftFontSize, std::unique_ptr<AnnotColor> &&fontColor, double borderWidth,
                        std::unique_ptr<AnnotColor> &&borderColor, std::unique_ptr<AnnotColor> &&backgroundColor,
                        const std::string &imagePath)
{
    if (!page) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    Ref imageRef = Ref::INVALID();
    if (!imagePath.empty()) {
        // The image is embedded before the field is built, so an image that cannot be embedded
        // leaves no field behind.
        imageRef = ImageEmbeddingUtils::embed(xref.get(), imagePath);
        if (imageRef == Ref::INVALID()) {
            return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
        }
    }
    Form *form = catalog->getCreateForm();
    if (!form) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }

    // One dictionary serves as both field and widget: FT and T belong to the field, Subtype and
    // Rect to the annotation. That is why the same reference goes to the form here and to the page
    // later.
    auto annotDict = std::make_unique<Dict>(xref.get());
    annotDict->add("Type", Object(objName, "Annot"));
    annotDict->add("Subtype", Object(objName, "Widget"));
    annotDict->add("FT", Object(objName, "Sig"));
    annotDict->add("T", Object(objString, partialFieldName ? partialFieldName->toStr() : std::string()));
    auto rectArray = std::make_unique<Array>(xref.get());
    for (const double v : {rect.x1, rect.y1, rect.x2, rect.y2}) {
        rectArray->add(Object(v));
    }
    annotDict->add("Rect", Object(std::move(rectArray)));

    // Without a text there is no DA entry, and no font is looked for; a signature with just an
    // image, or with nothing visible, does not fail for want of a font.
    if (!signatureText.empty() || !signatureTextLeft.empty()) {
        const std::string fontName = form->findPdfFontNameToUseForSigning();
        if (fontName.empty()) {
            return CORVANE_SIGNING_ERROR(SigningFailureKind::GenericError);
        }
        const DefaultAppearance appearance(fontName, fontSize, std::move(fontColor));
        annotDict->add("DA", Object(objString, appearance.toAppearanceString()));
        form->ensureFontsForAllCharacters(&signatureText, fontName);
        form->ensureFontsForAllCharacters(&signatureTextLeft, fontName);
    }

    Object annotObj(std::move(annotDict));
    const Ref ref = xref->addIndirectObject(annotObj);
    // The form has to list the field, and has to be marked as modified for that list to reach an
    // incremental save.
    catalog->addFormToAcroForm(ref);
    catalog->setAcroFormModified();

    // Empty, and the parent is null, because the new field stands at the top of the form's
    // hierarchy.
    std::set<int> usedParents;
    auto field = std::make_shared<FormFieldSignature>(this, annotObj.copy(), ref, nullptr, &usedParents);
    field->setCustomAppearanceContent(signatureText);
    field->setCustomAppearanceLeftContent(signatureTextLeft);
    field->setCustomAppearanceLeftFontSize(leftFontSize);
    field->setImageResource(imageRef);

    Object refObj(ref);
    // The widget is given a plain pointer to the field. The shared pointer returned in
    // SignatureData keeps the field alive, so the caller has to hold it while the widget is in
    // use.
    auto widget = std::make_shared<AnnotWidget>(this, &annotObj, &refObj, field.get());
    widget->setFlags(widget->getFlags() | Annot::flagPrint | Annot::flagNoRotate);
    // A new widget has no rotation to preserve, hence the 0.
    widget->setAppearCharacs(signingCharacs(xref.get(), 0, borderColor.get(), backgroundColor.get()));
    auto border = std::make_unique<AnnotBorderArray>();
    border->setWidth(borderWidth);
    widget->setBorder(std::move(border));

    // Stays null when the field made no widget of its own; the caller has to check for that.
    FormWidget *formWidget = nullptr;
    if (field->getWidgetCount() > 0) {
        formWidget = field->getWidgetAt(field->getWidgetCount() - 1);
        formWidget->setWidgetAnnotation(widget);
    }
    return SignatureData{ref, std::move(widget), formWidget, std::move(field)};
}

// Adds a temporary signature field to this document, signs through it into the new file, then
// removes the field again. Page and field failures return before the page is touched; from
// addAnnot on, control runs through to the removal at the end.
std::optional<CryptoSign::SigningErrorMessage>
PDFDoc::sign(const std::string &saveFilename, const CryptoSign::SigningOperationData &data,
             std::unique_ptr<GooString> &&partialFieldName, int pageNumber, const PDFRectangle &rect,
             const GooString &signatureText, const GooString &signatureTextLeft, double fontSize, double leftFontSize,
             std::unique_ptr<AnnotColor> &&fontColor, double borderWidth, std::unique_ptr<AnnotColor> &&borderColor,
             std::unique_ptr<AnnotColor> &&backgroundColor, const GooString *reason, const GooString *location,
             const std::string &imagePath, const std::optional<GooString> &ownerPassword,
             const std::optional<GooString> &userPassword)
{
    Page *page = getPage(pageNumber);
    if (!page) {
        return CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }
    auto created = createSignature(page, std::move(partialFieldName), rect, signatureText, signatureTextLeft, fontSize,
                                   leftFontSize, std::move(fontColor), borderWidth, std::move(borderColor),
                                   std::move(backgroundColor), imagePath);
    if (auto *failure = std::get_if<CryptoSign::SigningErrorMessage>(&created)) {
        return std::move(*failure);
    }
    SignatureData &signature = std::get<SignatureData>(created);

    // Locked: once signed, the field must not be moved or deleted by a viewer.
    constexpr unsigned int flagLocked = 0x80;
    signature.annotWidget->setFlags(signature.annotWidget->getFlags() | flagLocked);
    if (const Object &acroForm = catalog->getAcroForm(); acroForm.isDictObject()) {
        // Signatures exist, and the file is to be appended to only.
        acroForm.getDictPtr()->set("SigFlags", Object(3));
    }
    // Before signing, so that the saved file's page lists the widget.
    page->addAnnot(signature.annotWidget);

    std::optional<CryptoSign::SigningErrorMessage> result;
    // The cast gives null for a null widget too, so both cases end in the error branch.
    if (auto *formWidget = dynamic_cast<FormWidgetSignature *>(signature.formWidget)) {
        result = formWidget->signDocument(saveFilename, data, reason, location, ownerPassword, userPassword);
    } else {
        // Taken out again below all the same: the page must not keep a widget whose field is gone.
        result = CORVANE_SIGNING_ERROR(SigningFailureKind::InternalError);
    }

    // The signed document lives in saveFilename only: this one goes back to its unsigned contents.
    if (const Object &v = signature.field->getFieldObject()->dictLookupUnfetched("V"); v.isRefObject()) {
        xref->removeIndirectObject(v.getRefValue());
    }
    // The page and the form drop their references first and the object goes last, so that neither
    // is left pointing at a removed object.
    page->removeAnnot(signature.annotWidget);
    catalog->removeFormFromAcroForm(signature.ref);
    xref->removeIndirectObject(signature.ref);
    return result;
}
