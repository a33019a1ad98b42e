/*
 * Imports manifest files through the import window and checks the preview, the rows written to
 * GoodsInfo and the rows left out. A test writes a file into a temporary folder, opens the import
 * window from the entry window, and uses load to choose agent and file and to preview, then
 * importConfirmed to answer the question and save. Paths and answers are queued in f->dialogs()
 * before the click that asks for them. The preview gives each row a status, and the import takes
 * the good ones in a single all-or-nothing save. Remembered column mappings live in a file of
 * their own, which init removes.
 */
#include "Database.h"
#include "Decimal.h"
#include "Fixtures.h"
#include "ManifestImport.h"
#include "NumberText.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "TFaxInPut.h"
#include "TManifestImport.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;
using ManifestImport::Field;
using ManifestImport::Status;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

int count(const QString &sql, const QVariantList &params = {})
{
    return Sql::scalar(db(), sql, params).toInt();
}

// The order matters: rows in the tests are written as eight cells in this order, and goodFile
// expects the mapped fields in the same sequence. Tests also split or replace at the commas, so no
// heading may contain one.
const QString kHeadings = QStringLiteral("主单号,子单号,预计去向,件数,重量,收货人信息,预付费率,备注");

// Builds the reason as a row states it: field, full-width colon, message. Where a row has two
// problems the tests join two of these with a full-width semicolon.
QString problemText(const QString &field, const QString &message)
{
    return field + QStringLiteral("：") + message;
}

} // namespace

// Importing an agent's manifest at waybill entry: every row as entry would
// save it, the rows entry refuses and the duplicates left out, the good
// rows saved in one piece or not at all.
class TestManifestImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void goodFile_data();
    void goodFile();
    void badRows_data();
    void badRows();
    void duplicatesInDatabaseAndFile();
    void anotherDeskSavesTheRowMeanwhile();
    void cancelWritesNothing();
    void databaseRefusalWritesNothing();
    void refusedFiles_data();
    void refusedFiles();
    void mappingRememberedPerAgent();
    void leftOutRowsExportedFixedAndImportedAgain();

private:
    TManifestImport *openImport();
    QString write(const QString &name, const QByteArray &bytes);
    bool load(TManifestImport *w, const QString &path, const QString &agent = QStringLiteral("顺丰"));
    bool importConfirmed(TManifestImport *w);

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestManifestImport::init()
{
    QUAVIK_WINDOW_FIXTURE(f);
    // A new folder per test and per data row, so a file name such as good.csv can be used again
    // without meeting an old file.
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test remembers mappings afresh.
    QFile::remove(ManifestImport::mappingFile());
    // Chosen so that the fees differ in kind: weight 30 at 0.5 gives 15, above the minimum of 10,
    // and weight 12.5 at 4.4 gives exactly 55 with no minimum in play.
    Sql::exec(db(), QStringLiteral("insert into DeliverMode (DeliverName, Percentage, LowestPrice, "
                                   "OrderID, Addr) values ('市区', 0.5, 10, 1, '北京'), "
                                   "('郊区', 4.4, 0, 2, '北京')"));
    Sql::exec(db(), QStringLiteral("insert into ConsignInfo (Company, smstel, Principal, Addr) "
                                   "values ('顺丰', '13900000000', '李四', '北京')"));
}

void TestManifestImport::cleanup()
{
    // The fixture goes first, the folder with the files its windows opened after it.
    f.reset();
    m_dir.reset();
}

// Goes the clerk's way, through the button of the entry window, and finds the import window as its
// child by object name. Returns null if either window is missing. A closed import window that
// still awaits deletion could be found as well, which is why tests that open a second one delete
// the first explicitly.
TManifestImport *TestManifestImport::openImport()
{
    TFaxInPut *entry = openFaxInPut(&f->host());
    if (!entry)
        return nullptr;
    entry->bsSkinSpbtnImport->click();
    return entry->findChild<TManifestImport *>(QStringLiteral("TManifestImport"));
}

QString TestManifestImport::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // A short write counts as a failure and gives an empty path. On success the QFile is closed as
    // the function returns, so the bytes are on disk before a caller opens the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Chooses the agent before the file, since remembered mappings belong to an agent. A refused file
