#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <QVector>

#include <functional>
#include <optional>

class DataSet;

/*
 * The banded report model: what a report is made of (bands of positioned
 * items over a table of rows, with groups, sums and variables) and what it
 * becomes once laid out (pages of positioned items with their final texts).
 *
 * Everything here is plain data without a paint device. Positions and sizes
 * are millimetres, font sizes points, colours 0xRRGGBB. The layout needs to
 * know how tall a wrapped text is; the renderer passes a measure based on
 * real font metrics, and a rough estimate stands in when none is given, so
 * the layout can be computed and checked without a screen.
 *
 * Item texts may hold placeholders in square brackets, replaced when the band
 * is laid out:
 * - [Field]: the field of the band's row (field names without regard to case);
 * - [name]: a variable of the report, when no field has that name;
 * - [SUM(Field)], [COUNT]: the sum of a field and the number of rows in the
 *   band's scope: the group in group headers, footers and details, the page
 *   in the page footer, the whole report elsewhere;
 * - [LINE#]: the row's line number in the report, from 1;
 * - [PAGE#], [TOTALPAGES#]: this page's number and the number of pages;
 * - [DATE], [TIME], [DATETIME]: the print time as yyyy-MM-dd, HH:mm:ss and both.
 * Sums are exact decimals. A name that is neither a field nor a variable
 * prints empty and is listed in ReportDocument::unresolved.
 */

/** The font of a text item. */
struct ReportFont {
    double size = 10; ///< points
    bool bold = false;
    bool serif = false; ///< a Song-style face for headings; a sans face otherwise

    bool operator==(const ReportFont &) const = default;
};

/** Sides of an item's frame. */
enum ReportFrame : int {
    FrameNone = 0,
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = FrameLeft | FrameTop | FrameRight | FrameBottom,
};

/** One positioned element of a band. */
struct ReportItem {
    enum Kind {
        Text,   ///< a text, optionally framed; a framed empty text is a box
        Line,   ///< a straight line from the rect's top-left to its bottom-right
        Picture, ///< an image scaled into the rect, keeping its proportions
        Barcode  ///< the Code 128 symbol of the text, its bars filling the rect
    };

    /** Space between a frame and its text, millimetres. */
    static constexpr double kPaddingX = 0.8;
    static constexpr double kPaddingY = 0.4;
    /** The usual frame and line width, and the thick one around fields filled in by hand. */
    static constexpr double kThin = 0.2;
    static constexpr double kThick = 0.6;

    Kind kind = Text;
    QRectF rect;  ///< relative to the band's top-left corner (the page's left margin)
    QString text; ///< template with [placeholders]
    ReportFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    /** Grows with a long text; every stretching item of the band then ends at the band's bottom. */
    bool stretch = false;
    /** Written top to bottom, one character under the other. */
    bool vertical = false;
    int frame = FrameNone;
    double frameWidth = kThin; ///< frame or line width, millimetres
    quint32 color = 0x000000;
    std::optional<quint32> fill;
    /** Places of the numbers in the text: -1 as many as needed, else that many (rounded half away
     * from zero). */
    int decimals = -1;
    QByteArray picture;   ///< image file bytes (PNG, BMP, JPEG, ...)
    QString pictureField; ///< or the field of the row holding them
    QString pictureName;  ///< or a picture the renderer knows by name (the company emblem)

