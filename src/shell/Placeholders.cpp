/*
 * Opens caption-only windows for commands and keeps track of them by command name in one shared
 * hash. open() first looks for a live window when a single one is wanted; otherwise it creates
 * one, registers it and shows it. The window's constructor calls decorate(), which stores the
 * command as a property that commandOf() reads back.
 */
#include "Placeholders.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Placeholders
{

namespace
{

const char kCommandProperty[] = "placeholderCommand";

// The guarded pointers turn null when a window is deleted, so a stale entry is harmless and stays
// until the next window of the same command overwrites it.
QHash<QString, QPointer<FormBase>> &registry()
{
    static QHash<QString, QPointer<FormBase>> windows;
    return windows;
}

FormBase *create(const QString &command, const QString &caption, Kind kind, MainHost *host,
                 QWidget *owner)
{
    switch (kind) {
    case Kind::Wide:
        return new TPlaceholder<TChildBasic0>(command, caption, host);
    case Kind::Small:
        return new TPlaceholder<TChildBasic1>(command, caption, host);
    case Kind::Own:
        break;
    }
    return new TPlaceholder<TBasic0>(command, caption, owner);
}

} // namespace

namespace detail
{

QLabel *decorate(FormBase *form, const QString &command, const QString &caption)
{
    form->setObjectName(QStringLiteral("TPlaceholder_") + command);
    form->setProperty(kCommandProperty, command);
    form->setWindowTitle(caption);
    auto *label = new QLabel(caption, form->panel());
    label->setObjectName(QStringLiteral("LaCaption"));
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(form->panel());
    layout->addWidget(label);
    return label;
}

} // namespace detail

FormBase *window(const QString &command)
{
    FormBase *w = registry().value(command).data();
    // A window whose close was accepted is on its way out: the next command
    // must create a new one rather than raise the leaving one.
    return w && !w->isClosed() ? w : nullptr;
}

QString commandOf(const QWidget *window)
{
    return window ? window->property(kCommandProperty).toString() : QString();
}

FormBase *open(const QString &command, const QString &caption, Kind kind, MainHost *host,
               Reuse reuse, OpenMode mode, QWidget *owner)
{
    if (reuse == Reuse::Single) {
        if (FormBase *open = window(command)) {
            bringToFront(open);
            return open;
        }
    }
    FormBase *form = create(command, caption, kind, host, owner);
    // Registered before it is shown, because execModal() comes back only after the run, and
    // window() must find the form meanwhile.
    registry().insert(command, form);
    // The form may be deleted during the modal run, so the result is read through this guard and
    // becomes nullptr then.
    QPointer<FormBase> guard(form);
    if (mode == OpenMode::Modal) {
        if (kind == Kind::Own) {
            form->setStartMaximized(false);
            form->setWindowState(Qt::WindowNoState);
        }
        execModal(form);
    } else {
        form->showForm();
    }
    return guard.data();
}

} // namespace Placeholders
