/*
 * Drives a NumberList through real key, mouse and input method events and checks what ends up in
 * its rows, its footer and its parsed numbers. The helpers turn a short script into key presses,
 * so one string such as "12\n34" stands for a whole typing session. Every test gets a new list and
 * a new set of scripted dialogs from init, and both go again in cleanup. A test types first, then
 * calls saveEntry to settle whatever is still open in a cell, and only then compares the entries.
 */
#include "DataSet.h"
#include "NumberList.h"
#include "ProjectGrid.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Answer = DialogService::Answer;

namespace
{

// Types \a script as a user would: digits and letters go to the widget that
// has the keys (the open cell editor, else the grid), '\n' is Enter and
// '\x1b' is Escape.
void type(NumberList &list, const QString &script)
{
    // The target is looked up again for every character, because a key can open or close the
    // editor. With "12\n" the 1 goes to the grid and opens a cell, the 2 and the Enter go to that
    // cell's editor.
    for (const QChar ch : script) {
        QWidget *target = list.editor() ? static_cast<QWidget *>(list.editor())
                                        : static_cast<QWidget *>(list.grid());
        if (ch == QLatin1Char('\n'))
            QTest::keyClick(target, Qt::Key_Return);
        else if (ch == QLatin1Char('\x1b'))
            QTest::keyClick(target, Qt::Key_Escape);
        else
            QTest::keyClick(target, ch.toLatin1());
    }
}

// Delivers the text as one input method commit, so no key press is involved and a check on keys
// alone would not see it.
void commitText(QWidget *target, const QString &text)
{
    // The event can live on the stack: sendEvent delivers it before returning and does not take
    // ownership.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}

QString footerText(NumberList &list)
{
    return list.grid()->footer()->text(0);
}

} // namespace

// The number list of the batch windows: what typing leaves in it, removal,
// the two-column form of the sign-off list, and lists of separate windows.
class TestNumberList : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init and cleanup around each test function and around each of its data rows, so
    // no row sees the entries of the one before.
    void init();
    void cleanup();
    void typing_data();
    void typing();
    void onlyDigitsArrive();
    void doubleClickRemoves_data();
    void doubleClickRemoves();
    void numbersRefuseOversized();
    void twoColumnEntry();
    void editorClosedByTheViewIsNotClosedAgain();
    void appendAndClearKeepListsApart();

private:
    // Declared before the list, so that the list is also destroyed first when the members go by
    // themselves.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<NumberList> m_list;
};

void TestNumberList::init()
{
    // The dialogs are set up before the list, so a question the list asks can be answered by the
    // script instead of waiting for a user.
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_list = std::make_unique<NumberList>();
    m_list->resize(200, 300);
    m_list->show();
}

void TestNumberList::cleanup()
{
    // Reverse order of init: the list goes while the scripted dialogs still exist.
    m_list.reset();
    m_dialogs.reset();
}

void TestNumberList::typing_data()
{
    // Two expectations for each script: the texts as listed, and the distinct numbers read from
    // them.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<qint64>>("numbers");

    QTest::newRow("one after another") << "12\n34\n"
                                       << QStringList{"12", "34"} << QList<qint64>{12, 34};
    // The 34 is still in the open cell when the script ends; the saveEntry call in typing() has to
    // store it.
    QTest::newRow("last one saved without Enter")
        << "12\n34" << QStringList{"12", "34"} << QList<qint64>{12, 34};
    QTest::newRow("letters and signs never arrive") << "1a-2.\n"
                                                    << QStringList{"12"} << QList<qint64>{12};
    QTest::newRow("Enter on an empty entry adds no blank rows")
        << "\n\n5\n\n"
        << QStringList{"5"} << QList<qint64>{5};
    QTest::newRow("duplicates listed twice, counted once")
        << "7\n7\n"
        << QStringList{"7", "7"} << QList<qint64>{7};
    // Twelve digits are typed and the last two are dropped. What remains, 1234567890, is still
    // below the limit tested in numbersRefuseOversized, so it also comes back as a number.
    QTest::newRow("at most ten digits") << "123456789012\n"
                                        << QStringList{"1234567890"} << QList<qint64>{1234567890};
    QTest::newRow("Escape drops the entry being typed")
        << "8\n9\x1b" << QStringList{"8"} << QList<qint64>{8};
    QTest::newRow("nothing typed") << "" << QStringList{} << QList<qint64>{};
}

