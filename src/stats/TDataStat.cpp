/*
 * Runs a statistics window that reads sums from the database once and regroups them in memory as
 * the controls change. A click on the statistics button, or Enter in the end date, checks the
 * range, loads day rows into m_rows and remembers the range and dimension they were read for. From
 * there retabulate() derives m_table and hands it to the list and to the chart, so both show the
 * same numbers. Export, chart saving and printing work on that last result and refuse while m_rows
 * is empty. Their headings therefore use the remembered range and dimension, not what the date
 * fields hold by then.
 */
#include "TDataStat.h"

#include "DS2Excel.h"
#include "DataSet.h"
#include "DatePicker.h"
#include "DialogService.h"
#include "FieldEntry.h"
#include "FormBuilder.h"
#include "GridFooter.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "MoneyDesk.h"
#include "MoneyFormat.h"
#include "ProjectGrid.h"
#include "Public.h"
#include "ReportPreview.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using DataStat::Dimension;
using DataStat::Figure;
using DataStat::Period;

namespace
{

const QString kMoneyFormat = MoneyFormat::gridFormat();
// The chart as the print and the picture file show it, about the shape of
// the printed page's width.
const QSize kPictureSize(1520, 800);

// Items have to be added in the order of the DataStat list they come from, because the selection
// is translated back by position alone. The box carries no key or data per item.
QComboBox *choice(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

} // namespace

TDataStat::TDataStat(MainHost *host, QWidget *parent) : TChildBasic0(host, parent)
{
    setObjectName(QStringLiteral("TDataStat"));
    setWindowTitle(QStringLiteral("数据分析"));
    // The list and the chart side by side need the whole area.
    setStartMaximized(true);
    QWidget *p = panel();

    m_list = new DataSet(QStringLiteral("SmpDsDataStat"), this);
    // Filled from an empty table so that the list is set up before the grid is bound to it. Later
    // results refill this same object, which keeps the binding valid.
    DataStat::fill(*m_list, {});

    DpInputFrom = makeDatePicker(p, QStringLiteral("DpInputFrom"), QStringLiteral("EdtInputFrom"));
    DpInputTo = makeDatePicker(p, QStringLiteral("DpInputTo"), QStringLiteral("EdtInputTo"));
    for (DatePicker *d : {DpInputFrom, DpInputTo})
        d->setMaximumWidth(140);
    QStringList periodItems, dimensionItems, figureItems;
    for (Period x : DataStat::periods())
        periodItems << DataStat::periodCaption(x);
    for (Dimension x : DataStat::dimensions())
        dimensionItems << DataStat::dimensionChoice(x);
    for (Figure x : DataStat::figures())
        figureItems << DataStat::figureCaption(x);
    CbxPeriod = choice(p, "CbxPeriod", periodItems);
    CbxDimension = choice(p, "CbxDimension", dimensionItems);
    // The start value is looked up by its place in dimensions(), so it stays right if that list is
    // reordered.
    CbxDimension->setCurrentIndex(int(DataStat::dimensions().indexOf(Dimension::Agent)));
    CbxBarFigure = choice(p, "CbxBarFigure", figureItems);
    // The extra first item for "no line" moves every figure down by one: the figure at position 2
    // of figures() is item 3 here. The "1 +" below and the "- 1" in chartOptions() both depend on
    // this shift and have to change together with it.
    CbxLineFigure = choice(p, "CbxLineFigure", QStringList{QStringLiteral("无折线")} + figureItems);
    CbxLineFigure->setCurrentIndex(1 + int(DataStat::figures().indexOf(Figure::Gain)));
    ChkStacked = new QCheckBox(QStringLiteral("堆叠"), p);
    ChkStacked->setObjectName(QStringLiteral("ChkStacked"));
    ChkStacked->setChecked(true);

    bsSkinSpbtnStat = makeButton(p, QStringLiteral("bsSkinSpbtnStat"), QStringLiteral("统计"));
    bsSkinSpbtnExport = makeButton(p, QStringLiteral("bsSkinSpbtnExport"), QStringLiteral("导出"));
    bsSkinSpbtnChartSave =
        makeButton(p, QStringLiteral("bsSkinSpbtnChartSave"), QStringLiteral("保存图表"));
    bsSkinSpbtnPrint = makeButton(p, QStringLiteral("bsSkinSpbtnPrint"), QStringLiteral("打印"));
    bsSkinSpbtnExit = makeButton(p, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));

