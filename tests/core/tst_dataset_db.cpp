/*
 * Exercises DataSet against a real database table: opening, navigation, editing and posting,
 * guards and checks, locating, sorting, in-memory lists, calculated fields, signals, and results
 * read in part over a second connection. Before each run init() sets up a fresh database holding
 * the table dsitem, and cleanup() drops it again, so keys start afresh and no test depends on
 * another. A typical test inserts rows with addItem(), drives a DataSet over kSelect, then
 * compares what the dataset shows with what scalar() reads straight from the table. The limits set
 * through DataSetReading are static and outlive a test, which is why init() sets them as well.
 */
#include "DataSet.h"
#include "DataSetReading.h"
#include "Database.h"
#include "DbError.h"
#include "Dialect.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QtTest>

#include <limits>

namespace
{

// A small table of its own, so that these tests do not depend on the client's schema.
const QString kSelect = QStringLiteral("select * from dsitem order by id");

// Collects the id column in row order by addressing cells directly, so the current row does not
// move and no pending edit is touched. The values are turned into int so that they compare with
// the int lists in the test data, whichever integer type the driver delivers.
QVariantList idsOf(const DataSet &ds)
{
    QVariantList ids;
    const int f = ds.fieldIndex(QStringLiteral("id"));
    for (int r = 0; r < ds.rowCount(); ++r)
        ids << ds.value(r, f).toInt();
    return ids;
}

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared there to
// run. A slot whose name ends in _data fills the table for the slot of the same name, which then
// runs once for each row, with init() and cleanup() around each run.
class TestDataSet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openAndNavigate();
    void emptyResult();
    void fieldsFoundWithoutRegardToCase();
    void decimalsArriveExactly();
    void failedOpenKeepsRows();

    void postWritesChangedColumnsOnly();
    void postOfUnchangedValueWritesNothing_data();
    void postOfUnchangedValueWritesNothing();
    void insertReadsBackKeyAndDefaults();
    void nullTextIsNull();
    void cancelRestores_data();
    void cancelRestores();
    void removeDeletesByKey();
    void writeGuardLimitsEveryWrite_data();
    void writeGuardLimitsEveryWrite();
    void failedWriteCheckUndoesWrite();
    void failedPostKeepsEdit_data();
    void failedPostKeepsEdit();
    void postToVanishedRowFails();
    void tooLongTextRefusedBeforeTheStatement_data();
    void tooLongTextRefusedBeforeTheStatement();
    void movingPostsPendingEdit();

    void locate_data();
    void locate();
    void sort_data();
    void sort();
    void sortKeepsCurrentRecord();
    void sortBy_data();
    void sortBy();

    void inMemoryList();
    void valuesComeBackAsStored_data();
    void valuesComeBackAsStored();
    void calcFieldsFilled();

    void incrementalReadsTheRestWhenNeeded_data();
    void incrementalReadsTheRestWhenNeeded();
    void incrementalReadsTheRestInTheBackground();
    void incrementalReadsWholeInsideTransaction();
    void smallResultReadApartIsCompleteAtOnce_data();
    void smallResultReadApartIsCompleteAtOnce();
    void readerKeptForTheNextResult();
    void controlsDisabledHoldSignals();

private:
    // Looked up at each call, so no connection handle is held across the drop in cleanup() and the
    // new database made by init().
    QSqlDatabase db() const { return Database::main(); }
    void exec(const QString &sql, const QVariantList &params = {}) { Sql::exec(db(), sql, params); }
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        return Sql::scalar(db(), sql, params);
    }
    // 1,000 items, more than the first rows of a result read apart.
    void addManyItems()
    {
        // The inserts have to be committed before a test opens its dataset: a result read apart
        // comes over a second connection, which sees committed rows alone.
        Transaction t(db());
        // With a fresh table the ids run along with i, so item 7 has id 7, name 件0007 and qty 7.
        // The padding to four digits makes the names sort in the same order as the ids.
        for (int i = 1; i <= 1000; ++i)
            addItem(QStringLiteral("件%1").arg(i, 4, 10, QLatin1Char('0')), i, 0.5);
        t.commit();
    }
    // The id and state columns are left out, so the database supplies the key and the default 未到.
    // An invalid QVariant passed for qty, price or note is bound as null; note is null when the
    // argument is omitted.
    void addItem(const QString &name, const QVariant &qty, const QVariant &price,
                 const QVariant &note = {})
    {
        exec(QStringLiteral("insert into dsitem (name, qty, price, note) values (?,?,?,?)"),
             {name, qty, price, note});
    }
};

// Runs before each test and before each row of a data-driven one.
void TestDataSet::init()
{
    // A result read apart shows its first rows alone unless a test says
    // otherwise, whatever the machine's speed.
    DataSetReading::setFirstRead(0, 0);
    QUAVIK_FRESH_DB(Database::kMain);
    const Dialect &dialect = Dialect::of(db());
    // Several tests lean on details of this table: name refuses null so that a post can fail, note
    // holds 100 characters for the length check, state has a default to be read back, and price
    // keeps one decimal place. Key and decimal types come from the dialect, since the backends
    // spell them differently.
    exec(
        QStringLiteral("create table dsitem (%1, name varchar(50) not null, qty integer, price %2, "
                       "note varchar(100), state varchar(20) default '未到')")
            .arg(dialect.identityKey(QStringLiteral("id")), dialect.decimalType(10, 1)));
}

// Runs after each test, a failed one included, so the next init() does not meet rows left behind.
void TestDataSet::cleanup()
{
    TestSupport::dropDatabase(Database::kMain);
}

// Walks three rows back and forth to pin down when bof() and eof() turn true, and what a refused
// move or a close leaves in place.
void TestDataSet::openAndNavigate()
{
    addItem(QStringLiteral("甲"), 1, 1.5);
    addItem(QStringLiteral("乙"), 2, 2.5);
    addItem(QStringLiteral("丙"), 3, 3.5);
    DataSet ds(QStringLiteral("t"));
    QSignalSpy scrolls(&ds, &DataSet::afterScroll);
    ds.open(kSelect);
    QVERIFY(ds.isOpen());
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds.rowCount(), 3);
    QCOMPARE(ds.currentRow(), 0);
    QVERIFY(ds.bof());
    QVERIFY(!ds.eof());
    // Opening puts the dataset on row 0 and reports that as one scroll.
    QCOMPARE(scrolls.count(), 1);

    // The usual loop sees every row once and ends on the last.
    QStringList names;
    // eof() turns true when next() is called on the last row, not on arriving there. If it were
    // true on arrival, this loop would skip 丙.
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.text(QStringLiteral("name"));
    QCOMPARE(names,
             (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    QCOMPARE(ds.currentRow(), 2);

    // Stepping back from row 2 to row 1 clears the eof() state that the loop left.
    ds.prior();
    QCOMPARE(ds.currentRow(), 1);
    QVERIFY(!ds.bof() && !ds.eof());
    // The first call reaches row 0; the second has nowhere to go, so the row stays 0 and bof()
    // holds.
    ds.prior();
    ds.prior();
    QCOMPARE(ds.currentRow(), 0);
    QVERIFY(ds.bof());
    // Unlike a walk with next(), last() sets eof() at once, although the dataset stands on a valid
    // row.
    ds.last();
    QCOMPARE(ds.currentRow(), 2);
    QVERIFY(ds.eof());
    QVERIFY(ds.moveTo(1));
    QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 2);
    // Valid rows are 0 to 2. A move outside them returns false and leaves the current row where it
    // was.
    QVERIFY(!ds.moveTo(3));
    QCOMPARE(ds.currentRow(), 1);

    // Closing gives up the rows but keeps the statement, which is what lets refresh() run it
    // again.
    ds.close();
    QVERIFY(!ds.isOpen());
    QCOMPARE(ds.state(), DataSet::Inactive);
    QCOMPARE(ds.rowCount(), 0);
    QCOMPARE(ds.sql(), kSelect);
    ds.refresh();
    QCOMPARE(ds.rowCount(), 3);
}

