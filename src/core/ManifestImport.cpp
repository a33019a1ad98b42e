#include "ManifestImport.h"

#include "Database.h"
#include "Sql.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace ManifestImport
{

namespace
{

// The entry's starting choices of its lists: what a row gets for a field
// its file leaves empty, as the clerk gets them on an empty window.
const QString kDefaultPayFor = QStringLiteral("月结");
const QString kDefaultConveyance = QStringLiteral("空运");
const QString kDefaultRequest = QStringLiteral("一般");

// So many waybills are asked for in one statement: well below every
// backend's limit of bound parameters.
constexpr int kChunk = 400;

QString bare(const QString &heading)
{
    QString out;
    for (const QChar c : heading)
        if (!c.isSpace())
            out += c;
    return out;
}

// Other names agents' sheets give the fields.
const QHash<QString, Field> &aliases()
{
    static const QHash<QString, Field> map = {
        {QStringLiteral("付款"), Field::ConsignPayFor},
        {QStringLiteral("运输"), Field::ConveyanceMode},
        {QStringLiteral("承运人"), Field::Transit},
        {QStringLiteral("承运公司"), Field::Transit},
        {QStringLiteral("航班"), Field::ScheduledFlight},
        {QStringLiteral("车次"), Field::ScheduledFlight},
        {QStringLiteral("航班号"), Field::ScheduledFlight},
        {QStringLiteral("主单"), Field::Waybill},
        {QStringLiteral("运单号"), Field::Waybill},
        {QStringLiteral("子单"), Field::BillID},
        {QStringLiteral("分单号"), Field::BillID},
        {QStringLiteral("去向"), Field::Direction},
        {QStringLiteral("目的地"), Field::Direction},
        {QStringLiteral("品名"), Field::GoodsName},
        {QStringLiteral("货名"), Field::GoodsName},
        {QStringLiteral("数量"), Field::GoodsCount},
        {QStringLiteral("重量(kg)"), Field::GoodsWeight},
        {QStringLiteral("费率"), Field::SPercentage},
        {QStringLiteral("到付"), Field::ArriveFreight},
        {QStringLiteral("收货人"), Field::ConsigneeInfo},
        {QStringLiteral("收件人"), Field::ConsigneeInfo},
        {QStringLiteral("收货人电话"), Field::Curstel},
        {QStringLiteral("收货人手机号"), Field::Curstel},
        {QStringLiteral("签收"), Field::LabelState},
    };
    return map;
}

QString fieldKey(Field f)
{
    return QString::number(int(f));
}

QString &textOf(WaybillEntry::Entry &e, Field f)
{
    switch (f) {
    case Field::Consign:
        return e.consign;
    case Field::Tel:
        return e.tel;
    case Field::ConsignPayFor:
        return e.consignPayFor;
    case Field::ConveyanceMode:
        return e.conveyanceMode;
    case Field::Transit:
        return e.transit;
    case Field::ScheduledFlight:
        return e.scheduledFlight;
    case Field::Waybill:
        return e.waybill;
    case Field::BillID:
        return e.billId;
    case Field::Direction:
        return e.direction;
    case Field::GoodsName:
        return e.goodsName;
    case Field::GoodsCount:
        return e.goodsCount;
    case Field::GoodsWeight:
        return e.goodsWeight;
    case Field::SPercentage:
        return e.sPercentage;
    case Field::ServiceCharge:
        return e.serviceCharge;
    case Field::ArriveFreight:
        return e.arriveFreight;
    case Field::FPercentage:
        return e.fPercentage;
    case Field::ForeordainFreight:
        return e.foreordainFreight;
    case Field::TPercentage:
        return e.tPercentage;
    case Field::TransferCost:
        return e.transferCost;
    case Field::ConsigneeInfo:
        return e.consigneeInfo;
    case Field::Curstel:
        return e.curstel;
    case Field::DeliverRequest:
        return e.deliverRequest;
    case Field::LabelState:
        return e.labelState;
    case Field::Remark:
        break;
    }
    return e.remark;
}

} // namespace

QList<Field> columnFields()
{
    QList<Field> out;
    for (int f = int(Field::ConsignPayFor); f <= int(Field::Remark); ++f)
        out.append(Field(f));
    return out;
}

Mapping guessMapping(const QStringList &headings, const QHash<QString, Field> &remembered)
{
    Mapping out;
    QSet<int> taken;
    const QList<Field> fields = columnFields();
    for (const QString &h : headings) {
        std::optional<Field> f;
        if (const auto it = remembered.find(h); it != remembered.end()) {
            f = *it;
        } else {
            const QString b = bare(h);
            for (Field c : fields)
                if (bare(WaybillEntry::fieldLabel(c)) == b)
                    f = c;
            if (!f && aliases().contains(b))
                f = aliases().value(b);
        }
        if (f && (taken.contains(int(*f)) || !fields.contains(*f)))
            f.reset();
        if (f)
            taken.insert(int(*f));
        out.append(f);
    }
    return out;
}

QString mappingFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("imports.ini"));
}

