#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/**
 * An agent's manifest as the file holds it: a heading row and the rows
 * below it, every cell as text. Reads an .xlsx workbook (its first sheet)
 * or a text file of comma- or tab-separated values in UTF-8 or GBK, and
 * tells which it found. Nothing of the file is ever interpreted beyond its
 * cells: the cells are data and stay data.
 */
namespace ManifestFile
{
/** The largest file read: anything from this size up is refused. */
inline constexpr qint64 kMaxBytes = 100LL * 1024 * 1024;

/** The kind of file found. */
enum class Kind { Xlsx, Csv };

/** What a manifest file holds. */
struct Sheet {
    Kind kind = Kind::Csv;
    /** "UTF-8" or "GBK" for a text file; empty for a workbook. */
    QString encoding;
    /** ',' or '\t' for a text file. */
    QChar separator;
    /** The cells of the first row that is not empty. */
    QStringList headings;
    /** The rows below the headings that are not empty, each as long as the widest row. */
    QList<QStringList> rows;
    /** The file's row number (1 for its first line or sheet row) of each of rows. */
    QList<int> lines;

    /** Returns what was found, for the user: "Excel 工作簿 (.xlsx)" or "文本文件，UTF-8 编码，逗号分隔". */
    QString description() const;
};

/** The outcome of a read: the sheet, or why the file is refused ("" when read). */
struct ReadResult {
    Sheet sheet;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

/** Reads the file \a path; a file of kMaxBytes or more is refused without reading it. */
ReadResult read(const QString &path);
/** Reads a manifest from the bytes \a data of a file. */
ReadResult fromBytes(const QByteArray &data);

/**
 * Returns the records of \a text separated by \a separator: fields in
 * double quotes may hold separators, line breaks and doubled quotes.
 */
QList<QStringList> parseDelimited(const QString &text, QChar separator);

/** Returns \a rows as UTF-8 comma-separated text with a byte-order mark, quoting where needed. */
QByteArray toCsv(const QList<QStringList> &rows);
} // namespace ManifestFile
