/*
 * Tests two windows for returned paperwork, the hand-over sheet and the receipt sign-off, together
 * with the DocumentCheck functions for signing off. Windows are opened by running registered
 * commands on the fixture's host, and input goes in as key presses, field texts and clicks.
 * Results are read from three places: the window's in-memory list, the GoodsInfo rows, and the
 * report document picked up while its preview is shown. The hand-over tests expect the list alone
 * to change, while sign-off writes the receiver, count, time and a log text to each consignment.
 * The fixture is rebuilt for each data row, so consignments and dialogs do not carry over.
 */
#include "ArrivalCommands.h"
#include "Commands.h"
#include "DataSet.h"
#include "Database.h"
#include "DbError.h"
#include "DocumentCheck.h"
#include "Fixtures.h"
#include "NumberList.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "Tcheckconfig.h"
#include "TestSupport.h"
#include "Tsinglecheck.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace
{

using Answer = DialogService::Answer;

// The caption expected on the messages of both windows.
const QString kTitle = QStringLiteral("Quavik");

QSqlDatabase db()
{
    return Database::main();
}

// The column name becomes part of the statement, as identifiers cannot be bound, so callers pass
// fixed names; the id is bound.
QVariant column(int id, const QString &name)
{
    return Sql::scalar(db(), QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name),
                       {id});
}

// Returns the new consignment's number. The request text matters to the hand-over list, which
// shows it in its gotype field.
int addGoods(const QString &deliverRequest = QStringLiteral("加急"))
{
    return Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                     {QStringLiteral("DeliverRequest"), deliverRequest}});
}

// The texts of the detail lines of a laid-out report, page by page.
QStringList reportTexts(const ReportDocument &doc)
{
    // Keeps each item as a separate string, so contains and count on the result compare whole
    // items: a search for 21 does not match an item reading 121.
    QStringList texts;
    for (const ReportPage &page : doc.pages)
        for (const PageItem &item : page.items)
            if (!item.text.isEmpty())
                texts.append(item.text);
    return texts;
}

// Types \a script into the sign-off list as a user would: digits go to the
// open cell editor (else the grid), '\n' is Enter.
void type(NumberList *list, const QString &script)
{
    for (const QChar ch : script) {
        // Looked up again for every key, because the cell editor can open or close as a result of
        // the key before.
        QWidget *target = list->editor() ? static_cast<QWidget *>(list->editor())
                                         : static_cast<QWidget *>(list->grid());
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(target, Qt::Key_Return);
        else
            QTest::keyClick(target, ch.toLatin1());
    }
}

} // namespace

// The hand-over sheet and the sign-off check of returned receipts: the
// lists the windows keep, what is written, what is reported, what prints.
class TestDocumentCheckDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void handOverFind_data();
    void handOverFind();
    void handOverListAndPrint();

    void signOffRecordsInOneUnit_data();
    void signOffRecordsInOneUnit();
    void signOffCountBeyondTheColumnWritesNothing_data();
    void signOffCountBeyondTheColumnWritesNothing();
    void signOffWindow_data();
    void signOffWindow();
    void signOffEnterNeedsASheet();

private:
    Tcheckconfig *openHandOver();

    std::unique_ptr<WindowFixture> m_fx;
};

void TestDocumentCheckDb::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    // Must run before a test calls Commands::find for the two windows, which are opened by command
    // name.
    registerArrivalCommands();
}

void TestDocumentCheckDb::cleanup()
{
    m_fx.reset();
}

// Opens the window through its command and returns the one windowRef then refers to. The pointer
// can be null, which handOverFind checks before using it.
Tcheckconfig *TestDocumentCheckDb::openHandOver()
{
    Commands::find(QStringLiteral("Micheckconfig"))(&m_fx->host());
    return windowRef<Tcheckconfig>().get();
}

