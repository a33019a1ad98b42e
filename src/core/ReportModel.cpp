/*
 * Lays a report description out into pages of positioned items and offers lookups on the finished
 * pages. layoutReport() creates a Layouter, which walks the data rows, opens and closes groups and
 * passes each band through prepare(), which fills in the placeholders and measures, and put(),
 * which moves the result to its place on the current page. A page has to be finished before the
 * next is started, because its footer sums the rows gathered for it. The number of pages is known
 * only at the end, so a mark stands in for it until then.
 */
#include "ReportModel.h"

#include "DataSet.h"
#include "Decimal.h"

#include <QHash>

#include <algorithm>
#include <cmath>

// --- items and bands -----------------------------------------------------------

ReportItem ReportItem::textAt(const QRectF &rect, const QString &text, ReportFont font,
                              Qt::Alignment align)
{
    ReportItem item;
    item.kind = Text;
    item.rect = rect;
    item.text = text;
    item.font = font;
    item.align = align;
    return item;
}

ReportItem ReportItem::box(const QRectF &rect, double width)
{
    // A frame is a text item without text, so it needs no kind of its own.
    ReportItem item;
    item.kind = Text;
    item.rect = rect;
    item.frame = FrameAll;
    item.frameWidth = width;
    return item;
}

ReportItem ReportItem::line(const QPointF &from, const QPointF &to, double width)
{
    ReportItem item;
    item.kind = Line;
    // The rectangle carries the two end points and may have a negative width or height: from
    // (50,10) to (20,10) the width is -30. Code comparing positions therefore normalizes it first.
    item.rect = QRectF(from, to);
    item.frameWidth = width;
    return item;
}

ReportItem ReportItem::pictureOf(const QRectF &rect, const QString &field)
{
    ReportItem item;
    item.kind = Picture;
    item.rect = rect;
    item.pictureField = field;
    return item;
}

ReportItem ReportItem::barcodeOf(const QRectF &rect, const QString &text)
{
    ReportItem item;
    item.kind = Barcode;
    item.rect = rect;
    // The text may hold placeholders like any other; prepare() fills them in and puts the result
    // into the barcode field of the page item instead of its text.
    item.text = text;
    return item;
}

ReportItem ReportItem::namedPicture(const QRectF &rect, const QString &name)
{
    ReportItem item;
    item.kind = Picture;
    item.rect = rect;
    item.pictureName = name;
    return item;
}

// Like the other modifiers, returns the item itself, so that calls can be chained behind
// ReportBand::add().
ReportItem &ReportItem::framed(int sides, double width)
{
    frame = sides;
    frameWidth = width;
    return *this;
}

ReportItem &ReportItem::withDecimals(int places)
{
    decimals = places;
    return *this;
}

ReportItem &ReportItem::stretching()
{
    stretch = true;
    return *this;
}

ReportItem &ReportItem::verticalText()
{
    vertical = true;
    return *this;
}

ReportItem &ReportItem::filled(quint32 rgb)
{
    fill = rgb;
    return *this;
}

ReportItem &ReportBand::add(const ReportItem &item)
{
    items.append(item);
    // The reference points into the list and is meant for use at once; adding another item may
    // move the list's storage.
    return items.last();
}

QString bandKindName(BandKind kind)
{
    switch (kind) {
    case BandKind::ReportTitle:
        return QStringLiteral("ReportTitle");
    case BandKind::PageHeader:
        return QStringLiteral("PageHeader");
    case BandKind::ColumnHeader:
        return QStringLiteral("ColumnHeader");
    case BandKind::GroupHeader:
        return QStringLiteral("GroupHeader");
    case BandKind::Detail:
        return QStringLiteral("Detail");
    case BandKind::GroupFooter:
        return QStringLiteral("GroupFooter");
    case BandKind::Summary:
        return QStringLiteral("Summary");
    case BandKind::PageFooter:
        return QStringLiteral("PageFooter");
    }
    return {};
}

