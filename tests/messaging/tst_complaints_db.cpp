/*
 * Drives the complaint windows through their widgets against a database, and checks both what the
 * user is shown and what the querimony table holds. QtTest runs init before a test function or
 * data row and cleanup after it, so a test starts from a new fixture in m_fx. From there it puts
 * in rows through addComplaint or SQL, opens a window, fills its fields and clicks. It then reads
 * back the dialogs the fixture recorded, and the rows through count or column. Dialogs are
 * scripted, so an answer or a save path has to be queued before the click that asks for it.
 */
#include "DataSet.h"
#include "Database.h"
#include "Procedures.h"
#include "ProjectGrid.h"
#include "Sql.h"
#include "TestSupport.h"
#include "Tfrminputsay.h"
#include "Tfrmsaymanage.h"
#include "Tfrmsayqry.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;
using Icon = DialogService::Icon;

namespace
{

QSqlDatabase db()
{
    return Database::main();
}

// A null or non-numeric result becomes 0 through toInt, so a comparison with 0 cannot by itself
// tell "no rows" from a query that gave no value.
int count(const QString &sql, const QVariantList &params = {})
{
    return Sql::scalar(db(), sql, params).toInt();
}

// Returns the number that the tests use as the ID of the new row. The default addr is the branch
// whose complaints the windows list; another addr makes a row that must stay out of the lists.
int addComplaint(const QString &sayman, const QString &addr = QStringLiteral("北京"))
{
    return Procedures::addsayinput(db(), sayman, QStringLiteral("广州"), QStringLiteral("A1"),
                                   QStringLiteral("测试员"), QStringLiteral("货损"), addr);
}

// Keeps the order of the data set, so comparing the result with an expected list checks the
// sorting as well as the selection.
QStringList column(DataSet *ds, const QString &field)
{
    QStringList values;
    for (int r = 0; r < ds->rowCount(); ++r)
        values.append(ds->value(r, ds->fieldIndex(field)).toString());
    return values;
}

} // namespace

// The complaint windows: entry, handling by level and the query.
class TestComplaints : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entryChecks_data();
    void entryChecks();
    void entryWritesTheBranchAndClears();
    void handlingListsByLevelAlone_data();
    void handlingListsByLevelAlone();
    void secondOpinionReplacesTheFirst();
    void saveChecksAndEmptyList();
    void queryConditions_data();
    void queryConditions();
    void exportWritesAFile();

private:
    // Owns the host window and the recorded dialogs. The window pointers in the tests are plain
    // ones and must not be used after it is reset.
    std::unique_ptr<WindowFixture> m_fx;
};

void TestComplaints::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
}

// QtTest calls this after a failed test too, so the fixture of one case is gone before init builds
// the next.
void TestComplaints::cleanup()
{
    m_fx.reset();
}

// In each row just one field is at fault, so the expected message can come from one check alone.
// The column names and types must match the QFETCH lines of entryChecks, or the fetch fails at run
// time.
void TestComplaints::entryChecks_data()
{
    QTest::addColumn<QString>("sayman");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // Three spaces count as empty, so the check works on trimmed text. The same holds for the line
    // break between spaces in the next row.
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << "晚到"
                                 << "投诉公司/代理不能为空！"
                                 << "Edit1";
    QTest::newRow("no text") << "顺丰"
                             << ""
                             << " \n "
                             << "投诉内容不能为空！"
                             << "Memo1";
    // The number column keeps 50 characters; the database would cut or refuse more.
    QTest::newRow("number too long") << "顺丰" << QString(51, QLatin1Char('9')) << "晚到"
                                     << "货物单号不能超过50个字！"
                                     << "Edit3";
}

