/*
 * Takes a cargo manifest from file to saved consignments in four steps: read the sheet, match its
 * columns to entry fields, check the rows, import the good ones. loadFile fills m_sheet, the combo
 * boxes in the mapping table hold the column choices, and showPreview turns both into m_rows and
 * m_ctx, which importRows then hands to ManifestImport. m_loaded and m_imported guard the order: a
 * preview needs a loaded file, and after an import another one is refused until a new preview or
 * file resets the flag. Rows that were not imported stay in m_summary, from which exportLeftOut
 * writes a CSV file.
 */
#include "TManifestImport.h"

#include "DataSet.h"
#include "DbError.h"
#include "DialogService.h"
#include "FormBuilder.h"
#include "Guard.h"
#include "LoginInfo.h"
#include "ProjectGrid.h"
#include "ReferenceData.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

using ManifestImport::Field;
using ManifestImport::Status;

namespace
{

// Dataset field names, not captions. The grid columns, the row colouring and the hint all find
// their values by these names.
const QString kLine = QStringLiteral("Line");
const QString kState = QStringLiteral("State");
const QString kReason = QStringLiteral("Reason");

// Derives the dataset field name from the enum value, so a field with the value 3 becomes "F3".
// The constructor and fillPreview both build names here, which keeps the grid columns tied to the
// values stored later.
QString fieldName(Field f)
{
    return QStringLiteral("F%1").arg(int(f));
}

// The text is both shown and compared: the row colouring recognises a state by matching the cell
// against this function's result. Each status therefore needs a text of its own, or two kinds of
// row would be coloured alike.
QString statusText(Status s)
{
    switch (s) {
    case Status::Good:
        return QStringLiteral("可导入");
    case Status::Refused:
        return QStringLiteral("有误");
    case Status::DuplicateInDatabase:
        return QStringLiteral("已录入");
    case Status::DuplicateInFile:
        return QStringLiteral("文件内重复");
    }
    return QString();
}

// Maps a field number to the matching member of the entry, so that fillPreview can fill the
// columns in a loop. A field without a case here would give an empty column in the preview.
QString valueOf(const WaybillEntry::Entry &e, Field f)
{
    switch (f) {
    case Field::Consign: return e.consign;
    case Field::Tel: return e.tel;
    case Field::ConsignPayFor: return e.consignPayFor;
    case Field::ConveyanceMode: return e.conveyanceMode;
    case Field::Transit: return e.transit;
    case Field::ScheduledFlight: return e.scheduledFlight;
    case Field::Waybill: return e.waybill;
    case Field::BillID: return e.billId;
    case Field::Direction: return e.direction;
    case Field::GoodsName: return e.goodsName;
    case Field::GoodsCount: return e.goodsCount;
    case Field::GoodsWeight: return e.goodsWeight;
    case Field::SPercentage: return e.sPercentage;
    case Field::ServiceCharge: return e.serviceCharge;
    case Field::ArriveFreight: return e.arriveFreight;
    case Field::FPercentage: return e.fPercentage;
    case Field::ForeordainFreight: return e.foreordainFreight;
    case Field::TPercentage: return e.tPercentage;
    case Field::TransferCost: return e.transferCost;
    case Field::ConsigneeInfo: return e.consigneeInfo;
    case Field::Curstel: return e.curstel;
    case Field::DeliverRequest: return e.deliverRequest;
    case Field::LabelState: return e.labelState;
    case Field::Remark: return e.remark;
    }
    return QString();
}

} // namespace

