/*
 * Checks the money, fee, name and label rules of consignments, and the field lists behind them.
 * Amounts enter as QVariant in the forms database drivers deliver, are turned into exact decimals
 * with four places and come back as doubles or whole fees. The same formulas are tested twice:
 * called directly with a table of values, and through the handlers that a DataSet runs to fill its
 * calculated fields. The report variants differ in leaving out the pick-up cost, and the report
 * field list has to match that.
 */
#include "Consignment.h"
#include "DataSet.h"
#include "Decimal.h"

#include <QStringEncoder>
#include <QtTest>

using namespace Consignment;

namespace
{

// QCOMPARE on doubles is fuzzy; the money rules must hold exactly.
#define QCOMPARE_EXACT(actual, expected)                                                           \
    QVERIFY2((actual) == (expected), qPrintable(QStringLiteral("%1 != %2")                         \
                                                    .arg(double(actual), 0, 'g', 17)               \
                                                    .arg(double(expected), 0, 'g', 17)))

QByteArray gbk(const QString &s)
{
    QStringEncoder enc("GBK");
    return enc.encode(s);
}

// An invalid QVariant, for which isNull() is true; it plays the part of an empty database field.
const QVariant kNull;

} // namespace

class TestConsignment : public QObject
{
    Q_OBJECT

private slots:
    void decimalFromText_data();
    void decimalFromText();
    void decimalCeil_data();
    void decimalCeil();

    void calculatedFields_data();
    void calculatedFields();
    void reportCalculatedFields_data();
    void reportCalculatedFields();
    void calcFieldsFillRows();
    void fee_data();
    void fee();

    void consigneeName_data();
    void consigneeName();
    void consigneeNameGbk_data();
    void consigneeNameGbk();

    void stateLabel_data();
    void stateLabel();
    void windowsColours_data();
    void windowsColours();

    void fieldList();
    void reportFieldList();
};

// The scaled column is the value times 10000: 12.5 is held as 125000, so sums and differences are
// done on whole numbers.
void TestConsignment::decimalFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qlonglong>("scaled");
    QTest::newRow("one place") << "12.5" << true << 125000LL;
    QTest::newRow("as PostgreSQL gives it") << "207.50" << true << 2075000LL;
    // The sign has to survive an integer part of zero: -0.05 becomes -500, although the part
    // before the point has no sign of its own as a number.
    QTest::newRow("leading zeros in fraction") << "-0.05" << true << -500LL;
    QTest::newRow("blanks") << "  7 " << true << 70000LL;
    QTest::newRow("no integer part") << ".5" << true << 5000LL;
    // 1.23455 would be 12345.5 in units of a ten-thousandth and is rounded up to 12346, not cut to
    // 12345.
    QTest::newRow("fifth place rounds") << "1.23455" << true << 12346LL;
    QTest::newRow("exponent") << "1.5e2" << true << 1500000LL;
    // Empty text is accepted as 0, while text that is no number also gives 0 but reports failure.
    // The flag is the only way to tell them apart.
    QTest::newRow("empty counts 0") << "" << true << 0LL;
    QTest::newRow("not a number") << "abc" << false << 0LL;
    QTest::newRow("two points") << "1.2.3" << false << 0LL;
    QTest::newRow("trailing text") << "12kg" << false << 0LL;
}

void TestConsignment::decimalFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qlonglong, scaled);
    // Starts as the opposite of the expected flag, so a fromText() that never wrote to it would
    // fail in every row.
    bool good = !ok;
    const Decimal d = Decimal::fromText(text, &good);
    QCOMPARE(good, ok);
    QCOMPARE(d.scaled(), scaled);
}

void TestConsignment::decimalCeil_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("ceil");
    QTest::newRow("whole") << "13" << 13LL;
    QTest::newRow("fraction up") << "12.1" << 13LL;
    // One unit in the fourth place, scaled 120001, is the least fraction the type can hold, and it
    // already lifts 12 to 13.
    QTest::newRow("smallest fraction") << "12.0001" << 13LL;
    // Integer division already cuts -125000 / 10000 to -12, which is the ceiling. Adding 1 for any
    // remainder would be right for 12.5 but would give -11 here.
    QTest::newRow("negative toward zero") << "-12.5" << -12LL;
    QTest::newRow("zero") << "0" << 0LL;
}

