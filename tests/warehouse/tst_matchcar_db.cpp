/*
 * Tests the car matching window from the button click through its checks and dialogs to the stored
 * columns, the log and the dispatch list. init() stores four consignments in known states under
 * the letters A to D; a test puts some of them in the number list, presses the button and compares
 * the dialogs and the database with what it expects. The dialogs are answered by script, and their
 * message callback also gives a second connection the chance to change a row while the window
 * waits for an answer. The host's refresh count tells whether the window reported a change.
 */
#include "DataSet.h"
#include "Database.h"
#include "Dispatch.h"
#include "DmQuavik.h"
#include "Fixtures.h"
#include "NumberList.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"
#include "Sql.h"
#include "TMatchCar.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;

namespace
{

// The two-desk tests recognise the moment to step in by comparing a dialog's text with this, so it
// must equal the window's wording exactly.
const QString kQuestion = QStringLiteral("是否继续配车？");
const QString kAgain = QStringLiteral("其中有记录刚被其他用户配车，请重新确认！");

// The main window as the car matching sees it: it counts the refreshes asked for.
class CountingHost : public TestHost
{
public:
    // A matching that goes through asks for one refresh; a refused or declined one asks for none.
    void refreshResult() override { ++refreshes; }
    int refreshes = 0;
};

// Reads the stored value, not what the window shows. A placeholder can't stand for a column, so
// the name is put into the text while the id is bound. That also lets an expression such as
// coalesce(FlowNote,'') be passed as the name.
QVariant column(int id, const QString &name)
{
    // Names come from this file only.
    return Sql::scalar(Database::main(),
                       QStringLiteral("select %1 from GoodsInfo where NumID = ?").arg(name), {id});
}

// The log lines of a consignment, each from its "(@)" on.
QStringList logLines(int id)
{
    // A null log becomes an empty string and thus an empty list. Splitting removes the "(@)"
    // marks, so each part gets its mark back: "(@)x;(@)y;" yields "(@)x;" and "(@)y;".
    const QString log = column(id, QStringLiteral("FlowNote")).toString();
    QStringList lines;
    for (const QString &part : log.split(QStringLiteral("(@)"), Qt::SkipEmptyParts))
        lines.append(QStringLiteral("(@)") + part);
    return lines;
}

// The time isn't known beforehand, so only its shape is checked. User and driver are escaped and
// matched literally, blanks included, and the anchors make the pattern cover the line from its
// mark to the driver's name.
QRegularExpression lineOf(const QString &user, const QString &driver)
{
    return QRegularExpression(
        QStringLiteral("^\\(@\\)") + QRegularExpression::escape(user) +
        QStringLiteral(" \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 配车，司机是：") +
        QRegularExpression::escape(driver) + QLatin1Char('$'));
}

} // namespace

// "配车": the checks, the question, the one update with its log line, the
// dispatch list, and two desks working on the same consignments.
class TestMatchCar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refusals_data();
    void refusals();
    void matching_data();
    void matching();
    void typedNumbersAndDispatchList();
    void confirmWhileMatching();
    void overlappingMatchings_data();
    void overlappingMatchings();

private:
    void fill(const QStringList &keys);
    void click(const char *button);

    std::unique_ptr<WindowFixture> f;
    // The window is given a bare pointer to it, so it may be released only after the window.
    std::unique_ptr<CountingHost> host;
    QPointer<TMatchCar> w;
    // A: free; B: confirmed; C: matched to 李四; D: free, FlowNote null.
    QHash<QString, int> ids;
};

void TestMatchCar::init()
{
    QUAVIK_WINDOW_FIXTURE(f, QStringList{QStringLiteral("MatchCar")});
    host = std::make_unique<CountingHost>();
    ids.clear();
    // A's bill number sorts after C's although A is stored first, which lets the dispatch list
    // test tell bill order from order of entry. The log starts with one line, so a matching must
    // append to it and not replace it.
    ids[QStringLiteral("A")] =
        Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                  {QStringLiteral("BillID"), QStringLiteral("B-2")},
                                  {QStringLiteral("FlowNote"), QStringLiteral("(@)录入 开单;")}});
    // ConfirmMan is what bars this one from matching.
    ids[QStringLiteral("B")] =
        Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")},
                                  {QStringLiteral("FlowNote"), QStringLiteral("")},
                                  {QStringLiteral("ConfirmMan"), QStringLiteral("财务甲")}});
    // Driver and time appear in the warning that precedes the question, so both have fixed values.
    ids[QStringLiteral("C")] = Fixtures::addConsignment(
        {{QStringLiteral("Addr"), QStringLiteral("北京")},
         {QStringLiteral("BillID"), QStringLiteral("B-1")},
         {QStringLiteral("Motorman"), QStringLiteral("李四")},
         {QStringLiteral("MatchCarDate"), QStringLiteral("2024-03-01 09:00:00")},
         {QStringLiteral("FlowNote"), QStringLiteral("")}});
    // In SQL a null joined with text stays null, so D shows whether the first log line of a
    // consignment gets lost.
    ids[QStringLiteral("D")] =
        Fixtures::addConsignment({{QStringLiteral("Addr"), QStringLiteral("北京")}});
    w = new TMatchCar(host.get());
    w->show();
}

