/*
 * Runs the super search against a real database and compares what comes back with a small, fully
 * known set of consignments. init() builds that set again for each data row, and most cases then
 * hand Condition lists made by cond() to SuperSearch::run(), either through found() or with a
 * DataSet of their own when a refusal is expected. Expected results lean on the order of
 * kConsignees: the consignment at index n carries day n + 1, and its count, weight, charge and
 * date derive from that day. The window cases drive TSuperSelect by its controls and read the
 * outcome from the recorded dialogs, the shared goods data set and the query window.
 */
#include "SuperSearch.h"
#include "TNavigation.h"
#include "TSuperSelect.h"

#include "DataSet.h"
#include "Database.h"
#include "Fixtures.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

using SuperSearch::Condition;
using SuperSearch::Op;

// Lets QTest::addColumn() and QFETCH carry a whole condition list as one data column. The macro
// has to stand outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(QList<Condition>)

namespace
{

// The seven consignments of kConsignees belong to the first branch, one extra consignment to the
// second. The cases count on the fixture's user belonging to the first: an empty branch and this
// name must give him the same result.
const QString kAddr = QStringLiteral("北京");
const QString kOther = QStringLiteral("上海");

// The consignments every case searches: consignee texts full of the
// characters SQL and LIKE give a meaning to.
const QStringList kConsignees = {
    QStringLiteral("O'Brien/139"),      // a quote
    QStringLiteral("C:\\货\\仓/138"),   // backslashes
    QStringLiteral("满100%包邮/137"),   // percent
    QStringLiteral("a_b 收货/136"),     // underscore
    QStringLiteral("x' or '1'='1/135"), // an injection as a name
    QStringLiteral("axb 收货/134"),     // what "a_b" and "%" would match as patterns
    QStringLiteral("张三/133"),
};

// Builds one search row with the unused parts left empty: Op::Empty needs no value, only
// Op::Between uses value2, and orWith joins the row to the one before it by "or" instead of "and".
// For example, cond("GoodsCount", Op::Between, "2", "4") asks for 2 to 4 pieces.
Condition cond(const char *field, Op op, const QString &value = {}, const QString &value2 = {},
               bool orWith = false)
{
    // The field name goes in as given, without a check, so that the refusal cases can pass names
    // that are no column at all.
    return Condition{QLatin1String(field), op, value, value2, orWith};
}

} // namespace

// The super search on a real database: values are found as the characters
// they are, operators per kind, "and" before "or", the refusals of unusable
// input, the branch choice that only a Super user has, the kept searches,
// and the window that fills the query window.
class TestSuperSearchDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and, for functions with data, before every
    // row, so a case may change data or the user's level without touching the next one.
    void init();
    void cleanup();

    void hostileValuesAreValues_data();
    void hostileValuesAreValues();
    void operators_data();
    void operators();
    void unusableInputIsRefused_data();
    void unusableInputIsRefused();
    void branchChoice_data();
    void branchChoice();
    void savedSearches();
    void windowFillsQueryWindow();
    void windowOffersBranchesToSuperOnly();

private:
    // An empty branch searches the user's own branch. The result holds consignee texts, sorted,
    // with one entry per consignment found, so a name found twice shows up twice.
    QStringList found(const QList<Condition> &rows, const QString &branch = {});
    int m_count = 0;
    std::unique_ptr<WindowFixture> m_fx;
    QMap<QString, int> m_ids; // consignee text -> number
};