void TestComplaints::entryChecks()
{
    QFETCH(QString, sayman);
    QFETCH(QString, num);
    QFETCH(QString, content);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    // Keyboard focus exists only in an active window. Without this step
    // QApplication::focusWidget() could be null at the end of the test.
    QVERIFY(m_fx->activateHost());
    Tfrminputsay *w = openInputSay(&m_fx->host());
    w->Edit1->setText(sayman);
    w->Edit3->setText(num);
    w->Memo1->setPlainText(content);
    // Focus starts on a field that is neither Edit1 nor Memo1, so finding it there afterwards
    // shows that the refused check moved it.
    w->Edit3->setFocus();
    w->RzBitBtn1->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, message);
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Information);
    // The table starts empty, so 0 means that the refused entry wrote nothing.
    QCOMPARE(count("select count(*) from querimony"), 0);
    QCOMPARE(w->Edit3->text(), num); // the fields keep what was typed
    // For the number that is too long the focus was on Edit3 from the start, so looking at it
    // would prove nothing.
    if (focus != QLatin1String("Edit3"))
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

// Follows one good entry from the fields to the row. Company and text are typed with blanks around
// them and must be stored trimmed. The clerk and the branch are not typed here, yet must be in the
// row, while party and mgr stay null because nobody has handled the complaint.
void TestComplaints::entryWritesTheBranchAndClears()
{
    Tfrminputsay *w = openInputSay(&m_fx->host());
    w->Edit1->setText(QStringLiteral("  顺丰 "));
    w->Edit2->setText(QStringLiteral("广州"));
    // The quote would end a string literal if the number were pasted into the SQL, so the insert
    // succeeds only if it is passed as a value or escaped.
    w->Edit3->setText(QStringLiteral("A'1"));
    w->Memo1->setPlainText(QStringLiteral(" 晚到两天 "));
    w->RzBitBtn1->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("恭喜你，投诉录入成功！"));
    QCOMPARE(count("select count(*) from querimony where sayman = '顺丰' and sendstation = '广州' "
                   "and NUM = ? and inputman = '测试员' and content = '晚到两天' and addr = '北京' "
                   "and party is null and mgr is null",
                   {QStringLiteral("A'1")}),
             1);
    QVERIFY(w->Edit1->text().isEmpty());
    QVERIFY(w->Memo1->toPlainText().isEmpty());
}

// The choice is an index into the button list of the test below. 甲 and 乙 both have party text, so
// choice 0 leaves 丙. Nobody fills satrap or principal, so choices 1 and 3 list all three. The
// empty mgr of 乙 counts as unanswered, which puts it beside 丙 for choice 2.
void TestComplaints::handlingListsByLevelAlone_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("listed");
    // 甲: the manager answered; 乙: the party answered (empty manager text);
    // 丙: nobody answered. 丁 belongs to another branch.
    QTest::newRow("当事人未处理") << 0 << QStringList{"丙"};
    QTest::newRow("主管未处理") << 1 << QStringList{"甲", "乙", "丙"};
    QTest::newRow("经理未处理") << 2 << QStringList{"乙", "丙"};
    QTest::newRow("负责人未处理") << 3 << QStringList{"甲", "乙", "丙"};
}

void TestComplaints::handlingListsByLevelAlone()
{
    QFETCH(int, choice);
    QFETCH(QStringList, listed);
    const int a = addComplaint(QStringLiteral("甲"));
    const int b = addComplaint(QStringLiteral("乙"));
    addComplaint(QStringLiteral("丙"));
    addComplaint(QStringLiteral("丁"), QStringLiteral("上海"));
    // Both rows get their party answer together with mgr, so a filter that looked at more than the
    // chosen level would give other lists than the expected ones.
    Sql::exec(db(), QStringLiteral("update querimony set mgr = 'ok', party = 'ok' where ID = ?"),
              {a});
    Sql::exec(db(), QStringLiteral("update querimony set mgr = '', party = 'ok' where ID = ?"),
              {b});

    Tfrmsaymanage *w = openSayManage();
    // No level is chosen yet, so the search must stop with an error box instead of listing
    // everything.
    w->btnfind->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请选取查询条件！"));
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Critical);

    // The order must follow the numbers in the data rows: party, satrap, mgr, principal.
    const QList<QRadioButton *> choices = {w->qryrd1, w->qryrd2, w->qryrd3, w->qryrd4};
    choices.at(choice)->setChecked(true);
    w->btnfind->click();
    QCOMPARE(column(w->qrysaymanage, QStringLiteral("sayman")), listed);
    // The memo follows the current row. The complaints here share one content, so the check holds
    // whichever row is current.
    QCOMPARE(w->RzDBMemo1->toPlainText(), QStringLiteral("货损"));
}