// With no rows the current row is -1 and bof() and eof() hold together, so the usual loop runs
// zero times. Reading a field gives an invalid value or an empty text, and next() changes nothing.
void TestDataSet::emptyResult()
{
    DataSet ds;
    ds.open(kSelect);
    QVERIFY(ds.isEmpty());
    QCOMPARE(ds.currentRow(), -1);
    QVERIFY(ds.bof() && ds.eof());
    QVERIFY(!ds.value(QStringLiteral("name")).isValid());
    QCOMPARE(ds.text(QStringLiteral("name")), QString());
    ds.next();
    QVERIFY(ds.eof());
}

void TestDataSet::fieldsFoundWithoutRegardToCase()
{
    addItem(QStringLiteral("甲"), 7, 1);
    DataSet ds;
    // PostgreSQL folds unquoted names to lower case while SQLite keeps them as written, so the
    // same alias arrives as numid or as NumID. Lookup without regard to case lets callers use one
    // spelling for both.
    ds.open(QStringLiteral("select id as NumID, name as ConsigneeInfo from dsitem"));
    QCOMPARE(ds.fieldIndex(QStringLiteral("NumID")), 0);
    QCOMPARE(ds.fieldIndex(QStringLiteral("numid")), 0);
    QCOMPARE(ds.fieldIndex(QStringLiteral("CONSIGNEEINFO")), 1);
    // An unknown name gives -1 and does not throw.
    QCOMPARE(ds.fieldIndex(QStringLiteral("missing")), -1);
    QCOMPARE(ds.text(QStringLiteral("consigneeinfo")), QStringLiteral("甲"));
}

// Checks that numeric columns carry a numeric type and an exact value on either backend, since
// sorting and the comparison with typed text depend on it.
void TestDataSet::decimalsArriveExactly()
{
    addItem(QStringLiteral("a"), 1, QStringLiteral("12.5"));
    addItem(QStringLiteral("b"), 2, QStringLiteral("30"));
    DataSet ds;
    ds.open(kSelect);
    const int price = ds.fieldIndex(QStringLiteral("price"));
    const int qty = ds.fieldIndex(QStringLiteral("qty"));
    // Decimal and integer columns are numbers on both backends, whatever form the driver gives.
    QCOMPARE(ds.field(price).type, QMetaType::Double);
    // The width of the integer type is left open because the drivers differ in it.
    QVERIFY(ds.field(qty).type == QMetaType::Int || ds.field(qty).type == QMetaType::LongLong);
    QCOMPARE(ds.value(0, price).toDouble(), 12.5);
    QCOMPARE(ds.value(1, price).toDouble(), 30.0);
    // The prefix alone is compared, which leaves room for trailing digits in the text form.
    QVERIFY(ds.value(0, price).toString().startsWith(QLatin1String("12.5")));
}

// A statement that fails must leave the dataset as it was, down to the unposted edit. This means
// that the old rows, fields and SQL may be given up only once the new statement has succeeded.
void TestDataSet::failedOpenKeepsRows()
{
    addItem(QStringLiteral("a"), 1, 1);
    DataSet ds;
    ds.open(kSelect);
    // Setting a value starts an edit by itself; edit() need not be called first.
    ds.setValue(QStringLiteral("name"), QStringLiteral("pending"));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open(QStringLiteral("select * from no_such_table")));
    QCOMPARE(ds.sql(), kSelect);
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.state(), DataSet::Edit);
    QCOMPARE(ds.text(QStringLiteral("name")), QStringLiteral("pending"));
    QVERIFY(ds.fieldIndex(QStringLiteral("qty")) >= 0);
}

// Each dataset sends just the columns changed in it. Had b written its whole row, it would have
// put 原名 back over the name that a had already stored.
void TestDataSet::postWritesChangedColumnsOnly()
{
    addItem(QStringLiteral("原名"), 1, 1, QStringLiteral("原注"));
    // Two clients read the same row, then change different columns of it.
    DataSet a, b;
    // Posting writes to this table and finds the row by this key column.
    a.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    b.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    a.open(kSelect);
    b.open(kSelect);
    a.setValue(QStringLiteral("name"), QStringLiteral("新名"));
    b.setValue(QStringLiteral("note"), QStringLiteral("新注"));
    // A number may be given as text, the way an input control hands it over; it arrives in the
    // integer column as 5.
    b.setValue(QStringLiteral("qty"), QStringLiteral("5"));
    a.post();
    b.post();
    QCOMPARE(a.state(), DataSet::Browse);
    QCOMPARE(b.state(), DataSet::Browse);
    QCOMPARE(scalar(QStringLiteral("select name from dsitem")).toString(), QStringLiteral("新名"));
    QCOMPARE(scalar(QStringLiteral("select note from dsitem")).toString(), QStringLiteral("新注"));
    QCOMPARE(scalar(QStringLiteral("select qty from dsitem")).toInt(), 5);
    // b shows what the database now holds for the row, a's change included.
    QCOMPARE(b.text(QStringLiteral("note")), QStringLiteral("新注"));
    QCOMPARE(b.value(QStringLiteral("qty")).toInt(), 5);
}

// The rows pair a value that merely looks like a change with a real change made by another client.
void TestDataSet::postOfUnchangedValueWritesNothing_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("same");  // what a control sets: the value read, or its text
    QTest::addColumn<QVariant>("other"); // what another client writes meanwhile
    QTest::newRow("text") << "name" << QVariant("甲") << QVariant("乙");
    QTest::newRow("decimal typed as text") << "price" << QVariant("2.5") << QVariant(7.5);
    // The blanks around the digit do not count as a change: the text still means the 1 that was
    // read.
    QTest::newRow("integer typed as text") << "qty" << QVariant(" 1 ") << QVariant(4);
}

// Setting a column to what it already holds must not mark it as changed, even if the type or
// spelling differs. In the integer case b reads 1 and sets " 1 " while a stores 4; after both
// posts the table must still say 4.
void TestDataSet::postOfUnchangedValueWritesNothing()
{
    QFETCH(QString, column);
    QFETCH(QVariant, same);
    QFETCH(QVariant, other);
    addItem(QStringLiteral("甲"), 1, 2.5);
    DataSet a, b;
    a.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    b.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    a.open(kSelect);
    b.open(kSelect);
    // b sets a column to what it read (and changes another); a changes that column meanwhile.
    b.setValue(column, same);
    // This real change makes b's post write something, so the test shows that the other column was
    // left out of that write.
    b.setValue(QStringLiteral("note"), QStringLiteral("b"));
    a.setValue(column, other);
    a.post();
    b.post();
    // Both sides are compared as text. The price column has one decimal place, so 7.5 comes back
    // as "7.5".
    QCOMPARE(scalar(QStringLiteral("select %1 from dsitem").arg(column)).toString(),
             other.toString());
    QCOMPARE(scalar(QStringLiteral("select note from dsitem")).toString(), QStringLiteral("b"));
}

