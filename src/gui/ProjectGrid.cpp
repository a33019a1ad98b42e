#include "ProjectGrid.h"

#include "DataSet.h"
#include "Public.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

namespace
{

constexpr int kDefaultColumnWidth = 64;
constexpr int kIndicatorWidth = 14;
// Rows measured when columns are fitted: the first ones and an even spread
// over the rest, so a result of 100,000 rows costs no more than one of 300.
constexpr int kSampleHead = 200;
constexpr int kSampleSpread = 100;
// Room beside a cell's text for the cell margins and the grid line.
constexpr int kCellPadding = 12;
// A fitted column grows no wider than this for its cells (a long consignee
// would push every other column off the screen); the whole text is in the
// cell's tooltip. The title always fits, and the user may widen it further.
constexpr int kMaxFittedCellWidth = 320;
constexpr int kSaveDelayMs = 500;

// Paints a row in the colours the grid's row function gives it. A coloured
// row is painted as such even when selected: the colour is what tells the
// current row's state.
class RowColourDelegate : public QStyledItemDelegate
{
public:
    explicit RowColourDelegate(ProjectGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const ProjectGrid::RowColours c = m_grid->rowColours(index.row());
        if (!c.background.isValid() && !c.foreground.isValid())
            return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        if (c.background.isValid()) {
            opt.backgroundBrush = c.background;
            opt.state &= ~QStyle::State_Selected;
            painter->fillRect(opt.rect, c.background);
        }
        if (c.foreground.isValid()) {
            opt.palette.setColor(QPalette::Text, c.foreground);
            opt.palette.setColor(QPalette::HighlightedText, c.foreground);
        }
        const QWidget *w = opt.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }

private:
    ProjectGrid *m_grid;
};

// Column titles with an optional upper level: columns with the same group
// next to each other share one upper title; a column without a group has a
// title of full height.
class GridHeader : public QHeaderView
{
public:
    explicit GridHeader(ProjectGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (m_grid->hasTwoLevelTitles())
            s.setHeight(s.height() * 2);
        return s;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        if (!m_grid->hasTwoLevelTitles() || group(logical).isEmpty())
            return QHeaderView::paintSection(painter, rect, logical);
        QRect lower = rect;
        lower.setTop(rect.top() + rect.height() / 2);
        QHeaderView::paintSection(painter, lower, logical);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QHeaderView::paintEvent(event);
        if (!m_grid->hasTwoLevelTitles())
            return;
        QPainter p(viewport());
        const int half = height() / 2;
        const int n = count();
        for (int v = 0; v < n;) {
            const int logical = logicalIndex(v);
            const QString g = group(logical);
            if (g.isEmpty() || isSectionHidden(logical)) {
                ++v;
                continue;
            }
            int last = v;
            while (last + 1 < n && group(logicalIndex(last + 1)) == g)
                ++last;
            const int x1 = sectionViewportPosition(logical);
            const int lastLogical = logicalIndex(last);
            const int x2 = sectionViewportPosition(lastLogical) + sectionSize(lastLogical);
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = QRect(x1, 0, x2 - x1, half);
            opt.section = logical;
            opt.text = g;
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
            v = last + 1;
        }
    }

private:
    QString group(int logical) const
    {
        return model() ? model()
                             ->headerData(logical, Qt::Horizontal, DataSetModel::GroupRole)
                             .toString()
                       : QString();
    }

    ProjectGrid *m_grid;
};

} // namespace

ProjectGrid::ProjectGrid(QWidget *parent) : QTableView(parent), m_model(new DataSetModel(this))
{
    setHorizontalHeader(new GridHeader(this));
    setModel(m_model);
    m_model->bindSelection(selectionModel());
    setItemDelegate(new RowColourDelegate(this));

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    QHeaderView *h = horizontalHeader();
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setSortIndicatorShown(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setDefaultAlignment(Qt::AlignCenter);
    h->setMinimumSectionSize(4);
    h->setDefaultSectionSize(kDefaultColumnWidth);
    h->setStretchLastSection(false);
    // The user may drag a column to another place; the grid remembers it.
    h->setSectionsMovable(true);
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) { clickTitle(logical); });

    // One fixed height for every row: nothing is measured per row.
    QHeaderView *v = verticalHeader();
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setMinimumSectionSize(kRowHeight);
    v->setDefaultSectionSize(kRowHeight);
    v->setFixedWidth(kIndicatorWidth);
    v->setDefaultAlignment(Qt::AlignCenter);
    v->setHighlightSections(false);
    v->setSectionsClickable(false);

    auto stale = [this] {
        if (m_footer)
            m_footer->invalidate();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, stale);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, stale);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(m_model, &QAbstractItemModel::dataChanged, this, stale);
    connect(h, &QHeaderView::sectionResized, this, [this](int logical) {
        if (m_footer)
            m_footer->update();
        onSectionResized(logical);
    });
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        if (m_footer)
            m_footer->update();
        onSectionMoved();
    });
}