void TestMatchCar::cleanup()
{
    // The window goes first, as it was built on the host and the fixture.
    delete w.data();
    host.reset();
    f.reset();
}

void TestMatchCar::fill(const QStringList &keys)
{
    // A known letter gives its consignment's id, other text is read as the number itself: "A"
    // becomes A's id, "99999" stays 99999.
    for (const QString &key : keys)
        w->numberList->appendNumber(ids.value(key, key.toInt()));
}

void TestMatchCar::click(const char *button)
{
    auto *b = w->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(b);
    b->click();
}

void TestMatchCar::refusals_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("message");
    // Object name of the widget that must have the focus afterwards; left empty, the focus isn't
    // checked.
    QTest::addColumn<QString>("focus");
    // Whether the form is reset by the refusal.
    QTest::addColumn<bool>("cleared");

    const QStringList a{QStringLiteral("A")};
    // A blank alone counts as no driver.
    QTest::newRow("no driver") << " "
                               << "2024-03-02 10:00:00" << a << "请填写司机名称！"
                               << "EdtMotorman" << false;
    QTest::newRow("no time") << "王五"
                             << "" << a << "请填写配车时间！"
                             << "EdtMatchCarDate" << false;
    QTest::newRow("empty list") << "王五"
                                << "2024-03-02 10:00:00" << QStringList{} << "请输入要配车的编号！"
                                << "DbgEhBasic" << false;
    // The list has entries, but none with a number, which calls for another message than a list
    // without entries.
    QTest::newRow("only empty entries")
        << "王五"
        << "2024-03-02 10:00:00" << QStringList{"", ""} << "编号不能为空！"
        << "DbgEhBasic" << false;
    // The one case here that passes the input checks and fails on the lookup; it is also the one
    // that resets the form.
    QTest::newRow("no such consignment")
        << "王五"
        << "2024-03-02 10:00:00" << QStringList{"99991", "99992"} << "没有找到匹配记录！"
        << "" << true;
}

void TestMatchCar::refusals()
{
    QFETCH(QString, driver);
    QFETCH(QString, date);
    QFETCH(QStringList, list);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(bool, cleared);

    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus check needs an active host.
    host->show();
    QApplication::setActiveWindow(host.get());
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    DataSet *ds = w->numberList->dataSet();
    for (const QString &key : list) {
        ds->append();
        // Without this call the entry is posted with no number, which fill() could not produce.
        if (!key.isEmpty())
            ds->setValue(QStringLiteral("Num"), ids.value(key, key.toInt()));
        ds->post();
    }
    w->EdtMotorman->setText(driver);
    w->EdtMatchCarDate->setText(date);
    click("bsSkinSpbtnMatchCar");

    QCOMPARE(f->dialogs().texts(), QStringList{message});
    QCOMPARE(f->dialogs().lastMessage().caption, DialogService::applicationTitle());
    QCOMPARE(f->dialogs().lastMessage().icon, DialogService::Icon::Information);
    if (!focus.isEmpty()) {
        QWidget *focused = QApplication::focusWidget();
        // A missing focus widget compares as an empty name and fails with a readable message.
        QCOMPARE(focused ? focused->objectName() : QString(), focus);
    }
    // A refused list must survive for correction, entries without a number included. It may be
    // empty only if the form was reset or nothing was entered.
    QCOMPARE(w->numberList->entries().isEmpty(), cleared || list.isEmpty());
    if (cleared) {
        QVERIFY(w->EdtMotorman->text().isEmpty());
        // The time is filled in again rather than blanked: "2024-03-02 10:00:00" has 19
        // characters.
        QCOMPARE(w->EdtMatchCarDate->text().size(), 19);
    }
    QVERIFY(column(ids["A"], QStringLiteral("Motorman")).isNull());
    QCOMPARE(host->refreshes, 0);
}

