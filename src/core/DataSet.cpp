#include "DataSet.h"
#include "DataSetReading.h"

#include "Consignment.h"

#include "Database.h"
#include "DbError.h"
#include "Decimal.h"
#include "Dialect.h"
#include "Sql.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTimer>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{

using Row = QVector<QVariant>;

// Yes/no values sort and compare as numbers too.
bool isNumericType(int type)
{
    return type == QMetaType::Bool || DataSet::isNumberType(type);
}

bool isNullValue(const QVariant &v)
{
    return DataSet::isNullValue(v);
}

bool isIntegerType(int type)
{
    return isNumericType(type) && type != QMetaType::Double && type != QMetaType::Float &&
           type != QMetaType::Bool;
}

// Column names reach SQL unquoted, so a name that is not a plain identifier is
// refused rather than pasted into a statement.
bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QSqlDatabase connection(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid() || !Database::reopenIfDropped(db))
        throw DbError(db.isValid() && !db.lastError().text().trimmed().isEmpty()
                          ? db.lastError().text().trimmed()
                          : QStringLiteral("数据库未连接。"));
    return db;
}

// Runs a statement so that decimals arrive exactly (PostgreSQL gives them as
// text). Writers make the query before their transaction, so that a failed
// statement is rolled back before the query lets go of it on the server.
void run(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    Sql::run(q, sql, params);
}

// True when setting \a a over \a b changes nothing, so that the column is left
// out of the update (another client may have changed it meanwhile). A number
// typed as text equals the same number read as a double or as decimal text.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn;
    const int ta = a.metaType().id(), tb = b.metaType().id();
    if (ta == tb)
        return a == b;
    const bool na = isNumericType(ta), nb = isNumericType(tb);
    if ((na || ta == QMetaType::QString) && (nb || tb == QMetaType::QString) && (na || nb)) {
        auto exact = [](const QVariant &v, bool *ok) {
            const Decimal d = Decimal::fromVariant(v, ok);
            // Blank text is no number, and a double finer than four places is not exact here.
            if (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty())
                *ok = false;
            if (v.metaType().id() == QMetaType::Double && d.toDouble() != v.toDouble())
                *ok = false;
            return d;
        };
        bool okA = false, okB = false;
        const Decimal da = exact(a, &okA), db = exact(b, &okB);
        return okA && okB && da == db;
    }
    return false;
}

struct SortKey {
    bool null = true;
    bool number = false;
    double d = 0;
    QStringView s;
};