// leaves EdtFile without the path, which ends the attempt before the preview is clicked; true
// therefore means that the file was accepted and gave at least one row.
bool TestManifestImport::load(TManifestImport *w, const QString &path, const QString &agent)
{
    w->CbxConsign->setCurrentText(agent);
    f->dialogs().queueOpenPath(path);
    w->bsSkinSpbtnOpen->click();
    if (w->EdtFile->text() != path)
        return false;
    w->bsSkinSpbtnPreview->click();
    return !w->rows().isEmpty();
}

bool TestManifestImport::importConfirmed(TManifestImport *w)
{
    f->dialogs().queueAnswer(Answer::Yes);
    const int before = f->dialogs().messages().size();
    w->bsSkinSpbtnImport->click();
    // Two new messages are expected, the question before the import and the result after it. An
    // import that saves nothing returns false, so tests of a refusal or a cancel click the button
    // themselves.
    return w->summary().imported > 0 && f->dialogs().messages().size() == before + 2;
}

void TestManifestImport::goodFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");

    // The first consignee is quoted and contains both a comma and a line break, neither of which
    // may end the cell or the row. The second row leaves rate and remark empty.
    const QString text = kHeadings + QStringLiteral(
                                         "\r\n"
                                         "999-1000,A1,市区,3,30,\"张三, 西城\n13800000000\",2,第一行\r\n"
                                         "999-1000,A2,郊区,1,12.5,李四,,\r\n");
    QString tabbed = text;
    // Turns each comma into a tab, the one inside the quoted consignee included, which is why that
    // one is put back afterwards.
    tabbed.replace(QLatin1Char(','), QLatin1Char('\t'));
    // The quoted consignee keeps its comma in the tab file.
    tabbed.replace(QStringLiteral("张三\t 西城"), QStringLiteral("张三, 西城"));
    QStringEncoder gbk("GBK");
    // The same two rows in both encodings and with both separators. The second column is the
    // description the window must show, so detection is checked apart from the content.
    QTest::newRow("utf-8, comma") << text.toUtf8() << "文本文件，UTF-8 编码，逗号分隔";
    QTest::newRow("gbk, comma") << QByteArray(gbk.encode(text)) << "文本文件，GBK 编码，逗号分隔";
    QTest::newRow("utf-8, tab") << tabbed.toUtf8() << "文本文件，UTF-8 编码，制表符分隔";
    QTest::newRow("gbk, tab") << QByteArray(gbk.encode(tabbed)) << "文本文件，GBK 编码，制表符分隔";
}