// Follows a new row from append() to post(). The row counts and is announced as soon as it is
// appended, but its key and defaults come from the database after the insert.
void TestDataSet::insertReadsBackKeyAndDefaults()
{
    addItem(QStringLiteral("先"), 1, 1);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    QSignalSpy inserted(&ds, &DataSet::rowInserted);
    ds.append();
    QCOMPARE(ds.state(), DataSet::Insert);
    QCOMPARE(ds.rowCount(), 2);
    // The signal belongs to append(); at this point nothing has been written.
    QCOMPARE(inserted.count(), 1);
    // The key is null until the post, because the database assigns it.
    QVERIFY(ds.value(QStringLiteral("id")).isNull());
    ds.setValue(QStringLiteral("name"), QStringLiteral("后"));
    ds.setValue(QStringLiteral("price"), QStringLiteral("12.5"));
    ds.post();
    QCOMPARE(ds.state(), DataSet::Browse);
    // Posting does not move the dataset off the new row, so the id read next belongs to it.
    QCOMPARE(ds.currentRow(), 1);
    const int id = ds.value(QStringLiteral("id")).toInt();
    QVERIFY(id > 0);
    // The state column was never set here; its value shows that the row was read back after the
    // insert.
    QCOMPARE(ds.text(QStringLiteral("state")), QStringLiteral("未到"));
    QCOMPARE(scalar(QStringLiteral("select name from dsitem where id = ?"), {id}).toString(),
             QStringLiteral("后"));
    QCOMPARE(scalar(QStringLiteral("select price from dsitem where id = ?"), {id}).toDouble(),
             12.5);
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem")).toInt(), 2);
}

// Keeps null and empty text apart all the way to the table and back.
void TestDataSet::nullTextIsNull()
{
    addItem(QStringLiteral("甲"), 1, 1, QStringLiteral("注"));
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    // Qt tells a null QString() from an empty one, and the dataset carries the null one over as
    // SQL null.
    ds.setValue(QStringLiteral("note"), QString());
    QVERIFY(ds.value(QStringLiteral("note")).isNull());
    ds.post();
    QVERIFY(ds.value(QStringLiteral("note")).isNull());
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem where note is null")).toInt(), 1);
    // The empty text is a value of its own.
    ds.setValue(QStringLiteral("note"), QStringLiteral(""));
    ds.post();
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem where note = ''")).toInt(), 1);
    QVERIFY(!ds.value(QStringLiteral("note")).isNull());
}

void TestDataSet::cancelRestores_data()
{
    QTest::addColumn<bool>("insert");
    QTest::newRow("edit") << false;
    QTest::newRow("insert") << true;
}

// Cancelling puts back both the values and the position. For an edit that means the old name; for
// an insert the added row disappears as well.
void TestDataSet::cancelRestores()
{
    QFETCH(bool, insert);
    addItem(QStringLiteral("甲"), 1, 1);
    addItem(QStringLiteral("乙"), 2, 2);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    // Starting on row 1 makes the return visible. The append moves to a new row 2, and after the
    // cancel the dataset must be back on row 1, not on row 0.
    ds.moveTo(1);
    if (insert)
        ds.append();
    ds.setValue(QStringLiteral("name"), QStringLiteral("改"));
    QVERIFY(ds.isModified());
    QCOMPARE(ds.text(QStringLiteral("name")), QStringLiteral("改"));
    ds.cancel();
    QCOMPARE(ds.state(), DataSet::Browse);
    QVERIFY(!ds.isModified());
    QCOMPARE(ds.rowCount(), 2);
    QCOMPARE(ds.currentRow(), 1);
    QCOMPARE(ds.text(QStringLiteral("name")), QStringLiteral("乙"));
    // The discarded name must not have reached the table either.
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from dsitem where name = ?"), {QStringLiteral("改")})
            .toInt(),
        0);
}

// Only rows meeting the guard are written, before and after the change.
void TestDataSet::writeGuardLimitsEveryWrite_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("edit a guarded row") << "editOwn" << true;
    QTest::newRow("edit a row outside") << "editOther" << false;
    // The row meets the guard before the change but not after it, since its name becomes 乙. A
    // guard tested on the old values alone would let this through.
    QTest::newRow("move a row outside") << "moveOut" << false;
    QTest::newRow("insert outside") << "insertOther" << false;
    QTest::newRow("insert inside") << "insertOwn" << true;
    QTest::newRow("delete outside") << "deleteOther" << false;
    QTest::newRow("delete inside") << "deleteOwn" << true;
}

// Runs one action per data row against a guard that admits names other than 乙, so row 0 is inside
// and row 1 outside. A refused action must throw and leave the table as it was.
void TestDataSet::writeGuardLimitsEveryWrite()
{
    QFETCH(QString, action);
    QFETCH(bool, allowed);
    addItem(QStringLiteral("甲"), 1, 1);
    addItem(QStringLiteral("乙"), 2, 2);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    // The guard is an SQL condition with its own bound parameter. It does not filter reading: both
    // rows still appear in the dataset.
    ds.setWriteGuard(QStringLiteral("name <> ?"), {QStringLiteral("乙")});
    ds.open(kSelect);
    // Condenses the table into one text of row count, greatest name and sum of quantities. It
    // starts with count 2 and sum 3; setting the first quantity to 9 makes the sum 11, and an
    // insert or delete changes the count.
    const QString before =
        scalar(QStringLiteral("select count(*) || max(name) || sum(qty) from dsitem")).toString();
    // The action sits in a lambda so that the allowed and the refused branch run exactly the same
    // steps, the latter inside the exception check.
    auto run = [&] {
        if (action.startsWith(QLatin1String("edit")) || action == "moveOut") {
            ds.moveTo(action == "editOther" ? 1 : 0);
            if (action == "moveOut")
                ds.setValue(QStringLiteral("name"), QStringLiteral("乙"));
            else
                ds.setValue(QStringLiteral("qty"), 9);
            ds.post();
        } else if (action.startsWith(QLatin1String("insert"))) {
            ds.append();
            ds.setValue(QStringLiteral("name"),
                        action == "insertOther" ? QStringLiteral("乙") : QStringLiteral("丙"));
            ds.post();
        } else {
            ds.moveTo(action == "deleteOther" ? 1 : 0);
            ds.remove();
        }
    };
    if (allowed) {
        run();
        QVERIFY(scalar(QStringLiteral("select count(*) || max(name) || sum(qty) from dsitem"))
                    .toString() != before);
    } else {
        // The refusal has to come as a DbError; a silent failure would look like a successful
        // write to the caller.
        QVERIFY_THROWS_EXCEPTION(DbError, run());
        QCOMPARE(scalar(QStringLiteral("select count(*) || max(name) || sum(qty) from dsitem"))
                     .toString(),
                 before);
    }
}

