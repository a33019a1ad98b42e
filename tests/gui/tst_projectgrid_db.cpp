/*
 * Checks ProjectGrid and its DataSetModel against a DataSet, filled either in memory or from a
 * test database. Most tests build a dataset, give the grid its columns, attach the dataset, change
 * one side and compare the other: rows and cells, the current row, titles with sort arrows, column
 * widths, footer sums and export columns. Datasets are created before the grids and models that
 * point to them, so they outlive them. Every test starts with a fresh database and scripted
 * dialogs, which lets one test delete rows behind the grid's back and read the resulting error
 * message.
 */
#include "DataSet.h"
#include "DataSetModel.h"
#include "Database.h"
#include "Fixtures.h"
#include "MoneyDesk.h"
#include "MoneyFormat.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ScriptedDialogs.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace
{

// Field names shared by the in-memory list and its columns, so that a column always finds its
// field.
const QString kId = QStringLiteral("Id");
const QString kName = QStringLiteral("Name");
const QString kAmount = QStringLiteral("Amount");
const QString kDouble = QStringLiteral("Double");

// The last width, 0, means none was given; titlesWidthsAndAlignment expects such a column to come
// out 64 wide.
QList<GridColumn> memoryColumns()
{
    return {{kId, QStringLiteral("编号"), 30},
            {kName, QStringLiteral("名称"), 80},
            {kAmount, QStringLiteral("金额"), 60},
            {kDouble, QStringLiteral("两倍"), 0}};
}

// An in-memory list Id, Name, Amount with the calculated field Double = 2 × Amount.
std::unique_ptr<DataSet> memoryList(int rows)
{
    // The calculated field and its handler are in place before the first row is appended, so every
    // row gets its doubled amount: 0.3 gives 0.6.
    auto ds = std::make_unique<DataSet>(QStringLiteral("list"));
    ds->addCalculatedField(kDouble);
    ds->setCalcFieldsHandler(
        [](DataRow &row) { row.set(kDouble, row.value(kAmount).toDouble() * 2); });
    ds->createInMemory(
        {{kId, QMetaType::Int}, {kName, QMetaType::QString}, {kAmount, QMetaType::Double}});
    // Attached views are not told about each appended row, which matters once 100000 are made.
    ds->disableControls();
    // Ids rise while names fall: with 5 rows, id 1 is 名000005 and id 5 is 名000001. The zero
    // padding makes text order equal number order, so sorting by name turns the list round.
    // Amounts repeat from 0.0 to 0.9.
    for (int i = 0; i < rows; ++i) {
        ds->append();
        ds->setValue(kId, i + 1);
        ds->setValue(kName, QStringLiteral("名%1").arg(rows - i, 6, 10, QLatin1Char('0')));
        ds->setValue(kAmount, (i % 10) / 10.0);
        ds->post();
    }
    // Leaves the list on row 0, which tests that edit straight away rely on.
    ds->first();
    ds->enableControls();
    return ds;
}

// Compares every cell of the model with the dataset, so a model that shows
// rows shifted or stale after a change is caught.
void compareWithDataSet(const DataSetModel &model, const DataSet &ds)
{
    // A wrong count ends the comparison here, so the cells are walked only when both sides have
    // the same rows.
    QCOMPARE(model.rowCount(), ds.rowCount());
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            // The model column is mapped to its dataset field first. A column without a field maps
            // to -1, and even then both sides have to agree.
            const QVariant expected = ds.value(r, model.fieldIndex(c));
            QCOMPARE(model.data(model.index(r, c), DataSetModel::ValueRole), expected);
        }
}

// Inserts one goods row straight into the table and returns its id. An empty QVariant is stored as
// null.
int addGoods(const QVariant &charge, const QVariant &count, const QString &consignee)
{
    Fixtures::pastRules(Database::main(),
              QStringLiteral("insert into GoodsInfo (Addr, ServiceCharge, GoodsCount, "
                             "ConsigneeInfo) values (?,?,?,?)"),
              {QStringLiteral("总部"), charge, count, consignee});
    // The highest id is the new row's, as ids grow with each insert and nothing else writes to the
    // table in between.
    return Sql::scalar(Database::main(), QStringLiteral("select max(NumID) from GoodsInfo"))
        .toInt();
}

// Reads the background colour of a cell from a freshly rendered viewport, so a caller need not
// wait for a repaint.
QColor pixelOfRow(ProjectGrid &grid, int row, int column)
{
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    const QImage image = grid.viewport()->grab().toImage();
    // Two pixels in from the right edge at mid height: clear of the grid line and, in a
    // left-aligned column wide enough, of the text.
    return image.pixelColor(cell.right() - 2, cell.center().y());
}

} // namespace

class TestProjectGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modelTesterThroughChanges();
    void modelOverDatabaseRefresh();
    void formatValue_data();
    void formatValue();
    void decimalsShowAlikeOnEveryBackend();
    void selectionFollowsTheDataSetBothWays();
    void refusedMoveKeepsTheSelection();
    void titlesWidthsAndAlignment();
    void titleClickCallsTheSortHandler();
    void sortByColumn_data();
    void sortByColumn();
    void clearSortArrows();
    void titleSortMemory();
    void reloadTakesTheArrowAway_data();
    void reloadTakesTheArrowAway();
    void columnsFitTitlesAndValues();
    void longTextHasACeilingAndShowsWholeInTheTooltip();
    void columnsFitAStatementOpenedWhileShown();
    void sampleRows_data();
    void sampleRows();
    void userLayoutKeptForNextSession();
    void currentRowColoursWinOverSelection();
    void hintsComeFromTheCallback();
    void footerCountsAndSums();
    void moneyReadsAlikeInCellsFootersAndTotals();
    void twoLevelTitles();
    void exportColumnsInGridOrder();
    void hundredThousandRows();

private:
    // Takes the place of real message boxes and records them; made anew for each test, so message
    // counts start at zero.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