    // Created without a parent; the splitter below takes ownership when the grid is added to it.
    DbgEhStat = new ProjectGrid;
    DbgEhStat->setObjectName(QStringLiteral("DbgEhStat"));
    // The column order matters beyond the looks: column 0 is the period, column 1 the group and
    // the figures start at 2. The footer setup below and the calls of setColumnTitle(1, ...)
    // address the columns by these positions.
    QList<GridColumn> columns = {
        {DataStat::kPeriodField, QStringLiteral("期间"), 120},
        {DataStat::kGroupField, DataStat::dimensionCaption(Dimension::Agent), 80},
    };
    for (Figure f : DataStat::figures()) {
        // Count and Pieces are whole numbers and get an empty format; the other figures are shown
        // with the money format.
        const bool whole = f == Figure::Count || f == Figure::Pieces;
        columns.append({DataStat::figureField(f),
                        DataStat::figureCaption(f),
                        56,
                        {},
                        whole ? QString() : kMoneyFormat});
    }
    DbgEhStat->setColumns(columns);
    DbgEhStat->setDataSet(m_list);
    DbgEhStat->footer()->setCell(0, GridFooter::Kind::Text, QStringLiteral("合计"));
    // Starts at 2 to leave out the period and group columns, which hold no amounts; column 0
    // carries the caption of the totals instead.
    for (int c = 2; c < DbgEhStat->gridColumnCount(); ++c)
        DbgEhStat->footer()->setCell(c, GridFooter::Kind::Sum);
    DbgEhStat->setFooterVisible(true);

    auto *chart = new QChart;
    ChartStat = new QChartView(chart);
    ChartStat->setObjectName(QStringLiteral("ChartStat"));
    ChartStat->setRenderHint(QPainter::Antialiasing);
    ChartStat->setMinimumWidth(360);

    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("录入日期："), p));
    row1->addWidget(DpInputFrom);
    row1->addWidget(new QLabel(QStringLiteral("至"), p));
    row1->addWidget(DpInputTo);
    row1->addSpacing(12);
    row1->addWidget(new QLabel(QStringLiteral("期间："), p));
    row1->addWidget(CbxPeriod);
    row1->addWidget(new QLabel(QStringLiteral("分组："), p));
    row1->addWidget(CbxDimension);
    row1->addStretch();
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("柱形："), p));
    row2->addWidget(CbxBarFigure);
    row2->addWidget(ChkStacked);
    row2->addSpacing(12);
    row2->addWidget(new QLabel(QStringLiteral("折线："), p));
    row2->addWidget(CbxLineFigure);
    row2->addStretch();
    row2->addLayout(buttonRow({bsSkinSpbtnStat, bsSkinSpbtnExport, bsSkinSpbtnChartSave,
                               bsSkinSpbtnPrint, bsSkinSpbtnExit}));
    auto *split = new QSplitter(Qt::Horizontal, p);
    split->setObjectName(QStringLiteral("SplitStat"));
    split->addWidget(DbgEhStat);
    split->addWidget(ChartStat);
    // The list as wide as its columns, the chart the rest.
    split->setStretchFactor(0, 0);
    // Only the chart has a stretch factor, so extra width goes to it when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({770, 490});
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addWidget(split, 1);

    auto *entry = new FieldEntry(this);
    entry->install({DpInputFrom->lineEdit(), DpInputTo->lineEdit()});
    // Enter in the end date, the last of the two entry fields, does the same as the statistics
    // button.
    entry->setEnterAction(DpInputTo->lineEdit(),
                          Guard::slot(this, [this] { bsSkinSpbtnStatClick(); }));

    connect(bsSkinSpbtnStat, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnStatClick(); }));
    connect(bsSkinSpbtnExport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnExportClick(); }));
    connect(bsSkinSpbtnChartSave, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnChartSaveClick(); }));
    connect(bsSkinSpbtnPrint, &QPushButton::clicked, this,
            Guard::slot(this, [this] { bsSkinSpbtnPrintClick(); }));
    connect(bsSkinSpbtnExit, &QPushButton::clicked, this, [this] { close(); });
    // Another period or figure regroups the sums read; another dimension reads again.
    for (QComboBox *c : {CbxPeriod, CbxBarFigure, CbxLineFigure})
        connect(c, &QComboBox::currentIndexChanged, this,
                [this] { Guard::run(this, [this] { retabulate(); }); });
    // Stacking changes nothing in the sums, but the chart is built anew by retabulate(), so the
    // toggle takes that way too. These connections are made after the start values above were set;
    // otherwise those would already trigger a regrouping during construction.
    connect(ChkStacked, &QCheckBox::toggled, this,
            [this] { Guard::run(this, [this] { retabulate(); }); });
    // The dimension is part of what load() reads, so the rows held cannot be regrouped by another
    // one. Before the first read only the column title follows the choice, which keeps a mere
    // change of the box from starting a query.
    connect(CbxDimension, &QComboBox::currentIndexChanged, this, [this] {
        DbgEhStat->setColumnTitle(1, DataStat::dimensionCaption(dimension()));
        if (m_read)
            Guard::run(this, [this] { bsSkinSpbtnStatClick(); });
    });

    // The month so far, by the server's clock.
    const QString today = ServerTimeText().left(10);
    // The first eight characters keep year, month and the second dash: "2024-05-17" gives
    // "2024-05-" and with "01" the first day of that month.
    DpInputFrom->setText(today.left(8) + QStringLiteral("01"));
    DpInputTo->setText(today);
    // Nothing has been read yet, so this shows the empty list and chart with the titles of the
    // start values.
    retabulate();
}