void TestMatchCar::matching_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("answer"); // to the question, when it is asked
    // Expected dialogs in order. The ids are known only once init() has run, so {C} stands for C's
    // id until matching() replaces it.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("matched");

    QTest::newRow("plain list") << QStringList{"A", "D"} << "王五" << int(Answer::Yes)
                                << QStringList{"配车成功！"} << QStringList{"A", "D"};
    // One confirmed consignment blocks the whole list: A and D stay unmatched and the question
    // isn't asked.
    QTest::newRow("confirmed among others: nothing, only it listed")
        << QStringList{"A", "B", "D"} << "王五" << int(Answer::Yes)
        << QStringList{"{B}------财务甲\n\r"} << QStringList{};
    // Yes applies to the free and the already matched ones alike, so C loses 李四 as its driver.
    QTest::newRow("already matched, Yes re-assigns the list")
        << QStringList{"A", "C"} << "王五" << int(Answer::Yes)
        << QStringList{"{C}--李四--2024-03-01 09:00:00\n\r", "是否继续配车？", "配车成功！"}
        << QStringList{"A", "C"};
    QTest::newRow("already matched, No changes nothing")
        << QStringList{"A", "C"} << "王五" << int(Answer::No)
        << QStringList{"{C}--李四--2024-03-01 09:00:00\n\r", "是否继续配车？"} << QStringList{};
    // The repeated A gets one log line and one row on the dispatch list. An unknown number passes
    // silently as long as another one is found.
    QTest::newRow("duplicates once, unknown numbers ignored")
        << QStringList{"A", "A", "99999"} << "王五" << int(Answer::Yes) << QStringList{"配车成功！"}
        << QStringList{"A"};
    // The quote in the name must come through the update unchanged, both in the column and in the
    // log.
    QTest::newRow("driver stored trimmed, logged as typed")
        << QStringList{"D"} << "  王'五 " << int(Answer::Yes) << QStringList{"配车成功！"}
        << QStringList{"D"};
}

void TestMatchCar::matching()
{
    QFETCH(QStringList, list);
    QFETCH(QString, driver);
    QFETCH(int, answer);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, matched);
    for (QString &box : boxes)
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            box.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'),
                        QString::number(it.value()));

    QHash<QString, QStringList> logsBefore;
    // Taken before the click, because A already has a line and the comparison is about what gets
    // added.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        logsBefore[it.key()] = logLines(it.value());
    f->dialogs().setDefaultAnswer(Answer(answer));
    fill(list);
    // The time field isn't touched: the window must open with a time in it, or the matching would
    // be refused.
    w->EdtMotorman->setText(driver);
    int previews = 0;
    f->dialogs().setOnPreview([&previews](QWidget *) { ++previews; });
    click("bsSkinSpbtnMatchCar");

    QCOMPARE(f->dialogs().texts(), boxes);
    if (boxes.first().endsWith(QStringLiteral("\n\r"))) {
        // 财务 occurs in B's ConfirmMan but not in C's driver, so it tells the list of confirmed
        // consignments from that of matched ones.
        const bool confirmed = boxes.first().contains(QStringLiteral("财务"));
        QCOMPARE(f->dialogs().messages().first().caption,
                 confirmed ? Dispatch::confirmedCaption() : Dispatch::matchedCaption());
    }
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        const int id = it.value();
        if (matched.contains(it.key())) {
            QCOMPARE(column(id, QStringLiteral("Motorman")).toString(), driver.trimmed());
            QCOMPARE(column(id, QStringLiteral("DeliverMode")).toString(), QStringLiteral("送货"));
            // One time serves the whole update: delivery date and update time must equal the
            // matching time to the second.
            const QString t = column(id, QStringLiteral("MatchCarDate")).toString();
            QCOMPARE(t.size(), 19);
            QCOMPARE(column(id, QStringLiteral("DeliverDate")).toString(), t);
            QCOMPARE(column(id, QStringLiteral("UpdateTime")).toString(), t);
            // One line more, the database's own append (a null log included).
            const QStringList lines = logLines(id);
            // Everything but the last line must be as before, so exactly one line was added. For D
            // that means from none to one.
            QCOMPARE(lines.mid(0, lines.size() - 1), logsBefore.value(it.key()));
            QVERIFY2(lineOf(QStringLiteral("测试员"), driver).match(lines.last()).hasMatch(),
                     qPrintable(lines.last()));
        } else {
            // Consignments left out of the matching, or spared by a refusal or a No, keep log and
            // driver.
            QCOMPARE(logLines(id), logsBefore.value(it.key()));
            if (it.key() == QLatin1String("C"))
                QCOMPARE(column(id, QStringLiteral("Motorman")).toString(), QStringLiteral("李四"));
            else
                QVERIFY(column(id, QStringLiteral("Motorman")).isNull());
        }
    }
    QCOMPARE(host->refreshes, matched.isEmpty() ? 0 : 1);
    QCOMPARE(previews, matched.isEmpty() ? 0 : 1);
    // One row per consignment, not per entry: "A", "A", "99999" gives 1.
    if (!matched.isEmpty())
        QCOMPARE(f->dm().SmpDsMatchCar->rowCount(), matched.size());
}