void TestManifestImport::goodFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);

    TManifestImport *w = openImport();
    QVERIFY(w);
    QVERIFY(load(w, write(QStringLiteral("good.csv"), bytes)));
    QCOMPARE(w->LaFileKind->text(), kind + QStringLiteral("，2 行"));
    // Every heading found its field by the entry's words.
    const ManifestImport::Mapping map = w->mapping();
    // In column order. The agent is not among the headings: it comes from the window and applies
    // to the whole file.
    QCOMPARE(map, (ManifestImport::Mapping{Field::Waybill, Field::BillID, Field::Direction,
                                           Field::GoodsCount, Field::GoodsWeight,
                                           Field::ConsigneeInfo, Field::FPercentage,
                                           Field::Remark}));
    QCOMPARE(w->rows().size(), 2);
    QCOMPARE(w->rows().at(0).status, Status::Good);
    QCOMPARE(w->rows().at(1).status, Status::Good);
    QCOMPARE(w->rows().at(0).line, 2);
    QCOMPARE(w->rows().at(1).line, 4);
    QCOMPARE(w->DbgEhPreview->dataSet()->rowCount(), 2);
    QVERIFY(importConfirmed(w));
    QCOMPARE(w->summary().imported, 2);
    QVERIFY(w->summary().leftOut.isEmpty());
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("已导入 2 行，未导入 0 行。"));

    QSqlQuery q = Sql::exec(
        db(), QStringLiteral("select Consign, Addr, Waybill, BillID, Direction, GoodsCount, "
                             "GoodsWeight, SPercentage, ServiceCharge, FPercentage, "
                             "ForeordainFreight, ConsigneeInfo, Remark, ConsignPayFor, "
                             "ConveyanceMode, DeliverRequest, Tel, FlowNote, ArrivedState "
                             "from GoodsInfo order by NumID"));
    // Compares amounts as decimal text, with no tolerance for small differences such as QCOMPARE
    // allows for doubles, and regardless of the type in which the database returns the number.
    auto dec = [&](int c) { return Decimal::fromVariant(q.value(c)).toString(); };
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("顺丰"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("北京"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("999-1000"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("A1"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("市区"));
    QCOMPARE(q.value(5).toInt(), 3);
    QCOMPARE(dec(6), QStringLiteral("30"));
    QCOMPARE(dec(7), QStringLiteral("0.5"));
    QCOMPARE(dec(8), QStringLiteral("15")); // 30 × 0.5, above the minimum of 10
    QCOMPARE(dec(9), QStringLiteral("2"));
    // The prepaid rate 2 times the weight 30.
    QCOMPARE(dec(10), QStringLiteral("60"));
    QCOMPARE(q.value(11).toString(), QStringLiteral("张三, 西城\n13800000000"));
    QCOMPARE(q.value(12).toString(), QStringLiteral("第一行"));
    // The file has no columns for payment, conveyance and delivery, so the row gets the values a
    // fresh entry has.
    QCOMPARE(q.value(13).toString(), QStringLiteral("月结"));
    QCOMPARE(q.value(14).toString(), QStringLiteral("空运"));
    QCOMPARE(q.value(15).toString(), QStringLiteral("一般"));
    // Taken from the agent's record in ConsignInfo, since the file has no telephone.
    QCOMPARE(q.value(16).toString(), QStringLiteral("13900000000"));
    const QString firstLog = q.value(17).toString();
    QVERIFY2(firstLog.startsWith(QStringLiteral("(@)") + f->user().UserName + QLatin1Char(' ')),
             qPrintable(firstLog));
    QVERIFY(firstLog.endsWith(QStringLiteral(" 录入传真")));
    // One log line is made for the whole import and is shared by its rows, time included; the
    // second row is compared with the same text below.
    QCOMPARE(firstLog, w->summary().flowNote);
    QCOMPARE(q.value(18).toString(), QStringLiteral("未到"));
    QVERIFY(q.next());
    QCOMPARE(q.value(4).toString(), QStringLiteral("郊区"));
    QCOMPARE(dec(7), QStringLiteral("4.4"));
    QCOMPARE(dec(8), QStringLiteral("55")); // 12.5 × 4.4 exactly, not 55.000000001 rounded up
    // The row gives no prepaid rate, so there is no prepaid fee; either null or zero is accepted
    // as its stored form.
    QVERIFY(q.value(10).isNull() || dec(10) == QStringLiteral("0"));
    QCOMPARE(q.value(17).toString(), firstLog);
    QVERIFY(!q.next());
}

void TestManifestImport::badRows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");

    // The expected wording is taken from the number checks themselves, so a changed message does
    // not break these rows, while a row reported with a different message does.
    QString countError;
    NumberText::integer(QStringLiteral("2.5"), QStringLiteral("件数"), &countError);
    QString weightError;
    NumberText::decimal(QStringLiteral("1.23456"), QStringLiteral("重量"), 10, 1, &weightError);
    // Guards the comparison: were a message empty, the expected reason would hold just the field
    // name.
    QVERIFY(!countError.isEmpty() && !weightError.isEmpty());

    // The fourth cell, the count, is empty. Each row here breaks one field and keeps the others
    // valid, so the reason names that field alone, except in the last one.
    QTest::newRow("count missing") << "999-2,B,市区,,1,张三,,"
                                   << problemText("件数", "请填写货物件数！");
    QTest::newRow("destination missing") << "999-2,B,,2,1,张三,,"
                                         << problemText("预计去向", "请填写去向！");
    QTest::newRow("consignee missing") << "999-2,B,市区,2,1,,,"
                                       << problemText("收货人信息", "请填写收货人信息！");
    QTest::newRow("count not whole") << "999-2,B,市区,2.5,1,张三,,"
                                     << problemText("件数", countError);
    // 1.23456 has five places where the weight takes one.
    QTest::newRow("weight with too many places") << "999-2,B,市区,2,1.23456,张三,,"
                                                 << problemText("重量", weightError);
    QTest::newRow("negative rate") << "999-2,B,市区,2,1,张三,-1,"
                                   << problemText("预付费率", "预付费率不能为负数！");
    // Tab order names the master waybill before the consignee, though the
    // entry's save would stop at the missing consignee first.
    QTest::newRow("two fields, in the entry's order")
        << QString(101, QLatin1Char('9')) + QStringLiteral(",B,市区,2,1,,,")
        << problemText("主单号", "主单号最多100个字符！") + QStringLiteral("；") +
               problemText("收货人信息", "请填写收货人信息！");
}

void TestManifestImport::badRows()
{
    QFETCH(QString, row);
    QFETCH(QString, reason);

    const QString text = kHeadings + QStringLiteral("\n999-1,A,市区,1,1,王五,,\n") + row +
                         QStringLiteral("\n999-3,C,郊区,1,1,赵六,,\n");
    TManifestImport *w = openImport();
    QVERIFY(w);
    QVERIFY(load(w, write(QStringLiteral("bad.csv"), text.toUtf8())));
    QCOMPARE(w->rows().at(1).status, Status::Refused);
    QCOMPARE(w->rows().at(1).reason(), reason);
    // The grid shows the mark and the reason on that row.
    DataSet *ds = w->DbgEhPreview->dataSet();
    // text() reads the current row of the data set, so it is moved to the bad row first.
    ds->moveTo(1);
    QCOMPARE(ds->text(QStringLiteral("State")), QStringLiteral("有误"));
    QCOMPARE(ds->text(QStringLiteral("Reason")), reason);
    // A valid background colour is the mark; good rows have none.
    QVERIFY(w->DbgEhPreview->rowColours(1).background.isValid());
    QVERIFY(!w->DbgEhPreview->rowColours(0).background.isValid());
    // Sorted, each row keeps its own mark.
    QVERIFY(ds->sort(QStringLiteral("State"), Qt::AscendingOrder));
    // After sorting, the row number on screen no longer matches the order of the file. Colour is
    // compared with the State shown in the same row, which fails if colours are looked up by the
    // old position.
    for (int r = 0; r < ds->rowCount(); ++r)
        QCOMPARE(w->DbgEhPreview->rowColours(r).background.isValid(),
                 ds->value(r, ds->fieldIndex(QStringLiteral("State"))).toString() ==
                     QStringLiteral("有误"));
    // Entry refuses the same row.
    QVERIFY(WaybillEntry::check(w->rows().at(1).entry).has_value());

    QVERIFY(importConfirmed(w));
    QCOMPARE(w->summary().imported, 2);
    QCOMPARE(w->summary().leftOut.size(), 1);
    // The line number still refers to the file, although the grid has been sorted in between.
    QCOMPARE(w->summary().leftOut.at(0).line, 3);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 2);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where Waybill = '999-2'")), 0);
    QCOMPARE(w->MemSummary->toPlainText(),
             QStringLiteral("已导入 2 行，未导入 1 行。\n第 3 行（有误）：") + reason);
}

