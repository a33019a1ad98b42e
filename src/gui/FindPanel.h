#pragma once

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The small find panel that lies hidden over a grid: a label, one box and a
 * button "确定". Shown centred over the grid with the focus in its box;
 * Enter in the box acts as the button; a double click on the panel hides it.
 */
class FindPanel : public QFrame
{
    Q_OBJECT

public:
    /** The names the panel's parts carry (the windows' own control names). */
    struct Names {
        QString panel;
        QString box;
        QString button;
    };

    /** Builds the panel with a line edit (or an editable combo box with \a comboBox). */
    FindPanel(QWidget *parent, const Names &names, const QString &label, bool comboBox = false);

    QLineEdit *edit() const { return m_edit; }
    QComboBox *combo() const { return m_combo; }
    QPushButton *okButton() const { return m_ok; }
    /** Returns the box that takes the text (the line edit or the combo box). */
    QWidget *box() const;

    QString text() const;
    void clearText();

    /** Shows the panel centred over \a grid and puts the focus in its box. */
    void showOver(QWidget *grid);

Q_SIGNALS:
    /** The button was clicked or Enter pressed in the box. */
    void accepted();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QComboBox *m_combo = nullptr;
    QPushButton *m_ok = nullptr;
};

/** Places \a panel centred over \a grid (in \a panel's parent's coordinates) and raises it. */
void centreOver(QWidget *panel, QWidget *grid);