// A write check that throws makes post() fail for an edit and for an insert alike. The table keeps
// its old content while the dataset keeps the pending change, ready to be posted again.
void TestDataSet::failedWriteCheckUndoesWrite()
{
    addItem(QStringLiteral("甲"), 1, 1);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    QVariant seen;
    // Records the key it is given, then refuses, so one handler serves both for the argument and
    // for the failure.
    ds.setWriteCheck([&seen](const QVariant &key) {
        seen = key;
        throw DbError(QStringLiteral("不行"));
    });
    ds.open(kSelect);
    ds.setValue(QStringLiteral("qty"), 5);
    QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
    // For an edit, the check receives the key of the row being posted.
    QCOMPARE(seen.toInt(), ds.value(QStringLiteral("id")).toInt());
    QCOMPARE(ds.state(), DataSet::Edit);
    QCOMPARE(scalar(QStringLiteral("select qty from dsitem")).toInt(), 1);
    // The refused edit is still pending, so it is dropped before the insert starts; otherwise qty
    // 5 would still be waiting to be written.
    ds.cancel();
    ds.append();
    ds.setValue(QStringLiteral("name"), QStringLiteral("乙"));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
    QCOMPARE(ds.state(), DataSet::Insert);
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem")).toInt(), 1);
    // Without the check the row goes in.
    ds.setWriteCheck(nullptr);
    // The same pending insert is posted a second time without entering the name again, which shows
    // that the failure lost nothing.
    ds.post();
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem")).toInt(), 2);
}

// Removes the middle row, then the last, then the one remaining, to show where the current row
// goes each time.
void TestDataSet::removeDeletesByKey()
{
    addItem(QStringLiteral("甲"), 1, 1);
    addItem(QStringLiteral("乙"), 2, 2);
    addItem(QStringLiteral("丙"), 3, 3);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    ds.moveTo(1);
    QSignalSpy removed(&ds, &DataSet::rowRemoved);
    ds.remove();
    QCOMPARE(removed.count(), 1);
    // The signal carries the index that the row had before it was removed.
    QCOMPARE(removed.at(0).at(0).toInt(), 1);
    QCOMPARE(ds.rowCount(), 2);
    // The current row index stays 1 and now shows the record that followed the removed one.
    QCOMPARE(ds.text(QStringLiteral("name")), QStringLiteral("丙"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem")).toInt(), 2);
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from dsitem where name = ?"), {QStringLiteral("乙")})
            .toInt(),
        0);
    // Two rows are left. Removing the last one, row 1, leaves nothing behind it, so the dataset
    // steps back to row 0.
    ds.last();
    ds.remove();
    QCOMPARE(ds.currentRow(), 0);
    ds.remove();
    QVERIFY(ds.isEmpty());
    QVERIFY(ds.bof() && ds.eof());
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem")).toInt(), 0);
}

void TestDataSet::failedPostKeepsEdit_data()
{
    QTest::addColumn<bool>("closeConnection");
    QTest::newRow("constraint violated") << false;
    QTest::newRow("connection closed") << true;
}

// A post may fail because the database refuses the values or because it cannot be reached. Either
// way the user's input must survive, so that post() can be repeated once the cause is gone.
void TestDataSet::failedPostKeepsEdit()
{
    QFETCH(bool, closeConnection);
    addItem(QStringLiteral("甲"), 1, 1);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    ds.setValue(QStringLiteral("qty"), 9);
    // Both branches come after qty was set, so that a good value is pending beside the cause of
    // the failure.
    if (closeConnection)
        Database::main().close();
    else
        ds.setValue(QStringLiteral("name"), QVariant()); // name is not null
    QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
    QCOMPARE(ds.state(), DataSet::Edit);
    QVERIFY(ds.isModified());
    QCOMPARE(ds.value(QStringLiteral("qty")).toInt(), 9);
    // The value as it was read stays available during the edit, even after a failed post.
    QCOMPARE(ds.oldValue(QStringLiteral("qty")).toInt(), 1);
    if (closeConnection) {
        QVERIFY(Database::main().open());
    } else {
        // The refused statement must not have stored the good column on its own: the table still
        // holds 1, not 9.
        QCOMPARE(scalar(QStringLiteral("select qty from dsitem")).toInt(), 1);
        ds.setValue(QStringLiteral("name"), QStringLiteral("乙"));
    }
    // With the cause removed, the same edit goes through, qty 9 included.
    ds.post();
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(scalar(QStringLiteral("select qty from dsitem")).toInt(), 9);
}

// An update by key that matches no row is no error to the database, so the dataset has to notice
// the missing row itself.
void TestDataSet::postToVanishedRowFails()
{
    addItem(QStringLiteral("甲"), 1, 1);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    // This goes past the dataset, which keeps showing the row as if it were still there.
    exec(QStringLiteral("delete from dsitem"));
    ds.setValue(QStringLiteral("qty"), 3);
    // Nothing was written: saying so is the only honest answer.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
    QCOMPARE(ds.state(), DataSet::Edit);
}

void TestDataSet::tooLongTextRefusedBeforeTheStatement_data()
{
    QTest::addColumn<bool>("insert");
    QTest::newRow("edit") << false;
    QTest::newRow("insert") << true;
}

// Text longer than its column is refused with a message that names the column and its limit. The
// length is counted in characters as PostgreSQL counts them, not in UTF-16 units.
void TestDataSet::tooLongTextRefusedBeforeTheStatement()
{
    QFETCH(bool, insert);
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("SQLite never enforces a declared length");
    addItem(QStringLiteral("甲"), 1, 1);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    if (insert) {
        ds.append();
        ds.setValue(QStringLiteral("name"), QStringLiteral("乙"));
    }
    // 100 characters fit (of which some outside the basic plane), 101 do not.
    ds.setValue(QStringLiteral("note"),
                QString(99, QChar(0x6ce8)) + QString::fromUcs4(U"\U00020000"));
    ds.post();
    ds.edit();
    ds.setValue(QStringLiteral("note"), QString(101, QLatin1Char('n')));
    // Caught by hand, because the message is examined as well as the type.
    try {
        ds.post();
        QFAIL("a value longer than the column was posted");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("note")) &&
                     e.message().contains(QStringLiteral("100")),
                 qPrintable(e.message()));
    }
    // This holds for the insert case too: its row was already stored by the first post, and edit()
    // then opened it as an existing one.
    QCOMPARE(ds.state(), DataSet::Edit);
    // The earlier note of 100 characters is still stored. In the insert case the other row has a
    // null note and does not count.
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem where length(note) = 100")).toInt(),
             1);
}

// Leaving a row posts its pending change first, so moving on neither loses nor postpones it.
void TestDataSet::movingPostsPendingEdit()
{
    addItem(QStringLiteral("甲"), 1, 1);
    addItem(QStringLiteral("乙"), 2, 2);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.open(kSelect);
    ds.setValue(QStringLiteral("qty"), 8);
    ds.next();
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds.currentRow(), 1);
    // Row 0 is read by index from row 1, to see that the posted value also stayed in the dataset.
    QCOMPARE(ds.value(0, ds.fieldIndex(QStringLiteral("qty"))).toInt(), 8);
    QCOMPARE(scalar(QStringLiteral("select qty from dsitem where name = ?"), {QStringLiteral("甲")})
                 .toInt(),
             8);
    // An untouched edit is simply dropped.
    ds.edit();
    ds.first();
    QCOMPARE(ds.state(), DataSet::Browse);
    QCOMPARE(ds.currentRow(), 0);
}

