/*
 * Checks two kinds of form helper against a scratch database and a throwaway form: filling a combo
 * box from the first column of a query, and emptying the input widgets of a form. QtTest runs
 * init() before and cleanup() after each test slot, so a test starts on a new main database and
 * never meets rows inserted by another.
 */
#include "Database.h"
#include "FormRoutines.h"
#include "Sql.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestFormRoutines : public QObject
{
    Q_OBJECT
private slots:
    void init() { QUAVIK_FRESH_DB(Database::kMain); }
    void cleanup() { TestSupport::dropDatabase(Database::kMain); }

    void fillComboAppendsFirstColumn()
    {
        const QSqlDatabase db = Database::main();
        // The doubled quote in the SQL stores the name 乙'代理 with a single quote. Two of the three
        // rows are in 广州.
        Sql::exec(db, QStringLiteral("insert into ConsignInfo (Company, Addr) values ('甲代理', "
                                     "'广州'), ('乙''代理', '广州'), ('丙代理', '深圳')"));
        QComboBox combo;
        combo.addItem(QStringLiteral("已有"));
        QVERIFY(FillComboFromQuery(
            &combo, QStringLiteral("select Company from ConsignInfo where Addr = ") +
                        quoted(QStringLiteral("广州")) + QStringLiteral(" order by Company")));
        // One item from before plus the two 广州 rows: filling appends and does not clear the box
        // first.
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.itemText(0), QStringLiteral("已有"));
        // findText() gives -1 for a missing text and 0 for the old item, so a result above 0 means
        // an added one.
        QVERIFY(combo.findText(QStringLiteral("乙'代理")) > 0);
        // No rows and a broken statement both answer false without a box or an exception.
        QVERIFY(!FillComboFromQuery(
            &combo, QStringLiteral("select Company from ConsignInfo where Addr = 'x'")));
        QVERIFY(!FillDBComboFromQuery(&combo, QStringLiteral("select nothing from nowhere")));
        QCOMPARE(combo.count(), 3);
    }

    void clearInputsTouchesDirectChildrenOnly()
    {
        QWidget form;
        auto *edit = new QLineEdit(QStringLiteral("x"), &form);
        auto *memo = new QPlainTextEdit(QStringLiteral("y"), &form);
        auto *combo = new QComboBox(&form);
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        combo->setCurrentIndex(1);
        auto *check = new QCheckBox(&form);
        check->setChecked(true);
        auto *button = new QPushButton(QStringLiteral("保存"), &form);
        auto *panel = new QWidget(&form);
        auto *nested = new QLineEdit(QStringLiteral("stays"), panel);
        ClearInputs(&form);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(memo->toPlainText().isEmpty());
        // The choice is dropped, but both entries stay in the list.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->count(), 2);
        QVERIFY(!check->isChecked());
        QCOMPARE(button->text(), QStringLiteral("保存"));
        QCOMPARE(nested->text(), QStringLiteral("stays"));
    }
};

QTEST_MAIN(TestFormRoutines)
#include "tst_formroutines_db.moc"