ReportPageSetup ReportPageSetup::a4Portrait(double margin)
{
    return ReportPageSetup{210, 297, margin, margin, margin, margin};
}

ReportPageSetup ReportPageSetup::a4Landscape(double margin)
{
    return ReportPageSetup{297, 210, margin, margin, margin, margin};
}

// --- data ------------------------------------------------------------------------

ReportData::ReportData(const QStringList &fields) : m_fields(fields) {}

ReportData ReportData::fromDataSet(const DataSet &ds, const QStringList &fields,
                                   bool currentRowOnly)
{
    const QStringList names = fields.isEmpty() ? ds.fieldNames() : fields;
    // The field names are set even when no row follows, so placeholders for them print empty
    // instead of being reported as unresolved.
    ReportData data(names);
    // A result still being read is printed whole.
    if (!currentRowOnly && !ds.isComplete())
        const_cast<DataSet &>(ds).fetchAll();
    if (!ds.isOpen() || ds.isEmpty())
        return data;
    QVector<int> columns;
    // Columns are looked up once for all rows. A name the dataset does not have gives -1, and its
    // values become null.
    for (const QString &name : names)
        columns << ds.fieldIndex(name);
    int first = 0;
    int last = ds.rowCount() - 1;
    if (currentRowOnly) {
        if (ds.currentRow() < 0)
            return data;
        first = last = ds.currentRow();
    }
    for (int row = first; row <= last; ++row) {
        QVariantList values;
        values.reserve(columns.size());
        for (int c : columns)
            values << (c >= 0 ? ds.value(row, c) : QVariant());
        data.appendRow(values);
    }
    return data;
}

int ReportData::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Cuts surplus values and fills missing ones with null, so each row is as long as the field list;
// value() relies on this when it checks the index against the fields alone.
void ReportData::appendRow(const QVariantList &values)
{
    QVariantList row = values.mid(0, m_fields.size());
    while (row.size() < m_fields.size())
        row << QVariant();
    m_rows.append(row);
}

QVariant ReportData::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

QVariant ReportData::value(int row, int field) const
{
    // Any index out of range gives a null value. The layout uses this: a band without a current
    // row asks for row -1 and prints empty.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    return m_rows.at(row).at(field);
}

void ReportData::addColumn(const QString &name, const std::function<QVariant(int row)> &compute)
{
    // A column of that name, in whatever case, is overwritten; otherwise one is added and each row
    // lengthened before the values are set.
    int f = fieldIndex(name);
    if (f < 0) {
        m_fields << name;
        f = int(m_fields.size()) - 1;
        for (QVariantList &row : m_rows)
            row << QVariant();
    }
    // Rows are computed from the top down, so \a compute can build on what it worked out for
    // earlier rows, as a running number or balance does.
    for (int r = 0; r < m_rows.size(); ++r)
        m_rows[r][f] = compute(r);
}

// --- values ------------------------------------------------------------------------

namespace
{

bool isFloating(const QVariant &v)
{
    const int t = v.metaType().id();
    return t == QMetaType::Double || t == QMetaType::Float;
}

} // namespace