// The expected rows refer to the items that locate() inserts: 0 Alpha/10, 1 Beta/20, 2 Betty/30, 3
// Alpha/40 without a note.
void TestDataSet::locate_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("row"); // -1: not found, the current row stays

    const int none = DataSet::NoOptions;
    const int partial = DataSet::PartialKey;
    const int ci = DataSet::CaseInsensitive;
    QTest::newRow("exact") << QStringList{"name"} << QVariantList{"Beta"} << none << 1;
    QTest::newRow("exact needs whole text")
        << QStringList{"name"} << QVariantList{"Bet"} << none << -1;
    // "Be" fits both Beta and Betty; the first in row order wins.
    QTest::newRow("prefix, first in order")
        << QStringList{"name"} << QVariantList{"Be"} << partial << 1;
    QTest::newRow("prefix is case-sensitive")
        << QStringList{"name"} << QVariantList{"be"} << partial << -1;
    QTest::newRow("prefix without case")
        << QStringList{"name"} << QVariantList{"be"} << (partial | ci) << 1;
    QTest::newRow("exact without case") << QStringList{"name"} << QVariantList{"BETTY"} << ci << 2;
    // The text "30" finds the integer 30, so values are compared by the type of the field.
    QTest::newRow("number given as text") << QStringList{"qty"} << QVariantList{"30"} << none << 2;
    QTest::newRow("number") << QStringList{"QTY"} << QVariantList{20} << none << 1;
    // Alpha alone would stop at row 0. All given fields have to match in the same row, and 40
    // occurs in row 3.
    QTest::newRow("two fields") << QStringList{"name", "qty"} << QVariantList{"Alpha", 40} << none
                                << 3;
    // A null value searches for null, unlike a comparison in SQL, where null equals nothing.
    QTest::newRow("null") << QStringList{"note"} << QVariantList{QVariant()} << none << 3;
    // A field that does not exist counts as not found and raises no error.
    QTest::newRow("unknown field") << QStringList{"nope"} << QVariantList{"x"} << none << -1;
    QTest::newRow("chinese prefix") << QStringList{"note"} << QVariantList{"张三"} << partial << 2;
}

// Searches from row 0 with the given fields and options, then checks both the result and the
// position.
void TestDataSet::locate()
{
    QFETCH(QStringList, fields);
    QFETCH(QVariantList, values);
    QFETCH(int, options);
    QFETCH(int, row);
    addItem(QStringLiteral("Alpha"), 10, 1, QStringLiteral("李四/1"));
    addItem(QStringLiteral("Beta"), 20, 1, QStringLiteral("王五"));
    addItem(QStringLiteral("Betty"), 30, 1, QStringLiteral("张三/13800000000"));
    addItem(QStringLiteral("Alpha"), 40, 1);
    DataSet ds;
    ds.open(kSelect);
    ds.moveTo(0);
    const bool found = ds.locate(fields, values, DataSet::LocateOptions(options));
    QCOMPARE(found, row >= 0);
    // No data row expects a hit on row 0, so finding the dataset there means that it did not move.
    QCOMPARE(ds.currentRow(), row >= 0 ? row : 0);
}

void TestDataSet::sort_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariantList>("ids");

    // Rows: 1 b/9/2.5, 2 a/10/null, 3 c/null/10, 4 B/9/1.5, 5 中/100/2.5
    QTest::newRow("numbers, not text") << "qty" << false << true << QVariantList{3, 1, 4, 2, 5};
    // The rows 1 and 4 share qty 9 and keep the order 1, 4 here as well. A descending sort is
    // therefore not the ascending one read backwards, although the null of row 3 moves from first
    // to last.
    QTest::newRow("numbers descending, nulls last")
        << "qty" << true << true << QVariantList{5, 2, 1, 4, 3};
    // The null price of row 2 comes first, then 1.5, then the two 2.5 in their old order 1, 5,
    // then 10. Compared as text, 10 would come before 2.5.
    QTest::newRow("decimals, stable on ties")
        << "price" << false << true << QVariantList{2, 4, 1, 5, 3};
    // Capital B stands before small a by code point, so row 4 leads; a sort by the rules of a
    // language would place it next to b.
    QTest::newRow("texts by code point") << "name" << false << true << QVariantList{4, 2, 1, 3, 5};
    QTest::newRow("texts descending") << "NAME" << true << true << QVariantList{5, 3, 1, 2, 4};
    // A refused sort leaves the rows in the order in which they were read.
    QTest::newRow("calculated refused") << "twice" << false << false << QVariantList{1, 2, 3, 4, 5};
    QTest::newRow("unknown refused") << "nope" << false << false << QVariantList{1, 2, 3, 4, 5};
}

// Sorts the loaded rows in the dataset itself and tells its listeners once through reset(); a
// refused sort tells them nothing.
void TestDataSet::sort()
{
    QFETCH(QString, field);
    QFETCH(bool, descending);
    QFETCH(bool, accepted);
    QFETCH(QVariantList, ids);
    addItem(QStringLiteral("b"), 9, 2.5);
    addItem(QStringLiteral("a"), 10, QVariant());
    addItem(QStringLiteral("c"), QVariant(), 10);
    addItem(QStringLiteral("B"), 9, 1.5);
    addItem(QStringLiteral("中"), 100, 2.5);
    DataSet ds;
    ds.addCalculatedField(QStringLiteral("twice"));
    ds.setCalcFieldsHandler([](DataRow &r) {
        r.set(QStringLiteral("twice"), r.value(QStringLiteral("qty")).toInt() * 2);
    });
    ds.open(kSelect);
    // Created after open(), so that the count covers the sort alone.
    QSignalSpy resets(&ds, &DataSet::reset);
    QCOMPARE(ds.sort(field, descending ? Qt::DescendingOrder : Qt::AscendingOrder), accepted);
    QCOMPARE(idsOf(ds), ids);
    QCOMPARE(resets.count(), accepted ? 1 : 0);
}

// Sorting follows the record, not the index: b stands on row 2 before the sort and on row 1 after
// it, and must still be the current one.
void TestDataSet::sortKeepsCurrentRecord()
{
    addItem(QStringLiteral("c"), 1, 1);
    addItem(QStringLiteral("a"), 2, 1);
    addItem(QStringLiteral("b"), 3, 1);
    DataSet ds;
    ds.open(kSelect);
    ds.moveTo(2); // "b"
    QVERIFY(ds.sort(QStringLiteral("name"), Qt::AscendingOrder));
    QCOMPARE(ds.currentRow(), 1);
    QCOMPARE(ds.text(QStringLiteral("name")), QStringLiteral("b"));
}

// The quantities are 30, 10 and 20 for the ids 1 to 3, so ascending order is 2, 3, 1.
void TestDataSet::sortBy_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariantList>("ids");
    QTest::newRow("asc") << "qty ASC" << true << QVariantList{2, 3, 1};
    QTest::newRow("desc lower case") << "qty desc" << true << QVariantList{1, 3, 2};
    // Without an order word the sort is ascending.
    QTest::newRow("no order word") << "qty" << true << QVariantList{2, 3, 1};
    // An unknown word is refused as a whole; it does not fall back to sorting by the field alone.
    QTest::newRow("bad order word") << "qty up" << false << QVariantList{1, 2, 3};
    QTest::newRow("empty") << "" << false << QVariantList{1, 2, 3};
}

