/*
 * Builds a search window from a Setup and runs its find, clear, export and locate steps. The
 * constructor creates one widget per described condition and keeps them in m_texts, m_from and
 * m_to. The find handler reads these lists by position, lets Analysis turn the values into a
 * condition and a statement, and opens the setup's data set. The grid, export and locate share
 * that data set, so what they can do depends on the last find. The setup's layout and data set are
 * borrowed pointers and must outlive the window.
 */
#include "AnalysisWindow.h"

#include "DS2Excel.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FindPanel.h"
#include "FormBuilder.h"
#include "FormRoutines.h"
#include "GridFindDialog.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "Sql.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The setup is copied into m_setup because the handlers need it long after the constructor's
// reference has gone. Its layout and dataSet must not be null: the find handler dereferences both
// without a check.
AnalysisWindow::AnalysisWindow(const Setup &setup, MainHost *host)
    : TChildBasic0(host), m_setup(setup)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);

    auto *outer = new QHBoxLayout(panel());
    auto *buttonPanel = new QWidget(panel());
    buttonPanel->setObjectName(QStringLiteral("bsSkinPaButton"));
    auto *buttons = new QVBoxLayout(buttonPanel);
    bsSkinSpbtnFind =
        makeButton(buttonPanel, QStringLiteral("bsSkinSpbtnFind"), QStringLiteral("查找"));
    bsSkinSpbtnClear =
        makeButton(buttonPanel, QStringLiteral("bsSkinSpbtnClear"), QStringLiteral("清空"));
    bsSkinSpbtnPrint =
        makeButton(buttonPanel, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnExport =
        makeButton(buttonPanel, QStringLiteral("bsSkinSpbtnExport"), QStringLiteral("导出"));
    bsSkinSpbtnLocate =
        makeButton(buttonPanel, QStringLiteral("bsSkinSpbtnLocate"), QStringLiteral("定位"));
    bsSkinSpbtnExit =
        makeButton(buttonPanel, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));
    for (QPushButton *b : {bsSkinSpbtnFind, bsSkinSpbtnClear, bsSkinSpbtnPrint, bsSkinSpbtnExport,
                           bsSkinSpbtnLocate, bsSkinSpbtnExit})
        buttons->addWidget(b);
    buttons->addStretch();
    outer->addWidget(buttonPanel);

    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);
    bsSkinPaCondition = new QWidget(panel());
    bsSkinPaCondition->setObjectName(QStringLiteral("bsSkinPaCondition"));
    auto *cond = new QGridLayout(bsSkinPaCondition);
    auto *mode = new QGroupBox(setup.matchCaption, bsSkinPaCondition);
    mode->setObjectName(QStringLiteral("bsSkinRgCondition"));
    auto *modeRow = new QHBoxLayout(mode);
    bsSkinRgCondition0 = new QRadioButton(QStringLiteral("模糊"), mode);
    bsSkinRgCondition0->setObjectName(QStringLiteral("bsSkinRgCondition0"));
    bsSkinRgCondition1 = new QRadioButton(QStringLiteral("精确"), mode);
    bsSkinRgCondition1->setObjectName(QStringLiteral("bsSkinRgCondition1"));
    // One of the two modes has to be checked from the start, since the find handler looks only at
    // bsSkinRgCondition1 and takes unchecked to mean the other.
    bsSkinRgCondition0->setChecked(true);
    modeRow->addWidget(bsSkinRgCondition0);
    modeRow->addWidget(bsSkinRgCondition1);
    cond->addWidget(mode, 0, 0, 1, 2);

    QList<QWidget *> entryOrder;
    int row = 1;
    // Row 0 holds the match mode, so texts start at row 1 in columns 0 and 1. Appending in setup
    // order keeps m_texts aligned with layout->textColumns; adding a widget out of order would
    // compare its text with the wrong column.
    for (const TextField &t : setup.texts) {
        QWidget *w;
        if (t.combo) {
            auto *c = new QComboBox(bsSkinPaCondition);
            c->setEditable(true);
            // Typed text is a search value, so pressing Enter must not add it to the list of
            // choices.
            c->setInsertPolicy(QComboBox::NoInsert);
            w = c;
        } else {
            w = new QLineEdit(bsSkinPaCondition);
        }
        w->setObjectName(t.name);
        cond->addWidget(new QLabel(t.caption, bsSkinPaCondition), row, 0);
        cond->addWidget(w, row, 1);
        m_texts.append(w);
        entryOrder.append(w);
        ++row;
    }
    // Date ranges to the right of the texts.
    int drow = 1;
    // The ranges count their rows separately and use columns 2 to 5. Three texts and two ranges
    // thus fill rows 1 to 3 on the left and rows 1 and 2 on the right. m_from and m_to grow
    // together, so one index always names both ends of a range.
    for (const DateField &d : setup.dates) {
        auto *from = new DatePicker(bsSkinPaCondition);
        from->setObjectName(d.fromPicker);
        from->lineEdit()->setObjectName(d.fromEdit);
        auto *to = new DatePicker(bsSkinPaCondition);
        to->setObjectName(d.toPicker);
        to->lineEdit()->setObjectName(d.toEdit);
        cond->addWidget(new QLabel(d.caption, bsSkinPaCondition), drow, 2);
        cond->addWidget(from, drow, 3);
        cond->addWidget(new QLabel(QStringLiteral("至"), bsSkinPaCondition), drow, 4);
        cond->addWidget(to, drow, 5);
        m_from.append(from);
        m_to.append(to);
        entryOrder << from->lineEdit() << to->lineEdit();
        ++drow;
    }
    right->addWidget(bsSkinPaCondition);

    DbgEhBasic = new ProjectGrid(panel());
    DbgEhBasic->setObjectName(QStringLiteral("DbgEhBasic"));
    DbgEhBasic->setColumns(setup.columns);
    DbgEhBasic->setDataSet(setup.dataSet);
    // Footer cells go by column number while the setup names fields, so the columns must be set
    // before this loop. Names match regardless of case, and a field listed for both counting and
    // summing gets the count.
    for (int c = 0; c < DbgEhBasic->gridColumnCount(); ++c) {
        const QString f = DbgEhBasic->columnField(c);
        if (setup.countColumns.contains(f, Qt::CaseInsensitive))
            DbgEhBasic->footer()->setCell(c, GridFooter::Kind::Count);
        else if (setup.sumColumns.contains(f, Qt::CaseInsensitive))
            DbgEhBasic->footer()->setCell(c, GridFooter::Kind::Sum);
    }
    DbgEhBasic->setFooterVisible(true);
    GridFindDialog::attach(DbgEhBasic);
    right->addWidget(DbgEhBasic, 1);

    bsSkinPaLocate = new FindPanel(
        panel(),
        {QStringLiteral("bsSkinPaLocate"), setup.locateName, QStringLiteral("bsSkinSpbtnOK")},
        setup.locateCaption);
    bsSkinPaLocate->setWindowTitle(QStringLiteral("定位"));
    bsSkinPaLocate->hide();

    // Entry order is all texts first, then each range as from and to, whatever their place in the
    // grid layout.
    auto *entry = new FieldEntry(this);
    for (QWidget *w : entryOrder)
        entry->install(w);

    connect(bsSkinSpbtnFind, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnFindClick(); }));
    connect(bsSkinSpbtnClear, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnClearClick(); }));
    connect(bsSkinSpbtnExport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnExportClick(); }));
    connect(bsSkinSpbtnLocate, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnLocateClick(); }));
    connect(bsSkinPaLocate, &FindPanel::accepted, this,
            Guard::slot(this, [this] { bsSkinSpbtnOKClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, [this] { close(); });
    // The data set comes from the setup rather than being made here, so it is closed explicitly
    // when the window closes.
    connect(this, &FormBase::closed, this, [this] {
        if (m_setup.dataSet)
            m_setup.dataSet->close();
    });

    // The lists are filled last, when the combo boxes already carry the object names findChild
    // looks for; a name that matches no combo box is skipped. The selection and text are cleared
    // after filling, because a preselected first entry would otherwise become a condition of the
    // first find.
    Guard::run(this, [this] {
        for (const ComboList &l : m_setup.lists)
            if (auto *c = findChild<QComboBox *>(l.name)) {
                FillComboFromQuery(c, l.sql);
                c->setCurrentIndex(-1);
                c->clearEditText();
            }
    });
}

AnalysisWindow::~AnalysisWindow() = default;

QWidget *AnalysisWindow::field(const QString &name) const
{
    for (QWidget *w : m_texts)
        if (w->objectName() == name)
            return w;
    // An unknown name gives null, as do dateEdit and picker, so callers need to check names taken
    // from a setup.
    return nullptr;
}

QLineEdit *AnalysisWindow::dateEdit(const QString &name) const
{
    return findChild<QLineEdit *>(name);
}

DatePicker *AnalysisWindow::picker(const QString &name) const
{
    return findChild<DatePicker *>(name);
}

QLineEdit *AnalysisWindow::locateEdit() const
{
    return bsSkinPaLocate->edit();
}

QString AnalysisWindow::fieldText(int index) const
{
    QWidget *w = m_texts.at(index);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    // The cast is unchecked and holds because the constructor puts only combo boxes and line edits
    // in m_texts. Another kind of widget there would need its own branch.
    return static_cast<QLineEdit *>(w)->text();
}

void AnalysisWindow::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

void AnalysisWindow::bsSkinSpbtnFindClick()
{
    QStringList texts, froms, tos;
    for (int i = 0; i < m_texts.size(); ++i)
        texts.append(fieldText(i));
    for (int i = 0; i < m_from.size(); ++i) {
        froms.append(m_from.at(i)->text());
        tos.append(m_to.at(i)->text());
    }
    const Analysis::Layout &layout = *m_setup.layout;
    // The three lists go in the order of the layout's columns, blank entries included, so that
    // positions still match. An empty result means there is no condition to search by, and the
    // previous result stays open.
    const QString c =
        Analysis::condition(layout, texts, froms, tos, bsSkinRgCondition1->isChecked());
    if (c.isEmpty()) {
        info(QStringLiteral("请填写查找条件！"));
        m_texts.first()->setFocus();
        return;
    }
    DataSet *ds = m_setup.dataSet;
    // A failure shows its reason through the button's guard, which also hides the indicator.
    BusyIndicator busy;
    ds->close();
    // An analysis reads a whole branch: longer than an ordinary statement.
    LongStatement longer(QSqlDatabase::database(ds->connectionName(), false));
    // The old result is closed first, and the longer limit is set up before opening so that it
    // covers this statement. Passing false fetches the connection without trying to open it.
    ds->open(Analysis::statement(layout, c, CurrentUser::branch()));
    if (ds->isEmpty()) {
        // The indicator would otherwise last until the end of this function and stay up behind the
        // message. Closing the data set afterwards makes export and locate treat an empty result
        // like no search at all.
        BusyIndicator::hideAll();
        info(QStringLiteral("找不到匹配记录！"));
        ds->close();
    }
}

void AnalysisWindow::bsSkinSpbtnClearClick()
{
    // Clears the conditions only: the match mode and the rows already found remain.
    for (QWidget *w : m_texts)
        ClearInput(w);
    for (DatePicker *p : m_from)
        p->lineEdit()->clear();
    for (DatePicker *p : m_to)
        p->lineEdit()->clear();
}

void AnalysisWindow::bsSkinSpbtnExportClick()
{
    DataSet *ds = m_setup.dataSet;
    // Stops before the file dialog when there are no rows, which includes the state after a find
    // without matches.
    if (!ds->isOpen() || ds->isEmpty())
        return;
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("Execl 文件(*.XLS)|*.XLS");
    request.defaultSuffix = QStringLiteral(".XLS");
    request.defaultName = QStringLiteral("Quavik");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    if (path.isEmpty())
        return;
    TDS2Excel exporter(ds, DbgEhBasic->exportColumns());
    if (!exporter.ExportToFile(path, QString(), true))
        info(exporter.errorString());
}

void AnalysisWindow::bsSkinSpbtnLocateClick()
{
    bsSkinPaLocate->showOver(DbgEhBasic);
}

void AnalysisWindow::bsSkinSpbtnOKClick()
{
    const QString text = bsSkinPaLocate->text();
    // The box is checked untrimmed, so a single space passes here. It then fails as a number, or
    // is looked up as it stands in a text column.
    if (text.isEmpty()) {
        info(QStringLiteral("请填写收货人！"));
        bsSkinPaLocate->box()->setFocus();
        return;
    }
    DataSet *ds = m_setup.dataSet;
    const Analysis::Layout &layout = *m_setup.layout;
    bool found = false;
    // Before any find there is nothing to search, and a number that is not
    // one matches no row: both are simply not found.
    if (ds->isOpen()) {
        if (layout.locateBy == Analysis::LocateBy::Number) {
            bool ok = false;
            const int n = text.trimmed().toInt(&ok);
            // Text such as "12a" leaves ok false and the data set is not searched, while " 12 " is
            // trimmed and looks for 12. Text columns instead accept the beginning of a value.
            found = ok && ds->locate(layout.locateColumn, n);
        } else {
            found = ds->locate(layout.locateColumn, text, DataSet::PartialKey);
        }
    }
    if (found) {
        // After a hit the box is emptied for the next search. After a miss the text stays and gets
        // the focus, so it can be corrected.
        bsSkinPaLocate->clearText();
        return;
    }
    info(QStringLiteral("找不到匹配记录！"));
    bsSkinPaLocate->box()->setFocus();
}