ProjectGrid::~ProjectGrid()
{
    if (m_savePending)
        saveLayout();
}

void ProjectGrid::setDataSet(DataSet *dataSet)
{
    disconnect(m_loadedConnection);
    disconnect(m_resetConnection);
    m_model->setDataSet(dataSet);
    if (dataSet) {
        m_loadedConnection =
            connect(dataSet, &DataSet::loaded, this, &ProjectGrid::onDataSetLoaded);
        // Connected after the model, so the model has taken the new rows
        // and fields when the columns are measured.
        m_resetConnection = connect(dataSet, &DataSet::reset, this, &ProjectGrid::onDataSetReset);
    }
    clearSort();
    m_fitPending = true;
    if (isVisible())
        fitColumns();
}

DataSet *ProjectGrid::dataSet() const
{
    return m_model->dataSet();
}

void ProjectGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    m_lastSortedField.clear();
    m_sortClicks = 0;
    m_userSized.clear();
    m_layoutRestored = false;
    m_fitPending = true;
    for (int c = 0; c < columns.size(); ++c) {
        const int w = columns.at(c).width;
        resizeColumn(c, w > 0 ? w : kDefaultColumnWidth);
    }
    if (isVisible()) {
        restoreLayout();
        fitColumns();
    }
    horizontalHeader()->updateGeometry();
    updateGeometries();
    if (m_footer)
        m_footer->invalidate();
}

int ProjectGrid::gridColumnCount() const
{
    return m_model->columnCount();
}

QString ProjectGrid::columnField(int column) const
{
    return column >= 0 && column < m_model->columns().size() ? m_model->columns().at(column).field
                                                             : QString();
}

int ProjectGrid::columnOfField(const QString &field) const
{
    return m_model->columnOfField(field);
}

QString ProjectGrid::columnTitle(int column) const
{
    return m_model->columnTitle(column);
}

void ProjectGrid::setColumnTitle(int column, const QString &title)
{
    m_model->setColumnTitle(column, title);
}

void ProjectGrid::setTitleColour(int column, const QColor &colour)
{
    m_model->setTitleColour(column, colour);
}

QColor ProjectGrid::titleColour(int column) const
{
    return m_model->titleColour(column);
}

void ProjectGrid::setEditableFields(const QStringList &fields)
{
    m_model->setEditableFields(fields);
    setEditTriggers(fields.isEmpty()
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
}

int ProjectGrid::currentColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

QString ProjectGrid::selectedField() const
{
    return columnField(currentColumn());
}

void ProjectGrid::setGridColour(const QColor &colour)
{
    m_gridColour = colour;
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

QColor ProjectGrid::gridColour() const
{
    return m_gridColour.isValid() ? m_gridColour : palette().color(QPalette::Base);
}

void ProjectGrid::setRowColourFunction(RowColourFunction function)
{
    m_rowColours = std::move(function);
    viewport()->update();
}

ProjectGrid::RowColours ProjectGrid::rowColours(int row) const
{
    return m_rowColours ? m_rowColours(row) : RowColours{};
}

void ProjectGrid::setHintFunction(HintFunction function)
{
    m_hint = std::move(function);
}

QString ProjectGrid::hintAt(int row, int column) const
{
    return m_hint ? m_hint(row, column) : QString();
}

void ProjectGrid::setSortHandler(SortHandler handler)
{
    m_sort = std::move(handler);
}

void ProjectGrid::clickTitle(int column)
{
    if (m_sort && column >= 0 && column < gridColumnCount())
        m_sort(column);
}

void ProjectGrid::sortByTitle(int column)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isOpen() || column < 0 || column >= gridColumnCount())
        return;
    if (ds->state() == DataSet::Edit || ds->state() == DataSet::Insert)
        ds->cancel();
    const int before = m_sortClicks;
    SortByColumn(this, column, ds, m_lastSortedField);
    m_lastSortedField = columnField(column);
    ++m_sortClicks;
    // The memory lasts one click: the second click on a column sorts it
    // descending, the next starts again ascending.
    if (before >= 1) {
        m_lastSortedField.clear();
        m_sortClicks = 0;
    }
}

void ProjectGrid::clearSort()
{
    ClearSortArrows(this);
    m_lastSortedField.clear();
    m_sortClicks = 0;
}

void ProjectGrid::onDataSetLoaded()
{
    // The rows are in the statement's order again: an arrow would claim an
    // order they no longer have, and the export would carry it.
    clearSort();
    // The dataset tells of the load before the model has taken the rows;
    // the columns are measured on the reset that follows.
    m_fitPending = true;
}

void ProjectGrid::onDataSetReset()
{
    if (m_fitPending && isVisible())
        fitColumns();
}

