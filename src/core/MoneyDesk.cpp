/*
 * Turns lists of consignments into the texts and printed sheets of the counter and of finance.
 * prepare comes first: it gives a DataSet the calculated total, payment type and cashier that the
 * sheet columns and recordQuestion look up by name. Money::totalsByPayType groups the rows, and
 * summaryBand and totalsText print those groups, both keeping on-account money out of the grand
 * total through isOnAccount and grandTotal. The two sheets share their title, summary, footer and
 * first eight columns. otherBranchLines is the one function that queries the database itself.
 */
#include "MoneyDesk.h"

#include "MoneyFormat.h"
#include "ReportParts.h"

#include "Consignment.h"
#include "DataSet.h"
#include "Database.h"
#include "Sql.h"
#include "Lifecycle.h"

#include <QHash>
#include <QSqlQuery>

namespace MoneyDesk
{

namespace
{

using namespace ReportParts;
// Amounts are kept to one place, and print so, as on the other sheets.
constexpr int kMoneyPlaces = MoneyFormat::kPlaces;

QString ref(const QString &field)
{
    return QLatin1Char('[') + field + QLatin1Char(']');
}

// The columns both sheets share, in their order.
QList<Column> moneyColumns(double consigneeWidth)
{
    // The other seven widths add up to 142. The hand-in sheet passes 48 for the consignee, which
    // makes 190; the confirmation sheet passes 60 and appends columns of 24 and 36, which makes
    // 262. Widening a column here widens the rows of both sheets.
    return {
        {QStringLiteral("编号"), QStringLiteral("[NumID]"), 16},
        {QStringLiteral("发货代理"), QStringLiteral("[Consign]"), 26, kLeft},
        {QStringLiteral("收货人"), QStringLiteral("[ConsigneeInfo]"), consigneeWidth, kLeft},
        {QStringLiteral("付款方式"), ref(kPayTypeText), 16},
        {QStringLiteral("到付运费"), QStringLiteral("[ArriveFreight]"), 20, kRight, kMoneyPlaces},
        {QStringLiteral("提送货费"), QStringLiteral("[ServiceCharge]"), 20, kRight, kMoneyPlaces},
        {QStringLiteral("中转成本"), QStringLiteral("[TransferCost]"), 20, kRight, kMoneyPlaces},
        {QStringLiteral("收银合计"), ref(kGetMoneyTotal), 24, kRight, kMoneyPlaces},
    };
}

void addColumns(Report &r, const QList<Column> &columns)
{
    ReportBand header;
    header.height = 7;
    ReportBand detail;
    detail.height = 6;
    ReportParts::addColumns(header, detail, columns);
    r.columnHeader = header;
    r.detail = detail;
}

// The heading: the branch's title, the sheet's name, then its facts on one
// line at the left and the print time at the right.
ReportBand titleBand(const QString &title, const QString &caption, const QString &facts,
                     double width)
{
    ReportBand band;
    // y is the top of the next line. With a title the caption starts at 9, the facts at 21 and the
    // band is 29 high; with a blank title everything moves up by 9 and the band is 20 high, so no
    // gap is left.
    double y = 0;
    if (!title.trimmed().isEmpty()) {
        band.add(ReportItem::textAt(QRectF(0, 0, width, 8), title.trimmed(), font(13, true, true),
                                    kCenter));
        y = 9;
    }
    band.add(ReportItem::textAt(QRectF(0, y, width, 10), caption, font(18, true, true), kCenter));
    y += 12;
    // The last 70 of the width belong to the print time on the same line, so the facts have to fit
    // into the rest.
    band.add(ReportItem::textAt(QRectF(0, y, width - 70, 6), facts, font(10)));
    band.add(ReportItem::textAt(QRectF(width - 70, y, 70, 6),
                                QStringLiteral("打印时间：[DATE] [TIME]"), font(10), kRight));
    band.height = y + 8;
    return band;
}

// The totals per payment type, the grand total and the signatures.
ReportBand summaryBand(const QList<Money::PayTotal> &totals, const QStringList &signatures,
                       double width)
{
    ReportBand band;
    // With cash, cheque and on-account groups, the lines stand at 3, 9, 15 (grand total) and 21,
    // the signatures at 33, and the band is 41 high.
    double y = 3;
    // Prints one row of name, count and amount at the current y and then moves y down by 6, so the
    // order of the calls is the order on paper.
    const auto line = [&](const QString &name, int count, const Decimal &amount, bool bold) {
        band.add(ReportItem::textAt(QRectF(0, y, 30, 6), name, font(10, bold)));
        band.add(ReportItem::textAt(QRectF(30, y, 24, 6), QStringLiteral("%1票").arg(count),
                                    font(10, bold), kRight));
        band.add(ReportItem::textAt(QRectF(58, y, 40, 6), amount.toFixed(kMoneyPlaces),
                                    font(10, bold), kRight));
        y += 6;
    };
    // On-account money was not paid: it is shown apart, after the total of
    // the money handed in.
    int count = 0;
    for (const Money::PayTotal &t : totals) {
        if (isOnAccount(t))
            continue;
        line(t.payType + QStringLiteral("合计"), t.count, t.amount, false);
        count += t.count;
    }
    line(QStringLiteral("总计"), count, grandTotal(totals), true);
    for (const Money::PayTotal &t : totals) {
        if (!isOnAccount(t))
            continue;
        // Added before the call to line, which moves y on; afterwards the note would land one row
        // too low.
        band.add(ReportItem::textAt(QRectF(100, y, 80, 6), onAccountNote(), font(10)));
        line(t.payType + QStringLiteral("合计"), t.count, t.amount, false);
    }
    y += 6;
    // The signatures share the width equally. The lower bound of 1 keeps the step finite when the
    // list is empty.
    const double step = width / qMax<qsizetype>(1, signatures.size());
    for (int i = 0; i < signatures.size(); ++i)
        band.add(ReportItem::textAt(QRectF(i * step, y, step, 6),
                                    signatures.at(i) + QStringLiteral("：________________"),
                                    font(10)));
    band.height = y + 8;
    return band;
}

ReportBand pageFooter(double width)
{
    ReportBand footer;
    footer.height = 8;
    footer.add(ReportItem::textAt(QRectF(0, 1, width, 6),
                                  QStringLiteral("第[PAGE#]页，共[TOTALPAGES#]页"), font(9),
                                  kCenter));
    return footer;
}

// A blank filter means the list was not narrowed, so the sheet says "全部" instead of leaving the
// place empty.
QString orAll(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("全部") : text.trimmed();
}

} // namespace

// Reads the cashier back out of the GetMoneyMan text, which Money::recordMoney writes with
// Lifecycle::paymentText.
QString cashierOf(const QString &getMoneyMan)
{
    return Lifecycle::paymentOf(getMoneyMan).cashier;
}

void prepare(DataSet &list)
{
    // Fields the list already has are left alone, so preparing the same list again does not add
    // them twice.
    for (const QString &name : {kGetMoneyTotal, kPayTypeText, kCashier})
        if (list.fieldIndex(name) < 0)
            list.addCalculatedField(name, QMetaType::QString);
    list.setCalcFieldsHandler([](DataRow &row) {
        const QString man = row.value(QStringLiteral("GetMoneyMan")).toString();
        // The total is stored as text already rounded to the printed places. The sums per payment
        // type do not use it: Money::totalsByPayType adds up the three source columns again.
        row.set(kGetMoneyTotal, Consignment::collected(row.value(QStringLiteral("ServiceCharge")),
                                                       row.value(QStringLiteral("ArriveFreight")),
                                                       row.value(QStringLiteral("TransferCost")))
                                    .toFixed(kMoneyPlaces));
        row.set(kPayTypeText,
                Money::payTypeOfRow(man, row.value(QStringLiteral("paytype")).toString()));
        row.set(kCashier, cashierOf(man));
    });
}

QString onAccountNote()
{
    return QStringLiteral("（未收款，不计入合计）");
}

// Compares the displayed name, because PayTotal carries the type as text. A row whose paytype
// itself says "挂帐" is therefore on account here too.
bool isOnAccount(const Money::PayTotal &t)
{
    return t.payType == Money::payTypeText(Money::PayType::OnAccount);
}

Decimal grandTotal(const QList<Money::PayTotal> &totals)
{
    Decimal sum;
    for (const Money::PayTotal &t : totals)
        if (!isOnAccount(t))
            sum += t.amount;
    return sum;
}

// Cash of 2 for 100.0, cheques of 1 for 50.0 and on account of 1 for 30.0 give "现金 2票 100.0", "支票
// 1票 50.0", "合计 3票 150.0" and last "挂帐 1票 30.0" with its note, separated by four spaces.
QString totalsText(const QList<Money::PayTotal> &totals)
{
    QStringList parts;
    QString onAccount;
    int count = 0;
    for (const Money::PayTotal &t : totals) {
        const QString part = QStringLiteral("%1 %2票 %3")
                                 .arg(t.payType)
                                 .arg(t.count)
                                 .arg(t.amount.toFixed(kMoneyPlaces));
        // Held back until the total is written, and left out of count so that count and grandTotal
        // cover the same rows. One string is enough, since totalsByPayType makes a single entry
        // per name.
        if (isOnAccount(t)) {
            onAccount = part + onAccountNote();
            continue;
        }
        parts << part;
        count += t.count;
    }
    parts
        << QStringLiteral("合计 %1票 %2").arg(count).arg(grandTotal(totals).toFixed(kMoneyPlaces));
    if (!onAccount.isEmpty())
        parts << onAccount;
    return parts.join(QStringLiteral("    "));
}

QString otherBranchText()
{
    return QStringLiteral("这票货不是本分公司的记录！");
}

// Gives one "number--why" line, the form of Money::Result::refusedLines, for each consignment
// found outside the branch. A number that does not exist produces no line, so an empty result does
// not prove that every id exists.
QStringList otherBranchLines(const QList<qint64> &ids, const QString &addr, QSqlDatabase db)
{
    if (ids.isEmpty())
        return {};
    if (!db.isValid())
        db = Database::main();
    QStringList marks;
    QVariantList params;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        params << id;
    }
    // The branch goes last because its placeholder follows those of the numbers.
    params << addr;
    // The null test is needed because in SQL a null Addr compared with <> is neither true nor
    // false, and a consignment without a branch would otherwise not be reported.
    QSqlQuery q = Sql::exec(db,
                            QStringLiteral("select NumID from GoodsInfo where NumID in (%1) and "
                                           "(Addr is null or Addr <> ?) order by NumID")
                                .arg(marks.join(QLatin1Char(','))),
                            params);
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString() + QStringLiteral("--") + otherBranchText();
    return lines;
}

