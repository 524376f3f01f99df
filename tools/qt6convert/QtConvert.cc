// One page of a file through the Qt6 frontend's PostScript converter, and the same page through its raster
// rendering, for tools/qt6-ps-sweep.py, which renders the PostScript and compares the two.
//
//   corvane-qt6-convert [--eps] FILE PAGE OUT.ps [RASTER.png DPI]
//
// PAGE counts from 1. Exit status 0 when both were written, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "frontend-qt6/Converter.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int i = 1;
    bool eps = false;
    if (i < argc && !std::strcmp(argv[i], "--eps")) {
        eps = true;
        ++i;
    }
    if (argc - i != 3 && argc - i != 5) {
        std::fprintf(stderr, "usage: corvane-qt6-convert [--eps] FILE PAGE OUT.ps [RASTER.png DPI]\n");
        return 1;
    }
    std::unique_ptr<Corvane::Document> doc = Corvane::Document::load(QString::fromLocal8Bit(argv[i]));
    if (!doc || doc->isLocked()) {
        std::fprintf(stderr, "cannot open %s\n", argv[i]);
        return 1;
    }
    const int page = std::atoi(argv[i + 1]);
    std::unique_ptr<Corvane::PSConverter> converter = doc->psConverter();
    converter->setOutputFileName(QString::fromLocal8Bit(argv[i + 2]));
    converter->setPageList({page});
    if (eps) {
        converter->setPSOptions(Corvane::PSConverter::DrawAsPrinted | Corvane::PSConverter::WriteEps);
    }
    if (!converter->convert()) {
        std::fprintf(stderr, "page %d: conversion failed (error %d)\n", page, static_cast<int>(converter->lastError()));
        return 1;
    }
    if (argc - i == 5) {
        // As the PostScript renderer draws: anti-aliased.
        doc->setRenderHint(Corvane::Document::VectorAntialiasing | Corvane::Document::TextAntialiasing);
        std::unique_ptr<Corvane::Page> p = doc->page(page - 1);
        const double dpi = std::atof(argv[i + 4]);
        const QImage image = p ? p->renderToImage(dpi, dpi) : QImage();
        if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[i + 3]))) {
            std::fprintf(stderr, "page %d: no raster image\n", page);
            return 1;
        }
    }
    return 0;
}