// --- column widths and the user's layout ------------------------------------------------------

void ProjectGrid::resizeColumn(int column, int width)
{
    ++m_resizing;
    horizontalHeader()->resizeSection(column, width);
    --m_resizing;
}

QList<int> ProjectGrid::sampleRows(int rowCount)
{
    QList<int> rows;
    const int head = qMin(rowCount, kSampleHead);
    for (int r = 0; r < head; ++r)
        rows.append(r);
    const int rest = rowCount - head;
    if (rest <= 0)
        return rows;
    const int spread = qMin(rest, kSampleSpread);
    for (int i = 1; i <= spread; ++i)
        rows.append(head - 1 + int(qint64(rest) * i / spread));
    return rows;
}

void ProjectGrid::fitColumns()
{
    m_fitPending = false;
    const QList<GridColumn> &columns = m_model->columns();
    if (columns.isEmpty())
        return;
    QHeaderView *h = horizontalHeader();
    const QFontMetrics titleMetrics(h->font());
    const QFontMetrics cellMetrics(font());
    // A sorted title gains an arrow; leave room for it so sorting cuts nothing.
    const int arrow = titleMetrics.horizontalAdvance(withSortArrow(QString(), true));
    const int titlePadding =
        2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + kCellPadding;
    const DataSet *ds = dataSet();
    const QList<int> rows = ds && ds->isOpen() ? sampleRows(m_model->rowCount()) : QList<int>();
    for (int c = 0; c < columns.size(); ++c) {
        if (m_userSized.contains(columns.at(c).field.toLower()) || h->isSectionHidden(c))
            continue;
        const QString title = stripSortArrow(columnTitle(c));
        int width = titleMetrics.horizontalAdvance(title) + arrow + titlePadding;
        int cells = 0;
        for (int r : rows)
            cells = qMax(cells,
                         cellMetrics.horizontalAdvance(m_model->displayText(r, c)) + kCellPadding);
        width = qMax(width, qMin(cells, kMaxFittedCellWidth));
        const int start = columns.at(c).width > 0 ? columns.at(c).width : kDefaultColumnWidth;
        width = qMax(width, start);
        if (width > h->sectionSize(c))
            resizeColumn(c, width);
    }
}

QString ProjectGrid::layoutKey() const
{
    if (objectName().isEmpty())
        return QString();
    QStringList names;
    for (const QObject *o = this; o; o = o->parent()) {
        const QString name = o->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            names.prepend(name);
    }
    return names.join(QLatin1Char('/'));
}

QString ProjectGrid::layoutFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("grids.ini"));
}

// The layout is kept by field name, so a grid whose columns change in a
// later version takes back what still fits and ignores the rest.
void ProjectGrid::saveLayout()
{
    m_savePending = false;
    const QString key = layoutKey();
    if (key.isEmpty())
        return;
    const QHeaderView *h = horizontalHeader();
    QStringList order;
    QStringList widths;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        const QString field = columnField(logical).toLower();
        order << field;
        if (m_userSized.contains(field))
            widths << field + QLatin1Char('=') + QString::number(h->sectionSize(logical));
    }
    QSettings settings(layoutFile(), QSettings::IniFormat);
    settings.beginGroup(key);
    settings.setValue(QStringLiteral("order"), order.join(QLatin1Char(' ')));
    settings.setValue(QStringLiteral("widths"), widths.join(QLatin1Char(' ')));
    settings.endGroup();
    settings.sync();
}

void ProjectGrid::restoreLayout()
{
    if (m_layoutRestored)
        return;
    m_layoutRestored = true;
    const QString key = layoutKey();
    if (key.isEmpty() || m_model->columns().isEmpty())
        return;
    QSettings settings(layoutFile(), QSettings::IniFormat);
    settings.beginGroup(key);
    const QStringList order = settings.value(QStringLiteral("order"))
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList widths = settings.value(QStringLiteral("widths"))
                                   .toString()
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    settings.endGroup();

    QHeaderView *h = horizontalHeader();
    ++m_resizing;
    int place = 0;
    for (const QString &field : order) {
        const int logical = columnOfField(field);
        if (logical < 0)
            continue;
        const int from = h->visualIndex(logical);
        if (from != place)
            h->moveSection(from, place);
        ++place;
    }
    for (const QString &entry : widths) {
        const int eq = entry.lastIndexOf(QLatin1Char('='));
        bool ok = false;
        const int width = eq > 0 ? entry.mid(eq + 1).toInt(&ok) : 0;
        const int logical = eq > 0 ? columnOfField(entry.left(eq)) : -1;
        if (!ok || logical < 0 || width < h->minimumSectionSize())
            continue;
        h->resizeSection(logical, width);
        m_userSized.insert(columnField(logical).toLower());
    }
    --m_resizing;
}

