#include "DialogService.h"

#include "DbError.h"

#include <QApplication>
#include <QDialog>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>

#include <memory>

QSet<QString> DialogService::s_openErrors;

namespace
{

DialogService *s_current = nullptr;

QtDialogService &qtService()
{
    static QtDialogService service;
    return service;
}

// Texts come from Windows habits: a line break may be "\r\n", "\n\r" or a
// lone "\r". A label shows only "\n" as a break, so normalise for display.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QWidget *defaultParent(QWidget *parent)
{
    if (parent)
        return parent;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// Room in a title bar beside the caption: the window manager's icon and buttons.
constexpr int kTitleBarExtra = 140;

// A message box centred over the window that raised it: the inner window of
// the main window when it is one, else the parent's own window. Qt places a
// box before it knows the box's final size, and some window managers then
// put it in a corner; placing it once its size is known keeps it in front of
// the window the user is looking at.
class CentredMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        const QRect target = ownerArea(parentWidget());
        QRect r(QPoint(0, 0), size());
        r.moveCenter(target.center());
        if (const QScreen *s = screen()) {
            const QRect avail = s->availableGeometry();
            r.moveLeft(
                qBound(avail.left(), r.left(), qMax(avail.left(), avail.right() - r.width())));
            r.moveTop(qBound(avail.top(), r.top(), qMax(avail.top(), avail.bottom() - r.height())));
        }
        move(r.topLeft());
    }

private:
    QRect ownerArea(QWidget *parent) const
    {
        QWidget *owner = nullptr;
        for (QWidget *w = parent; w && !owner; w = w->parentWidget()) {
            if (qobject_cast<QMdiSubWindow *>(w) || w->isWindow())
                owner = w;
        }
        // The top-level window's own geometry, not mapToGlobal(): the latter
        // goes through the native window's position, which under a window
        // manager can still read (0, 0) for a window that placed itself
        // just before it was shown (the login and the lock screen do).
        if (owner && owner->isVisible()) {
            QWidget *top = owner->window();
            return QRect(top->geometry().topLeft() + owner->mapTo(top, QPoint(0, 0)),
                         owner->size());
        }
        const QScreen *s = owner ? owner->screen() : screen();
        return s ? s->availableGeometry() : QRect();
    }
};

} // namespace

DialogService::~DialogService()
{
    if (s_current == this)
        s_current = nullptr;
}

void DialogService::information(const QString &text, const QString &caption, QWidget *parent)
{
    message(text, caption, Icon::Information, Buttons::Ok, parent);
}

void DialogService::warning(const QString &text, const QString &caption, QWidget *parent)
{
    message(text, caption, Icon::Warning, Buttons::Ok, parent);
}

void DialogService::critical(const QString &text, const QString &caption, QWidget *parent)
{
    message(text, caption, Icon::Critical, Buttons::Ok, parent);
}

bool DialogService::askYesNo(const QString &text, const QString &caption, QWidget *parent)
{
    return message(text, caption, Icon::Question, Buttons::YesNo, parent) == Answer::Yes;
}

void DialogService::showError(const QString &message, QWidget *parent)
{
    critical(message, applicationTitle(), parent);
}

void DialogService::showError(const DbError &error, QWidget *parent)
{
    showError(error.message(), parent);
}

bool DialogService::showErrorOnce(const QString &sourceKey, const QString &message, QWidget *parent)
{
    if (s_openErrors.contains(sourceKey))
        return false;
    s_openErrors.insert(sourceKey);
    // The box runs a nested event loop; the key must be released however it ends.
    const auto release = qScopeGuard([&sourceKey] { s_openErrors.remove(sourceKey); });
    showError(message, parent);
    return true;
}

bool DialogService::isErrorOpen(const QString &sourceKey)
{
    return s_openErrors.contains(sourceKey);
}

DialogService *DialogService::instance()
{
    return s_current ? s_current : &qtService();
}

DialogService *DialogService::setInstance(DialogService *service)
{
    DialogService *previous = instance();
    s_current = service;
    return previous;
}

QString DialogService::applicationTitle()
{
    return QStringLiteral("Quavik");
}

QString DialogService::hintCaption()
{
    return QStringLiteral("提示");
}

std::optional<QString> DialogService::askText(const QString &, const QString &, QWidget *)
{
    return std::nullopt;
}

// ---------------------------------------------------------------------------

