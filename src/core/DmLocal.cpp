#include "DmLocal.h"

#include "Config.h"
#include "Database.h"
#include "Procedures.h"
#include "UserAccounts.h"

TDmLocal *DmLocal = nullptr;

TDmLocal::TDmLocal(QObject *parent) : QObject(parent)
{
    QyTemp = new DataSet(QStringLiteral("QyTemp"), this);
    QyTemp->setConnectionName(Database::kImages);
    SmpDsGetImg = new DataSet(QStringLiteral("SmpDsGetImg"), this);
    SmpDsGetImg->setConnectionName(Database::kImages);
    DmLocal = this;
}

TDmLocal::~TDmLocal()
{
    if (DmLocal == this)
        DmLocal = nullptr;
}

QString TDmLocal::DataModuleCreate(const QString &folder)
{
    // The embedded and PostgreSQL backends connect directly: no ODBC data source
    // has to be registered first.
    const ConnectionSettings settings = readImageConnection(folder);
    if (!settings.unreadableFile.isEmpty())
        return settings.unreadableMessage();
    // Each user signs in to the server as themselves: connected at the login.
    if (settings.signsInAsUser()) {
        UserAccounts::imagesAtLogin(settings);
        return {};
    }
    if (!settings.complete())
        return {};
    QString error;
    if (!Database::open(settings, Database::kImages, Database::Kind::Images, &error))
        return error.isEmpty() ? QStringLiteral("图像数据库连接失败。") : error;
    return {};
}

bool TDmLocal::connected()
{
    return Database::images().isOpen();
}

void TDmLocal::openImages(qint64 numId)
{
    const Procedures::Statement st = Procedures::GetImg(Database::images(), int(numId));
    SmpDsGetImg->open(st.sql, st.params);
}
