#include "fonts/CharCodeToUnicode.h"

#include <cstdio>

#include "base/Error.h"
#include "base/HexDigits.h"
#include "base/gfile.h"

namespace {

// Leading spaces and tabs are skipped; false when no hexadecimal digit follows them.
bool parseHexLine(const char *line, Unicode *value)
{
    while (*line == ' ' || *line == '\t') {
        ++line;
    }
    if (hexDigitValue(*line) < 0) {
        return false;
    }
    Unicode v = 0;
    for (int d; (d = hexDigitValue(*line)) >= 0; ++line) {
        v = (v << 4) | static_cast<Unicode>(d);
    }
    *value = v;
    return true;
}

} // namespace

CharCodeToUnicode::CharCodeToUnicode(std::optional<std::string> tagA, std::vector<Unicode> mapA)
    : tag(std::move(tagA)), map(std::move(mapA))
{
}

std::unique_ptr<CharCodeToUnicode> CharCodeToUnicode::loadCidToUnicodeFile(const char *fileName,
                                                                           const std::string &collection)
{
    FILE *f = openFile(fileName, "r");
    if (!f) {
        error(errIO, -1, "Couldn't open cidToUnicode file '{0:s}'", fileName);
        return nullptr;
    }
    std::vector<Unicode> values;
    values.reserve(32768);
    char buf[64];
    while (getLine(buf, sizeof(buf), f)) {
        Unicode u = 0;
        if (!parseHexLine(buf, &u)) {
            error(errSyntaxWarning, -1, "Bad line ({0:d}) in cidToUnicode file '{1:s}'",
                  static_cast<int>(values.size() + 1), fileName);
        }
        values.push_back(u);
    }
    std::fclose(f);
    values.shrink_to_fit();
    return std::make_unique<CharCodeToUnicode>(collection, std::move(values));
}

int CharCodeToUnicode::mapToUnicode(CharCode c, const Unicode **u) const
{
    if (c >= map.size() || map[c] == 0) {
        return 0;
    }
    *u = &map[c];
    return 1;
}

std::shared_ptr<CharCodeToUnicode> ToUnicodeCache::findByTag(const std::string &tagA)
{
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if ((*it)->hasTag(tagA)) {
            std::shared_ptr<CharCodeToUnicode> hit = *it;
            if (it != cache.begin()) {
                cache.erase(it);
                cache.push_front(hit);
            }
            return hit;
        }
    }
    return nullptr;
}

void ToUnicodeCache::insert(std::shared_ptr<CharCodeToUnicode> ctu)
{
    if (size == 0) {
        return;
    }
    if (cache.size() >= size) {
        cache.pop_back();
    }
    cache.push_front(std::move(ctu));
}
