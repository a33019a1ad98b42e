#include "QuavikApplication.h"

#include "DbError.h"
#include "DialogService.h"
#include "Public.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QuavikApplication::QuavikApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The title is the caption of most message boxes. Only the application
    // name is set: a display name would be appended to every window title.
    setApplicationName(DialogService::applicationTitle());
    useChinese(this);
    setWindowIcon(programIcon());
}

bool QuavikApplication::useChinese(QCoreApplication *app)
{
    // Every text of the client is Chinese; the machine's locale (often C or
    // English on a fresh desk) must not turn Qt's own dialogs, month and day
    // names back to English.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(app);
    // "qt" pulls in the catalogues of the Qt modules (qtbase: file and print
    // dialogs, calendar, standard buttons).
    if (!translator->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QIcon QuavikApplication::programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/quavik/icons/quavik-%1.png").arg(size), QSize(size, size));
    return icon;
}

QuavikApplication::~QuavikApplication() = default;

bool QuavikApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportFailure(std::current_exception());
    }
    return false;
}

void QuavikApplication::reportFailure(std::exception_ptr error)
{
    if (!error)
        return;
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const DbError &e) {
        message = e.message();
    } catch (const ConversionError &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("程序发生未知错误。");
    }
    if (message.trimmed().isEmpty())
        message = QStringLiteral("程序发生未知错误。");
    try {
        DialogService::instance()->showError(message);
    } catch (...) {
        // Nothing more can be done for a box that cannot be shown; the
        // program still goes on.
    }
}
