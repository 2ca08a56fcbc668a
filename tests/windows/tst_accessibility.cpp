#include "frmhelp.h"
#include "frmtavrin.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "windowprobe.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace tavrin;
using namespace tavrin::probe;

namespace {

QAccessibleInterface *accessible(QWidget *widget)
{
    QAccessibleInterface *accessibleInterface = QAccessible::queryAccessibleInterface(widget);
    if (!accessibleInterface)
        qFatal("%s has no accessible accessibleInterface", qPrintable(widget->objectName()));
    return accessibleInterface;
}

QString accessibleName(QWidget *widget)
{
    return accessible(widget)->text(QAccessible::Name);
}

void activate(QWidget &window)
{
    showWindow(window);
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qFatal("the window never became active");
}

// Presses the key on whatever has the keyboard focus, as a user would.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        qFatal("nothing takes the keyboard");
    QTest::keyClick(target, key, modifiers);
}

void typeText(const QString &text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

QString focused()
{
    const QWidget *widget = QApplication::focusWidget();
    return widget ? widget->objectName() : QString();
}

// Tabs forward from the focus until the named control has it.
bool tabTo(const QString &name)
{
    for (int presses = 0; presses < 30; ++presses) {
        if (focused() == name)
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

} // namespace

class AccessibilityTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void names_data();
    void names();
    void everyControlIsNamed();
    void labelsNameTheirControls_data();
    void labelsNameTheirControls();
    void sourceCaptionIsRead();
    void tabWalk_data();
    void tabWalk();
    void optionsFromTheKeyboard_data();
    void optionsFromTheKeyboard();
    void splitFromTheKeyboard();
    void openButtonsFromTheKeyboard();
    void presetFromTheKeyboard();
    void helpFromTheKeyboard();
};

void AccessibilityTest::init()
{
    enterScratchFolder();
}

void AccessibilityTest::cleanup()
{
    closeWindowsAndLeave();
}

void AccessibilityTest::names_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");

    const auto row = [](const char *control, const char *name, QAccessible::Role role) {
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromLatin1(name) << role;
    };
    row("lab", "Select Source File", QAccessible::StaticText);
    row("txtSrc", "Source file", QAccessible::EditableText);
    row("CmdSrc", "Open source file", QAccessible::Button);
    row("Label2", "Select Destination File", QAccessible::StaticText);
    row("txtDest", "Destination file", QAccessible::EditableText);
    row("CmdBase", "Open destination file", QAccessible::Button);
    // The options have no caption: each is named after the label beside it.
    row("OptFile", "File Parts", QAccessible::RadioButton);
    row("Label1", "File Parts", QAccessible::StaticText);
    row("txtFileNo", "Number of parts", QAccessible::EditableText);
    row("Optbytes", "Bytes", QAccessible::RadioButton);
    row("Label3", "Bytes", QAccessible::StaticText);
    row("optkb", "Kilo Bytes", QAccessible::RadioButton);
    row("Label5", "Kilo Bytes", QAccessible::StaticText);
    row("optmb", "Mega Bytes", QAccessible::RadioButton);
    row("Label4", "Mega Bytes", QAccessible::StaticText);
    row("txtfilesize", "Part size in bytes", QAccessible::EditableText);
    row("txtkilobytes", "Part size in kilobytes", QAccessible::EditableText);
    row("txtmegabytes", "Part size in megabytes", QAccessible::EditableText);
    row("CmdStart", "Split", QAccessible::Button);
    row("CmdComb", "Join", QAccessible::Button);
    row("Pb", "Progress", QAccessible::ProgressBar);
    row("Image2", "Help", QAccessible::Graphic);
    row("cboPresets", "Fit parts to", QAccessible::ComboBox);
    row("chkRecovery", "Recovery files", QAccessible::CheckBox);
    row("spnRecovery", "Recovery data in percent", QAccessible::SpinBox);
}

void AccessibilityTest::names()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);

    frmtavrin window;
    showWindow(window);
    QWidget *widget = child(window, control);
    QCOMPARE(accessibleName(widget), name);
    QCOMPARE(accessible(widget)->role(), role);
}

// A control added later without a name shows up here.
void AccessibilityTest::everyControlIsNamed()
{
    frmtavrin window;
    showWindow(window);
    const QList<QWidget *> controls =
        window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), mainWindowControls.size());
    for (QWidget *control : controls)
        QVERIFY2(!accessibleName(control).isEmpty(), qPrintable(control->objectName()));
}

void AccessibilityTest::labelsNameTheirControls_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("control");

    QTest::newRow("source") << "lab"
                            << "txtSrc";
    QTest::newRow("destination") << "Label2"
                                 << "txtDest";
    QTest::newRow("File Parts") << "Label1"
                                << "OptFile";
    QTest::newRow("Bytes") << "Label3"
                           << "Optbytes";
    QTest::newRow("Kilo Bytes") << "Label5"
                                << "optkb";
    QTest::newRow("Mega Bytes") << "Label4"
                                << "optmb";
}