void TestManifestImport::duplicatesInDatabaseAndFile()
{
    // Belongs to another branch and another agent and still counts as the same shipment: the
    // master and house waybill numbers alone decide.
    Fixtures::addConsignment({{"Addr", "上海"}, {"Consign", "别家"}, {"Waybill", "999-7"},
                              {"BillID", "H1"}, {"GoodsCount", 1}});
    const QString text = kHeadings + QStringLiteral("\n"
                                                    "999-7,H1,市区,1,1,甲,,\n"  // in the database
                                                    "999-7,H2,市区,1,1,乙,,\n"  // new
                                                    "999-7,H2,市区,1,1,丙,,\n"  // as line 3
                                                    "999-7,,市区,1,1,丁,,\n"    // no house waybill
                                                    ",,市区,1,1,戊,,\n"        // no waybill at all
                                                    ",,市区,1,1,己,,\n");
    TManifestImport *w = openImport();
    QVERIFY(w);
    QVERIFY(load(w, write(QStringLiteral("dup.csv"), text.toUtf8())));
    const QList<ManifestImport::Row> &rows = w->rows();
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.at(0).status, Status::DuplicateInDatabase);
    QCOMPARE(rows.at(0).reason(), QStringLiteral("主单号：主单号和子单号已在系统中录入过！"));
    QCOMPARE(rows.at(1).status, Status::Good);
    QCOMPARE(rows.at(2).status, Status::DuplicateInFile);
    QCOMPARE(rows.at(2).reason(), QStringLiteral("主单号：主单号和子单号与文件第 3 行相同！"));
    // Without a house waybill a row is not compared, even though its master waybill 999-7 occurs
    // elsewhere. The two rows with neither number are likewise no duplicates of each other.
    QCOMPARE(rows.at(3).status, Status::Good);
    QCOMPARE(rows.at(4).status, Status::Good);
    QCOMPARE(rows.at(5).status, Status::Good);
    QCOMPARE(w->LaCounts->text(),
             QStringLiteral("共 6 行：可导入 4 行，有误 0 行（红色），重复 2 行（黄色）"));

    QVERIFY(importConfirmed(w));
    QCOMPARE(w->summary().imported, 4);
    // The one from 上海 that was there before, the first H2, and the row without a house waybill.
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where Waybill = '999-7'")), 3);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where Addr = '北京'")), 4);
}

