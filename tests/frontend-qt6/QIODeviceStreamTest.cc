#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <QBuffer>

#include "frontend-qt6/QIODeviceInStream.h"
#include "frontend-qt6/QIODeviceOutStream.h"
#include "objects/Object.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"

namespace {

using Corvane::QIODeviceInStream;
using Corvane::QIODeviceOutStream;

// Bytes that differ from their neighbours at every offset below 65536, so that a read from the wrong place shows.
QByteArray pattern(int n)
{
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i) {
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return data;
}

std::string readChunk(Stream &str, int n)
{
    std::string out(static_cast<size_t>(n), '\0');
    out.resize(static_cast<size_t>(str.getChars(n, reinterpret_cast<unsigned char *>(out.data()))));
    return out;
}

// The offset of the first byte where the two differ (one ending first counts), npos when they are equal.
size_t firstDifference(const std::string &got, const std::string &expected)
{
    const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (mismatch.first == got.end() && mismatch.second == expected.end()) {
        return std::string::npos;
    }
    return static_cast<size_t>(mismatch.first - got.begin());
}

TEST(QIODeviceInStream, SubStreamsShareTheDeviceInAnyInterleaving)
{
    const QByteArray data = pattern(6000);
    QBuffer buffer;
    buffer.setData(data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QIODeviceInStream whole(&buffer, 0, false, data.size(), Object(objNull));
    EXPECT_EQ(whole.getKind(), strWeird);
    EXPECT_EQ(whole.getFileName(), nullptr);
    EXPECT_EQ(whole.getLength(), 6000);

    std::unique_ptr<Stream> first = whole.makeSubStream(100, true, 2500, Object(objNull));
    std::unique_ptr<Stream> second = whole.makeSubStream(3000, true, 2900, Object(objNull));
    std::unique_ptr<BaseStream> copy = whole.copy();
    ASSERT_TRUE(whole.rewind() && first->rewind() && second->rewind() && copy->rewind());
    std::string got[4];
    Stream *streams[] = {&whole, first.get(), second.get(), copy.get()};
    // Chunks that end inside the 1024-byte blocks, so that every stream refills while another has moved the
    // device.
    for (int round = 0; round < 24; ++round) {
        for (int s = 0; s < 4; ++s) {
            got[s] += readChunk(*streams[s], 300 + 170 * s);
            if (round % 3 == 0) {
                const int c = streams[s]->getChar();
                if (c != EOF) {
                    got[s].push_back(static_cast<char>(c));
                }
            }
        }
    }
    const std::string all = data.toStdString();
    EXPECT_EQ(firstDifference(got[0], all), std::string::npos);
    EXPECT_EQ(firstDifference(got[1], all.substr(100, 2500)), std::string::npos);
    EXPECT_EQ(firstDifference(got[2], all.substr(3000, 2900)), std::string::npos);
    EXPECT_EQ(firstDifference(got[3], all), std::string::npos);
    // A sub-stream read to its end stops at its own length and leaves its parent where it was.
    EXPECT_EQ(first->getChar(), EOF);
    EXPECT_EQ(first->getPos(), 2600);
    EXPECT_EQ(whole.getPos(), 6000);
}

TEST(QIODeviceInStream, GivesTheDeviceBackWhereTheLastRewindFoundIt)
{
    const QByteArray data = pattern(3000);
    QBuffer buffer;
    buffer.setData(data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(1234);
    {
        QIODeviceInStream str(&buffer, 0, false, data.size(), Object(objNull));
        ASSERT_TRUE(str.rewind());
        EXPECT_EQ(readChunk(str, 2000), data.left(2000).toStdString());
        str.setPos(100);
        EXPECT_EQ(str.getChar(), static_cast<unsigned char>(data[100]));
    }
    EXPECT_EQ(buffer.pos(), 1234);
}

TEST(QIODeviceInStream, FailingDevicesEndTheData)
{
    const QByteArray data = pattern(5000);
    {
        // Qt's -1 of a failed read is the end.
        frontendtest::FailingDevice device(data, 2500);
        QIODeviceInStream str(&device, 0, false, data.size(), Object(objNull));
        ASSERT_TRUE(str.rewind());
        EXPECT_EQ(readChunk(str, 5000), data.left(2500).toStdString());
        EXPECT_EQ(str.getChar(), EOF);
    }
    {
        // A device that cannot be brought to the offset gives nothing rather than bytes from elsewhere.
        frontendtest::FailingDevice device(data, data.size(), true);
        QIODeviceInStream str(&device, 0, false, data.size(), Object(objNull));
        str.setPos(1000);
        EXPECT_EQ(str.getChar(), EOF);
        EXPECT_EQ(device.readCalls, 0);
    }
}

// Counts the writes that reach the device.
class CountingBuffer : public QBuffer
{
public:
    int writes = 0;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        ++writes;
        return QBuffer::writeData(data, len);
    }
};

TEST(QIODeviceOutStream, WritesEverythingToTheDevice)
{
    CountingBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    {
        QIODeviceOutStream out(&buffer);
        out.put('%');
        const unsigned char bytes[] = {'P', 'D', 'F', 0, 0xff};
        out.write(bytes);
        EXPECT_EQ(out.getPos(), 6);
        // Text of any length is measured, then written whole in one write.
        const std::string longText(3000, 'x');
        const int before = buffer.writes;
        out.printf("<%s|%d|%.2f>", longText.c_str(), -42, 1.5);
        EXPECT_EQ(buffer.writes, before + 1);
        out.printf("%s", "");
        EXPECT_EQ(buffer.writes, before + 1);
        out.close();
        EXPECT_TRUE(buffer.isOpen());
    }
    EXPECT_TRUE(buffer.isOpen());
    const QByteArray expected = QByteArray("%PDF\0\xff", 6) + "<" + QByteArray(3000, 'x') + "|-42|1.50>";
    EXPECT_EQ(buffer.data(), expected);
}

TEST(QIODeviceOutStream, AFailedWriteIsReportedForGood)
{
    const unsigned char bytes[] = {'1', '2', '3', '4'};
    // A short write, a refused one of each kind of call.
    const std::function<void(QIODeviceOutStream &)> failing[] = {
        [&bytes](QIODeviceOutStream &out) { out.write(bytes); },
        [](QIODeviceOutStream &out) { out.printf("%s", "1234"); },
        [](QIODeviceOutStream &out) {
            for (int i = 0; i < 4; ++i) {
                out.put('x');
            }
        },
    };
    for (size_t i = 0; i < std::size(failing); ++i) {
        SCOPED_TRACE(i);
        frontendtest::FillingDevice device(6);
        ASSERT_TRUE(device.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QIODeviceOutStream out(&device);
        out.write(bytes);
        EXPECT_FALSE(out.writeFailed());
        failing[i](out);
        EXPECT_TRUE(out.writeFailed());
        // Nothing goes out after the gap: the rest would be read as the bytes before it.
        const int refusedBefore = device.refused;
        const qint64 takenBefore = device.taken.size();
        out.write(bytes);
        out.printf("more");
        out.put('x');
        EXPECT_TRUE(out.writeFailed());
        EXPECT_EQ(device.refused, refusedBefore);
        EXPECT_EQ(device.taken.size(), takenBefore);
    }
}

} // namespace