// Adds seven consignments of the own branch and one of the other. With day 3, for example, a row
// gets 3 pieces, weight 31.5, charge "0.3" and the date 2024-05-03 09:30:00. The expected days in
// operators_data() are worked out from these formulas, so a change here must be carried over
// there.
void TestSuperSearchDb::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    m_ids.clear();
    // Starts at 1 and follows the order of kConsignees, which operators() relies on to turn a day
    // back into a consignee.
    int day = 1;
    for (const QString &c : kConsignees) {
        m_ids.insert(
            c, Fixtures::addConsignment(
                   {{QStringLiteral("Addr"), kAddr},
                    {QStringLiteral("Consign"), QStringLiteral("顺达")},
                    {QStringLiteral("ConsigneeInfo"), c},
                    {QStringLiteral("GoodsCount"), day},
                    {QStringLiteral("GoodsWeight"), 10.5 * day},
                    {QStringLiteral("ServiceCharge"), QString::number(day / 10.0)},
                    {QStringLiteral("InputDate"),
                     QStringLiteral("2024-05-%1 09:30:00").arg(day, 2, 10, QLatin1Char('0'))},
                    // Empty values of both kinds beside null ones, and one driver and arrival.
                    {QStringLiteral("Motorman"), day == 2   ? QVariant(QString(""))
                                                 : day == 5 ? QVariant(QStringLiteral("赵"))
                                                            : QVariant()},
                    {QStringLiteral("ArrivedDate"),
                     day == 3   ? QVariant(QString(""))
                     : day == 4 ? QVariant(QStringLiteral("2024-05-06 08:00:00"))
                                : QVariant()},
                    {QStringLiteral("PrintCount"), day == 6 ? QVariant(2) : QVariant()}}));
        ++day;
    }
    // Another branch's consignment with a name found in this branch too.
    Fixtures::addConsignment(
        {{QStringLiteral("Addr"), kOther},
         {QStringLiteral("ConsigneeInfo"), QStringLiteral("张三/133")},
         {QStringLiteral("GoodsCount"), 1},
         {QStringLiteral("InputDate"), QStringLiteral("2024-05-01 09:00:00")}});
}

// Destroys the fixture after each case, so that the next init() does not set up a new one while
// the old one still exists.
void TestSuperSearchDb::cleanup()
{
    m_fx.reset();
}

QStringList TestSuperSearchDb::found(const QList<Condition> &rows, const QString &branch)
{
    DataSet goods;
    SuperSearch::run(goods, rows, branch);
    QStringList out;
    for (int r = 0; r < goods.rowCount(); ++r)
        out << goods.value(r, goods.fieldIndex(QStringLiteral("ConsigneeInfo"))).toString();
    // The order in which the search returns its rows is not under test here. Callers sort their
    // expected lists the same way, or the comparison would depend on that order.
    std::sort(out.begin(), out.end());
    return out;
}

void TestSuperSearchDb::hostileValuesAreValues_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    // The operators travel as int, so the column needs no metatype for Op; the test function casts
    // them back.
    const auto eq = int(Op::Equal), has = int(Op::Contains), starts = int(Op::StartsWith);
    QTest::newRow("quote") << has << QStringLiteral("'")
                           << QStringList{kConsignees[0], kConsignees[4]};
    QTest::newRow("quote equal") << eq << kConsignees[0] << QStringList{kConsignees[0]};
    QTest::newRow("backslash") << has << QStringLiteral("\\货\\") << QStringList{kConsignees[1]};
    QTest::newRow("percent") << has << QStringLiteral("%") << QStringList{kConsignees[2]};
    // As a LIKE pattern this would match every consignee. Taken as a character it matches none,
    // because no text begins with a percent sign.
    QTest::newRow("percent alone starts") << starts << QStringLiteral("%") << QStringList{};
    // Only the text with a real underscore may come back. As a pattern, "a_b" would also match
    // "axb 收货/134".
    QTest::newRow("underscore") << has << QStringLiteral("a_b") << QStringList{kConsignees[3]};
    QTest::newRow("underscore starts") << starts << QStringLiteral("_") << QStringList{};
    QTest::newRow("injection equal")
        << eq << QStringLiteral("x' or '1'='1/135") << QStringList{kConsignees[4]};
    QTest::newRow("injection contains")
        << has << QStringLiteral("' or '1'='1") << QStringList{kConsignees[4]};
    // Pasted into the statement, this value would close the literal and make the condition true
    // for every row. As a plain value it equals no consignee.
    QTest::newRow("injection no match") << eq << QStringLiteral("' or 1=1 --") << QStringList{};
    QTest::newRow("statement end")
        << has << QStringLiteral("'); delete from GoodsInfo; --") << QStringList{};
    // The other branch holds the same name, so a search that reached beyond the own branch would
    // return it twice and fail here.
    QTest::newRow("starts with") << starts << QStringLiteral("张") << QStringList{kConsignees[6]};
}

