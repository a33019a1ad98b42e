#pragma once

#include "WindowBases.h"

#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;

/**
 * "系统帮助": the user's manual shipped inside the program. The contents on
 * the left list its pages in reading order; a search shows only the pages
 * that hold the words typed (every word, letter case ignored) and marks the
 * first place in the page opened.
 */
class THelp : public TChildBasic0
{
    Q_OBJECT

public:
    explicit THelp(MainHost *host, QWidget *parent = nullptr);

    struct Page {
        QString file; ///< under :/quavik/help/
        QString title;
    };
    /** The pages of the manual in reading order. */
    static const QList<Page> &pages();
    /** Returns the plain text of the page \a file. */
    static QString pageText(const QString &file);
    /** Returns the pages holding every word of \a words (all pages for none). */
    static QList<Page> search(const QString &words);

    QLineEdit *EdtSearch = nullptr;
    QPushButton *bsSkinSpbtnSearch = nullptr;
    QListWidget *LbContents = nullptr;
    QLabel *LaResult = nullptr;
    QTextBrowser *TbPage = nullptr;

    /** Shows the page \a file (a name from pages()). */
    void showPage(const QString &file);
    /** Filters the contents to the pages holding the search words. */
    void searchClick();

    static constexpr QSize kSize{960, 620};
};

/** Opens the manual, or brings it to the front. */
THelp *openHelp(MainHost *host);