int compareKeys(const SortKey &a, const SortKey &b)
{
    if (a.null || b.null)
        return a.null == b.null ? 0 : (a.null ? -1 : 1);
    if (a.number && b.number)
        return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
    if (a.number != b.number)
        return a.number ? -1 : 1; // numbers before text that is not one
    const int c = a.s.compare(b.s, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The rows of a result, kept compact. Every value takes eight bytes in large
// chunks that never move: a double as it is, anything else in the payload of
// a NaN that arithmetic never makes (a null, a whole number, a text, a date).
// The characters of texts lie side by side in large blocks, a short text that
// repeats in its column (agents, carriers, states) once for the whole result,
// and a date written as text ("2025-05-27 15:32:41") as the number of its
// seconds. One pointer per row, so that removing or reordering rows moves
// pointers only. A QVariant per value would cost four times the memory and a
// heap block per text, which is what makes holding a large result slow.

/** A value as the row store gives it back, decoded from its eight bytes. */
struct Cell {
    /** The QMetaType id of the value; 0 for null, kStamp for a date kept as
     *  its seconds, -1 for any other value (read it through value()). */
    int type = 0;
    qint64 i = 0;
    double d = 0;
    QStringView s; ///< the characters of a text, in place
    int form = 0;  ///< the StampForm of a stamp
};
constexpr int kStamp = -2;

// Rows a result read apart shows at once, and reads at a time as a walk goes on.
constexpr int kFirstRows = 200;
// A result read apart is read at once up to this many rows however long they
// take, and on past them while the first read lasts (counted from the start
// of its statement): a result of a few hundred rows (a day's search of a
// branch) is then complete when it shows, its totals summed from its rows,
// whatever the load of the machine, and only a large one is left to read
// later.
int atOnceRows = 1000;
qint64 firstReadNs = 25 * 1000 * 1000;
// The second connection stays open this long after its last result, so that
// the next search of a desk at work does not open a server session again; a
// desk at rest gives it back.
constexpr int kReaderIdleMs = 5 * 60 * 1000;
constexpr int kWalkRows = 500;
constexpr int kUtf8 = -3; ///< a text kept as UTF-8: read it through value()

// The two forms of date text kept as numbers; any other text stays text.
enum StampForm { StampDateTime = 0, StampDate = 1 };

constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, int *y, int *m, int *d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(qint64(yoe) + era * 400 + (*m <= 2));
}

// Seconds from 0000-01-01 of "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd", when the
// text is exactly that and a real date; -1 otherwise.
qint64 parseStamp(QStringView t, StampForm *form)
{
    const qsizetype n = t.size();
    if (n != 19 && n != 10)
        return -1;
    auto digits = [&](qsizetype at, int count, int *out) {
        int v = 0;
        for (int k = 0; k < count; ++k) {
            const char16_t c = t[at + k].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!digits(0, 4, &y) || t[4] != u'-' || !digits(5, 2, &mo) || t[7] != u'-' ||
        !digits(8, 2, &d))
        return -1;
    if (n == 19 && (t[10] != u' ' || !digits(11, 2, &h) || t[13] != u':' ||
                    !digits(14, 2, &mi) || t[16] != u':' || !digits(17, 2, &s)))
        return -1;
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 59)
        return -1;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return -1;
    *form = n == 19 ? StampDateTime : StampDate;
    const qint64 days = daysFromCivil(y, unsigned(mo), unsigned(d)) - daysFromCivil(0, 1, 1);
    return days * 86400 + h * 3600 + mi * 60 + s;
}

// Writes the text of a stamp into \a out (at least 19 characters); returns its length.
int formatStamp(qint64 seconds, int form, char16_t *out)
{
    const qint64 days = seconds / 86400 + daysFromCivil(0, 1, 1);
    int y, mo, d;
    civilFromDays(days, &y, &mo, &d);
    const int rest = int(seconds % 86400);
    auto put = [&](int at, int v, int width) {
        for (int k = width - 1; k >= 0; --k) {
            out[at + k] = char16_t(u'0' + v % 10);
            v /= 10;
        }
    };
    put(0, y, 4);
    out[4] = u'-';
    put(5, mo, 2);
    out[7] = u'-';
    put(8, d, 2);
    if (form == StampDate)
        return 10;
    out[10] = u' ';
    put(11, rest / 3600, 2);
    out[13] = u':';
    put(14, rest / 60 % 60, 2);
    out[16] = u':';
    put(17, rest % 60, 2);
    return 19;
}

class RowStore
{
public:
    void clear(int stride)
    {
        std::vector<quint64 *>().swap(m_rows);
        m_cellChunks.clear();
        m_textBlocks.clear();
        m_others.clear();
        m_shared.clear();
        m_shared.resize(size_t(qMax(stride, 0)));
        m_freeCells = nullptr;
        m_cellsLeft = 0;
        m_freeText = nullptr;
        m_textLeft = 0;
        m_stride = stride;
    }
    int rows() const { return int(m_rows.size()); }
    void reserve(int rows) { m_rows.reserve(size_t(rows)); }

    Cell cell(int row, int field) const { return decodeCell(m_rows[size_t(row)][field]); }

    QVariant value(int row, int field, QMetaType nullType) const
    {
        return decode(m_rows[size_t(row)][field], nullType);
    }

    static bool isText(const Cell &c) { return c.type == QMetaType::QString; }
    static QStringView text(const Cell &c) { return c.s; }

    void appendRow(const Row &values)
    {
        quint64 *row = newRow();
        for (int f = 0; f < m_stride; ++f)
            row[f] = encode(f, values.at(f));
        m_rows.push_back(row);
    }
    void setCell(int row, int field, const QVariant &value)
    {
        m_rows[size_t(row)][field] = encode(field, value);
    }
    void setRow(int row, const Row &values)
    {
        quint64 *cells = m_rows[size_t(row)];
        for (int f = 0; f < m_stride; ++f)
            cells[f] = encode(f, values.at(f));
    }
    Row rowValues(int row, const QList<DataField> &fields) const
    {
        Row r;
        r.reserve(m_stride);
        for (int f = 0; f < m_stride; ++f)
            r.append(value(row, f, QMetaType(fields.at(f).type)));
        return r;
    }
    void removeRow(int row) { m_rows.erase(m_rows.begin() + row); }
    /** Reorders the rows: row i becomes the old row order[i]. */
    void permute(const QVector<int> &order)
    {
        std::vector<quint64 *> rows;
        rows.reserve(m_rows.size());
        for (int r : order)
            rows.push_back(m_rows[size_t(r)]);
        m_rows.swap(rows);
    }

private:
    // The tag in the top sixteen bits of a value that is not a double. They
    // are NaNs with the sign set and a payload, which no arithmetic makes; a
    // NaN that is a real value is kept as the one plain quiet NaN.
    enum Tag : quint64 {
        TagNull = 0xFFF9,
        TagInteger = 0xFFFA, // low three bits: which integer type
        TagText = 0xFFFB,    // address of the characters, their length before them
        TagStamp = 0xFFFC,   // low two bits: the form; the seconds above them
        TagDateTime = 0xFFFD, // low bit: UTC; milliseconds since 1970 above it
        TagDate = 0xFFFE,    // the Julian day
        TagOther = 0xFFFF,   // index into m_others
    };
    static constexpr quint64 kPayload = (quint64(1) << 48) - 1;
    static constexpr quint64 tagged(Tag tag, quint64 payload)
    {
        return (quint64(tag) << 48) | (payload & kPayload);
    }
    static Tag tagOf(quint64 bits) { return Tag(bits >> 48); }
    static bool isTagged(quint64 bits) { return (bits >> 48) >= TagNull; }
    // The payload read as a signed number of \a width bits after \a shift.
    static qint64 signedPayload(quint64 bits, int shift)
    {
        const int width = 48 - shift;
        const quint64 raw = (bits & kPayload) >> shift;
        const quint64 sign = quint64(1) << (width - 1);
        return qint64((raw ^ sign) - sign);
    }
    static bool fitsSigned(qint64 v, int width)
    {
        const qint64 limit = qint64(1) << (width - 1);
        return v >= -limit && v < limit;
    }
    enum IntegerKind { KindInt, KindLongLong, KindUInt, KindULongLong, KindBool };
    static constexpr int kIntegerTypes[] = {QMetaType::Int, QMetaType::LongLong, QMetaType::UInt,
                                            QMetaType::ULongLong, QMetaType::Bool};

    static quint32 textLength(const char16_t *p)
    {
        return quint32(p[-2]) | (quint32(p[-1]) << 16);
    }

    Cell decodeCell(quint64 bits) const
    {
        Cell c;
        if (!isTagged(bits)) {
            c.type = QMetaType::Double;
            std::memcpy(&c.d, &bits, sizeof c.d);
            return c;
        }
        switch (tagOf(bits)) {
        case TagNull:
            break;
        case TagInteger:
            c.type = kIntegerTypes[bits & 7];
            c.i = signedPayload(bits, 3);
            break;
        case TagText: {
            if (bits & 1) {
                c.type = kUtf8;
                break;
            }
            const auto *p = reinterpret_cast<const char16_t *>(bits & kPayload);
            c.type = QMetaType::QString;
            c.s = QStringView(p, qsizetype(textLength(p)));
            break;
        }
        case TagStamp:
            c.type = kStamp;
            c.i = qint64((bits & kPayload) >> 2);
            c.form = int(bits & 3);
            break;
        default:
            c.type = -1;
            break;
        }
        return c;
    }

    QVariant decode(quint64 bits, QMetaType nullType) const
    {
        if (!isTagged(bits)) {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        switch (tagOf(bits)) {
        case TagNull:
            return QVariant(nullType);
        case TagInteger: {
            const qint64 v = signedPayload(bits, 3);
            switch (bits & 7) {
            case KindInt:
                return int(v);
            case KindLongLong:
                return qlonglong(v);
            case KindUInt:
                return uint(v);
            case KindULongLong:
                return qulonglong(v);
            default:
                return v != 0;
            }
        }
        case TagText: {
            if (bits & 1) {
                const auto *p = reinterpret_cast<const char *>((bits & kPayload) & ~quint64(1));
                quint32 n;
                std::memcpy(&n, p - 4, sizeof n);
                return QString::fromUtf8(p, qsizetype(n));
            }
            const auto *p = reinterpret_cast<const char16_t *>(bits & kPayload);
            return QString(reinterpret_cast<const QChar *>(p), qsizetype(textLength(p)));
        }
        case TagStamp: {
            char16_t buf[19];
            const int n = formatStamp(qint64((bits & kPayload) >> 2), int(bits & 3), buf);
            return QString(reinterpret_cast<const QChar *>(buf), n);
        }
        case TagDateTime:
            return QDateTime::fromMSecsSinceEpoch(signedPayload(bits, 1),
                                                  (bits & 1) ? Qt::UTC : Qt::LocalTime);
        case TagDate:
            return QDate::fromJulianDay(signedPayload(bits, 0));
        case TagOther:
            return m_others.at(qsizetype(bits & kPayload));
        }
        return {};
    }

private:
    quint64 other(const QVariant &v)
    {
        m_others.append(v);
        return tagged(TagOther, quint64(m_others.size() - 1));
    }

    quint64 encode(int field, const QVariant &v)
    {
        if (isNullValue(v))
            return tagged(TagNull, 0);
        switch (v.metaType().id()) {
        case QMetaType::Double: {
            double d = v.toDouble();
            if (std::isnan(d))
                d = std::numeric_limits<double>::quiet_NaN();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            if (isTagged(bits)) // a NaN of another sign or payload
                bits = quint64(0x7FF8) << 48;
            return bits;
        }
        case QMetaType::QString:
            return text(field, *static_cast<const QString *>(v.constData()));
        case QMetaType::Int:
            return integer(KindInt, v.toLongLong(), v);
        case QMetaType::LongLong:
            return integer(KindLongLong, v.toLongLong(), v);
        case QMetaType::UInt:
            return integer(KindUInt, v.toLongLong(), v);
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            return u > qulonglong(std::numeric_limits<qint64>::max())
                       ? other(v)
                       : integer(KindULongLong, qint64(u), v);
        }
        case QMetaType::Bool:
            return integer(KindBool, v.toBool() ? 1 : 0, v);
        case QMetaType::QDateTime: {
            const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
            const Qt::TimeSpec spec = dt.timeSpec();
            if (dt.isValid() && (spec == Qt::LocalTime || spec == Qt::UTC)) {
                // The instant and its time spec are the whole of such a value.
                const qint64 ms = dt.toMSecsSinceEpoch();
                if (fitsSigned(ms, 47))
                    return tagged(TagDateTime, (quint64(ms) << 1) | (spec == Qt::UTC ? 1 : 0));
            }
            return other(v);
        }
        case QMetaType::QDate: {
            const QDate &date = *static_cast<const QDate *>(v.constData());
            if (date.isValid() && fitsSigned(date.toJulianDay(), 48))
                return tagged(TagDate, quint64(date.toJulianDay()));
            return other(v);
        }
        default:
            return other(v);
        }
    }

    quint64 integer(IntegerKind kind, qint64 value, const QVariant &v)
    {
        if (!fitsSigned(value, 45))
            return other(v);
        return tagged(TagInteger, (quint64(value) << 3) | quint64(kind));
    }

    // Texts that repeat within a column are kept once; a column whose texts
    // turn out mostly different stops being looked up. The look-up is an
    // open table of the texts' addresses with a hash cheap enough to be paid
    // for every short text of a large result.
    struct SharedTexts {
        std::vector<const char16_t *> table; // a power of two of them
        int count = 0;
        int seen = 0;
        bool off = false;

        static quint64 hash(QStringView s)
        {
            quint64 h = 0xcbf29ce484222325ull;
            for (const QChar c : s)
                h = (h ^ c.unicode()) * 0x100000001b3ull;
            return h ^ (h >> 29);
        }
        // The slot holding \a s, or the empty one where it belongs.
        const char16_t *&find(QStringView s)
        {
            if (table.empty())
                table.assign(64, nullptr);
            const size_t mask = table.size() - 1;
            for (size_t i = size_t(hash(s)) & mask;; i = (i + 1) & mask) {
                const char16_t *&slot = table[i];
                if (!slot || (textLength(slot) == quint32(s.size()) &&
                              std::memcmp(slot, s.utf16(), size_t(s.size()) * 2) == 0))
                    return slot;
            }
        }
        void add(const char16_t *&slot, const char16_t *text)
        {
            slot = text;
            if (++count * 2 <= int(table.size()))
                return;
            std::vector<const char16_t *> old(table.size() * 2, nullptr);
            old.swap(table);
            for (const char16_t *t : old)
                if (t)
                    find(QStringView(t, qsizetype(textLength(t)))) = t;
        }
    };
    static constexpr qsizetype kSharedLength = 32;
    static constexpr int kSharedTrial = 256;

    quint64 text(int field, const QString &s)
    {
        StampForm form;
        const qint64 seconds = parseStamp(s, &form);
        if (seconds >= 0)
            return tagged(TagStamp, (quint64(seconds) << 2) | quint64(form));
        SharedTexts *shared =
            field < int(m_shared.size()) && s.size() <= kSharedLength ? &m_shared[size_t(field)]
                                                                       : nullptr;
        if (shared && !shared->off && !s.isEmpty()) {
            const char16_t *&slot = shared->find(s);
            const char16_t *p = slot;
            if (!p) {
                p = copyText(s);
                shared->add(slot, p);
            }
            if (++shared->seen == kSharedTrial && shared->count > kSharedTrial / 4) {
                shared->off = true;
                shared->table = {};
            }
            return tagged(TagText, quint64(reinterpret_cast<quintptr>(p)));
        }
        // A text of mostly Latin letters and digits (numbers, telephones, a
        // log with its times) is smaller as UTF-8.
        const qsizetype n = s.size();
        if (n >= 8) {
            qsizetype bytes = 0;
            bool plain = true; // no surrogates, which UTF-8 might not give back as they were
            for (const QChar c : s) {
                plain = plain && !c.isSurrogate();
                bytes += c.unicode() < 0x80 ? 1 : (c.unicode() < 0x800 ? 2 : 3);
            }
            if (plain && bytes < 2 * n)
                return tagged(TagText, quint64(reinterpret_cast<quintptr>(copyUtf8(s, bytes))) | 1);
        }
        return tagged(TagText, quint64(reinterpret_cast<quintptr>(copyText(s))));
    }

    // Room for \a units characters (two of them for the length before the
    // text), at an even unit so that every text starts four-byte aligned.
    char16_t *textRoom(qsizetype units)
    {
        units += units & 1;
        if (units > kTextBlock / 4) {
            m_textBlocks.emplace_back(
                static_cast<char16_t *>(allocate(size_t(units) * sizeof(char16_t))));
            return m_textBlocks.back().get();
        }
        if (units > m_textLeft) {
            const qsizetype size = qMin<qsizetype>(
                kTextBlock << qMin<qsizetype>(m_textBlocks.size(), 7), kMaxTextBlock);
            m_textBlocks.emplace_back(
                static_cast<char16_t *>(allocate(size_t(size) * sizeof(char16_t))));
            m_freeText = m_textBlocks.back().get();
            m_textLeft = size;
        }
        char16_t *dst = m_freeText;
        m_freeText += units;
        m_textLeft -= units;
        return dst;
    }

    const char16_t *copyText(const QString &s)
    {
        static const char16_t empty[3] = {0, 0, 0};
        const qsizetype n = s.size();
        if (n == 0)
            return empty + 2;
        char16_t *dst = textRoom(2 + n);
        dst[0] = char16_t(quint32(n) & 0xFFFF);
        dst[1] = char16_t(quint32(n) >> 16);
        std::memcpy(dst + 2, s.utf16(), size_t(n) * sizeof(char16_t));
        return dst + 2;
    }

    // The text as \a bytes bytes of UTF-8, their count in the four bytes before.
    const char *copyUtf8(const QString &s, qsizetype bytes)
    {
        char *dst = reinterpret_cast<char *>(textRoom(2 + (bytes + 1) / 2));
        const quint32 n = quint32(bytes);
        std::memcpy(dst, &n, sizeof n);
        QStringEncoder encoder(QStringConverter::Utf8);
        const char *end = encoder.appendToBuffer(dst + 4, s);
        Q_ASSERT(end - (dst + 4) == bytes);
        Q_UNUSED(end);
        return dst + 4;
    }

    quint64 *newRow()
    {
        if (m_stride == 0) {
            static quint64 none;
            return &none;
        }
        if (m_cellsLeft < m_stride) {
            // Chunks grow with the result, so a small list stays small.
            const qsizetype want = qMin<qsizetype>(
                kCellChunk << qMin<qsizetype>(m_cellChunks.size(), 6), kMaxCellChunk);
            const qsizetype n = qMax<qsizetype>(want, m_stride);
            m_cellChunks.emplace_back(
                static_cast<quint64 *>(allocate(size_t(n) * sizeof(quint64))));
            m_freeCells = m_cellChunks.back().get();
            m_cellsLeft = n;
        }
        quint64 *row = m_freeCells;
        m_freeCells += m_stride;
        m_cellsLeft -= m_stride;
        return row;
    }

    struct Free {
        void operator()(void *p) const { std::free(p); }
    };
    // Large chunks are asked for as huge pages: a big result then costs one
    // page fault per 2 MB instead of one per 4 KB.
    static void *allocate(size_t bytes)
    {
        void *p = nullptr;
#ifdef Q_OS_LINUX
        constexpr size_t huge = size_t(2) << 20;
        if (bytes >= huge && bytes % huge == 0) {
            p = std::aligned_alloc(huge, bytes);
            if (p)
                madvise(p, bytes, MADV_HUGEPAGE);
        }
#endif
        if (!p)
            p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }

    static constexpr qsizetype kCellChunk = 4 * 1024;       // values, 32 KB
    static constexpr qsizetype kMaxCellChunk = 256 * 1024;  // values, 2 MB
    static constexpr qsizetype kTextBlock = 8 * 1024;       // characters, 16 KB
    static constexpr qsizetype kMaxTextBlock = 1024 * 1024; // characters, 2 MB
    std::vector<quint64 *> m_rows;
    std::vector<std::unique_ptr<quint64, Free>> m_cellChunks;
    quint64 *m_freeCells = nullptr;
    qsizetype m_cellsLeft = 0;
    std::vector<std::unique_ptr<char16_t, Free>> m_textBlocks;
    char16_t *m_freeText = nullptr;
    qsizetype m_textLeft = 0;
    std::vector<SharedTexts> m_shared;
    QVector<QVariant> m_others;
    int m_stride = 0;
};

} // namespace

