#include "QuavikApplication.h"
#include "StartUp.h"

#include <QByteArray>

int main(int argc, char **argv)
{
    // Dates Qt formats by the machine's locale (the file dialog's list) are
    // written the Chinese way, as every other date of the client.
    if (!qEnvironmentVariableIsSet("LC_ALL") &&
        !qgetenv("LC_TIME").startsWith("zh") && !qgetenv("LANG").startsWith("zh"))
        qputenv("LC_TIME", QByteArrayLiteral("zh_CN.UTF-8"));
    QuavikApplication app(argc, argv);
    return runQuavik(app);
}
