#ifndef CORVANE_TESTS_FRONTEND_QT6_FRONTENDTESTSUPPORT_H
#define CORVANE_TESTS_FRONTEND_QT6_FRONTENDTESTSUPPORT_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include "document/PDFDoc.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "tests/support/TestSupport.h"

namespace frontendtest {

inline std::string fixturePath(const std::string &name)
{
    return testsupport::dataPath("frontend-qt6/" + name);
}

inline QByteArray fixture(const std::string &name)
{
    return QByteArray::fromStdString(testsupport::readFile(fixturePath(name)));
}

inline PDFDoc *coreDoc(const Corvane::Document &document)
{
    return Corvane::DocumentData::of(document)->doc.get();
}

// What make_fixtures.py recorded of PyMuPDF's view: whether it repaired each fixture, and the page count and
// the media and crop boxes (PDF coordinates) of each sampled documentation file.
struct OracleFile
{
    std::string path;
    int count = 0;
    std::vector<std::vector<double>> boxes; // per page: media box, then crop box
};

struct Oracle
{
    std::map<std::string, bool> repaired;
    std::vector<OracleFile> files;
};

inline Oracle readOracle()
{
    Oracle oracle;
    std::istringstream in(testsupport::readFile(fixturePath("oracle.txt")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "repaired") {
            std::string name;
            int flag;
            words >> name >> flag;
            oracle.repaired[name] = flag != 0;
        } else if (tag == "file") {
            oracle.files.emplace_back();
            words >> oracle.files.back().path >> oracle.files.back().count;
        } else if (tag == "page" && !oracle.files.empty()) {
            int number;
            std::vector<double> boxes(8);
            words >> number;
            for (double &v : boxes) {
                words >> v;
            }
            oracle.files.back().boxes.push_back(boxes);
        }
    }
    return oracle;
}

// Collects what the frontend's error sink receives while it lives, with the closure each call brought, and puts
// the default sink back when it goes.
class SinkCapture
{
public:
    SinkCapture() : SinkCapture(QVariant(QStringLiteral("capture"))) {}
    explicit SinkCapture(const QVariant &closure)
    {
        clear();
        Corvane::setDebugErrorFunction(&SinkCapture::receive, closure);
    }
    ~SinkCapture() { Corvane::setDebugErrorFunction(nullptr, QVariant()); }
    SinkCapture(const SinkCapture &) = delete;
    SinkCapture &operator=(const SinkCapture &) = delete;

    QStringList texts() const
    {
        std::scoped_lock lock(mutex());
        return list();
    }
    QVariantList closures() const
    {
        std::scoped_lock lock(mutex());
        return closureList();
    }
    void clear()
    {
        std::scoped_lock lock(mutex());
        list().clear();
        closureList().clear();
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &list()
    {
        static QStringList l;
        return l;
    }
    static QVariantList &closureList()
    {
        static QVariantList l;
        return l;
    }
    static void receive(const QString &text, const QVariant &closure)
    {
        std::scoped_lock lock(mutex());
        list().append(text);
        closureList().append(closure);
    }
};

// The messages of one type that Qt's message output receives while it lives (on the test's thread).
class QtMessageCapture
{
public:
    explicit QtMessageCapture(QtMsgType typeA) : previous(qInstallMessageHandler(&QtMessageCapture::handle))
    {
        type() = typeA;
        texts().clear();
    }
    ~QtMessageCapture() { qInstallMessageHandler(previous); }
    QtMessageCapture(const QtMessageCapture &) = delete;
    QtMessageCapture &operator=(const QtMessageCapture &) = delete;

    static QStringList &texts()
    {
        static QStringList list;
        return list;
    }

private:
    static QtMsgType &type()
    {
        static QtMsgType t = QtDebugMsg;
        return t;
    }
    static void handle(QtMsgType messageType, const QMessageLogContext &, const QString &text)
    {
        if (messageType == type()) {
            texts().append(text);
        }
    }
    QtMessageHandler previous;
};

// A readable, seekable device over bytes that fails as told: its reads from `failReadsFrom` on, or every seek.
class FailingDevice : public QIODevice
{
public:
    FailingDevice(const QByteArray &dataA, qint64 failReadsFromA, bool failSeeksA = false)
        : data(dataA), failReadsFrom(failReadsFromA), failSeeks(failSeeksA)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return data.size(); }
    bool seek(qint64 pos) override { return !failSeeks && QIODevice::seek(pos); }
    int readCalls = 0;

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        ++readCalls;
        const qint64 at = pos();
        if (at >= failReadsFrom) {
            return -1;
        }
        const qint64 n = std::min({maxSize, failReadsFrom - at, static_cast<qint64>(data.size()) - at});
        std::memcpy(out, data.constData() + at, static_cast<size_t>(std::max<qint64>(n, 0)));
        return std::max<qint64>(n, 0);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray data;
    qint64 failReadsFrom;
    bool failSeeks;
};

// A writable device that takes `room` bytes and then refuses, or takes a write only in part, as a full disk does.
class FillingDevice : public QIODevice
{
public:
    explicit FillingDevice(qint64 roomA) : room(roomA) {}
    QByteArray taken;
    int refused = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = std::min(size, room - static_cast<qint64>(taken.size()));
        if (n <= 0) {
            ++refused;
            return -1;
        }
        taken.append(data, n);
        return n;
    }

private:
    qint64 room;
};

} // namespace frontendtest

#endif