void TestDocumentCheckDb::handOverFind_data()
{
    QTest::addColumn<QString>("typed"); // "#" stands for the consignment's number
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("added");
    QTest::newRow("number") << "#"
                            << "" << true;
    QTest::newRow("number with blanks") << "  #  "
                                        << "" << true;
    QTest::newRow("empty") << ""
                           << "传真编号不能为空！" << false;
    QTest::newRow("blanks") << "   "
                            << "传真编号不能为空！" << false;
    QTest::newRow("unknown") << "999999"
                             << "找不到此记录！" << false;
    // The lookup goes by the form of the text, not its value: for consignment 21, 21.0 is not
    // found although it equals 21.
    QTest::newRow("not a whole number") << "#.0"
                                        << "找不到此记录！" << false;
    QTest::newRow("sign") << "-#"
                          << "找不到此记录！" << false;
    // A stray quote must end as an ordinary "not found" message and not as a database error.
    QTest::newRow("quote") << "#'"
                           << "找不到此记录！" << false;
}

void TestDocumentCheckDb::handOverFind()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(bool, added);
    const int id = addGoods();
    Tcheckconfig *w = openHandOver();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("单据交接"));
    w->edt1->setText(QString(typed).replace(QLatin1Char('#'), QString::number(id)));
    // Enter in the number field looks it up.
    w->edt1->setFocus();
    QTest::keyClick(w->edt1, Qt::Key_Return);

    if (message.isEmpty()) {
        QVERIFY(m_fx->dialogs().messages().isEmpty());
    } else {
        QCOMPARE(m_fx->dialogs().texts(), QStringList{message});
        QCOMPARE(m_fx->dialogs().lastMessage().caption, kTitle);
        // The two messages carry different icons: a blank field is a warning, a number that leads
        // to no record is information. The first word of the expected text tells them apart.
        QCOMPARE(m_fx->dialogs().lastMessage().icon, message.startsWith(QStringLiteral("传真"))
                                                         ? DialogService::Icon::Warning
                                                         : DialogService::Icon::Information);
    }
    DataSet *list = w->list();
    QCOMPARE(list->rowCount(), added ? 1 : 0);
    if (added) {
        QCOMPARE(list->text(QStringLiteral("faxno")), QString::number(id));
        QCOMPARE(list->text(QStringLiteral("gotype")), QStringLiteral("加急"));
        QCOMPARE(list->text(QStringLiteral("giveman")), QStringLiteral("测试员"));
        // The time is taken when the row is added, so it is compared with the clock within a
        // minute rather than exactly.
        const QDateTime at = list->value(QStringLiteral("givetime")).toDateTime();
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 60);
    }
    // Nothing is written, and the field is ready for the next number
    // (except after the empty warning, which leaves it as it was).
    QVERIFY(column(id, QStringLiteral("FlowNote")).isNull());
    if (!message.startsWith(QStringLiteral("传真")))
        QCOMPARE(w->edt1->text(), QString());
}

void TestDocumentCheckDb::handOverListAndPrint()
{
    // Numbers that no line number or page number of the sheet can be.
    for (int i = 0; i < 20; ++i)
        addGoods();
    const int a = addGoods(QStringLiteral("加急"));
    const int b = addGoods(QStringLiteral("普通"));
    Tcheckconfig *w = openHandOver();
    // Listing the first consignment twice with another between them shows that repeats are
    // accepted and, after the removal below, that the right row went.
    for (int id : {a, b, a}) {
        w->edt1->setText(QString::number(id));
        w->btn1->click();
    }
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    DataSet *list = w->list();
    QCOMPARE(list->rowCount(), 3); // the same consignment may come twice

    // A double click removes the current row.
    QVERIFY(list->moveTo(1));
    // The signal is emitted directly, so no mouse position is involved; the row removed is the
    // current one, which is why the list is moved to row 1 first. That takes out the middle entry
    // and leaves a, a.
    emit w->EH1->gridDoubleClicked();
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->value(0, list->fieldIndex(QStringLiteral("faxno"))).toString(),
             QString::number(a));
    QCOMPARE(list->value(1, list->fieldIndex(QStringLiteral("faxno"))).toString(),
             QString::number(a));

    ReportDocument doc;
    // Copies the document while the preview widget is at hand, since the checks run after the
    // click has returned. The callback holds a reference to the local doc and is therefore taken
    // off again below.
    m_fx->dialogs().setOnPreview([&doc](QWidget *p) {
        if (auto *preview = qobject_cast<ReportPreview *>(p))
            doc = preview->document();
    });
    w->btn2->click();
    m_fx->dialogs().setOnPreview({});
    QCOMPARE(m_fx->dialogs().previews().size(), 1);
    const QStringList texts = reportTexts(doc);
    QVERIFY(texts.contains(QStringLiteral("配送单单据交接表")));
    QVERIFY(texts.contains(QStringLiteral("接单人签名：")));
    // Two remaining rows give two items with the number and, below, two with the giver's name; the
    // removed consignment must not be printed.
    QCOMPARE(texts.count(QString::number(a)), 2);
    QVERIFY(!texts.contains(QString::number(b)));
    QCOMPARE(texts.count(QStringLiteral("测试员")), 2);
}