// Saves twice at the same level without searching again. The list was filtered on an unanswered
// mgr, yet the row must stay current after the first save, or the second would have nothing to
// write to.
void TestComplaints::secondOpinionReplacesTheFirst()
{
    const int id = addComplaint(QStringLiteral("顺丰"));
    Tfrmsaymanage *w = openSayManage();
    w->qryrd3->setChecked(true);
    w->btnfind->click();
    // The qryrd buttons choose what is listed, the rd buttons choose the level that is written.
    // Here rd3 writes mgr.
    w->rd3->setChecked(true);
    for (const QString &opinion : {QStringLiteral("先赔"), QStringLiteral("不赔")}) {
        w->RzMemo1->setPlainText(QLatin1Char(' ') + opinion);
        // Saving asks for confirmation first, so one answer is queued for each click.
        m_fx->dialogs().queueAnswer(Answer::Ok);
        w->btnsave->click();
        QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("处理意见提交成功！"));
        QVERIFY(w->RzMemo1->toPlainText().isEmpty());
    }
    const QString mgr =
        Sql::scalar(db(), QStringLiteral("select mgr from querimony where ID = ?"), {id})
            .toString();
    // The stored text opens with a mark and the clerk's name and closes with the opinion, without
    // the blank typed before it. What stands between them is not compared.
    QVERIFY2(mgr.startsWith(QStringLiteral("(@)测试员 ")), qPrintable(mgr));
    QVERIFY2(mgr.endsWith(QStringLiteral("处理意见如下：不赔")), qPrintable(mgr));
    // The other three levels must still be null, which shows that the save touched mgr alone.
    QCOMPARE(count("select count(*) from querimony where party is null and satrap is null "
                   "and principal is null"),
             1);

    // Cancel at the question writes nothing.
    w->RzMemo1->setPlainText(QStringLiteral("再议"));
    m_fx->dialogs().queueAnswer(Answer::Cancel);
    w->btnsave->click();
    QCOMPARE(count("select count(*) from querimony where mgr like '%不赔'"), 1);
}

// The level is checked before the text: the first click has a text but no level, the second a
// level but only blanks as text.
void TestComplaints::saveChecksAndEmptyList()
{
    addComplaint(QStringLiteral("顺丰"));
    Tfrmsaymanage *w = openSayManage();
    w->RzMemo1->setPlainText(QStringLiteral("赔"));
    w->btnsave->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("请选取您的级别！"));
    QCOMPARE(m_fx->dialogs().lastMessage().icon, Icon::Critical);
    w->rd1->setChecked(true);
    w->RzMemo1->setPlainText(QStringLiteral("  "));
    w->btnsave->click();
    QCOMPARE(m_fx->dialogs().lastMessage().text, QStringLiteral("投诉处理内容不能为空！"));

    // Before any listing, and with an empty list: nothing written, no box at all.
    const int boxes = m_fx->dialogs().messages().size();
    w->RzMemo1->setPlainText(QStringLiteral("赔"));
    w->btnsave->click();
    w->qryrd2->setChecked(true);
    // Filling satrap in the one row makes the search for unanswered satrap come back empty. rd1 is
    // still checked, so a wrong save would show up in party.
    Sql::exec(db(), QStringLiteral("update querimony set satrap = 'done'"));
    w->btnfind->click();
    QCOMPARE(w->qrysaymanage->rowCount(), 0);
    w->btnsave->click();
    QCOMPARE(m_fx->dialogs().messages().size(), boxes);
    QCOMPARE(count("select count(*) from querimony where party is not null"), 0);

    w->btncancelClick();
    QVERIFY(!w->rd1->isChecked());
    QVERIFY(w->RzMemo1->toPlainText().isEmpty());
}