TManifestImport::TManifestImport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TManifestImport"));
    setWindowTitle(QStringLiteral("导入代理清单"));
    // Closing destroys the dialog together with the loaded sheet, the preview and the list of
    // left-out rows, so code that keeps a pointer to it must notice the deletion.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *top = new QGridLayout;
    top->addWidget(makeLabel(this, QStringLiteral("LaFile"), QStringLiteral("文    件")), 0, 0);
    EdtFile = makeEdit(this, QStringLiteral("EdtFile"));
    EdtFile->setReadOnly(true);
    top->addWidget(EdtFile, 0, 1);
    bsSkinSpbtnOpen = makeButton(this, QStringLiteral("bsSkinSpbtnOpen"), QStringLiteral("选择文件"));
    top->addWidget(bsSkinSpbtnOpen, 0, 2);
    LaFileKind = makeLabel(this, QStringLiteral("LaFileKind"), QString());
    LaFileKind->setStyleSheet(QStringLiteral("color: blue;"));
    top->addWidget(LaFileKind, 0, 3);
    top->addWidget(makeLabel(this, QStringLiteral("LaConsign"), QStringLiteral("发货代理")), 1, 0);
    CbxConsign = new QComboBox(this);
    CbxConsign->setObjectName(QStringLiteral("CbxConsign"));
    // Editable, so a name that is not in the list can be typed. Whether such an agent is accepted
    // is decided in showPreview.
    CbxConsign->setEditable(true);
    top->addWidget(CbxConsign, 1, 1);
    top->setColumnStretch(1, 1);

    // Starts without rows; fillMapping adds one for each heading of the file and puts a combo box
    // in the third column, where mapping() reads the choice back.
    TblMapping = new QTableWidget(0, 3, this);
    TblMapping->setObjectName(QStringLiteral("TblMapping"));
    TblMapping->setHorizontalHeaderLabels(
        {QStringLiteral("文件列标题"), QStringLiteral("第一行内容"), QStringLiteral("录入字段")});
    TblMapping->horizontalHeader()->setStretchLastSection(true);
    TblMapping->verticalHeader()->hide();
    TblMapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TblMapping->setColumnWidth(0, 110);
    TblMapping->setColumnWidth(1, 110);

    m_list = new DataSet(QStringLiteral("CdsManifest"), this);
    QList<DataField> fields = {{kLine, QMetaType::Int}, {kState}, {kReason}};
    QList<GridColumn> columns = {{kLine, QStringLiteral("行号"), 50},
                                 {kState, QStringLiteral("状态"), 70},
                                 {kReason, QStringLiteral("不能导入的原因"), 240}};
    // Walks the enum by number, which relies on Consign being the first value, Remark the last,
    // and no gaps between them. A field added outside that range would not appear in the preview.
    // The same loop runs in fillPreview and must cover the same fields.
    for (int f = int(Field::Consign); f <= int(Field::Remark); ++f) {
        fields.append({fieldName(Field(f))});
        columns.append({fieldName(Field(f)), WaybillEntry::fieldLabel(Field(f)), 0});
    }
    m_list->createInMemory(fields);
    DbgEhPreview = new ProjectGrid(this);
    DbgEhPreview->setObjectName(QStringLiteral("DbgEhPreview"));
    DbgEhPreview->setDataSet(m_list);
    DbgEhPreview->setColumns(columns);
    // Marks follow the row's own state, so they stay on their rows however
    // the grid is sorted.
    DbgEhPreview->setRowColourFunction([this](int row) {
        ProjectGrid::RowColours c;
        const int f = m_list->fieldIndex(kState);
        // Default colours are returned when the row is out of range or the field is missing, so
        // the lookup below never gets a bad index.
        if (row < 0 || row >= m_list->rowCount() || f < 0)
            return c;
        const QString state = m_list->value(row, f).toString();
        if (state == statusText(Status::Refused)) {
            c.background = QColor(255, 210, 210);
            c.foreground = QColor(160, 0, 0);
        } else if (state == statusText(Status::DuplicateInDatabase) ||
                   state == statusText(Status::DuplicateInFile)) {
            c.background = QColor(255, 240, 180);
        }
        return c;
    });
    // The column argument is ignored: pointing at any cell of a row shows why that row cannot be
    // imported.
    DbgEhPreview->setHintFunction([this](int row, int) {
        const int f = m_list->fieldIndex(kReason);
        return row >= 0 && row < m_list->rowCount() && f >= 0 ? m_list->value(row, f).toString()
                                                              : QString();
    });

    LaCounts = makeLabel(this, QStringLiteral("LaCounts"), QString());
    MemSummary = new QPlainTextEdit(this);
    MemSummary->setObjectName(QStringLiteral("MemSummary"));
    MemSummary->setReadOnly(true);
    MemSummary->setPlaceholderText(QStringLiteral("导入结果"));
    MemSummary->setMaximumHeight(110);

    bsSkinSpbtnPreview = makeButton(this, QStringLiteral("bsSkinSpbtnPreview"), QStringLiteral("预览"));
    bsSkinSpbtnImport = makeButton(this, QStringLiteral("bsSkinSpbtnImport"), QStringLiteral("导入"));
    bsSkinSpbtnExportLeft =
        makeButton(this, QStringLiteral("bsSkinSpbtnExportLeft"), QStringLiteral("导出未导入行"));
    bsSkinSpbtnClose = makeButton(this, QStringLiteral("bsSkinSpbtnClose"), QStringLiteral("关闭"));
    // Stays disabled until an import has left rows out; loading another file disables it again.
    bsSkinSpbtnExportLeft->setEnabled(false);

    auto *left = new QWidget(this);
    auto *leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->addWidget(makeLabel(left, QStringLiteral("LaMapping"), QStringLiteral("列对应（按标题，按代理记住）")));
    leftBox->addWidget(TblMapping);
    auto *right = new QWidget(this);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addWidget(LaCounts);
    rightBox->addWidget(DbgEhPreview, 1);
    auto *split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({340, 760});

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinSpbtnPreview);
    buttons->addWidget(bsSkinSpbtnImport);
    buttons->addWidget(bsSkinSpbtnExportLeft);
    buttons->addStretch(1);
    buttons->addWidget(bsSkinSpbtnClose);

    auto *box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(split, 1);
    box->addWidget(MemSummary);
    box->addLayout(buttons);

    connect(bsSkinSpbtnOpen, &QPushButton::clicked, this, Guard::slot(this, [this] { chooseFile(); }));
    connect(bsSkinSpbtnPreview, &QPushButton::clicked, this,
            Guard::slot(this, [this] { showPreview(); }));
    connect(bsSkinSpbtnImport, &QPushButton::clicked, this,
            Guard::slot(this, [this] { importRows(); }));
    connect(bsSkinSpbtnExportLeft, &QPushButton::clicked, this,
            Guard::slot(this, [this] { exportLeftOut(); }));
    connect(bsSkinSpbtnClose, &QPushButton::clicked, this, [this] { close(); });
    // The box is editable, so this runs on typing as well as on choosing from the list. Refilling
    // replaces column choices made by hand. Before a file is loaded there are no headings to map.
    connect(CbxConsign, &QComboBox::currentTextChanged, this, [this] {
        // Another agent's files have their own headings: take its mapping.
        if (m_loaded)
            fillMapping();
    });

    Guard::run(this, [this] {
        // Adding items to an empty combo box selects the first one. The signals are blocked
        // meanwhile and the index is then set to -1, so the dialog opens with no agent and the
        // user has to name one.
        const QSignalBlocker block(CbxConsign);
        CbxConsign->addItems(WaybillEntry::agents(CurrentUser::branch()));
        CbxConsign->setCurrentIndex(-1);
    });
    resize(1180, 680);
}

