// The Qt6 frontend's page text and links over every page of a file, for tools/qt6-text-sweep.py and
// tools/qt6-links-sweep.py:
//
//   --check     per page, whether Page::text (physical layout and reading order), Page::textList and both
//               searches (for the page's first three words of three letters or more and the phrase of its first
//               two words; the one-match form over the first five matches and back) give exactly what the core
//               text device gives under the same settings: "check PAGE text reading list search WORDS" with 1
//               for equal
//   --words     the words of textList: "page PAGE", then "w X0 Y0 X1 Y1 TEXT"
//   --search F  for each line "PAGE<TAB>TEXT" of F, the rectangles of search(TEXT, IgnoreCase | AcrossLines):
//               "hit PAGE X0 Y0 X1 Y1<TAB>TEXT"
//   --time      per page, the milliseconds of Page::text: "page PAGE MS"
//   --links     per link of Page::links: "link PAGE KIND X0 Y0 X1 Y1 TARGET TOP WHAT" with the area normalised
//               (x0 < x1, y0 < y1), KIND goto, gotor, uri, launch, action or other, TARGET the destination's page
//               (0 for none), TOP its top in points from the top of the target page (-1 for none) and WHAT the
//               URI, the file, the action type or the link type ("-" for none); then the page's open and close
//               actions: "action PAGE open|close TYPE"
//
// Usage: corvane-qt6-pages MODE... FILE
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QRectF>
#include <QString>

#include "base/CharTypes.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Page.h"
#include "text/TextOutputDev.h"
#include "text/TextPage.h"
#include "text/TextWord.h"
#include "text/TextWordList.h"