void TestConsignment::decimalCeil()
{
    QFETCH(QString, text);
    QFETCH(qlonglong, ceil);
    QCOMPARE(Decimal::fromText(text).ceil(), ceil);
}

void TestConsignment::calculatedFields_data()
{
    QTest::addColumn<QVariant>("serviceCharge");
    QTest::addColumn<QVariant>("arriveFreight");
    QTest::addColumn<QVariant>("foreordainFreight");
    QTest::addColumn<QVariant>("transferCost");
    QTest::addColumn<QVariant>("pickUpCost");
    QTest::addColumn<double>("getMoneyTotal");
    QTest::addColumn<double>("gain");

    // SQLite hands decimals over as doubles (or integers when whole), PostgreSQL as text.
    QTest::newRow("doubles") << QVariant(30.0) << QVariant(200.0) << QVariant(50.0)
                             << QVariant(12.5) << QVariant(10.0) << 207.5 << 57.5;
    QTest::newRow("integers and doubles") << QVariant(30LL) << QVariant(200LL) << QVariant(50LL)
                                          << QVariant(12.5) << QVariant(10LL) << 207.5 << 57.5;
    QTest::newRow("text") << QVariant("30.0") << QVariant("200.0") << QVariant("50.0")
                          << QVariant("12.5") << QVariant("10.0") << 207.5 << 57.5;
    // Four kinds of nothing, an invalid variant, a null string, an empty text and a typed null,
    // each count as 0 instead of making the result empty.
    QTest::newRow("all empty") << kNull << QVariant(QString()) << QVariant("")
                               << QVariant(QMetaType(QMetaType::Double)) << kNull << 0.0 << 0.0;
    // Results may go below zero: 0 - 12.5 - 10 is -22.5 and is not raised to 0.
    QTest::newRow("only costs") << kNull << kNull << kNull << QVariant(12.5) << QVariant("10")
                                << -22.5 << -22.5;
    // Binary fractions would leave 5.55e-17 here.
    QTest::newRow("exact, not binary")
        << QVariant(0.1) << QVariant(0.2) << QVariant(0.2) << QVariant(0.3) << kNull << 0.0 << 0.0;
}

void TestConsignment::calculatedFields()
{
    QFETCH(QVariant, serviceCharge);
    QFETCH(QVariant, arriveFreight);
    QFETCH(QVariant, foreordainFreight);
    QFETCH(QVariant, transferCost);
    QFETCH(QVariant, pickUpCost);
    QFETCH(double, getMoneyTotal);
    QFETCH(double, gain);
    // The namespace has to be named because the fetched local variables getMoneyTotal and gain
    // hide the functions of the same names.
    QCOMPARE_EXACT(
        Consignment::getMoneyTotal(serviceCharge, arriveFreight, transferCost, pickUpCost),
        getMoneyTotal);
    QCOMPARE_EXACT(Consignment::gain(serviceCharge, foreordainFreight, transferCost, pickUpCost),
                   gain);
}

void TestConsignment::reportCalculatedFields_data()
{
    QTest::addColumn<QVariant>("serviceCharge");
    QTest::addColumn<QVariant>("arriveFreight");
    QTest::addColumn<QVariant>("foreordainFreight");
    QTest::addColumn<QVariant>("transferCost");
    QTest::addColumn<double>("getMoneyTotal");
    QTest::addColumn<double>("gain");
    // Without the pick-up cost the sums are 30 + 200 - 12.5 = 217.5 and 30 + 50 - 12.5 = 67.5,
    // each 10 more than the same goods give above.
    QTest::newRow("no pick-up cost in reports")
        << QVariant(30.0) << QVariant(200.0) << QVariant(50.0) << QVariant(12.5) << 217.5 << 67.5;
    QTest::newRow("empty") << kNull << kNull << kNull << kNull << 0.0 << 0.0;
}