TManifestImport::~TManifestImport() = default;

void TManifestImport::info(const QString &text)
{
    DialogService::instance()->information(text, DialogService::applicationTitle(), this);
}

// Returns true only when a file was chosen and read. Cancelling gives an empty path and leaves the
// file loaded earlier as it was.
bool TManifestImport::chooseFile()
{
    DialogService::OpenRequest r;
    r.caption = QStringLiteral("选择代理清单");
    r.filter = QStringLiteral("代理清单|*.xlsx;*.csv;*.txt|全部文件|*");
    r.parent = this;
    const QString path = DialogService::instance()->openFileName(r);
    if (path.isEmpty())
        return false;
    return loadFile(path);
}

// Reads into a local result first, so a file that cannot be read leaves the previous sheet,
// mapping and preview untouched.
bool TManifestImport::loadFile(const QString &path)
{
    const ManifestFile::ReadResult read = ManifestFile::read(path);
    if (!read.ok()) {
        DialogService::instance()->warning(read.error, DialogService::applicationTitle(), this);
        return false;
    }
    m_sheet = read.sheet;
    m_loaded = true;
    // Results of the previous file are dropped together: its rows, its summary and the mark that
    // it was imported. Otherwise importRows would refuse the new file or work on rows of the old
    // one.
    m_imported = false;
    m_rows.clear();
    m_summary = {};
    EdtFile->setText(path);
    LaFileKind->setText(QStringLiteral("%1，%2 行").arg(m_sheet.description()).arg(m_sheet.rows.size()));
    MemSummary->clear();
    bsSkinSpbtnExportLeft->setEnabled(false);
    // m_rows is empty at this point, so fillPreview only clears the grid and the counts; checking
    // the new rows waits for showPreview.
    fillMapping();
    fillPreview();
    return true;
}