namespace {

using Corvane::Page;

QString coreText(PDFDoc *doc, int pageNum, bool physLayout)
{
    TextOutputDev dev(nullptr, physLayout, 0, false, false, false);
    doc->displayPageSlice(&dev, pageNum, 72, 72, 0, false, true, false, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                          nullptr, true);
    return QString::fromUtf8(dev.getText(std::nullopt).toStr().c_str());
}

bool sameList(PDFDoc *doc, const Page &page)
{
    const std::vector<std::unique_ptr<Corvane::TextBox>> boxes = page.textList();
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    doc->displayPageSlice(&dev, page.index() + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1, nullptr, nullptr,
                          nullptr, nullptr, true);
    const std::unique_ptr<TextWordList> words = dev.makeWordList();
    if (!words || static_cast<size_t>(words->getLength()) != boxes.size()) {
        return false;
    }
    std::map<const TextWord *, const Corvane::TextBox *> boxOf;
    for (int i = 0; i < words->getLength(); ++i) {
        boxOf[words->get(i)] = boxes[static_cast<size_t>(i)].get();
    }
    for (int i = 0; i < words->getLength(); ++i) {
        const TextWord *w = words->get(i);
        const Corvane::TextBox &b = *boxes[static_cast<size_t>(i)];
        double x0, y0, x1, y1;
        w->getBBox(&x0, &y0, &x1, &y1);
        if (b.text() != QString::fromUtf8(w->getText().c_str()) ||
            b.boundingBox() != QRectF(x0, y0, x1 - x0, y1 - y0) || b.hasSpaceAfter() != w->getSpaceAfter() ||
            b.rotation() != w->getRotation()) {
            return false;
        }
        for (int c = 0; c <= w->getLength(); ++c) {
            QRectF expected;
            if (c < w->getLength()) {
                w->getCharBBox(c, &x0, &y0, &x1, &y1);
                expected = QRectF(x0, y0, x1 - x0, y1 - y0);
            }
            if (b.charBoundingBox(c) != expected) {
                return false;
            }
        }
        const auto next = w->getNext() ? boxOf.find(w->getNext()) : boxOf.end();
        if (b.nextWord() != (next == boxOf.end() ? nullptr : next->second)) {
            return false;
        }
    }
    return true;
}

std::vector<Unicode> ucs4(const QString &s)
{
    const QList<uint> u = s.toUcs4();
    return std::vector<Unicode>(u.begin(), u.end());
}

// Both searches of the frontend against the core's text page searched the same way.
bool sameSearch(PDFDoc *doc, const Page &page, const QString &term)
{
    TextOutputDev dev(nullptr, true, 0, false, false, false);
    doc->displayPage(&dev, page.index() + 1, 72, 72, 0, false, true, false, nullptr, nullptr, nullptr, nullptr, true);
    std::unique_ptr<TextPage> text = dev.takeText();
    const std::vector<Unicode> s = ucs4(term);
    const int len = static_cast<int>(s.size());

    QList<QRectF> expected;
    double l = 0, t = 0, r = 0, b = 0;
    PDFRectangle cont;
    bool hyphen;
    for (;;) {
        cont.x1 = DBL_MAX;
        if (!text->findText(s.data(), len, false, true, true, false, false, false, true, false, false, &l, &t, &r, &b,
                            &cont, &hyphen)) {
            break;
        }
        expected.append(QRectF(l, t, r - l, b - t));
        if (cont.x1 != DBL_MAX) {
            expected.append(QRectF(cont.x1, cont.y2, cont.x2 - cont.x1, cont.y1 - cont.y2));
        }
    }
    if (page.search(term, Page::IgnoreCase | Page::AcrossLines) != expected) {
        return false;
    }

    // The one-match form from the top and onwards, then back from the last.
    double el = 0, et = 0, er = 0, eb = 0, fl = 0, ft = 0, fr = 0, fb = 0;
    bool first = true;
    for (int step = 0; step < 5; ++step) {
        const bool found = text->findText(s.data(), len, first, true, !first, false, false, false, false, false, false,
                                          &el, &et, &er, &eb, nullptr, nullptr);
        if (found != page.search(term, fl, ft, fr, fb, first ? Page::FromTop : Page::NextResult, Page::IgnoreCase)) {
            return false;
        }
        if (!found) {
            break;
        }
        if (el != fl || et != ft || er != fr || eb != fb) {
            return false;
        }
        first = false;
    }
    const bool back = text->findText(s.data(), len, false, true, true, false, false, false, false, true, false, &el,
                                     &et, &er, &eb, nullptr, nullptr);
    return back == page.search(term, fl, ft, fr, fb, Page::PreviousResult, Page::IgnoreCase) &&
           (!back || (el == fl && et == ft && er == fr && eb == fb));
}

QStringList termsOf(const Page &page)
{
    QStringList words, terms;
    for (const std::unique_ptr<Corvane::TextBox> &box : page.textList()) {
        words.append(box->text());
    }
    for (const QString &w : words) {
        if (w.size() >= 3 && terms.size() < 3 && !terms.contains(w)) {
            terms.append(w);
        }
    }
    if (words.size() >= 2) {
        terms.append(words[0] + QLatin1Char(' ') + words[1]);
    }
    return terms;
}

void printLinks(PDFDoc *core, const Page &page)
{
    const int number = page.index() + 1;
    for (const std::unique_ptr<Corvane::Link> &link : page.links()) {
        const QRectF a = link->linkArea().normalized();
        std::string kind = "other", what = std::to_string(static_cast<int>(link->linkType()));
        int target = 0;
        double top = -1;
        switch (link->linkType()) {
        case Corvane::Link::Goto: {
            const auto &go = static_cast<const Corvane::LinkGoto &>(*link);
            const Corvane::LinkDestination d = go.destination();
            kind = go.isExternal() ? "gotor" : "goto";
            what = go.isExternal() ? go.fileName().toStdString() : "-";
            target = d.pageNumber();
            const ::Page *targetPage = go.isExternal() || target < 1 ? nullptr : core->getPage(target);
            if (targetPage && d.destinationName().isEmpty()) {
                top = d.top() * targetPage->getCropHeight();
            }
            break;
        }
        case Corvane::Link::Browse:
            kind = "uri";
            what = static_cast<const Corvane::LinkBrowse &>(*link).url().toStdString();
            break;
        case Corvane::Link::Execute:
            kind = "launch";
            what = static_cast<const Corvane::LinkExecute &>(*link).fileName().toStdString();
            break;
        case Corvane::Link::Action:
            kind = "action";
            what = std::to_string(static_cast<int>(static_cast<const Corvane::LinkAction &>(*link).actionType()));
            break;
        default:
            break;
        }
        std::printf("link %d %s %.6f %.6f %.6f %.6f %d %.3f %s\n", number, kind.c_str(), a.left(), a.top(), a.right(),
                    a.bottom(), target, top, what.empty() ? "-" : what.c_str());
    }
    for (const auto &[act, name] : {std::pair{Page::Opening, "open"}, {Page::Closing, "close"}}) {
        if (const std::unique_ptr<Corvane::Link> action = page.action(act)) {
            std::printf("action %d %s %d\n", number, name, static_cast<int>(action->linkType()));
        }
    }
}

int run(int argc, char **argv)
{
    bool check = false, words = false, timing = false, links = false;
    const char *searchFile = nullptr;
    int i = 1;
    for (; i < argc - 1; ++i) {
        if (!std::strcmp(argv[i], "--check")) {
            check = true;
        } else if (!std::strcmp(argv[i], "--words")) {
            words = true;
        } else if (!std::strcmp(argv[i], "--time")) {
            timing = true;
        } else if (!std::strcmp(argv[i], "--links")) {
            links = true;
        } else if (!std::strcmp(argv[i], "--search") && i + 1 < argc - 1) {
            searchFile = argv[++i];
        } else {
            break;
        }
    }
    if (i != argc - 1) {
        std::fprintf(stderr, "usage: corvane-qt6-pages [--check] [--words] [--search FILE] [--time] [--links] FILE\n");
        return 2;
    }
    Corvane::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    std::unique_ptr<Corvane::Document> doc = Corvane::Document::load(QString::fromLocal8Bit(argv[i]));
    if (!doc || doc->isLocked()) {
        std::fprintf(stderr, "cannot open %s\n", argv[i]);
        return 1;
    }
    PDFDoc *core = Corvane::DocumentData::of(*doc)->doc.get();

    std::multimap<int, QString> searches;
    if (searchFile) {
        std::ifstream in(searchFile);
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) {
                searches.emplace(std::atoi(line.c_str()), QString::fromStdString(line.substr(tab + 1)));
            }
        }
    }

    for (int index = 0; index < doc->numPages(); ++index) {
        std::unique_ptr<Page> page = doc->page(index);
        if (!page) {
            continue;
        }
        const int number = index + 1;
        if (timing) {
            const auto start = std::chrono::steady_clock::now();
            const QString text = page->text(QRectF());
            const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
            std::printf("page %d %.4f %d\n", number, ms.count(), static_cast<int>(text.size() > 0));
        }
        if (check) {
            const bool text = page->text(QRectF()) == coreText(core, number, true);
            const bool reading = page->text(QRectF(), Page::ReadingOrder) == coreText(core, number, false);
            const bool list = sameList(core, *page);
            bool search = true;
            const QStringList terms = termsOf(*page);
            for (const QString &term : terms) {
                search = sameSearch(core, *page, term) && search;
            }
            std::printf("check %d %d %d %d %d %lld\n", number, text, reading, list, search,
                        static_cast<long long>(terms.size()));
        }
        if (words) {
            std::printf("page %d\n", number);
            for (const std::unique_ptr<Corvane::TextBox> &box : page->textList()) {
                const QRectF r = box->boundingBox();
                std::printf("w %.3f %.3f %.3f %.3f %s\n", r.left(), r.top(), r.right(), r.bottom(),
                            box->text().toUtf8().constData());
            }
        }
        if (links) {
            printLinks(core, *page);
        }
        const auto range = searches.equal_range(number);
        for (auto it = range.first; it != range.second; ++it) {
            for (const QRectF &r : page->search(it->second, Page::IgnoreCase | Page::AcrossLines)) {
                std::printf("hit %d %.3f %.3f %.3f %.3f\t%s\n", number, r.left(), r.top(), r.right(), r.bottom(),
                            it->second.toUtf8().constData());
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return run(argc, argv);
}