// Screen readers read a label together with the control it names.
void AccessibilityTest::labelsNameTheirControls()
{
    QFETCH(QString, label);
    QFETCH(QString, control);

    frmtavrin window;
    showWindow(window);
    const auto relations = accessible(child(window, control))->relations(QAccessible::Label);
    QCOMPARE(relations.size(), 1);
    QCOMPARE(relations.first().first->object(), child(window, label));
}

void AccessibilityTest::sourceCaptionIsRead()
{
    testfiles::write(path("movie.avi"), testfiles::pattern(345));
    frmtavrin window;
    showWindow(window);
    m_dialogs.setNextFileName(path("movie.avi"));
    QTest::mouseClick(child(window, "CmdSrc"), Qt::LeftButton);
    QCOMPARE(accessibleName(child(window, "lab")), QStringLiteral("Source File is : 345 Bytes"));
    QCOMPARE(accessibleName(child(window, "txtSrc")), QStringLiteral("Source file"));
}

void AccessibilityTest::tabWalk_data()
{
    QTest::addColumn<QString>("option"); // the size mode set first; empty: the start state
    QTest::addColumn<QStringList>("order");

    // Disabled boxes are passed over, and the four options are one stop: the arrow keys move
    // between them.
    QTest::newRow("start") << "" << QStringList{"txtSrc",       "CmdSrc",      "CmdBase",
                                                "txtDest",      "OptFile",     "CmdStart",
                                                "CmdComb",      "txtfilesize", "txtmegabytes",
                                                "txtkilobytes", "cboPresets",  "chkRecovery"};
    QTest::newRow("file parts") << "OptFile"
                                << QStringList{"txtSrc",     "CmdSrc",     "CmdBase", "txtDest",
                                               "OptFile",    "CmdStart",   "CmdComb", "txtFileNo",
                                               "cboPresets", "chkRecovery"};
    QTest::newRow("kilobytes") << "optkb"
                               << QStringList{"txtSrc",     "CmdSrc",     "CmdBase",      "txtDest",
                                              "CmdStart",   "CmdComb",    "txtkilobytes", "optkb",
                                              "cboPresets", "chkRecovery"};
}

void AccessibilityTest::tabWalk()
{
    QFETCH(QString, option);
    QFETCH(QStringList, order);

    frmtavrin window;
    activate(window);
    if (!option.isEmpty())
        QTest::mouseClick(child(window, option), Qt::LeftButton);
    child(window, "txtSrc")->setFocus(Qt::OtherFocusReason);

    QStringList forward{focused()};
    for (int k = 1; k < order.size(); ++k) {
        press(Qt::Key_Tab);
        forward.append(focused());
    }
    QCOMPARE(forward, order);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), order.first()); // round to the start

    QStringList backward{focused()};
    for (int k = 1; k < order.size(); ++k) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(focused());
    }
    std::rotate(backward.begin(), backward.end() - 1, backward.end());
    QCOMPARE(backward, order);
}

void AccessibilityTest::optionsFromTheKeyboard_data()
{
    QTest::addColumn<QList<int>>("keys"); // pressed on the options, from the first one
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("setOption");

    const int space = Qt::Key_Space;
    QTest::newRow("Space sets the option") << QList<int>{space} << "OptFile"
                                           << "OptFile";
    // From an option that is not set the arrows only move; Space then sets.
    QTest::newRow("down to Bytes") << QList<int>{Qt::Key_Down} << "Optbytes"
                                   << "optmb";
    QTest::newRow("down to Bytes, set") << QList<int>{Qt::Key_Down, space} << "Optbytes"
                                        << "Optbytes";
    // From the option that is set the arrows carry the setting along.
    QTest::newRow("set, then down and right")
        << QList<int>{space, Qt::Key_Down, Qt::Key_Right} << "optkb"
        << "optkb";
    QTest::newRow("over to Mega Bytes and back")
        << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left} << "optkb"
        << "optkb";
}

void AccessibilityTest::optionsFromTheKeyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, focus);
    QFETCH(QString, setOption);

    frmtavrin window;
    activate(window);
    QVERIFY(tabTo(QStringLiteral("OptFile")));
    for (const int key : keys)
        press(Qt::Key(key));

    QCOMPARE(focused(), focus);
    const std::pair<QString, QString> modes[] = {{"OptFile", "txtFileNo"},
                                                 {"Optbytes", "txtfilesize"},
                                                 {"optkb", "txtkilobytes"},
                                                 {"optmb", "txtmegabytes"}};
    for (const auto &[option, box] : modes) {
        QCOMPARE(child<QRadioButton>(window, option)->isChecked(), option == setOption);
        if (setOption != QLatin1String("optmb"))
            QCOMPARE(textOf(child(window, box)),
                     option == setOption ? QStringLiteral("0") : QString());
    }
}

