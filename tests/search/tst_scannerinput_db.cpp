#include "NumberList.h"
#include "TMatchCar.h"
#include "TNavigation.h"
#include "Tcheckconfig.h"

#include "DataSet.h"
#include "Fixtures.h"
#include "ProjectGrid.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <memory>

namespace
{

// Sends \a keys as a barcode scanner in keyboard mode does: one key after
// the other to the window, each reaching whatever has the focus when it
// arrives; '\n' is the Enter that ends a code. The keypad form sends keypad
// digits and the keypad's Enter, as some scanners are set up to.
void scan(QWidget *anyChild, const QString &keys, bool keypad)
{
    QWindow *w = anyChild->window()->windowHandle();
    const Qt::KeyboardModifiers mod = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    for (const QChar ch : keys) {
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(w, keypad ? Qt::Key_Enter : Qt::Key_Return, mod);
        else
            QTest::keyClick(w, Qt::Key(Qt::Key_0 + ch.digitValue()), mod);
    }
}

int addGoods(const QString &consignee)
{
    return Fixtures::addConsignment(
        {{QStringLiteral("Addr"), QStringLiteral("北京")},
         {QStringLiteral("ConsigneeInfo"), consignee},
         {QStringLiteral("DeliverRequest"), QStringLiteral("送货上门")},
         {QStringLiteral("InputDate"), QStringLiteral("2024-05-01 09:00:00")}});
}

} // namespace

// Numbers scanned from returned paper into the number lists and number
// fields: digits and Enter as a keyboard sends them, from the main row and
// from the keypad.
class TestScannerInputDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scanForms_data();
    void numberListTakesAStack();
    void numberListTakesAStack_data() { scanForms_data(); }
    void handOverFieldTakesAStack();
    void handOverFieldTakesAStack_data() { scanForms_data(); }
    void locateTakesOneScan();
    void locateTakesOneScan_data() { scanForms_data(); }

private:
    std::unique_ptr<WindowFixture> m_fx;
};

void TestScannerInputDb::init()
{
    QUAVIK_WINDOW_FIXTURE(m_fx);
    QVERIFY(m_fx->activateHost());
}

void TestScannerInputDb::cleanup()
{
    m_fx.reset();
}

void TestScannerInputDb::scanForms_data()
{
    QTest::addColumn<bool>("keypad");
    QTest::newRow("main keys") << false;
    QTest::newRow("keypad") << true;
}

void TestScannerInputDb::numberListTakesAStack()
{
    QFETCH(bool, keypad);
    QPointer<TMatchCar> w = openMatchCar(&m_fx->host());
    QVERIFY(w);
    w->numberList->grid()->setFocus();
    QTRY_VERIFY(w->numberList->grid()->hasFocus());
    scan(w, QStringLiteral("7262135\n42\n7262135\n"), keypad);
    // Every code its own entry, the list ready for the next one.
    QCOMPARE(w->numberList->entries(), (QStringList{QStringLiteral("7262135"), QStringLiteral("42"),
                                                    QStringLiteral("7262135"), QString()}));
    QList<qint64> ids;
    QVERIFY(w->numberList->numbers(ids));
    QCOMPARE(ids, (QList<qint64>{7262135, 42}));
    QVERIFY(m_fx->dialogs().messages().isEmpty());
}

void TestScannerInputDb::handOverFieldTakesAStack()
{
    QFETCH(bool, keypad);
    const int a = addGoods(QStringLiteral("张三/1"));
    const int b = addGoods(QStringLiteral("李四/2"));
    openCheckConfig(&m_fx->host());
    auto *w = m_fx->host().findChild<Tcheckconfig *>();
    QVERIFY(w);
    w->edt1->setFocus();
    QTRY_VERIFY(w->edt1->hasFocus());
    scan(w, QStringLiteral("%1\n%2\n").arg(a).arg(b), keypad);
    QCOMPARE(w->list()->rowCount(), 2);
    QCOMPARE(w->list()->value(0, w->list()->fieldIndex(QStringLiteral("faxno"))).toString(),
             QString::number(a));
    QCOMPARE(w->list()->value(1, w->list()->fieldIndex(QStringLiteral("faxno"))).toString(),
             QString::number(b));
    QVERIFY(w->edt1->text().isEmpty());
    QVERIFY(w->edt1->hasFocus());
}

void TestScannerInputDb::locateTakesOneScan()
{
    QFETCH(bool, keypad);
    const int a = addGoods(QStringLiteral("张三/1"));
    const int b = addGoods(QStringLiteral("李四/2"));
    DataSet &goods = *m_fx->dm().SmpDsGoodsInfo;
    goods.open(QStringLiteral("select * from GoodsInfoSubView order by NumID"));
    QPointer<TNavigation> query = openNavigation(&m_fx->host());
    QVERIFY(query);
    query->showGrid(true);
    QCOMPARE(goods.value(QStringLiteral("NumID")).toInt(), a);
    query->showLocatePanel();
    QTRY_VERIFY(query->EdtId->hasFocus());
    scan(query, QStringLiteral("%1\n").arg(b), keypad);
    QCOMPARE(goods.value(QStringLiteral("NumID")).toInt(), b);
    QVERIFY(!query->PaLocateDel->isVisible());
    // A number that is not in the list says so and waits.
    query->showLocatePanel();
    query->EdtId->clear();
    scan(query, QStringLiteral("99999\n"), keypad);
    QCOMPARE(m_fx->dialogs().texts(), QStringList{QStringLiteral("找不到匹配记录！")});
    QVERIFY(query->PaLocateDel->isVisible());
    QCOMPARE(goods.value(QStringLiteral("NumID")).toInt(), b);
}

QTEST_MAIN(TestScannerInputDb)
#include "tst_scannerinput_db.moc"