QString formatReportValue(const QVariant &value, int decimals)
{
    // Fixed places are tried first and apply to numeric text as well; a value that is no number is
    // printed unchanged. A negative \a decimals means the natural form of the type.
    if (decimals >= 0) {
        bool ok = true;
        const Decimal d = Decimal::fromVariant(value, &ok);
        if (ok)
            return d.toFixed(decimals);
        return value.toString();
    }
    if (value.isNull() || !value.isValid())
        return {};
    // A double read from the database prints as its exact decimal, not with binary noise.
    if (isFloating(value))
        return Decimal::fromDouble(value.toDouble()).toString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

// --- pages ----------------------------------------------------------------------------

namespace
{

// Returns the reading order, from top to bottom and then left to right, as indexes; the items
// themselves stay in the order they were placed.
QVector<int> pageOrder(const QList<PageItem> &items)
{
    QVector<int> order(items.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&items](int a, int b) {
        const QRectF ra = items.at(a).rect.normalized();
        const QRectF rb = items.at(b).rect.normalized();
        // Tops that differ by no more than 0.01 count as the same line, so tiny rounding
        // differences do not upset the order from left to right.
        if (std::abs(ra.top() - rb.top()) > 0.01)
            return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    return order;
}

} // namespace

QStringList ReportPage::texts() const
{
    QStringList result;
    for (int i : pageOrder(items)) {
        if (!items.at(i).text.isEmpty())
            result << items.at(i).text;
    }
    return result;
}

int ReportPage::count(const QString &text) const
{
    return int(std::count_if(items.cbegin(), items.cend(),
                             [&text](const PageItem &item) { return item.text == text; }));
}

// Returns the first match in the order of placement, not in reading order. The pointer leads into
// this page's list and is valid as long as that list is unchanged.
const PageItem *ReportPage::find(const QString &text) const
{
    for (const PageItem &item : items) {
        if (item.text == text)
            return &item;
    }
    return nullptr;
}

QString ReportPage::textBeside(const QString &caption) const
{
    const PageItem *c = find(caption);
    if (!c)
        return {};
    const QRectF cr = c->rect.normalized();
    const PageItem *best = nullptr;
    for (const PageItem &item : items) {
        if (&item == c || item.kind != ReportItem::Text || item.text.isEmpty() || item.vertical)
            continue;
        const QRectF r = item.rect.normalized();
        // Candidates have to start at or after the caption's right edge, with a little room for
        // rounding.
        if (r.left() < cr.right() - 0.01)
            continue;
        // An item is beside the caption when they share at least half the lower one's height. With
        // a caption from 10 to 16, an item from 12 to 18 shares 4 of 6 and counts; one from 14 to
        // 20 shares 2 and does not.
        const double overlap = std::min(r.bottom(), cr.bottom()) - std::max(r.top(), cr.top());
        if (overlap < 0.5 * std::min(r.height(), cr.height()))
            continue;
        // Of the items that qualify, the one starting furthest left wins, which is the nearest to
        // the caption.
        if (!best || r.left() < best->rect.normalized().left())
            best = &item;
    }
    return best ? best->text : QString();
}

QList<PageItem> ReportPage::itemsOf(BandKind kind) const
{
    QList<PageItem> result;
    for (int i : pageOrder(items)) {
        if (items.at(i).band == kind)
            result << items.at(i);
    }
    return result;
}

QStringList ReportDocument::texts() const
{
    QStringList result;
    for (const ReportPage &page : pages)
        result << page.texts();
    return result;
}

// --- measuring --------------------------------------------------------------------------

double estimateTextHeight(const QString &text, double width, const ReportFont &font)
{
    // Converts points to millimetres: size 10 gives an em of about 3.53 and a line of about 4.59.
    const double em = font.size * 25.4 / 72.0;
    const double lineHeight = 1.3 * em;
    if (text.isEmpty())
        return lineHeight;
    int lines = 1;
    double x = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            ++lines;
            x = 0;
            continue;
        }
        const ushort u = ch.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        // Characters of the East Asian ranges above take a full em, the others an average 0.55. At
        // size 10 and a width of 20, five wide characters fit on a line, so six need two lines,
        // about 9.17 in height.
        const double w = wide ? em : 0.55 * em;
        // Lines break between any two characters, not at words. A character wider than the whole
        // width is still placed when the line is empty, so each line holds at least one.
        if (x + w > width && x > 0) {
            ++lines;
            x = 0;
        }
        x += w;
    }
    return lines * lineHeight;
}

// --- layout --------------------------------------------------------------------------------