// --- DataRow ---------------------------------------------------------------

QVariant DataRow::value(const QString &name) const
{
    const int i = m_ds.fieldIndex(name);
    return i >= 0 && i < m_cells.size() ? m_cells.at(i) : QVariant();
}

void DataRow::set(const QString &name, const QVariant &v)
{
    const int i = m_ds.fieldIndex(name);
    if (i >= 0 && i < m_cells.size())
        m_cells[i] = v;
}

// --- DataSet ---------------------------------------------------------------

struct DataSet::Private {
    DataSet *q = nullptr;

    QString connectionName = Database::kMain;
    QString baseTable;
    QString keyField;
    QString guard; // see setWriteGuard()
    QVariantList guardParams;
    std::function<void(const QVariant &)> writeCheck;
    QStringList returnedColumns;
    QString returning() const
    {
        if (returnedColumns.isEmpty())
            return QStringLiteral(" returning *");
        for (const QString &c : returnedColumns)
            if (!isPlainIdentifier(c))
                throw DbError(QStringLiteral("字段名 %1 不能读回。").arg(c));
        return QStringLiteral(" returning ") + returnedColumns.join(QLatin1Char(','));
    }
    QList<DataField> declaredCalc;
    CalcFieldsHandler calc;
    QString sql;
    QVariantList params;

    bool open = false;
    bool inMemory = false; // opened by createInMemory(): never touches a database
    bool incremental = false;
    std::unique_ptr<QSqlQuery> pending; // the rest of a result still to be read
    int pendingColumns = 0;             // columns the statement returns
    QVector<int> untyped;               // text columns not yet typed by a value
    bool typeByValue = false;           // the backend gives decimals as text
    bool reading = false;               // a slice is being read
    QString readerName;                 // the connection the rest is read on
    int readerBound = 0; // how long a slice may wait for the server, ms (0: unwatched)
    QString readerWhere; // the database the reader reads, for messages
    QString readerOf;                   // the settings of the connection it was made from
    QTimer *sliceTimer = nullptr;
    QTimer *readerTimer = nullptr;      // gives an idle reader back
    QList<DataField> fields;
    QHash<QString, int> exactIndex; // names as given
    QHash<QString, int> lowerIndex; // lower-case names
    RowStore rows;
    int current = -1;
    bool bof = true;
    bool eof = true;

    State state = Inactive;
    Row buffer;            // pending values of the current row in Edit and Insert
    QVector<bool> touched; // fields set since edit()/append()
    int rowBeforeInsert = -1;

    int disabled = 0;
    State stateWhenDisabled = Inactive;
    int rowWhenDisabled = -1;
    bool reloadedWhileDisabled = false; // the current row may be another record at the same place
    bool loadedWhileDisabled = false;   // loaded() is owed when the controls come back

    bool editing() const { return state == Edit || state == Insert; }
    bool writesToDatabase() const { return readsTable() && !readOnly; }
    bool readsTable() const { return !inMemory && !baseTable.isEmpty(); }
    bool readOnly = false;
    int fieldCount() const { return int(fields.size()); }

    void rebuildIndex()
    {
        exactIndex.clear();
        lowerIndex.clear();
        for (int i = 0; i < fields.size(); ++i) {
            exactIndex.insert(fields.at(i).name, i);
            const QString lower = fields.at(i).name.toLower();
            if (!lowerIndex.contains(lower))
                lowerIndex.insert(lower, i);
        }
        // The first of two fields with the same name wins, as in lowerIndex.
        for (auto it = exactIndex.begin(); it != exactIndex.end(); ++it)
            it.value() = lowerIndex.value(it.key().toLower());
    }

