/*
 * Shows the manual's HTML pages from the program's resources, with a contents list and a word
 * search. The table in pages() feeds both, and each list item carries its file name in
 * Qt::UserRole, which ties the list to the browser. Choosing an item calls showPage; following a
 * link in the browser comes back through sourceChanged and moves the selection with the list's
 * signals blocked. A search hides items instead of removing them, so searching with an empty box
 * brings the whole contents back.
 */
#include "THelp.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace
{

const QString kFolder = QStringLiteral(":/quavik/help/");

// Any run of white space separates words, the full-width space of Chinese input included. Blank
// text gives an empty list, which the callers treat as no search.
QStringList wordsOf(const QString &text)
{
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

const QList<THelp::Page> &THelp::pages()
{
    // Built on the first call and shared afterwards. The order is that of the contents list, and
    // the first entry is the page shown when the window opens. The file names must equal those
    // used in links between the pages, since the two are compared as text.
    static const QList<Page> list = {
        {QStringLiteral("index.html"), QStringLiteral("使用说明")},
        {QStringLiteral("flow.html"), QStringLiteral("一票货的流程：从录入到结账")},
        {QStringLiteral("keys.html"), QStringLiteral("功能键")},
        {QStringLiteral("refusals.html"), QStringLiteral("提示信息的含义")},
        {QStringLiteral("menu-basic.html"), QStringLiteral("菜单：基本数据")},
        {QStringLiteral("menu-delivery.html"), QStringLiteral("菜单：物流配送")},
        {QStringLiteral("menu-track.html"), QStringLiteral("菜单：配送跟踪")},
        {QStringLiteral("menu-finance.html"), QStringLiteral("菜单：帐务管理")},
        {QStringLiteral("menu-report.html"), QStringLiteral("菜单：数据分析")},
        {QStringLiteral("menu-query.html"), QStringLiteral("菜单：数据查询")},
        {QStringLiteral("menu-system.html"), QStringLiteral("菜单：系统管理")},
        {QStringLiteral("menu-maintenance.html"), QStringLiteral("菜单：系统维护")},
        {QStringLiteral("menu-tools.html"), QStringLiteral("菜单：系统工具")},
        {QStringLiteral("menu-help.html"), QStringLiteral("菜单：系统帮助")},
    };
    return list;
}

// Returns the text without markup, so that a search for a word such as "table" does not hit HTML
// tags. A file that cannot be opened gives an empty string, and its page can then be found by
// title only.
QString THelp::pageText(const QString &file)
{
    QFile f(kFolder + file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    return doc.toPlainText();
}

QList<THelp::Page> THelp::search(const QString &words)
{
    // Words are matched as parts of the text, not as whole words. With no words the inner loop
    // never runs, "all" stays true and each page is returned. Nothing is cached: a search reads
    // and converts the pages anew.
    const QStringList w = wordsOf(words);
    QList<Page> found;
    for (const Page &p : pages()) {
        // The line break keeps a word from matching across the end of the text and the start of
        // the title.
        const QString text = pageText(p.file) + QLatin1Char('\n') + p.title;
        bool all = true;
        for (const QString &word : w)
            all = all && text.contains(word, Qt::CaseInsensitive);
        if (all)
            found.append(p);
    }
    return found;
}

THelp::THelp(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("THelp"));
    setWindowTitle(QStringLiteral("系统帮助"));

    auto *left = new QWidget(panel());
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    auto *searchRow = new QHBoxLayout;
    EdtSearch = new QLineEdit(left);
    EdtSearch->setObjectName(QStringLiteral("EdtSearch"));
    EdtSearch->setPlaceholderText(QStringLiteral("输入要查找的词"));
    bsSkinSpbtnSearch = new QPushButton(QStringLiteral("搜索"), left);
    bsSkinSpbtnSearch->setObjectName(QStringLiteral("bsSkinSpbtnSearch"));
    searchRow->addWidget(EdtSearch, 1);
    searchRow->addWidget(bsSkinSpbtnSearch);
    leftLayout->addLayout(searchRow);
    LaResult = new QLabel(QStringLiteral("目录"), left);
    LaResult->setObjectName(QStringLiteral("LaResult"));
    leftLayout->addWidget(LaResult);
    LbContents = new QListWidget(left);
    LbContents->setObjectName(QStringLiteral("LbContents"));
    leftLayout->addWidget(LbContents, 1);

    TbPage = new QTextBrowser(panel());
    TbPage->setObjectName(QStringLiteral("TbPage"));
    // Lets the browser look up relative names in the manual's resource folder.
    TbPage->setSearchPaths({kFolder});
    TbPage->setOpenExternalLinks(false);

    auto *split = new QSplitter(Qt::Horizontal, panel());
    split->addWidget(left);
    split->addWidget(TbPage);
    split->setStretchFactor(1, 1);
    // The two widths add up to the 960 of kSize. Only the browser has a stretch factor, so it
    // takes the extra width when the window grows.
    split->setSizes({260, 700});
    auto *l = new QVBoxLayout(panel());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(split);

    for (const Page &p : pages()) {
        auto *item = new QListWidgetItem(p.title, LbContents);
        item->setData(Qt::UserRole, p.file);
    }
    connect(LbContents, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            showPage(item->data(Qt::UserRole).toString());
    });
    connect(bsSkinSpbtnSearch, &QPushButton::clicked, this, &THelp::searchClick);
    connect(EdtSearch, &QLineEdit::returnPressed, this, &THelp::searchClick);
    // A link to another page of the manual selects it in the contents too.
    connect(TbPage, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        const QString file = url.fileName();
        for (int i = 0; i < LbContents->count(); ++i) {
            QListWidgetItem *item = LbContents->item(i);
            // A page hidden by the current search is not selected; the link still opens it, but
            // the selection stays where it was.
            if (item->data(Qt::UserRole).toString() == file && !item->isHidden()) {
                // Without the block, the new selection would call showPage, which jumps to the
                // search word and so away from the place the link points to.
                const QSignalBlocker block(LbContents);
                LbContents->setCurrentItem(item);
            }
        }
    });
    // Must follow the connections: this change of the current item is what loads the first page.
    LbContents->setCurrentRow(0);
    setClientSize(kSize);
}