namespace
{

// Stands in the texts until run() knows the page count. The private-use characters around it keep
// ordinary report text from being mistaken for it.
const QString kTotalPagesMark = QStringLiteral("\uE000TOTALPAGES\uE000");

// The rows a band's placeholders see: one row for fields, a set of rows for sums.
struct Scope {
    // The defaults describe no row at all: fields print empty and the count is 0 - the first index
    // being 0 and the last -1.
    int row = -1;
    int first = 0;
    int last = -1;                      // aggregates over first..last ...
    // Points at a list owned elsewhere, which has to outlive the scope; when set, first and last
    // are ignored.
    const QVector<int> *rows = nullptr; // ... or over these rows
};

// Holds the state of one layout. It keeps a reference to the report, which must stay alive and
// unchanged meanwhile, and since the document grows inside it, run() is meant to be called once.
class Layouter
{
public:
    Layouter(const Report &report, ReportTextMeasure measure)
        : r(report), measure(std::move(measure)),
          rowCount(report.detail ? report.data.rowCount() : 0)
    {
        // The time is fixed once, so that all pages of a report show the same one.
        printTime = r.printTime.isValid() ? r.printTime : QDateTime::currentDateTime();
        for (auto it = r.variables.cbegin(); it != r.variables.cend(); ++it)
            variables.insert(it.key().toLower(), it.value());
    }

    ReportDocument run();

private:
    const Report &r;
    ReportTextMeasure measure;
    const int rowCount;
    QDateTime printTime;
    QHash<QString, QVariant> variables;

    ReportDocument doc;
    // The distance from the top edge of the page at which the next band goes; put() moves it on.
    double y = 0;
    double bottomLimit = 0;
    // Tells whether a page break can gain room; place() starts no new page while this is false.
    bool pageHasBody = false;
    // The row that the headers of a newly started page refer to.
    int nextRow = 0;
    // The rows printed on the current page so far, for the sums in its footer.
    QVector<int> pageRows;

    // Group values are compared as they print, so a null and an empty text fall into the same
    // group.
    QString key(int row, int level) const
    {
        return formatReportValue(r.data.value(row, r.groups.at(level).field), -1);
    }
    int changedLevel(int row) const;
    int groupEnd(int level, int start) const;

    QString evaluate(const QString &text, const Scope &scope, int decimals);
    QString evaluateExpr(const QString &expr, const Scope &scope, int decimals);
    Decimal sum(const QString &field, const Scope &scope) const;
    int count(const Scope &scope) const;

    struct Prepared {
        QList<PageItem> items;
        double height = 0;
    };
    Prepared prepare(const ReportBand &band, BandKind kind, const Scope &scope);
    void put(Prepared prepared);
    void place(const ReportBand &band, BandKind kind, const Scope &scope, double keepWith = 0);

