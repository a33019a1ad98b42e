#pragma once

#include <QList>
#include <QString>

class CellSink;
class DataSet;
class QIODevice;

/** One column of an export: the dataset field it shows and its heading. */
struct ExportColumn {
    QString fieldName;
    QString title;
};

/**
 * Writes the rows of a dataset to an Excel worksheet file (BIFF records, see
 * BiffWriter), one sheet column per export column in the order given.
 *
 * The sheet: row 0 holds an empty cell in every column except the fourth,
 * which holds the title text (a sheet of fewer than four columns has no title
 * cell); row 1 holds the column headings when asked for; then one row per
 * record of the dataset. A null value gives an empty cell; an integer field
 * an integer cell; a float or decimal field a number cell; any other field a
 * text cell with the value's display text.
 *
 * The records are walked from the first with the dataset's controls frozen;
 * afterwards the dataset is back on the row it was on and its controls are
 * released, whether the export worked or not.
 *
 * An export that cannot be completed returns false with a message for the
 * user in errorString(); no half-written file is left behind, and a file of
 * the same name is replaced only by a complete sheet.
 */
class TDS2Excel
{
public:
    /** Exports \a columns of \a dataSet, which must outlive the exporter. */
    TDS2Excel(DataSet *dataSet, QList<ExportColumn> columns);

    /**
     * Writes the whole sheet to \a fileName, replacing any file of that name,
     * with \a title in the first row and the column headings when
     * \a withTitleRow. Returns true when the complete file is written.
     */
    bool ExportToFile(const QString &fileName, const QString &title, bool withTitleRow);

    /** The two file formats: the old binary sheet and the Office Open XML workbook. */
    enum class Format { Xls, Xlsx };
    /** Returns the format of \a fileName by its extension: .xlsx (any case) or else .xls. */
    static Format formatOf(const QString &fileName);

    /**
     * Writes the same cells as an .xlsx workbook of one sheet (libxlsxwriter
     * in constant-memory mode: memory stays flat however long the result).
     * ExportToFile() does this for a name ending in .xlsx.
     */
    bool exportXlsx(const QString &fileName, const QString &title, bool withTitleRow);

    /** Returns true when the dataset holds more records than an .xls sheet takes. */
    bool exceedsXls(bool withTitleRow);

    /** Writes the sheet as ExportToFile() does to \a device, already open for writing. */
    bool exportToDevice(QIODevice *device, const QString &title, bool withTitleRow);

    /** Returns why the last export failed, "" after a successful one. */
    QString errorString() const { return m_error; }

    /** Returns the most records a sheet holds below its one or two heading rows. */
    static int maxDataRows(bool withTitleRow);
    /** Returns the most records a sheet of \a format holds below its heading rows. */
    static int maxDataRows(bool withTitleRow, Format format);

    /** Rows of an .xlsx sheet. */
    static constexpr int kMaxXlsxRows = 1048576;
    /** Characters of one .xlsx cell. */
    static constexpr int kMaxXlsxText = 32767;

    /** Sheet column that holds the title text in the first row. */
    static constexpr int kTitleColumn = 3;

private:
    bool prepare(bool withTitleRow, Format format = Format::Xls);
    bool writeSheet(QIODevice *device, const QString &title, bool withTitleRow);
    bool writeCells(CellSink &sink, const QString &title, bool withTitleRow);
    bool fail(const QString &message);

    DataSet *m_dataSet;
    QList<ExportColumn> m_columns;
    QList<int> m_fields;
    QString m_error;
};
