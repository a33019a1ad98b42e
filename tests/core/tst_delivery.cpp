/*
 * Feeds typed texts to the functions of Delivery and compares what comes back: the description of
 * a changed sign-off, the sign-off time, the total, the fee after a changed rate, and the change
 * due. Each test reads rows from its data slot, and no state passes between them. Several
 * functions return an optional, so the tables carry a marker value for "no result", which the test
 * turns into a check that nothing was returned.
 */
#include "Delivery.h"

#include <QTest>

// The delivery desk's texts and arithmetic, without a database.
class TestDelivery : public QObject
{
    Q_OBJECT

private slots:
    void changeDescription_data();
    void changeDescription();
    void signForDate_data();
    void signForDate();
    void total_data();
    void total();
    void fees_data();
    void fees();
    void change_data();
    void change();
};

void TestDelivery::changeDescription_data()
{
    QTest::addColumn<QStringList>("asRead"); // remark, signatory, sign-off time
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("expected");

    // Equal values on both sides give an empty string, so a caller can tell that there is nothing
    // to record.
    QTest::newRow("nothing changed")
        << QStringList{"易碎", "", ""} << QStringList{"易碎", "", ""} << QString();
    // Always remark, signatory, sign-off time, whatever order they were typed in.
    QTest::newRow("all three") << QStringList{"", "张三", "2024-01-02 10:00:00"}
                               << QStringList{"到付", "李四", "2024-01-03"}
                               << QStringLiteral(
                                      " ([备注]从： ->到付) ([签收人]从：张三 ->李四)"
                                      " ([签收时间]从：2024-01-02 10:00:00 ->2024-01-03)");
    // Only fields that differ are mentioned: the remark and the time are empty on both sides and
    // leave no trace. A cleared field shows nothing after the arrow.
    QTest::newRow("emptied signatory") << QStringList{"", "张三", ""} << QStringList{"", "", ""}
                                       << QStringLiteral(" ([签收人]从：张三 ->)");
}

void TestDelivery::changeDescription()
{
    QFETCH(QStringList, asRead);
    QFETCH(QStringList, shown);
    QFETCH(QString, expected);
    // The fields are filled by position, so each list needs exactly the order remark, signatory,
    // time and all three entries.
    const Delivery::SignOff was{asRead[0], asRead[1], asRead[2]};
    const Delivery::SignOff now{shown[0], shown[1], shown[2]};
    QCOMPARE(Delivery::changeDescription(was, now), expected);
}

void TestDelivery::signForDate_data()
{
    QTest::addColumn<QString>("signatory");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    // Has to equal the current time that signForDate() passes in, since these rows expect it back.
    // Passing the time as an argument keeps the result independent of the clock.
    const QString t = QStringLiteral("2024-05-06 07:08:09");
    QTest::newRow("typed time kept") << "李四"
                                     << "2024-05-01"
                                     << "2024-05-01";
    QTest::newRow("signatory without time") << "李四"
                                            << "" << t;
    QTest::newRow("blank time counts as none") << "李四"
                                               << "  " << t;
    // Without a signatory the current time is not filled in, and the field stays empty.
    QTest::newRow("neither") << ""
                             << ""
                             << "";
}

void TestDelivery::signForDate()
{
    QFETCH(QString, signatory);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCOMPARE(
        Delivery::signForDate({QString(), signatory, typed}, QStringLiteral("2024-05-06 07:08:09")),
        expected);
}

void TestDelivery::total_data()
{
    QTest::addColumn<QString>("freight");
    QTest::addColumn<QString>("charge");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<qint64>("expected");

    // Freight plus charge minus cost, each rounded up to a whole number: 5 + 6 - 0 = 11.
    QTest::newRow("each rounded up first") << "5"
                                           << "5.5"
                                           << "0" << qint64(11);
    // 200 + 31 - 13 = 218. Rounding the cost up lowers the total, because it is subtracted.
    QTest::newRow("cost rounded up too") << "200"
                                         << "30.1"
                                         << "12.5" << qint64(218);
    // 10 + 1 - 1 = 10.
    QTest::newRow("one place each") << "10.0"
                                    << "0.1"
                                    << "0.9" << qint64(10);
    QTest::newRow("not numbers count as 0") << "abc"
                                            << ""
                                            << "-" << qint64(0);
}