TDataStat::~TDataStat() = default;

Period TDataStat::period() const
{
    // value() falls back to the second argument if the index is out of range, such as -1 for a box
    // without a selection.
    return DataStat::periods().value(CbxPeriod->currentIndex(), Period::Day);
}

Dimension TDataStat::dimension() const
{
    return DataStat::dimensions().value(CbxDimension->currentIndex(), Dimension::None);
}

StatChart::Options TDataStat::chartOptions() const
{
    // Item 0 of the line box means no line, and o.line then keeps its default. For item 3 the line
    // is the figure at position 2, because of the extra first entry.
    StatChart::Options o;
    o.bars = DataStat::figures().value(CbxBarFigure->currentIndex(), Figure::Count);
    o.stacked = ChkStacked->isChecked();
    if (CbxLineFigure->currentIndex() > 0)
        o.line = DataStat::figures().value(CbxLineFigure->currentIndex() - 1);
    return o;
}

void TDataStat::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Checks the range, reads the rows and rebuilds the display. If the range is refused, it returns
// before any member is changed, so the previous result stays on show and can still be printed or
// exported.
void TDataStat::bsSkinSpbtnStatClick()
{
    const QString from = DpInputFrom->text().trimmed();
    const QString to = DpInputTo->text().trimmed();
    // Has to come before the texts are parsed: the dates below are taken over without a validity
    // check of their own.
    const QString wrong = DataStat::rangeError(from, to);
    if (!wrong.isEmpty()) {
        DialogService::instance()->warning(wrong, DialogService::applicationTitle(), this);
        DpInputFrom->lineEdit()->setFocus();
        return;
    }
    {
        // The inner block ends the busy indicator before the message about an empty result can
        // open.
        BusyIndicator busy;
        m_from = QDate::fromString(from, QStringLiteral("yyyy-MM-dd"));
        m_to = QDate::fromString(to, QStringLiteral("yyyy-MM-dd"));
        // Stored together with the rows because the controls can change afterwards; headings and
        // chart must describe the rows held.
        m_dimension = dimension();
        m_rows = DataStat::load(CurrentUser::branch(), m_from, m_to, m_dimension);
        // Set even if no row was found. It records that a query was run, so a later change of the
        // dimension queries again, while hasData() tells whether there is anything to output.
        m_read = true;
        retabulate();
    }
    if (m_rows.isEmpty())
        info(QStringLiteral("找不到匹配记录！"));
}