// Rebuilds the mapping table from the sheet's headings. What was remembered for the agent in the
// box is passed to guessMapping along with the headings, and its result sets the starting choice
// of each column.
void TManifestImport::fillMapping()
{
    const ManifestImport::Mapping map = ManifestImport::guessMapping(
        m_sheet.headings, ManifestImport::rememberedMapping(CbxConsign->currentText().trimmed()));
    TblMapping->setRowCount(int(m_sheet.headings.size()));
    const QList<Field> fields = ManifestImport::columnFields();
    for (int i = 0; i < m_sheet.headings.size(); ++i) {
        TblMapping->setItem(i, 0, new QTableWidgetItem(m_sheet.headings.at(i)));
        // A first row shorter than the heading row yields an empty sample instead of an index
        // error. Line breaks and runs of spaces are collapsed so that the sample fits one table
        // line.
        const QString sample = m_sheet.rows.isEmpty() ? QString() : m_sheet.rows.first().value(i);
        TblMapping->setItem(i, 1, new QTableWidgetItem(sample.simplified()));
        auto *combo = new QComboBox(TblMapping);
        combo->setObjectName(QStringLiteral("CbxField%1").arg(i));
        // The item at index 0 carries -1 and stands for a column that is not imported; the others
        // carry their field's enum value. A column guessed as the field with value 6 is thus
        // selected by searching for the data 6, and a column without a guess gets index 0.
        combo->addItem(QStringLiteral("（不导入）"), -1);
        for (Field f : fields)
            combo->addItem(WaybillEntry::fieldLabel(f), int(f));
        combo->setCurrentIndex(map.value(i) ? combo->findData(int(*map.value(i))) : 0);
        // Connected after the starting index is set, so filling the table does not itself call
        // mappingChanged.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { mappingChanged(); });
        TblMapping->setCellWidget(i, 2, combo);
    }
}

void TManifestImport::mappingChanged()
{
    // A preview of another mapping is no longer what an import would save.
    if (!m_rows.isEmpty()) {
        // With the rows gone, importRows runs showPreview again before it saves anything, so the
        // new mapping is the one that gets checked.
        m_rows.clear();
        fillPreview();
    }
}

// Reads the choices back from the combo boxes, one entry per file column in heading order.
// Positions must match m_sheet.headings, because preview and rememberMapping receive the two side
// by side. A column set to -1 becomes an empty optional.
ManifestImport::Mapping TManifestImport::mapping() const
{
    ManifestImport::Mapping map;
    for (int i = 0; i < TblMapping->rowCount(); ++i) {
        const auto *combo = qobject_cast<QComboBox *>(TblMapping->cellWidget(i, 2));
        const int f = combo ? combo->currentData().toInt() : -1;
        map.append(f >= 0 ? std::optional<Field>(Field(f)) : std::nullopt);
    }
    return map;
}

// Goes through the combo box, so a real change also discards the preview by way of mappingChanged.
// A column that is not in the table has no cell widget and is ignored.
void TManifestImport::setColumnField(int column, std::optional<Field> field)
{
    if (auto *combo = qobject_cast<QComboBox *>(TblMapping->cellWidget(column, 2)))
        combo->setCurrentIndex(field ? combo->findData(int(*field)) : 0);
}