// The whole of a split, without the mouse: type the names, choose the size mode with the
// keyboard, give the count and press Split.
void AccessibilityTest::splitFromTheKeyboard()
{
    testfiles::write(path("movie.avi"), testfiles::pattern(10));
    frmtavrin window;
    activate(window);
    QCOMPARE(focused(), QStringLiteral("txtSrc"));
    typeText(path("movie.avi"));
    QVERIFY(tabTo(QStringLiteral("txtDest")));
    typeText(path("parts.avi"));
    QVERIFY(tabTo(QStringLiteral("OptFile")));
    press(Qt::Key_Space);
    QVERIFY(child<QRadioButton>(window, "OptFile")->isChecked());
    QVERIFY(tabTo(QStringLiteral("txtFileNo")));
    press(Qt::Key_Backspace);
    typeText(QStringLiteral("2"));
    QVERIFY(tabTo(QStringLiteral("CmdStart")));
    press(Qt::Key_Space);

    QCOMPARE(m_dialogs.messageTexts(), QStringList{"File Split Complete"});
    QCOMPARE(testfiles::read(path("parts.000")), testfiles::pattern(10).left(5));
    QCOMPARE(testfiles::read(path("parts.001")), testfiles::pattern(10).mid(5));
}

void AccessibilityTest::openButtonsFromTheKeyboard()
{
    testfiles::write(path("movie.avi"), testfiles::pattern(345));
    frmtavrin window;
    activate(window);
    QVERIFY(tabTo(QStringLiteral("CmdSrc")));
    m_dialogs.setNextFileName(path("movie.avi"));
    press(Qt::Key_Space);
    QVERIFY(tabTo(QStringLiteral("CmdBase")));
    m_dialogs.setNextFileName(path("joined.avi"));
    press(Qt::Key_Space);

    QCOMPARE(m_dialogs.dialogsShown, (QStringList{"open", "save"}));
    QCOMPARE(textOf(child(window, "txtSrc")), QDir::toNativeSeparators(path("movie.avi")));
    QCOMPARE(textOf(child(window, "txtDest")), QDir::toNativeSeparators(path("joined.avi")));
    QCOMPARE(textOf(child(window, "lab")), QStringLiteral("Source File is : 345 Bytes"));
}

// Tab reaches the presets last; the arrow keys walk the list and each entry they reach sets its
// size, as a screen reader announces it.
void AccessibilityTest::presetFromTheKeyboard()
{
    frmtavrin window;
    activate(window);
    QVERIFY(tabTo(QStringLiteral("cboPresets")));
    QWidget *presets = child(window, "cboPresets");
    QVERIFY(accessible(presets)->text(QAccessible::Description).contains(QLatin1String("FAT32")));
    press(Qt::Key_Down);
    QCOMPARE(accessible(presets)->text(QAccessible::Value), QStringLiteral("FAT32 stick"));
    QVERIFY(child<QRadioButton>(window, "Optbytes")->isChecked());
    QCOMPARE(textOf(child(window, "txtfilesize")), QStringLiteral("4294967295"));
    press(Qt::Key_Down);
    QCOMPARE(accessible(presets)->text(QAccessible::Value), QStringLiteral("CD-R 650 MB"));
    QVERIFY(child<QRadioButton>(window, "optmb")->isChecked());
    QCOMPARE(textOf(child(window, "txtmegabytes")), QStringLiteral("648"));
    QCOMPARE(textOf(child(window, "txtfilesize")), QString());
    QCOMPARE(focused(), QStringLiteral("cboPresets"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("chkRecovery")); // the spin box beside it is off
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("txtSrc")); // round to the start
}

// The help icon has no place in the tab order: F1 opens the help, Tab reaches its mail link,
// Space follows it and Escape goes back to the main window as it was.
void AccessibilityTest::helpFromTheKeyboard()
{
    frmtavrin window;
    activate(window);
    child<QLineEdit>(window, "txtSrc")->setText(QStringLiteral("typed"));
    const QStringList before = stateOf(window);

    press(Qt::Key_F1);
    QVERIFY(!window.isVisible());
    frmhelp *help = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            help = qobject_cast<frmhelp *>(top);
    QVERIFY(help);
    activate(*help);
    QVERIFY(tabTo(QStringLiteral("Label5")));
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    QCOMPARE(m_dialogs.urls.size(), 2);
    QCOMPARE(m_dialogs.urls.first().scheme(), QStringLiteral("mailto"));
    QVERIFY(!accessibleName(child(*help, "Label5")).isEmpty());

    press(Qt::Key_Escape);
    QVERIFY(!help->isVisible());
    QVERIFY(window.isVisible());
    QCOMPARE(stateOf(window), before);
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