void TestManifestImport::anotherDeskSavesTheRowMeanwhile()
{
    const QString text = kHeadings + QStringLiteral("\n999-8,H1,市区,1,1,甲,,\n999-8,H2,市区,1,1,乙,,\n");
    TManifestImport *w = openImport();
    QVERIFY(w);
    QVERIFY(load(w, write(QStringLiteral("m.csv"), text.toUtf8())));
    // Good at preview time; the status has to be worked out again when the import runs, because
    // the row becomes a duplicate in between.
    QCOMPARE(w->rows().at(0).status, Status::Good);
    {
        // Another desk enters the first row by hand after this preview.
        QSqlDatabase other = TestSupport::openSecond(QStringLiteral("otherdesk"));
        QVERIFY(other.isOpen());
        Sql::exec(other, QStringLiteral("insert into GoodsInfo (Addr, Consign, Waybill, BillID, "
                                        "GoodsCount) values ('北京', '顺丰', '999-8', 'H1', 1)"));
    }
    // The QSqlDatabase copy has gone out of scope by now. Qt wants no copy of a connection alive
    // when that connection is removed.
    TestSupport::closeSecond(QStringLiteral("otherdesk"));
    // Still succeeds, since the second row is new. The row saved elsewhere moves to the left-out
    // ones and does not stop the import.
    QVERIFY(importConfirmed(w));
    QCOMPARE(w->summary().imported, 1);
    QCOMPARE(w->summary().leftOut.size(), 1);
    QCOMPARE(w->summary().leftOut.at(0).status, Status::DuplicateInDatabase);
    // The one row is the other desk's; the import must not have added a second.
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where Waybill = '999-8' and "
                                  "BillID = 'H1'")),
             1);
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where BillID = 'H2'")), 1);
}

void TestManifestImport::cancelWritesNothing()
{
    const QString text = kHeadings + QStringLiteral("\n999-1,A,市区,1,1,甲,,\n");
    TManifestImport *w = openImport();
    QVERIFY(w);
    // Uses an agent that is not listed, so the check below can show that answering no leaves no
    // new agent behind either.
    QVERIFY(load(w, write(QStringLiteral("c.csv"), text.toUtf8()), QStringLiteral("新代理")));
    f->dialogs().queueAnswer(Answer::No);
    w->bsSkinSpbtnImport->click();
    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("共 1 行可以导入，0 行不导入。确定导入吗？"));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from ConsignInfo where Company = '新代理'")), 0);
    // Nothing was imported, so there are no left-out rows to export.
    QVERIFY(!w->bsSkinSpbtnExportLeft->isEnabled());
}