// An empty string means that the condition is not set. One date alone stands for that single day:
// the end date 2026-03-02 finds 申通 but not 顺丰快运 of the day before. With both dates the range
// includes its two ends, so 03-02 to 03-05 finds 申通 and 顺丰.
void TestComplaints::queryConditions_data()
{
    QTest::addColumn<QString>("com");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("inputman");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("all of the branch") << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "" << QStringList{"顺丰快运", "申通", "顺丰"};
    QTest::newRow("part of the name") << " 顺丰 "
                                      << ""
                                      << ""
                                      << ""
                                      << "" << QStringList{"顺丰快运", "顺丰"};
    QTest::newRow("station") << ""
                             << "上海"
                             << ""
                             << ""
                             << "" << QStringList{"申通"};
    QTest::newRow("end date only") << ""
                                   << ""
                                   << ""
                                   << "2026-03-02"
                                   << "" << QStringList{"申通"};
    QTest::newRow("start date only") << ""
                                     << ""
                                     << "2026-03-01"
                                     << ""
                                     << "" << QStringList{"顺丰快运"};
    QTest::newRow("range") << ""
                           << ""
                           << "2026-03-02"
                           << "2026-03-05"
                           << "" << QStringList{"申通", "顺丰"};
    QTest::newRow("clerk") << ""
                           << ""
                           << ""
                           << ""
                           << "李四" << QStringList{"顺丰"};
    // Pasted into the SQL, this text would make the condition true and list rows. As a value it
    // matches no name, so the result is empty.
    QTest::newRow("quote is a value") << "' or '1'='1"
                                      << ""
                                      << ""
                                      << ""
                                      << "" << QStringList{};
}

void TestComplaints::queryConditions()
{
    QFETCH(QString, com);
    QFETCH(QString, station);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, inputman);
    QFETCH(QStringList, found);

    // The columns are sayman, sendstation, saydate, inputman and addr. The last row fits the clerk
    // and name cases but lies in another branch, so it must not turn up in any result.
    const char *rows[][5] = {{"顺丰快运", "广州", "2026-03-01", "测试员", "北京"},
                             {"申通", "上海", "2026-03-02", "测试员", "北京"},
                             {"顺丰", "广州", "2026-03-05", "李四", "北京"},
                             {"顺丰", "广州", "2026-03-02", "李四", "上海"}};
    for (const auto &r : rows)
        Sql::exec(db(),
                  QStringLiteral("insert into querimony (sayman, sendstation, saydate, inputman, "
                                 "addr, content) values (?, ?, ?, ?, ?, 'x')"),
                  {QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                   QString::fromUtf8(r[3]), QString::fromUtf8(r[4])});

    Tfrmsayqry *w = openSayQry(&m_fx->host());
    w->edtcom->setText(com);
    w->edtsendaddr->setText(station);
    w->Edtfrom->setText(from);
    w->edtto->setText(to);
    w->edtinputman->setText(inputman);
    w->RzBitBtn1->click();
    // Even the search that finds nothing must finish without a box.
    QVERIFY(m_fx->dialogs().texts().isEmpty());
    QCOMPARE(column(w->qrysay, QStringLiteral("sayman")), found);
}

void TestComplaints::exportWritesAFile()
{
    addComplaint(QStringLiteral("顺丰"));
    Tfrmsayqry *w = openSayQry(&m_fx->host());
    w->RzBitBtn2->click(); // nothing queried yet: no dialog
    QVERIFY(m_fx->dialogs().saves().isEmpty());
    w->RzBitBtn1->click();
    // The directory is deleted with this object, so it has to live until the file has been
    // measured.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("say.xls"));
    m_fx->dialogs().queueSavePath(path);
    w->RzBitBtn2->click();
    QCOMPARE(m_fx->dialogs().saves().size(), 1);
    QVERIFY(m_fx->dialogs().saves().first().filter.startsWith(QStringLiteral("xls")));
    // QFile reports size 0 for a file that does not exist, so this covers both a missing and an
    // empty export.
    QVERIFY(QFile(path).size() > 0);
}

// Supplies main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestComplaints)
#include "tst_complaints_db.moc"