// Rebuilds table, list and chart from m_rows without touching the database. The rows are kept per
// day, which is why they can be summed up to weeks or months at will. The bar figure goes into
// tabulate() as well as into the chart, as it ranks the groups; changing it can therefore alter
// which groups appear in the table.
void TDataStat::retabulate()
{
    const StatChart::Options o = chartOptions();
    m_table = m_rows.isEmpty() ? DataStat::Table{}
                               : DataStat::tabulate(m_rows, m_from, m_to, period(), o.bars);
    DataStat::fill(*m_list, m_table);
    DbgEhStat->fitColumns();
    // After a read the title names the dimension of the rows held; before it, the one selected in
    // the box.
    DbgEhStat->setColumnTitle(1, DataStat::dimensionCaption(m_read ? m_dimension : dimension()));
    StatChart::build(ChartStat->chart(), m_table, o, m_read ? m_dimension : dimension(), period());
}

bool TDataStat::hasData()
{
    return !m_rows.isEmpty();
}

void TDataStat::bsSkinSpbtnExportClick()
{
    if (!hasData()) {
        info(QStringLiteral("没有可以导出的数据，请先统计！"));
        return;
    }
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("Excel 文件(*.xls)|*.xls");
    request.defaultSuffix = QStringLiteral(".xls");
    request.defaultName = QStringLiteral("数据分析");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    if (path.isEmpty())
        return;
    // The columns are taken from the grid, so the sheet follows the list on screen, including the
    // current title of the group column.
    TDS2Excel exporter(m_list, DbgEhStat->exportColumns());
    const QString title = QStringLiteral("数据分析表 录入日期：") +
                          m_from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ") +
                          m_to.toString(QStringLiteral("yyyy-MM-dd"));
    if (!exporter.ExportToFile(path, title, true))
        DialogService::instance()->warning(exporter.errorString(),
                                           DialogService::applicationTitle(), this);
}

void TDataStat::bsSkinSpbtnChartSaveClick()
{
    if (!hasData()) {
        info(QStringLiteral("没有可以保存的图表，请先统计！"));
        return;
    }
    DialogService::SaveRequest request;
    request.filter = QStringLiteral("PNG 图片(*.png)|*.png");
    request.defaultSuffix = QStringLiteral(".png");
    request.defaultName = QStringLiteral("数据分析图");
    request.parent = this;
    const QString path = DialogService::instance()->saveFileName(request);
    if (path.isEmpty())
        return;
    // The chart is drawn anew at a fixed size from the table and options, so the picture does not
    // depend on how large the window or the splitter pane is.
    const QByteArray png =
        StatChart::png(m_table, chartOptions(), m_dimension, period(), kPictureSize);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        file.remove();
        DialogService::instance()->warning(QStringLiteral("图表保存失败，请检查文件位置是否可写！"),
                                           DialogService::applicationTitle(), this);
    }
}

void TDataStat::bsSkinSpbtnPrintClick()
{
    if (!hasData()) {
        info(QStringLiteral("没有可以打印的数据，请先统计！"));
        return;
    }
    // Range and dimension come from the last read. The period may be taken from its box, because
    // each change there regroups m_table at once and the two cannot drift apart.
    DataStat::Heading heading;
    heading.branchTitle = MoneyDesk::sheetTitle(CurrentUser::branch(), CurrentUser::company());
    heading.from = m_from;
    heading.to = m_to;
    heading.period = period();
    heading.dimension = m_dimension;
    heading.userName = CurrentUser::name();
    showReport(DataStat::report(
                   m_table, heading,
                   StatChart::png(m_table, chartOptions(), m_dimension, period(), kPictureSize)),
               this);
}

TDataStat *openDataStat(MainHost *host)
{
    return openChild<TDataStat>(OpenMode::NonModal, host);
}