void TestManifestImport::databaseRefusalWritesNothing()
{
    // The database refuses the third row: the two before it go too.
    if (TestSupport::backend() == Backend::Postgres) {
        // PostgreSQL triggers call a function, so one that raises an exception is created first.
        // It fires for the remark refuse alone and lets the other rows through.
        Sql::exec(db(), QStringLiteral("create function refuse_test_row() returns trigger as $$ "
                                       "begin raise exception 'refused by the test'; end $$ "
                                       "language plpgsql"));
        Sql::exec(db(), QStringLiteral("create trigger refuse_test_row before insert on GoodsInfo "
                                       "for each row when (new.Remark = 'refuse') "
                                       "execute function refuse_test_row()"));
    } else {
        // In SQLite, raise(abort) undoes the failing statement but leaves the transaction and its
        // earlier inserts in place. The two good rows therefore disappear only if the import rolls
        // back itself.
        Sql::exec(db(), QStringLiteral("create trigger refuse_test_row before insert on GoodsInfo "
                                       "when new.Remark = 'refuse' begin "
                                       "select raise(abort, 'refused by the test'); end"));
    }
    const QString text = kHeadings + QStringLiteral("\n999-1,A,市区,1,1,甲,,\n999-1,B,市区,1,1,乙,,\n"
                                                    "999-1,C,市区,1,1,丙,,refuse\n");
    TManifestImport *w = openImport();
    QVERIFY(w);
    QVERIFY(load(w, write(QStringLiteral("r.csv"), text.toUtf8()), QStringLiteral("新代理")));
    // importConfirmed would not do here, as it requires at least one imported row.
    f->dialogs().queueAnswer(Answer::Yes);
    w->bsSkinSpbtnImport->click();
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Critical);
    // Just the beginning is compared, because what follows the colon depends on the database's own
    // error text.
    QVERIFY2(f->dialogs().lastMessage().text.startsWith(QStringLiteral("导入失败，没有保存任何一行：")),
             qPrintable(f->dialogs().lastMessage().text));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo")), 0);
    // The agent was new, so adding it belongs to the same all-or-nothing save as the rows.
    QCOMPARE(count(QStringLiteral("select count(*) from ConsignInfo where Company = '新代理'")), 0);
    QCOMPARE(w->summary().imported, 0);
}

void TestManifestImport::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty file") << QByteArray() << QStringLiteral("文件是空的，没有可导入的内容。");
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The literal is split after \\x7f since the E that follows is a hex digit and would be read
    // as part of the escape.
    QTest::newRow("not a spreadsheet")
        << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10)
        << QStringLiteral("所选文件不是电子表格（.xlsx）或逗号、制表符分隔的文本文件（.csv），不能导入。");
}

void TestManifestImport::refusedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TManifestImport *w = openImport();
    QVERIFY(w);
    // The name ends in .csv in both cases, so the refusal has to come from the content and not
    // from the extension.
    const QString path = write(QStringLiteral("x.csv"), bytes);
    QVERIFY(!load(w, path));
    // Exactly one message: load stops when the file is refused and does not go on to the preview.
    QCOMPARE(f->dialogs().messages().size(), 1);
    QCOMPARE(f->dialogs().lastMessage().text, message);
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Warning);
    QVERIFY(w->EdtFile->text().isEmpty());
}