void TestProjectGrid::init()
{
    // Runs before each test function and each data row, so rows added by one are not seen by the
    // next.
    QUAVIK_FRESH_DB(Database::kMain);
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestProjectGrid::cleanup()
{
    m_dialogs.reset();
    // By now the test function has returned and its datasets are gone, so nothing local still
    // reads from the database.
    TestSupport::dropDatabase(Database::kMain);
}

void TestProjectGrid::modelTesterThroughChanges()
{
    auto ds = memoryList(6);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    grid.resize(400, 300);
    grid.show();
    // Watches the model's signals and fails the test when they do not fit the rows. Declared after
    // the dataset and grid, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(grid.dataModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    DataSetModel &model = *grid.dataModel();
    compareWithDataSet(model, *ds);

    ds->append(); // a new row at the end, shown at once
    ds->setValue(kId, 7);
    ds->setValue(kAmount, 1.5);
    compareWithDataSet(model, *ds);
    ds->post();
    // The value is set without a call to edit(): setValue starts the edit itself. The model must
    // show the new name both before and after the post.
    ds->moveTo(2);
    ds->setValue(kName, QStringLiteral("改过"));
    compareWithDataSet(model, *ds);
    ds->post();
    ds->append();
    ds->cancel(); // the unposted row goes again
    compareWithDataSet(model, *ds);
    ds->moveTo(3);
    // Seven rows become six, and the grid's current row has to follow the dataset's to the same
    // index.
    ds->remove(); // a row in the middle: the rows after it move up
    compareWithDataSet(model, *ds);
    QCOMPARE(grid.currentIndex().row(), ds->currentRow());
    QVERIFY(ds->sort(kName, Qt::AscendingOrder));
    compareWithDataSet(model, *ds);
    QCOMPARE(grid.currentIndex().row(), ds->currentRow());
    // With six rows the appended one is at index 6; cancelling it must leave index 5 current in
    // both the dataset and the grid.
    ds->last();
    ds->append();
    ds->setValue(kName, QStringLiteral("不要"));
    ds->cancel(); // back on the row just before the one taken away
    compareWithDataSet(model, *ds);
    QCOMPARE(grid.currentIndex().row(), ds->rowCount() - 1);
    // Moves made while the controls are frozen are not passed on one by one, so the model has to
    // be right again as soon as they are released.
    ds->disableControls();
    for (ds->first(); !ds->eof(); ds->next()) {
    }
    ds->enableControls();
    compareWithDataSet(model, *ds);
    ds->close();
    QCOMPARE(model.rowCount(), 0);
    // The dataset comes back with fewer fields while the grid keeps its four columns.
    ds->createInMemory({{kId, QMetaType::Int}, {kName, QMetaType::QString}});
    ds->append();
    ds->setValue(kName, QStringLiteral("新"));
    ds->post();
    compareWithDataSet(model, *ds);
    // The Amount column now has no field: empty cells, no failure.
    QCOMPARE(model.fieldIndex(2), -1);
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString());
}

void TestProjectGrid::modelOverDatabaseRefresh()
{
    const int a = addGoods(30, 1, QStringLiteral("甲"));
    const int b = addGoods(12.5, 2, QStringLiteral("乙"));
    // A null charge, so the comparison also covers an empty money cell.
    addGoods(QVariant(), 3, QStringLiteral("丙"));
    DataSet ds(QStringLiteral("goods"));
    ds.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    ds.open(QStringLiteral("select * from GoodsInfo order by NumID"));
    // The model is used without a grid here; it needs only its columns and a dataset.
    DataSetModel model;
    model.setColumns({{QStringLiteral("NumID"), QStringLiteral("编号")},
                      {QStringLiteral("ServiceCharge"), QStringLiteral("提送费")}});
    model.setDataSet(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    compareWithDataSet(model, ds);

    // Another desk deletes one row and changes another; a refresh shows both.
    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo where NumID = ?"), {a});
    Fixtures::pastRules(Database::main(),
              QStringLiteral("update GoodsInfo set ServiceCharge = 99 where NumID = ?"), {b});
    // Three rows become two, and b moves up to row 0, where its new charge of 99 reads 99.0.
    ds.refresh();
    compareWithDataSet(model, ds);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("99.0"));
    // This time the refresh has to add rows: two left plus two new make four.
    addGoods(1, 1, QStringLiteral("丁"));
    addGoods(2, 2, QStringLiteral("戊"));
    ds.refresh();
    compareWithDataSet(model, ds);
    QCOMPARE(model.rowCount(), 4);
}

void TestProjectGrid::formatValue_data()
{
    // The type column is the type of the field, which can differ from that of the value: a number
    // field may hand back text such as "30.0".
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    const int dbl = QMetaType::Double;
    const int str = QMetaType::QString;
    // Null gives an empty text in any field type, and a number format does not turn it into 0.00.
    QTest::newRow("null") << QVariant(QMetaType::fromType<double>()) << dbl << QString() << "";
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << str << "0.00"
                               << "";
    QTest::newRow("whole double") << QVariant(30.0) << dbl << QString() << "30";
    // The sum of these doubles is 0.30000000000000004; the text must not show the tail.
    QTest::newRow("double noise") << QVariant(0.1 + 0.2) << dbl << QString() << "0.3";
    QTest::newRow("decimal text") << QVariant(QStringLiteral("30.0")) << dbl << QString() << "30";
    QTest::newRow("decimal text 12.50")
        << QVariant(QStringLiteral("12.50")) << dbl << QString() << "12.5";
    // Text that cannot be read as a number is shown unchanged, not as 0.
    QTest::newRow("not a number in a number field")
        << QVariant(QStringLiteral("abc")) << dbl << QString() << "abc";
    QTest::newRow("integer") << QVariant(42) << int(QMetaType::Int) << QString() << "42";
    QTest::newRow("text as is") << QVariant(QStringLiteral(" 张三 ")) << str << QString()
                                << " 张三 ";
    QTest::newRow("two places") << QVariant(30.0) << dbl << "0.00"
                                << "30.00";
    // Halves round away from zero, so 2.345 becomes 2.35. The row below has one place only: the
    // next digit is a 4, and -2.345 becomes -2.3.
    QTest::newRow("rounded half away") << QVariant(2.345) << dbl << "0.00"
                                       << "2.35";
    QTest::newRow("negative rounded") << QVariant(-2.345) << dbl << "0.0"
                                      << "-2.3";
    QTest::newRow("grouped") << QVariant(QStringLiteral("1234567.5")) << dbl << "#,##0.00"
                             << "1,234,567.50";
    QTest::newRow("no places") << QVariant(7.5) << dbl << "0"
                               << "8";
    // A date pattern applies to text fields too, when their text reads as a date and time; the
    // time is dropped here.
    QTest::newRow("date text") << QVariant(QStringLiteral("2024-03-02 10:05:09")) << str
                               << "yyyy-MM-dd"
                               << "2024-03-02";
    QTest::newRow("other text with a date pattern")
        << QVariant(QStringLiteral("明天")) << str << "yyyy-MM-dd"
        << "明天";
}

