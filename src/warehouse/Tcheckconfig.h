#pragma once

#include "WindowBases.h"

#include <QRect>

class DataSet;
class FieldEntry;
class ProjectGrid;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The document hand-over "单据交接": the clerk types consignment numbers one
 * after another, each found consignment joins the window's own list with
 * its delivery urgency, the clerk and the time, and the list prints as the
 * hand-over sheet the receiver signs. Nothing is written to the database.
 * A new window is made on every command.
 */
class Tcheckconfig : public TChildBasic1
{
    Q_OBJECT

public:
    explicit Tcheckconfig(MainHost *host, QWidget *parent = nullptr);
    ~Tcheckconfig() override;

    /** Returns the window's place: its size centred in the main window's area. */
    static QRect placement(const MainMetrics &m);

    QLabel *Label1 = nullptr; ///< "系统编号："
    QLineEdit *edt1 = nullptr;
    QPushButton *btn1 = nullptr; ///< "查找"
    ProjectGrid *EH1 = nullptr;
    QPushButton *btn2 = nullptr; ///< "打印"

    /** Returns the hand-over list (faxno, gotype, giveman, givetime). */
    DataSet *list() const { return m_list; }

    /** Looks the typed number up and adds the consignment to the list. */
    void btn1Click();
    /** Shows the hand-over sheet of the list. */
    void btn2Click();
    /** Removes the grid's current row. */
    void EH1DblClick();

private:
    DataSet *m_list = nullptr;
    FieldEntry *m_entry = nullptr;
};

/** Opens a new hand-over window. The command Micheckconfig calls this. */
void openCheckConfig(MainHost *host);