void TestDocumentCheckDb::signOffRecordsInOneUnit_data()
{
    // The list as typed; "#n" stands for the n-th consignment's number.
    QTest::addColumn<QStringList>("faxnos");
    QTest::addColumn<QList<int>>("numbers");
    // These are row positions in the typed list, not consignment indexes: a consignment listed
    // twice appears here with both its rows.
    QTest::addColumn<QList<int>>("recorded"); // rows of the list recorded
    QTest::addColumn<QString>("notRecorded");

    QTest::newRow("three rows") << QStringList{"#0", " #1 ", "#2"} << QList<int>{1, 2, 3}
                                << QList<int>{0, 1, 2} << "";
    QTest::newRow("unknown number") << QStringList{"#0", "999999", "#2"} << QList<int>{1, 2, 3}
                                    << QList<int>{0, 2} << "找不到以下编号的记录，没有确收：999999";
    // 99999999999 consists of digits only but exceeds 2147483647, the largest 32-bit integer, so
    // it is reported with the malformed numbers and not with the unknown ones.
    QTest::newRow("not whole numbers")
        << QStringList{"12a", "#1", "1.5", "99999999999"} << QList<int>{1, 2, 3, 4} << QList<int>{1}
        << "以下编号不是有效的系统编号，没有确收：12a，1.5，99999999999";
    // Blank rows are neither recorded nor named in the message, whatever count stands beside them.
    QTest::newRow("blank rows passed over")
        << QStringList{"", "#1", "  "} << QList<int>{0, 2, 0} << QList<int>{1} << "";
    QTest::newRow("listed twice, recorded twice")
        << QStringList{"#0", "#0"} << QList<int>{1, 2} << QList<int>{0, 1} << "";
    // Rows 1 and 4 both hold the first consignment, with counts 2 and 5: it ends with singlenum 5
    // and two log texts. 999999 stands in rows 0 and 3 but is named once, ahead of 888888.
    QTest::newRow("unknown numbers named once, in the list's order")
        << QStringList{"999999", "#0", "888888", "999999", "#0", "#1"}
        << QList<int>{1, 2, 3, 4, 5, 2} << QList<int>{1, 4, 5}
        << "找不到以下编号的记录，没有确收：999999，888888";
}