// Runs one condition on ConsigneeInfo per data row. The count afterwards must still be 7 + 1 = 8,
// the last one being the other branch's consignment, which shows that a value holding a delete
// statement was not executed.
void TestSuperSearchDb::hostileValuesAreValues()
{
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found({cond("ConsigneeInfo", Op(op), value)}), expected);
    // Nothing was written or dropped on the way.
    QCOMPARE(
        Sql::scalar(Database::main(), QStringLiteral("select count(*) from GoodsInfo")).toInt(),
        int(kConsignees.size()) + 1);
}

void TestSuperSearchDb::operators_data()
{
    QTest::addColumn<QList<Condition>>("rows");
    QTest::addColumn<QList<int>>("days"); // the fixture rows by their day (1-7)
    QTest::newRow("count =") << QList<Condition>{cond("GoodsCount", Op::Equal, QStringLiteral("3"))}
                             << QList<int>{3};
    QTest::newRow("count ≠") << QList<Condition>{cond("GoodsCount", Op::NotEqual,
                                                      QStringLiteral("3"))}
                             << QList<int>{1, 2, 4, 5, 6, 7};
    // Both bounds belong to the range: 2 to 4 finds the days 2, 3 and 4.
    QTest::newRow("count between")
        << QList<Condition>{cond("GoodsCount", Op::Between, QStringLiteral("2"),
                                 QStringLiteral("4"))}
        << QList<int>{2, 3, 4};
    // Day 6 weighs 10.5 * 6 = 63 exactly, so it must stay out here and come in with "≥" in the
    // next row.
    QTest::newRow("weight >") << QList<Condition>{cond("GoodsWeight", Op::Greater,
                                                       QStringLiteral("63"))}
                              << QList<int>{7};
    QTest::newRow("weight ≥ exact")
        << QList<Condition>{cond("GoodsWeight", Op::GreaterEqual, QStringLiteral("63"))}
        << QList<int>{6, 7};
    // The charge of day 3 was stored from the text "0.3". The comparison has to hit it exactly,
    // without a rounding difference between the stored and the typed number.
    QTest::newRow("decimal = 0.3")
        << QList<Condition>{cond("ServiceCharge", Op::Equal, QStringLiteral("0.3"))}
        << QList<int>{3};
    // A date without a time stands for the whole day: the row found was entered at 09:30:00.
    QTest::newRow("date by day") << QList<Condition>{cond("InputDate", Op::Equal,
                                                          QStringLiteral("2024-05-02"))}
                                 << QList<int>{2};
    // The upper day counts to its end. Compared with midnight of 2024-05-02, the row entered that
    // day at 09:30:00 would be lost.
    QTest::newRow("date ≤") << QList<Condition>{cond("InputDate", Op::LessEqual,
                                                     QStringLiteral("2024-05-02"))}
                            << QList<int>{1, 2};
    // Day 2 holds an empty text and the others listed hold null. Both count as empty, and only day
    // 5 has a driver.
    QTest::newRow("empty") << QList<Condition>{cond("Motorman", Op::Empty)}
                           << QList<int>{1, 2, 3, 4, 6, 7};
    QTest::newRow("not empty") << QList<Condition>{cond("Motorman", Op::NotEmpty)}
                               << QList<int>{5};
    // "Not this value" finds the rows holding no value, null or empty, too.
    QTest::newRow("text ≠ over empty values")
        << QList<Condition>{cond("Motorman", Op::NotEqual, QStringLiteral("赵"))}
        << QList<int>{1, 2, 3, 4, 6, 7};
    // Only day 4 arrived on that date, at 08:00:00. Day 3 holds an empty text and the rest null,
    // and all of these must be found.
    QTest::newRow("date ≠ over empty values")
        << QList<Condition>{cond("ArrivedDate", Op::NotEqual, QStringLiteral("2024-05-06"))}
        << QList<int>{1, 2, 3, 5, 6, 7};
    QTest::newRow("count ≠ over empty values")
        << QList<Condition>{cond("PrintCount", Op::NotEqual, QStringLiteral("2"))}
        << QList<int>{1, 2, 3, 4, 5, 7};
    // a and b or c reads (a and b) or c.
    QTest::newRow("and before or")
        << QList<Condition>{cond("GoodsCount", Op::GreaterEqual, QStringLiteral("2")),
                            cond("GoodsCount", Op::LessEqual, QStringLiteral("3")),
                            cond("GoodsCount", Op::Equal, QStringLiteral("7"), {}, true)}
        << QList<int>{2, 3, 7};
}

