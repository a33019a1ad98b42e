#pragma once

#include <QApplication>
#include <QIcon>

#include <exception>

/**
 * The application object of the desk client. Its title is "Quavik", and a
 * failure that escapes an event handler (a database error a window does not
 * handle itself) is shown in the standard error box instead of ending the
 * program: the program goes on with the next event.
 *
 * The program speaks Chinese whatever the machine's locale: dates and
 * calendars follow a Chinese locale and Qt's own dialogs load Qt's Chinese
 * translations. Every window carries the program's icon.
 */
class QuavikApplication : public QApplication
{
    Q_OBJECT

public:
    QuavikApplication(int &argc, char **argv);
    ~QuavikApplication() override;

    /** Delivers \a event; a failure thrown by its handler is shown, not passed on. */
    bool notify(QObject *receiver, QEvent *event) override;

    /**
     * Shows the failure \a error in the standard error box: a DbError with
     * its provider's message, any other exception with its own text.
     */
    static void reportFailure(std::exception_ptr error);

    /**
     * Makes zh_CN the default locale and installs Qt's Chinese translations
     * on \a app. Returns false when the translations are not installed (the
     * dialogs of Qt then stay English).
     */
    static bool useChinese(QCoreApplication *app);
    /** Returns the program's icon, in every size it is drawn in. */
    static QIcon programIcon();
};
