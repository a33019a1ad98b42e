#include "ProjectGrid.h"

#include "DataSet.h"
#include "Public.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace
{

constexpr int kDefaultColumnWidth = 64;
constexpr int kIndicatorWidth = 14;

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
    connect(h, &QHeaderView::sectionResized, this, [this] {
        if (m_footer)
            m_footer->update();
    });
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        if (m_footer)
            m_footer->update();
    });
}

ProjectGrid::~ProjectGrid() = default;

void ProjectGrid::setDataSet(DataSet *dataSet)
{
    m_model->setDataSet(dataSet);
}

DataSet *ProjectGrid::dataSet() const
{
    return m_model->dataSet();
}

void ProjectGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    for (int c = 0; c < columns.size(); ++c) {
        const int w = columns.at(c).width;
        horizontalHeader()->resizeSection(c, w > 0 ? w : kDefaultColumnWidth);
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
        const QString hint = index.isValid() ? hintAt(index.row(), index.column()) : hintAt(-1, -1);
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
