/*
 * Runs the combined report window against a small set of consignments and checks the order of its
 * lines, its exact sums, its printed pages, its refusals and its export. A test adds rows through
 * the fixture, builds the window, sets the source and the dates, and presses Find; printing and
 * exporting work on what Find loaded. Scripted dialogs stand in for the real ones, so messages,
 * previews and save paths can be read back or queued beforehand. The printed document is caught
 * from the preview and compared as lines of text per band.
 */
#include "CombinedReport.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "GridFooter.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "ReportRenderer.h"
#include "TRepPrint.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QFileInfo>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Icon = DialogService::Icon;

// The refusal table has a column of this enum, and QTest stores column values in a QVariant, which
// needs the type known to the meta-type system.
Q_DECLARE_METATYPE(DialogService::Icon)

namespace
{

// Amounts come in as text and are stored as text values, so 0.1 reaches the database as written
// and not as a rounded double. Consignee and piece count are the same in each row; the subtotals
// therefore show one piece per consignment.
void add(const char *addr, const char *consign, const char *input, const char *weight,
         const char *service, const char *arrive, const char *foreordain, const char *transfer,
         const char *pickUp)
{
    Fixtures::addConsignment({{"Addr", QString::fromUtf8(addr)},
                              {"Consign", QString::fromUtf8(consign)},
                              {"InputDate", QString::fromUtf8(input)},
                              {"ConsigneeInfo", QStringLiteral("张三/13800000000")},
                              {"GoodsCount", 1},
                              {"GoodsWeight", QString::fromUtf8(weight)},
                              {"ServiceCharge", QString::fromUtf8(service)},
                              {"ArriveFreight", QString::fromUtf8(arrive)},
                              {"ForeordainFreight", QString::fromUtf8(foreordain)},
                              {"TransferCost", QString::fromUtf8(transfer)},
                              {"PickUpCost", QString::fromUtf8(pickUp)}});
}

// Amounts whose binary sums drift (0.1 + 0.2), so only exact sums print as below.
//   顺丰 03-01: 0.1 kg 0.1 0.2 0 0 0 → collects 0.3, gain 0.1
//   顺丰 03-01: 0.2 kg 0.2 0.1 0 0 0 → 0.3, 0.2
//   顺丰 03-02: 1 kg  30 200 50 12.5 10 → 207.5, 57.5
//   申通 03-01: 2 kg  5  0   1  1    0.5 → 3.5, 4.5
// (entered in another order, and one of another branch and one of another month).
void addFixture()
{
    // The order of these calls fixes the numbers the tests expect: this row becomes NumID 1, the
    // 申通 row 2, and the two small 顺丰 rows 3 and 4. Moving a line changes the expected sequence 2,
    // 3, 4, 1.
    add("北京", "顺丰", "2026-03-02 08:00:00", "1", "30", "200", "50", "12.5", "10");
    add("北京", "申通", "2026-03-01 09:00:00", "2", "5", "0", "1", "1", "0.5");
    add("北京", "顺丰", "2026-03-01 10:00:00", "0.2", "0.2", "0.1", "0", "0", "0");
    add("北京", "顺丰", "2026-03-01 08:00:00", "0.1", "0.1", "0.2", "0", "0", "0");
    // The nines would be plain in any total they slipped into: this row has the right month but
    // the wrong branch, the next one the right branch but the wrong month.
    add("上海", "顺丰", "2026-03-01 08:00:00", "9", "9", "9", "9", "9", "9");
    add("北京", "顺丰", "2026-04-01 08:00:00", "9", "9", "9", "9", "9", "9");
}

// The lines of the bands of \a kind, each as its texts left to right joined by "|".
QStringList bandLines(const ReportDocument &doc, BandKind kind)
{
    // Items are sorted by position through two nested maps, whose keys are the top and left edges
    // in tenths of a unit, rounded to whole numbers. Rounding puts texts on one line even if their
    // tops differ by a tiny fraction. Empty texts are dropped, so an expected line has no gaps;
    // two items at the same rounded place would leave only the later one.
    QStringList out;
    for (const ReportPage &page : doc.pages) {
        QMap<int, QMap<int, QString>> byLine;
        for (const PageItem &item : page.itemsOf(kind))
            if (!item.text.isEmpty())
                byLine[qRound(item.rect.top() * 10)][qRound(item.rect.left() * 10)] = item.text;
        for (const auto &line : byLine)
            out << QStringList(line.values()).join(QLatin1Char('|'));
    }
    return out;
}

QStringList column(const DataSet *ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->value(r, ds->fieldIndex(field)).toString();
    return out;
}

} // namespace