void TestSuperSearchDb::operators()
{
    QFETCH(QList<Condition>, rows);
    QFETCH(QList<int>, days);
    QStringList expected;
    // Days count from 1 and the list from 0, so day 3 is kConsignees.at(2).
    for (int d : days)
        expected << kConsignees.at(d - 1);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found(rows), expected);
}

// Each case pairs the row index carried by the error, counted from 0, with the message shown to
// the user, which counts from 1: index 1 goes with "第2行". An empty list has no row to point at and
// gives -1.
void TestSuperSearchDb::unusableInputIsRefused_data()
{
    QTest::addColumn<QList<Condition>>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");
    QTest::newRow("no rows") << QList<Condition>{} << -1
                             << QStringLiteral("请至少填写一个查询条件！");
    QTest::newRow("count not a number")
        << QList<Condition>{cond("GoodsCount", Op::Equal, QStringLiteral("1 or 1=1"))} << 0
        << QStringLiteral("第1行：件数必须填写整数！");
    // The first row is valid and needs no value, so the error must name the second row and not
    // simply the first one.
    QTest::newRow("weight not a number")
        << QList<Condition>{cond("Motorman", Op::Empty),
                            cond("GoodsWeight", Op::Less, QStringLiteral("abc"))}
        << 1 << QStringLiteral("第2行：重量必须填写数字！");
    QTest::newRow("bad date") << QList<Condition>{cond("InputDate", Op::Equal,
                                                       QStringLiteral("2024-13-01"))}
                              << 0
                              << QStringLiteral("第1行：录入日期必须填写日期（如 2024-05-01）！");
    // The lower bound is fine, but the missing upper bound gets the same message as a text that is
    // no integer.
    QTest::newRow("between without upper")
        << QList<Condition>{cond("GoodsCount", Op::Between, QStringLiteral("1"))} << 0
        << QStringLiteral("第1行：件数必须填写整数！");
    QTest::newRow("missing text") << QList<Condition>{cond("Waybill", Op::Contains)} << 0
                                  << QStringLiteral("第1行：请填写运单号的查询值！");
    QTest::newRow("column not in the list")
        << QList<Condition>{cond("FlowNote", Op::Contains, QStringLiteral("x"))} << 0
        << QStringLiteral("第1行：请选择查询项目！");
    // A column name cannot be bound as a parameter the way a value can, so it has to be one of the
    // known columns. Anything else gets the same message as an unknown column.
    QTest::newRow("column as SQL")
        << QList<Condition>{cond("1=1 or Addr", Op::Equal, QStringLiteral("x"))} << 0
        << QStringLiteral("第1行：请选择查询项目！");
    QTest::newRow("operator not for text")
        << QList<Condition>{cond("Waybill", Op::Less, QStringLiteral("x"))} << 0
        << QStringLiteral("第1行：运单号不能用“<”查询！");
}