    void appendDeclaredCalc()
    {
        for (const DataField &f : std::as_const(declaredCalc)) {
            bool present = false;
            for (const DataField &g : std::as_const(fields))
                present = present || g.name.compare(f.name, Qt::CaseInsensitive) == 0;
            if (!present)
                fields.append(f);
        }
    }

    Row blankRow() const
    {
        Row r;
        r.reserve(fields.size());
        for (const DataField &f : fields)
            r.append(QVariant(QMetaType(f.type)));
        return r;
    }

    void runCalc(Row &cells)
    {
        if (!calc)
            return;
        DataRow row(*q, cells);
        calc(row);
    }

    // --- signals, held back while controls are disabled ---
    void emitScroll()
    {
        if (disabled == 0) {
            emit q->afterScroll();
            emit q->dataChanged(QString());
        }
    }
    void emitField(const QString &field)
    {
        if (disabled == 0)
            emit q->dataChanged(field);
    }
    void emitRowChanged(int row)
    {
        if (disabled == 0)
            emit q->rowChanged(row);
    }
    void emitRowInserted(int row)
    {
        if (disabled == 0)
            emit q->rowInserted(row);
    }
    void emitRowRemoved(int row)
    {
        if (disabled == 0)
            emit q->rowRemoved(row);
    }
    void emitLoaded()
    {
        if (disabled == 0)
            emit q->loaded();
        else
            loadedWhileDisabled = true;
    }
    void emitReset()
    {
        if (disabled == 0)
            emit q->reset();
    }
    // Rows were loaded, made afresh or taken away under the current position.
    void markReloaded()
    {
        if (disabled > 0)
            reloadedWhileDisabled = true;
    }
    void setState(State s)
    {
        if (state == s)
            return;
        state = s;
        if (disabled == 0)
            emit q->stateChanged(s);
    }

    void dropPending()
    {
        buffer.clear();
        touched.clear();
    }

    void placeAt(int row)
    {
        current = row;
        bof = true;
        eof = rows.rows() == 0;
    }

    QVariant cellValue(int row, int field) const
    {
        return rows.value(row, field, QMetaType(fields.at(field).type));
    }

    // A pending change is posted before the dataset moves or reorders, and an
    // untouched one dropped, so no edit is silently carried to another row.
    void checkBrowseMode()
    {
        if (!editing())
            return;
        if (q->isModified())
            q->post();
        else
            q->cancel();
    }

    void moveRow(int row, bool atBof, bool atEof)
    {
        const bool moved = row != current;
        current = row;
        bof = atBof;
        eof = atEof;
        if (moved)
            emitScroll();
    }

    // --- reading a result -------------------------------------------------
    bool canReadApart(const QSqlDatabase &db) const;
    QSqlDatabase openReader(const QSqlDatabase &db, bool *reused);
    void closeReader();
    void releaseReader();
    bool readInto(RowStore &target, QSqlQuery &query, int columns, int maxRows,
                  qint64 budgetNs);
    void typeColumns(const RowStore &source, int fromRow);
    bool readSlice(int maxRows, qint64 budgetNs);
    void stopReading();
    void scheduleSlice();
    void readRest();

    void writeEdit();
    void writeInsert();
    void takeReturned(QSqlQuery &query, Row &target);
    int keyIndex() const;
    void checkWritten(QSqlDatabase &db, const QVariant &key);
};

// The row just written must still be one this dataset may write, and pass
// the window's own check; both inside the write's transaction.
namespace
{
DataSet::ReadProgress &readProgress()
{
    static DataSet::ReadProgress handler;
    return handler;
}
} // namespace

// Another connection sees only what is committed: a result is read apart
// only outside a transaction, and only from a database another connection
// reaches (not SQLite's memory database).
bool DataSet::Private::canReadApart(const QSqlDatabase &db) const
{
    if (Transaction::isOpen(db))
        return false;
    if (db.driverName() == QLatin1String("QPSQL"))
        return true;
    if (db.driverName() != QLatin1String("QSQLITE"))
        return false;
    const QString file = db.databaseName();
    return !file.isEmpty() && file != QLatin1String(":memory:") &&
           !file.contains(QLatin1String("mode=memory")) &&
           !file.startsWith(QLatin1String("file::memory:"));
}

namespace
{
// What a reader made from \a db connects with: a reader made from other
// settings (the desk went over to another server) is not used again.
QString settingsOf(const QSqlDatabase &db)
{
    return QStringList{db.driverName(), db.hostName(), QString::number(db.port()),
                       db.databaseName(), db.userName(), db.password(), db.connectOptions()}
        .join(QChar(0));
}
} // namespace

// The second connection a large result is read on, made like the dataset's
// own and kept for the dataset's next results while it works (opening a
// server session and filling its caches cost more than a day's search
// itself); given back after some minutes without a result, so that a desk
// at rest holds no more connections than before. A server's statement bound
// is the long one there: the rows go as fast as the desk takes them.
QSqlDatabase DataSet::Private::openReader(const QSqlDatabase &db, bool *reused)
{
    if (readerTimer)
        readerTimer->stop();
    *reused = false;
    if (!readerName.isEmpty()) {
        QSqlDatabase kept = QSqlDatabase::database(readerName, false);
        if (kept.isOpen() && readerOf == settingsOf(db)) {
            *reused = true;
            return kept;
        }
    }
    closeReader();
    const QString name = QStringLiteral("%1~reader~%2")
                             .arg(db.connectionName())
                             .arg(quintptr(q), 0, 16);
    QSqlDatabase reader = QSqlDatabase::cloneDatabase(db, name);
    readerName = name;
    // Each slice is one more wait on the server, watched with the bound of
    // the desk's own statements: a server that stops answering while the
    // rest is read ends the reading, not the desk.
    readerBound = Database::statementBound(db.driver());
    readerWhere = Database::describe(db.driver());
    readerOf = settingsOf(db);
    QString options = reader.connectOptions();
    // On a server the reader also prices a page read out of order as about
    // the next one, as on today's solid-state storage: a search in the
    // query window's order then streams from its index, first rows first,
    // instead of sorting the whole branch before the first row.
    static const QRegularExpression bound(QStringLiteral("statement_timeout=\\d+"));
    options.replace(bound, QStringLiteral("statement_timeout=%1 -c random_page_cost=1.1")
                               .arg(LongStatement::kDefaultMs));
    reader.setConnectOptions(options);
    if (!reader.open()) {
        const QSqlError e = reader.lastError();
        reader = QSqlDatabase();
        closeReader();
        throw DbError(e, Database::describe(db.driver()));
    }
    return reader;
}

void DataSet::Private::closeReader()
{
    if (readerName.isEmpty())
        return;
    {
        QSqlDatabase reader = QSqlDatabase::database(readerName, false);
        reader.close();
    }
    QSqlDatabase::removeDatabase(readerName);
    readerName.clear();
    readerOf.clear();
}

// The reader has read its result: kept for the next one, closed when idle.
void DataSet::Private::releaseReader()
{
    if (readerName.isEmpty())
        return;
    if (!readerTimer) {
        readerTimer = new QTimer(q);
        readerTimer->setSingleShot(true);
        QObject::connect(readerTimer, &QTimer::timeout, q, [this] {
            if (!pending)
                closeReader();
        });
    }
    readerTimer->start(kReaderIdleMs);
}

// Reads rows of \a query into \a target: all of them (\a maxRows < 0), or up
// to \a maxRows and for about \a budgetNs when that is not negative. Returns
// true when the result has no more rows.
bool DataSet::Private::readInto(RowStore &target, QSqlQuery &query, int columns, int maxRows,
                                qint64 budgetNs)
{
    const int total = fieldCount();
    Row blankCalc;
    for (int c = columns; c < total; ++c)
        blankCalc.append(QVariant(QMetaType(fields.at(c).type)));
    Row r(total);
    QElapsedTimer clock;
    if (budgetNs >= 0)
        clock.start();
    int n = 0;
    while (maxRows < 0 || n < maxRows) {
        if (budgetNs >= 0 && (n & 63) == 63 && clock.nsecsElapsed() > budgetNs)
            return false;
        if (!query.next()) {
            if (query.lastError().isValid())
                throw DbError(query.lastError());
            return true;
        }
        for (int c = 0; c < columns; ++c)
            r[c] = query.value(c);
        if (calc) {
            for (int c = columns; c < total; ++c)
                r[c] = blankCalc.at(c - columns);
            DataRow dr(*q, r);
            calc(dr);
        }
        target.appendRow(r);
        ++n;
    }
    return false;
}

void DataSet::Private::typeColumns(const RowStore &source, int fromRow)
{
    for (qsizetype i = 0; i < untyped.size();) {
        const int c = untyped.at(i);
        bool decided = false;
        for (int r = fromRow; r < source.rows() && !decided; ++r) {
            const Cell cell = source.cell(r, c);
            if (cell.type == 0)
                continue;
            if (isNumericType(cell.type))
                fields[c].type = QMetaType::Double;
            decided = true;
        }
        if (decided)
            untyped.removeAt(i);
        else
            ++i;
    }
}

