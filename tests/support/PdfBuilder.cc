#include "tests/support/PdfBuilder.h"

#include <cstdio>

#include "objects/Stream.h"
#include "objects/XRef.h"

namespace testsupport {

PdfBuilder::PdfBuilder() = default;

PdfBuilder::~PdfBuilder() = default;

int PdfBuilder::add(std::string body)
{
    bodies.push_back(std::move(body));
    return static_cast<int>(bodies.size());
}

std::string PdfBuilder::ref(int num)
{
    return std::to_string(num) + " 0 R";
}

std::string PdfBuilder::stream(std::string_view dictEntries, std::string_view data)
{
    std::string body = "<< ";
    body.append(dictEntries);
    body += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    body.append(data);
    body += "\nendstream";
    return body;
}

void PdfBuilder::finish()
{
    if (table) {
        return;
    }
    data = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(data.size());
        data += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xrefPos = data.size();
    data += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", off);
        data += row;
    }
    data += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xrefPos) + "\n%%EOF\n";
    file = std::make_unique<MemStream>(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
    table = std::make_unique<XRef>(file.get(), static_cast<Goffset>(xrefPos));
}

XRef *PdfBuilder::xref()
{
    finish();
    return table.get();
}

Object PdfBuilder::fetch(int num)
{
    return xref()->fetch(num, 0);
}

const std::string &PdfBuilder::bytes()
{
    finish();
    return data;
}

} // namespace testsupport