void TestSuperSearchDb::unusableInputIsRefused()
{
    QFETCH(QList<Condition>, rows);
    QFETCH(int, row);
    QFETCH(QString, message);
    DataSet goods;
    try {
        SuperSearch::run(goods, rows);
        // Reached only when run() did not throw. QFAIL then ends the case, since the checks on the
        // error would otherwise be skipped without a failure.
        QFAIL("the search ran");
    } catch (const SuperSearch::InputError &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.row(), row);
    }
    // The refusal has to come before the data set is opened, so a caller's set is not left with a
    // half-checked result.
    QVERIFY(!goods.isOpen());
}

void TestSuperSearchDb::branchChoice_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<int>("zhangSan"); // how many "张三" are found; -1: refused
    QTest::newRow("user, own") << QStringLiteral("Users") << QString() << 1;
    QTest::newRow("user, own by name") << QStringLiteral("Users") << kAddr << 1;
    QTest::newRow("user, other") << QStringLiteral("Users") << kOther << -1;
    QTest::newRow("user, all") << QStringLiteral("Users") << SuperSearch::kAllBranches << -1;
    QTest::newRow("administrator, all")
        << QStringLiteral("Administrators") << SuperSearch::kAllBranches << -1;
    QTest::newRow("super, own") << QStringLiteral("Super") << QString() << 1;
    QTest::newRow("super, other") << QStringLiteral("Super") << kOther << 1;
    // One consignment of this name in each branch makes two; every other permitted choice finds
    // one.
    QTest::newRow("super, all") << QStringLiteral("Super") << SuperSearch::kAllBranches << 2;
}

void TestSuperSearchDb::branchChoice()
{
    QFETCH(QString, level);
    QFETCH(QString, branch);
    QFETCH(int, zhangSan);
    m_fx->user().UserLevel = level;
    const QList<Condition> rows = {cond("ConsigneeInfo", Op::StartsWith, QStringLiteral("张三"))};
    DataSet goods;
    try {
        SuperSearch::run(goods, rows, branch);
    } catch (const SuperSearch::InputError &e) {
        // A refusal in a case that expected rows fails here, because its count is not -1. The
        // other way round, a search that should have been refused but ran fails at the row count
        // below, which cannot be -1.
        QCOMPARE(zhangSan, -1);
        QCOMPARE(e.message(), QStringLiteral("只有系统管理员（Super）才能查询其他网点的数据！"));
        QVERIFY(!goods.isOpen());
        return;
    }
    QCOMPARE(goods.rowCount(), zhangSan);
    // Both branches hold this name, so the count alone would not tell which branch was searched.
    if (branch == kOther)
        QCOMPARE(goods.value(0, goods.fieldIndex(QStringLiteral("Addr"))).toString(), kOther);
}