// Reads the next slice of a result still being read and tells the views.
// Returns false when nothing more is to come.
bool DataSet::Private::readSlice(int maxRows, qint64 budgetNs)
{
    if (!pending || reading)
        return false;
    reading = true;
    const int first = rows.rows();
    bool done = true;
    QString failure;
    {
        Database::StatementWatch watch(pending->driver(), readerBound);
        try {
            done = readInto(rows, *pending, pendingColumns, maxRows, budgetNs);
        } catch (const DbError &e) {
            failure = e.message();
        }
        if (watch.finish()) {
            // The rows read so far stay; the rest is given up, once.
            done = true;
            failure = DbError::noAnswerMessage(readerWhere);
        }
    }
    reading = false;
    typeColumns(rows, first);
    const int last = rows.rows() - 1;
    if (last >= first) {
        // The current row was the last one: there is a next one now.
        if (current == first - 1 && current >= 0 && !editing())
            eof = false;
        if (disabled == 0)
            emit q->rowsAppended(first, last);
    }
    if (done) {
        stopReading();
        if (!failure.isEmpty())
            emit q->readFailed(failure);
    }
    return !done;
}

void DataSet::Private::stopReading()
{
    if (sliceTimer)
        sliceTimer->stop();
    if (pending) {
        pending->finish();
        pending.reset();
    }
    releaseReader();
}

void DataSet::Private::scheduleSlice()
{
    if (!sliceTimer) {
        sliceTimer = new QTimer(q);
        sliceTimer->setSingleShot(true);
        QObject::connect(sliceTimer, &QTimer::timeout, q, [this] {
            // A slice short enough that the window never seems to stop.
            if (readSlice(-1, 15 * 1000 * 1000))
                sliceTimer->start(0);
        });
    }
    sliceTimer->start(0);
}

// Reads the rest for a command that needs every row; a failure leaves the
// rows read so far and is told through readFailed().
void DataSet::Private::readRest()
{
    try {
        q->fetchAll();
    } catch (const DbError &) {
    }
}

void DataSet::Private::checkWritten(QSqlDatabase &db, const QVariant &key)
{
    if (!guard.isEmpty()) {
        QSqlQuery check(db);
        run(check,
            QStringLiteral("select count(*) from %1 where %2 = ? and (%3)")
                .arg(baseTable, keyField, guard),
            QVariantList{key} + guardParams);
        if (!check.next() || check.value(0).toInt() == 0)
            throw DbError(QStringLiteral("您无权这样保存这条记录。"));
    }
    if (writeCheck)
        writeCheck(key);
}

int DataSet::Private::keyIndex() const
{
    const int k = q->fieldIndex(keyField);
    if (keyField.isEmpty() || k < 0 || fields.at(k).calculated)
        throw DbError(QStringLiteral("数据集“%1”没有关键字段 %2，不能写入表 %3。")
                          .arg(q->objectName(), keyField, baseTable));
    if (!isPlainIdentifier(baseTable) || !isPlainIdentifier(keyField))
        throw DbError(QStringLiteral("数据集“%1”的表名或关键字段名无效。").arg(q->objectName()));
    return k;
}

// Copies the row the database gave back (defaults, keys, its own spelling of
// values) into the fields of the same name.
void DataSet::Private::takeReturned(QSqlQuery &query, Row &target)
{
    const QSqlRecord rec = query.record();
    for (int c = 0; c < rec.count(); ++c) {
        const int f = q->fieldIndex(rec.fieldName(c));
        if (f >= 0 && !fields.at(f).calculated)
            target[f] = query.value(c);
    }
}

// A bounded text column refuses a longer value with the server's raw
// message, after the statement; the user gets the field and its limit instead.
static void checkLength(const DataField &field, const QVariant &value)
{
    if (field.type != QMetaType::QString || field.size <= 0 || value.isNull())
        return;
    const qsizetype n = value.toString().toUcs4().size(); // the server counts characters
    if (n > field.size) {
        // Consignment columns by their heading; other tables' by name.
        const QString heading = Consignment::caption(field.name);
        throw DbError(QStringLiteral("“%1”最多可填 %2 个字符，现有 %3 个，没有保存。")
                          .arg(heading.isEmpty() ? field.name : heading)
                          .arg(field.size)
                          .arg(n), DbError::Kind::TooLong);
    }
}

void DataSet::Private::writeEdit()
{
    const Row old = rows.rowValues(current, fields);
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < fields.size(); ++i) {
        if (!touched.value(i) || fields.at(i).calculated || sameValue(buffer.at(i), old.at(i)))
            continue;
        if (!isPlainIdentifier(fields.at(i).name))
            throw DbError(QStringLiteral("字段名 %1 不能写入数据库。").arg(fields.at(i).name));
        checkLength(fields.at(i), buffer.at(i));
        sets << fields.at(i).name + QStringLiteral("=?");
        params << buffer.at(i);
    }
    if (sets.isEmpty() && guard.isEmpty() && !writeCheck)
        return;
    const int k = keyIndex();
    if (sets.isEmpty()) {
        // Nothing of the row changed, but what the check guards (a value kept
        // outside the row) may have: it runs all the same.
        QSqlDatabase db = connection(connectionName);
        Transaction t(db);
        checkWritten(db, old.at(k));
        t.commit();
        return;
    }
    const QVariant key = old.at(k);
    if (key.isNull())
        throw DbError(QStringLiteral("当前记录没有关键字段 %1 的值，不能保存。").arg(keyField));
    params << key;
    if (!guard.isEmpty())
        params += guardParams;
    QSqlDatabase db = connection(connectionName);
    QSqlQuery query(db);
    Transaction t(db);
    Row updated = buffer;
    run(query,
        QStringLiteral("update %1 set %2 where %3 = ?%4")
                .arg(baseTable, sets.join(QLatin1Char(',')), keyField,
                 guard.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(guard)) +
            returning(),
        params);
    // No row back: another client deleted it (or changed its key) since it
    // was read, or it is not a row this dataset may write.
    if (!query.next())
        throw DbError(
            guard.isEmpty()
                ? QStringLiteral("要保存的记录已不存在（可能已被其他用户删除），请刷新后重试。")
                : QStringLiteral("要保存的记录已不存在，或您无权修改它。"));
    takeReturned(query, updated);
    query.finish();
    checkWritten(db, updated.at(k));
    t.commit();
    buffer = std::move(updated);
}

void DataSet::Private::writeInsert()
{
    if (!isPlainIdentifier(baseTable))
        throw DbError(QStringLiteral("数据集“%1”的表名无效。").arg(q->objectName()));
    QStringList cols;
    QStringList marks;
    QVariantList params;
    for (int i = 0; i < fields.size(); ++i) {
        // Fields left null are left out, so the table's defaults apply.
        if (!touched.value(i) || fields.at(i).calculated || isNullValue(buffer.at(i)))
            continue;
        if (!isPlainIdentifier(fields.at(i).name))
            throw DbError(QStringLiteral("字段名 %1 不能写入数据库。").arg(fields.at(i).name));
        checkLength(fields.at(i), buffer.at(i));
        cols << fields.at(i).name;
        marks << QStringLiteral("?");
        params << buffer.at(i);
    }
    const QString sql =
        cols.isEmpty()
            ? QStringLiteral("insert into %1 default values").arg(baseTable) + returning()
            : QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(baseTable, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))) +
                  returning();
    QSqlDatabase db = connection(connectionName);
    QSqlQuery query(db);
    Transaction t(db);
    Row inserted = buffer;
    run(query, sql, params);
    if (query.next())
        takeReturned(query, inserted);
    query.finish();
    if (!guard.isEmpty() || writeCheck)
        checkWritten(db, inserted.at(keyIndex()));
    t.commit();
    buffer = std::move(inserted);
}

DataSet::DataSet(const QString &name, QObject *parent) : QObject(parent), d(new Private)
{
    d->q = this;
    setObjectName(name);
}

DataSet::~DataSet()
{
    // The rest of a result and the second connection go with the dataset.
    if (d->sliceTimer)
        d->sliceTimer->stop();
    if (d->pending) {
        d->pending->finish();
        d->pending.reset();
    }
    d->closeReader();
    delete d;
}

// --- set-up ------------------------------------------------------------------

void DataSet::setConnectionName(const QString &name)
{
    d->connectionName = name;
}

QString DataSet::connectionName() const
{
    return d->connectionName;
}

void DataSet::setBaseTable(const QString &table, const QString &keyField)
{
    d->baseTable = table;
    d->keyField = keyField;
}

void DataSet::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

QString DataSet::baseTable() const
{
    return d->baseTable;
}

QString DataSet::keyField() const
{
    return d->keyField;
}

void DataSet::addCalculatedField(const QString &name, QMetaType::Type type)
{
    for (const DataField &f : std::as_const(d->declaredCalc))
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return;
    d->declaredCalc.append(DataField{name, type, true, 0});
}