    void startPage();
    void finishPage();
    void newPage()
    {
        finishPage();
        startPage();
    }
    Scope headerScope() const
    {
        Scope s;
        // After the last row nextRow equals rowCount, so a page started for the closing bands
        // shows the last row in its headers. Sums in headers cover the whole report.
        s.row = rowCount > 0 ? std::clamp(nextRow, 0, rowCount - 1) : -1;
        s.first = 0;
        s.last = rowCount - 1;
        return s;
    }
};

// Returns the outermost group level that starts anew at \a row, or the number of levels when none
// does. Only neighbouring rows are compared, so the data has to arrive sorted by the groups. With
// keys A/x, A/y, B/y the results are 0, 1 and 0: a new outer group restarts the inner one even if
// its value is the same.
int Layouter::changedLevel(int row) const
{
    if (row == 0)
        return 0;
    for (int g = 0; g < r.groups.size(); ++g) {
        if (key(row, g) != key(row - 1, g))
            return g;
    }
    return int(r.groups.size());
}

// Goes on while changes stay on deeper levels. For the rows A/x, A/y, B/y the outer group from row
// 0 ends at row 1 and the inner one at row 0.
int Layouter::groupEnd(int level, int start) const
{
    int end = start;
    while (end + 1 < rowCount && changedLevel(end + 1) > level)
        ++end;
    return end;
}

// Adds up in Decimal, so amounts do not gather binary rounding errors over many rows. An unknown
// field sums to 0; evaluateExpr() has reported it before.
Decimal Layouter::sum(const QString &field, const Scope &scope) const
{
    const int f = r.data.fieldIndex(field);
    Decimal total;
    if (f < 0)
        return total;
    if (scope.rows) {
        for (int row : *scope.rows)
            total += Decimal::fromVariant(r.data.value(row, f));
    } else {
        for (int row = scope.first; row <= scope.last; ++row)
            total += Decimal::fromVariant(r.data.value(row, f));
    }
    return total;
}

int Layouter::count(const Scope &scope) const
{
    if (scope.rows)
        return int(scope.rows->size());
    return std::max(0, scope.last - scope.first + 1);
}

QString Layouter::evaluateExpr(const QString &expr, const Scope &scope, int decimals)
{
    // Built-in names come first, then sums, fields and variables: a field called "Date" is hidden
    // by the print date, and a field hides a variable of the same name.
    const QString e = expr.trimmed();
    const QString upper = e.toUpper();
    // startPage() appends the page before it prepares any band, so the number of pages so far is
    // the current page number.
    if (upper == QLatin1String("PAGE#"))
        return QString::number(doc.pages.size());
    if (upper == QLatin1String("TOTALPAGES#"))
        return kTotalPagesMark;
    if (upper == QLatin1String("LINE#"))
        return scope.row >= 0 ? QString::number(scope.row + 1) : QString();
    if (upper == QLatin1String("DATE"))
        return printTime.toString(QStringLiteral("yyyy-MM-dd"));
    if (upper == QLatin1String("TIME"))
        return printTime.toString(QStringLiteral("HH:mm:ss"));
    if (upper == QLatin1String("DATETIME"))
        return printTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (upper == QLatin1String("COUNT") || upper == QLatin1String("COUNT()"))
        return QString::number(count(scope));
    if (upper.startsWith(QLatin1String("SUM(")) && upper.endsWith(QLatin1Char(')'))) {
        // Cuts the four characters of "SUM(" and the closing bracket: "SUM(GoodsCount)" has 15
        // characters, of which 10 remain. The original spelling is used, so that messages show it
        // as written.
        const QString field = e.mid(4, e.size() - 5).trimmed();
        if (r.data.fieldIndex(field) < 0) {
            doc.unresolved << e;
            return {};
        }
        const Decimal total = sum(field, scope);
        // The sum goes on as text, which keeps it exact instead of passing it through a double.
        return decimals >= 0 ? formatReportValue(total.toString(), decimals) : total.toString();
    }
    const int f = r.data.fieldIndex(e);
    if (f >= 0)
        return formatReportValue(r.data.value(scope.row, f), decimals);
    const auto v = variables.constFind(e.toLower());
    if (v != variables.cend())
        return formatReportValue(*v, decimals);
    // An unknown name prints nothing but is noted, so the caller can see from the document which
    // placeholders had no value.
    doc.unresolved << e;
    return {};
}

// Replaces each "[...]" in one pass from left to right. Inserted values are not scanned again, so
// a bracket in the data prints as it is; a "[" without a closing bracket also stays as text.
QString Layouter::evaluate(const QString &text, const Scope &scope, int decimals)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        const int close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        out += evaluateExpr(text.mid(open + 1, close - open - 1), scope, decimals);
        i = close + 1;
    }
    return out;
}