// Calls DocumentCheck without a window, building the list by hand, so the result, the message and
// the stored columns can be checked for mixes of good and bad rows.
void TestDocumentCheckDb::signOffRecordsInOneUnit()
{
    QFETCH(QStringList, faxnos);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, recorded);
    QFETCH(QString, notRecorded);

    const QList<int> ids{addGoods(), addGoods(), addGoods()};
    // An existing log on the second consignment shows that sign-off appends to FlowNote; the other
    // two start without one.
    Sql::exec(db(), QStringLiteral("update GoodsInfo set FlowNote = '旧' where NumID = ?"),
              {ids[1]});
    DataSet list;
    list.createInMemory(DocumentCheck::signOffFields());
    for (int i = 0; i < faxnos.size(); ++i) {
        QString f = faxnos[i];
        for (int n = 0; n < ids.size(); ++n)
            f.replace(QStringLiteral("#%1").arg(n), QString::number(ids[n]));
        list.append();
        list.setValue(QStringLiteral("faxno"), f);
        list.setValue(QStringLiteral("number"), numbers[i]);
        list.post();
    }
    // A fixed time makes the log text predictable to the last character.
    const QString time = QStringLiteral("2024-06-01 10:11:12");
    const DocumentCheck::SignOffResult r =
        DocumentCheck::recordSignOff(list, QStringLiteral("张三"), time);
    QCOMPARE(r.recordedRows, recorded);
    QCOMPARE(DocumentCheck::notRecordedText(r), notRecorded);

    // Each consignment holds the last receipt listed for it and one log
    // text per row recorded.
    for (int n = 0; n < ids.size(); ++n) {
        QStringList texts;
        // Stays -1 when no recorded row names this consignment; otherwise it ends as the count of
        // the last such row, which is the one singlenum must hold.
        int last = -1;
        for (int row : recorded) {
            // Field 0 is the number as typed. It is trimmed because one case lists it with blanks
            // around it and is still expected to be recorded.
            if (list.value(row, 0).toString().trimmed() == QString::number(ids[n])) {
                texts.append(QStringLiteral("(@):张三2024-06-01 10:11:12对签收单确收共:%1张")
                                 .arg(numbers[row]));
                last = numbers[row];
            }
        }
        const QString before = n == 1 ? QStringLiteral("旧") : QString();
        QCOMPARE(column(ids[n], QStringLiteral("FlowNote")).toString(),
                 before + texts.join(QString()));
        // A consignment without a recorded row must be left alone: its log equals the earlier text
        // and no receiver is set.
        if (last < 0) {
            QVERIFY(column(ids[n], QStringLiteral("singleman")).isNull());
            continue;
        }
        QCOMPARE(column(ids[n], QStringLiteral("singleman")).toString(), QStringLiteral("张三"));
        QCOMPARE(column(ids[n], QStringLiteral("singlenum")).toInt(), last);
        QCOMPARE(column(ids[n], QStringLiteral("singletime")).toString(), time);
    }

    // Only what was recorded goes to the printed list.
    DataSet printed;
    DocumentCheck::copyRows(list, r.recordedRows, printed);
    QCOMPARE(printed.rowCount(), recorded.size());
}

// Counts that singlenum must not receive: 2147483648 is one above the largest 32-bit integer,
// 9999999999 is far above it, and -1 is below zero.
void TestDocumentCheckDb::signOffCountBeyondTheColumnWritesNothing_data()
{
    QTest::addColumn<qlonglong>("count");
    QTest::newRow("ten digits") << 9999999999LL;
    QTest::newRow("one past the column") << 2147483648LL;
    QTest::newRow("negative") << -1LL;
}

void TestDocumentCheckDb::signOffCountBeyondTheColumnWritesNothing()
{
    QFETCH(qlonglong, count);
    const int id = addGoods();
    DataSet list;
    list.createInMemory(DocumentCheck::signOffFields());
    // The valid row comes first on purpose. By the time the bad count is reached, the first row
    // may already have been written, so finding null columns afterwards proves that the rows stand
    // or fall together.
    for (const qlonglong n : {1LL, count}) {
        list.append();
        list.setValue(QStringLiteral("faxno"), QString::number(id));
        list.setValue(QStringLiteral("number"), n);
        list.post();
    }
    // A bad count raises DbError for the whole list, unlike a bad consignment number, which is
    // only reported in the result while the other rows are recorded.
    QVERIFY_THROWS_EXCEPTION(DbError, DocumentCheck::recordSignOff(list, QStringLiteral("张三"),
                                                                   QStringLiteral("2024-06-01")));
    QVERIFY(column(id, QStringLiteral("singlenum")).isNull());
    QVERIFY(column(id, QStringLiteral("FlowNote")).isNull());
}

