// A Qt program on the installed frontend: it opens a small PDF from memory and a file that is not there, and
// checks that the library's diagnostics reach the sink it installs, so that a package that lost the core or Qt
// from its link, or a public header that needs more than Qt, fails here.
#include <cstdio>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/Version.h"

namespace {

QStringList messages;

void collect(const QString &message, const QVariant &)
{
    messages.append(message);
}

QByteArray makePdf()
{
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray offsets;
    const char *const bodies[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"};
    for (int i = 0; i < 3; ++i) {
        offsets += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n" + offsets;
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

int main()
{
    Corvane::setDebugErrorFunction(collect, QVariant());
    std::unique_ptr<Corvane::Document> doc = Corvane::Document::loadFromData(makePdf());
    if (!doc || doc->isLocked() || doc->xrefWasReconstructed()) {
        std::fprintf(stderr, "the document did not open cleanly\n");
        return 1;
    }
    if (Corvane::Document::load(QStringLiteral("/nonexistent/consumer.pdf")) ||
        !messages.value(0).startsWith(QStringLiteral("Error: Couldn't open file"))) {
        std::fprintf(stderr, "a missing file was not reported: '%s'\n", qPrintable(messages.value(0)));
        return 1;
    }
    std::printf("ok, frontend %s\n", qPrintable(Corvane::Version::string()));
    return 0;
}