// Takes field and direction from one text, as an SQL order clause would give them.
void TestDataSet::sortBy()
{
    QFETCH(QString, order);
    QFETCH(bool, accepted);
    QFETCH(QVariantList, ids);
    addItem(QStringLiteral("x"), 30, 1);
    addItem(QStringLiteral("y"), 10, 1);
    addItem(QStringLiteral("z"), 20, 1);
    DataSet ds;
    ds.open(kSelect);
    QCOMPARE(ds.sortBy(order), accepted);
    QCOMPARE(idsOf(ds), ids);
}

// Uses a dataset with neither statement nor base table. Append, post, sort, remove and locate work
// on the rows in memory.
void TestDataSet::inMemoryList()
{
    DataSet ds(QStringLiteral("CdsNum"));
    // The field list stands in for a statement, and the dataset is open with no rows straight
    // away.
    ds.createInMemory({DataField{QStringLiteral("Num"), QMetaType::Int, false, 0}});
    QVERIFY(ds.isOpen());
    QVERIFY(ds.isEmpty());
    for (int n : {30, 10, 20}) {
        ds.append();
        // The number goes in as text and under a differently cased field name, and has to come out
        // as a number.
        ds.setValue(QStringLiteral("num"), QString::number(n));
        ds.post();
    }
    QCOMPARE(ds.rowCount(), 3);
    // The last row appended is the current one, so this reads 20.
    QCOMPARE(ds.value(QStringLiteral("Num")), QVariant(qlonglong(20)));
    QVERIFY(ds.sort(QStringLiteral("Num"), Qt::AscendingOrder));
    QCOMPARE(ds.value(0, 0).toInt(), 10);
    ds.first();
    // After sorting, row 0 holds 10. Removing it leaves 20 and 30, so the 30 searched for next
    // must still be found.
    ds.remove();
    QCOMPARE(ds.rowCount(), 2);
    QVERIFY(ds.locate(QStringLiteral("Num"), 30));
    // Nothing of it reached the database.
    QVERIFY(!db().tables().contains(QStringLiteral("cdsnum"), Qt::CaseInsensitive));
    // Closing keeps the structure, so the list can be made again with it.
    ds.close();
    QCOMPARE(ds.fieldCount(), 1);
    QCOMPARE(ds.field(0).name, QStringLiteral("Num"));
}

// Chosen to break a store that recognises dates, shortens numbers or converts text on the way:
// each value sits at an edge or resembles another kind.
void TestDataSet::valuesComeBackAsStored_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    const auto text = [](const QString &t) { return QVariant(t); };
    QTest::newRow("date and time text") << int(QMetaType::QString)
                                        << text(QStringLiteral("2025-05-27 15:32:41"));
    QTest::newRow("date text") << int(QMetaType::QString) << text(QStringLiteral("2024-02-29"));
    // Shaped like a date but not one, as 2025 has no 29 February. Text that was turned into a date
    // and back could not return this.
    QTest::newRow("no such day") << int(QMetaType::QString) << text(QStringLiteral("2025-02-29"));
    // The T between date and time must survive, not be replaced by the blank of the other form.
    QTest::newRow("other date form")
        << int(QMetaType::QString) << text(QStringLiteral("2025-05-27T15:32:41"));
    QTest::newRow("long log") << int(QMetaType::QString)
                              << text(QStringLiteral("(@)录入员 2025-05-27 15:32:41 录入传真"
                                                     "(@)仓管员 2025-05-27 21:32:41 货物点到"));
    QTest::newRow("digits") << int(QMetaType::QString) << text(QStringLiteral("784-86638869"));
    QTest::newRow("Chinese") << int(QMetaType::QString)
                             << text(QStringLiteral("王敏娜/13967641916/总部路51号"));
    QTest::newRow("beyond the basic plane")
        << int(QMetaType::QString) << text(QStringLiteral("运单 \U0001F69A 12345678"));
    // Half of a surrogate pair is not valid Unicode, and a detour through UTF-8 would replace it.
    QTest::newRow("lone surrogate") << int(QMetaType::QString)
                                    << text(QStringLiteral("abcdefgh") + QChar(0xD800));
    QTest::newRow("empty text") << int(QMetaType::QString) << text(QString(""));
    QTest::newRow("large whole number")
        << int(QMetaType::LongLong) << QVariant(qlonglong(1) << 52);
    QTest::newRow("negative whole number") << int(QMetaType::LongLong) << QVariant(qlonglong(-7));
    // The largest whole numbers kept in a value's own eight bytes, and the
    // first ones kept apart: each comes back to the last digit.
    const qlonglong edge = qlonglong(1) << 44;
    // The edge is 17,592,186,044,416, so these four cases cover 17,592,186,044,415 and
    // -17,592,186,044,416 inside the compact range, and the next number beyond it on either side.
    QTest::newRow("largest compact whole number")
        << int(QMetaType::LongLong) << QVariant(edge - 1);
    QTest::newRow("smallest compact whole number")
        << int(QMetaType::LongLong) << QVariant(-edge);
    QTest::newRow("just beyond the compact ones") << int(QMetaType::LongLong) << QVariant(edge);
    QTest::newRow("just below the compact ones")
        << int(QMetaType::LongLong) << QVariant(-edge - 1);
    // 9,223,372,036,854,775,807 cannot be held exactly by a double, so a path through floating
    // point would show here.
    QTest::newRow("largest 64-bit whole number")
        << int(QMetaType::LongLong) << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("smallest 64-bit whole number")
        << int(QMetaType::LongLong) << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("smallest int") << int(QMetaType::Int)
                                  << QVariant(std::numeric_limits<int>::min());
    // 4,294,967,295 does not fit a signed int; read back as one it would be -1.
    QTest::newRow("largest unsigned int")
        << int(QMetaType::UInt) << QVariant(std::numeric_limits<uint>::max());
    // This does not fit a signed 64-bit number either, so the unsigned kind has to be remembered
    // with the value.
    QTest::newRow("largest unsigned 64-bit")
        << int(QMetaType::ULongLong) << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("fraction") << int(QMetaType::Double) << QVariant(-0.28);
    QTest::newRow("yes") << int(QMetaType::Bool) << QVariant(true);
    QTest::newRow("moment") << int(QMetaType::QDateTime)
                            << QVariant(QDateTime(QDate(2025, 5, 27), QTime(15, 32, 41, 5)));
    // A moment keeps its time zone as well as its instant.
    QTest::newRow("moment in UTC")
        << int(QMetaType::QDateTime)
        << QVariant(QDateTime(QDate(2025, 5, 27), QTime(15, 32, 41, 5), Qt::UTC));
    // The offset is given in seconds: 28,800 is eight hours east of UTC.
    QTest::newRow("moment at an offset")
        << int(QMetaType::QDateTime)
        << QVariant(QDateTime(QDate(2025, 5, 27), QTime(15, 32, 41), Qt::OffsetFromUTC, 8 * 3600));
    // An instant before 1970 is a negative count of milliseconds, so the sign must not get lost.
    QTest::newRow("moment before 1970 in UTC")
        << int(QMetaType::QDateTime)
        << QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0, 1), Qt::UTC));
    QTest::newRow("moment far beyond")
        << int(QMetaType::QDateTime)
        << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    QTest::newRow("day") << int(QMetaType::QDate) << QVariant(QDate(1899, 12, 30));
}

