#include "BiffWriter.h"

#include <QIODevice>
#include <QStringEncoder>
#include <QtEndian>

#include <atomic>
#include <cstring>

namespace
{

// Large enough for the longest record (a LABEL of 12 + 65527 bytes) with room
// to spare, small enough that a sheet of any size streams through it.
constexpr qsizetype kBufferSize = qsizetype(1) << 17;

// GBK bytes of every BMP character already met, shared by all writers: one
// entry per UTF-16 unit, 0 while unknown, else (byte count << 16) | bytes.
// Asking the codec once per distinct character keeps the codec off the per-
// cell path, and encoding character by character is what lets an unmappable
// one become exactly one "?" and a cut fall on a character boundary.
std::atomic<quint32> g_gbk[0x10000];

constexpr quint32 kQuestionMark = (1u << 16) | quint32('?');

quint32 gbkEntry(char16_t c)
{
    quint32 e = g_gbk[c].load(std::memory_order_relaxed);
    if (e != 0)
        return e;
    QStringEncoder encoder("GBK");
    const QChar ch(c);
    const QByteArray b = encoder.encode(QStringView(&ch, 1));
    if (encoder.hasError() || b.isEmpty() || b.size() > 2)
        e = kQuestionMark;
    else if (b.size() == 1)
        e = (1u << 16) | uchar(b.at(0));
    else
        e = (2u << 16) | (quint32(uchar(b.at(0))) << 8) | uchar(b.at(1));
    g_gbk[c].store(e, std::memory_order_relaxed);
    return e;
}

// Writes the GBK bytes of text to out, at most maxBytes, stopping before the
// first character that would not fit whole; returns the bytes written.
qsizetype encodeGbk(QStringView text, char *out, qsizetype maxBytes)
{
    const char16_t *p = text.utf16();
    const qsizetype size = text.size();
    if (2 * size <= maxBytes) {
        // Room for two bytes a unit: nothing can be cut, so the bytes go
        // straight out, a run of ASCII without a look-up.
        char *o = out;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                *o++ = char(c);
                continue;
            }
            quint32 e;
            if (QChar::isSurrogate(c)) {
                if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(p[i + 1]))
                    ++i;
                e = kQuestionMark;
            } else {
                e = gbkEntry(c);
            }
            if ((e >> 16) == 1) {
                *o++ = char(e & 0xFF);
            } else {
                *o++ = char((e >> 8) & 0xFF);
                *o++ = char(e & 0xFF);
            }
        }
        return o - out;
    }
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = p[i];
        quint32 e;
        if (c < 0x80) {
            e = (1u << 16) | c;
        } else if (QChar::isSurrogate(c)) {
            // A character beyond the BMP has no GBK form: one "?" for the pair.
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(p[i + 1]))
                ++i;
            e = kQuestionMark;
        } else {
            e = gbkEntry(c);
        }
        const qsizetype len = e >> 16;
        if (n + len > maxBytes)
            break;
        if (len == 1) {
            out[n++] = char(e & 0xFF);
        } else {
            out[n++] = char((e >> 8) & 0xFF);
            out[n++] = char(e & 0xFF);
        }
    }
    return n;
}

inline void put16(char *p, quint16 v)
{
    qToLittleEndian<quint16>(v, p);
}

// Every UTF-16 unit gives at most two GBK bytes.
qsizetype gbkBound(QStringView text, qsizetype maxBytes)
{
    return qMin<qsizetype>(maxBytes, 2 * text.size());
}

} // namespace

BiffWriter::BiffWriter(QIODevice *device, int columnCount)
    : m_device(device), m_columnCount(qMax(1, columnCount)), m_buffer(size_t(kBufferSize))
{
    if (!m_device || !m_device->isWritable())
        fail(QStringLiteral("文件没有打开，不能写入。"));
}

BiffWriter::~BiffWriter()
{
    flush();
}

bool BiffWriter::writeBof()
{
    if (hasError() || !ensureRoom(12))
        return false;
    char *r = reserve(12);
    put16(r, kBof);
    put16(r + 2, 8);
    put16(r + 4, 0x0000);  // version
    put16(r + 6, 0x0010);  // worksheet substream
    put16(r + 8, 0x0000);  // build
    put16(r + 10, 0x0000); // year
    return true;
}

