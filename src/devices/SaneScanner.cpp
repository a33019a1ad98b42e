/*
 * Drives a scanner through SANE and turns one page into an image or a BMP file. setUp() picks the
 * first device and leaves the rest to openAndConfigure(), which sets colour, resolution and area
 * by option name. scan() then reads the page frame by frame, and assemble() builds a QImage from
 * the raw bytes, which toBmp() encodes. The open handle and two atomic flags are shared between
 * scan() and cancel(), so another thread can stop a page while it is being read.
 */
#include "SaneScanner.h"

#include <QBuffer>
#include <QImageWriter>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kResolutionDpi = 72;

SANE_Handle handleOf(void *h)
{
    return static_cast<SANE_Handle>(h);
}

QString statusText(SANE_Status status)
{
    return QString::fromLocal8Bit(sane_strstatus(status));
}

// Returns the index of the option called name, or -1. Option 0 of a SANE device holds the number
// of options, so the search starts at 1; it ends at the first index without a descriptor.
int findOption(SANE_Handle h, const char *name)
{
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        if (!d)
            return -1;
        if (d->name && std::strcmp(d->name, name) == 0)
            return i;
    }
}

// An option the scanner offers and lets the program set now.
const SANE_Option_Descriptor *settable(SANE_Handle h, int index)
{
    if (index < 0)
        return nullptr;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, index);
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
        return nullptr;
    return d;
}

// The value buffer must match the type and size of the option, as SANE gets only an untyped
// pointer. A null error means the caller does not want the reason.
bool setRaw(SANE_Handle h, int index, const char *name, void *value, QString *error)
{
    const SANE_Status st = sane_control_option(h, index, SANE_ACTION_SET_VALUE, value, nullptr);
    if (st == SANE_STATUS_GOOD)
        return true;
    if (error)
        *error = QStringLiteral("扫描仪不接受设置 %1：%2").arg(QLatin1String(name), statusText(st));
    return false;
}

// Sets a numeric option to the allowed value nearest to \a wanted (or to the
// lowest or highest allowed value); an option the scanner lacks is skipped.
enum class Pick { Nearest, Lowest, Highest };

bool setNumber(SANE_Handle h, const char *name, double wanted, Pick pick, QString *error)
{
    const int index = findOption(h, name);
    const SANE_Option_Descriptor *d = settable(h, index);
    // Only single-word numbers are handled; an option holding an array has a larger size, which
    // one word would not fill. Skipping counts as success, so a device without separate x and y
    // resolutions can still be set up.
    if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
        d->size != sizeof(SANE_Word))
        return true;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    // A fixed-point word has 16 fractional bits: 1.5 is stored as 98304, so it must be converted
    // before it is compared with a plain number.
    auto toDouble = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    QList<double> allowed;
    double lo = -1e300, hi = 1e300;
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        lo = toDouble(d->constraint.range->min);
        hi = toDouble(d->constraint.range->max);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        const SANE_Word *list = d->constraint.word_list;
        // The first word of the list is its length; the values start at index 1.
        for (SANE_Word i = 1; i <= list[0]; ++i)
            allowed.append(toDouble(list[i]));
        // Sorted, the lowest value is first and the highest last, and a tie goes to the smaller
        // value, as min_element keeps the first. With 75, 150 and 300 allowed and 72 wanted, the
        // distances are 3, 78 and 228, so 75 is taken.
        std::sort(allowed.begin(), allowed.end());
    }
    double value = wanted;
    if (!allowed.isEmpty()) {
        if (pick == Pick::Lowest)
            value = allowed.first();
        else if (pick == Pick::Highest)
            value = allowed.last();
        else
            value =
                *std::min_element(allowed.cbegin(), allowed.cend(), [wanted](double a, double b) {
                    return std::abs(a - wanted) < std::abs(b - wanted);
                });
    } else if (pick == Pick::Lowest) {
        value = lo;
    } else if (pick == Pick::Highest) {
        value = hi;
    } else {
        // With a range of 100 to 600, a wanted 72 becomes 100.
        value = std::clamp(wanted, lo, hi);
    }
    SANE_Word w = fixed ? SANE_FIX(value) : SANE_Word(std::lround(value));
    return setRaw(h, index, name, &w, error);
}