void TestConsignment::reportCalculatedFields()
{
    QFETCH(QVariant, serviceCharge);
    QFETCH(QVariant, arriveFreight);
    QFETCH(QVariant, foreordainFreight);
    QFETCH(QVariant, transferCost);
    QFETCH(double, getMoneyTotal);
    QFETCH(double, gain);
    QCOMPARE(reportGetMoneyTotal(serviceCharge, arriveFreight, transferCost), getMoneyTotal);
    QCOMPARE(reportGain(serviceCharge, foreordainFreight, transferCost), gain);
}

void TestConsignment::calcFieldsFillRows()
{
    // The handlers find their fields by name whatever case the driver used.
    QList<DataField> fields;
    for (const char *n :
         {"servicecharge", "arrivefreight", "foreordainfreight", "transfercost", "pickupcost"})
        fields << DataField{QLatin1String(n), QMetaType::Double, false, 0};
    DataSet goods;
    // The list above holds just the five stored fields, so the calculated pair is added by hand.
    // The report set further down gets both from reportFields().
    goods.addCalculatedField(kGetMoneyTotal);
    goods.addCalculatedField(kGain);
    goods.setCalcFieldsHandler(&fillCalcFields);
    goods.createInMemory(fields);
    goods.append();
    QCOMPARE(goods.value(kGetMoneyTotal).toDouble(), 0.0); // a new row shows 0, not empty
    QVERIFY(!goods.value(kGain).isNull());
    // The amounts go in as text; the results read after post() must equal those of the "text" row
    // in calculatedFields_data().
    goods.setValue(QStringLiteral("ServiceCharge"), QStringLiteral("30"));
    goods.setValue(QStringLiteral("ArriveFreight"), QStringLiteral("200"));
    goods.setValue(QStringLiteral("ForeordainFreight"), QStringLiteral("50"));
    goods.setValue(QStringLiteral("TransferCost"), QStringLiteral("12.5"));
    goods.setValue(QStringLiteral("PickUpCost"), QStringLiteral("10"));
    goods.post();
    QCOMPARE(goods.value(kGetMoneyTotal).toDouble(), 207.5);
    QCOMPARE(goods.value(kGain).toDouble(), 57.5);

    DataSet report;
    report.setCalcFieldsHandler(&fillReportCalcFields);
    report.createInMemory(reportFields());
    report.append();
    report.setValue(QStringLiteral("ServiceCharge"), 30.0);
    report.setValue(QStringLiteral("ArriveFreight"), 200.0);
    report.setValue(QStringLiteral("TransferCost"), 12.5);
    report.post();
    QCOMPARE(report.value(kGetMoneyTotal).toDouble(), 217.5);
    // ForeordainFreight is left unset and counts as 0, so the gain is 30 + 0 - 12.5 = 17.5.
    QCOMPARE(report.value(kGain).toDouble(), 17.5);
}

// The fee is weight times rate, raised to the next whole number when a fraction is left.
void TestConsignment::fee_data()
{
    QTest::addColumn<QVariant>("weight");
    QTest::addColumn<QVariant>("rate");
    QTest::addColumn<qlonglong>("fee");
    // In binary 50 × 1.1 is 55.000000000000007 and would be charged 56.
    QTest::newRow("whole product stays whole") << QVariant(50.0) << QVariant(1.1) << 55LL;
    QTest::newRow("whole product from text") << QVariant("100.0") << QVariant("0.55") << 55LL;
    // 23.1 × 0.30 is 6.93, which is charged as 7.
    QTest::newRow("rounded up") << QVariant(23.1) << QVariant("0.30") << 7LL;
    // The product is only 0.001, so this row fails if the product is rounded to two places before
    // it is raised to 1.
    QTest::newRow("small") << QVariant(0.1) << QVariant(0.01) << 1LL;
    QTest::newRow("no weight") << kNull << QVariant(1.5) << 0LL;
    QTest::newRow("no rate") << QVariant(12.5) << QVariant("") << 0LL;
    // Every fee of a rate is worked out here: typed text that is no number counts as 0.
    QTest::newRow("rate typed wrong") << QVariant("12.5") << QVariant("abc") << 0LL;
    // The text is refused as a whole. Using the digit before the letter o would charge 1 × 2 = 2
    // instead of 0.
    QTest::newRow("weight typed wrong") << QVariant("1o") << QVariant("2") << 0LL;
}