// Returns false, with a message and the focus on the control to correct, when the file or agent is
// missing or the agent is not accepted. On success m_rows holds the checked rows, but nothing has
// been imported yet.
bool TManifestImport::showPreview()
{
    if (!m_loaded) {
        info(QStringLiteral("请先选择要导入的文件！"));
        bsSkinSpbtnOpen->setFocus();
        return false;
    }
    const QString agent = CbxConsign->currentText().trimmed();
    if (agent.isEmpty()) {
        info(QStringLiteral("请选择代理公司名称！"));
        CbxConsign->setFocus();
        return false;
    }
    const QString addr = CurrentUser::branch();
    // Kept as a member because importRows uses the same context for the suspension check and the
    // import, instead of reading the agent box a second time.
    m_ctx = ManifestImport::context(addr, agent, CurrentUser::name());
    // Only at this one branch must the agent already have a contact record; other branches go on
    // with a name that has none.
    if (addr == WaybillEntry::kListedAgentsOnlyAddr && !WaybillEntry::agentContact(agent, addr)) {
        DialogService::instance()->critical(QStringLiteral("此代理的资料没有，不能录入！"),
                                            QStringLiteral("错误提示！"), this);
        CbxConsign->setFocus();
        return false;
    }
    m_rows = ManifestImport::preview(m_sheet, mapping(), m_ctx);
    // A fresh preview opens the way for another import, since the rows have just been checked
    // again.
    m_imported = false;
    fillPreview();
    return true;
}

// Shows m_rows in the grid and counts them by status. It works from m_rows alone, so callers
// change that list first and then call this.
void TManifestImport::fillPreview()
{
    DataSet &ds = *m_list;
    // The dataset is set up anew for each preview, so rows of the last one do not pile up. Field
    // names have to equal those given to the grid columns in the constructor.
    ds.createInMemory([&] {
        QList<DataField> fields = {{kLine, QMetaType::Int}, {kState}, {kReason}};
        for (int f = int(Field::Consign); f <= int(Field::Remark); ++f)
            fields.append({fieldName(Field(f))});
        return fields;
    }());
    int good = 0, refused = 0, duplicate = 0;
    ds.disableControls();
    for (const ManifestImport::Row &r : std::as_const(m_rows)) {
        ds.append();
        ds.setValue(kLine, r.line);
        ds.setValue(kState, statusText(r.status));
        ds.setValue(kReason, r.reason());
        for (int f = int(Field::Consign); f <= int(Field::Remark); ++f)
            ds.setValue(fieldName(Field(f)), valueOf(r.entry, Field(f)));
        ds.post();
        switch (r.status) {
        case Status::Good:
            ++good;
            break;
        case Status::Refused:
            ++refused;
            break;
        // Both kinds of duplicate share one count, as they share one colour. Ten rows with seven
        // good, one refused, one already in the database and one repeated in the file are shown as
        // 7, 1 and 2.
        default:
            ++duplicate;
        }
    }
    ds.first();
    ds.enableControls();
    // Without rows the label is emptied rather than showing a line of zeros.
    LaCounts->setText(m_rows.isEmpty()
                          ? QString()
                          : QStringLiteral("共 %1 行：可导入 %2 行，有误 %3 行（红色），重复 %4 行（黄色）")
                                .arg(m_rows.size())
                                .arg(good)
                                .arg(refused)
                                .arg(duplicate));
}