// Colour: the standard name of the mode, else the first mode that says colour.
bool setColourMode(SANE_Handle h, QString *error)
{
    const int index = findOption(h, SANE_NAME_SCAN_MODE);
    const SANE_Option_Descriptor *d = settable(h, index);
    if (!d || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return true;
    QByteArray chosen;
    for (const SANE_String_Const *s = d->constraint.string_list; s && *s; ++s) {
        const QByteArray mode(*s);
        // The standard name wins even when a looser match came earlier; among looser matches the
        // first is kept.
        if (mode == SANE_VALUE_SCAN_MODE_COLOR) {
            chosen = mode;
            break;
        }
        const QByteArray lower = mode.toLower();
        if (chosen.isEmpty() && (lower.contains("color") || lower.contains("colour")))
            chosen = mode;
    }
    if (chosen.isEmpty())
        return true; // a grey-only scanner still gives a readable receipt
    // The library may use the full option size, so the buffer is at least that long, and the zero
    // filling ends the string. "Color" needs 6 bytes; with an option size of 10 the buffer has 10.
    QByteArray value(std::max<int>(d->size, chosen.size() + 1), '\0');
    std::memcpy(value.data(), chosen.constData(), size_t(chosen.size()));
    return setRaw(h, index, SANE_NAME_SCAN_MODE, value.data(), error);
}

// Reads one sample of a row as 0 to 255, whatever the depth. For 1-bit data the leftmost sample is
// the highest bit: index 10 is in byte 1, shifted right by 5. The caller keeps line and index
// within what linesOf() and plausible() have checked.
int sampleAt(const SaneScanner::Frame &f, int line, int index, bool grayLineArt)
{
    const char *row = f.data.constData() + qsizetype(line) * f.bytesPerLine;
    switch (f.depth) {
    case 1: {
        const bool bit = (static_cast<unsigned char>(row[index / 8]) >> (7 - index % 8)) & 1;
        // In grey line-art a set bit is black; in colour it is full intensity.
        return grayLineArt ? (bit ? 0 : 255) : (bit ? 255 : 0);
    }
    case 16: {
        quint16 v;
        // The copy avoids reading a 16-bit number at an address that may not be aligned for it.
        // Its high byte is the result: 0xABCD gives 0xAB.
        std::memcpy(&v, row + 2 * index, 2);
        return v >> 8;
    }
    default:
        return static_cast<unsigned char>(row[index]);
    }
}

// Counts only complete lines that really arrived, so a page cut short never leads to reading past
// the data. With 100 bytes per line and 950 bytes received the result is 9, even if 20 lines were
// announced.
int linesOf(const SaneScanner::Frame &f)
{
    if (f.bytesPerLine <= 0)
        return 0;
    const int available = int(f.data.size() / f.bytesPerLine);
    return f.lines >= 0 ? std::min(f.lines, available) : available;
}

// Checks that a row is long enough for its samples before sampleAt() reads it. A colour row of 600
// pixels at depth 8 needs 14400 bits, so at least 1800 bytes; more is accepted as padding. The
// 64-bit arithmetic keeps large sizes from overflowing.
bool plausible(const SaneScanner::Frame &f, int channels)
{
    if (f.pixelsPerLine <= 0 || f.bytesPerLine <= 0 ||
        (f.depth != 1 && f.depth != 8 && f.depth != 16))
        return false;
    const qint64 bitsNeeded = qint64(f.pixelsPerLine) * channels * f.depth;
    return qint64(f.bytesPerLine) * 8 >= bitsNeeded;
}

} // namespace

