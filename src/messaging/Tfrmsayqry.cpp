/*
 * Searches the branch's complaints and exports the result. RzBitBtn1Click collects the five text
 * boxes into QueryConditions, has Complaints::query build a statement for the user's branch and
 * opens qrysay with it, which feeds the grid. RzBitBtn2Click writes that same open result to a
 * file, so it does nothing until a search has returned rows. The window only reads complaints,
 * including the four levels of opinion shown as columns.
 */
#include "Tfrmsayqry.h"

#include "Complaints.h"
#include "DS2Excel.h"
#include "DataSet.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GridFindDialog.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
} // namespace

Tfrmsayqry::Tfrmsayqry(MainHost *host) : TChildBasic0(host)
{
    setObjectName(QStringLiteral("Tfrmsayqry"));
    setWindowTitle(QStringLiteral("投诉查询"));
    qrysay = new DataSet(QStringLiteral("qrysay"), this);

    auto *outer = new QVBoxLayout(panel());
    auto *box = new QGroupBox(QStringLiteral("综合查询"), panel());
    auto *grid = new QGridLayout(box);
    FormBuilder f(box, grid);
    edtcom = f.edit(QStringLiteral("edtcom"), QStringLiteral("投诉代理/公司："));
    edtsendaddr = f.edit(QStringLiteral("edtsendaddr"), QStringLiteral("货物始发站："));
    dtpfrom = f.date(QStringLiteral("dtpfrom"), QStringLiteral("投诉时间："));
    dtpto = f.date(QStringLiteral("dtpto"), QStringLiteral("至"));
    // These are the pickers' own text boxes, not extra controls. Renaming them gives each an
    // object name apart from its picker's, and the search reads the dates through them as text.
    Edtfrom = dtpfrom->lineEdit();
    Edtfrom->setObjectName(QStringLiteral("Edtfrom"));
    edtto = dtpto->lineEdit();
    edtto->setObjectName(QStringLiteral("edtto"));
    edtinputman = f.edit(QStringLiteral("edtinputman"), QStringLiteral("投诉录入人："));
    outer->addWidget(box);

    auto *buttons = new QHBoxLayout;
    RzBitBtn1 = makeButton(panel(), QStringLiteral("RzBitBtn1"), QStringLiteral("查询&F"));
    RzBitBtn2 = makeButton(panel(), QStringLiteral("RzBitBtn2"), QStringLiteral("导出&O"));
    RzBitBtn3 = makeButton(panel(), QStringLiteral("RzBitBtn3"), QStringLiteral("退出&E"));
    buttons->addStretch();
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn2);
    buttons->addWidget(RzBitBtn3);
    outer->addLayout(buttons);

    DBGridEhsayqry = new ProjectGrid(panel());
    DBGridEhsayqry->setObjectName(QStringLiteral("DBGridEhsayqry"));
    DBGridEhsayqry->setColumns(
        {{QStringLiteral("ID"), QStringLiteral("序号"), 50},
         {QStringLiteral("sayman"), QStringLiteral("投诉代理/公司"), 120},
         {QStringLiteral("saydate"), QStringLiteral("投诉时间"), 90},
         {QStringLiteral("sendstation"), QStringLiteral("货物始发站"), 90},
         {QStringLiteral("NUM"), QStringLiteral("货物单据号码"), 90},
         {QStringLiteral("inputman"), QStringLiteral("投诉录入人"), 80},
         {QStringLiteral("content"), QStringLiteral("投诉内容"), 160},
         {QStringLiteral("party"), QStringLiteral("当事人处理意见"), 160},
         {QStringLiteral("satrap"), QStringLiteral("主管处理意见"), 160},
         {QStringLiteral("mgr"), QStringLiteral("经理处理意见"), 160},
         {QStringLiteral("principal"), QStringLiteral("负责人处理意见"), 160}});
    DBGridEhsayqry->setDataSet(qrysay);
    // The find dialog is attached to the grid itself, so it needs no button of its own in this
    // window.
    GridFindDialog::attach(DBGridEhsayqry);
    outer->addWidget(DBGridEhsayqry, 1);

    auto *entry = new FieldEntry(this);
    // The order follows the form from top to bottom. For the dates it is the inner text boxes that
    // are installed, since those are the widgets that take the typing.
    entry->install({edtcom, edtsendaddr, Edtfrom, edtto, edtinputman});

    connect(RzBitBtn1, &QPushButton::clicked, this,
            Guard::slot(this, [this] { RzBitBtn1Click(); }));
    connect(RzBitBtn2, &QPushButton::clicked, this,
            Guard::slot(this, [this] { RzBitBtn2Click(); }));
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { close(); });
}

void Tfrmsayqry::RzBitBtn1Click()
{
    // No box is required: blank ones are passed on as empty strings, and it is left to
    // Complaints::query to deal with them. Trimming makes a box holding only spaces count as
    // blank. Unlike the handling window, this one has no check that stops a search without
    // conditions.
    Complaints::QueryConditions c;
    c.sayman = edtcom->text().trimmed();
    c.sendstation = edtsendaddr->text().trimmed();
    c.from = Edtfrom->text().trimmed();
    c.to = edtto->text().trimmed();
    c.inputman = edtinputman->text().trimmed();
    const Procedures::Statement s = Complaints::query(c, CurrentUser::branch());
    BusyIndicator busy;
    // The earlier result is closed first because the same data set is reopened with a new
    // statement and parameters.
    qrysay->close();
    qrysay->open(s.sql, s.params);
}

void Tfrmsayqry::RzBitBtn2Click()
{
    // A data set that was never opened and a search without matches are treated alike: no file
    // dialog appears.
    if (!qrysay->isOpen() || qrysay->isEmpty())
        return;
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("xls|*.xls");
    request.defaultSuffix = QStringLiteral("xls");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    if (path.isEmpty())
        return;
    // The column list is taken from the grid while the rows come from the data set. A successful
    // export ends without a message; only a failure is reported, with the exporter's own text.
    TDS2Excel exporter(qrysay, DBGridEhsayqry->exportColumns());
    if (!exporter.ExportToFile(path, QString(), true))
        DialogService::instance()->information(exporter.errorString(),
                                               DialogService::applicationTitle(), this);
}

Tfrmsayqry *openSayQry(MainHost *host)
{
    return openChild<Tfrmsayqry>(OpenMode::NonModal, host);
}