void TestSuperSearchDb::savedSearches()
{
    const QSqlDatabase db = Database::main();
    // Holds a quote, a backslash and both LIKE wildcards, a second value and an "or", so comparing
    // the loaded rows with these shows whether any part changed in storage.
    const SuperSearch::Saved first{
        {cond("ConsigneeInfo", Op::Contains, QStringLiteral("O'B\\%_")),
         cond("GoodsCount", Op::Between, QStringLiteral("1"), QStringLiteral("5"), true)},
        QString()};
    SuperSearch::save(db, 1, QStringLiteral("常用'查询"), first);
    // The same name under another user must stay a separate search. The later replacement and
    // removal for user 1 may not touch it.
    SuperSearch::save(db, 2, QStringLiteral("常用'查询"), {{cond("Motorman", Op::Empty)}, {}});
    SuperSearch::Saved back;
    QVERIFY(SuperSearch::load(db, 1, QStringLiteral("常用'查询"), &back));
    QCOMPARE(back.rows, first.rows);
    // The same name again replaces the search; each user keeps his own.
    SuperSearch::save(db, 1, QStringLiteral(" 常用'查询 "), {{cond("Motorman", Op::NotEmpty)}, {}});
    QVERIFY(SuperSearch::load(db, 1, QStringLiteral("常用'查询"), &back));
    QCOMPARE(back.rows, (QList<Condition>{cond("Motorman", Op::NotEmpty)}));
    // The name was saved again with spaces around it, and there is still one entry without them,
    // so the spaces are cut before names are compared.
    QCOMPARE(SuperSearch::savedNames(db, 1), QStringList{QStringLiteral("常用'查询")});
    QVERIFY(SuperSearch::load(db, 2, QStringLiteral("常用'查询"), &back));
    QCOMPARE(back.rows, (QList<Condition>{cond("Motorman", Op::Empty)}));
    SuperSearch::remove(db, 1, QStringLiteral("常用'查询"));
    QVERIFY(SuperSearch::savedNames(db, 1).isEmpty());
    QCOMPARE(SuperSearch::savedNames(db, 2).size(), 1);
    // Names that cannot be kept.
    QVERIFY_THROWS_EXCEPTION(SuperSearch::InputError,
                             SuperSearch::save(db, 1, QStringLiteral("  "), first));
    // One character more than kNameMax is already refused, not shortened.
    QVERIFY_THROWS_EXCEPTION(
        SuperSearch::InputError,
        SuperSearch::save(db, 1, QString(SuperSearch::kNameMax + 1, QLatin1Char('n')), first));
    // A kept search naming a column this program does not know is not run.
    Sql::exec(
        db, QStringLiteral("insert into SavedSearch (UserID, Name, Body) values (1, 'old', ?)"),
        {QStringLiteral("{\"rows\":[{\"field\":\"Addr or 1=1\",\"op\":\"eq\",\"value\":\"x\"}]}")});
    QVERIFY(!SuperSearch::load(db, 1, QStringLiteral("old"), &back));
}