SaneScanner::SaneScanner()
{
    SANE_Int version = 0;
    // A failure is only remembered here; setUp() reports it, and the destructor then leaves out
    // sane_exit().
    m_initialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

SaneScanner::~SaneScanner()
{
    // The device must be closed before sane_exit(), after which no handle is valid.
    if (m_handle)
        sane_close(handleOf(m_handle));
    if (m_initialised)
        sane_exit();
}

bool SaneScanner::setUp(QString *error)
{
    // Cleared first, so that a search that fails or finds nothing leaves hasDevice() false.
    m_deviceName.clear();
    if (!m_initialised) {
        if (error)
            *error = QStringLiteral("扫描仪程序库无法启动。");
        return false;
    }
    const SANE_Device **devices = nullptr;
    // SANE_FALSE asks for network scanners as well as those attached to this machine.
    const SANE_Status st = sane_get_devices(&devices, SANE_FALSE);
    if (st != SANE_STATUS_GOOD) {
        if (error)
            *error = QStringLiteral("无法列出扫描仪：%1").arg(statusText(st));
        return false;
    }
    if (!devices || !devices[0])
        return true; // no scanner is not a failure of the set-up
    // The device list belongs to the library, so the name is copied for a later sane_open().
    m_deviceName = QString::fromLocal8Bit(devices[0]->name);
    return openAndConfigure(error);
}

// Opens the device unless it is open already, then applies the settings in order and stops at the
// first one refused. scan() calls this only when no handle is held.
bool SaneScanner::openAndConfigure(QString *error)
{
    if (!m_handle) {
        SANE_Handle h = nullptr;
        const SANE_Status st = sane_open(m_deviceName.toLocal8Bit().constData(), &h);
        if (st != SANE_STATUS_GOOD) {
            if (error)
                *error = QStringLiteral("无法打开扫描仪 %1：%2").arg(m_deviceName, statusText(st));
            return false;
        }
        m_handle = h;
    }
    SANE_Handle h = handleOf(m_handle);
    // The mode first: it may change which resolutions and areas are offered.
    return setColourMode(h, error) &&
           setNumber(h, SANE_NAME_SCAN_RESOLUTION, kResolutionDpi, Pick::Nearest, error) &&
           setNumber(h, SANE_NAME_SCAN_X_RESOLUTION, kResolutionDpi, Pick::Nearest, error) &&
           setNumber(h, SANE_NAME_SCAN_Y_RESOLUTION, kResolutionDpi, Pick::Nearest, error) &&
           setNumber(h, SANE_NAME_SCAN_TL_X, 0, Pick::Lowest, error) &&
           setNumber(h, SANE_NAME_SCAN_TL_Y, 0, Pick::Lowest, error) &&
           setNumber(h, SANE_NAME_SCAN_BR_X, 0, Pick::Highest, error) &&
           setNumber(h, SANE_NAME_SCAN_BR_Y, 0, Pick::Highest, error);
}

QImage SaneScanner::scan(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (m_deviceName.isEmpty())
        return fail(QStringLiteral("找不到扫描仪。"));
    // openAndConfigure() has already filled in the error, so it is passed on unchanged.
    if (!m_handle && !openAndConfigure(error))
        return QImage();
    SANE_Handle h = handleOf(m_handle);
    // Clears the mark left by an earlier cancel(), which would otherwise end this page at its
    // first read.
    m_cancelled = false;
    m_scanning = true;
    struct Done {
        SaneScanner *s;
        SANE_Handle h;
        // Every scan ends with a cancel, also a complete one: it returns the
        // scanner to its idle state for the next page.
        ~Done()
        {
            sane_cancel(h);
            s->m_scanning = false;
        }
    } done{this, h};

    QList<Frame> frames;
    QByteArray buffer(64 * 1024, '\0');
    // One round per frame. Most pages come as a single frame, while a three-pass scanner needs
    // sane_start() again for each colour.
    for (;;) {
        SANE_Status st = sane_start(h);
        if (st != SANE_STATUS_GOOD)
            return fail(QStringLiteral("扫描仪无法开始扫描：%1").arg(statusText(st)));
        SANE_Parameters p{};
        st = sane_get_parameters(h, &p);
        if (st != SANE_STATUS_GOOD)
            return fail(QStringLiteral("无法读取扫描参数：%1").arg(statusText(st)));
        Frame f;
        switch (p.format) {
        case SANE_FRAME_GRAY:
            f.kind = Frame::Kind::Gray;
            break;
        case SANE_FRAME_RGB:
            f.kind = Frame::Kind::Rgb;
            break;
        case SANE_FRAME_RED:
            f.kind = Frame::Kind::Red;
            break;
        case SANE_FRAME_GREEN:
            f.kind = Frame::Kind::Green;
            break;
        case SANE_FRAME_BLUE:
            f.kind = Frame::Kind::Blue;
            break;
        default:
            return fail(QStringLiteral("扫描仪送来的图像格式无法识别。"));
        }
        f.depth = p.depth;
        f.pixelsPerLine = p.pixels_per_line;
        f.bytesPerLine = p.bytes_per_line;
        f.lines = p.lines;
        // A read may return fewer bytes than the buffer holds, so got decides how much is kept.
        // The end of a frame arrives as a status of its own, not as a short read.
        for (;;) {
            if (m_cancelled)
                return fail(QStringLiteral("扫描已取消。"));
            SANE_Int got = 0;
            st = sane_read(h, reinterpret_cast<SANE_Byte *>(buffer.data()), SANE_Int(buffer.size()),
                           &got);
            if (st == SANE_STATUS_EOF)
                break;
            if (st != SANE_STATUS_GOOD)
                return fail(QStringLiteral("扫描失败：%1").arg(statusText(st)));
            f.data.append(buffer.constData(), got);
        }
        // Some scanners end a cancelled page as if it were complete.
        if (m_cancelled)
            return fail(QStringLiteral("扫描已取消。"));
        frames.append(std::move(f));
        // No valid page has more than three frames, so the count also stops a device that never
        // marks its last one.
        if (p.last_frame || frames.size() >= 3)
            break;
    }
    const QImage image = assemble(frames);
    if (image.isNull())
        return fail(QStringLiteral("扫描仪没有送来图像。"));
    return image;
}

QByteArray SaneScanner::scanBmp(QString *error)
{
    const QImage image = scan(error);
    return image.isNull() ? QByteArray() : toBmp(image);
}

void SaneScanner::cancel()
{
    // The flag is set before the library call, so that when sane_read() returns because of it,
    // scan() already sees the cancellation.
    m_cancelled = true;
    if (m_scanning && m_handle)
        sane_cancel(handleOf(m_handle));
}

QImage SaneScanner::assemble(const QList<Frame> &frames)
{
    if (frames.isEmpty())
        return {};
    const Frame &first = frames.first();
    // A lone red, green or blue frame does not enter here; it falls through and is turned down
    // below for its missing colours.
    if (frames.size() == 1 && (first.kind == Frame::Kind::Gray || first.kind == Frame::Kind::Rgb)) {
        const int channels = first.kind == Frame::Kind::Rgb ? 3 : 1;
        const int lines = linesOf(first);
        if (!plausible(first, channels) || lines <= 0)
            return {};
        QImage image(first.pixelsPerLine, lines,
                     channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        const bool lineArt = channels == 1;
        for (int y = 0; y < lines; ++y) {
            // Rows are fetched one by one because QImage pads each to a multiple of four bytes.
            uchar *out = image.scanLine(y);
            for (int i = 0; i < first.pixelsPerLine * channels; ++i)
                out[i] = uchar(sampleAt(first, y, i, lineArt));
        }
        return image;
    }
    // A three-pass scanner: one frame per colour, in the order it chose.
    const Frame *byColour[3] = {nullptr, nullptr, nullptr};
    for (const Frame &f : frames) {
        const int c = f.kind == Frame::Kind::Red     ? 0
                      : f.kind == Frame::Kind::Green ? 1
                      : f.kind == Frame::Kind::Blue  ? 2
                                                     : -1;
        // A grey or colour frame among several, or the same colour twice, makes the page unusable.
        if (c < 0 || byColour[c] || !plausible(f, 1))
            return {};
        byColour[c] = &f;
    }
    if (!byColour[0] || !byColour[1] || !byColour[2])
        return {};
    // The passes may differ slightly in size, so only the area all three cover is used: widths of
    // 612, 612 and 610 give 610.
    const int width = std::min(
        {byColour[0]->pixelsPerLine, byColour[1]->pixelsPerLine, byColour[2]->pixelsPerLine});
    const int lines =
        std::min({linesOf(*byColour[0]), linesOf(*byColour[1]), linesOf(*byColour[2])});
    if (width <= 0 || lines <= 0)
        return {};
    QImage image(width, lines, QImage::Format_RGB888);
    for (int y = 0; y < lines; ++y) {
        uchar *out = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = uchar(sampleAt(*byColour[c], y, x, false));
    }
    return image;
}

QByteArray SaneScanner::toBmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(image))
        return {};
    return bytes;
}
