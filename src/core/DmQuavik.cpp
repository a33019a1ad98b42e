/*
 * Prepares the datasets the windows share, opens the main connection and passes dataset events on
 * as signals of one module object. The constructor gives the datasets their statements, tables and
 * keys while the database's dialect is still unknown, so DataModuleCreate() runs after it and
 * replaces the one statement that depends on the dialect. From then on the datasets drive the
 * module: their state, scroll and data signals and their calculated-field handlers call into it,
 * and Consignment supplies the labels and sums. The special-price look-up reads the current row of
 * the result list and reopens qryother.
 */
#include "DmQuavik.h"

#include "Config.h"
#include "Database.h"
#include "Dialect.h"
#include "LoginInfo.h"
#include "Public.h"
#include "Sql.h"
#include "UserAccounts.h"

#include <QCoreApplication>

TDmQuavik *DmQuavik = nullptr;

namespace
{

const QString kNumID = QStringLiteral("NumID");
const QString kID = QStringLiteral("ID");

// Databases word a row limit differently, so the dialect adds the 1000-row cap to the statement.
// Called twice: with SQLite's dialect as a placeholder in the constructor, then with the dialect
// of the opened connection.
QString deleteInfoSql(const Dialect &dialect)
{
    return dialect.limitRows(QStringLiteral("select * from DeleteInfo"), 1000);
}

} // namespace

TDmQuavik::TDmQuavik(QObject *parent) : QObject(parent)
{
    const QString goodsInfo = QStringLiteral("GoodsInfo");
    SmpDsGoodsInfo =
        make("SmpDsGoodsInfo", QStringLiteral("select * from GoodsInfo"), goodsInfo, kNumID);
    // No statement is given here, so whoever opens this dataset has to supply one. The same holds
    // for the other datasets made with an empty statement.
    SmpDsOneGoodsInfo = make("SmpDsOneGoodsInfo", {}, goodsInfo, kNumID);
    for (DataSet *ds : {SmpDsGoodsInfo, SmpDsOneGoodsInfo}) {
        // Rows are read back after a change; the consignments are written by
        // the changes of their life alone, never by a dataset's post.
        ds->setReadOnly(true);
        // Both datasets get the same two fields and the same handler, so a consignment shows equal
        // sums in the list and on its own.
        ds->addCalculatedField(Consignment::kGetMoneyTotal);
        ds->addCalculatedField(Consignment::kGain);
        ds->setCalcFieldsHandler(&TDmQuavik::SmpDsGoodsInfoCalcFields);
    }
    SmpDsMatchCar = make("SmpDsMatchCar");
    smpgoodslist = make("smpgoodslist", QStringLiteral("select * from goodsinfo"));

    SmpDsConsignInfo = make("SmpDsConsignInfo", {}, QStringLiteral("ConsignInfo"), kID);
    SmpDsTransitInfo = make("SmpDsTransitInfo", {}, QStringLiteral("TransitInfo"), kID);
    SmpDsDeliverMode = make("SmpDsDeliverMode", {}, QStringLiteral("DeliverMode"), kID);
    SmpDsGDConsignInfo = make("SmpDsGDConsignInfo", {}, QStringLiteral("GDConsignInfo"), kID);
    SmpDsEmployInfo = make("SmpDsEmployInfo", {}, QStringLiteral("EmployInfo"), kID);
    SmpDsArrivedInfo = make("SmpDsArrivedInfo", QStringLiteral("Select * from ArrivedInfo"),
                            QStringLiteral("ArrivedInfo"), kID);
    SmpDsUserInfo = make("SmpDsUserInfo", QStringLiteral("select  * from UserInfo\norder by NumID"),
                         QStringLiteral("UserInfo"), kNumID);
    SmpDsUserPower = make("SmpDsUserPower", {}, QStringLiteral("UserPower"), kNumID);
    SmpDsUnuserfulInfo = make("SmpDsUnuserfulInfo", {}, QStringLiteral("UnuserfulInfo"), kID);
    // A deleted consignment keeps its number in DeleteInfo, and numbers are never reused.
    SmpDsDeleteInfo = make("SmpDsDeleteInfo", deleteInfoSql(Dialect::of(Backend::Sqlite)),
                           QStringLiteral("DeleteInfo"), kNumID);
    qrystop = make("qrystop", QStringLiteral("select * from stopcompany"),
                   QStringLiteral("stopcompany"), kID);
    ADOqrysetother = make("ADOqrysetother", {}, QStringLiteral("setother"), kID);
    smpcurscode = make("smpcurscode", QStringLiteral("select * from curscode"),
                       QStringLiteral("curscode"), kID);

    SmpDsConsigneeInfo = make("SmpDsConsigneeInfo");
    SmpDsSignatoryInfo = make("SmpDsSignatoryInfo");
    SmpDsConsigneeStatForName = make("SmpDsConsigneeStatForName");
    SmpDsConsigneeStatForFactDirection = make("SmpDsConsigneeStatForFactDirection");
    SmpDsConsignMonStat = make("SmpDsConsignMonStat");
    SmpDsConsignArrearageList = make("SmpDsConsignArrearageList");
    SmpDsReckoning = make("SmpDsReckoning");

    SmpDsMsg = make("SmpDsMsg", {}, QStringLiteral("Message"), kID);
    qryother = make("qryother");
    CdsTemp = make("CdsTemp");
    qrytemp = make("qrytemp");

    CdsNum = make("CdsNum");
    // Filled by hand and not by a query, hence no statement and no base table.
    CdsNum->createInMemory({DataField{QStringLiteral("Num"), QMetaType::Int, false, 0}});
    CdsRepPrint = make("CdsRepPrint");
    // Set before the table exists, so the handler is in place for the first row appended.
    CdsRepPrint->setCalcFieldsHandler(&TDmQuavik::CdsRepPrintCalcFields);
    CdsRepPrint->createInMemory(Consignment::reportFields());

    // Connected before any window's, so the row events come first.
    connect(SmpDsGoodsInfo, &DataSet::stateChanged, this, &TDmQuavik::goodsInfoStateChanged);
    connect(SmpDsGoodsInfo, &DataSet::afterScroll, this, &TDmQuavik::goodsInfoScrolled);
    connect(SmpDsGoodsInfo, &DataSet::dataChanged, this, &TDmQuavik::goodsInfoDataChanged);
    // One signal serves all these windows; a receiver tells them apart by the dataset passed with
    // the label.
    for (DataSet *ds :
         {SmpDsConsignInfo, SmpDsTransitInfo, SmpDsDeliverMode, SmpDsGDConsignInfo, SmpDsEmployInfo,
          SmpDsArrivedInfo, SmpDsUserInfo, SmpDsUnuserfulInfo, SmpDsUserPower})
        watchState(ds);
    // The special-price window brings its label up to date on every data change
    // (a move, a field set, a post or cancel), not on state changes alone.
    connect(ADOqrysetother, &DataSet::dataChanged, this, [this] {
        const Consignment::StateLabel label = Consignment::stateLabel(ADOqrysetother->state());
        if (label.changed)
            emit stateLabelChanged(ADOqrysetother, label);
    });

    // Published last: whoever finds DmQuavik set also finds the datasets created and their signals
    // connected.
    DmQuavik = this;
}

