/*
 * Holds the manual to the program itself: the tests walk the live menu bar and the lifecycle rules
 * and look for each caption and refusal text in the help pages. A menu item or refusal that the
 * help does not mention therefore fails here. Searching is checked twice, first through
 * THelp::search and then through the window, where one window goes through several searches in
 * turn and each step starts from the state the last one left.
 */
#include "Lifecycle.h"
#include "ScriptedDialogs.h"
#include "SysAdminCommands.h"
#include "THelp.h"
#include "TMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

namespace
{

QStringList files(const QList<THelp::Page> &pages)
{
    QStringList out;
    for (const THelp::Page &p : pages)
        out << p.file;
    return out;
}

// Finds a page by its title in the contents. An empty string means no page has that title, which
// the caller reports as a missing page.
QString pageOf(const QString &title)
{
    for (const THelp::Page &p : THelp::pages())
        if (p.title == title)
            return THelp::pageText(p.file);
    return {};
}

} // namespace

// The user's manual: a page for every menu naming every item, every refusal
// of a consignment's changes explained, and a search that finds the pages.
class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void everyMenuHasItsPage();
    void everyRefusalIsExplained();
    void search_data();
    void search();
    void windowSearchesAndShows();
    void updateNotes();
};

void TestHelp::everyMenuHasItsPage()
{
    // The size limit catches a listed page whose file yields no text or only a stub.
    for (const THelp::Page &p : THelp::pages())
        QVERIFY2(THelp::pageText(p.file).size() > 100, qPrintable(p.file));
    TMain main;
    int menus = 0;
    for (QAction *top : main.menuBar()->actions()) {
        if (!top->menu())
            continue;
        ++menus;
        const QString title = top->text().trimmed();
        const QString text = pageOf(QStringLiteral("菜单：") + title);
        QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("no page for the menu ") + title));
        // Only the top level of each menu is walked: a submenu counts by its own caption, and its
        // entries are not looked up.
        for (QAction *item : top->menu()->actions()) {
            if (item->isSeparator() || item->text().isEmpty())
                continue;
            QVERIFY2(text.contains(item->text().trimmed()),
                     qPrintable(title + QStringLiteral(" → ") + item->text()));
        }
    }
    // A new top-level menu has to be counted here; the total also stops the loop from passing on
    // an empty menu bar.
    QCOMPARE(menus, 10);
}

void TestHelp::everyRefusalIsExplained()
{
    const QString text = THelp::pageText(QStringLiteral("refusals.html"));
    int seen = 0;
    // Walks the enum by number, so a change placed before Arrive or after UndoSettle would not be
    // covered.
    for (int c = int(Lifecycle::Change::Arrive); c <= int(Lifecycle::Change::UndoSettle); ++c)
        for (const Lifecycle::Rule &r : Lifecycle::definition(Lifecycle::Change(c)).rules) {
            ++seen;
            QVERIFY2(text.contains(r.refusal), qPrintable(r.refusal));
        }
    // Without this floor, empty rule lists would pass unnoticed.
    QVERIFY(seen > 15);
}

void TestHelp::search_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("found");
    // The files are compared as an ordered list, so the order of the results matters too.
    QTest::newRow("a key") << "F4" << QStringList{"index.html", "keys.html"};
    QTest::newRow("two words, both on the page")
        << "结账编号 取消" << QStringList{"flow.html", "menu-finance.html"};
    QTest::newRow("letter case ignored") << "quavik-ADMIN" << QStringList{"menu-maintenance.html"};
    QTest::newRow("nowhere") << "火箭" << QStringList{};
}

void TestHelp::search()
{
    QFETCH(QString, words);
    QFETCH(QStringList, found);
    QCOMPARE(files(THelp::search(words)), found);
    // A search of blanks alone gives the whole contents, not an empty result.
    QCOMPARE(THelp::search(QStringLiteral("  ")).size(), THelp::pages().size());
}

void TestHelp::windowSearchesAndShows()
{
    THelp *w = openHelp(nullptr);
    QVERIFY(w);
    QCOMPARE(w->LbContents->count(), THelp::pages().size());
    QVERIFY(w->TbPage->toPlainText().startsWith(QStringLiteral("Quavik 到货配送系统 使用说明")));

    w->EdtSearch->setText(QStringLiteral("F4"));
    w->bsSkinSpbtnSearch->click();
    QCOMPARE(w->LaResult->text(), QStringLiteral("找到 2 页："));
    int shown = 0;
    for (int i = 0; i < w->LbContents->count(); ++i)
        shown += w->LbContents->item(i)->isHidden() ? 0 : 1;
    QCOMPARE(shown, 2);
    QCOMPARE(w->TbPage->textCursor().selectedText(), QStringLiteral("F4"));

    // Rows that did not match are hidden, not removed, so row numbers still count the full list.
    w->LbContents->setCurrentRow(2); // the function keys
    QVERIFY(w->TbPage->toPlainText().startsWith(QStringLiteral("功能键")));
    QCOMPARE(w->TbPage->textCursor().selectedText(), QStringLiteral("F4"));

    w->EdtSearch->setText(QStringLiteral("火箭"));
    w->bsSkinSpbtnSearch->click();
    QCOMPARE(w->LaResult->text(), QStringLiteral("没有找到“火箭”。"));

    // A link inside a page opens that page.
    w->EdtSearch->clear();
    // The empty search ends the one that found nothing, so the link is followed from the full
    // contents.
    w->bsSkinSpbtnSearch->click();
    w->LbContents->setCurrentRow(0);
    w->TbPage->setSource(QUrl(QStringLiteral("refusals.html")));
    QVERIFY(w->TbPage->toPlainText().startsWith(QStringLiteral("提示信息的含义")));
    QCOMPARE(w->LbContents->currentItem()->text(), QStringLiteral("提示信息的含义"));
    w->close();
}

void TestHelp::updateNotes()
{
    const QString text = SysAdmin::updateText();
    QVERIFY(text.startsWith(QStringLiteral("当前安装的版本：")));
    QVERIFY(text.contains(QStringLiteral("sudo apt install ./quavik_<版本>_amd64.deb")));
    QVERIFY(text.contains(QStringLiteral("不从网络下载")));
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
