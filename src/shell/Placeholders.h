#pragma once

#include "WindowBases.h"

#include <QString>

#include <utility>

class QLabel;

/**
 * Stand-ins for the working windows that are not built yet. Each command
 * whose window is missing opens one of these instead: a window of the same
 * base class as the real one, placed and freed like it, that shows the
 * command's caption. A command keeps at most one stand-in open, unless the
 * real window is created afresh on every use.
 */
namespace Placeholders
{

/** The base class the real window derives from, which decides size and place. */
enum class Kind {
    Wide,  ///< a TChildBasic0 child window
    Small, ///< a TChildBasic1 child window
    Own    ///< a TBasic0 window of its own
};

/** How often a command creates its window. */
enum class Reuse {
    Single, ///< at most one instance; a second command brings it to the front
    Fresh   ///< a new instance on every use; the newest one is remembered
};

/**
 * Opens the stand-in of \a command showing \a caption. With Reuse::Single an
 * open one is brought to the front instead. A child window lives in \a host
 * (a window of its own without one); an Own window belongs to \a owner; a
 * modal one is shown in its normal state and runs until it is closed.
 * Returns the window (gone again after a modal run).
 */
FormBase *open(const QString &command, const QString &caption, Kind kind, MainHost *host,
               Reuse reuse = Reuse::Single, OpenMode mode = OpenMode::NonModal,
               QWidget *owner = nullptr);

/** Returns the open stand-in of \a command (the newest for Reuse::Fresh), or nullptr. */
FormBase *window(const QString &command);

/** Returns the command a stand-in window was opened for; empty for any other widget. */
QString commandOf(const QWidget *window);

namespace detail
{
/** Puts the caption label LaCaption on the panel of \a form and names the form. */
QLabel *decorate(FormBase *form, const QString &command, const QString &caption);
} // namespace detail

} // namespace Placeholders

/**
 * The stand-in window itself: the base \a Base of the real window with one
 * label in the middle of its panel that shows the caption.
 */
template <class Base> class TPlaceholder : public Base
{
public:
    template <class... Args>
    TPlaceholder(const QString &command, const QString &caption, Args &&...args)
        : Base(std::forward<Args>(args)...)
    {
        Placeholders::detail::decorate(this, command, caption);
    }
};