// The combined report: lines of the result list or of a range, by agent and
// day, with exact subtotals and the grand total on landscape pages.
class TestRepPrint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void subtotalsAndGrandTotal_data();
    void subtotalsAndGrandTotal();
    void pagesCarryHeadersAndNumbers();
    void refusals_data();
    void refusals();
    void exportNeedsItsRight();

private:
    TRepPrint *window();
    ReportDocument print(TRepPrint *w);

    std::unique_ptr<WindowFixture> m_fx;
    // Shared by all tests of the class, unlike the window fixture, which is built anew for each
    // data row.
    QTemporaryDir m_dir;
};

void TestRepPrint::init()
{
    // The list holds the rights of the logged-in user. Export needs this one; exportNeedsItsRight
    // builds a second fixture with an empty list to see the refusal.
    QUAVIK_WINDOW_FIXTURE(m_fx, QStringList{QStringLiteral("RepPrintExport")});
}

void TestRepPrint::cleanup()
{
    m_fx.reset();
}

// Call it after the result list has been opened, if the test needs one: the window chooses its
// source button while it is being built, and subtotalsAndGrandTotal checks that choice.
TRepPrint *TestRepPrint::window()
{
    return new TRepPrint(&m_fx->host());
}

// Gets the document by way of the preview: the hook copies it out while the click on Print is
// being handled. If no report preview appears, the result is an empty document. The hook refers to
// a local variable, so it has to be taken out again before the method returns.
ReportDocument TestRepPrint::print(TRepPrint *w)
{
    ReportDocument doc;
    m_fx->dialogs().setOnPreview([&doc](QWidget *p) {
        if (auto *preview = qobject_cast<ReportPreview *>(p))
            doc = preview->document();
    });
    w->bsSkinSpbtnPrint->click();
    m_fx->dialogs().setOnPreview({});
    return doc;
}

void TestRepPrint::subtotalsAndGrandTotal_data()
{
    QTest::addColumn<bool>("fromResult");
    QTest::newRow("range of input days") << false;
    QTest::newRow("current result list") << true;
}