QString sheetTitle(const QString &addr, const QString &company)
{
    const QString c = company.trimmed();
    const QString a = addr.trimmed();
    // With one part blank the sum is just the other part, without empty brackets; with both blank
    // it is empty, and titleBand then drops the title line.
    if (c.isEmpty() || a.isEmpty())
        return c + a;
    return c + QStringLiteral("（") + a + QStringLiteral("）");
}

// Expects takings to have been through prepare, since the columns name its calculated fields. Rows
// and summary come from the same list, so the printed totals match the printed rows.
Report handInSheet(const DataSet &takings, const QString &title, const QString &cashier,
                   const QString &day, const QDateTime &printTime)
{
    Report r;
    r.name = kHandInSheet;
    r.title = QStringLiteral("柜台交款单");
    r.page = ReportPageSetup::a4Portrait();
    r.printTime = printTime;
    r.data = ReportData::fromDataSet(takings);
    // The page has to be set before this, as the content width follows from it and every band is
    // laid out to that width.
    const double width = r.page.contentWidth();
    r.reportTitle =
        titleBand(title, QStringLiteral("柜台交款单"),
                  QStringLiteral("收银员：%1    收银日期：%2").arg(cashier, day), width);
    addColumns(r, moneyColumns(48));
    r.summary = summaryBand(Money::totalsByPayType(takings),
                            {QStringLiteral("交款人"), QStringLiteral("财务收款人")}, width);
    r.pageFooter = pageFooter(width);
    return r;
}