void TestDocumentCheckDb::signOffWindow_data()
{
    // The list typed ("#n": the n-th consignment's number; '\n': Enter),
    // the answer to the print question, and what follows.
    QTest::addColumn<QString>("script");
    QTest::addColumn<Answer>("print");
    QTest::addColumn<QString>("warning");
    // Consignment indexes here, not list rows as in signOffRecordsInOneUnit. Consignment n must be
    // typed with the count n + 1, because the test derives the expected count from the index.
    QTest::addColumn<QList<int>>("recorded"); // consignments recorded, by index
    QTest::addColumn<bool>("asked");

    QTest::newRow("three rows, printed") << "#0\n1\n#1\n2\n#2\n3\n"
                                         << Answer::Ok << "" << QList<int>{0, 1, 2} << true;
    // The last count is still in the open cell editor when the button is pressed, and it has to be
    // recorded all the same.
    QTest::newRow("last row saved without Enter, not printed")
        << "#0\n1\n#1\n2" << Answer::Cancel << "" << QList<int>{0, 1} << true;
    QTest::newRow("unknown number named, the rest printed")
        << "#0\n1\n999999\n2\n#2\n3\n"
        << Answer::Ok << "找不到以下编号的记录，没有确收：999999" << QList<int>{0, 2} << true;
    // With nothing recorded there is nothing to print, so the warning stands alone and the print
    // question is left out.
    QTest::newRow("nothing known, no question")
        << "999999\n2\n"
        << Answer::Ok << "找不到以下编号的记录，没有确收：999999" << QList<int>{} << false;
    QTest::newRow("too long for a number")
        << "9999999999\n2\n#1\n2\n"
        << Answer::Ok << "以下编号不是有效的系统编号，没有确收：9999999999" << QList<int>{1}
        << true;
    QTest::newRow("empty list") << "" << Answer::Ok << "" << QList<int>{} << false;
}

// Takes a typed list through the whole sign-off: keys into the grid, the button, the warning, the
// print question, the stored columns and the printed list.
void TestDocumentCheckDb::signOffWindow()
{
    QFETCH(QString, script);
    QFETCH(Answer, print);
    QFETCH(QString, warning);
    QFETCH(QList<int>, recorded);
    QFETCH(bool, asked);

    // Numbers that no line number or sheet count of the printed list can be.
    for (int i = 0; i < 20; ++i)
        addGoods();
    const QList<int> ids{addGoods(), addGoods(), addGoods()};
    Commands::find(QStringLiteral("Misingle"))(&m_fx->host());
    Tsinglecheck *w = windowRef<Tsinglecheck>().get();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("签收单返回录入"));
    QCOMPARE(w->EH1List->grid()->objectName(), QStringLiteral("EH1"));
    QCOMPARE(w->edtsingleman->text(), QStringLiteral("测试员"));
    QVERIFY(w->edtsingleman->isReadOnly() && w->edtsingletime->isReadOnly());
    // Read once from the read-only field before signing off; the same text is later expected in
    // singletime, in the log and on the report, so the window must record the time it shows.
    const QString time = w->edtsingletime->text();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(time)
                 .hasMatch(),
             qPrintable(time));

    for (int n = 0; n < ids.size(); ++n)
        script.replace(QStringLiteral("#%1").arg(n), QString::number(ids[n]));
    w->EH1List->grid()->setFocus();
    type(w->EH1List, script);

    ReportDocument doc;
    m_fx->dialogs().setOnPreview([&doc](QWidget *p) {
        if (auto *preview = qobject_cast<ReportPreview *>(p))
            doc = preview->document();
    });
    // Queued before the click, because the print question comes up and is answered while the click
    // is being handled.
    m_fx->dialogs().queueAnswer(print);
    w->TRzB1->click();
    m_fx->dialogs().setOnPreview({});

    QStringList texts;
    // The order matters: the numbers that were not recorded are named first, and only then comes
    // the question about printing.
    if (!warning.isEmpty())
        texts << warning;
    if (asked)
        texts << QStringLiteral("签收单确收完毕，是否打印！");
    QCOMPARE(m_fx->dialogs().texts(), texts);
    for (const ScriptedDialogs::Message &m : m_fx->dialogs().messages()) {
        QCOMPARE(m.caption, kTitle);
        if (m.text == warning)
            QCOMPARE(m.icon, DialogService::Icon::Warning);
        else
            QCOMPARE(m.buttons, DialogService::Buttons::OkCancel);
    }

    for (int n = 0; n < ids.size(); ++n) {
        if (!recorded.contains(n)) {
            QVERIFY(column(ids[n], QStringLiteral("singleman")).isNull());
            QVERIFY(column(ids[n], QStringLiteral("FlowNote")).isNull());
            continue;
        }
        QCOMPARE(column(ids[n], QStringLiteral("singleman")).toString(), QStringLiteral("测试员"));
        QCOMPARE(column(ids[n], QStringLiteral("singlenum")).toInt(), n + 1);
        QCOMPARE(column(ids[n], QStringLiteral("singletime")).toString(), time);
        QCOMPARE(column(ids[n], QStringLiteral("FlowNote")).toString(),
                 QStringLiteral("(@):测试员%1对签收单确收共:%2张").arg(time).arg(n + 1));
    }

    // A preview needs both the question and an Ok; Cancel still leaves the sign-off recorded, as
    // the columns checked above show.
    const bool printed = asked && print == Answer::Ok;
    QCOMPARE(m_fx->dialogs().previews().size(), printed ? 1 : 0);
    if (printed) {
        const QStringList lines = reportTexts(doc);
        QVERIFY(lines.contains(QStringLiteral("签收单确收报表")));
        QVERIFY(lines.contains(QStringLiteral("测试员/") + time));
        // Each consignment is on the printed list exactly when it was recorded. An item equal to
        // its number counts as a hit, which is why other figures on the sheet must not coincide
        // with it.
        for (int n = 0; n < ids.size(); ++n)
            QCOMPARE(lines.contains(QString::number(ids[n])), recorded.contains(n));
        QVERIFY(!lines.contains(QStringLiteral("999999")));
    }
    // The list stays; pressing again records a second time.
    if (recorded.isEmpty())
        return;
    // The second press goes over the same list, so the log of a recorded consignment holds two
    // sign-off texts. Cancel keeps this round from printing.
    m_fx->dialogs().queueAnswer(Answer::Cancel);
    w->TRzB1->click();
    QCOMPARE(column(ids[recorded.first()], QStringLiteral("FlowNote"))
                 .toString()
                 .count(QStringLiteral("对签收单确收")),
             2);
}

