#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class DbError;
class QInputDialog;
class QMessageBox;
class QWidget;

/**
 * The one way every message box, save-file dialog and report preview of the
 * client reaches the user. Windows call the current instance; the program
 * runs with the Qt implementation, tests install a scripted double that
 * records every box and answers from a queue.
 */
class DialogService
{
public:
    /** The icon a message box shows. */
    enum class Icon { Information, Warning, Critical, Question };
    /** The set of buttons a message box offers. */
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    /** The button the user chose. */
    enum class Answer { Ok, Cancel, Yes, No };

    /** What a save-file dialog is asked to show. */
    struct SaveRequest {
        /** Window title; empty gives "另存为". */
        QString caption;
        /** Filter in "description|pattern|description|pattern" form, e.g. "Excel
         * File(*.XLS)|*.xls". */
        QString filter;
        /** File name proposed to the user. */
        QString defaultName;
        /** Extension appended when the chosen name has none, with or without the dot. */
        QString defaultSuffix;
        QWidget *parent = nullptr;
    };

    /** What an open-file dialog is asked to show. */
    struct OpenRequest {
        /** Window title; empty gives "打开". */
        QString caption;
        /** Filter in the same "description|pattern|..." form as SaveRequest's. */
        QString filter;
        QWidget *parent = nullptr;
    };

    virtual ~DialogService();

    /**
     * Shows a modal message box with exactly \a text and \a caption and
     * returns the button chosen. A box closed without a choice answers its
     * most cautious button (Cancel, else No, else Ok).
     */
    virtual Answer message(const QString &text, const QString &caption, Icon icon, Buttons buttons,
                           QWidget *parent = nullptr) = 0;

    /** Asks for a file name to save to; returns the chosen path or an empty string. */
    virtual QString saveFileName(const SaveRequest &request) = 0;

    /**
     * Asks for an existing file to read; returns its path or an empty
     * string. A service that cannot ask answers empty, as a cancel.
     */
    virtual QString openFileName(const OpenRequest &request);

    /**
     * Shows a report preview built by the report renderer. A dialog runs
     * modally, any other widget is shown. The caller keeps ownership.
     */
    virtual void showPreview(QWidget *preview) = 0;

    /**
     * Asks for one line of text (a reason, a remark) under \a label in a box
     * titled \a caption; returns the text as typed, nothing when the user
     * cancels. A service that cannot ask answers nothing, as a cancel.
     */
    virtual std::optional<QString> askText(const QString &label, const QString &caption,
                                           QWidget *parent = nullptr);

    /** Shows an information box with an Ok button. */
    void information(const QString &text, const QString &caption = applicationTitle(),
                     QWidget *parent = nullptr);
    /** Shows a warning box with an Ok button. */
    void warning(const QString &text, const QString &caption = applicationTitle(),
                 QWidget *parent = nullptr);
    /** Shows an error box with an Ok button. */
    void critical(const QString &text, const QString &caption = applicationTitle(),
                  QWidget *parent = nullptr);
    /** Asks a Yes/No question with the question icon; returns true for Yes. */
    bool askYesNo(const QString &text, const QString &caption = applicationTitle(),
                  QWidget *parent = nullptr);

    /**
     * Shows the application's standard error box: the failure's own message,
     * the application title as caption, the error icon and an Ok button.
     */
    void showError(const QString &message, QWidget *parent = nullptr);
    /** Shows the standard error box with the message of a database failure. */
    void showError(const DbError &error, QWidget *parent = nullptr);

    /**
     * Shows the standard error box for a repeating source such as a timer,
     * unless a box of the same \a sourceKey is still open: a timer keeps
     * firing while a modal box waits, and without this every tick would stack
     * another box on the screen. Returns false when it showed nothing.
     */
    bool showErrorOnce(const QString &sourceKey, const QString &message, QWidget *parent = nullptr);
    /** Returns true while a box shown by showErrorOnce() for \a sourceKey is open. */
    static bool isErrorOpen(const QString &sourceKey);

    /** Returns the current instance; the Qt implementation unless one was installed. */
    static DialogService *instance();
    /**
     * Makes \a service the current instance (nullptr restores the Qt
     * implementation) and returns the previous one. Ownership stays with the caller.
     */
    static DialogService *setInstance(DialogService *service);

    /** Returns the application title, the caption of most boxes: "Quavik". */
    static QString applicationTitle();
    /** Returns the other usual caption, "提示". */
    static QString hintCaption();

private:
    static QSet<QString> s_openErrors;
};

/** The implementation that shows real QMessageBox and QFileDialog windows. */
class QtDialogService : public DialogService
{
public:
    Answer message(const QString &text, const QString &caption, Icon icon, Buttons buttons,
                   QWidget *parent = nullptr) override;
    QString saveFileName(const SaveRequest &request) override;
    QString openFileName(const OpenRequest &request) override;
    void showPreview(QWidget *preview) override;
    /** Asks in an input box with the Chinese buttons "确定" and "取消". */
    std::optional<QString> askText(const QString &label, const QString &caption,
                                   QWidget *parent = nullptr) override;

    /**
     * Builds (without showing) the dialog askText() runs: one line of
     * text, buttons "确定" and "取消". The caller owns the result.
     */
    static QInputDialog *buildTextDialog(const QString &label, const QString &caption,
                                         QWidget *parent = nullptr);
    /**
     * Builds (without showing) the box message() runs: plain text, Chinese
     * button texts "确定", "取消", "是", "否". The caller owns the result.
     */
    static QMessageBox *buildMessageBox(const QString &text, const QString &caption, Icon icon,
                                        Buttons buttons, QWidget *parent = nullptr);
    /** Maps the result of QMessageBox::exec() of a box with \a buttons to an answer. */
    static Answer answerFor(int standardButton, Buttons buttons);
};

/** Returns the answers a box with \a buttons can give, first the default. */
QList<DialogService::Answer> answersOf(DialogService::Buttons buttons);
/**
 * Turns a "description|pattern|..." filter into Qt name filters. A filter
 * without a pattern offers all files under its description.
 */
QStringList qtNameFilters(const QString &filter);
/** Returns \a path with \a suffix appended when the file name has no extension. */
QString withDefaultSuffix(const QString &path, const QString &suffix);
