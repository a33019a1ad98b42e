#pragma once

#include "FlowTrack.h"
#include "WindowBases.h"

#include <QList>

class DataSet;
class ProjectGrid;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "全程跟踪": finds a consignment by number, waybill or the consignee's
 * mobile (several matches: a short list to pick from) and shows its life:
 * the stages as a row of steps with the current one marked, each stage's
 * time and user, and every line of its log. Deleted consignments are found
 * too and say so. Printable as one page.
 */
class TFlowTrack : public TChildBasic0
{
    Q_OBJECT

public:
    explicit TFlowTrack(MainHost *host = nullptr, QWidget *parent = nullptr);
    ~TFlowTrack() override;

    QLineEdit *EdtKey = nullptr;
    QPushButton *bsSkinSpbtnFind = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    /** The matches of a look-up that found more than one. */
    ProjectGrid *DbgEhMatch = nullptr;
    QLabel *LblInfo = nullptr;
    /** Red: the consignment was deleted. */
    QLabel *LblDeleted = nullptr;
    /** The row of steps, one label each, in stage order. */
    QList<QLabel *> stepLabels;
    ProjectGrid *DbgEhSteps = nullptr;
    ProjectGrid *DbgEhLog = nullptr;

    /** "查询" (or Enter in the box): looks the typed key up. */
    void bsSkinSpbtnFindClick();
    /** "打印": previews the page of the consignment shown. */
    void bsSkinSpbtnPrintClick();
    /** Shows consignment \a id of the user's branch; false when there is none. */
    bool showConsignment(qint64 id);

    /** The consignment shown. */
    const FlowTrack::Timeline &timeline() const { return m_timeline; }
    /** The matches of the last look-up. */
    const QList<FlowTrack::Match> &matches() const { return m_matches; }

private:
    void showTimeline(const FlowTrack::Timeline &t);
    void matchChosen();

    DataSet *m_matchSet = nullptr;
    DataSet *m_stepSet = nullptr;
    DataSet *m_logSet = nullptr;
    FlowTrack::Timeline m_timeline;
    QList<FlowTrack::Match> m_matches;
    bool m_filling = false;
};

/**
 * Opens the tracking window, or brings the open one to the front; it shows
 * the current consignment of the query window when there is one.
 */
TFlowTrack *openFlowTrack(MainHost *host = nullptr);