void TestDelivery::total()
{
    QFETCH(QString, freight);
    QFETCH(QString, charge);
    QFETCH(QString, cost);
    QFETCH(qint64, expected);
    QCOMPARE(Delivery::totalOfTexts(freight, charge, cost), expected);
}

// The stored rate is a QVariant because the rows supply it both as a number and as text.
void TestDelivery::fees_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<qint64>("fee"); // -1: the rule does not apply

    QTest::newRow("changed rate") << "0.7" << QVariant(0.5) << "10" << qint64(7);
    // 0.35 × 10.1 is 3.535, which becomes 4.
    QTest::newRow("rounded up") << "0.35" << QVariant(0.5) << "10.1" << qint64(4);
    // 0.28 × 25 is 7.000000000000001 in binary floating point: 8 would overcharge.
    QTest::newRow("exact product") << "0.28" << QVariant(0.5) << "25" << qint64(7);
    // Rates are compared as numbers, so "0.50" against a stored "0.5" is no change and gives no
    // new fee.
    QTest::newRow("same rate as stored text")
        << "0.50" << QVariant(QStringLiteral("0.5")) << "10" << qint64(-1);
    // An empty rate counts as 0. Against a stored 0.5 that is a change, and the fee becomes 0;
    // against a stored 0, in the next row, it is none. A fee of 0 and no fee at all are therefore
    // different results.
    QTest::newRow("emptied rate") << "" << QVariant(0.5) << "10" << qint64(0);
    QTest::newRow("empty and stored 0") << "" << QVariant(0) << "10" << qint64(-1);
}

void TestDelivery::fees()
{
    QFETCH(QString, rate);
    QFETCH(QVariant, stored);
    QFETCH(QString, weight);
    QFETCH(qint64, fee);
    const std::optional<qint64> got = Delivery::feeOnRateChange(rate, stored, weight);
    if (fee < 0) {
        QVERIFY(!got.has_value());
        return;
    }
    QVERIFY(got.has_value());
    QCOMPARE(*got, fee);
    // Reached only where the rate changed: computing straight from the rate must give the same
    // fee.
    QCOMPARE(Delivery::feeFromRate(rate, weight), fee);
}

void TestDelivery::change_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("expected"); // "-": nothing computed

    QTest::newRow("change") << "100"
                            << "11"
                            << "89";
    // A payment below the amount due is still computed, and gives a negative number.
    QTest::newRow("short payment") << "5"
                                   << "11"
                                   << "-6";
    QTest::newRow("blanks around") << " 50 "
                                   << " 11"
                                   << "39";
    // In binary floating point 0.3 - 0.1 is 0.19999999999999998; the text has to read 0.2.
    QTest::newRow("exact") << "0.3"
                           << "0.1"
                           << "0.2";
    // Unlike the total, where such texts count as 0, a blank or malformed payment gives no result.
    // "1x" in the next row is not read as 1.
    QTest::newRow("blank paid") << "  "
                                << "11"
                                << "-";
    QTest::newRow("paid not a number") << "1x"
                                       << "11"
                                       << "-";
}

void TestDelivery::change()
{
    QFETCH(QString, paid);
    QFETCH(QString, due);
    QFETCH(QString, expected);
    const std::optional<QString> got = Delivery::changeText(paid, due);
    // The marker "-" cannot be mistaken for a negative result such as "-6", as the whole text is
    // compared. In the other branch a missing value becomes "(none)", so the comparison fails with
    // a readable text.
    if (expected == QLatin1String("-"))
        QVERIFY(!got.has_value());
    else
        QCOMPARE(got.value_or(QStringLiteral("(none)")), expected);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDelivery)
#include "tst_delivery.moc"