void TestRepPrint::subtotalsAndGrandTotal()
{
    QFETCH(bool, fromResult);
    addFixture();
    // Text comparison puts '2026-04' before '2026-04-01 08:00:00', so the April row stays out of
    // the list. Ordering by NumID gives 1, 2, 3, 4, which the report has to rearrange by itself.
    if (fromResult)
        m_fx->dm().SmpDsGoodsInfo->open(
            QStringLiteral("select * from GoodsInfo where Addr = '北京' and InputDate < '2026-04' "
                           "order by NumID"));
    TRepPrint *w = window();
    // Checked before anything is clicked: with an open result list the window starts on that
    // source, without one on the date range.
    QCOMPARE(w->RbResult->isChecked(), fromResult);
    w->DpInputFrom->setText(QStringLiteral("2026-03-01"));
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    w->bsSkinSpbtnFind->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    // By agent, day and number, whatever order the source has.
    QCOMPARE(column(w->lines(), QStringLiteral("NumID")), (QStringList{"2", "3", "4", "1"}));
    QCOMPARE(column(w->lines(), QStringLiteral("GetMoneyTotal")),
             (QStringList{"3.5", "0.3", "0.3", "207.5"}));
    const auto footer = [w](const char *field) {
        return w->DbgEhRepPrint->footer()->text(
            w->DbgEhRepPrint->columnOfField(QLatin1String(field)));
    };
    // This footer counts the lines; a sum of the numbers would be 10.
    QCOMPARE(footer("NumID"), QStringLiteral("4"));
    // 3.5 + 0.3 + 0.3 + 207.5 = 211.6, and the gain below is 4.5 + 0.2 + 0.1 + 57.5 = 62.3, both
    // without a binary remainder.
    QCOMPARE(footer("GetMoneyTotal"), QStringLiteral("211.6"));
    QCOMPARE(footer("Gain"), QStringLiteral("62.3"));

    const ReportDocument doc = print(w);
    QVERIFY(doc.unresolved.isEmpty());
    // Each line: the caption, then pieces, weight, charge, freight, prepaid,
    // transfer, pick-up, collected and gain.
    QCOMPARE(bandLines(doc, BandKind::GroupFooter),
             (QStringList{"2026-03-01 小计：1 票|1|2.0|5.0|0.0|1.0|1.0|0.5|3.5|4.5",
                          "申通 合计：1 票|1|2.0|5.0|0.0|1.0|1.0|0.5|3.5|4.5",
                          "2026-03-01 小计：2 票|2|0.3|0.3|0.3|0.0|0.0|0.0|0.6|0.3",
                          "2026-03-02 小计：1 票|1|1.0|30.0|200.0|50.0|12.5|10.0|207.5|57.5",
                          "顺丰 合计：3 票|3|1.3|30.3|200.3|50.0|12.5|10.0|208.1|57.8"}));
    // The grand total must agree with the agent totals above, 3.5 + 208.1 = 211.6 collected, and
    // with the footer of the grid.
    QCOMPARE(bandLines(doc, BandKind::Summary),
             (QStringList{"总计：4 票|4|3.3|35.3|200.3|51.0|13.5|10.5|211.6|62.3"}));
    // March 1 occurs under both agents and must open a group in each, which is why the day's
    // heading repeats the agent in brackets.
    QCOMPARE(bandLines(doc, BandKind::GroupHeader),
             (QStringList{"代理：申通", "录入日期：2026-03-01（申通）", "代理：顺丰",
                          "录入日期：2026-03-01（顺丰）", "录入日期：2026-03-02（顺丰）"}));
}

void TestRepPrint::pagesCarryHeadersAndNumbers()
{
    m_fx->user().CompanyName = QStringLiteral("示范货运");
    // Agents alternate and days run from 01 to 05, so 60 rows spread over ten agent-and-day groups
    // of six, enough lines to need a second page.
    for (int i = 0; i < 60; ++i)
        add("北京", i % 2 ? "顺丰" : "申通",
            qPrintable(
                QStringLiteral("2026-03-%1 08:00:00").arg(1 + i % 5, 2, 10, QLatin1Char('0'))),
            "1", "1", "1", "0", "0", "0");
    TRepPrint *w = window();
    w->RbRange->setChecked(true);
    w->DpInputFrom->setText(QStringLiteral("2026-03-01"));
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    w->bsSkinSpbtnFind->click();
    const ReportDocument doc = print(w);
    QVERIFY(doc.pageCount() >= 2);
    // The headings must be repeated on each page, and the page count in "共%2页" can only be right
    // if it was filled in after the whole layout was known.
    for (const ReportPage &page : doc.pages) {
        QVERIFY(page.width > page.height);
        for (const QString &text :
             {QStringLiteral("示范货运（北京）"), QStringLiteral("综合报表"),
              QStringLiteral("录入日期：2026-03-01 至 2026-03-31"), QStringLiteral("收银合计"),
              QStringLiteral("第%1页 共%2页").arg(page.number).arg(doc.pageCount())})
            QVERIFY2(page.contains(text), qPrintable(text));
    }
    QVERIFY(doc.pages.last().contains(QStringLiteral("总计：60 票")));
}