void TestProjectGrid::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(QString, text);
    // A static function, so the rules can be checked without a dataset or grid.
    QCOMPARE(DataSetModel::formatValue(value, type, format), text);
}

void TestProjectGrid::decimalsShowAlikeOnEveryBackend()
{
    addGoods(30, 4, QStringLiteral("张三/138"));
    addGoods(12.5, QVariant(), QStringLiteral("李四"));
    // Covers the empty cases: no charge here, and no count in the row above.
    addGoods(QVariant(), 1, QString());
    DataSet ds;
    ds.open(QStringLiteral("select NumID, ServiceCharge, GoodsCount, ConsigneeInfo from GoodsInfo "
                           "order by NumID"));
    DataSetModel model;
    // The same field a second time, now with a format of its own: 30 reads 30.0 in the plain
    // column and 30.00 in this one.
    GridColumn fixed{QStringLiteral("ServiceCharge"), QStringLiteral("提送费")};
    fixed.displayFormat = QStringLiteral("0.00");
    model.setColumns({{QStringLiteral("ServiceCharge"), QStringLiteral("提送费")},
                      {QStringLiteral("GoodsCount"), QStringLiteral("件数")},
                      {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息")},
                      fixed});
    model.setDataSet(&ds);
    const QStringList charges{model.displayText(0, 0), model.displayText(1, 0),
                              model.displayText(2, 0)};
    // Money reads with its one place whatever the backend hands back.
    QCOMPARE(charges, (QStringList{"30.0", "12.5", ""}));
    QCOMPARE(model.displayText(0, 3), QStringLiteral("30.00"));
    // An unknown count stays blank rather than reading 0.
    QCOMPARE(model.displayText(1, 1), QString());
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("张三/138"));
    // Numbers stand right, texts left.
    auto align = [&](int c) {
        return model.data(model.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    // Only the horizontal part is compared, as the mask in the helper removes the vertical flags.
    QCOMPARE(align(0), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(align(1), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(align(2), Qt::Alignment(Qt::AlignLeft));
}

void TestProjectGrid::selectionFollowsTheDataSetBothWays()
{
    auto ds = memoryList(8);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    grid.show();
    QCOMPARE(grid.currentIndex().row(), 0);
    // First direction: the dataset moves and the grid follows with its current index, its
    // selection and the ▶ in the row header.
    ds->moveTo(5);
    QCOMPARE(grid.currentIndex().row(), 5);
    QVERIFY(grid.selectionModel()->isRowSelected(5, QModelIndex()));
    QCOMPARE(grid.model()->headerData(5, Qt::Vertical).toString(), QStringLiteral("▶"));
    QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toString(), QString());

    // A click in the grid moves the dataset.
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));
    // Second direction: the click sets the dataset's row and the grid's column at once.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(ds->currentRow(), 2);
    QCOMPARE(grid.currentColumn(), 1);
    QCOMPARE(grid.selectedField(), kName);

    // After a sort the same record is current, at its new place.
    const int id = ds->value(kId).toInt();
    // Row 2 holds id 3, named 名000006. Ascending by name puts it at row 5, and the grid has to
    // follow it there with column 1 still current.
    QVERIFY(ds->sort(kName, Qt::AscendingOrder));
    QCOMPARE(ds->value(kId).toInt(), id);
    QCOMPARE(grid.currentIndex().row(), ds->currentRow());
    QCOMPARE(grid.currentColumn(), 1);
    QVERIFY(grid.selectionModel()->isRowSelected(ds->currentRow(), QModelIndex()));
}

void TestProjectGrid::refusedMoveKeepsTheSelection()
{
    const int a = addGoods(1, 1, QStringLiteral("甲"));
    addGoods(2, 2, QStringLiteral("乙"));
    DataSet ds(QStringLiteral("goods"));
    ds.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    ds.open(QStringLiteral("select * from GoodsInfo order by NumID"));
    ProjectGrid grid;
    grid.setColumns({{QStringLiteral("NumID"), QStringLiteral("编号")},
                     {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人信息")}});
    grid.setDataSet(&ds);
    grid.show();
    // Starts an edit on row 0, so leaving that row will first have to post it.
    ds.setValue(QStringLiteral("ConsigneeInfo"), QStringLiteral("改"));
    // Another desk deletes the edited row: the pending edit cannot be posted.
    Fixtures::pastRules(Database::main(), QStringLiteral("delete from GoodsInfo where NumID = ?"), {a});
    // Choosing row 1 asks the dataset to move, which tries to post the edit. The post fails, so
    // the user sees one error, row 0 stays current on both sides and the typed text is still
    // pending.
    grid.setCurrentIndex(grid.model()->index(1, 0));
    QCOMPARE(m_dialogs->messages().size(), 1);
    QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
    QCOMPARE(ds.currentRow(), 0);
    QCOMPARE(grid.currentIndex().row(), 0);
    QCOMPARE(ds.state(), DataSet::Edit);
}

void TestProjectGrid::titlesWidthsAndAlignment()
{
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    // The grid is never shown in this test, so these are the starting widths, before anything is
    // fitted to the content.
    const QHeaderView *h = grid.horizontalHeader();
    QCOMPARE(grid.gridColumnCount(), 4);
    QCOMPARE(grid.columnTitle(1), QStringLiteral("名称"));
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    QCOMPARE(
        grid.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
        Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(h->sectionSize(0), 30);
    QCOMPARE(h->sectionSize(1), 80);
    QCOMPARE(h->sectionSize(3), 64); // no width given
    // Fields are found whatever their case; an unknown one gives -1.
    QCOMPARE(grid.columnOfField(QStringLiteral("amount")), 2);
    QCOMPARE(grid.columnOfField(QStringLiteral("Nope")), -1);
    // Narrow widths are kept as given, not raised to a style minimum.
    grid.setColumns({{kId, QStringLiteral("编号"), 10}});
    QCOMPARE(grid.horizontalHeader()->sectionSize(0), 10);
    // Read-only, whole rows, one fixed row height.
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void TestProjectGrid::titleClickCallsTheSortHandler()
{
    auto ds = memoryList(3);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    grid.resize(400, 200);
    grid.show();
    QList<int> clicked;
    grid.setSortHandler([&](int column) { clicked << column; });
    QHeaderView *h = grid.horizontalHeader();
    // The middle of the third title, in the coordinates of the header's viewport.
    const QPoint at(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    // The handler receives the column index, once for the one click.
    QCOMPARE(clicked, QList<int>{2});
    // The grid itself never sorts: the rows stay as they are.
    QCOMPARE(ds->value(0, ds->fieldIndex(kId)).toInt(), 1);
    // Sort arrows are written into the title text, so Qt's own indicator stays off.
    QVERIFY(!h->isSortIndicatorShown());
}

void TestProjectGrid::sortByColumn_data()
{
    // lastSorted is the field of the previous sort: the same field again means descending,
    // anything else ascending.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("lastSorted");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("firstId");

    // Names run backwards to the ids, so a sort by name turns the list round.
    QTest::newRow("new field: ascending") << 1 << QString() << QStringLiteral("▲名称") << 5;
    QTest::newRow("another field last: ascending") << 1 << kId << QStringLiteral("▲名称") << 5;
    QTest::newRow("same field again: descending") << 1 << kName << QStringLiteral("▼名称") << 1;
    // Double exists only as a calculated value, so the rows stay in place with id 1 first, while
    // the title still gets its arrow.
    QTest::newRow("calculated field: order kept, arrow shown")
        << 3 << QString() << QStringLiteral("▲两倍") << 1;
    QTest::newRow("calculated field twice") << 3 << kDouble << QStringLiteral("▼两倍") << 1;
}

void TestProjectGrid::sortByColumn()
{
    QFETCH(int, column);
    QFETCH(QString, lastSorted);
    QFETCH(QString, title);
    QFETCH(int, firstId);
    auto ds = memoryList(5);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    // Sorting another column has to remove this arrow and the title colour with it.
    grid.setColumnTitle(0, QStringLiteral("▼编号")); // an arrow of an earlier sort
    grid.setTitleColour(0, Qt::red);
    // A copy, to prove that SortByColumn leaves the variable as it was: remembering the field is
    // up to the caller.
    const QString before = lastSorted;
    SortByColumn(&grid, column, ds.get(), lastSorted);
    QCOMPARE(lastSorted, before); // the caller keeps it
    QCOMPARE(grid.columnTitle(column), title);
    QCOMPARE(grid.columnTitle(0), QStringLiteral("编号"));
    QVERIFY(!grid.titleColour(0).isValid());
    // Column 0 is the id, so the first cell tells which way the rows ended up: 5 for ascending
    // names, 1 for descending.
    QCOMPARE(grid.dataModel()->displayText(0, 0), QString::number(firstId));
    QCOMPARE(grid.exportColumns().at(column).title, title);
}

void TestProjectGrid::clearSortArrows()
{
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setColumnTitle(0, QStringLiteral("▲编号"));
    grid.setColumnTitle(2, QStringLiteral("▼金额"));
    // Two coloured titles: this one also has a leading arrow and loses both, while the next keeps
    // its colour because its arrow stands at the end.
    grid.setTitleColour(2, Qt::yellow);
    grid.setColumnTitle(3, QStringLiteral("两倍▲")); // an arrow elsewhere is part of the caption
    grid.setTitleColour(3, Qt::green);
    ClearSortArrows(&grid);
    QCOMPARE(grid.columnTitle(0), QStringLiteral("编号"));
    QCOMPARE(grid.columnTitle(1), QStringLiteral("名称"));
    QCOMPARE(grid.columnTitle(2), QStringLiteral("金额"));
    QCOMPARE(grid.columnTitle(3), QStringLiteral("两倍▲"));
    QVERIFY(!grid.titleColour(2).isValid());
    QCOMPARE(grid.titleColour(3), QColor(Qt::green));
    // The header reads its background from the title colour, so that has to be unset as well.
    QVERIFY(!grid.model()->headerData(2, Qt::Horizontal, Qt::BackgroundRole).isValid());
    // A null grid has to be accepted.
    ClearSortArrows(nullptr);
}

void TestProjectGrid::titleSortMemory()
{
    auto ds = memoryList(5);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    // Leaves row 0 with an unposted name, which puts the dataset in the Edit state.
    ds->setValue(kName, QStringLiteral("未保存"));
    // A title click drops a pending edit first.
    grid.sortByTitle(1);
    QCOMPARE(ds->state(), DataSet::Browse);
    QCOMPARE(grid.columnTitle(1), QStringLiteral("▲名称"));
    QCOMPARE(grid.lastSortedField(), kName);
    // The count alternates with the direction: 1 after an ascending sort, back to 0 after a
    // descending one.
    QCOMPARE(grid.sortClickCount(), 1);
    grid.sortByTitle(1);
    QCOMPARE(grid.columnTitle(1), QStringLiteral("▼名称"));
    QCOMPARE(grid.dataModel()->displayText(0, 0), QStringLiteral("1"));
    QCOMPARE(grid.sortClickCount(), 0);
    // A third click begins again with ascending.
    grid.sortByTitle(1);
    QCOMPARE(grid.columnTitle(1), QStringLiteral("▲名称"));
    // Forgets the field as well as the arrow, so a later click would count as the first.
    grid.clearSort();
    QCOMPARE(grid.columnTitle(1), QStringLiteral("名称"));
    QCOMPARE(grid.lastSortedField(), QString());
    QCOMPARE(grid.sortClickCount(), 0);
    // Out of range or a closed dataset: nothing changes.
    grid.sortByTitle(9);
    // With the dataset closed there is nothing to sort, and the click must not leave an arrow or a
    // count behind.
    ds->close();
    grid.sortByTitle(1);
    QCOMPARE(grid.columnTitle(1), QStringLiteral("名称"));
    QCOMPARE(grid.sortClickCount(), 0);
}

void TestProjectGrid::reloadTakesTheArrowAway_data()
{
    // Reloading the rows loses the sorted order, so the arrow must go. Walking over them or
    // posting an edit leaves the order alone, and the arrow stays.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("arrowKept");
    QTest::newRow("refresh") << "refresh" << false;
    QTest::newRow("open with a new statement") << "open" << false;
    QTest::newRow("refresh while the controls are frozen") << "frozen refresh" << false;
    QTest::newRow("a walk over the rows (export)") << "walk" << true;
    QTest::newRow("an edit posted") << "post" << true;
}

void TestProjectGrid::reloadTakesTheArrowAway()
{
    QFETCH(QString, action);
    QFETCH(bool, arrowKept);
    // Charges 30, 12.5 and 20 in id order, so an ascending sort visibly brings 12.5 to the top.
    addGoods(30, 1, QStringLiteral("甲"));
    addGoods(12.5, 2, QStringLiteral("乙"));
    addGoods(20, 3, QStringLiteral("丙"));
    const QString sql = QStringLiteral("select * from GoodsInfo order by NumID");
    DataSet ds(QStringLiteral("goods"));
    ds.setBaseTable(QStringLiteral("GoodsInfo"), QStringLiteral("NumID"));
    ds.open(sql);
    ProjectGrid grid;
    grid.setColumns({{QStringLiteral("NumID"), QStringLiteral("编号")},
                     {QStringLiteral("ServiceCharge"), QStringLiteral("提送费")}});
    grid.setDataSet(&ds);
    grid.sortByTitle(1);
    QCOMPARE(grid.columnTitle(1), QStringLiteral("▲提送费"));
    QCOMPARE(grid.dataModel()->displayText(0, 1), QStringLiteral("12.5"));

    // Each branch performs one action on a grid already sorted by charge; the checks after the
    // branches are shared.
    if (action == "refresh") {
        ds.refresh();
    } else if (action == "open") {
        ds.open(sql + QStringLiteral(" desc"));
    } else if (action == "frozen refresh") {
        // While frozen the grid does not hear of the refresh, so the arrow survives until
        // enableControls.
        ds.disableControls();
        ds.refresh();
        QCOMPARE(grid.columnTitle(1), QStringLiteral("▲提送费")); // told when released
        ds.enableControls();
    } else if (action == "walk") {
        // The same freeze without a reload: releasing the controls alone must not clear the arrow.
        ds.disableControls();
        for (ds.first(); !ds.eof(); ds.next()) {
        }
        ds.enableControls();
    } else if (action == "post") {
        ds.setValue(QStringLiteral("Signatory"), QStringLiteral("李四"));
        ds.post();
    }
    QCOMPARE(grid.columnTitle(1), arrowKept ? QStringLiteral("▲提送费") : QStringLiteral("提送费"));
    // Exported titles are the ones on the screen, arrow included.
    QCOMPARE(grid.exportColumns().at(1).title, grid.columnTitle(1));
    // With the arrow the memory goes too: the next click starts again ascending.
    grid.sortByTitle(1);
    QCOMPARE(grid.columnTitle(1),
             arrowKept ? QStringLiteral("▼提送费") : QStringLiteral("▲提送费"));
}

void TestProjectGrid::longTextHasACeilingAndShowsWholeInTheTooltip()
{
    auto ds = memoryList(3);
    // Far wider than any column may become, so the ceiling applies.
    const QString consignee = QString(300, QChar(0x6536)); // a 300-character consignee
    ds->first();
    ds->edit();
    ds->setValue(kName, consignee);
    ds->post();
    ProjectGrid grid;
    grid.setColumns({{kId, QStringLiteral("编号"), 10}, {kName, QStringLiteral("收货人信息"), 10}});
    grid.setDataSet(ds.get());
    grid.resize(1200, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *h = grid.horizontalHeader();
    // The fitted width stops at 320 pixels, but the column is still wide enough for its title.
    QVERIFY2(h->sectionSize(1) <= 320, qPrintable(QString::number(h->sectionSize(1))));
    QVERIFY(h->sectionSize(1) > QFontMetrics(h->font()).horizontalAdvance(QStringLiteral("收货人信息")));

    // The cut text is whole in the tooltip; a short one needs none.
    const auto tipAt = [&](int row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, 1));
        // The tooltip event is sent directly, so the test does not depend on a resting mouse or
        // the hover delay.
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QVERIFY(tipAt(0).contains(consignee));
    QToolTip::hideText();
    // hideText takes effect after a short delay; without the wait the next check would still see
    // the first tooltip.
    QTRY_VERIFY(!QToolTip::isVisible());
    // Row 1 has a short name that fits its column.
    QVERIFY(tipAt(1).isEmpty());
}

void TestProjectGrid::columnsFitTitlesAndValues()
{
    auto ds = memoryList(500);
    ProjectGrid grid;
    // Starting widths far too narrow, except the name's, which is wide.
    grid.setColumns({{kId, QStringLiteral("编号"), 10},
                     {kName, QStringLiteral("名称"), 300},
                     {kAmount, QStringLiteral("一个很长的列标题"), 10}});
    grid.setDataSet(ds.get());
    QHeaderView *h = grid.horizontalHeader();
    QCOMPARE(h->sectionSize(0), 10); // nothing is measured before the first show
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    const QFontMetrics cells(grid.font());
    const QFontMetrics titles(h->font());
    for (int c = 0; c < 3; ++c) {
        // Measured with an arrow added, so a later sort does not cut off the title.
        QVERIFY2(h->sectionSize(c) >
                     titles.horizontalAdvance(withSortArrow(grid.columnTitle(c), true)),
                 qPrintable(grid.columnTitle(c)));
        // The first row, one near the top and the very last, so that values far down count too.
        for (int r : {0, 9, 499})
            QVERIFY(h->sectionSize(c) >
                    cells.horizontalAdvance(grid.dataModel()->displayText(r, c)));
    }
    QCOMPARE(h->sectionSize(1), 300); // a starting width is a minimum
    // A load of wider values widens a column, unless the user has sized it.
    h->resizeSection(0, 12); // as the user's drag does
    const int amountBefore = h->sectionSize(2);
    // The whole list is replaced while frozen, so the grid sees a single load when the controls
    // are released.
    ds->disableControls();
    ds->createInMemory(
        {{kId, QMetaType::Int}, {kName, QMetaType::QString}, {kAmount, QMetaType::Double}});
    ds->append();
    ds->setValue(kId, 123456789);
    ds->setValue(kAmount, 12345678901234.5);
    ds->post();
    ds->enableControls();
    // The id column stays at 12 although 123456789 needs more, while the untouched amount column
    // grows.
    QCOMPARE(h->sectionSize(0), 12);
    QVERIFY(h->sectionSize(2) > amountBefore);
    QVERIFY(h->sectionSize(2) > cells.horizontalAdvance(grid.dataModel()->displayText(0, 2)));
}

// A window opens its statement after its grid shows (a search, a
// statistic): the first rows already size the columns, not only the titles.
void TestProjectGrid::columnsFitAStatementOpenedWhileShown()
{
    const QString consignee = QStringLiteral("张三丰有限公司收货部/13800138000/广州市天河区");
    Fixtures::pastRules(Database::main(),
              QStringLiteral("insert into GoodsInfo (Addr, ConsigneeInfo) values ('广州', ?)"),
              {consignee});
    DataSet ds(QStringLiteral("goods"));
    ProjectGrid grid;
    grid.setColumns({{QStringLiteral("NumID"), QStringLiteral("编号"), 10},
                     {QStringLiteral("ConsigneeInfo"), QStringLiteral("收货人"), 10}});
    // The dataset is attached before it is opened, so the first show has only titles to measure.
    grid.setDataSet(&ds);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Kept only for the failure message.
    const int before = grid.horizontalHeader()->sectionSize(1);

    ds.open(QStringLiteral("select NumID, ConsigneeInfo from GoodsInfo"));
    const QFontMetrics cells(grid.font());
    QVERIFY2(grid.horizontalHeader()->sectionSize(1) > cells.horizontalAdvance(consignee),
             qPrintable(QString::number(before)));
}

void TestProjectGrid::sampleRows_data()
{
    // Up to a point every row is measured; a long list is represented by 300 rows, which keeps the
    // cost of fitting columns bounded.
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("a few: every row") << 7 << 7;
    QTest::newRow("two hundred: every row") << 200 << 200;
    // Fewer rows than the sample size, so none is left out.
    QTest::newRow("a little more: every row") << 250 << 250;
    QTest::newRow("a hundred thousand: a sample") << 100000 << 300;
}

void TestProjectGrid::sampleRows()
{
    QFETCH(int, rowCount);
    QFETCH(int, expected);
    const QList<int> rows = ProjectGrid::sampleRows(rowCount);
    QCOMPARE(rows.size(), expected);
    // Each index must lie within the list and be greater than the one before, which also rules out
    // duplicates.
    for (int i = 0; i < rows.size(); ++i) {
        QVERIFY(rows.at(i) >= 0 && rows.at(i) < rowCount);
        if (i > 0)
            QVERIFY(rows.at(i) > rows.at(i - 1));
    }
    // The last loaded row is always among them.
    if (rowCount > 0)
        QCOMPARE(rows.last(), rowCount - 1);
}

void TestProjectGrid::userLayoutKeptForNextSession()
{
    // A layout file left by an earlier run would change the widths of the first session.
    QFile::remove(ProjectGrid::layoutFile());
    auto ds = memoryList(3);
    // One session is one window: built, shown, handed to the callback and destroyed on return. The
    // dataset is shared, so both sessions fit the same values.
    auto session = [&](const std::function<void(QWidget &, ProjectGrid &)> &act) {
        QWidget window;
        window.setObjectName(QStringLiteral("TWindow"));
        auto *grid = new ProjectGrid(&window);
        // Both object names are set before the window is shown, because the layout key is made
        // from them.
        grid->setObjectName(QStringLiteral("grid"));
        grid->setColumns(memoryColumns());
        grid->setDataSet(ds.get());
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        act(window, *grid);
    };
    // Carries the fitted width from the first session to the second for comparison.
    int fittedAmount = 0;
    session([&](QWidget &, ProjectGrid &grid) {
        QCOMPARE(grid.layoutKey(), QStringLiteral("TWindow/grid"));
        QHeaderView *h = grid.horizontalHeader();
        fittedAmount = h->sectionSize(2);
        h->resizeSection(1, 157); // the user widens the name
        // Moves the visual place only; the column keeps its logical index 3, which the next
        // session checks.
        h->moveSection(3, 0);     // and drags the doubled amount to the front
    });
    QVERIFY(QFile::exists(ProjectGrid::layoutFile())); // written when the grid goes
    session([&](QWidget &, ProjectGrid &grid) {
        QHeaderView *h = grid.horizontalHeader();
        QCOMPARE(h->sectionSize(1), 157);
        QCOMPARE(h->sectionSize(2), fittedAmount); // not sized by the user: fitted as before
        QCOMPARE(h->logicalIndex(0), 3);
        // The restored order reaches the export as well: the moved column comes first, then the
        // id.
        QCOMPARE(grid.exportColumns().at(0).fieldName, kDouble);
        QCOMPARE(grid.exportColumns().at(1).fieldName, kId);
    });
    // Another grid, or a grid without a name, does not take that layout.
    ProjectGrid unnamed;
    // Without an object name the key is empty, so no stored layout applies and the columns keep
    // their given order.
    unnamed.setColumns(memoryColumns());
    unnamed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&unnamed));
    QCOMPARE(unnamed.layoutKey(), QString());
    QVERIFY(unnamed.horizontalHeader()->sectionSize(1) != 157);
    QCOMPARE(unnamed.horizontalHeader()->logicalIndex(0), 0);
}

void TestProjectGrid::currentRowColoursWinOverSelection()
{
    auto ds = memoryList(5);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    // Two colours easy to tell apart in a pixel: one for ordinary rows, one that the row function
    // gives to the current row.
    const QColor base(0xDB, 0xE4, 0xF2);
    const QColor state(0xF0, 0xC2, 0x7D);
    grid.setGridColour(base);
    grid.resize(400, 250);
    grid.show();
    ds->moveTo(2);
    QCoreApplication::processEvents();
    // Without a row function the selected row is highlighted, others in the grid colour.
    QVERIFY(pixelOfRow(grid, 2, 1) != state);
    QCOMPARE(pixelOfRow(grid, 1, 1), base);

    // The function asks for the current row each time it is called, so the colour moves with the
    // dataset. Default RowColours leave a row in the grid colour.
    grid.setRowColourFunction([&](int row) {
        return row == ds->currentRow() ? ProjectGrid::RowColours{state, QColor(0x26, 0x0B, 0x26)}
                                       : ProjectGrid::RowColours{};
    });
    QCOMPARE(pixelOfRow(grid, 2, 1), state);
    QCOMPARE(pixelOfRow(grid, 1, 1), base);
    // Both rows have to change: the new one takes the colour and the old one gives it up.
    ds->moveTo(4);
    QCOMPARE(pixelOfRow(grid, 4, 1), state);
    QCOMPARE(pixelOfRow(grid, 2, 1), base);
}

void TestProjectGrid::hintsComeFromTheCallback()
{
    auto ds = memoryList(3);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // No hint function has been set yet, so the hint is empty.
    QCOMPARE(grid.hintAt(0, 0), QString());
    QList<QPoint> asked;
    grid.setHintFunction([&](int row, int column) {
        // Stored as x = column and y = row, so row 1, column 2 is compared below as QPoint(2, 1).
        asked << QPoint(column, row);
        return QStringLiteral("提示%1/%2").arg(row).arg(column);
    });
    const QRect cell = grid.visualRect(grid.model()->index(1, 2));
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid.viewport(), &help);
    QCOMPARE(asked.last(), QPoint(2, 1));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("提示1/2"));
    // Below the last row the hint is asked for no cell.
    const QPoint below(5, grid.viewport()->height() - 3);
    // The point lies in the empty area under three rows, where the callback receives -1 for both
    // row and column.
    QHelpEvent off(QEvent::ToolTip, below, grid.viewport()->mapToGlobal(below));
    QApplication::sendEvent(grid.viewport(), &off);
    QCOMPARE(asked.last(), QPoint(-1, -1));
}

void TestProjectGrid::footerCountsAndSums()
{
    auto ds = memoryList(0);
    // Binary doubles do not add up exactly here, which makes these amounts a test of decimal
    // summing.
    for (double amount : {0.1, 0.2, 12.5}) {
        ds->append();
        ds->setValue(kAmount, amount);
        ds->post();
    }
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.setDataSet(ds.get());
    grid.resize(400, 300);
    grid.show();
    // Taken without the footer, to measure later how much room it takes and gives back.
    const int viewportHeight = grid.viewport()->height();
    GridFooter *footer = grid.footer();
    footer->setCell(0, GridFooter::Kind::Count);
    footer->setCell(1, GridFooter::Kind::Text, QStringLiteral("合计"));
    footer->setCell(2, GridFooter::Kind::Sum);
    grid.setFooterVisible(true);
    QVERIFY(footer->isVisible());
    QCOMPARE(footer->text(0), QStringLiteral("3"));
    QCOMPARE(footer->text(1), QStringLiteral("合计"));
    QCOMPARE(footer->text(2), QStringLiteral("12.8")); // exact: no 12.799999
    // A cell that was never set stays blank.
    QCOMPARE(footer->text(3), QString());
    // It takes its place below the cells, inside the grid.
    QCOMPARE(grid.viewport()->height(), viewportHeight - footer->height());
    // QRect::bottom() is the last row of pixels inside the rectangle, so the footer begins one
    // below it.
    QCOMPARE(footer->geometry().top(), grid.viewport()->geometry().bottom() + 1);
    QVERIFY(grid.rect().contains(footer->geometry()));

    // 12.8 + 0.2 gives 13, written without a decimal place in this column.
    ds->append();
    ds->setValue(kAmount, 0.2);
    ds->post();
    QCOMPARE(footer->text(0), QStringLiteral("4"));
    QCOMPARE(footer->text(2), QStringLiteral("13"));
    ds->moveTo(0);
    // The first amount goes from 0.1 to 1.0, so the sum rises by 0.9 from 13 to 13.9 before
    // anything is posted.
    ds->setValue(kAmount, 1.0);
    QCOMPARE(footer->text(2), QStringLiteral("13.9")); // pending edits count, as shown

    grid.setFooterVisible(false);
    QVERIFY(!footer->isVisible());
    QCOMPARE(grid.viewport()->height(), viewportHeight);
}

// One amount, one text: a money column shows the places the money is kept
// with, in its cells and under them, as the totals lines and sheets write it,
// whatever form the value comes in and whether the window named a format.
void TestProjectGrid::moneyReadsAlikeInCellsFootersAndTotals()
{
    DataSet ds;
    // One money field arrives as text and the other as a double, yet both must read the same way.
    ds.createInMemory({{QStringLiteral("GetMoneyTotal"), QMetaType::QString},
                       {QStringLiteral("ArriveFreight"), QMetaType::Double},
                       {QStringLiteral("GoodsCount"), QMetaType::Int}});
    const QList<QList<QVariant>> rows = {{QStringLiteral("561"), 560.7, 3},
                                         {QStringLiteral("0.3"), 0.1, 1},
                                         {QStringLiteral("-20.05"), QVariant(), 2}};
    for (const QList<QVariant> &r : rows) {
        ds.append();
        ds.setValue(QStringLiteral("GetMoneyTotal"), r.at(0));
        ds.setValue(QStringLiteral("ArriveFreight"), r.at(1));
        ds.setValue(QStringLiteral("GoodsCount"), r.at(2));
        ds.post();
    }
    ProjectGrid grid;
    grid.setColumns({{QStringLiteral("GetMoneyTotal"), QStringLiteral("收银合计")},
                     {QStringLiteral("ArriveFreight"), QStringLiteral("到付运费")},
                     {QStringLiteral("GoodsCount"), QStringLiteral("件数")}});
    grid.setDataSet(&ds);
    for (int c = 0; c < 3; ++c)
        grid.footer()->setCell(c, GridFooter::Kind::Sum);
    grid.setFooterVisible(true);
    const DataSetModel &model = *grid.dataModel();
    // One place throughout: 561 gains a zero, and -20.05 rounds away from zero to -20.1.
    QCOMPARE((QStringList{model.displayText(0, 0), model.displayText(1, 0),
                          model.displayText(2, 0)}),
             (QStringList{"561.0", "0.3", "-20.1"}));
    QCOMPARE((QStringList{model.displayText(0, 1), model.displayText(1, 1),
                          model.displayText(2, 1)}),
             (QStringList{"560.7", "0.1", ""}));
    QCOMPARE(model.displayText(0, 2), QStringLiteral("3")); // counts stay whole
    // The exact sum is 541.25 and is rounded only at the end. Adding the rounded cells, 561.0 +
    // 0.3 - 20.1, would give 541.2 instead.
    QCOMPARE(grid.footer()->text(0), QStringLiteral("541.3")); // 561 + 0.3 - 20.05, exact
    // 560.7 + 0.1; the null in the third row adds nothing.
    QCOMPARE(grid.footer()->text(1), QStringLiteral("560.8"));
    QCOMPARE(grid.footer()->text(2), QStringLiteral("6"));
    // The totals lines and sheets write the same amounts the same way.
    QCOMPARE(MoneyFormat::text(Decimal::fromText(QStringLiteral("541.25"))), QStringLiteral("541.3"));
    QCOMPARE(MoneyFormat::text(QVariant(561)), QStringLiteral("561.0"));
    QCOMPARE(MoneyFormat::text(QVariant()), QString());
    QCOMPARE(MoneyFormat::text(0.1 + 0.2), QStringLiteral("0.3"));
    // One part for each payment kind with its count and amount, then the total over all of them.
    QCOMPARE(MoneyDesk::totalsText({{QStringLiteral("现金"), 2, Decimal::fromText(QStringLiteral("561"))}}),
             QStringLiteral("现金 2票 561.0    合计 2票 561.0"));
}

void TestProjectGrid::twoLevelTitles()
{
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    QVERIFY(!grid.hasTwoLevelTitles());
    // The height of a single title line, the measure for the doubled height below.
    const int single = grid.horizontalHeader()->sizeHint().height();
    QList<GridColumn> columns = memoryColumns();
    // Only the two middle columns share a group, yet the header grows for the whole grid.
    columns[1].group = QStringLiteral("费用");
    columns[2].group = QStringLiteral("费用");
    grid.setColumns(columns);
    QVERIFY(grid.hasTwoLevelTitles());
    QCOMPARE(grid.horizontalHeader()->sizeHint().height(), single * 2);
    QCOMPARE(grid.model()->headerData(2, Qt::Horizontal, DataSetModel::GroupRole).toString(),
             QStringLiteral("费用"));
    grid.resize(400, 200);
    grid.show();
    // Grabbing forces the header with its groups to be painted.
    QVERIFY(!grid.grab().isNull()); // paints without trouble
}

void TestProjectGrid::exportColumnsInGridOrder()
{
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    // The move changes the visual order only, so index 1 in the next call still means the name
    // column.
    grid.horizontalHeader()->moveSection(2, 0);
    grid.setColumnTitle(1, QStringLiteral("▲名称"));
    const QList<ExportColumn> columns = grid.exportColumns();
    QStringList fields;
    QStringList titles;
    for (const ExportColumn &c : columns) {
        fields << c.fieldName;
        titles << c.title;
    }
    // Amount moved to the front and the others kept their order; the export follows the screen,
    // not the column list.
    QCOMPARE(fields, (QStringList{kAmount, kId, kName, kDouble}));
    QCOMPARE(titles, (QStringList{"金额", "编号", "▲名称", "两倍"}));
}

void TestProjectGrid::hundredThousandRows()
{
    const int rows = 100000;
    auto ds = memoryList(rows);
    ProjectGrid grid;
    grid.setColumns(memoryColumns());
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Attached while the grid is already visible, so the full load has to pass through a live
    // view.
    grid.setDataSet(ds.get());
    ds->last();
    QCOMPARE(grid.currentIndex().row(), rows - 1);
    grid.viewport()->repaint();
    for (int i = 0; i < 50; ++i) {
        // Fifty stops, 2000 apart, from 0 to 98000, each painted at once so that rows all along
        // the list are really read.
        grid.verticalScrollBar()->setValue(i * (rows / 50));
        grid.viewport()->repaint();
    }
    ds->first();
    grid.viewport()->repaint();
    QCOMPARE(grid.model()->rowCount(), rows);

    // The last rows on the screen are read from the dataset itself.
    ds->last();
    const QModelIndex last = grid.model()->index(rows - 1, 0);
    QVERIFY(grid.viewport()->rect().intersects(grid.visualRect(last)));
    // Ids start at 1, so the last row shows the row count itself.
    QCOMPARE(grid.model()->data(last).toString(), QString::number(rows));
    // Nothing is copied: a change the model is not even told about shows at once.
    ds->blockSignals(true);
    // With signals blocked, neither the model nor the grid hears of this edit. The new name can
    // only appear if the cell is read from the dataset at the moment of asking.
    ds->setValue(kName, QStringLiteral("不通知"));
    ds->blockSignals(false);
    QCOMPARE(grid.model()->data(grid.model()->index(rows - 1, 1)).toString(),
             QStringLiteral("不通知"));
    // Drops the unposted edit before the grid and dataset are destroyed.
    ds->cancel();
}

QTEST_MAIN(TestProjectGrid)
#include "tst_projectgrid_db.moc"