void THelp::showPage(const QString &file)
{
    // A page already shown is not loaded again; only the mark below is renewed. The browser needs
    // the URL form of the resource path, so "keys.html" becomes "qrc:/quavik/help/keys.html",
    // while QFile in pageText takes the path without "qrc".
    if (TbPage->source().fileName() != file)
        TbPage->setSource(QUrl(QStringLiteral("qrc") + kFolder + file));
    const QStringList w = wordsOf(EdtSearch->text());
    if (!w.isEmpty()) {
        // The first place of the first word, selected and scrolled into view.
        TbPage->moveCursor(QTextCursor::Start);
        TbPage->find(w.first());
    }
}

void THelp::searchClick()
{
    const QStringList w = wordsOf(EdtSearch->text());
    QSet<QString> found;
    for (const Page &p : search(EdtSearch->text()))
        found.insert(p.file);
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < LbContents->count(); ++i) {
        QListWidgetItem *item = LbContents->item(i);
        const bool show = found.contains(item->data(Qt::UserRole).toString());
        item->setHidden(!show);
        if (show && !first)
            first = item;
    }
    // The words are tested before the hits, because an empty search finds all pages and should
    // read as the contents, not as a result.
    if (w.isEmpty())
        LaResult->setText(QStringLiteral("目录"));
    else if (found.isEmpty())
        LaResult->setText(QStringLiteral("没有找到“%1”。").arg(w.join(QLatin1Char(' '))));
    else
        LaResult->setText(QStringLiteral("找到 %1 页：").arg(found.size()));
    if (first) {
        // Setting the item that is already current emits no signal, so the page is shown directly;
        // otherwise a new word on the same page would not be marked. When nothing was found, the
        // browser keeps its page.
        if (LbContents->currentItem() == first)
            showPage(first->data(Qt::UserRole).toString());
        else
            LbContents->setCurrentItem(first);
    }
}

THelp *openHelp(MainHost *host)
{
    return openChild<THelp>(OpenMode::NonModal, host);
}