QHash<QString, Field> rememberedMapping(const QString &agent)
{
    QSettings s(mappingFile(), QSettings::IniFormat);
    // Agent names are any text: the group is their hex, never a path of keys.
    s.beginGroup(QString::fromLatin1(agent.toUtf8().toHex()));
    const QStringList headings = s.value(QStringLiteral("headings")).toStringList();
    const QStringList fields = s.value(QStringLiteral("fields")).toStringList();
    s.endGroup();
    QHash<QString, Field> out;
    const QList<Field> valid = columnFields();
    for (int i = 0; i < headings.size() && i < fields.size(); ++i) {
        bool ok = false;
        const int f = fields.at(i).toInt(&ok);
        if (ok && valid.contains(Field(f)))
            out.insert(headings.at(i), Field(f));
    }
    return out;
}

void rememberMapping(const QString &agent, const QStringList &headings, const Mapping &mapping)
{
    QStringList hs;
    QStringList fs;
    for (int i = 0; i < headings.size() && i < mapping.size(); ++i) {
        if (!mapping.at(i) || headings.at(i).isEmpty())
            continue;
        hs.append(headings.at(i));
        fs.append(fieldKey(*mapping.at(i)));
    }
    QSettings s(mappingFile(), QSettings::IniFormat);
    s.beginGroup(QString::fromLatin1(agent.toUtf8().toHex()));
    s.setValue(QStringLiteral("agent"), agent);
    s.setValue(QStringLiteral("headings"), hs);
    s.setValue(QStringLiteral("fields"), fs);
    s.endGroup();
    s.sync();
}

QString Row::reason() const
{
    switch (status) {
    case Status::Good:
        return QString();
    case Status::Refused: {
        QStringList parts;
        for (const WaybillEntry::Problem &p : problems)
            parts.append(WaybillEntry::fieldLabel(p.field) + QStringLiteral("：") + p.message);
        return parts.join(QStringLiteral("；"));
    }
    case Status::DuplicateInDatabase:
        return QStringLiteral("主单号：主单号和子单号已在系统中录入过！");
    case Status::DuplicateInFile:
        return QStringLiteral("主单号：主单号和子单号与文件第 %1 行相同！").arg(firstLine);
    }
    return QString();
}

Context context(const QString &addr, const QString &agent, const QString &userName)
{
    Context c;
    c.addr = addr;
    c.agent = agent;
    c.userName = userName;
    c.agentListed = WaybillEntry::agents(addr).contains(agent);
    if (const auto contact = WaybillEntry::agentContact(agent, addr)) {
        c.agentTel = contact->smstel;
        c.dutyman = contact->principal;
    }
    c.carriers = WaybillEntry::carriers(addr);
    c.destinations = WaybillEntry::destinations(addr);
    return c;
}

WaybillEntry::Entry entryOf(const QStringList &row, const Mapping &mapping, const Context &ctx)
{
    WaybillEntry::Entry e;
    e.consign = ctx.agent;
    e.tel = ctx.agentTel;
    e.dutyman = ctx.dutyman;
    e.consignPayFor = kDefaultPayFor;
    e.conveyanceMode = kDefaultConveyance;
    e.deliverRequest = kDefaultRequest;
    for (int c = 0; c < mapping.size() && c < row.size(); ++c) {
        if (!mapping.at(c))
            continue;
        // Spreadsheet cells carry stray blanks a clerk would not type.
        const QString v = row.at(c).trimmed();
        if (!v.isEmpty())
            textOf(e, *mapping.at(c)) = v;
    }
    WaybillEntry::proposeFees(e, ctx.destinations);
    return e;
}

QString waybillKey(const QString &waybill, const QString &billId)
{
    return waybill + QChar(0x1F) + billId;
}

