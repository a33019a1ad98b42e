/*
 * Works the goods list window as a user would and checks what comes out. Consignments are inserted
 * into the test database, the window's search fields and print button are operated, and the
 * results are read from the number list, the recorded dialogs and the previewed report. The number
 * list joins the two halves: a search appends consignment numbers to it, and printing takes its
 * entries as the selection. Qt Test runs init and cleanup around every data row, so no list entry
 * carries over from one row to the next.
 */
#include "DataSet.h"
#include "Database.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "NumberList.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "TestSupport.h"
#include "Tfrmgoodslist.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace
{

// Returns the new consignment's number, which is what the number list holds. The defaults for
// arrived and addr describe a row that a search can find; gather() changes one of them at a time
// to take a row out of reach. BillID follows from the waybill: "784-1" is stored with "F784-1", so
// rows of one waybill share a bill number.
int goods(const QString &waybill, const QString &flight, const QString &inputDate, int count,
          const QString &weight, const QString &arrived = QStringLiteral("未到"),
          const QString &addr = QStringLiteral("北京"))
{
    return Fixtures::addConsignment({{QStringLiteral("Addr"), addr},
                                     {QStringLiteral("Waybill"), waybill},
                                     {QStringLiteral("ScheduledFlight"), flight},
                                     {QStringLiteral("InputDate"), inputDate},
                                     {QStringLiteral("ArrivedState"), arrived},
                                     {QStringLiteral("Consign"), QStringLiteral("顺丰")},
                                     {QStringLiteral("BillID"), QStringLiteral("F") + waybill},
                                     {QStringLiteral("GoodsCount"), count},
                                     {QStringLiteral("GoodsWeight"), weight}});
}

// Keeps the order in which itemsOf() returns the items. Blank items are dropped, so a cell that
// should have text but is empty shows up as a list that is one element short.
QStringList texts(const ReportPage &page, BandKind band)
{
    QStringList out;
    for (const PageItem &item : page.itemsOf(band))
        if (!item.text.isEmpty())
            out << item.text;
    return out;
}

} // namespace

// "提货清单": gathering numbers by master waybill or flight, and the list
// printed from them, grouped by master waybill.
class TestGoodsList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gather_data();
    void gather();
    void printsGroupedByWaybill();
    void printRefusals_data();
    void printRefusals();
    void unknownNumbersAreNamed_data();
    void unknownNumbersAreNamed();

private:
    // Has to outlive the window, which works with its dialogs and data.
    std::unique_ptr<WindowFixture> f;
    // Turns null by itself when the window is destroyed during a test; the delete in cleanup()
    // then does nothing.
    QPointer<Tfrmgoodslist> w;
};

void TestGoodsList::init()
{
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("goodslist")});
    w = new Tfrmgoodslist;
    w->show();
}

void TestGoodsList::cleanup()
{
    // Reverse order of init(): the window goes while the fixture is still there.
    delete w.data();
    f.reset();
}

void TestGoodsList::gather_data()
{
    QTest::addColumn<QString>("field"); // Edtwaybill or Edtairnum
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QList<int>>("expected"); // indexes into the rows made below

    // The blanks around the value must be trimmed for it to match. The To date counts as a whole
    // day: row 1 is from 09:00 on 2 March and still falls within it.
    QTest::newRow("by waybill within the dates") << "Edtwaybill"
                                                 << " 784-1 "
                                                 << "2024-03-01"
                                                 << "2024-03-02" << 1 << QList<int>{0, 1};
    // Rows 0 and 2 share the flight but not the waybill; row 1 has the same waybill as row 0 but
    // flies with MU2001.
    QTest::newRow("by flight") << "Edtairnum"
                               << "CA1501"
                               << "2024-03-01"
                               << "2024-03-05" << 1 << QList<int>{0, 2};
    // Row 0 is from 1 March and drops out, row 1 from 2 March stays.
    QTest::newRow("only From: that day") << "Edtwaybill"
                                         << "784-1"
                                         << "2024-03-02"
                                         << "" << 1 << QList<int>{1};
    // Gathering doesn't remove duplicates: each press appends what it finds, so row 0 is entered
    // twice. Printing is where repeats collapse.
    QTest::newRow("twice: listed twice") << "Edtwaybill"
                                         << "784-1"
                                         << "2024-03-01"
                                         << "2024-03-01" << 2 << QList<int>{0, 0};
    QTest::newRow("empty waybill finds nothing") << "Edtwaybill"
                                                 << ""
                                                 << ""
                                                 << "" << 1 << QList<int>{};
    // The quote has to reach the query as plain data, giving the ordinary "nothing found" message
    // and not an SQL error.
    QTest::newRow("quote in the value") << "Edtwaybill"
                                        << "784'1"
                                        << ""
                                        << "" << 1 << QList<int>{};
}

