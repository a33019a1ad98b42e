#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

class QIODevice;

/**
 * A streaming writer of a minimal Excel worksheet in the BIFF record format:
 * BOF, CODEPAGE, the cells and EOF, nothing else. Every record is a 2-byte type, a 2-byte
 * length and the data, all little-endian.
 *
 * Cells are not addressed by the caller: the writer fills the sheet row by
 * row with exactly columnCount() cells per row. After every cell the column
 * advances, and after the last column the row advances and the column returns
 * to 0.
 *
 * Records go to the device through a buffer of a fixed size, so a sheet of any
 * length needs the same little memory. A failure of the device, or a cell that
 * would fall outside the 16-bit row and column numbers, stops the writer: that
 * call and every later one return false, and errorString() says why.
 *
 * Text is written in the GBK code page; a character that has no GBK form is
 * written as "?".
 */
class BiffWriter
{
public:
    /** Number of addressable rows (0 to 65535). */
    static constexpr int kMaxRows = 65536;
    /** Number of addressable columns (0 to 65535). */
    static constexpr int kMaxColumns = 65536;
    /** Smallest integer an RK cell holds. */
    static constexpr qint64 kRkMin = -536870912;
    /** Largest integer an RK cell holds. */
    static constexpr qint64 kRkMax = 536870911;
    /** Most text bytes of one LABEL cell: its record length, 8 + bytes, is 16-bit. */
    static constexpr int kMaxLabelBytes = 65535 - 8;

    /** Record types. */
    static constexpr quint16 kBof = 0x0809;
    static constexpr quint16 kEof = 0x000A;
    static constexpr quint16 kBlank = 0x0201;
    static constexpr quint16 kRk = 0x027E;
    static constexpr quint16 kNumber = 0x0203;
    static constexpr quint16 kLabel = 0x0204;
    static constexpr quint16 kCodePage = 0x0042;

    /** Code page of the LABEL texts: GBK (Windows code page 936). */
    static constexpr quint16 kGbkCodePage = 936;

    /** XF index of an empty cell; the value cells use 0. */
    static constexpr quint16 kBlankXf = 0x0017;

    /**
     * Writes to \a device, which must be open for writing and stay so while
     * the writer lives, a sheet of \a columnCount columns (at least 1).
     */
    BiffWriter(QIODevice *device, int columnCount);
    /** Writes what is still buffered; call flush() or writeEof() to learn whether that worked. */
    ~BiffWriter();

    BiffWriter(const BiffWriter &) = delete;
    BiffWriter &operator=(const BiffWriter &) = delete;

    /** Returns the number of cells in a row. */
    int columnCount() const { return m_columnCount; }
    /** Returns the row of the next cell. */
    int row() const { return m_row; }
    /** Returns the column of the next cell. */
    int column() const { return m_column; }

    /** Writes the BOF record of a worksheet substream. */
    bool writeBof();
    /**
     * Writes the CODEPAGE record naming GBK. Written right after BOF, it tells
     * a spreadsheet program that does not assume code page 936 how to read
     * the LABEL bytes; without it LibreOffice shows them as Western text.
     */
    bool writeCodePage();
    /** Writes the EOF record and flushes the buffer to the device. */
    bool writeEof();

    /** Writes an empty cell. */
    bool writeBlank();
    /**
     * Writes a whole number: an RK cell when it lies in [kRkMin, kRkMax], a
     * NUMBER cell holding it as a double otherwise.
     */
    bool writeInteger(qint64 value);
    /** Writes a NUMBER cell holding \a value. */
    bool writeNumber(double value);
    /**
     * Writes a LABEL cell with the GBK bytes of \a text. Text longer than
     * kMaxLabelBytes bytes is cut after the last whole character that fits.
     */
    bool writeLabel(const QString &text);
    bool writeLabel(QStringView text);

    /** Hands everything buffered to the device. */
    bool flush();

    /** Returns true once a write has failed. */
    bool hasError() const { return !m_error.isEmpty(); }
    /** Returns why the writer stopped, "" while it has not. */
    QString errorString() const { return m_error; }

    /** Returns true when \a value fits an RK cell. */
    static bool fitsRk(qint64 value) { return value >= kRkMin && value <= kRkMax; }

    /**
     * Returns \a text in GBK bytes, "?" for each character without a GBK form,
     * at most \a maxBytes long (cut on a character boundary; -1: no limit).
     */
    static QByteArray toGbk(const QString &text, int maxBytes = -1);

private:
    bool beginCell();
    void endCell();
    bool ensureRoom(qsizetype bytes);
    char *reserve(qsizetype bytes);
    bool fail(const QString &message);

    QIODevice *m_device;
    int m_columnCount;
    int m_row = 0;
    int m_column = 0;
    std::vector<char> m_buffer;
    qsizetype m_used = 0;
    QString m_error;
};
