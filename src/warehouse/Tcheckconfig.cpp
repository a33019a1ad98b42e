/*
 * Builds a hand-over list in memory, one looked-up number at a time, and previews it as a sheet.
 * The window owns the dataset, the grid shows it, and the lookup, the printing and the removal all
 * work on it. Each lookup ends with the cursor back in the number field, so numbers can be entered
 * one after another from the keyboard.
 */
#include "Tcheckconfig.h"

#include "DataSet.h"
#include "DialogService.h"
#include "DocumentCheck.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "ReportPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int kWidth = 520;
constexpr int kHeight = 420;
} // namespace

Tcheckconfig::Tcheckconfig(MainHost *host, QWidget *parent) : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("Tcheckconfig"));
    setWindowTitle(QStringLiteral("单据交接"));
    QWidget *p = panel();

    // The dataset is a child of the window and lives only in memory, so the list is gone once the
    // window is destroyed. Its fields are created before the grid is attached to it.
    m_list = new DataSet(QStringLiteral("CdsCheckConfig"), this);
    m_list->createInMemory(DocumentCheck::handOverFields());

    Label1 = new QLabel(QStringLiteral("系统编号："), p);
    Label1->setObjectName(QStringLiteral("Label1"));
    edt1 = new QLineEdit(p);
    edt1->setObjectName(QStringLiteral("edt1"));
    btn1 = makeButton(p, QStringLiteral("btn1"), QStringLiteral("查找"));
    btn2 = makeButton(p, QStringLiteral("btn2"), QStringLiteral("打印"));
    EH1 = new ProjectGrid(p);
    EH1->setObjectName(QStringLiteral("EH1"));
    EH1->setDataSet(m_list);
    // The first name in each entry is a field of the dataset and has to match one from
    // DocumentCheck::handOverFields().
    EH1->setColumns({{QStringLiteral("faxno"), QStringLiteral("系统编号"), 90},
                     {QStringLiteral("gotype"), QStringLiteral("送货要求"), 90},
                     {QStringLiteral("giveman"), QStringLiteral("交接人员"), 90},
                     {QStringLiteral("givetime"),
                      QStringLiteral("交接时间"),
                      150,
                      {},
                      QStringLiteral("yyyy-MM-dd HH:mm:ss")}});

    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(edt1, 1);
    top->addWidget(btn1);
    top->addWidget(btn2);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addWidget(EH1, 1);

    m_entry = new FieldEntry(this);
    m_entry->install(edt1);
    // Enter and the search button run the same handler, so both ways of adding behave alike.
    m_entry->setEnterAction(edt1, Guard::slot(this, [this] { btn1Click(); }));
    connect(btn1, &QPushButton::clicked, this, Guard::slot(this, [this] { btn1Click(); }));
    connect(btn2, &QPushButton::clicked, this, Guard::slot(this, [this] { btn2Click(); }));
    connect(EH1, &ProjectGrid::gridDoubleClicked, this,
            Guard::slot(this, [this] { EH1DblClick(); }));

    setFrameGeometry(placement(metrics()));
    edt1->setFocus();
}

Tcheckconfig::~Tcheckconfig() = default;

// Both edges are kept from going negative: in an area of 400 × 600 the left edge would be (400 −
// 520) / 2 = −60 and becomes 0, while the top is (600 − 420) / 2 = 90.
QRect Tcheckconfig::placement(const MainMetrics &m)
{
    return QRect(qMax(0, (m.clientWidth - kWidth) / 2), qMax(0, (m.clientHeight - kHeight) / 2),
                 kWidth, kHeight);
}

void Tcheckconfig::btn1Click()
{
    const QString typed = edt1->text().trimmed();
    DialogService *dialogs = DialogService::instance();
    if (typed.isEmpty()) {
        dialogs->warning(DocumentCheck::emptyNumberText(), DialogService::applicationTitle(), this);
        edt1->setFocus();
        return;
    }
    const std::optional<DocumentCheck::HandOverRow> row = DocumentCheck::findForHandOver(typed);
    if (!row) {
        dialogs->information(DocumentCheck::notFoundText(), DialogService::applicationTitle(),
                             this);
    } else {
        DocumentCheck::appendHandOver(*m_list, *row, CurrentUser::name());
    }
    // Reached whether or not the number was found, so a mistyped number does not have to be
    // deleted by hand.
    edt1->clear();
    edt1->setFocus();
}

void Tcheckconfig::btn2Click()
{
    previewHandOverSheet(*m_list, this);
}

void Tcheckconfig::EH1DblClick()
{
    // A double-click on a grid without rows does nothing, since there is no current row to remove.
    if (m_list->isOpen() && !m_list->isEmpty())
        m_list->remove();
}

void openCheckConfig(MainHost *host)
{
    // A new window on every command; the newest is the one remembered.
    auto *w = new Tcheckconfig(host);
    windowRef<Tcheckconfig>().set(w);
    w->showForm();
}