bool BiffWriter::writeCodePage()
{
    if (hasError() || !ensureRoom(6))
        return false;
    char *r = reserve(6);
    put16(r, kCodePage);
    put16(r + 2, 2);
    put16(r + 4, kGbkCodePage);
    return true;
}

bool BiffWriter::writeEof()
{
    if (hasError() || !ensureRoom(4))
        return false;
    char *r = reserve(4);
    put16(r, kEof);
    put16(r + 2, 0);
    return flush();
}

bool BiffWriter::writeBlank()
{
    if (!beginCell() || !ensureRoom(10))
        return false;
    char *r = reserve(10);
    put16(r, kBlank);
    put16(r + 2, 6);
    put16(r + 4, quint16(m_row));
    put16(r + 6, quint16(m_column));
    put16(r + 8, kBlankXf);
    endCell();
    return true;
}

bool BiffWriter::writeInteger(qint64 value)
{
    if (!fitsRk(value))
        return writeNumber(double(value));
    if (!beginCell() || !ensureRoom(14))
        return false;
    char *r = reserve(14);
    put16(r, kRk);
    put16(r + 2, 10);
    put16(r + 4, quint16(m_row));
    put16(r + 6, quint16(m_column));
    put16(r + 8, 0);
    // Bit 1 marks an integer, bit 0 clear means not divided by 100.
    const quint32 rk = (quint32(qint32(value)) << 2) | 2u;
    qToLittleEndian<quint32>(rk, r + 10);
    endCell();
    return true;
}

bool BiffWriter::writeNumber(double value)
{
    if (!beginCell() || !ensureRoom(18))
        return false;
    char *r = reserve(18);
    put16(r, kNumber);
    put16(r + 2, 14);
    put16(r + 4, quint16(m_row));
    put16(r + 6, quint16(m_column));
    put16(r + 8, 0);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<quint64>(bits, r + 10);
    endCell();
    return true;
}

bool BiffWriter::writeLabel(const QString &text)
{
    return writeLabel(QStringView(text));
}

bool BiffWriter::writeLabel(QStringView text)
{
    const qsizetype bound = gbkBound(text, kMaxLabelBytes);
    if (!beginCell() || !ensureRoom(12 + bound))
        return false;
    char *r = m_buffer.data() + m_used;
    const qsizetype len = encodeGbk(text, r + 12, bound);
    put16(r, kLabel);
    put16(r + 2, quint16(8 + len));
    put16(r + 4, quint16(m_row));
    put16(r + 6, quint16(m_column));
    put16(r + 8, 0);
    put16(r + 10, quint16(len));
    m_used += 12 + len;
    endCell();
    return true;
}

bool BiffWriter::flush()
{
    if (hasError())
        return false;
    const char *p = m_buffer.data();
    qsizetype left = m_used;
    m_used = 0;
    while (left > 0) {
        const qint64 n = m_device->write(p, left);
        if (n <= 0)
            return fail(QStringLiteral("写入文件失败：%1").arg(m_device->errorString()));
        p += n;
        left -= n;
    }
    return true;
}

QByteArray BiffWriter::toGbk(const QString &text, int maxBytes)
{
    QByteArray out(gbkBound(text, maxBytes < 0 ? 2 * text.size() : maxBytes), Qt::Uninitialized);
    out.truncate(encodeGbk(text, out.data(), out.size()));
    return out;
}

bool BiffWriter::beginCell()
{
    if (hasError())
        return false;
    // Row and column numbers are 16-bit: a cell past them would land on top
    // of an earlier one, so the writer stops instead.
    if (m_row >= kMaxRows || m_column >= kMaxColumns)
        return fail(QStringLiteral("单元格超出了 Excel 工作表的范围（第 %1 行，第 %2 列）。")
                        .arg(m_row + 1)
                        .arg(m_column + 1));
    return true;
}

void BiffWriter::endCell()
{
    if (m_column == m_columnCount - 1) {
        ++m_row;
        m_column = 0;
    } else {
        ++m_column;
    }
}

bool BiffWriter::ensureRoom(qsizetype bytes)
{
    if (m_used + bytes <= qsizetype(m_buffer.size()))
        return true;
    return flush();
}

char *BiffWriter::reserve(qsizetype bytes)
{
    char *p = m_buffer.data() + m_used;
    m_used += bytes;
    return p;
}

bool BiffWriter::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    m_used = 0;
    return false;
}