void TestRepPrint::refusals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("fromResult");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Icon>("icon");

    // The end date is 2026-03-31 in each case, so the start date alone decides whether the range
    // is reversed, incomplete or empty. Here the result list is chosen although no query has been
    // run.
    QTest::newRow("no result list") << "bsSkinSpbtnFind" << true << "2026-03-01"
                                    << "请先执行查询！" << Icon::Information;
    QTest::newRow("reversed range") << "bsSkinSpbtnFind" << false << "2026-04-01"
                                    << "开始日期不能晚于结束日期！" << Icon::Warning;
    QTest::newRow("no start") << "bsSkinSpbtnFind" << false << ""
                              << "请填写开始日期和结束日期！" << Icon::Warning;
    // The fixture has March rows on the 1st and 2nd only, so a range from the 20th is valid and
    // finds nothing.
    QTest::newRow("nothing entered") << "bsSkinSpbtnFind" << false << "2026-03-20"
                                     << "找不到匹配记录！" << Icon::Information;
    // The range is good, but Find was not pressed: Print and Export must not load the lines
    // themselves.
    QTest::newRow("print first") << "bsSkinSpbtnPrint" << false << "2026-03-01"
                                 << "没有可以打印的数据，请先查询！" << Icon::Information;
    QTest::newRow("export first") << "bsSkinSpbtnExport" << false << "2026-03-01"
                                  << "没有可以导出的数据，请先查询！" << Icon::Information;
}

void TestRepPrint::refusals()
{
    QFETCH(QString, button);
    QFETCH(bool, fromResult);
    QFETCH(QString, from);
    QFETCH(QString, text);
    QFETCH(Icon, icon);
    addFixture();
    TRepPrint *w = window();
    (fromResult ? w->RbResult : w->RbRange)->setChecked(true);
    w->DpInputFrom->setText(from);
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    // The button is found by its object name, so the names in the table must match those of the
    // widgets exactly.
    w->findChild<QPushButton *>(button)->click();
    QCOMPARE(m_fx->dialogs().texts(), QStringList{text});
    QCOMPARE(m_fx->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(m_fx->dialogs().lastMessage().icon, icon);
    QVERIFY(w->lines()->isEmpty());
    QVERIFY(m_fx->dialogs().previews().isEmpty());
    QVERIFY(m_fx->dialogs().saves().isEmpty());
}

void TestRepPrint::exportNeedsItsRight()
{
    addFixture();
    TRepPrint *w = window();
    w->RbRange->setChecked(true);
    w->DpInputFrom->setText(QStringLiteral("2026-03-01"));
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    w->bsSkinSpbtnFind->click();
    const QString path = m_dir.filePath(QStringLiteral("report.xls"));
    // The path has to be queued before the click, because the save dialog is answered while the
    // click is handled.
    m_fx->dialogs().queueSavePath(path);
    w->bsSkinSpbtnExport->click();
    QVERIFY(m_fx->dialogs().messages().isEmpty());
    QCOMPARE(m_fx->dialogs().saves().first().defaultName, QStringLiteral("综合报表"));
    QVERIFY(QFileInfo(path).size() > 0);
    // Every heading of the sheet is Chinese.
    for (const ExportColumn &c : CombinedReport::exportColumns()) {
        QVERIFY2(!c.title.isEmpty(), qPrintable(c.fieldName));
        QVERIFY2(!c.title.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(c.title));
    }

    // Without the right nothing is asked and nothing written.
    m_fx.reset();
    QUAVIK_WINDOW_FIXTURE(m_fx, QStringList{});
    addFixture();
    w = window();
    w->RbRange->setChecked(true);
    w->DpInputFrom->setText(QStringLiteral("2026-03-01"));
    w->DpInputTo->setText(QStringLiteral("2026-03-31"));
    w->bsSkinSpbtnFind->click();
    w->bsSkinSpbtnExport->click();
    // Exactly one message, and it comes from Export: Find works without the right.
    QCOMPARE(m_fx->dialogs().texts(), QStringList{QStringLiteral("你好！你还没有开通这个权限！")});
    QVERIFY(m_fx->dialogs().saves().isEmpty());
}

// The test class is declared in this source file, so the moc output must be included below it for
// the meta-object code to be compiled.
QTEST_MAIN(TestRepPrint)
#include "tst_repprint_db.moc"