    /** Returns a text item. */
    static ReportItem textAt(const QRectF &rect, const QString &text, ReportFont font = {},
                             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    /** Returns an empty framed box. */
    static ReportItem box(const QRectF &rect, double width = kThin);
    /** Returns a line from \a from to \a to. */
    static ReportItem line(const QPointF &from, const QPointF &to, double width = kThin);
    /** Returns a picture item showing the image bytes held in \a field of the row. */
    static ReportItem pictureOf(const QRectF &rect, const QString &field);
    /**
     * Returns a barcode item: the Code 128 symbol of \a text (a template such
     * as "[NumID]"), its quiet zones inside \a rect.
     */
    static ReportItem barcodeOf(const QRectF &rect, const QString &text);
    /** Returns a picture item showing the renderer's picture called \a name. */
    static ReportItem namedPicture(const QRectF &rect, const QString &name);

    /** Frames the item on \a sides with \a width; returns itself. */
    ReportItem &framed(int sides = FrameAll, double width = kThin);
    /** Prints numbers with \a places decimals; returns itself. */
    ReportItem &withDecimals(int places);
    /** Lets the item grow with its text; returns itself. */
    ReportItem &stretching();
    /** Writes the text top to bottom; returns itself. */
    ReportItem &verticalText();
    /** Fills the background with \a rgb; returns itself. */
    ReportItem &filled(quint32 rgb);
};

/** The kinds of band, in the order they appear on a page. */
enum class BandKind {
    ReportTitle,  ///< once, at the top of the first page
    PageHeader,   ///< at the top of every page
    ColumnHeader, ///< under the page header of every page
    GroupHeader,  ///< where a group starts
    Detail,       ///< once per row
    GroupFooter,  ///< where a group ends
    Summary,      ///< once, after the last row
    PageFooter    ///< at the bottom of every page
};

/** Returns the name of a band kind ("Detail", "PageFooter", ...). */
QString bandKindName(BandKind kind);

/** A horizontal strip of items printed as a whole. */
struct ReportBand {
    double height = 0; ///< millimetres; stretching items may make it taller
    QList<ReportItem> items;
    /** Starts a new page after this band when more rows follow (one row per page). */
    bool pageBreakAfter = false;

    /** Adds \a item and returns it for further settings. */
    ReportItem &add(const ReportItem &item);
};

/** A level of grouping: a new group begins wherever the field's value changes from one row to the
 * next. */
struct ReportGroup {
    QString field;
    ReportBand header;
    ReportBand footer;
};

/** Paper and margins, millimetres. */
struct ReportPageSetup {
    double width = 210;
    double height = 297;
    double left = 10;
    double top = 10;
    double right = 10;
    double bottom = 10;

    /** Returns the printable width between the margins. */
    double contentWidth() const { return width - left - right; }
    /** Returns the printable height between the margins. */
    double contentHeight() const { return height - top - bottom; }

    static ReportPageSetup a4Portrait(double margin = 10);
    static ReportPageSetup a4Landscape(double margin = 10);
};

/** How the preview prints. */
enum class ReportPrintMode {
    PrinterDialog, ///< asks for the printer first
    DefaultPrinter ///< goes straight to the default printer
};

/** The rows a report runs over: named fields and values, read without regard to the field names'
 * case. */
class ReportData
{
public:
    ReportData() = default;
    explicit ReportData(const QStringList &fields);

    /**
     * Returns the rows of \a ds with \a fields (all fields when empty):
     * every row, or only the current one when \a currentRowOnly. A closed or
     * empty dataset gives no rows. A field the dataset lacks reads null.
     */
    static ReportData fromDataSet(const DataSet &ds, const QStringList &fields = {},
                                  bool currentRowOnly = false);