void DataSet::setCalcFieldsHandler(CalcFieldsHandler handler)
{
    d->calc = std::move(handler);
}

// --- opening -------------------------------------------------------------------

void DataSet::setSql(const QString &sql)
{
    // Reading apart belongs to the statement it was asked for.
    if (sql != d->sql)
        d->incremental = false;
    d->sql = sql;
}

QString DataSet::sql() const
{
    return d->sql;
}

void DataSet::open(const QVariantList &params)
{
    if (d->sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("数据集“%1”没有查询语句。").arg(objectName()));
    QSqlDatabase db = connection(d->connectionName);
    // A result still being read from the last statement is left where it stands.
    d->stopReading();
    const bool apart = d->incremental && d->canReadApart(db);
    std::unique_ptr<QSqlQuery> query;
    // A reader that failed is not kept; one kept from an earlier result is
    // left alone by a statement read whole on the dataset's own connection.
    auto dropReader = qScopeGuard([&] {
        query.reset();
        if (apart)
            d->closeReader();
    });
    QElapsedTimer clock;
    clock.start();
    bool reused = false;
    query = std::make_unique<QSqlQuery>(apart ? d->openReader(db, &reused) : db);
    // The reader's statement has the long bound of a search over a branch
    // on the server; a server that does not answer at all is given up a
    // little after it, as on every other connection.
    const int watchMs =
        apart && d->readerBound > 0 ? LongStatement::kDefaultMs + Database::kNoAnswerGraceMs : 0;
    std::optional<Database::StatementWatch> openWatch;
    openWatch.emplace(apart ? query->driver() : nullptr, watchMs);
    // A wait the watch cut is told as the server not answering, whatever
    // the driver made of it.
    auto throwIfNoAnswer = [&] {
        if (openWatch->finish())
            throw DbError(DbError::noAnswerMessage(Database::describe(db.driver())),
                          DbError::Kind::Timeout);
    };
    try {
        run(*query, d->sql, params);
    } catch (const DbError &) {
        throwIfNoAnswer();
        // A kept reader's session may have gone while it was idle (a server
        // restarted, an idle session ended): a read is run once more on a
        // new one. Any other failure is the statement's own.
        if (!reused)
            throw;
        openWatch.reset();
        query.reset();
        d->closeReader();
        clock.restart();
        query = std::make_unique<QSqlQuery>(d->openReader(db, &reused));
        openWatch.emplace(query->driver(), watchMs);
        try {
            run(*query, d->sql, params);
        } catch (const DbError &) {
            throwIfNoAnswer();
            throw;
        }
    }
    if (!query->isSelect())
        throw DbError(QStringLiteral("数据集“%1”的语句没有返回结果集。").arg(objectName()));

    const QSqlRecord rec = query->record();
    const int columns = rec.count();
    QList<DataField> fields;
    fields.reserve(columns + d->declaredCalc.size());
    for (int c = 0; c < columns; ++c) {
        const QSqlField f = rec.field(c);
        const int length = f.length();
        fields.append(DataField{f.name(), QMetaType::Type(f.metaType().id()), false,
                                length > 0 ? length : qMax(0, f.precision())});
    }

    // The calc handler looks fields up by name while the rows arrive, so the new
    // field list is put in place now and taken back if the fetch fails.
    QList<DataField> oldFields = std::exchange(d->fields, fields);
    d->appendDeclaredCalc();
    const int total = d->fieldCount();
    d->rebuildIndex();

    RowStore rows;
    rows.clear(total);
    bool done = true;
    try {
        const int expected = query->size();
        if (expected > 0)
            rows.reserve(expected);
        // A screen and more at once; the rest while the desk looks at them.
        done = d->readInto(rows, *query, columns, apart ? qMax(kFirstRows, atOnceRows) : -1, -1);
        if (!done && firstReadNs > clock.nsecsElapsed())
            done = d->readInto(rows, *query, columns, -1, firstReadNs - clock.nsecsElapsed());
        throwIfNoAnswer();
    } catch (const DbError &) {
        d->fields = std::move(oldFields);
        d->rebuildIndex();
        throwIfNoAnswer();
        throw;
    } catch (...) {
        d->fields = std::move(oldFields);
        d->rebuildIndex();
        throw;
    }
    openWatch->finish();
    if (done)
        query->finish();

    // SQLite types a column by its declared name, and a decimal column comes
    // back as text although its values are numbers: type it by what it holds.
    d->untyped.clear();
    d->typeByValue = Dialect::of(db).reportsDecimalAsText();
    if (d->typeByValue)
        for (int c = 0; c < columns; ++c)
            if (d->fields.at(c).type == QMetaType::QString)
                d->untyped.append(c);
    d->typeColumns(rows, 0);

    d->dropPending();
    d->rows = std::move(rows);
    d->params = params;
    d->inMemory = false;
    d->open = true;
    d->rowBeforeInsert = -1;
    if (!done) {
        d->pending = std::move(query);
        d->pendingColumns = columns;
        dropReader.dismiss();
        d->scheduleSlice();
    } else if (apart) {
        query.reset();
        dropReader.dismiss();
        d->releaseReader();
    }
    d->placeAt(d->rows.rows() == 0 ? -1 : 0);
    d->setState(Browse);
    d->markReloaded();
    d->emitLoaded();
    d->emitReset();
    d->emitScroll();
}

void DataSet::open(const QString &sql, const QVariantList &params)
{
    const bool incremental = d->incremental;
    if (sql != d->sql)
        d->incremental = false;
    const QString old = std::exchange(d->sql, sql);
    try {
        open(params);
    } catch (...) {
        d->sql = old;
        d->incremental = incremental;
        throw;
    }
}

void DataSet::createInMemory(const QList<DataField> &fields)
{
    d->stopReading();
    d->dropPending();
    d->fields = fields;
    d->appendDeclaredCalc();
    d->rebuildIndex();
    d->rows.clear(d->fieldCount());
    d->inMemory = true;
    d->open = true;
    d->rowBeforeInsert = -1;
    d->placeAt(-1);
    d->setState(Browse);
    d->markReloaded();
    d->emitLoaded();
    d->emitReset();
    d->emitScroll();
}

void DataSet::refresh()
{
    if (d->inMemory && d->open)
        return;
    if (d->open)
        d->checkBrowseMode();
    open(d->params);
}

bool DataSet::reloadCurrent()
{
    if (!d->open || d->current < 0 || !d->readsTable())
        return false;
    if (d->editing())
        cancel();
    const int k = d->keyIndex();
    const QVariant key = d->rows.rowValues(d->current, d->fields).at(k);
    QSqlDatabase db = connection(d->connectionName);
    QSqlQuery query(db);
    run(query, QStringLiteral("select * from %1 where %2 = ?").arg(d->baseTable, d->keyField),
        {key});
    if (!query.next())
        return false;
    Row row = d->rows.rowValues(d->current, d->fields);
    d->takeReturned(query, row);
    query.finish();
    d->runCalc(row);
    d->rows.setRow(d->current, row);
    d->emitRowChanged(d->current);
    d->emitField(QString());
    return true;
}

int DataSet::reloadRows(const QList<int> &rows)
{
    if (!d->open || !d->readsTable() || rows.isEmpty())
        return 0;
    if (d->editing())
        cancel();
    const int k = d->keyIndex();
    // The rows by key (the text of the key, as a number may come back as
    // another integer type than the list holds).
    QHash<QString, QList<int>> byKey;
    QVariantList keys;
    for (int r : rows) {
        if (r < 0 || r >= d->rows.rows())
            continue;
        const QVariant key = d->rows.value(r, k, QMetaType(d->fields.at(k).type));
        QList<int> &same = byKey[key.toString()];
        if (same.isEmpty())
            keys.append(key);
        if (!same.contains(r))
            same.append(r);
    }
    QSqlDatabase db = connection(d->connectionName);
    int read = 0;
    bool currentRead = false;
    // Whole-number keys go into the statement as numbers, all at once; other
    // keys are bound, in slices a statement takes on every backend.
    const bool integerKeys = isIntegerType(d->fields.at(k).type);
    const qsizetype slice = integerKeys ? keys.size() : 500;
    for (qsizetype from = 0; from < keys.size(); from += slice) {
        const QVariantList part = keys.mid(from, slice);
        QStringList items;
        items.reserve(part.size());
        for (const QVariant &key : part)
            items.append(integerKeys ? QString::number(key.toLongLong()) : QStringLiteral("?"));
        QSqlQuery query(db);
        run(query,
            QStringLiteral("select * from %1 where %2 in (%3)")
                .arg(d->baseTable, d->keyField, items.join(QLatin1Char(','))),
            integerKeys ? QVariantList() : part);
        // Which field each column fills, worked out once.
        const QSqlRecord rec = query.record();
        QList<std::pair<int, int>> columns; // column, field
        int keyColumn = -1;
        for (int c = 0; c < rec.count(); ++c) {
            const int f = fieldIndex(rec.fieldName(c));
            if (f >= 0 && !d->fields.at(f).calculated)
                columns.append({c, f});
            if (f == k)
                keyColumn = c;
        }
        if (keyColumn < 0)
            break;
        while (query.next()) {
            const auto it = byKey.constFind(query.value(keyColumn).toString());
            if (it == byKey.constEnd())
                continue;
            for (int r : *it) {
                if (d->calc) {
                    Row row = d->rows.rowValues(r, d->fields);
                    for (const auto &[c, f] : columns)
                        row[f] = query.value(c);
                    d->runCalc(row);
                    d->rows.setRow(r, row);
                } else {
                    // Without calculated fields the values go straight in.
                    for (const auto &[c, f] : columns)
                        d->rows.setCell(r, f, query.value(c));
                }
                d->emitRowChanged(r);
                currentRead = currentRead || r == d->current;
                ++read;
            }
        }
        query.finish();
    }
    if (currentRead)
        d->emitField(QString());
    return read;
}

