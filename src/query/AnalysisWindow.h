#pragma once

#include "Analysis.h"
#include "DataSetModel.h"
#include "WindowBases.h"

#include <QList>
#include <QStringList>

class DataSet;
class DatePicker;
class FindPanel;
class ProjectGrid;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

/**
 * The window of an analysis of the branch's consignments: conditions with
 * match mode and date ranges, a read-only grid of at most a few thousand
 * rows with a footer, locate, and export. What differs between the
 * analyses is one AnalysisWindow::Setup.
 */
class AnalysisWindow : public TChildBasic0
{
    Q_OBJECT

public:
    /** A text condition: control name, caption, and whether it is a combo box. */
    struct TextField {
        QString name;
        QString caption;
        bool combo = false;
    };
    /** A date range: caption and the names of its two edits and two pickers. */
    struct DateField {
        QString caption;
        QString fromEdit;
        QString toEdit;
        QString fromPicker;
        QString toPicker;
    };
    /** A combo box filled on opening with the first column of a statement. */
    struct ComboList {
        QString name;
        QString sql;
    };
    /** Everything that makes one analysis window. */
    struct Setup {
        QString objectName;
        QString caption;
        QString matchCaption;
        const Analysis::Layout *layout = nullptr;
        QList<TextField> texts; ///< in the order of layout->textColumns
        QList<DateField> dates; ///< in the order of layout->dateColumns
        QList<ComboList> lists;
        DataSet *dataSet = nullptr;
        QList<GridColumn> columns;
        QStringList countColumns; ///< footer: number of rows under these fields
        QStringList sumColumns;   ///< footer: sums under these fields
        QString locateCaption;
        QString locateName;
    };

    explicit AnalysisWindow(const Setup &setup, MainHost *host);
    ~AnalysisWindow() override;

    QRadioButton *bsSkinRgCondition0 = nullptr; ///< "模糊"
    QRadioButton *bsSkinRgCondition1 = nullptr; ///< "精确"
    QPushButton *bsSkinSpbtnFind = nullptr;
    QPushButton *bsSkinSpbtnClear = nullptr;
    QPushButton *bsSkinSpbtnPrint = nullptr;
    QPushButton *bsSkinSpbtnExport = nullptr;
    QPushButton *bsSkinSpbtnLocate = nullptr;
    QPushButton *bsSkinSpbtnExit = nullptr;
    ProjectGrid *DbgEhBasic = nullptr;
    FindPanel *bsSkinPaLocate = nullptr;
    QWidget *bsSkinPaCondition = nullptr;

    /** Returns the condition edit or combo named \a name. */
    QWidget *field(const QString &name) const;
    /** Returns the edit of a date range named \a name. */
    QLineEdit *dateEdit(const QString &name) const;
    /** Returns the picker named \a name. */
    DatePicker *picker(const QString &name) const;
    /** Returns the box of the locate panel. */
    QLineEdit *locateEdit() const;

    void bsSkinSpbtnFindClick();
    void bsSkinSpbtnClearClick();
    void bsSkinSpbtnExportClick();
    void bsSkinSpbtnLocateClick();
    void bsSkinSpbtnOKClick();

private:
    QString fieldText(int index) const;
    void info(const QString &text);

    Setup m_setup;
    QList<QWidget *> m_texts;
    QList<DatePicker *> m_from;
    QList<DatePicker *> m_to;
};
