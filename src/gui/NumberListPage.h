#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class FormBuilder;
class NumberList;
class QGridLayout;
class QPushButton;

/**
 * The page of a batch window: the typed list of consignment numbers, the
 * window's own fields, and the button row (the action, "清空", "退出").
 * It reads and checks the entries with the texts of its NumberListSetup, so
 * a batch window holds only its texts, its fields and one call into core.
 */
struct NumberListSetup {
    /** The action button: object name and caption ("bsSkinSpbtnMatchCar", "配车"). */
    QString actionName;
    QString actionCaption;
    /** Said when the list holds no entry ("请输入编号！"). */
    QString emptyText;
    /** Said when every entry is blank; empty: nothing is said. */
    QString noNumberText = QStringLiteral("编号不能为空！");
    /**
     * True: a list none of whose numbers has a consignment is refused with
     * "没有找到匹配记录！" and emptied.
     */
    bool needsExisting = true;
    /** Asked before a double click removes an entry; empty: removed at once. */
    QString removeQuestion;
    /** True: the fields stand above the list, else below it. */
    bool fieldsFirst = false;
};

class NumberListPage : public QWidget
{
    Q_OBJECT

public:
    NumberListPage(const NumberListSetup &setup, QWidget *parent);

    /** The typed numbers; its grid is DbgEhBasic. */
    NumberList *numberList() const { return m_list; }
    /** The layout of the window's fields, one labelled row each. */
    FormBuilder &form() { return *m_form; }
    /** The widget the fields sit on, for controls the form's rows hold. */
    QWidget *fieldsWidget() const { return m_fields; }
    QPushButton *actionButton() const { return m_action; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *exitButton() const { return m_exit; }

    /**
     * Takes the entry being typed into the list and returns its numbers,
     * each once; nothing, after telling the user why, when the list is
     * empty, an entry is not a whole number, every entry is blank, or (when
     * the setup asks) no number has a consignment.
     */
    std::optional<QList<qint64>> readNumbers();

    /** Shows \a lines (a refusal list or the rows asked about) under \a caption. */
    void showLines(const QStringList &lines, const QString &caption);
    /** Shows \a text in an information box (the program's title as caption when empty). */
    void info(const QString &text, const QString &caption = {});

    /**
     * Asks \a question with Yes and No (the program's title as caption);
     * returns true for Yes. A change of many consignments at one click is
     * asked first.
     */
    bool ask(const QString &question);

    /** Empties the list and tells the window (cleared()) to empty its fields. */
    void clear();

    ~NumberListPage() override;

signals:
    /** The list was emptied; the window empties its own fields. */
    void cleared();

private:
    NumberListSetup m_setup;
    NumberList *m_list = nullptr;
    QWidget *m_fields = nullptr;
    FormBuilder *m_form = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_exit = nullptr;
};
