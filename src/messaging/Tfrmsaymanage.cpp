/*
 * Runs the complaint handling window as a cycle of find, pick and answer. btnfindClick turns the
 * checked upper radio button into a Level and opens qrysaymanage for the user's branch. Moving
 * through the grid fires afterScroll, which copies the current row's content into RzDBMemo1.
 * btnsaveClick then stores the text of RzMemo1 against that row, under the level checked in the
 * lower group, so a find has to come before a save. The two radio groups are independent: one
 * chooses what is listed, the other where the answer goes.
 */
#include "Tfrmsaymanage.h"

#include "Complaints.h"
#include "DataSet.h"
#include "Database.h"
#include "DialogService.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

using Level = Complaints::Level;

namespace
{

// The parent matters as much as the layout: auto-exclusive radio buttons exclude each other only
// among siblings, so the buttons of one choice must share a parent and separate choices need
// separate parents.
QRadioButton *radio(QWidget *parent, QLayout *layout, const char *name, const QString &text)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    layout->addWidget(r);
    return r;
}

/** Returns the level of the checked one of \a choices (in level order), or -1. */
int checkedLevel(const QList<QRadioButton *> &choices)
{
    // The position in the list is the result: with the third of four buttons checked this returns
    // 2. Callers cast that number to Level, so the order of the lists they pass must stay in step
    // with the enum.
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i)->isChecked())
            return i;
    return -1;
}

} // namespace