// The compact rows give back every value as it was put in: its text to the
// last character, its number to the last bit, its kind.
void TestDataSet::valuesComeBackAsStored()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    DataSet ds(QStringLiteral("kinds"));
    ds.createInMemory({DataField{QStringLiteral("v"), QMetaType::Type(type), false, 0}});
    // The same value in many rows, so that a repeated text is kept once.
    for (int i = 0; i < 300; ++i) {
        ds.append();
        ds.setValue(QStringLiteral("v"), value);
        ds.post();
    }
    // Looks at the first and the last of the 300 rows, so both the first copy of a value and a
    // late repetition are checked.
    for (int r : {0, 299}) {
        const QVariant back = ds.value(r, 0);
        // The type is compared on its own, because QVariant treats an int and a 64-bit integer of
        // the same amount as equal.
        QCOMPARE(back.metaType(), value.metaType());
        QCOMPARE(back, value);
        // Two moments compare equal by their instant alone: the zone is its own check.
        if (type == QMetaType::QDateTime) {
            QCOMPARE(back.toDateTime().timeSpec(), value.toDateTime().timeSpec());
            QCOMPARE(back.toDateTime().offsetFromUtc(), value.toDateTime().offsetFromUtc());
            QCOMPARE(back.toDateTime().toString(Qt::ISODateWithMs),
                     value.toDateTime().toString(Qt::ISODateWithMs));
        }
        // The text view of a cell is a second way to read the same value and must agree with
        // value().
        if (type == QMetaType::QString)
            QCOMPARE(ds.cellView(r, 0).text().toString(), value.toString());
    }
}

void TestDataSet::incrementalReadsTheRestWhenNeeded_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("walk to the end") << QStringLiteral("walk");
    QTest::newRow("locate") << QStringLiteral("locate");
    QTest::newRow("sort") << QStringLiteral("sort");
    QTest::newRow("last") << QStringLiteral("last");
    QTest::newRow("append") << QStringLiteral("append");
    QTest::newRow("read all") << QStringLiteral("fetchAll");
}

// A large result shows its first rows at once; a command that needs every
// row reads the rest first, while the dataset's own connection stays free.
void TestDataSet::incrementalReadsTheRestWhenNeeded()
{
    // One data row names one command. The common part before it brings the dataset into a partly
    // read state, and the checks after it are the same for all.
    QFETCH(QString, command);
    addManyItems();
    DataSet ds(QStringLiteral("goods"));
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    // The statement is set beforehand and open() is called without one, the form in which the
    // incremental setting takes effect.
    ds.setSql(kSelect);
    ds.setIncremental(true);
    ds.open();
    // With the first read limited to 0 rows and 0 milliseconds by init(), some rows are there but
    // the rest is still to come.
    QVERIFY(!ds.isComplete());
    QVERIFY(ds.rowCount() > 0 && ds.rowCount() < 1000);
    QCOMPARE(ds.value(QStringLiteral("id")).toInt(), 1);
    // Another statement, a write among them, runs while the rest waits.
    exec(QStringLiteral("update dsitem set note = ? where id = ?"), {QStringLiteral("改"), 1000});
    // The update changed the last row in the order, which the dataset does not hold yet. Further
    // down its note is still expected to be null, as it was when the statement ran.
    QCOMPARE(scalar(QStringLiteral("select count(*) from dsitem")).toInt(), 1000);

    if (command == QLatin1String("walk")) {
        int seen = 0;
        // At the last row read so far, next() has to fetch more and not report the end; otherwise
        // the walk would stop short of 1,000.
        for (ds.first(); !ds.eof(); ds.next())
            QCOMPARE(ds.value(QStringLiteral("id")).toInt(), ++seen);
        QCOMPARE(seen, 1000);
    } else if (command == QLatin1String("locate")) {
        // This item lies near the end, so a search among the first rows alone would miss it.
        QVERIFY(ds.locate(QStringLiteral("name"), QStringLiteral("件0999")));
        QCOMPARE(ds.value(QStringLiteral("id")).toInt(), 999);
    } else if (command == QLatin1String("sort")) {
        // Sorting a part would put the highest id read so far on top, not 1000.
        QVERIFY(ds.sort(QStringLiteral("id"), Qt::DescendingOrder));
        QCOMPARE(ds.value(0, ds.fieldIndex(QStringLiteral("id"))).toInt(), 1000);
    } else if (command == QLatin1String("last")) {
        ds.last();
        QCOMPARE(ds.value(QStringLiteral("id")).toInt(), 1000);
    } else if (command == QLatin1String("append")) {
        ds.append();
        // The new row goes behind the complete result, at index 1000. Cancelling it brings the
        // count back to the 1,000 checked below.
        QCOMPARE(ds.currentRow(), 1000);
        ds.cancel();
    } else {
        ds.fetchAll();
    }
    QVERIFY(ds.isComplete());
    QCOMPARE(ds.rowCount(), 1000);
    QCOMPARE(idsOf(ds).size(), 1000);
    // The result was read as the statement found it.
    if (command != QLatin1String("sort"))
        QCOMPARE(ds.value(999, ds.fieldIndex(QStringLiteral("note"))), QVariant(QString()));
    // One second connection at most, kept for the next result.
    int readers = 0;
    // Goes through the connections registered with Qt in this process, and recognises a second
    // connection by its name.
    for (const QString &name : QSqlDatabase::connectionNames())
        readers += name.contains(QLatin1String("~reader")) ? 1 : 0;
    QVERIFY(readers <= 1);
}

// Here no command asks for the remaining rows; they arrive by themselves while the event loop
// runs.
void TestDataSet::incrementalReadsTheRestInTheBackground()
{
    addManyItems();
    DataSet ds(QStringLiteral("goods"));
    ds.setSql(kSelect);
    ds.setIncremental(true);
    QSignalSpy appended(&ds, &DataSet::rowsAppended);
    ds.open();
    const int first = ds.rowCount();
    QVERIFY(!ds.isComplete());
    // QTRY_VERIFY keeps processing events while it waits, which gives the background reading its
    // turns. A plain check would fail at once.
    QTRY_VERIFY(ds.isComplete());
    QCOMPARE(ds.rowCount(), 1000);
    // Told in slices, each going on where the last one stopped.
    QVERIFY(!appended.isEmpty());
    // A slice names its first and last row, both included. If 100 rows were there at first, a
    // slice of 100 to 355 makes 356 the next expected start; after the last slice the count has to
    // reach 1,000.
    int next = first;
    for (const QList<QVariant> &slice : appended) {
        QCOMPARE(slice.at(0).toInt(), next);
        next = slice.at(1).toInt() + 1;
    }
    QCOMPARE(next, 1000);
    // Rows added at the end do not move the current one.
    QCOMPARE(ds.currentRow(), 0);
    // Another statement is read whole: a window opening its records pays
    // for no second connection.
    ds.open(QStringLiteral("select * from dsitem order by id desc"));
    QVERIFY(ds.isComplete());
    QCOMPARE(ds.rowCount(), 1000);
}

namespace
{
// Names the second connections that are registered at the moment, so tests can compare them as
// well as count them.
QStringList readers()
{
    QStringList out;
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.contains(QLatin1String("~reader")))
            out << name;
    return out;
}
} // namespace

// Each case sets one limit high and the other to 0. The first read goes on as long as either limit
// allows, so one of them is enough to reach the end.
void TestDataSet::smallResultReadApartIsCompleteAtOnce_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("ms");
    // One more than the 1,000 rows, so that the first read also meets the end of the result.
    QTest::newRow("within the rows read at once, however slow") << 1001 << 0;
    QTest::newRow("within the first read's time") << 0 << 600000;
}

