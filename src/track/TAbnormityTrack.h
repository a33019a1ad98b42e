#pragma once

#include "Exceptions.h"
#include "WindowBases.h"

#include <QList>

class DataSet;
class DatePicker;
class ProjectGrid;
class QPushButton;
class QSpinBox;

/**
 * "异常分析": the branch's exceptions over the consignments entered in a
 * range of days, each category with its count; a category chosen shows its
 * consignments, which can be exported or put into the query window. The
 * day and count limits are the user's own and kept between sessions.
 */
class TAbnormityTrack : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TAbnormityTrack(MainHost *host = nullptr, QWidget *parent = nullptr);
    ~TAbnormityTrack() override;

    DatePicker *DtpDateFrom = nullptr;
    DatePicker *DtpDateTo = nullptr;
    QPushButton *bsSkinSpbtnStat = nullptr;
    QPushButton *bsSkinSpbtnExport = nullptr;
    QPushButton *bsSkinSpbtnLocate = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    /** The limit of each limited category, in category order. */
    QList<QSpinBox *> limitBoxes;
    /** The categories and their counts. */
    ProjectGrid *DbgEhCategory = nullptr;
    /** The consignments of the chosen category. */
    ProjectGrid *DbgEhBasic = nullptr;

    /** "分析": counts every category with the limits shown, and keeps them for the user. */
    void bsSkinSpbtnStatClick();
    /** Shows the consignments of category \a c. */
    void showCategory(Exceptions::Category c);
    /** "导出": the list shown, to a spreadsheet file. */
    void bsSkinSpbtnExportClick();
    /** "定位": the list shown into the query window, on the consignment chosen. */
    void bsSkinSpbtnLocateClick();

    /** The limits as the boxes hold them. */
    Exceptions::Thresholds limits() const;
    /** The list of the chosen category. */
    DataSet *list() const { return m_list; }
    /** The counts, in category order, as the last analysis found them. */
    QList<int> counts() const { return m_counts; }

private:
    bool readScope(Exceptions::Scope *scope);
    void categoryChosen();
    void info(const QString &text);

    DataSet *m_categories = nullptr;
    DataSet *m_list = nullptr;
    Exceptions::Scope m_scope;
    bool m_analysed = false;
    bool m_filling = false;
    QList<int> m_counts;
    QList<Exceptions::Category> m_limited;
};

/** Opens the exceptions window, or brings the open one to the front. */
TAbnormityTrack *openAbnormityTrack(MainHost *host = nullptr);
