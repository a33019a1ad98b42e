/*
 * Shows an introduction text in a child window of fixed size, with a block of details below it.
 * The constructor picks the given text or a greeting with the company name, builds both labels and
 * then sets the frame to the rectangle from placement(), which depends only on the main window's
 * size passed in.
 */
#include "TSysSynopsis.h"

#include "LoginInfo.h"
#include "SysAdminCommands.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace
{

constexpr int kWidth = 400;
constexpr int kHeight = 350;

QString defaultText()
{
    const QString company = CurrentUser::company();
    return QStringLiteral("欢迎使用") + company + QStringLiteral("配送系统！");
}

} // namespace

TSysSynopsis::TSysSynopsis(const QString &text, const QSize &mainSize, MainHost *host,
                           QWidget *parent)
    : TChildBasic1(host, parent)
{
    setObjectName(QStringLiteral("TSysSynopsis"));
    setWindowTitle(QStringLiteral("系统简介"));

    // Text of blanks only counts as empty and gives the greeting; other text is shown untrimmed.
    LaSynopsis = new QLabel(text.trimmed().isEmpty() ? defaultText() : text, panel());
    LaSynopsis->setObjectName(QStringLiteral("LaSynopsis"));
    LaSynopsis->setWordWrap(true);
    LaSynopsis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = LaSynopsis->font();
    font.setPointSize(16);
    font.setBold(true);
    LaSynopsis->setFont(font);
    QPalette pal = LaSynopsis->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    LaSynopsis->setPalette(pal);
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(16, 16, 16, 16);
    // The stretch gives spare height to the introduction, keeping the details at the bottom.
    layout->addWidget(LaSynopsis, 1);
    LaDetails = new QLabel(SysAdmin::synopsisDetails(), panel());
    LaDetails->setObjectName(QStringLiteral("LaDetails"));
    LaDetails->setWordWrap(true);
    LaDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(LaDetails);

    // The window replaces the base placing with its own.
    setFrameGeometry(placement(mainSize));
    frame()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

TSysSynopsis::~TSysSynopsis() = default;

// A main window of 1024 × 768 gives the position (312, 209); one only 301 wide gives x = -49.
QRect TSysSynopsis::placement(const QSize &mainSize)
{
    // Integer division truncates toward zero, also for a main window smaller
    // than the introduction.
    return QRect((mainSize.width() - kWidth) / 2, (mainSize.height() - kHeight) / 2, kWidth,
                 kHeight);
}
