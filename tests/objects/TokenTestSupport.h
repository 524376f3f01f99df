/*
 * Helpers that turn bytes into a stream and parsed objects into exact text, so that token tests
 * can compare plain strings. Containers are described recursively, down to the scalar values.
 */
#ifndef CORVANE_TESTS_OBJECTS_TOKENTESTSUPPORT_H
#define CORVANE_TESTS_OBJECTS_TOKENTESTSUPPORT_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/support/StreamReading.h"
#include "tests/support/ErrorCapture.h"

namespace tokentest {

using testsupport::ErrorCapture;

// A memory stream that owns a copy of the bytes.
inline std::unique_ptr<Stream> memStream(const std::string &bytes, Object &&dict = Object(objNull))
{
    // Copying by range keeps zero bytes, and the caller's string may go away afterwards.
    return std::make_unique<AutoFreeMemStream>(std::vector<char>(bytes.begin(), bytes.end()), std::move(dict));
}

inline std::string hexBytes(const std::string &s)
{
    std::string out;
    char buf[4];
    // The unsigned type keeps bytes from 0x80 up at two digits; a negative char would be widened
    // and print as more. "Hi" gives 4869.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// A short, exact description of a token or object: its type and value (strings in hexadecimal, reals with
// 17 significant digits, containers recursively, streams by their dictionary).
inline std::string describe(const Object &obj)
{
    char buf[64];
    switch (obj.getType()) {
    case objBool:
        return obj.getBool() ? "true" : "false";
    case objInt:
        return "int " + std::to_string(obj.getInt());
    case objInt64:
        return "int64 " + std::to_string(obj.getInt64());
    case objReal:
        // Seventeen significant digits tell any two different doubles apart; 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "real %.17g", obj.getReal());
        return buf;
    case objString:
        return "string " + hexBytes(*obj.getString());
    case objName:
        return "name " + obj.getNameString();
    case objCmd:
        return std::string("cmd ") + obj.getCmd();
    case objRef:
        return "ref " + std::to_string(obj.getRefValue().num) + " " + std::to_string(obj.getRefValue().gen);
    case objArray: {
        std::string out = "[";
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            // An element that comes back as a reference prints as its two numbers, such as "ref 3
            // 0", and is not followed.
            out += (i ? ", " : "") + describe(obj.getArray()->getNF(i));
        }
        return out + "]";
    }
    case objDict: {
        std::string out = "<<";
        for (int i = 0; i < obj.dictGetLength(); ++i) {
            out += (i ? ", " : "") + std::string(obj.dictGetKey(i)) + ": " + describe(obj.dictGetValNF(i));
        }
        return out + ">>";
    }
    case objStream:
        // The dictionary object goes through describe too, so a stream made without one shows the
        // type name of its null object.
        return "stream " + describe(*obj.getStream()->getDictObject());
    default:
        return obj.getTypeName();
    }
}

inline std::string readAll(Stream *str)
{
    return testsupport::readByChar(str);
}

} // namespace tokentest

#endif