void TestNumberList::typing()
{
    QFETCH(QString, script);
    QFETCH(QStringList, entries);
    QFETCH(QList<qint64>, numbers);

    type(*m_list, script);
    // Must add nothing when no text is pending, as after an Enter on an empty entry or after
    // Escape.
    m_list->saveEntry();

    QCOMPARE(m_list->entries(), entries);
    // The footer counts listed rows, not distinct numbers: for "7\n7\n" it shows 2 although
    // numbers() yields a single 7.
    QCOMPARE(footerText(*m_list), QString::number(entries.size()));
    QList<qint64> ids;
    QVERIFY(m_list->numbers(ids));
    QCOMPARE(ids, numbers);
    // Browse means no half-entered row is left pending after the save.
    QCOMPARE(m_list->dataSet()->state(), DataSet::Browse);
    QVERIFY(m_dialogs->messages().isEmpty());
}

void TestNumberList::onlyDigitsArrive()
{
    // Text an input method commits reaches neither the grid nor an open cell.
    commitText(m_list->grid(), QStringLiteral("一二"));
    QVERIFY(m_list->entries().isEmpty());
    // The key opens a cell holding 4, which the next two insertions then try to spoil.
    type(*m_list, QStringLiteral("4"));
    QVERIFY(m_list->editor());
    commitText(m_list->editor(), QStringLiteral("五x"));
    m_list->editor()->insert(QStringLiteral("9z")); // as a paste does
    type(*m_list, QStringLiteral("\n"));
    m_list->saveEntry();
    QCOMPARE(m_list->entries(), QStringList{QStringLiteral("4")});
}

void TestNumberList::doubleClickRemoves_data()
{
    // The answer is carried as an int and cast back to Answer in the test function.
    QTest::addColumn<bool>("ask");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("questions");

    // The Enter after 3 begins a new empty row. The Escape drops that row, which leaves the saved
    // 3 current, and so it is the 3 that the double click removes.
    QTest::newRow("saved entry, no question")
        << false << int(Answer::Ok) << "1\n2\n3\n\x1b" << QStringList{"1", "2"} << 0;
    QTest::newRow("saved entry, question answered OK")
        << true << int(Answer::Ok) << "1\n2\n\x1b" << QStringList{"1"} << 1;
    QTest::newRow("saved entry, question cancelled")
        << true << int(Answer::Cancel) << "1\n2\n\x1b" << QStringList{"1", "2"} << 1;
    // No Enter after the 2, so its editor is still open and takes the double click. The 2 goes
    // without a question even though one is set.
    QTest::newRow("entry being typed goes without a question")
        << true << int(Answer::Ok) << "1\n2" << QStringList{"1"} << 0;
}

void TestNumberList::doubleClickRemoves()
{
    QFETCH(bool, ask);
    QFETCH(int, answer);
    QFETCH(QString, script);
    QFETCH(QStringList, left);
    QFETCH(int, questions);

    if (ask)
        m_list->setRemoveQuestion(QStringLiteral("您确认要剔除此票吗！"));
    type(*m_list, script);
    // Queued before the click, since the question is asked and answered while the click is being
    // handled.
    m_dialogs->queueAnswer(Answer(answer));
    // An open editor covers its cell, so the click has to go to it; otherwise it goes to the
    // middle of the current cell in the viewport.
    if (QLineEdit *editor = m_list->editor())
        QTest::mouseDClick(editor, Qt::LeftButton);
    else
        QTest::mouseDClick(m_list->grid()->viewport(), Qt::LeftButton, {},
                           m_list->grid()->visualRect(m_list->grid()->currentIndex()).center());
    // Saving after the removal must not bring the removed entry back.
    m_list->saveEntry();

    QCOMPARE(m_list->entries(), left);
    QCOMPARE(m_dialogs->messages().size(), questions);
    if (questions) {
        const ScriptedDialogs::Message m = m_dialogs->lastMessage();
        QCOMPARE(m.text, QStringLiteral("您确认要剔除此票吗！"));
        QCOMPARE(m.caption, QStringLiteral("提示"));
        QCOMPARE(m.icon, DialogService::Icon::Information);
        QCOMPARE(m.buttons, DialogService::Buttons::OkCancel);
    }
}

void TestNumberList::numbersRefuseOversized()
{
    // 2147483647 is the largest signed 32-bit value and still passes; one more is listed like any
    // other entry but makes numbers() fail.
    m_list->appendNumber(2147483647);
    QList<qint64> ids;
    QVERIFY(m_list->numbers(ids));
    QCOMPARE(ids, QList<qint64>{2147483647});
    m_list->appendNumber(2147483648LL);
    QString bad;
    // One oversized entry fails the whole call. The list still held 2147483647 from the call
    // above, so finding it empty shows that it was cleared, and the second argument names the
    // entry at fault.
    QVERIFY(!m_list->numbers(ids, &bad));
    QCOMPARE(bad, QStringLiteral("2147483648"));
    QVERIFY(ids.isEmpty());
}

