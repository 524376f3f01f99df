#include "document/PDFDocBuilder.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <string_view>

#include "document/PDFDoc.h"
#include "objects/CachedFile.h"

namespace {

constexpr std::string_view fileScheme = "file://";
constexpr std::string_view fdScheme = "fd://";

bool hasFileScheme(const GooString &uri)
{
    // The bare scheme, seven characters long, passes too and leaves an empty path.
    return uri.size() > 6 && std::string_view(uri).starts_with(fileScheme);
}

// The descriptor of an "fd://" location: a decimal number after the scheme (leading white space and a sign
// allowed) and nothing after it. Parsed by hand rather than with sscanf, whose numbers out of range are
// undefined; such a number is refused, as are -1 and trailing bytes.
std::optional<int> descriptorOf(const GooString &uri)
{
    std::string_view rest(uri);
    if (!rest.starts_with(fdScheme)) {
        return std::nullopt;
    }
    rest.remove_prefix(fdScheme.size());
    // The cast matters because isspace is undefined for negative char values.
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
        rest.remove_prefix(1);
    }
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so value cannot overflow. The extra 1 lets "-2147483648"
        // through; a positive 2147483648 also leaves the loop and is refused below.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<int>::max() || value == -1) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

PDFDocBuilder::~PDFDocBuilder() = default;

//------------------------------------------------------------------------
// LocalPDFDocBuilder
//------------------------------------------------------------------------

bool LocalPDFDocBuilder::handlesURI(const GooString &uri)
{
    // A path that itself contains "://" is accepted only with the file scheme in front.
    return hasFileScheme(uri) || uri.find("://") == std::string::npos;
}

std::unique_ptr<PDFDoc> LocalPDFDocBuilder::openPDFDoc(const GooString &uri,
                                                       const std::optional<GooString> &ownerPassword,
                                                       const std::optional<GooString> &userPassword)
{
    auto fileName = std::make_unique<GooString>(hasFileScheme(uri) ? uri.substr(fileScheme.size()) : uri.toStr());
    return std::make_unique<PDFDoc>(std::move(fileName), ownerPassword, userPassword);
}

//------------------------------------------------------------------------
// FileDescriptorPDFDocBuilder
//------------------------------------------------------------------------

bool FileDescriptorPDFDocBuilder::handlesURI(const GooString &uri)
{
    return descriptorOf(uri).has_value();
}

std::unique_ptr<PDFDoc> FileDescriptorPDFDocBuilder::openPDFDoc(const GooString &uri,
                                                                const std::optional<GooString> &ownerPassword,
                                                                const std::optional<GooString> &userPassword)
{
    const std::optional<int> fd = descriptorOf(uri);
    if (!fd) {
        return nullptr;
    }
    // The existing stdin stream is reused because a second stream on its descriptor would miss
    // bytes stdin has already buffered. When fdopen fails, the descriptor stays open and remains
    // the caller's.
    FILE *file = *fd == fileno(stdin) ? stdin : fdopen(*fd, "rb");
    if (!file) {
        return nullptr;
    }
    auto cachedFile = std::make_shared<CachedFile>(std::make_unique<FILECacheLoader>(file));
    // Read before the next statement, which moves cachedFile away.
    const auto length = static_cast<Goffset>(cachedFile->getLength());
    auto str = std::make_unique<CachedFileStream>(std::move(cachedFile), 0, false, length, Object(objNull));
    return std::make_unique<PDFDoc>(std::move(str), ownerPassword, userPassword);
}
