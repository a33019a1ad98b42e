#pragma once

#include "Reprint.h"

class DataSet;
class QWidget;

/**
 * Reprints the delivery note of the current consignment of \a goods for the
 * logged-in user, \a caller wording the refusals, and tells the user in an
 * information box over \a window why nothing was printed: the refusal, or
 * that the consignment is gone (deleted at another desk since the list was
 * read). Returns true when the print was counted; the caller then shows the
 * note. A database failure is thrown as Reprint::reprintCurrent throws it,
 * before anything is shown.
 */
bool reprintNote(QWidget *window, DataSet &goods, Reprint::Caller caller);