void TestConsignment::fee()
{
    QFETCH(QVariant, weight);
    QFETCH(QVariant, rate);
    QFETCH(qlonglong, fee);
    QCOMPARE(feeFor(weight, rate), fee);
    // A minimum equal to the product still wins; one cent more of product does not.
    if (fee > 0) {
        // An empty minimum means that there is none, so it never applies.
        QVERIFY(!minimumApplies(weight, rate, QVariant()));
        QVERIFY(minimumApplies(weight, rate, QVariant(fee)));
        // One less than the fee is always below the exact product, because the fee is that product
        // rounded up: for 6.93 the fee is 7, and a minimum of 6 does not reach it.
        QVERIFY(!minimumApplies(weight, rate, QVariant(fee - 1)));
    }
}

// The name is what stands before the first slash. A leading slash gives an empty name, and text
// without a slash is returned whole, phone number included.
void TestConsignment::consigneeName_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("name");
    QTest::newRow("two-character name and phone") << "张三/13800138000"
                                                  << "张三";
    QTest::newRow("leading slash") << "/13800138000"
                                   << "";
    QTest::newRow("no slash") << "张三 13800138000"
                              << "张三 13800138000";
    QTest::newRow("first slash only") << "李四/王五/021-1234"
                                      << "李四";
    // Walking two bytes at a time would miss a slash after an odd number of single-byte characters.
    QTest::newRow("odd single-byte prefix") << "A/13800138000"
                                            << "A";
    QTest::newRow("mixed widths") << "A张三/138"
                                  << "A张三";
    QTest::newRow("empty") << ""
                           << "";
}

void TestConsignment::consigneeName()
{
    QFETCH(QString, info);
    QFETCH(QString, name);
    QCOMPARE(Consignment::consigneeName(info), name);
}

void TestConsignment::consigneeNameGbk_data()
{
    // Called as a plain function it adds its columns and rows to the table now being filled, so
    // both variants are held to the same cases.
    consigneeName_data();
}

void TestConsignment::consigneeNameGbk()
{
    QFETCH(QString, info);
    QFETCH(QString, name);
    // Input and expectation are encoded alike and compared as bytes. In GBK the second byte of a
    // character is never below 0x40, so a byte 0x2F is always a real slash and never half of a
    // character.
    QCOMPARE(Consignment::consigneeNameGbk(gbk(info)), gbk(name));
}

void TestConsignment::stateLabel_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("rgb");
    QTest::newRow("browse") << int(DataSet::Browse) << true << "浏览。。" << 0x0909FFu;
    QTest::newRow("edit") << int(DataSet::Edit) << true << "编辑状态" << 0xFF0606u;
    QTest::newRow("insert") << int(DataSet::Insert) << true << "正在添加" << 0xFF0606u;
    // A state without a label of its own reports changed as false, which tells the caller to keep
    // the text and colour already displayed.
    QTest::newRow("other leaves the label") << int(DataSet::Inactive) << false << "" << 0u;
}

void TestConsignment::stateLabel()
{
    QFETCH(int, state);
    QFETCH(bool, changed);
    QFETCH(QString, text);
    QFETCH(uint, rgb);
    const StateLabel label = Consignment::stateLabel(DataSet::State(state));
    QCOMPARE(label.changed, changed);
    // Text and colour carry meaning only when changed is set, so the last row's placeholders are
    // not compared.
    if (changed) {
        QCOMPARE(label.text, text);
        QCOMPARE(uint(label.rgb), rgb);
    }
}

