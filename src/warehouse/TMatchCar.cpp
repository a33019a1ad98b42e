/*
 * Assigns a typed list of consignments to a driver and then previews the dispatch list. The number
 * list and the buttons come from a NumberListPage; this window adds driver and time and reacts to
 * the page's signals. The main handler checks the fields, reads the numbers and repeats its checks
 * and the update until Dispatch reports a match or the action is given up. Only after a match are
 * the query result refreshed and the data module's SmpDsMatchCar filled for the preview.
 */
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
#include "NumberListPage.h"
#include "Public.h"
#include "ReportPreview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// The driver a car matching may be given: the column's length.
constexpr int kDriverLength = 100;

} // namespace

TMatchCar::TMatchCar(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TMatchCar"));
    setWindowTitle(QStringLiteral("配车"));

    page = new NumberListPage({QStringLiteral("bsSkinSpbtnMatchCar"), QStringLiteral("配车"),
                               QStringLiteral("请输入要配车的编号！")},
                              panel());
    numberList = page->numberList();
    EdtMotorman = page->form().edit(QStringLiteral("EdtMotorman"), QStringLiteral("司    机"));
    EdtMotorman->setToolTip(QStringLiteral("如短信通知客户请输入随车手机号!"));
    EdtMotorman->setMaxLength(kDriverLength);
    DtpMatchCarDate = page->form().date(QStringLiteral("DtpMatchCarDate"),
                                        QStringLiteral("配车时间"), DatePicker::Form::DayAndTime);
    EdtMatchCarDate = DtpMatchCarDate->lineEdit();
    EdtMatchCarDate->setObjectName(QStringLiteral("EdtMatchCarDate"));
    bsSkinSpbtnMatchCar = page->actionButton();
    bsSkinSpbtnClear = page->clearButton();
    bsSkinSpbtnExit = page->exitButton();
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    auto *entry = new FieldEntry(this);
    entry->install({EdtMotorman, EdtMatchCarDate});

    connect(bsSkinSpbtnMatchCar, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnMatchCarClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnClearClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);
    // Driver and time are reset on the page's signal and not in bsSkinSpbtnClearClick(), so every
    // clearing that emits it resets them, whoever asked for it.
    connect(page, &NumberListPage::cleared, this, [this] {
        EdtMotorman->clear();
        EdtMatchCarDate->setText(ServerTimeText());
    });

    EdtMatchCarDate->setText(ServerTimeText());
    setClientSize(kSize);
}

void TMatchCar::bsSkinSpbtnClearClick()
{
    page->clear();
}

void TMatchCar::bsSkinSpbtnMatchCarClick()
{
    // A driver made up of blanks counts as missing. Trimming serves only this test; the name is
    // later passed on as typed.
    if (EdtMotorman->text().trimmed().isEmpty()) {
        page->info(QStringLiteral("请填写司机名称！"));
        EdtMotorman->setFocus();
        return;
    }
    if (EdtMatchCarDate->text().trimmed().isEmpty()) {
        page->info(QStringLiteral("请填写配车时间！"));
        EdtMatchCarDate->setFocus();
        return;
    }
    const std::optional<QList<qint64>> ids = page->readNumbers();
    if (!ids)
        return;

    const QString driver = EdtMotorman->text();
    // The question is asked outside any transaction; the update then checks
    // that the driven consignments are still those the user agreed to.
    for (;;) {
        // One confirmed consignment refuses the whole list: if 102 of 101, 102 and 103 is
        // confirmed, none of them is matched. This comes before the question about driven ones, so
        // the user is not asked in vain.
        const QStringList confirmed = Dispatch::confirmedLines(*ids);
        if (!confirmed.isEmpty()) {
            page->showLines(confirmed, Dispatch::confirmedCaption());
            return;
        }
        const QStringList matched = Dispatch::matchedLines(*ids);
        if (!matched.isEmpty()) {
            page->showLines(matched, Dispatch::matchedCaption());
            if (!DialogService::instance()->askYesNo(QStringLiteral("是否继续配车？"),
                                                     DialogService::applicationTitle(), this))
                return;
        }
        // The lines shown to the user go along as the expected state; an empty list means that
        // none had a driver when it was read.
        const Dispatch::MatchResult result =
            Dispatch::matchCar(*ids, driver, CurrentUser::name(), matched);
        // A status not handled below starts another round with the same numbers and driver. If 102
        // was free at first but got a driver before the update, the next round lists it and asks.
        if (result.status == Dispatch::MatchResult::Matched)
            break;
        if (result.status == Dispatch::MatchResult::NoneFound) {
            page->info(QStringLiteral("没有找到匹配记录！"));
            page->clear();
            return;
        }
        if (result.status == Dispatch::MatchResult::Confirmed) {
            page->showLines(result.confirmedLines, Dispatch::confirmedCaption());
            return;
        }
        // Another dispatcher matched some of these meanwhile: the user sees
        // the drivers as they are now and decides again.
        page->info(QStringLiteral("其中有记录刚被其他用户配车，请重新确认！"));
    }

    page->info(QStringLiteral("配车成功！"));
    // The host may be null, as the constructor's default allows; the match stands, and only the
    // refresh is skipped.
    if (MainHost *main = host())
        main->refreshResult();

    // The preview call is given no dataset, so the data module's one has to be filled before it.
    Dispatch::openDispatchList(*DmQuavik->SmpDsMatchCar, *ids);
    if (DmQuavik->SmpDsMatchCar->isEmpty())
        page->info(QStringLiteral("没有找到匹配记录！"));
    else
        previewMatchCarList(this);
}

TMatchCar *openMatchCar(MainHost *host)
{
    return openChild<TMatchCar>(OpenMode::NonModal, host);
}