// Asks for confirmation, saves the good rows and reports the rest. Returns true only after the
// import went through; a refusal, a cancelled question or a database error gives false.
bool TManifestImport::importRows()
{
    if (m_imported) {
        info(QStringLiteral("这个文件已经导入过了！"));
        return false;
    }
    // The preview runs only when there are no rows yet. If it succeeds, control goes straight on
    // to the questions below, so one press can both check and import.
    if (m_rows.isEmpty() && !showPreview())
        return false;
    qsizetype good = 0;
    // The comparison counts as 1 or 0, so this adds up the rows that can be imported.
    for (const ManifestImport::Row &r : std::as_const(m_rows))
        good += r.status == Status::Good;
    if (good == 0) {
        info(QStringLiteral("没有可以导入的行！"));
        return false;
    }
    // The warning comes up only for a suspended agent, and Cancel ends the import. Any other
    // answer leads on to the general confirmation, so a suspended agent takes two answers.
    if (ReferenceData::isSuspended(m_ctx.agent, m_ctx.addr) &&
        DialogService::instance()->message(QStringLiteral("该发货代理以被暂停使用，是否要继续！"),
                                           QStringLiteral("提示"), DialogService::Icon::Question,
                                           DialogService::Buttons::OkCancel,
                                           this) == DialogService::Answer::Cancel)
        return false;
    // Every row that is not good counts as left out: 12 rows with 9 good ones ask about 9 and 3.
    if (!DialogService::instance()->askYesNo(
            QStringLiteral("共 %1 行可以导入，%2 行不导入。确定导入吗？")
                .arg(good)
                .arg(m_rows.size() - good),
            DialogService::applicationTitle(), this))
        return false;
    // When a DbError is thrown, m_summary is not assigned and m_imported stays false. The preview
    // rows remain, so the user can try again without reloading the file.
    try {
        m_summary = ManifestImport::import(m_rows, m_ctx);
    } catch (const DbError &e) {
        DialogService::instance()->showError(
            QStringLiteral("导入失败，没有保存任何一行：%1").arg(e.message()), this);
        return false;
    }
    // Set as soon as the rows are saved and before the mapping is stored, so a failure while
    // storing it cannot lead to the same preview being imported twice.
    m_imported = true;
    // Remembered only after a successful import, so a mapping that was merely tried out in a
    // preview is not kept for the agent.
    ManifestImport::rememberMapping(m_ctx.agent, m_sheet.headings, mapping());
    QStringList lines;
    lines << QStringLiteral("已导入 %1 行，未导入 %2 行。")
                 .arg(m_summary.imported)
                 .arg(m_summary.leftOut.size());
    // Status and reason go in through one arg call, which keeps a percent sign followed by a digit
    // in the first text from being taken as a place for the second.
    for (const ManifestImport::Row &r : std::as_const(m_summary.leftOut))
        lines << QStringLiteral("第 %1 行（%2）：%3").arg(r.line).arg(statusText(r.status), r.reason());
    MemSummary->setPlainText(lines.join(QLatin1Char('\n')));
    bsSkinSpbtnExportLeft->setEnabled(!m_summary.leftOut.isEmpty());
    // The message box repeats only the first summary line; the single reasons stay readable in the
    // result box. The hint about exporting is added when rows were left out.
    info(lines.first() + (m_summary.leftOut.isEmpty()
                              ? QString()
                              : QStringLiteral("可以用“导出未导入行”保存这些行，改正后再导入。")));
    return true;
}

// Returns false without opening a dialog unless the current rows have been imported and some were
// left out. Cancelling the file dialog also returns false.
bool TManifestImport::exportLeftOut()
{
    if (!m_imported || m_summary.leftOut.isEmpty())
        return false;
    DialogService::SaveRequest r;
    r.caption = QStringLiteral("导出未导入行");
    r.filter = QStringLiteral("CSV 文件(*.csv)|*.csv");
    r.defaultSuffix = QStringLiteral("csv");
    r.defaultName = QStringLiteral("未导入.csv");
    r.parent = this;
    const QString path = DialogService::instance()->saveFileName(r);
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file of that name intact.
    QSaveFile f(path);
    // The steps run in order and stop at the first failure: open, then write, which returns -1 on
    // error, then commit. The warning shows the error text of the step that failed.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(ManifestFile::toCsv(ManifestImport::leftOutTable(m_sheet, m_summary))) < 0 ||
        !f.commit()) {
        DialogService::instance()->warning(QStringLiteral("无法写入文件：%1").arg(f.errorString()),
                                           DialogService::applicationTitle(), this);
        return false;
    }
    info(QStringLiteral("未导入的 %1 行已保存。").arg(m_summary.leftOut.size()));
    return true;
}
