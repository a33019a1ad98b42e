#include "Config.h"
#include "Database.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quavik"));
    const QString folder = programFolder();
    QString error;
    if (!Database::open(readMainConnection(folder), Database::kMain, Database::Kind::Main, &error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Quavik"), error);
        return 1;
    }
    QMessageBox::information(nullptr, QStringLiteral("Quavik"), QStringLiteral("数据库已连接。"));
    return 0;
}
