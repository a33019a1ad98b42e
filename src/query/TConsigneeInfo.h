#pragma once

#include "AnalysisWindow.h"

/** "收货人信息": who received the branch's consignments. */
class TConsigneeInfo : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TConsigneeInfo(MainHost *host);
    /** Returns what makes this analysis. */
    static Setup setup();
};

/** "签收人信息": who signed for the branch's consignments. */
class TSignatoryInfo : public AnalysisWindow
{
    Q_OBJECT

public:
    explicit TSignatoryInfo(MainHost *host);
    /** Returns what makes this analysis. */
    static Setup setup();
};

/** Opens the consignee analysis, or brings the open one to the front. */
TConsigneeInfo *openConsigneeInfo(MainHost *host);
/** Opens the signatory analysis, or brings the open one to the front. */
TSignatoryInfo *openSignatoryInfo(MainHost *host);