// A result that is read to its end within the first read is complete when
// open() returns: nothing is left on the second connection.
void TestDataSet::smallResultReadApartIsCompleteAtOnce()
{
    QFETCH(int, rows);
    QFETCH(int, ms);
    // Replaces the limits from init(), and has to come before open(), which does the first read.
    DataSetReading::setFirstRead(rows, ms);
    addManyItems();
    DataSet ds(QStringLiteral("goods"));
    ds.setSql(kSelect);
    ds.setIncremental(true);
    ds.open();
    QVERIFY(ds.isComplete());
    QCOMPARE(ds.rowCount(), 1000);
    QCOMPARE(idsOf(ds).constLast().toInt(), 1000);
    // A failed check above returns before this line; init() then sets the limits for the next run.
    DataSetReading::setFirstRead(0, 0);
}

// The second connection serves the dataset's next results too, and one
// whose session ended while it was idle is replaced for the next result;
// it goes with the dataset.
void TestDataSet::readerKeptForTheNextResult()
{
    addManyItems();
    {
        // The block ends the dataset's life before the last check, which expects its connection to
        // be gone with it.
        DataSet ds(QStringLiteral("goods"));
        ds.setSql(kSelect);
        ds.setIncremental(true);
        ds.open();
        QVERIFY(!ds.isComplete());
        ds.fetchAll();
        const QStringList first = readers();
        QCOMPARE(first.size(), 1);
        ds.open();
        QVERIFY(!ds.isComplete());
        // The names are equal, not just their number: the second open() uses the connection of the
        // first.
        QCOMPARE(readers(), first);
        ds.fetchAll();
        QCOMPARE(ds.rowCount(), 1000);
        // SQLite has no server session that could be ended from outside, so this part is for
        // PostgreSQL.
        if (db().driverName() == QLatin1String("QPSQL")) {
            // Runs on the second connection itself, since pg_backend_pid() reports the session
            // that asks. The false keeps Qt from opening the connection if it is closed.
            const QVariant pid = Sql::scalar(QSqlDatabase::database(first.first(), false),
                                             QStringLiteral("select pg_backend_pid()"));
            exec(QStringLiteral("select pg_terminate_backend(?)"), {pid});
            // pg_terminate_backend() just sends the signal, and the session ends a little later.
            // Opening before it has left pg_stat_activity might still meet it alive.
            QTRY_COMPARE(scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"),
                                {pid})
                             .toInt(),
                         0);
            ds.open();
            ds.fetchAll();
            QCOMPARE(ds.rowCount(), 1000);
            // The dead connection was replaced, not joined by another.
            QCOMPARE(readers().size(), 1);
        }
    }
    QCOMPARE(readers(), QStringList());
}

// Another connection would not see what this transaction wrote.
void TestDataSet::incrementalReadsWholeInsideTransaction()
{
    // Stays uncommitted for the whole test, so the 300 rows can be seen on this connection alone.
    // Read over a second one, the result would be empty.
    Transaction t(db());
    for (int i = 0; i < 300; ++i)
        addItem(QStringLiteral("未提交"), i, 1);
    DataSet ds(QStringLiteral("goods"));
    ds.setSql(kSelect);
    ds.setIncremental(true);
    ds.open();
    QVERIFY(ds.isComplete());
    QCOMPARE(ds.rowCount(), 300);
}

// Calculated values are filled on opening, follow an edit before it is posted, and stay out of
// what is written.
void TestDataSet::calcFieldsFilled()
{
    addItem(QStringLiteral("a"), 2, 1);
    addItem(QStringLiteral("b"), QVariant(), 1);
    DataSet ds;
    ds.setBaseTable(QStringLiteral("dsitem"), QStringLiteral("id"));
    ds.addCalculatedField(QStringLiteral("Twice"), QMetaType::Int);
    ds.setCalcFieldsHandler([](DataRow &r) {
        // The handler reaches both fields without regard to case. A null quantity converts to 0,
        // so row 1 gets 0 and not null.
        r.set(QStringLiteral("twice"), r.value(QStringLiteral("QTY")).toInt() * 2);
    });
    ds.open(kSelect);
    const int twice = ds.fieldIndex(QStringLiteral("twice"));
    // Calculated fields come after the columns of the statement.
    QCOMPARE(twice, ds.fieldCount() - 1);
    QVERIFY(ds.field(twice).calculated);
    QCOMPARE(ds.value(0, twice).toInt(), 4);
    QCOMPARE(ds.value(1, twice).toInt(), 0);
    ds.setValue(QStringLiteral("qty"), 5);
    // Setting qty to 5 has already run the handler again, without waiting for the post.
    QCOMPARE(ds.value(QStringLiteral("twice")).toInt(), 10);
    ds.post();
    QCOMPARE(ds.value(QStringLiteral("twice")).toInt(), 10);
    QCOMPARE(scalar(QStringLiteral("select qty from dsitem where name = 'a'")).toInt(), 5);
    // A calculated field is never written, even when a handler outside sets it.
    ds.setValue(QStringLiteral("twice"), 99);
    // A calculated field does not count as a change, so the post that follows has nothing to
    // write.
    QVERIFY(!ds.isModified());
    ds.post();
}

// While controls are disabled signals are held back, and a single reset, plus a scroll if the
// position changed, makes up for them at the end.
void TestDataSet::controlsDisabledHoldSignals()
{
    addItem(QStringLiteral("a"), 1, 1);
    addItem(QStringLiteral("b"), 2, 1);
    addItem(QStringLiteral("c"), 3, 1);
    DataSet ds;
    ds.open(kSelect);
    QSignalSpy scrolls(&ds, &DataSet::afterScroll);
    QSignalSpy changes(&ds, &DataSet::dataChanged);
    QSignalSpy resets(&ds, &DataSet::reset);
    QSignalSpy rows(&ds, &DataSet::rowChanged);
    // The calls nest: two of them need two enableControls() before signals flow again.
    ds.disableControls();
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.setValue(QStringLiteral("note"), QStringLiteral("x"));
        ds.post();
    }
    // One level remains, so nothing may have been sent yet, in spite of three edits and the walk.
    ds.enableControls();
    QVERIFY(ds.controlsDisabled());
    QCOMPARE(scrolls.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(rows.count(), 0);
    QCOMPARE(resets.count(), 0);
    ds.enableControls();
    QVERIFY(!ds.controlsDisabled());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(scrolls.count(), 1); // the loop left the first row
    // The dataset stood on row 2 after the loop, so this is a real move and is reported directly.
    ds.first();
    QCOMPARE(scrolls.count(), 2);

    // A walk that comes back where it started has not scrolled; a reload has.
    ds.disableControls();
    ds.last();
    ds.first();
    ds.enableControls();
    QCOMPARE(scrolls.count(), 2);
    ds.disableControls();
    // The row index is 0 before and after, but the records were read anew, so listeners must look
    // at the current one again.
    ds.refresh();
    ds.enableControls();
    QCOMPARE(scrolls.count(), 3);
    // One reset for each of the three times the controls were enabled again, the walk without a
    // net move included.
    QCOMPARE(resets.count(), 3);
}

// Provides an event loop without a GUI, which the background reading needs. The generated file
// below has to be included here because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset_db.moc"
