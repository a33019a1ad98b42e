/*
 * Stands in for the user whenever code under test opens a dialog. Each request takes its reply
 * from a queue the test has filled, or from a fallback when the queue is empty, and is then kept
 * in a record the test can inspect. Message boxes go through pick, which fits the scripted answer
 * to the buttons offered, and boxes and previews also call an optional hook. Replies are used in
 * the order they were queued, so a test must queue them before the dialog opens.
 */
#include "ScriptedDialogs.h"

#include <QDebug>
#include <QWidget>

namespace
{

QString answerName(DialogService::Answer a)
{
    switch (a) {
    case DialogService::Answer::Ok:
        return QStringLiteral("Ok");
    case DialogService::Answer::Cancel:
        return QStringLiteral("Cancel");
    case DialogService::Answer::Yes:
        return QStringLiteral("Yes");
    case DialogService::Answer::No:
        return QStringLiteral("No");
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so
    // compilers that check switches can point out an enumerator added later.
    return {};
}

// The answer of the same sense among the buttons offered: Yes and Ok agree,
// No and Cancel refuse.
DialogService::Answer nearest(DialogService::Answer wanted, DialogService::Buttons buttons)
{
    using A = DialogService::Answer;
    const QList<A> offered = answersOf(buttons);
    if (offered.contains(wanted))
        return wanted;
    // Example: Ok wanted from a Yes/No box makes the candidates Yes, then Ok, and gives Yes;
    // Cancel wanted from the same box gives No.
    const bool agrees = wanted == A::Ok || wanted == A::Yes;
    const QList<A> candidates = agrees ? QList<A>{A::Yes, A::Ok} : QList<A>{A::No, A::Cancel};
    for (A c : candidates) {
        if (offered.contains(c))
            return c;
    }
    // No button of the same sense exists, as when No is wanted from a box with Ok alone; the first
    // button is given. The list of offered answers must not be empty.
    return offered.constFirst();
}

} // namespace

ScriptedDialogs::ScriptedDialogs(bool install) : m_installed(install)
{
    if (install)
        m_previous = DialogService::setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Restores the earlier service only while this double is still the current one, so a double
    // installed later is not displaced. A double made with install false leaves the current
    // service alone.
    if (m_installed && DialogService::instance() == this)
        DialogService::setInstance(m_previous);
}

DialogService::Answer ScriptedDialogs::pick(Buttons buttons, const QString &text)
{
    // The order is queued answer, then default answer, then the box's first button. A queued
    // answer is used up even when it does not fit the box.
    if (!m_answers.isEmpty()) {
        const Answer wanted = m_answers.dequeue();
        const Answer given = nearest(wanted, buttons);
        // Only a queued answer that had to be changed counts as a script fault; a default answer
        // is fitted to the buttons silently.
        if (given != wanted) {
            const QString fault =
                QStringLiteral("queued answer %1 is not offered by the box \"%2\"")
                    .arg(answerName(wanted), text);
            m_scriptErrors << fault;
            qWarning().noquote() << "ScriptedDialogs:" << fault;
        }
        return given;
    }
    if (m_defaultAnswer)
        return nearest(*m_defaultAnswer, buttons);
    return answersOf(buttons).constFirst();
}

DialogService::Answer ScriptedDialogs::message(const QString &text, const QString &caption,
                                               Icon icon, Buttons buttons, QWidget *)
{
    Message m;
    m.text = text;
    m.caption = caption;
    m.icon = icon;
    m.buttons = buttons;
    m.answer = pick(buttons, text);
    m_messages << m;
    // The answer is already chosen, so one queued inside the hook serves a later box. m is a local
    // copy, so the hook may open further boxes or call clear() without changing what is returned
    // here.
    if (m_onMessage)
        m_onMessage(m);
    return m.answer;
}

QString ScriptedDialogs::saveFileName(const SaveRequest &request)
{
    Save s;
    s.caption = request.caption;
    s.filter = request.filter;
    s.defaultName = request.defaultName;
    s.defaultSuffix = request.defaultSuffix;
    // A queued empty path still wins over the default path, so a test can script one cancelled
    // save while a default is set.
    const QString chosen = m_savePaths.isEmpty() ? m_defaultSavePath : m_savePaths.dequeue();
    // The real dialog appends the default extension to a bare name; so does the double.
    s.answer = withDefaultSuffix(chosen, request.defaultSuffix);
    m_saves << s;
    return s.answer;
}

QString ScriptedDialogs::openFileName(const OpenRequest &request)
{
    m_openFilters.append(request.filter);
    return m_openPaths.isEmpty() ? QString() : m_openPaths.dequeue();
}

std::optional<QString> ScriptedDialogs::askText(const QString &label, const QString &caption,
                                                QWidget *)
{
    // An empty queue and a queued nullopt both mean cancelled; a queued empty string is a real,
    // empty reply.
    const std::optional<QString> answer = m_texts.isEmpty() ? std::nullopt : m_texts.dequeue();
    m_textQuestions.append({label, caption, answer});
    return answer;
}

void ScriptedDialogs::showPreview(QWidget *preview)
{
    // QPointer does not own the widget and turns null once it is deleted, so the record never
    // keeps a preview alive.
    m_previews << QPointer<QWidget>(preview);
    if (m_onPreview)
        m_onPreview(preview);
}

void ScriptedDialogs::queueAnswer(Answer answer)
{
    m_answers.enqueue(answer);
}

void ScriptedDialogs::queueAnswers(std::initializer_list<Answer> answers)
{
    for (Answer a : answers)
        m_answers.enqueue(a);
}

void ScriptedDialogs::queueSavePath(const QString &path)
{
    m_savePaths.enqueue(path);
}

QStringList ScriptedDialogs::texts() const
{
    QStringList result;
    for (const Message &m : m_messages)
        result << m.text;
    return result;
}

ScriptedDialogs::Message ScriptedDialogs::lastMessage() const
{
    return m_messages.isEmpty() ? Message{} : m_messages.constLast();
}

void ScriptedDialogs::clear()
{
    // The default answer, the default save path, both hooks and the installation as current
    // service stay as they were.
    m_answers.clear();
    m_savePaths.clear();
    m_openPaths.clear();
    m_openFilters.clear();
    m_texts.clear();
    m_textQuestions.clear();
    m_messages.clear();
    m_saves.clear();
    m_previews.clear();
    m_scriptErrors.clear();
}