// Builds the band's items with positions relative to the band and puts nothing on a page, so it
// can be called just for the height or again after a page break.
Layouter::Prepared Layouter::prepare(const ReportBand &band, BandKind kind, const Scope &scope)
{
    Prepared p;
    p.height = band.height;
    for (const ReportItem &item : band.items) {
        PageItem out;
        out.kind = item.kind;
        out.band = kind;
        out.rect = item.rect;
        out.font = item.font;
        out.align = item.align;
        out.wordWrap = item.wordWrap;
        out.vertical = item.vertical;
        out.frame = item.frame;
        out.frameWidth = item.frameWidth;
        out.color = item.color;
        out.fill = item.fill;
        if (item.kind == ReportItem::Text) {
            out.text = evaluate(item.text, scope, item.decimals);
        } else if (item.kind == ReportItem::Barcode) {
            out.barcode = evaluate(item.text, scope, -1);
        } else if (item.kind == ReportItem::Picture) {
            out.pictureName = item.pictureName;
            // Picture bytes given in the item win over the field; a missing field is noted and
            // leaves the picture empty.
            if (!item.picture.isEmpty()) {
                out.picture = item.picture;
            } else if (!item.pictureField.isEmpty()) {
                if (r.data.fieldIndex(item.pictureField) < 0)
                    doc.unresolved << item.pictureField;
                out.picture = r.data.value(scope.row, item.pictureField).toByteArray();
            }
        }
        if (item.stretch && item.kind == ReportItem::Text && !out.text.isEmpty()) {
            // Text is measured in the width left between the paddings, and at least 1, so a very
            // narrow cell still gives a usable width.
            const double inner = std::max(1.0, item.rect.width() - 2 * ReportItem::kPaddingX);
            // Without a measuring function from the caller the built-in estimate decides.
            const ReportTextMeasure &m = measure ? measure : ReportTextMeasure(estimateTextHeight);
            const double need = m(out.text, inner, item.font) + 2 * ReportItem::kPaddingY;
            // The band grows to the lowest edge needed and does not shrink: a cell at 1 with
            // height 6 that needs 9.6 makes the band at least 10.6 high.
            p.height = std::max(p.height, item.rect.top() + std::max(item.rect.height(), need));
        }
        p.items << out;
    }
    // Cells of a table row end together, whichever of them grew.
    for (int i = 0; i < band.items.size(); ++i) {
        if (band.items.at(i).stretch)
            p.items[i].rect.setHeight(p.height - band.items.at(i).rect.top());
    }
    return p;
}

// Places the items at the left margin and the current height without checking for room. Headers
// and footers come here directly, because going through place() could start another page while one
// is being started or finished.
void Layouter::put(Prepared prepared)
{
    ReportPage &page = doc.pages.last();
    for (PageItem &item : prepared.items) {
        item.rect.translate(r.page.left, y);
        page.items << item;
    }
    y += prepared.height;
}

void Layouter::place(const ReportBand &band, BandKind kind, const Scope &scope, double keepWith)
{
    Prepared p = prepare(band, kind, scope);
    // Breaks when the band and the height to keep with it do not fit: at 270 with a limit of 280,
    // a header of 6 fits alone, but with a row of 8 behind it moves on. The tiny allowance keeps
    // rounding from breaking a page that is exactly full.
    if (y + p.height + keepWith > bottomLimit + 1e-9 && pageHasBody) {
        newPage();
        // Placeholders such as the page number may differ on the new page.
        p = prepare(band, kind, scope);
    }
    put(std::move(p));
    pageHasBody = true;
}

void Layouter::startPage()
{
    ReportPage page;
    page.number = int(doc.pages.size()) + 1;
    page.width = r.page.width;
    page.height = r.page.height;
    doc.pages << page;
    y = r.page.top;
    // Body bands end where the page footer begins, so its space is reserved from the start.
    bottomLimit = r.page.height - r.page.bottom - (r.pageFooter ? r.pageFooter->height : 0);
    // The old page's footer has been made by now; clearing earlier would empty its sums.
    pageRows.clear();
    // A page holding only its headers takes the next band even when it is too tall.
    pageHasBody = false;
    const Scope scope = headerScope();
    if (doc.pages.size() == 1 && r.reportTitle) {
        put(prepare(*r.reportTitle, BandKind::ReportTitle, scope));
        // The title takes up room, so a band too tall for the rest of the first page can still
        // move to the second, where the title is not repeated.
        pageHasBody = true;
    }
    if (r.pageHeader)
        put(prepare(*r.pageHeader, BandKind::PageHeader, scope));
    if (r.columnHeader)
        put(prepare(*r.columnHeader, BandKind::ColumnHeader, scope));
}