void TestMatchCar::typedNumbersAndDispatchList()
{
    // Numbers typed into the grid, in the order of the bill numbers on the list.
    ProjectGrid *grid = w->findChild<ProjectGrid *>(QStringLiteral("DbgEhBasic"));
    QVERIFY(grid);
    for (const QString &key : {QStringLiteral("A"), QStringLiteral("C")}) {
        for (const QChar ch : QString::number(ids[key])) {
            // Looked up again for each key: while no editor is open the digit goes to the grid,
            // and once typing has opened one, the following digits belong there.
            QWidget *target = w->numberList->editor()
                                  ? static_cast<QWidget *>(w->numberList->editor())
                                  : static_cast<QWidget *>(grid);
            QTest::keyClick(target, ch.toLatin1());
        }
        QTest::keyClick(w->numberList->editor(), Qt::Key_Return);
    }
    w->EdtMotorman->setText(QStringLiteral("王五"));
    // Needed because C already has a driver, which brings up the question.
    f->dialogs().setDefaultAnswer(Answer::Yes);
    ReportDocument doc;
    f->dialogs().setOnPreview([&doc](QWidget *preview) {
        auto *p = qobject_cast<ReportPreview *>(preview);
        QVERIFY(p);
        doc = p->document();
    });
    click("bsSkinSpbtnMatchCar");

    QCOMPARE(f->dialogs().lastMessage().text, QStringLiteral("配车成功！"));
    QCOMPARE(doc.name, QStringLiteral("frRepMatchCar"));
    QVERIFY(doc.unresolved.isEmpty());
    QCOMPARE(doc.pageCount(), 1);
    const QList<PageItem> detail = doc.pages.first().itemsOf(BandKind::Detail);
    QStringList numbers;
    // The detail band holds other cells as well; picking out the two ids leaves just their order.
    for (const PageItem &item : detail)
        if (item.text == QString::number(ids["A"]) || item.text == QString::number(ids["C"]))
            numbers << item.text;
    // Ordered by bill number: C's "B-1" before A's "B-2".
    QCOMPARE(numbers, (QStringList{QString::number(ids["C"]), QString::number(ids["A"])}));
    QVERIFY(doc.pages.first().contains(QStringLiteral("总票数")));
}

