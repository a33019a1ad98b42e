/*
 * Builds a framed panel that starts hidden and holds either a line edit or an editable combo box,
 * never both; a constructor flag decides, and the other methods branch on which pointer is set.
 * Enter in the box and a click on the button both end in accepted(), which by itself neither hides
 * the panel nor clears its text.
 */
#include "FindPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FindPanel::FindPanel(QWidget *parent, const Names &names, const QString &label, bool comboBox)
    : QFrame(parent)
{
    setObjectName(names.panel);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_label = new QLabel(label, this);
    layout->addWidget(m_label);
    if (comboBox) {
        m_combo = new QComboBox(this);
        m_combo->setEditable(true);
        m_combo->setInsertPolicy(QComboBox::NoInsert);
        m_combo->setObjectName(names.box);
        m_combo->setMinimumWidth(140);
        m_combo->installEventFilter(this);
        // The inner line edit exists only once the combo box is editable. Filtering both catches
        // Enter whichever of them receives the key.
        if (m_combo->lineEdit())
            m_combo->lineEdit()->installEventFilter(this);
        layout->addWidget(m_combo, 1);
    } else {
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(names.box);
        m_edit->setMinimumWidth(140);
        m_edit->installEventFilter(this);
        layout->addWidget(m_edit, 1);
    }
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(names.button);
    m_ok->setAutoDefault(false);
    layout->addWidget(m_ok);
    connect(m_ok, &QPushButton::clicked, this, &FindPanel::accepted);
    adjustSize();
    hide();
}

QWidget *FindPanel::box() const
{
    return m_edit ? static_cast<QWidget *>(m_edit) : static_cast<QWidget *>(m_combo);
}

QString FindPanel::text() const
{
    return m_edit ? m_edit->text() : m_combo->currentText();
}

void FindPanel::clearText()
{
    if (m_edit) {
        m_edit->clear();
    } else {
        // Clears the chosen item as well as typed text that belongs to no item.
        m_combo->setCurrentIndex(-1);
        m_combo->clearEditText();
    }
}

void FindPanel::showOver(QWidget *grid)
{
    // The size must be settled first, because the centring uses it.
    adjustSize();
    centreOver(this, grid);
    show();
    raise();
    box()->setFocus();
}

void FindPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    hide();
}

bool FindPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit accepted();
            // Consuming the key keeps Enter from also reaching the box or a dialog's default
            // button.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void centreOver(QWidget *panel, QWidget *grid)
{
    if (!panel || !grid)
        return;
    QWidget *parent = panel->parentWidget();
    // Going through global coordinates works even when the grid and the panel have different
    // parents.
    const QPoint topLeft = parent ? parent->mapFromGlobal(grid->mapToGlobal(QPoint(0, 0)))
                                  : grid->mapToGlobal(QPoint(0, 0));
    // A grid 600 wide at x 20 puts a panel 240 wide at 20 + 180 = 200; a panel wider than the grid
    // sticks out evenly on both sides.
    panel->move(topLeft.x() + (grid->width() - panel->width()) / 2,
                topLeft.y() + (grid->height() - panel->height()) / 2);
    panel->raise();
}
