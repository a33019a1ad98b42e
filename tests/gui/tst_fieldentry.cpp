/*
 * Tests how keys move the focus between entry fields and how the field with the focus is coloured,
 * by sending key events to windows that are really shown. Apart from movingStaysInsideItsWindow(),
 * the tests build a Form, which lays out named widgets and installs a FieldEntry on them, then
 * activate it and compare focusName() with an object name. Activation has to come before the keys,
 * since keyboard focus, and the colour that goes with it, needs an active window.
 */
#include "FieldEntry.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Lets the key be a column of the test table, which stores its values as QVariant.
Q_DECLARE_METATYPE(Qt::Key)

namespace
{

// A small entry form: EdtFirst, CbxList, EdtSecond (then a disabled and a
// hidden edit that do not take part), MemNote, EdtLast, and a label.
struct Form {
    // Held by value and parent of the widgets below, so those raw pointers stay valid for as long
    // as the form exists and need no delete.
    QWidget window;
    QLineEdit *first;
    QComboBox *combo;
    QLineEdit *second;
    QLineEdit *disabled;
    QLineEdit *hidden;
    QPlainTextEdit *memo;
    QLineEdit *last;
    FieldEntry *entry;

    explicit Form(FieldEntry::Options options = FieldEntry::NoOption)
    {
        auto *l = new QVBoxLayout(&window);
        // The order in which the fields are added, repeated in install() below, is the order the
        // movement tests expect. Changing it changes their results.
        first = add<QLineEdit>(l, "EdtFirst");
        l->addWidget(new QLabel(QStringLiteral("去向")));
        combo = add<QComboBox>(l, "CbxList");
        combo->addItems({QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("广州")});
        second = add<QLineEdit>(l, "EdtSecond");
        disabled = add<QLineEdit>(l, "EdtDisabled");
        disabled->setEnabled(false);
        hidden = add<QLineEdit>(l, "EdtHidden");
        hidden->setVisible(false);
        memo = add<QPlainTextEdit>(l, "MemNote");
        last = add<QLineEdit>(l, "EdtLast");
        entry = new FieldEntry(&window, options);
        // The disabled and the hidden edit are installed like the rest, so leaving them out has to
        // happen when a key moves the focus.
        entry->install({first, combo, second, disabled, hidden, memo, last});
    }

    // The widget is created without a parent; addWidget() hands it to the window that the layout
    // belongs to. The name is what field() and focusName() work with.
    template <class W> W *add(QVBoxLayout *l, const char *name)
    {
        auto *w = new W;
        w->setObjectName(QLatin1String(name));
        l->addWidget(w);
        return w;
    }

    // Returns false if the window does not become active in time. Callers wrap it in QVERIFY, as
    // the focus checks would mean nothing after that.
    bool showAndActivate()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    QWidget *field(const QString &name) { return window.findChild<QWidget *>(name); }
};

// Gives a readable placeholder when nothing has the focus, so that a failed comparison shows it
// and no null pointer is followed.
QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("<none>");
}

} // namespace

class TestFieldEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysMoveInTabOrder_data();
    void keysMoveInTabOrder();
    void comboArrowsChangeSelectionAndKeepFocus_data();
    void comboArrowsChangeSelectionAndKeepFocus();
    void boundCombos_data();
    void boundCombos();
    void movingStaysInsideItsWindow();
    void colouring();
    void readOnlyColourKept_data();
    void readOnlyColourKept();
    void enterActionInLastField();
    void colourOnlyFieldKeepsItsKeys();
    void colourHandedOnWithoutFocusOut();
};

