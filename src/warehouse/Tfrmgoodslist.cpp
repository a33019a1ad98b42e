/*
 * Gathers consignment numbers, typed directly or fetched by waybill or flight within a date range,
 * and previews them as a pick-up list. Numbers from both sources end up in the same number list,
 * which the print handler reads. That handler fills the data module's smpgoodslist, names the
 * numbers that were not found and previews the rest.
 */
#include "Tfrmgoodslist.h"

#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "DmQuavik.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberList.h"
#include "NumberListPage.h"
#include "ReportPreview.h"

#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

Tfrmgoodslist::Tfrmgoodslist(QWidget *parent) : TBasic0(parent)
{
    setObjectName(QStringLiteral("Tfrmgoodslist"));
    setWindowTitle(QStringLiteral("提货清单"));
    setStartMaximized(false);
    setWindowState(Qt::WindowNoState);

    // The setup has to be complete before the page is built, because it is handed over in the
    // page's constructor.
    NumberListSetup setup{QStringLiteral("bsSkinSpbtnMatchCar"), QStringLiteral("清单"),
                          QStringLiteral("记录为空，不能列印提货清单！")};
    setup.needsExisting = false; // the list prints what is typed
    setup.removeQuestion = QStringLiteral("您确认要剔除此票吗！");
    setup.fieldsFirst = true;
    page = new NumberListPage(setup, panel());
    numberList = page->numberList();
    QWidget *fields = page->fieldsWidget();
    DtpInputDateFrom = makeDatePicker(fields, QStringLiteral("DtpInputDateFrom"),
                                      QStringLiteral("EdtInputDateFrom"));
    DtpInputDateTo =
        makeDatePicker(fields, QStringLiteral("DtpInputDateTo"), QStringLiteral("EdtInputDateTo"));
    EdtInputDateFrom = DtpInputDateFrom->lineEdit();
    EdtInputDateTo = DtpInputDateTo->lineEdit();
    // The form row takes a single widget, so both pickers are wrapped in one. Adding them to its
    // layout also makes them its children instead of the fields widget's.
    auto *range = new QWidget(fields);
    auto *rangeLayout = new QHBoxLayout(range);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    rangeLayout->addWidget(DtpInputDateFrom, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("…"), range));
    rangeLayout->addWidget(DtpInputDateTo, 1);
    page->form().row(QStringLiteral("录单日期"), range);
    Edtwaybill = page->form().edit(QStringLiteral("Edtwaybill"), QStringLiteral("正 单 号"));
    Edtairnum = page->form().edit(QStringLiteral("Edtairnum"), QStringLiteral("航 班 号"));
    bsSkinSpbtnMatchCar = page->actionButton();
    bsSkinSpbtnClear = page->clearButton();
    bsSkinSpbtnExit = page->exitButton();
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    auto *entry = new FieldEntry(this);
    entry->install({EdtInputDateFrom, EdtInputDateTo, Edtwaybill, Edtairnum});
    // Enter in either of these two fields runs a search with that field alone as the key. The date
    // fields get no action of their own; they only narrow the search.
    entry->setEnterAction(
        Edtwaybill, [this] { Guard::run(this, [this] { addBy(Dispatch::PickUpKey::Waybill); }); });
    entry->setEnterAction(
        Edtairnum, [this] { Guard::run(this, [this] { addBy(Dispatch::PickUpKey::Flight); }); });

    connect(bsSkinSpbtnMatchCar, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnMatchCarClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnClearClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, &QWidget::close);

    // Both ends start on the same day, taken from this computer's clock, so a search covers today
    // until the user widens the range.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EdtInputDateFrom->setText(today);
    EdtInputDateTo->setText(today);
    resize(kSize);
    // There may be no primary screen, and then the position is left to the window system.
    // Otherwise half the window's size is taken off the centre of the area that taskbars leave
    // free.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kSize.width() / 2, kSize.height() / 2));
}

void Tfrmgoodslist::addBy(Dispatch::PickUpKey key)
{
    QLineEdit *field = key == Dispatch::PickUpKey::Waybill ? Edtwaybill : Edtairnum;
    // The dates are trimmed, but the key is passed as typed. The search is also limited to the
    // branch of the logged-in user.
    const QList<qint64> ids = Dispatch::pickUpNumbers(CurrentUser::branch(), key, field->text(),
                                                      EdtInputDateFrom->text().trimmed(),
                                                      EdtInputDateTo->text().trimmed());
    if (ids.isEmpty()) {
        DialogService::instance()->information(QStringLiteral("没有查到任何记录！"),
                                               DialogService::hintCaption(), this);
    } else {
        for (qint64 id : ids)
            numberList->appendNumber(id);
    }
    // The key is emptied after a hit and after a miss, ready for the next one; the dates stay, so
    // several waybills can be added for the same range.
    field->clear();
    field->setFocus();
}

void Tfrmgoodslist::bsSkinSpbtnMatchCarClick()
{
    const std::optional<QList<qint64>> ids = page->readNumbers();
    if (!ids)
        return;
    DataSet &list = *DmQuavik->smpgoodslist;
    // A reference to the shared dataset, not a copy: what is loaded here is what the preview
    // finds, so it must be filled before previewGoodsList().
    Dispatch::openPickUpList(list, *ids);
    // A number with no consignment (a slip of the keyboard) is named, not
    // left out unseen; the list prints what was found.
    QSet<qint64> listed;
    // The column is looked up once, and the loop then reads by row and column number.
    const int id = list.fieldIndex(QStringLiteral("numid"));
    for (int row = 0; row < list.rowCount(); ++row)
        listed.insert(list.value(row, id).toLongLong());
    const QString missingWhy = QStringLiteral("没有这个编号的记录，不列入清单！");
    QStringList missing;
    // Compares the request with what was loaded: with 101, 102 and 103 typed and only 101 and 103
    // found, one line is made, for 102.
    for (qint64 n : *ids)
        if (!listed.contains(n))
            missing << QString::number(n) + QStringLiteral("--") + missingWhy;
    if (!missing.isEmpty())
        page->showLines(missing, QStringLiteral("以下编号没有找到："));
    // Tested after the missing numbers are shown, so when nothing at all was found the user still
    // learns why no preview opens.
    if (list.isEmpty())
        return;
    previewGoodsList(this);
}

void Tfrmgoodslist::bsSkinSpbtnClearClick()
{
    page->clear();
}

Tfrmgoodslist *openGoodsList()
{
    return openChild<Tfrmgoodslist>(OpenMode::NonModal);
}
