/*
 * Builds the window for entering returned receipts and runs its one action. The constructor fills
 * the person and time fields and sets up the list; the click handler passes the list rows together
 * with those two texts to DocumentCheck, which does the recording and reports back which rows
 * succeeded. That result alone decides what follows: a warning, a question, a preview or nothing
 * more. openSingleCheck creates the window, remembers it and shows it.
 */
#include "Tsinglecheck.h"

#include "DataSet.h"
#include "DialogService.h"
#include "DocumentCheck.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "NumberList.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ReportPreview.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 420;
} // namespace

Tsinglecheck::Tsinglecheck(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("Tsinglecheck"));
    setWindowTitle(QStringLiteral("签收单返回录入"));
    QWidget *p = panel();

    Label1 = new QLabel(QStringLiteral("确收人员"), p);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtsingleman = new QLineEdit(p);
    edtsingleman->setObjectName(QStringLiteral("edtsingleman"));
    // Read-only, so the receipts go in under the name of the current user and no other can be
    // typed.
    edtsingleman->setReadOnly(true);
    edtsingleman->setText(CurrentUser::name());
    Label2 = new QLabel(QStringLiteral("确收时间"), p);
    Label2->setObjectName(QStringLiteral("Label2"));
    edtsingletime = new QLineEdit(p);
    edtsingletime->setObjectName(QStringLiteral("edtsingletime"));
    edtsingletime->setReadOnly(true);
    // The time recorded is the server's, in the form every stored time has.
    edtsingletime->setText(ServerTimeText());

    EH1List = new NumberList(p);
    EH1List->setObjectName(QStringLiteral("EH1List"));
    EH1List->grid()->setObjectName(QStringLiteral("EH1"));
    EH1List->setColumns({{QStringLiteral("faxno"), QStringLiteral("传真编号"), 110},
                         {QStringLiteral("number"), QStringLiteral("签收单份数"), 90}});
    // A row passes only with a number that is not blank and a count of at least 1. An empty or
    // non-numeric count converts to 0 and so fails, as does a faxno of spaces with a count of 2.
    EH1List->setRowCheck([](const DataSet &list) {
        return !list.text(QStringLiteral("faxno")).trimmed().isEmpty() &&
               list.value(QStringLiteral("number")).toLongLong() >= 1;
    });
    TRzB1 = makeButton(p, QStringLiteral("TRzB1"), QStringLiteral("确定"));

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(edtsingleman, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(edtsingletime, 1, 1);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(fields);
    layout->addWidget(EH1List, 1);
    layout->addWidget(TRzB1, 0, Qt::AlignRight);

    connect(TRzB1, &QPushButton::clicked, this, Guard::slot(this, [this] { TRzB1Click(); }));
    setFrameGeometry(placement(metrics()));
}

Tsinglecheck::~Tsinglecheck() = default;

QRect Tsinglecheck::placement(const MainMetrics &m)
{
    // Half of the space left over goes on each side: a main area of 1000 x 700 gives x = 340 and y
    // = 140. With an area 300 wide the result would be -10; qMax makes it 0, so the window's top
    // left corner stays inside the area.
    return QRect(qMax(0, (m.clientWidth - kWidth) / 2), qMax(0, (m.clientHeight - kHeight) / 2),
                 kWidth, kHeight);
}

void Tsinglecheck::TRzB1Click()
{
    EH1List->saveEntry();
    const QString singleman = edtsingleman->text().trimmed();
    // Both texts are the ones filled in when the window was built; neither the user nor the clock
    // is asked again here.
    const QString singletime = edtsingletime->text().trimmed();
    const DocumentCheck::SignOffResult result =
        DocumentCheck::recordSignOff(*EH1List->dataSet(), singleman, singletime);

    DialogService *dialogs = DialogService::instance();
    const QString title = DialogService::applicationTitle();
    // Numbers that could not be recorded are named, never passed off as done.
    if (!result.allRecorded())
        dialogs->warning(DocumentCheck::notRecordedText(result), title, this);
    // With nothing recorded there is nothing to print. A partial success goes on: of three rows
    // with one refused, the warning comes first and the printed list then holds the other two.
    if (!result.anyRecorded())
        return;
    if (dialogs->message(DocumentCheck::printQuestion(), title, DialogService::Icon::Question,
                         DialogService::Buttons::OkCancel, this) != DialogService::Answer::Ok)
        return;
    DataSet recorded(QStringLiteral("CdsSingleRecorded"));
    // recordedRows refers to rows of this same data set, so the list must not be changed between
    // recordSignOff and this copy.
    DocumentCheck::copyRows(*EH1List->dataSet(), result.recordedRows, recorded);
    previewSignOffList(recorded, singleman, singletime, this);
}

void openSingleCheck(MainHost *host)
{
    // A new window on every command; the newest is the one remembered.
    auto *w = new Tsinglecheck(host);
    windowRef<Tsinglecheck>().set(w);
    w->showForm();
}
