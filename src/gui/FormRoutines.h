#pragma once

#include <QString>

class QComboBox;
class QWidget;

/**
 * Appends the first column of every row of \a sql to the combo's items;
 * existing items stay, so callers clear the list first when they need to.
 * Returns true when at least one row came back; false for no rows or any
 * failure, which is not shown.
 */
bool FillComboFromQuery(QComboBox *combo, const QString &sql);

/** The same for a combo box bound to a dataset field. */
bool FillDBComboFromQuery(QComboBox *combo, const QString &sql);

/**
 * Empties one entry control: an edit or memo gets an empty text, an editable
 * combo box no selected item and an empty text, a drop-down list its empty
 * entry when it has one (else no entry), a check box is unchecked. Other
 * controls are left.
 */
void ClearInput(QWidget *control);

/**
 * Empties the entry controls placed directly on \a container (not those in
 * nested panels): edits and memos get an empty text, combo boxes no selected
 * item and an empty text, check boxes are unchecked. Other controls are left.
 */
void ClearInputs(QWidget *container);