void TestSuperSearchDb::windowFillsQueryWindow()
{
    // The query window is opened before the search window, since its grid and totals are what the
    // search is to fill.
    QPointer<TNavigation> query = openNavigation(&m_fx->host());
    QPointer<TSuperSelect> w = openSuperSelect(&m_fx->host());
    QVERIFY(query && w);
    const TSuperSelect::RowWidgets &r = w->rows().at(0);
    // Entries are picked by their data, not their position, so the order of the list may change
    // without breaking the case.
    r.column->setCurrentIndex(r.column->findData(QStringLiteral("GoodsCount")));
    r.op->setCurrentIndex(r.op->findData(int(Op::Between)));
    // isVisibleTo() asks whether the field would show if the window did, so the answer does not
    // depend on the window being on screen.
    QVERIFY(r.value2->isVisibleTo(w));
    r.value->setText(QStringLiteral("x"));
    QTest::mouseClick(w->SpbtnFind, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs().texts(), QStringList{QStringLiteral("第1行：件数必须填写整数！")});
    r.value->setText(QStringLiteral("2"));
    r.value2->setText(QStringLiteral("3"));
    const int second = w->addRow();
    const TSuperSelect::RowWidgets &r2 = w->rows().at(second);
    r2.join->setCurrentIndex(1); // 或者
    r2.column->setCurrentIndex(r2.column->findData(QStringLiteral("ConsigneeInfo")));
    r2.op->setCurrentIndex(r2.op->findData(int(Op::Contains)));
    r2.value->setText(QStringLiteral("%"));
    // Kept under a name before it runs.
    w->CbxSaved->setEditText(QStringLiteral("两票"));
    QTest::mouseClick(w->SpbtnSave, Qt::LeftButton);
    QCOMPARE(w->CbxSaved->findText(QStringLiteral("两票")), 0);

    // Forgets the earlier refusal, so that the next check sees only the messages of this click.
    m_fx->dialogs().clear();
    QTest::mouseClick(w->SpbtnFind, Qt::LeftButton);
    QVERIFY(m_fx->dialogs().texts().isEmpty());
    // w is a QPointer and turns null once the window is deleted. That may take a turn of the event
    // loop, hence the waiting form of the check.
    QTRY_VERIFY(!w); // found: the search closes, as the combined search does
    DataSet &goods = *m_fx->dm().SmpDsGoodsInfo;
    // Pieces 2 to 3, or a "%" in the consignee (the third, already in).
    QCOMPARE(goods.rowCount(), 2);
    // The first total is the number of consignments, the second their pieces: 2 + 3 = 5.
    QCOMPARE(query->totalsValue(0)->text(), QStringLiteral("2"));
    QCOMPARE(query->totalsValue(1)->text(), QStringLiteral("5"));
    QVERIFY(query->dbgrdgoodsinfo->isVisibleTo(query));
    // The query window's refresh runs the same search with its values.
    goods.refresh();
    QCOMPARE(goods.rowCount(), 2);

    // Opened again, the search comes back; the kept one is offered.
    w = openSuperSelect(&m_fx->host());
    QCOMPARE(w->rows().size(), 2);
    QCOMPARE(w->rows().at(1).value->text(), QStringLiteral("%"));
    // Clearing leaves one row to fill in, not an empty window.
    w->SpbtnClearClick();
    QCOMPARE(w->rows().size(), 1);
    w->CbxSaved->setEditText(QStringLiteral("两票"));
    QTest::mouseClick(w->SpbtnLoad, Qt::LeftButton);
    QCOMPARE(w->conditions().size(), 2);
    QCOMPARE(w->conditions().at(1).orWithPrevious, true);

    // A search that finds nothing keeps the result list, its grid and its
    // totals, says so, and stays open for another try.
    w->SpbtnClearClick();
    // Fetched after the clear, because the earlier row references belong to the window that has
    // closed.
    const TSuperSelect::RowWidgets &none = w->rows().at(0);
    none.column->setCurrentIndex(none.column->findData(QStringLiteral("ConsigneeInfo")));
    none.op->setCurrentIndex(none.op->findData(int(Op::Equal)));
    none.value->setText(QStringLiteral("无此人"));
    // Moves off the first row, so that finding the position unchanged after the failed search
    // shows that the list was left alone.
    goods.moveTo(1);
    m_fx->dialogs().clear();
    QTest::mouseClick(w->SpbtnFind, Qt::LeftButton);
    QCOMPARE(m_fx->dialogs().texts(), QStringList{QStringLiteral("找不到匹配记录！")});
    QVERIFY(w && !w->isClosed());
    QCOMPARE(goods.rowCount(), 2);
    QCOMPARE(goods.currentRow(), 1);
    QVERIFY(query->dbgrdgoodsinfo->isVisibleTo(query));
    QCOMPARE(query->totalsValue(0)->text(), QStringLiteral("2"));
}

void TestSuperSearchDb::windowOffersBranchesToSuperOnly()
{
    Fixtures::addUser(QStringLiteral("sh"), QStringLiteral("上海用户"), kOther);
    {
        QPointer<TSuperSelect> w = openSuperSelect(&m_fx->host());
        QVERIFY(!w->CbxAddr->isEnabled());
        QCOMPARE(w->CbxAddr->count(), 1);
        // Deleted at once, so that the window opened below is a new one, made after the level has
        // changed.
        delete w.data();
    }
    m_fx->user().UserLevel = QStringLiteral("Super");
    QPointer<TSuperSelect> w = openSuperSelect(&m_fx->host());
    QVERIFY(w->CbxAddr->isEnabled());
    QCOMPARE(w->CbxAddr->itemData(1).toString(), SuperSearch::kAllBranches);
    // "All branches" stands at index 1, so the other branch has to come after it; -1 for not found
    // fails as well.
    QVERIFY(w->CbxAddr->findData(kOther) > 1);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSuperSearchDb)
#include "tst_supersearch_db.moc"