QSet<QString> existingWaybills(const QList<QPair<QString, QString>> &pairs)
{
    QSet<QString> wanted;
    QStringList masters;
    QSet<QString> seen;
    for (const auto &p : pairs) {
        wanted.insert(waybillKey(p.first, p.second));
        if (!seen.contains(p.first)) {
            seen.insert(p.first);
            masters.append(p.first);
        }
    }
    QSet<QString> found;
    const QSqlDatabase db = Database::main();
    for (int i = 0; i < masters.size(); i += kChunk) {
        const QStringList part = masters.mid(i, kChunk);
        QStringList marks;
        QVariantList params;
        for (const QString &m : part) {
            marks.append(QStringLiteral("?"));
            params.append(m);
        }
        QSqlQuery q = Sql::exec(db,
                                QStringLiteral("select Waybill, coalesce(BillID, '') from GoodsInfo "
                                               "where Waybill in (%1)")
                                    .arg(marks.join(QLatin1Char(','))),
                                params);
        while (q.next()) {
            const QString key = waybillKey(q.value(0).toString(), q.value(1).toString());
            if (wanted.contains(key))
                found.insert(key);
        }
    }
    return found;
}

QList<Row> preview(const ManifestFile::Sheet &sheet, const Mapping &mapping, const Context &ctx)
{
    QList<Row> rows;
    rows.reserve(sheet.rows.size());
    QList<QPair<QString, QString>> pairs;
    QHash<QString, int> firstAt;
    for (int i = 0; i < sheet.rows.size(); ++i) {
        Row r;
        r.index = i;
        r.line = sheet.lines.value(i);
        r.entry = entryOf(sheet.rows.at(i), mapping, ctx);
        r.problems = WaybillEntry::problems(r.entry);
        if (!r.problems.isEmpty())
            r.status = Status::Refused;
        if (!r.entry.waybill.isEmpty()) {
            const QString key = waybillKey(r.entry.waybill, r.entry.billId);
            pairs.append({r.entry.waybill, r.entry.billId});
            if (const auto it = firstAt.constFind(key); it != firstAt.constEnd()) {
                if (r.status == Status::Good) {
                    r.status = Status::DuplicateInFile;
                    r.firstLine = *it;
                }
            } else {
                firstAt.insert(key, r.line);
            }
        }
        rows.append(r);
    }
    const QSet<QString> existing = existingWaybills(pairs);
    for (Row &r : rows)
        if (r.status != Status::Refused && !r.entry.waybill.isEmpty() &&
            existing.contains(waybillKey(r.entry.waybill, r.entry.billId)))
            r.status = Status::DuplicateInDatabase;
    return rows;
}

Summary import(const QList<Row> &rows, const Context &ctx)
{
    Summary s;
    QList<WaybillEntry::Entry> entries;
    QList<int> from;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).status == Status::Good) {
            entries.append(rows.at(i).entry);
            from.append(i);
        }
    QSet<int> gone;
    WaybillEntry::Batch b;
    if (!entries.isEmpty()) {
        // Another desk may have saved some of these since the preview: they
        // are looked for again inside the transaction that adds the rest.
        auto meanwhile = [&] {
            QList<QPair<QString, QString>> pairs;
            for (const WaybillEntry::Entry &e : std::as_const(entries))
                if (!e.waybill.isEmpty())
                    pairs.append({e.waybill, e.billId});
            const QSet<QString> existing = existingWaybills(pairs);
            gone.clear();
            for (int i = 0; i < entries.size(); ++i)
                if (!entries.at(i).waybill.isEmpty() &&
                    existing.contains(waybillKey(entries.at(i).waybill, entries.at(i).billId)))
                    gone.insert(i);
            return gone;
        };
        b = WaybillEntry::saveAll(entries, ctx.addr, ctx.userName, ctx.agentListed, ctx.carriers,
                                  meanwhile);
    }
    s.flowNote = b.flowNote;
    QSet<int> goneRows;
    for (int i : std::as_const(gone))
        goneRows.insert(from.at(i));
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).status != Status::Good || goneRows.contains(i)) {
            Row r = rows.at(i);
            if (goneRows.contains(i))
                r.status = Status::DuplicateInDatabase;
            s.leftOut.append(r);
        }
    }
    for (int id : std::as_const(b.numIds))
        if (id > 0) {
            s.numIds.append(id);
            ++s.imported;
        }
    return s;
}

QList<QStringList> leftOutTable(const ManifestFile::Sheet &sheet, const Summary &summary)
{
    QList<QStringList> out;
    out.append(sheet.headings + QStringList{QStringLiteral("未导入原因")});
    for (const Row &r : summary.leftOut)
        out.append(sheet.rows.value(r.index) + QStringList{r.reason()});
    return out;
}

} // namespace ManifestImport
