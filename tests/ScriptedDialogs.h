#pragma once

#include "DialogService.h"

#include <QList>
#include <QPointer>
#include <QQueue>

#include <functional>
#include <optional>

/**
 * The test double of the dialog service. It shows nothing: it records every
 * message box, save dialog and preview, and answers from queues the test
 * fills beforehand. While it lives it is the current dialog service; its
 * destructor puts the previous one back.
 */
class ScriptedDialogs : public DialogService
{
public:
    /** One message box as a window asked for it, with the answer it got. */
    struct Message {
        QString text;
        QString caption;
        Icon icon = Icon::Information;
        Buttons buttons = Buttons::Ok;
        Answer answer = Answer::Ok;
    };

    /** One text question as a window asked it, with the text it got (nothing: cancelled). */
    struct TextQuestion {
        QString label;
        QString caption;
        std::optional<QString> answer;
    };

    /** One save dialog as a window asked for it, with the path it got. */
    struct Save {
        QString caption;
        QString filter;
        QString defaultName;
        QString defaultSuffix;
        QString answer;
    };

    /** Installs itself as the current instance when \a install is true. */
    explicit ScriptedDialogs(bool install = true);
    ~ScriptedDialogs() override;

    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    Answer message(const QString &text, const QString &caption, Icon icon, Buttons buttons,
                   QWidget *parent = nullptr) override;
    QString saveFileName(const SaveRequest &request) override;
    QString openFileName(const OpenRequest &request) override;
    void showPreview(QWidget *preview) override;
    std::optional<QString> askText(const QString &label, const QString &caption,
                                   QWidget *parent = nullptr) override;

    /** Queues the answer of the next message box. */
    void queueAnswer(Answer answer);
    /** Queues answers for the next boxes, in order. */
    void queueAnswers(std::initializer_list<Answer> answers);
    /** Returns how many queued answers have not been used yet. */
    int pendingAnswers() const { return m_answers.size(); }
    /**
     * Sets the answer given when the queue is empty. Unset (the default), a
     * box gets its first button: Ok or Yes.
     */
    void setDefaultAnswer(std::optional<Answer> answer) { m_defaultAnswer = answer; }

    /** Queues the path the next save dialog returns (empty: the user cancels). */
    void queueSavePath(const QString &path);
    /** Queues the text the next text question gets (nothing: the user cancels, as when the queue is
     * empty). */
    void queueText(const std::optional<QString> &text) { m_texts.enqueue(text); }
    /** Returns every text question asked so far. */
    const QList<TextQuestion> &textQuestions() const { return m_textQuestions; }

    /** Queues the path the next open dialog returns (empty: the user cancels, as when none is queued). */
    void queueOpenPath(const QString &path) { m_openPaths.enqueue(path); }
    /** Returns the filters of every open dialog asked for so far. */
    const QStringList &openFilters() const { return m_openFilters; }

    /** Sets the path a save dialog returns when its queue is empty (initially empty). */
    void setDefaultSavePath(const QString &path) { m_defaultSavePath = path; }

    /**
     * Sets a function called while a box is "open", after it is recorded and
     * before its answer returns; a test uses it to act while a modal box waits.
     */
    void setOnMessage(std::function<void(const Message &)> hook) { m_onMessage = std::move(hook); }
    /** Sets a function called with each preview while it is "shown". */
    void setOnPreview(std::function<void(QWidget *)> hook) { m_onPreview = std::move(hook); }

    /** Returns every box shown so far, oldest first. */
    const QList<Message> &messages() const { return m_messages; }
    /** Returns the texts of every box shown so far. */
    QStringList texts() const;
    /** Returns the last box; a default record when none was shown. */
    Message lastMessage() const;
    /** Returns every save dialog asked for so far. */
    const QList<Save> &saves() const { return m_saves; }
    /** Returns the previews shown so far (null where the widget is gone). */
    const QList<QPointer<QWidget>> &previews() const { return m_previews; }
    /**
     * Returns the script faults seen: a queued answer the box could not give
     * (it was mapped to the nearest one the box offers).
     */
    const QStringList &scriptErrors() const { return m_scriptErrors; }
    /** Forgets the records, the queues and the script faults. */
    void clear();

private:
    Answer pick(Buttons buttons, const QString &text);

    bool m_installed = false;
    DialogService *m_previous = nullptr;
    QQueue<Answer> m_answers;
    std::optional<Answer> m_defaultAnswer;
    QQueue<QString> m_savePaths;
    QQueue<QString> m_openPaths;
    QStringList m_openFilters;
    QQueue<std::optional<QString>> m_texts;
    QList<TextQuestion> m_textQuestions;
    QString m_defaultSavePath;
    std::function<void(const Message &)> m_onMessage;
    std::function<void(QWidget *)> m_onPreview;
    QList<Message> m_messages;
    QList<Save> m_saves;
    QList<QPointer<QWidget>> m_previews;
    QStringList m_scriptErrors;
};