void TestManifestImport::mappingRememberedPerAgent()
{
    // None of these headings is a word the entry uses, so no column is mapped by itself and a
    // later mapping can come from memory alone.
    const QString text = QStringLiteral("单,客户,件,地\n999-1,甲,1,市区\n");
    const QString path = write(QStringLiteral("own.csv"), text.toUtf8());
    TManifestImport *w = openImport();
    QVERIFY(w);
    // The steps of load are done by hand, because the columns must be assigned between opening the
    // file and previewing it.
    w->CbxConsign->setCurrentText(QStringLiteral("顺丰"));
    f->dialogs().queueOpenPath(path);
    w->bsSkinSpbtnOpen->click();
    QCOMPARE(w->mapping(), (ManifestImport::Mapping{std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt}));
    w->setColumnField(0, Field::Waybill);
    w->setColumnField(1, Field::ConsigneeInfo);
    w->setColumnField(2, Field::GoodsCount);
    w->setColumnField(3, Field::Direction);
    w->bsSkinSpbtnPreview->click();
    QCOMPARE(w->rows().at(0).status, Status::Good);
    QVERIFY(importConfirmed(w));
    // Becomes null when the window is really deleted, which close() alone does not show.
    const QPointer<TManifestImport> closed = w;
    w->close();
    // Deferred deletions are normally carried out by the event loop; the test does it here so that
    // the old window is gone before a new one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!closed);

    // A new window, as on the next day.
    TManifestImport *again = openImport();
    QVERIFY(again);
    again->CbxConsign->setCurrentText(QStringLiteral("顺丰"));
    f->dialogs().queueOpenPath(path);
    // The mapping must be in place as soon as the file is open, before any preview.
    again->bsSkinSpbtnOpen->click();
    const ManifestImport::Mapping remembered{Field::Waybill, Field::ConsigneeInfo, Field::GoodsCount,
                                             Field::Direction};
    QCOMPARE(again->mapping(), remembered);
    // Another agent's files are not this one's.
    again->CbxConsign->setCurrentText(QStringLiteral("别家"));
    // Changing the agent with the file still open swaps the mapping at once, and an agent with
    // nothing remembered gets empty columns, not those of the agent before.
    QCOMPARE(again->mapping(), (ManifestImport::Mapping{std::nullopt, std::nullopt, std::nullopt,
                                                        std::nullopt}));
    again->CbxConsign->setCurrentText(QStringLiteral("顺丰"));
    QCOMPARE(again->mapping(), remembered);
}

void TestManifestImport::leftOutRowsExportedFixedAndImportedAgain()
{
    // The second row lacks its count and has a comma inside the quoted consignee, so the export
    // must quote the cell again for the file to be readable.
    const QString text = kHeadings + QStringLiteral("\n999-1,A,市区,1,1,甲,,\n999-1,B,市区,,1,\"乙, 东城\",,\n");
    TManifestImport *w = openImport();
    QVERIFY(w);
    QVERIFY(load(w, write(QStringLiteral("first.csv"), text.toUtf8())));
    QVERIFY(importConfirmed(w));
    QVERIFY(w->bsSkinSpbtnExportLeft->isEnabled());
    const QString out = m_dir->filePath(QStringLiteral("left.csv"));
    f->dialogs().queueSavePath(out);
    w->bsSkinSpbtnExportLeft->click();
    const ManifestFile::ReadResult left = ManifestFile::read(out);
    QVERIFY2(left.ok(), qPrintable(left.error));
    // The original headings in their order, with the reason added as a last column, so the file
    // can be corrected and imported as it is.
    QCOMPARE(left.sheet.headings, kHeadings.split(QLatin1Char(',')) + QStringList{"未导入原因"});
    QCOMPARE(left.sheet.rows.size(), 1);
    QCOMPARE(left.sheet.rows.at(0),
             (QStringList{"999-1", "B", "市区", "", "1", "乙, 东城", "", "",
                          problemText("件数", "请填写货物件数！")}));

    // The clerk fills the count in and imports the file again.
    QList<QStringList> fixed = {left.sheet.headings, left.sheet.rows.at(0)};
    // Row 0 holds the headings, and column 3 is the count. The old reason stays in the file, so
    // the import has to pass over a column that belongs to no field.
    fixed[1][3] = QStringLiteral("2");
    const QString again = write(QStringLiteral("again.csv"), ManifestFile::toCsv(fixed));
    w->close();
    // Deletes the first import window now, so that openImport cannot find it in place of the new
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TManifestImport *w2 = openImport();
    QVERIFY(w2);
    QVERIFY(load(w2, again));
    // The first row was saved by the first import but is not in the exported file, so the
    // corrected row meets no duplicate.
    QCOMPARE(w2->rows().at(0).status, Status::Good);
    QVERIFY(importConfirmed(w2));
    QCOMPARE(count(QStringLiteral("select count(*) from GoodsInfo where BillID = 'B' and "
                                  "GoodsCount = 2")),
             1);
}

QTEST_MAIN(TestManifestImport)
#include "tst_manifestimport_db.moc"