    const QStringList &fields() const { return m_fields; }
    /** Returns the index of a field, -1 when there is none. */
    int fieldIndex(const QString &name) const;
    int rowCount() const { return int(m_rows.size()); }
    /** Appends a row; missing values are null, extra values dropped. */
    void appendRow(const QVariantList &values);
    /** Returns a value; null for unknown fields and rows. */
    QVariant value(int row, const QString &field) const;
    QVariant value(int row, int field) const;
    /**
     * Adds the field \a name (or replaces its values) with \a compute run
     * for every row: the derived columns of a template.
     */
    void addColumn(const QString &name, const std::function<QVariant(int row)> &compute);

private:
    QStringList m_fields;
    QVector<QVariantList> m_rows;
};

/** A report ready to be laid out: page, bands, groups, rows and variables. */
struct Report {
    QString name;  ///< the template's name, e.g. "frRepMatchCar"
    QString title; ///< the preview window's caption
    ReportPageSetup page;
    ReportPrintMode printMode = ReportPrintMode::PrinterDialog;
    std::optional<ReportBand> reportTitle;
    std::optional<ReportBand> pageHeader;
    std::optional<ReportBand> columnHeader;
    QList<ReportGroup> groups; ///< outermost first
    std::optional<ReportBand> detail;
    std::optional<ReportBand> summary;
    std::optional<ReportBand> pageFooter;
    ReportData data;
    QVariantHash variables; ///< names as used in [name], e.g. "man", "s"
    QDateTime printTime;    ///< [DATE] and [TIME]; invalid: the clock when laid out
};

/** One element of a laid-out page: position on the page (millimetres from its top-left corner) and
 * final text. */
struct PageItem {
    ReportItem::Kind kind = ReportItem::Text;
    BandKind band = BandKind::Detail;
    QRectF rect;
    QString text;
    ReportFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    bool vertical = false;
    int frame = FrameNone;
    double frameWidth = ReportItem::kThin;
    quint32 color = 0x000000;
    std::optional<quint32> fill;
    QByteArray picture;
    QString pictureName;
    /** The text a barcode item encodes (kept apart from the page's texts). */
    QString barcode;
};

/** One laid-out page. */
struct ReportPage {
    int number = 0; ///< from 1
    double width = 210;
    double height = 297;
    QList<PageItem> items;

    /** Returns the non-empty texts of the page, top to bottom and left to right. */
    QStringList texts() const;
    /** Returns how many items show exactly \a text. */
    int count(const QString &text) const;
    /** Returns true when an item shows exactly \a text. */
    bool contains(const QString &text) const { return count(text) > 0; }
    /** Returns the first item showing exactly \a text, or nullptr. */
    const PageItem *find(const QString &text) const;
    /**
     * Returns the text of the nearest item to the right of the item showing
     * \a caption on the same line: the value printed beside a caption. Empty
     * when there is none.
     */
    QString textBeside(const QString &caption) const;
    /** Returns the items of the bands of \a kind, in page order. */
    QList<PageItem> itemsOf(BandKind kind) const;
};

/** A laid-out report: the pages the preview shows and the printer prints. */
struct ReportDocument {
    QString name;
    QString title;
    ReportPrintMode printMode = ReportPrintMode::PrinterDialog;
    QList<ReportPage> pages;
    /** Placeholder names that were neither a field nor a variable; empty for a sound template. */
    QStringList unresolved;

    int pageCount() const { return int(pages.size()); }
    /** Returns the texts of all pages in order. */
    QStringList texts() const;
};

/**
 * Returns the height in millimetres that \a text needs when wrapped into
 * \a width millimetres in \a font. The renderer measures with the real font.
 */
using ReportTextMeasure =
    std::function<double(const QString &text, double width, const ReportFont &font)>;

/**
 * Returns a font-free estimate of a wrapped text's height: a CJK or
 * full-width character takes one em, any other character about half of one,
 * lines are 1.3 em apart.
 */
double estimateTextHeight(const QString &text, double width, const ReportFont &font);

/**
 * Lays \a report out into pages: the report title on the first page; page
 * header and column header at the top of every page; group headers, details
 * and group footers as the rows go; the summary after the last row; the page
 * footer at the bottom of every page. A band that no longer fits on the page
 * starts a new one; a group header is kept with the group's first row. A band
 * taller than a whole page is put on a page of its own and cut at the bottom.
 */
ReportDocument layoutReport(const Report &report, const ReportTextMeasure &measure = {});

/**
 * Returns \a value as a report prints it with \a decimals places (-1: as
 * many as needed, null as empty). Numbers, including numbers held as text,
 * print exactly; other values print as text, date-times as yyyy-MM-dd HH:mm:ss.
 */
QString formatReportValue(const QVariant &value, int decimals);