void TestGoodsList::gather()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, presses);
    QFETCH(QList<int>, expected);

    // The indexes in "expected" refer to this order. The last two rows match row 0 in waybill,
    // flight and day, so only the arrival state or the branch can keep them out.
    const QList<int> rows = {
        goods("784-1", "CA1501", "2024-03-01 08:00:00", 3, "10.5"),
        goods("784-1", "MU2001", "2024-03-02 09:00:00", 2, "4"),
        goods("784-2", "CA1501", "2024-03-05 09:00:00", 1, "1"),
        // Never gathered: arrived, or another branch's.
        goods("784-1", "CA1501", "2024-03-01 10:00:00", 1, "1", QStringLiteral("已到")),
        goods("784-1", "CA1501", "2024-03-01 11:00:00", 1, "1", QStringLiteral("未到"),
              QStringLiteral("上海")),
    };
    // A window of its own: it takes the keys when it is the active one.
    QApplication::setActiveWindow(w);
    // Activation may arrive later than the call that asks for it, and the focus checks below
    // depend on it.
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->EdtInputDateFrom->setText(from);
    w->EdtInputDateTo->setText(to);
    auto *edit = w->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // After Return the field must be empty and still focused, ready for the next number; that is
    // why the value is set anew on each pass.
    for (int i = 0; i < presses; ++i) {
        edit->setFocus();
        edit->setText(value);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    QStringList want;
    for (int i : expected)
        want << QString::number(rows.at(i));
    w->numberList->saveEntry();
    QCOMPARE(w->numberList->entries(), want);
    // The whole list of dialog texts is compared, so the message has to appear exactly once.
    if (expected.isEmpty()) {
        QCOMPARE(f->dialogs().texts(), QStringList{QStringLiteral("没有查到任何记录！")});
        QCOMPARE(f->dialogs().lastMessage().caption, QStringLiteral("提示"));
    } else {
        QVERIFY(f->dialogs().messages().isEmpty());
    }
}

