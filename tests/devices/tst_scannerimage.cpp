// Putting a scanner's frames together into the picture that is stored.
#include "SaneScanner.h"

#include <QImage>
#include <QTest>

#include <cstring>

using Frame = SaneScanner::Frame;
// Makes the list known to the meta-type system, which addColumn and QFETCH use to carry a row's
// frames to the test.
Q_DECLARE_METATYPE(QList<Frame>)

namespace
{

// Nothing is checked here, so a row can describe a frame that contradicts itself; a line count of
// -1 stands for a height not known beforehand.
Frame frame(Frame::Kind kind, int depth, int pixels, int bytesPerLine, int lines, QByteArray data)
{
    Frame f;
    f.kind = kind;
    f.depth = depth;
    f.pixelsPerLine = pixels;
    f.bytesPerLine = bytesPerLine;
    f.lines = lines;
    f.data = std::move(data);
    return f;
}

QByteArray words16(std::initializer_list<quint16> values)
{
    QByteArray out;
    for (quint16 v : values)
        out.append(reinterpret_cast<const char *>(&v), 2); // host order, as the scanner sends
    return out;
}

QList<QRgb> grey(std::initializer_list<int> values)
{
    QList<QRgb> out;
    for (int v : values)
        out.append(qRgb(v, v, v));
    return out;
}

} // namespace

class TestScannerImage : public QObject
{
    Q_OBJECT

private slots:
    void assemble_data();
    void assemble();
    void bitmapFile();
};

void TestScannerImage::assemble_data()
{
    QTest::addColumn<QList<Frame>>("frames");
    QTest::addColumn<QSize>("size"); // empty: no picture
    QTest::addColumn<QList<QRgb>>("pixels");

    using K = Frame::Kind;
    // A line takes 3 bytes for 2 pixels, so each 0x77 is padding and must not turn up as a pixel.
    // The explicit length 6 matters: without it QByteArray would stop at the leading zero byte.
    QTest::newRow("grey, line padded")
        << QList<Frame>{frame(K::Gray, 8, 2, 3, 2, QByteArray("\x00\xff\x77\x80\x40\x77", 6))}
        << QSize(2, 2) << grey({0, 255, 128, 64});
    // 0xa0 is 1010 0000; read from the top bit, the three pixels are 1, 0, 1: black, white, black.
    QTest::newRow("line-art: a set bit is black")
        << QList<Frame>{frame(K::Gray, 1, 3, 1, 1, QByteArray("\xa0", 1))} << QSize(3, 1)
        << grey({0, 255, 0});
    QTest::newRow("colour") << QList<Frame>{frame(K::Rgb, 8, 2, 6, 1,
                                                  QByteArray("\x10\x20\x30\xff\x00\x80", 6))}
                            << QSize(2, 1)
                            << QList<QRgb>{qRgb(0x10, 0x20, 0x30), qRgb(0xff, 0, 0x80)};
    // The high byte of a sample is what remains: 0x1234 gives 0x12, and 0x00ff gives 0 instead of
    // being rounded up to 1.
    QTest::newRow("colour, 16 bits")
        << QList<Frame>{frame(K::Rgb, 16, 1, 6, 1, words16({0x1234, 0xff00, 0x00ff}))}
        << QSize(1, 1) << QList<QRgb>{qRgb(0x12, 0xff, 0x00)};
    QTest::newRow("three passes, any order")
        << QList<Frame>{frame(K::Blue, 8, 2, 2, 1, "\x03\x06"),
                        frame(K::Red, 8, 2, 2, 1, "\x01\x04"),
                        frame(K::Green, 8, 2, 2, 1, "\x02\x05")}
        << QSize(2, 1) << QList<QRgb>{qRgb(1, 2, 3), qRgb(4, 5, 6)};
    QTest::newRow("height known at the end, partial line dropped")
        << QList<Frame>{frame(K::Gray, 8, 1, 1, -1, QByteArray("\x01\x02\x03", 3))} << QSize(1, 3)
        << grey({1, 2, 3});
    // 5 bytes at 2 a line make two whole lines; the fifth byte is left out and the announced
    // height of 5 is not filled up.
    QTest::newRow("fewer lines than announced")
        << QList<Frame>{frame(K::Gray, 8, 2, 2, 5, QByteArray("\x01\x02\x03\x04\x05", 5))}
        << QSize(2, 2) << grey({1, 2, 3, 4});
    QTest::newRow("no data") << QList<Frame>{frame(K::Rgb, 8, 2, 6, 0, {})} << QSize()
                             << QList<QRgb>{};
    // Four RGB pixels of 8 bits need 12 bytes, but the line has 6, so a null image is expected.
    QTest::newRow("line shorter than its pixels")
        << QList<Frame>{frame(K::Rgb, 8, 4, 6, 1, QByteArray(6, '\x01'))} << QSize()
        << QList<QRgb>{};
    QTest::newRow("a colour missing")
        << QList<Frame>{frame(K::Red, 8, 1, 1, 1, "\x01"), frame(K::Green, 8, 1, 1, 1, "\x02")}
        << QSize() << QList<QRgb>{};
    // Three frames are present, so counting them would not reveal that green is missing.
    QTest::newRow("a colour twice")
        << QList<Frame>{frame(K::Red, 8, 1, 1, 1, "\x01"), frame(K::Red, 8, 1, 1, 1, "\x02"),
                        frame(K::Blue, 8, 1, 1, 1, "\x03")}
        << QSize() << QList<QRgb>{};
    // Two pixels of 4 bits do fit the 1-byte line, so the depth alone is the reason for refusal.
    QTest::newRow("unknown depth")
        << QList<Frame>{frame(K::Gray, 4, 2, 1, 1, "\x12")} << QSize() << QList<QRgb>{};
    QTest::newRow("no frames") << QList<Frame>{} << QSize() << QList<QRgb>{};
}

void TestScannerImage::assemble()
{
    QFETCH(QList<Frame>, frames);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, pixels);

    const QImage image = SaneScanner::assemble(frames);
    if (size.isEmpty()) {
        QVERIFY(image.isNull());
        return;
    }
    QCOMPARE(image.size(), size);
    QList<QRgb> got;
    // Pixels are gathered row by row, the order of the expected lists, with alpha forced to opaque
    // because qRgb yields opaque colours.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            got.append(image.pixel(x, y) | 0xff000000u);
    QCOMPARE(got, pixels);
}

void TestScannerImage::bitmapFile()
{
    // Three channels of different value would show red and blue swapped on the way through the
    // file.
    QImage image(3, 2, QImage::Format_RGB888);
    image.fill(qRgb(10, 200, 30));
    const QByteArray bmp = SaneScanner::toBmp(image);
    QVERIFY(bmp.startsWith("BM"));
    const QImage back = QImage::fromData(bmp, "BMP");
    QCOMPARE(back.size(), image.size());
    QCOMPARE(back.pixel(2, 1), qRgb(10, 200, 30));
}

QTEST_MAIN(TestScannerImage)
#include "tst_scannerimage.moc"