// Windows keeps a colour as 0x00BBGGRR, so red and blue swap places while green stays: 0x00FF0909
// has blue FF and becomes 0x0909FF.
void TestConsignment::windowsColours_data()
{
    QTest::addColumn<uint>("bbggrr");
    QTest::addColumn<uint>("rrggbb");
    // The results of this row and the next are the colours that stateLabel_data() expects for
    // browsing and editing.
    QTest::newRow("browse blue") << 0x00FF0909u << 0x0909FFu;
    QTest::newRow("edit red") << 0x000606FFu << 0xFF0606u;
    // Its three bytes all differ, so a wrong order of any two shows up; the rows above each have
    // two equal bytes.
    QTest::newRow("grid colour") << 0x00F2E4DBu << 0xDBE4F2u;
}

void TestConsignment::windowsColours()
{
    QFETCH(uint, bbggrr);
    QFETCH(uint, rrggbb);
    QCOMPARE(uint(rgbFromWindowsColour(bbggrr)), rrggbb);
}

void TestConsignment::fieldList()
{
    const QList<FieldInfo> &fields = goodsInfoFields();
    QStringList names;
    for (const FieldInfo &f : fields)
        names << f.name;
    // Adding or removing a field changes this count, and the two calculated fields must remain the
    // last ones, as the next checks require.
    QCOMPARE(names.size(), 52);
    QCOMPARE(names.first(), QStringLiteral("NumID"));
    QCOMPARE(names.mid(names.size() - 2), (QStringList{kGetMoneyTotal, kGain}));
    QVERIFY(fields.at(names.size() - 1).calculated && fields.at(names.size() - 2).calculated);
    // contains() respects case, so these names are tested in exactly this spelling. The name is
    // also the failure message, which tells which one of the loop broke the rule.
    for (const char *absent : {"ConsignPayFor", "ConveyanceMode", "FPercentage", "SettleAccountsID",
                               "singleman", "singlenum", "singletime", "FlowNote"})
        QVERIFY2(!names.contains(QLatin1String(absent)), absent);
    for (const char *present :
         {"PickUpCost", "UpdateTime", "paytype", "goodno", "dutyman", "SettleAccountsDate"})
        QVERIFY2(names.contains(QLatin1String(present)), present);
    // caption() finds NumID although it is asked for in lower case, unlike the name checks above.
    QCOMPARE(caption(QStringLiteral("numid")), QStringLiteral("编号"));
    QCOMPARE(caption(QStringLiteral("GoodsWeight")), QStringLiteral("重量"));
    QCOMPARE(caption(QStringLiteral("GetMoneyTotal")), QStringLiteral("收银合计"));
    QCOMPARE(caption(QStringLiteral("Gain")), QStringLiteral("毛利"));
    // A name without a caption gives an empty string, so a caller can tell that there is nothing
    // to display.
    QCOMPARE(caption(QStringLiteral("Addr")), QString());
    const FieldInfo &weight = fields.at(names.indexOf(QStringLiteral("GoodsWeight")));
    QCOMPARE(weight.size, 10);
    QCOMPARE(weight.scale, 1);
    // The alternative caption is kept beside the normal one and adds the unit; caption() above
    // returns the one without it.
    QCOMPARE(weight.altCaption, QStringLiteral("重量(KG)"));
}

void TestConsignment::reportFieldList()
{
    const QList<DataField> fields = reportFields();
    QStringList names;
    for (const DataField &f : fields)
        names << f.name;
    QCOMPARE(names.size(), 38);
    // The report formulas take no pick-up cost, so the field must not appear here either.
    QVERIFY(!names.contains(QStringLiteral("PickUpCost")));
    // mid(36) runs to the end of the list, so the calculated pair has to be the last two of the
    // 38, at indexes 36 and 37.
    QCOMPARE(names.mid(36), (QStringList{kGetMoneyTotal, kGain}));
    QVERIFY(fields.at(36).calculated && fields.at(37).calculated);
    QCOMPARE(fields.at(names.indexOf(QStringLiteral("TransferCost"))).type, QMetaType::Double);
}

// A QCoreApplication is enough, as nothing here opens a window. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConsignment)
#include "tst_consignment.moc"