void TestMatchCar::confirmWhileMatching()
{
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks at once are tested on PostgreSQL");
    QSqlDatabase desk2 = TestSupport::openSecond(QStringLiteral("desk2"));
    QVERIFY(desk2.isOpen());
    const int a = ids["A"];
    // Finance confirms A while the dispatcher reads the question.
    f->dialogs().setOnMessage([&](const ScriptedDialogs::Message &m) {
        // The question is open at this point, so the change lands after the window has read the
        // rows and before it writes them.
        if (m.text == kQuestion)
            Fixtures::pastRules(desk2, QStringLiteral("update GoodsInfo set ConfirmMan = ? where NumID = ?"),
                      {QStringLiteral("财务乙"), a});
    });
    f->dialogs().setDefaultAnswer(Answer::Yes);
    // C is there to raise the question; A and D alone would be matched without one.
    fill({QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")});
    w->EdtMotorman->setText(QStringLiteral("王五"));
    click("bsSkinSpbtnMatchCar");
    // The callback refers to local variables of this function, while the dialogs live on until
    // cleanup().
    f->dialogs().setOnMessage({});
    // Qt expects no QSqlDatabase copy to be in use when its connection is removed, so the local
    // one is let go first.
    desk2 = QSqlDatabase();
    TestSupport::closeSecond(QStringLiteral("desk2"));

    const ScriptedDialogs::Message last = f->dialogs().lastMessage();
    QCOMPARE(last.caption, Dispatch::confirmedCaption());
    // 财务乙 was stored only after the question came up, so the confirmation must have been looked up
    // again after the Yes.
    QCOMPARE(last.text, QString::number(a) + QStringLiteral("------财务乙\n\r"));
    // The whole list stays as it was.
    QVERIFY(column(a, QStringLiteral("Motorman")).isNull());
    // D was free and unconfirmed, yet it must not be matched on its own: the list goes through as
    // a whole or not at all.
    QVERIFY(column(ids["D"], QStringLiteral("Motorman")).isNull());
    QCOMPARE(column(ids["C"], QStringLiteral("Motorman")).toString(), QStringLiteral("李四"));
    for (const QString &key : {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")})
        QVERIFY(!column(ids[key], QStringLiteral("coalesce(FlowNote,'')"))
                     .toString()
                     .contains(QStringLiteral("王五")));
    QCOMPARE(host->refreshes, 0);
}

void TestMatchCar::overlappingMatchings_data()
{
    QTest::addColumn<int>("secondAnswer");
    QTest::newRow("asked again, Yes") << int(Answer::Yes);
    QTest::newRow("asked again, No") << int(Answer::No);
}

void TestMatchCar::overlappingMatchings()
{
    QFETCH(int, secondAnswer);
    if (TestSupport::backend() != Backend::Postgres)
        QSKIP("two desks at once are tested on PostgreSQL");
    QSqlDatabase desk2 = TestSupport::openSecond(QStringLiteral("desk2"));
    QVERIFY(desk2.isOpen());
    const int a = ids["A"];
    const int c = ids["C"];
    // A second dispatcher gives A to 赵六 while the first reads the question.
    int questions = 0;
    f->dialogs().setOnMessage([&](const ScriptedDialogs::Message &m) {
        // Steps in at the first question only; the counter goes on, so the end of the test can
        // tell that it was asked twice.
        if (m.text == kQuestion && ++questions == 1) {
            // Calls the matching directly on the second connection, without a window, so this one
            // raises no dialogs of its own.
            const Dispatch::MatchResult r = Dispatch::matchCar({a}, QStringLiteral("赵六"),
                                                               QStringLiteral("调度乙"), {}, desk2);
            QCOMPARE(r.status, Dispatch::MatchResult::Matched);
        }
    });
    // In order of appearance: the list with C, the question, the notice of the change, the new
    // list, the question again. A success message after that gets the default answer.
    f->dialogs().queueAnswers(
        {Answer::Ok, Answer::Yes, Answer::Ok, Answer::Ok, Answer(secondAnswer)});
    f->dialogs().setDefaultAnswer(Answer::Ok);
    fill({QStringLiteral("A"), QStringLiteral("C")});
    w->EdtMotorman->setText(QStringLiteral("王五"));
    click("bsSkinSpbtnMatchCar");
    f->dialogs().setOnMessage({});
    desk2 = QSqlDatabase();
    TestSupport::closeSecond(QStringLiteral("desk2"));

    const QStringList texts = f->dialogs().texts();
    // Dialogs 0 and 1 were the first list and its question, so the notice is the third.
    QCOMPARE(texts.value(2), kAgain);
    // Asked again with the drivers as they are now.
    QVERIFY2(texts.value(3).startsWith(QString::number(a) + QStringLiteral("--赵六--")),
             qPrintable(texts.value(3)));
    // The second warning covers the whole selection again, including C, whose driver hasn't
    // changed.
    QVERIFY(texts.value(3).contains(QString::number(c) + QStringLiteral("--李四--")));
    QCOMPARE(texts.value(4), kQuestion);
    QCOMPARE(questions, 2);

    const QStringList logA = logLines(a);
    QVERIFY(
        lineOf(QStringLiteral("调度乙"), QStringLiteral("赵六")).match(logA.value(1)).hasMatch());
    if (Answer(secondAnswer) == Answer::Yes) {
        QCOMPARE(texts.last(), QStringLiteral("配车成功！"));
        QCOMPARE(column(a, QStringLiteral("Motorman")).toString(), QStringLiteral("王五"));
        QCOMPARE(column(c, QStringLiteral("Motorman")).toString(), QStringLiteral("王五"));
        // Both desks' lines are kept, the second desk's first.
        QCOMPARE(logA.size(), 3);
        QVERIFY(lineOf(QStringLiteral("测试员"), QStringLiteral("王五"))
                    .match(logA.value(2))
                    .hasMatch());
        QCOMPARE(host->refreshes, 1);
    } else {
        // Nothing follows the second question: no success message, and 赵六 keeps A as the other
        // desk stored it.
        QCOMPARE(texts.size(), 5);
        QCOMPARE(column(a, QStringLiteral("Motorman")).toString(), QStringLiteral("赵六"));
        QCOMPARE(column(c, QStringLiteral("Motorman")).toString(), QStringLiteral("李四"));
        // The line from init() and the second desk's; the window's own first attempt must have
        // left no trace in the log.
        QCOMPARE(logA.size(), 2);
        QVERIFY(logLines(c).isEmpty());
        QCOMPARE(host->refreshes, 0);
    }
}

QTEST_MAIN(TestMatchCar)
#include "tst_matchcar_db.moc"