void TestGoodsList::printsGroupedByWaybill()
{
    const int a1 = goods("784-1", "CA1501", "2024-03-01 08:00:00", 3, "10.5");
    const int b1 = goods("784-2", "CA1502", "2024-03-01 08:00:00", 4, "20");
    const int a2 = goods("784-1", "CA1503", "2024-03-01 08:00:00", 2, "1.5");
    // Mixed order with a2 entered twice: the report must sort the rows and print a2 a single time.
    for (int id : {b1, a2, a1, a2})
        w->numberList->appendNumber(id);
    ReportDocument doc;
    // The document is copied while the preview is at hand, so the checks after the click don't
    // need the widget.
    f->dialogs().setOnPreview([&doc](QWidget *preview) {
        auto *p = qobject_cast<ReportPreview *>(preview);
        // A failure returns from the lambda only. The document then stays empty and the name check
        // below ends the test.
        QVERIFY(p);
        doc = p->document();
    });
    w->findChild<QPushButton *>(QStringLiteral("bsSkinSpbtnMatchCar"))->click();

    QVERIFY(f->dialogs().messages().isEmpty());
    QCOMPARE(doc.name, QStringLiteral("frRepgoodslist"));
    QVERIFY(doc.unresolved.isEmpty());
    QCOMPARE(doc.pageCount(), 1);
    const ReportPage &page = doc.pages.first();
    // One group per waybill, whatever the order the numbers were typed in.
    QCOMPARE(texts(page, BandKind::GroupHeader),
             (QStringList{"正单号", "784-1", "正单号", "784-2"}));
    // Five texts per consignment, a1 before a2 although a2 was entered first. Weights get one
    // decimal: "20" is printed as "20.0".
    QCOMPARE(texts(page, BandKind::Detail),
             (QStringList{"顺丰", "CA1501", "F784-1", "3", "10.5", "顺丰", "CA1503", "F784-1", "2",
                          "1.5", "顺丰", "CA1502", "F784-2", "4", "20.0"}));
    // 3 + 2 pieces and 10.5 + 1.5 kg. Had the repeated a2 counted again, this would be 7 and 13.5.
    QVERIFY(texts(page, BandKind::GroupFooter).contains(QStringLiteral("5件")));
    QVERIFY(texts(page, BandKind::GroupFooter).contains(QStringLiteral("12.0KG")));
    // Both groups together: 5 + 4 pieces and 12.0 + 20.0 kg.
    QVERIFY(texts(page, BandKind::Summary).contains(QStringLiteral("9件")));
    QVERIFY(texts(page, BandKind::Summary).contains(QStringLiteral("32.0KG")));
    QCOMPARE(page.textBeside(QStringLiteral("打印人：")), QStringLiteral("测试员"));
}

void TestGoodsList::printRefusals_data()
{
    QTest::addColumn<int>("emptyEntries");
    QTest::addColumn<QString>("message");
    QTest::newRow("no entries") << 0 << "记录为空，不能列印提货清单！";
    QTest::newRow("only empty entries") << 2 << "编号不能为空！";
}

void TestGoodsList::printRefusals()
{
    QFETCH(int, emptyEntries);
    QFETCH(QString, message);
    DataSet *ds = w->numberList->dataSet();
    for (int i = 0; i < emptyEntries; ++i) {
        // Written straight to the data set, since appendNumber() takes a number and these entries
        // must have none.
        ds->append();
        ds->setValue(QStringLiteral("Num"), QVariant());
        ds->post();
    }
    w->findChild<QPushButton *>(QStringLiteral("bsSkinSpbtnMatchCar"))->click();
    QCOMPARE(f->dialogs().texts(), QStringList{message});
    QCOMPARE(f->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QVERIFY(f->dialogs().previews().isEmpty());
}

void TestGoodsList::unknownNumbersAreNamed_data()
{
    QTest::addColumn<bool>("withKnown");
    QTest::newRow("among known ones: named, the rest printed") << true;
    QTest::newRow("alone: named, nothing printed") << false;
}

void TestGoodsList::unknownNumbersAreNamed()
{
    QFETCH(bool, withKnown);
    const int known = goods("784-1", "CA1501", "2024-03-01 08:00:00", 3, "10.5");
    if (withKnown)
        w->numberList->appendNumber(known);
    // The larger number goes in first, so the message shows whether list order is kept rather than
    // numeric order.
    w->numberList->appendNumber(known + 1000);
    w->numberList->appendNumber(known + 999);
    w->findChild<QPushButton *>(QStringLiteral("bsSkinSpbtnMatchCar"))->click();

    // Each unknown number gets a line with this ending, and all lines share one dialog.
    const QString why = QStringLiteral("--没有这个编号的记录，不列入清单！\n\r");
    QCOMPARE(f->dialogs().texts(), QStringList{QString::number(known + 1000) + why +
                                               QString::number(known + 999) + why});
    QCOMPARE(f->dialogs().lastMessage().caption, QStringLiteral("以下编号没有找到："));
    QCOMPARE(f->dialogs().previews().size(), withKnown ? 1 : 0);
}

// The include after it brings in the moc output, needed because the Q_OBJECT class is declared in
// a .cpp file.
QTEST_MAIN(TestGoodsList)
#include "tst_goodslist_db.moc"