Report confirmationSheet(const DataSet &rows, const QString &title, const QString &confirmer,
                         const QString &cashier, const QString &from, const QString &to,
                         const QDateTime &printTime)
{
    Report r;
    r.name = kConfirmationSheet;
    r.title = QStringLiteral("财务确收单");
    r.page = ReportPageSetup::a4Landscape();
    r.printTime = printTime;
    r.data = ReportData::fromDataSet(rows);
    const double width = r.page.contentWidth();
    // Only when both days are blank does the range read "全部". With one of them given, the other
    // side of "至" stays empty to show an open end.
    const QString range = from.trimmed().isEmpty() && to.trimmed().isEmpty()
                              ? QStringLiteral("全部")
                              : from.trimmed() + QStringLiteral(" 至 ") + to.trimmed();
    r.reportTitle = titleBand(title, QStringLiteral("财务确收单"),
                              QStringLiteral("收银员：%1    收银日期：%2    确收人：%3")
                                  .arg(orAll(cashier), range, confirmer),
                              width);
    QList<Column> columns = moneyColumns(60);
    // These rows may come from several cashiers, so each one names its cashier and the time the
    // money was taken.
    columns << Column{QStringLiteral("收银员"), ref(kCashier), 24}
            << Column{QStringLiteral("收银时间"), QStringLiteral("[GetMoneyDate]"), 36};
    addColumns(r, columns);
    r.summary = summaryBand(Money::totalsByPayType(rows),
                            {QStringLiteral("交款人"), QStringLiteral("确收人")}, width);
    r.pageFooter = pageFooter(width);
    return r;
}

