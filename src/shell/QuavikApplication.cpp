#include "QuavikApplication.h"

#include "DbError.h"
#include "DialogService.h"
#include "Public.h"

QuavikApplication::QuavikApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The title is the caption of most message boxes. Only the application
    // name is set: a display name would be appended to every window title.
    setApplicationName(DialogService::applicationTitle());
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
