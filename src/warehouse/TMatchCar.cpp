#include "TMatchCar.h"

#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "Dispatch.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberList.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ReportPreview.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// The driver a car matching may be given: the column's length.
constexpr int kDriverLength = 100;

QString userName()
{
    return LoginInfo ? LoginInfo->UserName : QString();
}

} // namespace

TMatchCar::TMatchCar(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TMatchCar"));
    setWindowTitle(QStringLiteral("配车"));

    numberList = new NumberList(panel());

    auto *fields = new QWidget(panel());
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    FormBuilder form(fields, grid);
    EdtMotorman = form.edit(QStringLiteral("EdtMotorman"), QStringLiteral("司    机"));
    EdtMotorman->setToolTip(QStringLiteral("如短信通知客户请输入随车手机号!"));
    EdtMotorman->setMaxLength(kDriverLength);
    DtpMatchCarDate = form.date(QStringLiteral("DtpMatchCarDate"), QStringLiteral("配车时间"),
                                DatePicker::Form::DayAndTime);
    EdtMatchCarDate = DtpMatchCarDate->lineEdit();
    EdtMatchCarDate->setObjectName(QStringLiteral("EdtMatchCarDate"));

    bsSkinSpbtnMatchCar =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnMatchCar"), QStringLiteral("配车"));
    bsSkinSpbtnClear =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnClear"), QStringLiteral("清空"));
    bsSkinSpbtnExit =
        makeButton(panel(), QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));
    QHBoxLayout *buttons = buttonRow({bsSkinSpbtnMatchCar, bsSkinSpbtnClear, bsSkinSpbtnExit});

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(numberList, 1);
    layout->addWidget(fields);
    layout->addLayout(buttons);

    auto *entry = new FieldEntry(this);
    entry->install({EdtMotorman, EdtMatchCarDate});

    connect(bsSkinSpbtnMatchCar, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnMatchCarClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnClearClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);

    const QString now = ServerTimeText();
    EdtMatchCarDate->setText(now);
    setClientSize(kSize);
}

void TMatchCar::info(const QString &text, const QString &caption)
{
    DialogService::instance()->information(
        text, caption.isEmpty() ? DialogService::applicationTitle() : caption, this);
}

void TMatchCar::bsSkinSpbtnClearClick()
{
    numberList->clear();
    EdtMotorman->clear();
    EdtMatchCarDate->setText(ServerTimeText());
}

void TMatchCar::bsSkinSpbtnMatchCarClick()
{
    if (EdtMotorman->text().trimmed().isEmpty()) {
        info(QStringLiteral("请填写司机名称！"));
        EdtMotorman->setFocus();
        return;
    }
    if (EdtMatchCarDate->text().trimmed().isEmpty()) {
        info(QStringLiteral("请填写配车时间！"));
        EdtMatchCarDate->setFocus();
        return;
    }
    numberList->saveEntry();
    if (numberList->dataSet()->isEmpty()) {
        info(QStringLiteral("请输入要配车的编号！"));
        numberList->grid()->setFocus();
        return;
    }
    QList<qint64> ids;
    QString bad;
    if (!numberList->numbers(ids, &bad)) {
        info(QStringLiteral("编号“%1”不是有效的编号！").arg(bad));
        numberList->grid()->setFocus();
        return;
    }
    if (ids.isEmpty()) {
        info(QStringLiteral("编号不能为空！"));
        numberList->grid()->setFocus();
        return;
    }
    if (Dispatch::countExisting(ids) == 0) {
        info(QStringLiteral("没有找到匹配记录！"));
        bsSkinSpbtnClearClick();
        return;
    }

    DialogService *dialogs = DialogService::instance();
    const QString driver = EdtMotorman->text();
    // The question is asked outside any transaction; the update then checks
    // that the driven consignments are still those the user agreed to.
    for (;;) {
        const QStringList confirmed = Dispatch::confirmedLines(ids);
        if (!confirmed.isEmpty()) {
            info(Dispatch::listText(confirmed), Dispatch::confirmedCaption());
            return;
        }
        const QStringList matched = Dispatch::matchedLines(ids);
        if (!matched.isEmpty()) {
            info(Dispatch::listText(matched), Dispatch::matchedCaption());
            if (!dialogs->askYesNo(QStringLiteral("是否继续配车？"),
                                   DialogService::applicationTitle(), this))
                return;
        }
        const Dispatch::MatchResult result = Dispatch::matchCar(ids, driver, userName(), matched);
        if (result.status == Dispatch::MatchResult::Matched)
            break;
        if (result.status == Dispatch::MatchResult::NoneFound) {
            info(QStringLiteral("没有找到匹配记录！"));
            bsSkinSpbtnClearClick();
            return;
        }
        if (result.status == Dispatch::MatchResult::Confirmed) {
            info(Dispatch::listText(result.confirmedLines), Dispatch::confirmedCaption());
            return;
        }
        // Another dispatcher matched some of these meanwhile: the user sees
        // the drivers as they are now and decides again.
        info(QStringLiteral("其中有记录刚被其他用户配车，请重新确认！"));
    }

    info(QStringLiteral("配车成功！"));
    if (MainHost *main = host())
        main->refreshResult();

    Dispatch::openDispatchList(*DmQuavik->SmpDsMatchCar, ids);
    if (DmQuavik->SmpDsMatchCar->isEmpty())
        info(QStringLiteral("没有找到匹配记录！"));
    else
        previewMatchCarList(this);
}

TMatchCar *openMatchCar(MainHost *host)
{
    return openChild<TMatchCar>(OpenMode::NonModal, host);
}
