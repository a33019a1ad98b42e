/*
 * Turns the outcome of one reprint into a yes or no for the caller, with at most one information
 * box on the way.
 */
#include "NoteReprint.h"

#include "Delivery.h"
#include "DialogService.h"
#include "LoginInfo.h"

bool reprintNote(QWidget *window, DataSet &goods, Reprint::Caller caller)
{
    const Reprint::Result result = Reprint::reprintCurrent(goods, CurrentUser::name(), caller);
    QString message;
    switch (result.outcome) {
    case Reprint::Result::Printed:
        return true;
    case Reprint::Result::Refused:
        // An empty refusal is a closed or empty list: nothing to tell.
        message = result.message;
        break;
    case Reprint::Result::Missing:
        message = Delivery::missingText();
        break;
    }
    if (!message.isEmpty())
        DialogService::instance()->information(message, DialogService::applicationTitle(), window);
    // Also reached after a silent refusal, so false does not prove that the user was told
    // something.
    return false;
}