// A row is saved by Enter only with at least one sheet; each window has a list of its own.
void TestDocumentCheckDb::signOffEnterNeedsASheet()
{
    const int id = addGoods();
    Commands::find(QStringLiteral("Misingle"))(&m_fx->host());
    Tsinglecheck *first = windowRef<Tsinglecheck>().get();
    // Running the command again opens a second window, and windowRef then refers to that one, so
    // the first pointer has to be fetched beforehand.
    Commands::find(QStringLiteral("Misingle"))(&m_fx->host());
    Tsinglecheck *w = windowRef<Tsinglecheck>().get();
    QVERIFY(first && w && first != w);

    w->EH1List->grid()->setFocus();
    // Enter after the number moves on to the count; Enter on a count of 0 is refused, leaving one
    // row and the cursor in column 1.
    type(w->EH1List, QString::number(id) + QStringLiteral("\n0\n"));
    QCOMPARE(w->EH1List->dataSet()->rowCount(), 1);
    QCOMPARE(w->EH1List->grid()->currentColumn(), 1);
    // With 2 the row is accepted: a second, empty row follows and the cursor returns to column 0.
    type(w->EH1List, QStringLiteral("2\n"));
    QCOMPARE(w->EH1List->dataSet()->rowCount(), 2);
    QCOMPARE(w->EH1List->grid()->currentColumn(), 0);
    QCOMPARE(w->EH1List->dataSet()->value(0, 1).toInt(), 2);
    // Everything was typed into the second window, so an empty list in the first shows that the
    // two do not share rows.
    QCOMPARE(first->EH1List->dataSet()->rowCount(), 0);
}

QTEST_MAIN(TestDocumentCheckDb)
#include "tst_documentcheck_db.moc"