QString recordQuestion(const DataSet &rows, const QList<qint64> &ids, const QString &payType)
{
    // Amounts are looked up by number so that the question follows the order of ids, not the order
    // of the rows.
    QHash<qint64, Decimal> amounts;
    const int id = rows.fieldIndex(QStringLiteral("NumID"));
    const int total = rows.fieldIndex(kGetMoneyTotal);
    // If the list lacks either field nothing is collected, and every number below is shown as not
    // found. The total field is the one prepare adds.
    for (int row = 0; id >= 0 && total >= 0 && row < rows.rowCount(); ++row)
        amounts.insert(rows.value(row, id).toLongLong(),
                       Decimal::fromVariant(rows.value(row, total)));
    QStringList lines = {QStringLiteral("确定收银吗？付款方式：%1").arg(payType)};
    // A long list keeps the box on the screen: its first lines, then how
    // many more; the count and the total are of the whole list.
    constexpr int kShownLines = 20;
    Decimal sum;
    int count = 0;
    int shown = 0;
    for (qint64 n : ids) {
        const auto it = amounts.constFind(n);
        // Summed before the check on shown lines, so numbers beyond the twentieth still count.
        // Numbers without a row add nothing: 25 ids with one missing end in "共24票".
        if (it != amounts.constEnd()) {
            sum += *it;
            ++count;
        }
        if (++shown > kShownLines)
            continue;
        lines << (it == amounts.constEnd()
                      ? QStringLiteral("%1：没有找到").arg(n)
                      : QStringLiteral("%1：%2").arg(n).arg(MoneyFormat::text(*it)));
    }
    // shown has counted every id by now, so 23 ids print 20 lines and then "另有3个编号".
    if (shown > kShownLines)
        lines << QStringLiteral("……另有%1个编号").arg(shown - kShownLines);
    lines << QStringLiteral("共%1票，合计 %2").arg(count).arg(MoneyFormat::text(sum));
    return lines.join(QLatin1Char('\n'));
}

} // namespace MoneyDesk