// Clears the global only while it still points here, so destroying one instance leaves the pointer
// of a later one alone. The datasets are children and are deleted by QObject after this body has
// run.
TDmQuavik::~TDmQuavik()
{
    if (DmQuavik == this)
        DmQuavik = nullptr;
}

// Creates a dataset owned by the module and named after its member. Empty arguments skip their
// step: make("qrytemp") gets neither a statement nor a table, while SmpDsMsg gets a table and key
// but no statement. The key is used only together with a table.
DataSet *TDmQuavik::make(const char *name, const QString &sql, const QString &table,
                         const QString &key)
{
    auto *ds = new DataSet(QLatin1String(name), this);
    if (!sql.isEmpty())
        ds->setSql(sql);
    if (!table.isEmpty())
        ds->setBaseTable(table, key);
    return ds;
}

void TDmQuavik::watchState(DataSet *ds)
{
    // The module is the context object, so the connection ends with the module or the dataset,
    // whichever goes first, and the captured pointers are not used after that.
    connect(ds, &DataSet::stateChanged, this, [this, ds](DataSet::State state) {
        const Consignment::StateLabel label = Consignment::stateLabel(state);
        if (label.changed)
            emit stateLabelChanged(ds, label);
    });
}

QString TDmQuavik::DataModuleCreate(const QString &folder)
{
    const ConnectionSettings settings = readMainConnection(folder);
    // Created ahead of the first return, so the record exists even when the settings cannot be
    // read or the connection fails. An existing record is kept.
    if (!LoginInfo)
        LoginInfo = new TLoginInfo;
    if (!settings.unreadableFile.isEmpty())
        return settings.unreadableMessage();
    // Each user signs in to the server as themselves: connected at the login.
    if (settings.signsInAsUser())
        UserAccounts::signInAtLogin(settings);
    else if (settings.complete()) {
        QString error;
        // A failure without a text still returns a message, because an empty result means success
        // to the caller.
        if (!Database::open(settings, Database::kMain, Database::Kind::Main, &error))
            return error.isEmpty() ? QStringLiteral("数据库连接失败。") : error;
        // The backend is known only now; this replaces the SQLite wording set in the constructor.
        SmpDsDeleteInfo->setSql(deleteInfoSql(Dialect::of(Database::main())));
    }
    // Also reached with incomplete settings or when the connection is left to the login, so the
    // company name and version do not depend on an open database.
    LoginInfo->CompanyName = readClientSettings(folder).companyName;
    LoginInfo->ExeVersion = FileVersionText(QCoreApplication::applicationFilePath());
    return {};
}

void TDmQuavik::SmpDsGoodsInfoCalcFields(DataRow &row)
{
    Consignment::fillCalcFields(row);
}

void TDmQuavik::CdsRepPrintCalcFields(DataRow &row)
{
    Consignment::fillReportCalcFields(row);
}

// Names the two states that block the grid; every other state leaves it usable.
bool TDmQuavik::goodsGridEnabled(DataSet::State state)
{
    return state != DataSet::Edit && state != DataSet::Insert;
}

// The agent and address are taken from the row as they stand, while the name is first extracted
// from ConsigneeInfo. The values go through quoted() because the result is one complete statement
// text without bound parameters.
QString TDmQuavik::specialPriceSql() const
{
    const QString name =
        Consignment::consigneeName(SmpDsGoodsInfo->text(QStringLiteral("ConsigneeInfo")));
    return QStringLiteral("select scac_name,price,remarke from setother where send_company=") +
           quoted(SmpDsGoodsInfo->text(QStringLiteral("Consign"))) +
           QStringLiteral(" and frac_name=") + quoted(name) + QStringLiteral(" and addr=") +
           quoted(SmpDsGoodsInfo->text(QStringLiteral("Addr")));
}

void TDmQuavik::specialPriceLookup()
{
    // Built from the current row before qryother is touched. The signal comes after the open, so
    // receivers read the new prices; when the open throws, no signal is sent.
    const QString sql = specialPriceSql();
    qryother->close();
    qryother->open(sql);
    emit specialPricesLookedUp();
}