void TestNumberList::twoColumnEntry()
{
    // The sign-off form: a number, then the sheets, which must be at least one.
    m_list->setColumns({{QStringLiteral("faxno"), QStringLiteral("传真编号"), 80},
                        {QStringLiteral("number"), QStringLiteral("签收单份数"), 80}});
    // The check decides whether a row may be saved. An empty sheets value converts to 0 and is
    // refused just like a typed 0.
    m_list->setRowCheck(
        [](const DataSet &list) { return list.value(QStringLiteral("number")).toLongLong() >= 1; });
    QCOMPARE(m_list->grid()->columnTitle(1), QStringLiteral("签收单份数"));

    type(*m_list, QStringLiteral("\n")); // empty faxno: stays in it
    QCOMPARE(m_list->grid()->currentColumn(), 0);
    type(*m_list, QStringLiteral("15\n")); // on to the sheets
    QCOMPARE(m_list->grid()->currentColumn(), 1);
    type(*m_list, QStringLiteral("0\n")); // 0 sheets: not saved
    // The one row counted here is the refused one, still being entered.
    QCOMPARE(m_list->dataSet()->rowCount(), 1);
    QCOMPARE(m_list->grid()->currentColumn(), 1);
    QVERIFY(m_list->editor());
    m_list->editor()->clear();
    type(*m_list, QStringLiteral("2\n")); // saved, next row begins at faxno
    // The saved row 15/2 and the fresh one that Enter began.
    QCOMPARE(m_list->dataSet()->rowCount(), 2);
    QCOMPARE(m_list->grid()->currentColumn(), 0);
    // Only the cell being typed into is marked, not the sheets beside it.
    QCOMPARE(m_list->grid()->selectionModel()->selectedIndexes(),
             QModelIndexList{m_list->grid()->model()->index(1, 0)});
    // The last Enter begins a third, blank row; saveEntry takes it away again, which leaves two.
    type(*m_list, QStringLiteral("16\n3\n"));
    m_list->saveEntry();

    DataSet *ds = m_list->dataSet();
    QCOMPARE(ds->rowCount(), 2);
    QCOMPARE(ds->value(0, ds->fieldIndex(QStringLiteral("faxno"))).toLongLong(), 15);
    QCOMPARE(ds->value(0, ds->fieldIndex(QStringLiteral("number"))).toLongLong(), 2);
    QCOMPARE(ds->value(1, ds->fieldIndex(QStringLiteral("number"))).toLongLong(), 3);
    // Only the first column counts as the entry, so the sheets do not show up here.
    QCOMPARE(m_list->entries(), (QStringList{"15", "16"}));
}

void TestNumberList::editorClosedByTheViewIsNotClosedAgain()
{
    // A message box takes the focus from the open cell: the view closes the
    // editor itself, and the list must not hand it back to the view again.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor")));
    m_list->show();
    // Focus moves between widgets only in the active window, so without this wait the editor might
    // never lose it.
    QVERIFY(QTest::qWaitForWindowActive(m_list.get()));
    type(*m_list, QStringLiteral("15"));
    QVERIFY(m_list->editor());
    auto *elsewhere = new QLineEdit(m_list.get());
    elsewhere->show();
    elsewhere->setFocus(); // the editor loses the focus at once
    m_list->saveEntry();
    QCOMPARE(m_list->entries(), QStringList{QStringLiteral("15")});
}

void TestNumberList::appendAndClearKeepListsApart()
{
    NumberList other;
    // The 42 stays unsaved in its cell while the lists are changed below, to show that clear() on
    // one does not reach the other's open entry.
    type(other, QStringLiteral("41\n42"));
    type(*m_list, QStringLiteral("5"));
    m_list->appendNumber(6); // saves the entry being typed first
    m_list->appendNumber(6);
    QCOMPARE(m_list->entries(), (QStringList{"5", "6", "6"}));
    QCOMPARE(footerText(*m_list), QStringLiteral("3"));
    QVERIFY(m_list->grid()->footer()->font().bold());
    QCOMPARE(m_list->grid()->footer()->palette().color(QPalette::WindowText), QColor(Qt::red));

    m_list->clear();
    QVERIFY(m_list->entries().isEmpty());
    QCOMPARE(footerText(*m_list), QStringLiteral("0"));
    // Each window has a list of its own: emptying one leaves the other's typing.
    other.saveEntry();
    QCOMPARE(other.entries(), (QStringList{"41", "42"}));
    type(*m_list, QStringLiteral("9\n"));
    m_list->saveEntry();
    QCOMPARE(m_list->entries(), QStringList{QStringLiteral("9")});
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestNumberList)
#include "tst_numberlist.moc"