void DataSet::close()
{
    // The field list stays, so that an in-memory list can be created again with it.
    d->stopReading();
    d->dropPending();
    d->rows.clear(d->fieldCount());
    d->open = false;
    d->rowBeforeInsert = -1;
    d->placeAt(-1);
    d->setState(Inactive);
    d->markReloaded();
    d->emitReset();
}

void DataSet::setIncremental(bool on)
{
    d->incremental = on;
}

bool DataSet::incremental() const
{
    return d->incremental;
}

bool DataSet::isComplete() const
{
    return !d->pending;
}

void DataSet::fetchAll()
{
    if (!d->pending || d->reading)
        return;
    if (d->sliceTimer)
        d->sliceTimer->stop();
    const ReadProgress &progress = readProgress();
    bool more = true;
    QString failure;
    QMetaObject::Connection watch =
        connect(this, &DataSet::readFailed, this, [&failure](const QString &m) { failure = m; });
    while (more) {
        more = d->readSlice(-1, 50 * 1000 * 1000);
        if (progress)
            progress(*this, rowCount(), !more);
    }
    disconnect(watch);
    if (!failure.isEmpty())
        throw DbError(failure);
}

void DataSetReading::setFirstRead(int rows, int ms)
{
    atOnceRows = qMax(0, rows);
    firstReadNs = qint64(qMax(0, ms)) * 1000 * 1000;
}

void DataSet::setReadProgressHandler(ReadProgress handler)
{
    readProgress() = std::move(handler);
}

bool DataSet::isOpen() const
{
    return d->open;
}

// --- rows ------------------------------------------------------------------------

int DataSet::rowCount() const
{
    return d->rows.rows();
}

bool DataSet::isEmpty() const
{
    return d->rows.rows() == 0;
}

int DataSet::currentRow() const
{
    return d->current;
}

bool DataSet::bof() const
{
    return d->bof;
}

bool DataSet::eof() const
{
    return d->eof;
}

void DataSet::first()
{
    d->checkBrowseMode();
    if (isEmpty())
        return d->moveRow(-1, true, true);
    d->moveRow(0, true, false);
}

void DataSet::prior()
{
    d->checkBrowseMode();
    if (isEmpty())
        return d->moveRow(-1, true, true);
    if (d->current <= 0)
        return d->moveRow(0, true, false);
    d->moveRow(d->current - 1, false, false);
}

void DataSet::next()
{
    d->checkBrowseMode();
    // A walk past the rows read so far reads the next ones.
    while (d->pending && d->current >= rowCount() - 1 && d->readSlice(kWalkRows, -1)) {
    }
    if (isEmpty())
        return d->moveRow(-1, true, true);
    const int last = rowCount() - 1;
    if (d->current >= last)
        return d->moveRow(last, false, true);
    d->moveRow(d->current + 1, false, false);
}

void DataSet::last()
{
    d->checkBrowseMode();
    d->readRest();
    if (isEmpty())
        return d->moveRow(-1, true, true);
    d->moveRow(rowCount() - 1, false, true);
}

bool DataSet::moveTo(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    if (row == d->current && !d->editing())
        return true;
    d->checkBrowseMode();
    // Cancelling an unposted new row removes it, which can shift the target.
    if (row >= rowCount())
        return false;
    d->moveRow(row, false, false);
    return true;
}

// --- fields ------------------------------------------------------------------------

int DataSet::fieldCount() const
{
    return d->fieldCount();
}

int DataSet::fieldIndex(const QString &name) const
{
    const auto it = d->exactIndex.constFind(name);
    if (it != d->exactIndex.constEnd())
        return it.value();
    return d->lowerIndex.value(name.toLower(), -1);
}

const DataField &DataSet::field(int index) const
{
    static const DataField none;
    return index >= 0 && index < d->fields.size() ? d->fields.at(index) : none;
}

QStringList DataSet::fieldNames() const
{
    QStringList names;
    names.reserve(d->fields.size());
    for (const DataField &f : std::as_const(d->fields))
        names << f.name;
    return names;
}

QVariant DataSet::value(const QString &name) const
{
    return value(d->current, fieldIndex(name));
}

QVariant DataSet::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return {};
    if (row == d->current && d->editing())
        return d->buffer.at(field);
    return d->cellValue(row, field);
}

DataSet::CellView DataSet::cellView(int row, int field) const
{
    CellView v;
    if (row < 0 || row >= d->rows.rows() || field < 0 || field >= d->fieldCount() ||
        (row == d->current && d->editing()))
        return v;
    const Cell &c = d->rows.cell(row, field);
    switch (c.type) {
    case 0:
        v.kind = CellView::Null;
        break;
    case QMetaType::QString:
        v.kind = CellView::Text;
        v.chars = RowStore::text(c);
        break;
    case kStamp:
        v.kind = CellView::Text;
        v.stampLength = formatStamp(c.i, c.form, v.stamp);
        break;
    case kUtf8:
        v.kind = CellView::Text;
        v.owned = d->cellValue(row, field).toString();
        v.chars = v.owned;
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        v.kind = CellView::Integer;
        v.integer = c.i;
        break;
    case QMetaType::Double:
        v.kind = CellView::Double;
        v.number = c.d;
        break;
    default:
        break;
    }
    return v;
}

QVariant DataSet::oldValue(const QString &name) const
{
    const int f = fieldIndex(name);
    if (d->current < 0 || f < 0)
        return {};
    return d->cellValue(d->current, f);
}

QString DataSet::text(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    QString t = v.toString();
    // A decimal column comes back as text with all its places from one
    // backend ("10.00") and as a plain number from the other ("10"): give
    // both the same text by dropping the zeros that carry no value.
    const int i = fieldIndex(name);
    if (i >= 0 && isNumberType(field(i).type) && v.typeId() == QMetaType::QString) {
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+\\.[0-9]+$"));
        if (decimal.match(t).hasMatch()) {
            while (t.endsWith(QLatin1Char('0')))
                t.chop(1);
            if (t.endsWith(QLatin1Char('.')))
                t.chop(1);
        }
    }
    return t;
}

// --- editing -------------------------------------------------------------------

DataSet::State DataSet::state() const
{
    return d->state;
}

void DataSet::edit()
{
    if (!d->open)
        throw DbError(QStringLiteral("数据集“%1”未打开。").arg(objectName()));
    if (d->editing())
        return;
    if (isEmpty())
        return append();
    d->buffer = d->rows.rowValues(d->current, d->fields);
    d->touched.fill(false, fieldCount());
    d->setState(Edit);
}

void DataSet::append()
{
    if (!d->open)
        throw DbError(QStringLiteral("数据集“%1”未打开。").arg(objectName()));
    d->checkBrowseMode();
    // A new row goes after the last one of the whole result.
    d->readRest();
    d->rowBeforeInsert = d->current;
    Row blank = d->blankRow();
    d->runCalc(blank);
    d->rows.appendRow(blank);
    d->current = rowCount() - 1;
    d->bof = false;
    d->eof = false;
    d->buffer = std::move(blank);
    d->touched.fill(false, fieldCount());
    d->emitRowInserted(d->current);
    d->setState(Insert);
    d->emitScroll();
}

void DataSet::setValue(const QString &name, const QVariant &value)
{
    const int f = fieldIndex(name);
    if (f < 0)
        throw DbError(QStringLiteral("数据集“%1”中没有字段 %2。").arg(objectName(), name));
    if (!d->editing())
        edit();
    QVariant v = value;
    const int type = d->fields.at(f).type;
    // Text typed into a number field: blank means null, and a whole number is
    // held as one; decimals keep their text so that no binary fraction creeps in.
    if (isNullValue(v)) {
        v = QVariant(QMetaType(type));
    } else if (isNumericType(type) && v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) {
            v = QVariant(QMetaType(type));
        } else if (isIntegerType(type)) {
            bool ok = false;
            const qlonglong n = t.toLongLong(&ok);
            if (ok)
                v = n;
        }
    }
    d->buffer[f] = v;
    if (!d->fields.at(f).calculated)
        d->touched[f] = true;
    d->runCalc(d->buffer);
    d->emitRowChanged(d->current);
    d->emitField(d->fields.at(f).name);
}