Tfrmsaymanage::Tfrmsaymanage(QWidget *parent) : FormBase(parent)
{
    setObjectName(QStringLiteral("Tfrmsaymanage"));
    setWindowTitle(QStringLiteral("投诉处理"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    qrysaymanage = new DataSet(QStringLiteral("qrysaymanage"), this);
    // The list is read over the connection of Database::main(), the same database btnsaveClick
    // hands to saveOpinion.
    qrysaymanage->setConnectionName(Database::main().connectionName());

    auto *outer = new QVBoxLayout(panel());
    auto *upper = new QGroupBox(QStringLiteral("待处理投诉"), panel());
    auto *upperRow = new QHBoxLayout(upper);
    qryrd1 = radio(upper, upperRow, "qryrd1", QStringLiteral("当事人未处理"));
    qryrd2 = radio(upper, upperRow, "qryrd2", QStringLiteral("主管未处理"));
    qryrd3 = radio(upper, upperRow, "qryrd3", QStringLiteral("经理未处理"));
    qryrd4 = radio(upper, upperRow, "qryrd4", QStringLiteral("负责人未处理"));
    btnfind = makeButton(upper, QStringLiteral("btnfind"), QStringLiteral("查询&Find"));
    upperRow->addWidget(btnfind);
    outer->addWidget(upper);

    dBehsaymanage = new ProjectGrid(panel());
    dBehsaymanage->setObjectName(QStringLiteral("dBehsaymanage"));
    dBehsaymanage->setColumns({{QStringLiteral("ID"), QStringLiteral("序号"), 50},
                               {QStringLiteral("sayman"), QStringLiteral("投诉代理/公司"), 120},
                               {QStringLiteral("saydate"), QStringLiteral("投诉时间"), 90},
                               {QStringLiteral("NUM"), QStringLiteral("货物单据号"), 90},
                               {QStringLiteral("sendstation"), QStringLiteral("货物始发站"), 90},
                               {QStringLiteral("inputman"), QStringLiteral("投诉录入人"), 80}});
    dBehsaymanage->setDataSet(qrysaymanage);
    outer->addWidget(dBehsaymanage, 1);

    auto *lower = new QHBoxLayout;
    auto *left = new QGroupBox(QStringLiteral("投诉内容"), panel());
    auto *leftLayout = new QVBoxLayout(left);
    RzDBMemo1 = new QPlainTextEdit(left);
    RzDBMemo1->setObjectName(QStringLiteral("RzDBMemo1"));
    RzDBMemo1->setReadOnly(true);
    leftLayout->addWidget(RzDBMemo1);
    lower->addWidget(left, 1);

    auto *right = new QGroupBox(QStringLiteral("处理意见"), panel());
    auto *rightLayout = new QVBoxLayout(right);
    auto *levels = new QGroupBox(QStringLiteral("处理级别"), right);
    auto *levelRow = new QHBoxLayout(levels);
    rd1 = radio(levels, levelRow, "rd1", QStringLiteral("当事人"));
    rd2 = radio(levels, levelRow, "rd2", QStringLiteral("主管"));
    rd3 = radio(levels, levelRow, "rd3", QStringLiteral("经理"));
    rd4 = radio(levels, levelRow, "rd4", QStringLiteral("负责人"));
    rightLayout->addWidget(levels);
    RzMemo1 = new QPlainTextEdit(right);
    RzMemo1->setObjectName(QStringLiteral("RzMemo1"));
    rightLayout->addWidget(RzMemo1);
    auto *buttons = new QHBoxLayout;
    btnsave = makeButton(right, QStringLiteral("btnsave"), QStringLiteral("保存&S"));
    btncancel = makeButton(right, QStringLiteral("btncancel"), QStringLiteral("取消&C"));
    btnexit = makeButton(right, QStringLiteral("btnexit"), QStringLiteral("退出&E"));
    buttons->addWidget(btnsave);
    buttons->addWidget(btncancel);
    buttons->addWidget(btnexit);
    rightLayout->addLayout(buttons);
    lower->addWidget(right, 1);
    outer->addLayout(lower);

    // The memo is not bound to the data set, so it is refilled on each scroll. A closed or empty
    // result clears it; otherwise the text of an earlier complaint would stay on show beside an
    // empty list.
    connect(qrysaymanage, &DataSet::afterScroll, this, [this] {
        RzDBMemo1->setPlainText(qrysaymanage->isOpen() && !qrysaymanage->isEmpty()
                                    ? qrysaymanage->text(QStringLiteral("content"))
                                    : QString());
    });
    connect(btnfind, &QPushButton::clicked, this, Guard::slot(this, [this] { btnfindClick(); }));
    connect(btnsave, &QPushButton::clicked, this, Guard::slot(this, [this] { btnsaveClick(); }));
    connect(btncancel, &QPushButton::clicked, this,
            Guard::slot(this, [this] { btncancelClick(); }));
    connect(btnexit, &QPushButton::clicked, this, [this] { close(); });
    connect(this, &FormBase::closed, this, [this] { qrysaymanage->close(); });

    makeOwnWindow();
    const QSize size(640, 480);
    resize(size);
    // Centres the window within the area left free by task bars. With a free area of 1920 by 1040
    // at the origin, the centre is (959, 519) and the window's corner goes to (639, 279). Without
    // a primary screen the position is left to the window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
}

Tfrmsaymanage::~Tfrmsaymanage() = default;

void Tfrmsaymanage::btnfindClick()
{
    const int level = checkedLevel({qryrd1, qryrd2, qryrd3, qryrd4});
    // Nothing is checked when the window opens, so -1 is a normal case here and must be stopped
    // before the cast to Level below.
    if (level < 0) {
        DialogService::instance()->critical(QStringLiteral("请选取查询条件！"),
                                            DialogService::applicationTitle(), this);
        return;
    }
    const Procedures::Statement s =
        Complaints::unhandled(static_cast<Level>(level), CurrentUser::branch());
    BusyIndicator busy;
    // One data set serves every find, so the previous result is closed before the new statement is
    // opened with its parameters.
    qrysaymanage->close();
    qrysaymanage->open(s.sql, s.params);
}

// Checks run from the cheapest to the most binding: level, opinion, a current complaint, then the
// user's confirmation. Nothing is written until all four have passed, and each early return leaves
// the typed opinion in place.
void Tfrmsaymanage::btnsaveClick()
{
    auto *dialogs = DialogService::instance();
    const int level = checkedLevel({rd1, rd2, rd3, rd4});
    if (level < 0) {
        dialogs->critical(QStringLiteral("请选取您的级别！"), DialogService::applicationTitle(),
                          this);
        return;
    }
    const QString opinion = RzMemo1->toPlainText().trimmed();
    if (opinion.isEmpty()) {
        dialogs->critical(QStringLiteral("投诉处理内容不能为空！"),
                          DialogService::applicationTitle(), this);
        RzMemo1->setFocus();
        return;
    }
    // Nothing listed, nothing to answer: no complaint is touched.
    if (!qrysaymanage->isOpen() || qrysaymanage->isEmpty())
        return;
    // The text is put together before the question is asked, so the time in it is when the user
    // pressed save, not when the confirmation was answered.
    const QString text = Complaints::opinionText(
        CurrentUser::name(), QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat),
        opinion);
    if (dialogs->message(QStringLiteral("您确认您的处理意见和您的处理级别吗！"),
                         DialogService::applicationTitle(), DialogService::Icon::Question,
                         DialogService::Buttons::OkCancel, this) != DialogService::Answer::Ok)
        return;
    // The ID comes from the grid's current row, so the opinion goes to the complaint whose content
    // is on show. The level is the one checked under 处理级别, not the one used for the search.
    Complaints::saveOpinion(Database::main(), static_cast<Level>(level),
                            qrysaymanage->value(QStringLiteral("ID")).toInt(), text);
    dialogs->information(QStringLiteral("处理意见提交成功！"), DialogService::applicationTitle(),
                         this);
    // Only the opinion is cleared after a save; the checked level stays for the next complaint.
    RzMemo1->clear();
    RzMemo1->setFocus();
}

void Tfrmsaymanage::btncancelClick()
{
    RzMemo1->clear();
    // Exclusive radio buttons cannot be unchecked one by one.
    for (QRadioButton *r : {rd1, rd2, rd3, rd4}) {
        // While exclusive, the checked button of a group refuses to be unchecked. Exclusivity is
        // lifted for the change and restored at once, or later clicks could leave several levels
        // checked together. The search choice in the upper group is not touched.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    RzMemo1->setFocus();
}

Tfrmsaymanage *openSayManage()
{
    return openChild<Tfrmsaymanage>(OpenMode::NonModal);
}