void ProjectGrid::onSectionResized(int logical)
{
    if (m_resizing > 0 || logical < 0 || logical >= gridColumnCount())
        return;
    m_userSized.insert(columnField(logical).toLower());
    scheduleSave();
}

void ProjectGrid::onSectionMoved()
{
    if (m_resizing > 0)
        return;
    scheduleSave();
}

// A drag sends a stream of resizes; the file is written once it rests.
void ProjectGrid::scheduleSave()
{
    if (m_savePending || layoutKey().isEmpty())
        return;
    m_savePending = true;
    QTimer::singleShot(kSaveDelayMs, this, [this] {
        if (m_savePending)
            saveLayout();
    });
}

void ProjectGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // The names that make up the layout key are all set by the first show.
    restoreLayout();
    if (m_fitPending)
        fitColumns();
}

GridFooter *ProjectGrid::footer()
{
    if (!m_footer) {
        m_footer = new GridFooter(this);
        m_footer->hide();
    }
    return m_footer;
}

void ProjectGrid::setFooterVisible(bool visible)
{
    if (visible)
        footer();
    m_footerVisible = visible;
    updateGeometries();
}

bool ProjectGrid::isFooterVisible() const
{
    return m_footerVisible;
}

bool ProjectGrid::hasTwoLevelTitles() const
{
    for (const GridColumn &c : m_model->columns())
        if (!c.group.isEmpty())
            return true;
    return false;
}

QList<ExportColumn> ProjectGrid::exportColumns() const
{
    QList<ExportColumn> result;
    const QHeaderView *h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        result.append(ExportColumn{columnField(logical), columnTitle(logical)});
    }
    return result;
}

void ProjectGrid::updateGeometries()
{
    QTableView::updateGeometries();
    placeFooter();
}

// The footer sits in a margin below the cells, above the horizontal scroll
// bar, so it scrolls and hides with the grid. The table view sets its own
// margins whenever its geometry changes and would take the footer's away;
// setting them back here runs again from inside that call (the viewport
// resizes), where the view's own layout is blocked, so the margin sticks and
// the view lays out its headers and scroll bars for the smaller viewport.
void ProjectGrid::placeFooter()
{
    if (m_placingFooter > 8) // a guard only: the margins settle after one round
        return;
    ++m_placingFooter;
    const bool show = m_footer && m_footerVisible;
    const int height = show ? m_footer->sizeHint().height() : 0;
    QMargins margins = viewportMargins();
    if (margins.bottom() != height) {
        margins.setBottom(height);
        setViewportMargins(margins);
    }
    if (m_footer) {
        if (show) {
            const QRect vp = viewport()->geometry();
            const int left =
                verticalHeader()->isHidden() ? vp.left() : verticalHeader()->geometry().left();
            m_footer->setGeometry(left, vp.bottom() + 1, vp.right() + 1 - left, height);
            m_footer->show();
            m_footer->raise();
            m_footer->update();
        } else {
            m_footer->hide();
        }
    }
    --m_placingFooter;
}

bool ProjectGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        QString hint = index.isValid() ? hintAt(index.row(), index.column()) : hintAt(-1, -1);
        // A text cut by its column's width shows whole in the tooltip, above
        // the window's own hint for the row.
        if (index.isValid()) {
            const QString text = m_model->displayText(index.row(), index.column());
            if (QFontMetrics(font()).horizontalAdvance(text) + kCellPadding >
                columnWidth(index.column()))
                hint = QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()) +
                       (hint.isEmpty() ? QString()
                                       : QStringLiteral("<p>%1</p>").arg(hint.toHtmlEscaped()));
        }
        if (hint.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), hint, viewport());
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

void ProjectGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit gridDoubleClicked();
}

void ProjectGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0 && m_footer)
        m_footer->update();
}

// --- sort arrows ------------------------------------------------------------------------

void ClearSortArrows(ProjectGrid *grid)
{
    if (!grid)
        return;
    for (int c = 0; c < grid->gridColumnCount(); ++c) {
        const QString caption = grid->columnTitle(c);
        if (!hasSortArrow(caption))
            continue;
        grid->setColumnTitle(c, stripSortArrow(caption));
        grid->setTitleColour(c, QColor());
    }
}

void SortByColumn(ProjectGrid *grid, int column, DataSet *dataSet, const QString &lastSortedField)
{
    if (!grid || column < 0 || column >= grid->gridColumnCount())
        return;
    ClearSortArrows(grid);
    const QString field = grid->columnField(column);
    const bool ascending = sortOrderFor(field, lastSortedField) == Qt::AscendingOrder;
    grid->setColumnTitle(column, withSortArrow(grid->columnTitle(column), ascending));
    // A calculated field cannot be sorted; its arrow stays all the same.
    if (dataSet)
        dataSet->sortBy(sortSpecFor(field, lastSortedField));
}