void Layouter::finishPage()
{
    if (!r.pageFooter)
        return;
    Scope scope;
    // Fields in the footer show the page's last row. On a page without rows it is the last row
    // printed before, or -1 when there is none.
    scope.row = pageRows.isEmpty() ? std::min(nextRow, rowCount) - 1 : pageRows.last();
    scope.rows = &pageRows;
    Prepared p = prepare(*r.pageFooter, BandKind::PageFooter, scope);
    // The footer goes to its fixed place at the bottom, however far the body reached.
    y = r.page.height - r.page.bottom - r.pageFooter->height;
    put(std::move(p));
}

ReportDocument Layouter::run()
{
    doc.name = r.name;
    doc.title = r.title;
    doc.printMode = r.printMode;
    startPage();

    const int levels = int(r.groups.size());
    // The first row of the open group on each level, outermost first.
    QVector<int> groupStart(levels, 0);
    for (int row = 0; row < rowCount; ++row) {
        nextRow = row;
        const int changed = changedLevel(row);
        if (row > 0) {
            // Footers close from the innermost group outwards, up to the level that changed. They
            // have to come before the new headers overwrite groupStart, and they refer to the
            // previous row, which still belongs to the ended group.
            for (int g = levels - 1; g >= changed; --g) {
                Scope s;
                s.row = row - 1;
                s.first = groupStart[g];
                s.last = row - 1;
                place(r.groups.at(g).footer, BandKind::GroupFooter, s);
            }
        }
        // Headers open from the changed level inwards. Looking ahead with groupEnd() lets a header
        // show the sum or count of its group before the rows are printed.
        for (int g = changed; g < levels; ++g) {
            groupStart[g] = row;
            Scope s;
            s.row = row;
            s.first = row;
            s.last = groupEnd(g, row);
            // Keep the header with the group's first row.
            const double detailHeight = prepare(*r.detail, BandKind::Detail, s).height;
            place(r.groups.at(g).header, BandKind::GroupHeader, s, detailHeight);
        }
        Scope s;
        s.row = row;
        // Sums in a detail band cover the whole innermost group, or the whole report when there
        // are no groups, and not just the rows so far.
        s.first = levels > 0 ? groupStart[levels - 1] : 0;
        s.last = levels > 0 ? groupEnd(levels - 1, s.first) : rowCount - 1;
        place(*r.detail, BandKind::Detail, s);
        // Noted only after placing: if the row moved to a new page, the old page's footer has
        // already been made without it, and the row counts for the page it stands on.
        pageRows << row;
        nextRow = row + 1;
        // No break follows the last row, so the closing bands can share its page.
        if (r.detail->pageBreakAfter && row + 1 < rowCount)
            newPage();
    }
    // The loop closes a group when the next row differs, so the groups still open at the end are
    // closed here. Without rows none was opened.
    if (rowCount > 0) {
        for (int g = levels - 1; g >= 0; --g) {
            Scope s;
            s.row = rowCount - 1;
            s.first = groupStart[g];
            s.last = rowCount - 1;
            place(r.groups.at(g).footer, BandKind::GroupFooter, s);
        }
    }
    if (r.summary) {
        // The summary is printed even without rows; the row is then -1, fields print empty and the
        // count is 0.
        Scope s;
        s.row = rowCount - 1;
        s.first = 0;
        s.last = rowCount - 1;
        place(*r.summary, BandKind::Summary, s);
    }
    finishPage();

    const QString total = QString::number(doc.pages.size());
    // The page count is final once the last footer is placed, so the marks can now be replaced on
    // all pages.
    for (ReportPage &page : doc.pages) {
        for (PageItem &item : page.items)
            item.text.replace(kTotalPagesMark, total);
    }
    // Bands repeat for each row and may be prepared more than once, so the same name is usually
    // noted many times.
    doc.unresolved.removeDuplicates();
    return doc;
}

} // namespace

ReportDocument layoutReport(const Report &report, const ReportTextMeasure &measure)
{
    Layouter layouter(report, measure);
    return layouter.run();
}