void DataSet::post()
{
    if (!d->editing())
        return;
    if (d->writesToDatabase()) {
        if (d->state == Edit)
            d->writeEdit();
        else
            d->writeInsert();
    }
    d->runCalc(d->buffer);
    d->rows.setRow(d->current, d->buffer);
    d->dropPending();
    d->rowBeforeInsert = -1;
    d->setState(Browse);
    d->emitRowChanged(d->current);
    d->emitField(QString());
}

void DataSet::cancel()
{
    if (d->state == Edit) {
        d->dropPending();
        d->setState(Browse);
        d->emitRowChanged(d->current);
        d->emitField(QString());
    } else if (d->state == Insert) {
        const int removed = d->current;
        d->dropPending();
        d->rows.removeRow(removed);
        int back = d->rowBeforeInsert;
        if (back < 0 || back >= rowCount())
            back = isEmpty() ? -1 : qMin(removed, rowCount() - 1);
        d->rowBeforeInsert = -1;
        d->current = back;
        d->bof = isEmpty();
        d->eof = isEmpty();
        d->markReloaded();
        // Browse first: a view that reads rows while handling the removal
        // must not see a pending insert whose values are already dropped.
        d->setState(Browse);
        d->emitRowRemoved(removed);
        d->emitScroll();
    }
}

void DataSet::remove()
{
    if (d->state == Insert)
        return cancel();
    if (d->state == Edit)
        cancel();
    if (!d->open || d->current < 0)
        return;
    const int row = d->current;
    if (d->writesToDatabase()) {
        const int k = d->keyIndex();
        const QVariant key = d->cellValue(row, k);
        if (key.isNull())
            throw DbError(
                QStringLiteral("当前记录没有关键字段 %1 的值，不能删除。").arg(d->keyField));
        QSqlDatabase db = connection(d->connectionName);
        QSqlQuery query(db);
        Transaction t(db);
        if (d->guard.isEmpty()) {
            run(query, QStringLiteral("delete from %1 where %2 = ?").arg(d->baseTable, d->keyField),
                {key});
        } else {
            run(query,
                QStringLiteral("delete from %1 where %2 = ? and (%3)")
                    .arg(d->baseTable, d->keyField, d->guard),
                QVariantList{key} + d->guardParams);
            if (query.numRowsAffected() == 0)
                throw DbError(QStringLiteral("要删除的记录已不存在，或您无权删除它。"));
        }
        query.finish();
        t.commit();
    }
    d->rows.removeRow(row);
    d->current = isEmpty() ? -1 : qMin(row, rowCount() - 1);
    d->bof = isEmpty();
    d->eof = isEmpty();
    d->markReloaded();
    d->emitRowRemoved(row);
    d->emitScroll();
}

void DataSet::setWriteGuard(const QString &condition, const QVariantList &params)
{
    d->guard = condition;
    d->guardParams = condition.isEmpty() ? QVariantList() : params;
}

void DataSet::setReturnedColumns(const QStringList &columns)
{
    d->returnedColumns = columns;
}

void DataSet::setWriteCheck(std::function<void(const QVariant &key)> check)
{
    d->writeCheck = std::move(check);
}

bool DataSet::isModified() const
{
    return d->editing() &&
           std::any_of(d->touched.cbegin(), d->touched.cend(), [](bool b) { return b; });
}

// --- search and order --------------------------------------------------------

bool DataSet::locate(const QStringList &fields, const QVariantList &values, LocateOptions options)
{
    if (!d->open || fields.isEmpty() || fields.size() != values.size())
        return false;
    d->readRest();
    QVector<int> idx;
    for (const QString &name : fields) {
        const int f = fieldIndex(name);
        if (f < 0)
            return false;
        idx << f;
    }
    d->checkBrowseMode();
    const Qt::CaseSensitivity cs =
        options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options.testFlag(PartialKey);

    struct Want {
        bool null;
        bool numeric;
        double d;
        bool dOk;
        QString s;
    };
    QVector<Want> wants;
    for (int i = 0; i < idx.size(); ++i) {
        const QVariant &v = values.at(i);
        Want w{isNullValue(v), isNumericType(d->fields.at(idx.at(i)).type), 0, false, {}};
        if (!w.null) {
            w.s = v.toString();
            if (w.numeric)
                w.d = v.toDouble(&w.dOk);
        }
        wants << w;
    }

    for (int r = 0; r < rowCount(); ++r) {
        bool all = true;
        for (int i = 0; i < idx.size() && all; ++i) {
            const Cell &cell = d->rows.cell(r, idx.at(i));
            const Want &w = wants.at(i);
            const bool cellNull = cell.type == 0;
            if (w.null || cellNull) {
                all = w.null && cellNull;
                continue;
            }
            if (w.numeric) {
                bool ok = false;
                const double c = d->cellValue(r, idx.at(i)).toDouble(&ok);
                if (ok && w.dOk) {
                    all = c == w.d;
                    continue;
                }
            }
            QString owned;
            QStringView s;
            if (RowStore::isText(cell)) {
                s = RowStore::text(cell);
            } else {
                owned = d->cellValue(r, idx.at(i)).toString();
                s = owned;
            }
            all = partial ? s.startsWith(w.s, cs) : s.compare(w.s, cs) == 0;
        }
        if (all) {
            d->current = r;
            d->bof = false;
            d->eof = false;
            d->emitScroll();
            return true;
        }
    }
    return false;
}

bool DataSet::locate(const QString &field, const QVariant &value, LocateOptions options)
{
    return locate(QStringList{field}, QVariantList{value}, options);
}

bool DataSet::sort(const QString &field, Qt::SortOrder order)
{
    const int f = fieldIndex(field);
    if (!d->open || f < 0 || d->fields.at(f).calculated)
        return false;
    d->checkBrowseMode();
    d->readRest();
    const int n = rowCount();
    const bool numeric = isNumericType(d->fields.at(f).type);
    QVector<SortKey> keys(n);
    QVector<QString> owned; // texts of values that are not stored as text
    owned.reserve(n);
    for (int r = 0; r < n; ++r) {
        const Cell &cell = d->rows.cell(r, f);
        SortKey &k = keys[r];
        k.null = cell.type == 0;
        if (k.null)
            continue;
        if (numeric) {
            switch (cell.type) {
            case QMetaType::Double:
                k.d = cell.d;
                k.number = true;
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                k.d = double(cell.i);
                k.number = true;
                break;
            default:
                k.d = d->cellValue(r, f).toDouble(&k.number);
                break;
            }
        }
        if (k.number)
            continue;
        if (RowStore::isText(cell)) {
            k.s = RowStore::text(cell);
        } else {
            owned.append(d->cellValue(r, f).toString());
            k.s = owned.last();
        }
    }
    QVector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    if (order == Qt::AscendingOrder)
        std::stable_sort(perm.begin(), perm.end(),
                         [&](int a, int b) { return compareKeys(keys[a], keys[b]) < 0; });
    else
        std::stable_sort(perm.begin(), perm.end(),
                         [&](int a, int b) { return compareKeys(keys[b], keys[a]) < 0; });
    int newCurrent = -1;
    for (int i = 0; i < n && newCurrent < 0; ++i)
        if (perm.at(i) == d->current)
            newCurrent = i;
    d->rows.permute(perm);
    d->current = newCurrent;
    d->emitReset();
    return true;
}

bool DataSet::sortBy(const QString &text)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (parts.size() == 2) {
        const QString dir = parts.at(1).toUpper();
        if (dir == QLatin1String("DESC"))
            order = Qt::DescendingOrder;
        else if (dir != QLatin1String("ASC"))
            return false;
    }
    return sort(parts.at(0), order);
}

// --- controls ----------------------------------------------------------------

void DataSet::disableControls()
{
    if (d->disabled++ == 0) {
        d->stateWhenDisabled = d->state;
        d->rowWhenDisabled = d->current;
        d->reloadedWhileDisabled = false;
        d->loadedWhileDisabled = false;
    }
}

void DataSet::enableControls()
{
    if (d->disabled == 0 || --d->disabled > 0)
        return;
    if (d->state != d->stateWhenDisabled)
        emit stateChanged(d->state);
    if (std::exchange(d->loadedWhileDisabled, false))
        emit loaded();
    emit reset();
    // A loop that walks the rows and comes back to where it started has not scrolled.
    if (d->current != d->rowWhenDisabled || d->reloadedWhileDisabled)
        emit afterScroll();
    emit dataChanged(QString());
}

bool DataSet::controlsDisabled() const
{
    return d->disabled > 0;
}

bool DataSet::isNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A null QString or QByteArray is SQL null, as the drivers bind it; QVariant
// itself does not count them as null.
bool DataSet::isNullValue(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    default:
        return false;
    }
}