void TestFieldEntry::keysMoveInTabOrder_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("Enter to next") << "EdtFirst" << Qt::Key_Return << "CbxList";
    QTest::newRow("keypad Enter") << "EdtFirst" << Qt::Key_Enter << "CbxList";
    QTest::newRow("Enter in a combo moves on") << "CbxList" << Qt::Key_Return << "EdtSecond";
    // EdtDisabled and EdtHidden lie between these two fields in the form, and the focus must pass
    // over both.
    QTest::newRow("Enter skips disabled and hidden") << "EdtSecond" << Qt::Key_Return << "MemNote";
    // A text box normally uses Down and Enter for its own lines. Under the standard handling it
    // gives them up and moves on.
    QTest::newRow("Down in a memo moves on") << "MemNote" << Qt::Key_Down << "EdtLast";
    QTest::newRow("Enter in a memo moves on") << "MemNote" << Qt::Key_Return << "EdtLast";
    QTest::newRow("Enter in the last field wraps to the first")
        << "EdtLast" << Qt::Key_Return << "EdtFirst";
    QTest::newRow("Down in the last field wraps") << "EdtLast" << Qt::Key_Down << "EdtFirst";
    QTest::newRow("Up in the first field wraps to the last")
        << "EdtFirst" << Qt::Key_Up << "EdtLast";
    QTest::newRow("Up back over disabled and hidden") << "MemNote" << Qt::Key_Up << "EdtSecond";
    QTest::newRow("Up from an edit into the combo") << "EdtSecond" << Qt::Key_Up << "CbxList";
    // The letter goes into the edit as text; only the movement keys may change the focus.
    QTest::newRow("other keys do nothing") << "EdtSecond" << Qt::Key_A << "EdtSecond";
}

void TestFieldEntry::keysMoveInTabOrder()
{
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(QString, to);
    Form f;
    QVERIFY(f.showAndActivate());
    f.field(from)->setFocus();
    // Checks the starting point, so that a field which did not take the focus is not mistaken for
    // a key that failed.
    QCOMPARE(focusName(), from);
    QTest::keyClick(QApplication::focusWidget(), key);
    QCOMPARE(focusName(), to);
}

void TestFieldEntry::comboArrowsChangeSelectionAndKeepFocus_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("drop-down list") << false;
    QTest::newRow("editable combo") << true;
}

