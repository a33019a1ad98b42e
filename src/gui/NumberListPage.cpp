/*
 * Builds the page that batch windows share and checks its list before a batch runs. readNumbers()
 * leads from typed rows to usable numbers: it saves the open entry, runs its checks in order and
 * stops at the first that fails. Texts and switches come from the setup, copied at construction.
 */
#include "NumberListPage.h"

#include "DataSet.h"
#include "DialogService.h"
#include "Dispatch.h"
#include "FormBuilder.h"
#include "NumberList.h"
#include "ProjectGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

NumberListPage::NumberListPage(const NumberListSetup &setup, QWidget *parent)
    : QWidget(parent), m_setup(setup)
{
    m_list = new NumberList(this);
    if (!setup.removeQuestion.isEmpty())
        m_list->setRemoveQuestion(setup.removeQuestion);

    m_fields = new QWidget(this);
    auto *grid = new QGridLayout(m_fields);
    grid->setContentsMargins(0, 0, 0, 0);
    m_form = new FormBuilder(m_fields, grid);

    m_action = makeButton(this, setup.actionName, setup.actionCaption);
    m_clear = makeButton(this, QStringLiteral("bsSkinSpbtnClear"), QStringLiteral("清空"));
    m_exit = makeButton(this, QStringLiteral("bsSkinSpbtnExit"), QStringLiteral("退出"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    if (setup.fieldsFirst)
        layout->addWidget(m_fields);
    // The stretch of 1 gives the spare height to the list.
    layout->addWidget(m_list, 1);
    if (!setup.fieldsFirst)
        layout->addWidget(m_fields);
    layout->addLayout(buttonRow({m_action, m_clear, m_exit}));
}

NumberListPage::~NumberListPage()
{
    // Child widgets are deleted only after this body has run, so the fields the builder was given
    // still exist here.
    delete m_form;
}

void NumberListPage::info(const QString &text, const QString &caption)
{
    DialogService::instance()->information(
        text, caption.isEmpty() ? DialogService::applicationTitle() : caption, this);
}

bool NumberListPage::ask(const QString &question)
{
    // An answer other than Yes counts as No.
    return DialogService::instance()->message(question, DialogService::applicationTitle(),
                                              DialogService::Icon::Question,
                                              DialogService::Buttons::YesNo,
                                              this) == DialogService::Answer::Yes;
}

void NumberListPage::showLines(const QStringList &lines, const QString &caption)
{
    info(Dispatch::listText(lines), caption);
}

void NumberListPage::clear()
{
    // The list is emptied before cleared() goes out, so a handler already finds it empty.
    m_list->clear();
    emit cleared();
}

std::optional<QList<qint64>> NumberListPage::readNumbers()
{
    m_list->saveEntry();
    const auto refuse = [this](const QString &text) -> std::optional<QList<qint64>> {
        if (!text.isEmpty()) {
            info(text);
            m_list->grid()->setFocus();
        }
        return std::nullopt;
    };
    // A blank new entry was dropped by saveEntry(), so a list of nothing else gets emptyText;
    // noNumberText is for saved rows left blank.
    if (m_list->dataSet()->isEmpty())
        return refuse(m_setup.emptyText);
    QList<qint64> ids;
    QString bad;
    if (!m_list->numbers(ids, &bad))
        return refuse(QStringLiteral("编号“%1”不是有效的编号！").arg(bad));
    if (ids.isEmpty())
        return refuse(m_setup.noNumberText);
    // One match is enough: if one of three numbers has a consignment, all three are returned.
    if (m_setup.needsExisting && Dispatch::countExisting(ids) == 0) {
        info(QStringLiteral("没有找到匹配记录！"));
        clear();
        return std::nullopt;
    }
    return ids;
}