QMessageBox *QtDialogService::buildMessageBox(const QString &text, const QString &caption,
                                              Icon icon, Buttons buttons, QWidget *parent)
{
    auto *box = new CentredMessageBox(parent);
    // A title bar shows one line: the line breaks some captions end with
    // would show as boxes there.
    QString title = caption;
    title.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    box->setWindowTitle(title.trimmed());
    // Message texts carry user data (names, consignee lines); never let them
    // be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(displayText(text));
    switch (icon) {
    case Icon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::Ok:
        set = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    box->setStandardButtons(set);
    const struct {
        QMessageBox::StandardButton button;
        const char16_t *text;
    } names[] = {{QMessageBox::Ok, u"确定"},
                 {QMessageBox::Cancel, u"取消"},
                 {QMessageBox::Yes, u"是"},
                 {QMessageBox::No, u"否"}};
    for (const auto &n : names) {
        if (QAbstractButton *b = box->button(n.button))
            b->setText(QString::fromUtf16(n.text));
    }
    // The first button is the default one, as users expect from these boxes.
    box->setDefaultButton(static_cast<QPushButton *>(
        box->button(buttons == Buttons::Ok || buttons == Buttons::OkCancel ? QMessageBox::Ok
                                                                           : QMessageBox::Yes)));
    if (buttons == Buttons::Ok)
        box->setEscapeButton(QMessageBox::Ok);
    else if (buttons == Buttons::YesNo)
        box->setEscapeButton(QMessageBox::No);
    else
        box->setEscapeButton(QMessageBox::Cancel);
    // A short text gives a narrow box whose title bar would cut the caption.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const int need = box->fontMetrics().horizontalAdvance(caption) + kTitleBarExtra;
        grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

DialogService::Answer QtDialogService::answerFor(int standardButton, Buttons buttons)
{
    switch (standardButton) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        break;
    }
    // Closed without a choice: the most cautious answer the box offers.
    const QList<Answer> offered = answersOf(buttons);
    if (offered.contains(Answer::Cancel))
        return Answer::Cancel;
    if (offered.contains(Answer::No))
        return Answer::No;
    return Answer::Ok;
}

DialogService::Answer QtDialogService::message(const QString &text, const QString &caption,
                                               Icon icon, Buttons buttons, QWidget *parent)
{
    QMessageBox *box = buildMessageBox(text, caption, icon, buttons, defaultParent(parent));
    const int result = box->exec();
    delete box;
    return answerFor(result, buttons);
}

namespace
{

// The type column of the file dialog in Chinese: Qt's own catalogue leaves
// "Folder" and "PDF File" in English.
class ChineseFileTypes : public QAbstractFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件")
                                : QStringLiteral("%1 文件").arg(suffix.toUpper());
    }
};

} // namespace

QString QtDialogService::saveFileName(const SaveRequest &request)
{
    QFileDialog dialog(defaultParent(request.parent));
    static ChineseFileTypes types;
    dialog.setIconProvider(&types);
    dialog.setWindowTitle(request.caption.isEmpty() ? QStringLiteral("另存为") : request.caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    QString suffix = request.defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!request.defaultName.isEmpty())
        dialog.selectFile(request.defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return withDefaultSuffix(dialog.selectedFiles().constFirst(), suffix);
}

QString DialogService::openFileName(const OpenRequest &)
{
    return {};
}

QString QtDialogService::openFileName(const OpenRequest &request)
{
    QFileDialog dialog(defaultParent(request.parent));
    static ChineseFileTypes types;
    dialog.setIconProvider(&types);
    dialog.setWindowTitle(request.caption.isEmpty() ? QStringLiteral("打开") : request.caption);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QInputDialog *QtDialogService::buildTextDialog(const QString &label, const QString &caption,
                                               QWidget *parent)
{
    auto *dialog = new QInputDialog(parent);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(caption);
    dialog->setLabelText(label);
    dialog->setOkButtonText(QStringLiteral("确定"));
    dialog->setCancelButtonText(QStringLiteral("取消"));
    // Room for a sentence: a reason is read later by someone else.
    dialog->setMinimumWidth(360);
    return dialog;
}

std::optional<QString> QtDialogService::askText(const QString &label, const QString &caption,
                                                QWidget *parent)
{
    std::unique_ptr<QInputDialog> dialog(buildTextDialog(label, caption, defaultParent(parent)));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue();
}

void QtDialogService::showPreview(QWidget *preview)
{
    if (!preview)
        return;
    if (auto *dialog = qobject_cast<QDialog *>(preview))
        dialog->exec();
    else
        preview->show();
}

// ---------------------------------------------------------------------------

QList<DialogService::Answer> answersOf(DialogService::Buttons buttons)
{
    using A = DialogService::Answer;
    switch (buttons) {
    case DialogService::Buttons::Ok:
        return {A::Ok};
    case DialogService::Buttons::OkCancel:
        return {A::Ok, A::Cancel};
    case DialogService::Buttons::YesNo:
        return {A::Yes, A::No};
    case DialogService::Buttons::YesNoCancel:
        return {A::Yes, A::No, A::Cancel};
    }
    return {A::Ok};
}

QStringList qtNameFilters(const QString &filter)
{
    QStringList result;
    if (filter.trimmed().isEmpty())
        return result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QString patterns = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : QString();
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        if (patterns.isEmpty())
            patterns = QStringLiteral("*");
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << (description.isEmpty() ? patterns : description) + QStringLiteral(" (") +
                      patterns + QLatin1Char(')');
    }
    return result;
}

QString withDefaultSuffix(const QString &path, const QString &suffix)
{
    QString s = suffix;
    if (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    if (path.isEmpty() || s.isEmpty())
        return path;
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + s;
}