void TestFieldEntry::comboArrowsChangeSelectionAndKeepFocus()
{
    QFETCH(bool, editable);
    Form f;
    // Making the combo editable creates its inner edit after install() has already run, so the key
    // handling must cope with a part that did not exist then.
    f.combo->setEditable(editable);
    QVERIFY(f.showAndActivate());
    // A fixed start on 北京: Down gives 上海, Down again 广州, and Up returns to 上海.
    f.combo->setCurrentIndex(0);
    f.combo->setFocus();
    QCOMPARE(FieldEntry::fieldColour(f.combo), FieldEntry::entryColour());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("CbxList"));
    QCOMPARE(f.combo->currentText(), QStringLiteral("上海"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(f.combo->currentText(), QStringLiteral("广州"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(focusName(), QStringLiteral("CbxList"));
    QCOMPARE(f.combo->currentText(), QStringLiteral("上海"));
    // Enter moves on and leaves the list as it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("EdtSecond"));
    // An editable QComboBox can add its text to the list on Enter. The count of three shows that
    // it did not.
    QCOMPARE(f.combo->count(), 3);
    QCOMPARE(f.combo->currentText(), QStringLiteral("上海"));
    QCOMPARE(FieldEntry::fieldColour(f.combo), FieldEntry::standardColour(f.combo));
}

void TestFieldEntry::boundCombos_data()
{
    // Chooses between the two option sets; the other columns are the focus and the list index
    // after one press of Down.
    QTest::addColumn<bool>("keepArrowsOption");
    QTest::addColumn<QString>("afterDown");
    QTest::addColumn<int>("indexAfterDown");
    QTest::newRow("ordinary window: a bound combo moves on") << false << "EdtSecond" << 0;
    QTest::newRow("window with bound combos: keeps the list") << true << "CbxList" << 1;
}

void TestFieldEntry::boundCombos()
{
    QFETCH(bool, keepArrowsOption);
    QFETCH(QString, afterDown);
    QFETCH(int, indexAfterDown);
    Form f(keepArrowsOption ? FieldEntry::BoundCombosKeepArrows : FieldEntry::NoOption);
    // This property marks the combo as bound. Without the option it costs the combo its arrow
    // keys, so Down moves to EdtSecond and the index stays 0.
    f.combo->setProperty("boundCombo", true);
    QVERIFY(f.showAndActivate());
    f.combo->setCurrentIndex(0);
    f.combo->setFocus();
    QTest::keyClick(f.combo, Qt::Key_Down);
    QCOMPARE(focusName(), afterDown);
    QCOMPARE(f.combo->currentIndex(), indexAfterDown);
    // A plain combo keeps its arrows under either option.
    QVERIFY(FieldEntry::keepsArrows(new QComboBox(&f.window), f.entry->options()));
}

void TestFieldEntry::movingStaysInsideItsWindow()
{
    // Two child windows share one top-level focus chain, as children of the
    // main window's area do; each wraps within itself.
    QWidget top;
    auto *layout = new QVBoxLayout(&top);
    QWidget *a = new QWidget;
    QWidget *b = new QWidget;
    layout->addWidget(a);
    layout->addWidget(b);
    // Created in the order a1, a2, b1, b2, which puts the fields of b directly behind those of a
    // in the shared chain.
    auto *a1 = new QLineEdit(a);
    auto *a2 = new QLineEdit(a);
    auto *b1 = new QLineEdit(b);
    auto *b2 = new QLineEdit(b);
    new QVBoxLayout(a);
    a->layout()->addWidget(a1);
    a->layout()->addWidget(a2);
    new QVBoxLayout(b);
    b->layout()->addWidget(b1);
    b->layout()->addWidget(b2);
    // One FieldEntry per child window; the widget given to it marks the limits within which the
    // focus may wrap.
    auto *ea = new FieldEntry(a);
    ea->install({a1, a2});
    auto *eb = new FieldEntry(b);
    eb->install({b1, b2});
    top.show();
    QApplication::setActiveWindow(&top);
    QVERIFY(QTest::qWaitForWindowActive(&top));
    a2->setFocus();
    // The next field in the shared chain would be b1, but the move has to wrap to a1.
    QTest::keyClick(a2, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), a1);
    b1->setFocus();
    // The same test backwards: Up from b1 must end in b2 and not in a2.
    QTest::keyClick(b1, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), b2);
}

void TestFieldEntry::colouring()
{
    QCOMPARE(FieldEntry::entryColour(), QColor(190, 225, 243));
    Form f;
    QVERIFY(f.showAndActivate());
    const QColor standard = FieldEntry::standardColour(f.first);
    // If the two colours were equal, the comparisons below would pass without proving anything.
    QVERIFY(standard != FieldEntry::entryColour());
    f.first->setFocus();
    QCOMPARE(FieldEntry::fieldColour(f.first), FieldEntry::entryColour());
    QCOMPARE(FieldEntry::fieldColour(f.second), standard);
    QTest::keyClick(f.first, Qt::Key_Return); // into the combo
    QCOMPARE(FieldEntry::fieldColour(f.first), standard);
    QCOMPARE(FieldEntry::fieldColour(f.combo), FieldEntry::entryColour());
    // A drop-down list without an edit part is drawn as a button: it shows the colour too.
    QCOMPARE(f.combo->palette().color(QPalette::Button), FieldEntry::entryColour());
    QTest::keyClick(f.combo, Qt::Key_Return);
    QCOMPARE(FieldEntry::fieldColour(f.combo), FieldEntry::standardColour(f.combo));
    // The button colour must be back at the application's value for combos, with nothing left of
    // the entry colour.
    QCOMPARE(f.combo->palette().color(QPalette::Button),
             QApplication::palette(f.combo).color(QPalette::Button));
    QCOMPARE(FieldEntry::fieldColour(f.second), FieldEntry::entryColour());
}

void TestFieldEntry::readOnlyColourKept_data()
{
    QTest::addColumn<bool>("keepOther");
    QTest::addColumn<bool>("paintedOnEnter");
    QTest::addColumn<bool>("ownColourAfterLeaving");
    // The field is painted like any other on entry, and its own colour is gone after it is left.
    QTest::newRow("ordinary window repaints it") << false << true << false;
    QTest::newRow("delivery desk keeps it") << true << false << true;
}

void TestFieldEntry::readOnlyColourKept()
{
    QFETCH(bool, keepOther);
    QFETCH(bool, paintedOnEnter);
    QFETCH(bool, ownColourAfterLeaving);
    Form f(keepOther ? FieldEntry::KeepOtherColours : FieldEntry::NoOption);
    const QColor readOnly(236, 233, 216);
    f.second->setReadOnly(true);
    // Set before the window is shown, so the field already has its own colour when the focus first
    // reaches it.
    FieldEntry::setFieldColour(f.second, readOnly);
    QVERIFY(f.showAndActivate());
    f.combo->setFocus();
    // Tab instead of Enter shows that the colouring follows the focus and not only the keys that
    // FieldEntry uses for moving.
    QTest::keyClick(f.combo, Qt::Key_Tab); // tabbing into the read-only field
    QCOMPARE(focusName(), QStringLiteral("EdtSecond"));
    QCOMPARE(FieldEntry::fieldColour(f.second) == FieldEntry::entryColour(), paintedOnEnter);
    QTest::keyClick(f.second, Qt::Key_Tab); // and out of it
    QCOMPARE(focusName(), QStringLiteral("MemNote"));
    QCOMPARE(FieldEntry::fieldColour(f.second) == readOnly, ownColourAfterLeaving);
    // Fields of the standard colour are painted and restored under both options.
    QCOMPARE(FieldEntry::fieldColour(f.memo), FieldEntry::entryColour());
    QTest::keyClick(f.memo, Qt::Key_Down);
    QCOMPARE(FieldEntry::fieldColour(f.memo), FieldEntry::standardColour(f.memo));
}

void TestFieldEntry::enterActionInLastField()
{
    Form f;
    int runs = 0;
    f.entry->setEnterAction(f.last, [&] { ++runs; });
    QVERIFY(f.showAndActivate());
    f.last->setFocus();
    QTest::keyClick(f.last, Qt::Key_Return);
    QCOMPARE(runs, 1);
    // Without the action, Enter would wrap to EdtFirst here. The action takes the place of the
    // move.
    QCOMPARE(focusName(), QStringLiteral("EdtLast"));
    QTest::keyClick(f.last, Qt::Key_Enter);
    QCOMPARE(runs, 2);
    // Up and Down still move.
    QTest::keyClick(f.last, Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("EdtFirst"));
    QTest::keyClick(f.first, Qt::Key_Up);
    QCOMPARE(focusName(), QStringLiteral("EdtLast"));
    // Going Down and back Up leaves the count at 2, so only the Enter keys run the action.
    QCOMPARE(runs, 2);
}

void TestFieldEntry::colourOnlyFieldKeepsItsKeys()
{
    Form f;
    // The constructor has already installed the memo with the standard handling. Installing it
    // again must replace that, so the colour stays while the keys go back to the memo.
    f.entry->install(f.memo, FieldEntry::Handling::ColourOnly);
    QVERIFY(f.showAndActivate());
    f.memo->setFocus();
    QCOMPARE(FieldEntry::fieldColour(f.memo), FieldEntry::entryColour());
    QTest::keyClicks(f.memo, QStringLiteral("ab"));
    QTest::keyClick(f.memo, Qt::Key_Return);
    QTest::keyClicks(f.memo, QStringLiteral("cd"));
    QCOMPARE(focusName(), QStringLiteral("MemNote"));
    // Return made a line break between "ab" and "cd" instead of moving to EdtLast.
    QCOMPARE(f.memo->toPlainText(), QStringLiteral("ab\ncd"));
}

void TestFieldEntry::colourHandedOnWithoutFocusOut()
{
    // Focus can leave a field without the field seeing it go (the window was
    // deactivated, then another of its fields was clicked). Another field
    // being entered takes the entry colour from it all the same.
    struct EatFocusOut : QObject {
        bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::FocusOut; }
    } eater;
    // Declared after eater, so the form and its fields are destroyed first and the filter outlives
    // the field it watches.
    Form f;
    QVERIFY(f.showAndActivate());
    f.first->setFocus();
    QCOMPARE(FieldEntry::fieldColour(f.first), FieldEntry::entryColour());
    // Installed only after the field has its entry colour. Qt calls the filter installed last
    // first, so eater swallows the FocusOut before earlier filters or the field itself see it.
    f.first->installEventFilter(&eater);
    f.second->setFocus(Qt::MouseFocusReason);
    QCOMPARE(FieldEntry::fieldColour(f.second), FieldEntry::entryColour());
    // With its FocusOut swallowed, first can only have lost the colour because second was entered.
    QCOMPARE(FieldEntry::fieldColour(f.first), FieldEntry::standardColour(f.first));
}

QTEST_MAIN(TestFieldEntry)
#include "tst_fieldentry.moc"
