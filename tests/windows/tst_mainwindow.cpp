#include "frmhelp.h"
#include "frmtavrin.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "windowprobe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tavrin;

using namespace tavrin::probe;

namespace {

QRect rectFromTwipsForTest(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The six controls the operations lock.
const QStringList lockedControls = {QStringLiteral("CmdSrc"),   QStringLiteral("txtSrc"),
                                    QStringLiteral("CmdBase"),  QStringLiteral("txtDest"),
                                    QStringLiteral("CmdStart"), QStringLiteral("CmdComb")};

void click(const QWidget &window, const char *name)
{
    QTest::mouseClick(child(window, QLatin1String(name)), Qt::LeftButton);
}

void type(const QWidget &window, const char *name, const QString &text)
{
    auto *box = child<QLineEdit>(window, QLatin1String(name));
    box->selectAll();
    QTest::keyClicks(box, text);
}

QByteArray partListOf(const QStringList &entries)
{
    QByteArray list;
    for (const QString &entry : entries)
        list += entry.toLocal8Bit() + "\r\n";
    return list;
}

} // namespace

class MainWindowTest : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState_data();
    void startState();
    void startWindow();
    void centredByItsFrame();
    void optionsOnWindowBackground();
    void tabOrder();
    void presetsInFreeSpace();
    void presets_data();
    void presets();
    void presetsFollowTheBoxes();
    void splitWithPreset();
    void sizeModeSwitch_data();
    void sizeModeSwitch();
    void labelsDoNotSetOptions();
    void openButtons_data();
    void openButtons();
    void splitOnWindow();
    void recoveryLine_data();
    void recoveryLine();
    void splitWithRecoveryFiles();
    void refusals_data();
    void refusals();
    void joinOnWindow_data();
    void joinOnWindow();
    void joinFailureReleasesLock();
    void helpHidesAndRestores();
    void closeDuringOperation_data();
    void closeDuringOperation();
    void closeRunsClosingEffect();

private:
    void splitTenBytes(frmtavrin &window);
};

void MainWindowTest::init()
{
    enterScratchFolder();
}

void MainWindowTest::cleanup()
{
    closeWindowsAndLeave();
}

void MainWindowTest::startState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("sizing"); // "fixed", "fits text" or "at least"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<qreal>("points"); // 0: the system's font
    QTest::addColumn<bool>("bold");

    const QString fixed = QStringLiteral("fixed");
    const QString fits = QStringLiteral("fits text");
    const QString atLeast = QStringLiteral("at least");
    const auto row = [](const char *name, QRect twips, const QString &sizing, const char *text,
                        const char *toolTip = "", bool enabled = true, bool visible = true,
                        qreal points = 0, bool bold = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << twips << sizing
                            << QString::fromLatin1(text) << QString::fromLatin1(toolTip) << enabled
                            << visible << points << bold;
    };
    row("lab", QRect(120, 120, 1785, 210), fits, "Select Source File", "", true, true, 9, true);
    row("txtSrc", QRect(120, 360, 3915, 315), fixed, "", "Select file to be split");
    row("CmdSrc", QRect(4140, 360, 1125, 315), fixed, "Open");
    row("Label2", QRect(120, 720, 2220, 210), fits, "Select Destination File", "", true, true, 9,
        true);
    row("txtDest", QRect(120, 960, 3915, 315), fixed, "",
        "Select or enter a filename for the destination file");
    row("CmdBase", QRect(4140, 960, 1125, 315), fixed, "Open");
    row("OptFile", QRect(120, 1440, 195, 285), atLeast, "");
    row("Label1", QRect(480, 1440, 975, 285), fixed, "File Parts", "", true, true, 8.25, true);
    row("txtFileNo", QRect(120, 1830, 1155, 285), fixed, "", "", false);
    row("Optbytes", QRect(120, 2280, 165, 285), atLeast, "");
    row("Label3", QRect(480, 2280, 855, 285), fixed, "Bytes", "", true, true, 8.25, true);
    row("optkb", QRect(1380, 2280, 165, 195), atLeast, "");
    row("Label5", QRect(1680, 2280, 975, 285), fixed, "Kilo Bytes", "", true, true, 8.25, true);
    row("optmb", QRect(2820, 2280, 165, 195), atLeast, "");
    row("Label4", QRect(3120, 2280, 1215, 285), fixed, "Mega Bytes", "", true, true, 8.25, true);
    row("txtfilesize", QRect(120, 2670, 1155, 285), fixed, "");
    row("txtkilobytes", QRect(1380, 2670, 1155, 285), fixed, "");
    row("txtmegabytes", QRect(2820, 2670, 1155, 285), fixed, "");
    row("CmdStart", QRect(180, 3150, 1065, 405), fixed, "Split");
    row("CmdComb", QRect(1320, 3150, 1065, 405), fixed, "Join");
    row("Pb", QRect(2880, 3120, 3045, 345), fixed, "", "", true, false);
    row("Image2", QRect(5880, 0, 390, 495), fixed, "");
    row("cboPresets", QRect(4140, 2640, 1785, 345), fixed, "",
        "Part sizes that fit a FAT32 stick, a disc or an e-mail");
    row("chkRecovery", QRect(2820, 1440, 1515, 285), fixed, "Recovery files",
        "Also write PAR2 files that rebuild lost or damaged parts", true, true, 8.25, true);
    row("spnRecovery", QRect(4380, 1440, 855, 285), fixed, "", "", false);
    row("labRecovery", QRect(2820, 1800, 3105, 285), fixed, "", "", true, true, 8.25, false);
}

void MainWindowTest::startState()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, sizing);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    QFETCH(qreal, points);
    QFETCH(bool, bold);

    frmtavrin window;
    showWindow(window);
    const QWidget *control = child(window, name);
    const QRect expected =
        rectFromTwipsForTest(twips.x(), twips.y(), twips.width(), twips.height());
    QCOMPARE(control->pos(), expected.topLeft());
    if (sizing == QLatin1String("fixed"))
        QCOMPARE(control->size(), expected.size());
    else if (sizing == QLatin1String("fits text"))
        QCOMPARE(control->size(), control->sizeHint());
    else
        QVERIFY(control->width() >= expected.width() && control->height() >= expected.height());
    if (name != QLatin1String("Pb") && name != QLatin1String("Image2"))
        QCOMPARE(textOf(control), text);
    QCOMPARE(control->toolTip(), toolTip);
    QCOMPARE(control->isEnabled(), enabled);
    QCOMPARE(control->isVisible(), visible);
    if (points > 0) {
        QCOMPARE(control->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(control->font().styleHint(), QFont::SansSerif);
        QCOMPARE(control->font().pointSizeF(), points);
        QCOMPARE(control->font().bold(), bold);
        QVERIFY(!control->autoFillBackground()); // transparent over the picture
    }
}

void MainWindowTest::centredByItsFrame()
{
    frmtavrin window;
    showWindow(window);
    QVERIFY(window.frameGeometry() != window.geometry()); // the window system framed it
    QVERIFY2(probe::isCentred(window), qPrintable(probe::describePlace(window)));

    // Shown again after the help, it stays where it was.
    window.move(window.pos() + QPoint(20, 30));
    const QPoint moved = window.pos();
    window.hide();
    showWindow(window);
    QCOMPARE(window.pos(), moved);
}

void MainWindowTest::optionsOnWindowBackground()
{
    frmtavrin window;
    showWindow(window);
    for (const char *name : {"OptFile", "Optbytes", "optkb", "optmb"}) {
        auto *option = child<QRadioButton>(window, QLatin1String(name));
        // The window-background colour, white here, not the grey of a button.
        const QColor background = option->palette().color(QPalette::Base);
        QVERIFY(background != option->palette().color(QPalette::Button));
        const QImage picture = option->grab().toImage();
        QCOMPARE(QColor(picture.pixel(0, picture.height() - 1)), background);
    }
}

void MainWindowTest::startWindow()
{
    frmtavrin window;
    showWindow(window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tavrin "));
    QCOMPARE(window.size(), QSize(419, 254));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.backgroundName(), QStringLiteral("Y"));
    QCOMPARE(window.background().size(), QSize(600, 400));

    QVERIFY(child<QRadioButton>(window, "optmb")->isChecked());
    for (const char *option : {"OptFile", "Optbytes", "optkb"})
        QVERIFY2(!child<QRadioButton>(window, QLatin1String(option))->isChecked(), option);
    for (const char *box : {"txtFileNo", "txtfilesize", "txtkilobytes", "txtmegabytes"})
        QVERIFY2(child<QLineEdit>(window, QLatin1String(box))->alignment() & Qt::AlignRight, box);
    const auto *bar = child<QProgressBar>(window, "Pb");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(window.focusWidget(), child(window, "txtSrc"));
    const QPixmap help = child<QLabel>(window, "Image2")->pixmap();
    QCOMPARE(help.deviceIndependentSize(), QSizeF(26, 33));
    QCOMPARE(help.devicePixelRatio(), window.devicePixelRatioF());
}

void MainWindowTest::tabOrder()
{
    frmtavrin window;
    const QStringList expected = {QStringLiteral("txtSrc"),       QStringLiteral("CmdSrc"),
                                  QStringLiteral("CmdBase"),      QStringLiteral("txtDest"),
                                  QStringLiteral("OptFile"),      QStringLiteral("CmdStart"),
                                  QStringLiteral("CmdComb"),      QStringLiteral("txtfilesize"),
                                  QStringLiteral("Optbytes"),     QStringLiteral("txtFileNo"),
                                  QStringLiteral("txtmegabytes"), QStringLiteral("txtkilobytes"),
                                  QStringLiteral("optkb"),        QStringLiteral("optmb"),
                                  QStringLiteral("cboPresets"),   QStringLiteral("chkRecovery"),
                                  QStringLiteral("spnRecovery")};
    QStringList order;
    const QWidget *first = child(window, "txtSrc");
    const QWidget *widget = first;
    do {
        // A spin box's line edit takes the focus for it, in its place.
        const bool proxy = qobject_cast<const QAbstractSpinBox *>(widget->parentWidget());
        if ((widget->focusPolicy() & Qt::TabFocus) && !proxy)
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != first && order.size() <= expected.size());
    QCOMPARE(order, expected);
}

// The presets took space where only the background showed: they cover no control, and the
// window keeps its size.
void MainWindowTest::presetsInFreeSpace()
{
    frmtavrin window;
    showWindow(window);
    const QRect presets = child(window, "cboPresets")->geometry();
    QVERIFY(window.rect().contains(presets));
    for (const QString &name : mainWindowControls) {
        if (name != QLatin1String("cboPresets"))
            QVERIFY2(!child(window, name)->geometry().intersects(presets), qPrintable(name));
    }
}

void MainWindowTest::presets_data()
{
    QTest::addColumn<int>("downs"); // presses of the Down key on the list, from no entry
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("setOption");
    QTest::addColumn<QString>("text");

    QTest::newRow("FAT32 stick") << 1 << "FAT32 stick"
                                 << "Optbytes"
                                 << "4294967295";
    QTest::newRow("CD-R 700 MB") << 3 << "CD-R 700 MB"
                                 << "optmb"
                                 << "700";
    QTest::newRow("BD-R 25 GB") << 6 << "BD-R 25 GB"
                                << "optmb"
                                << "23096";
    QTest::newRow("e-mail, 25 MB") << 8 << "E-mail, 25 MB"
                                   << "Optbytes"
                                   << "18221304";
    QTest::newRow("past the last entry") << 12 << "E-mail, 25 MB"
                                         << "Optbytes"
                                         << "18221304";
}

// Choosing an entry sets its option through the size-mode switch, so the other boxes are emptied
// and disabled as after a click, and writes the exact size into the option's box.
void MainWindowTest::presets()
{
    QFETCH(int, downs);
    QFETCH(QString, caption);
    QFETCH(QString, setOption);
    QFETCH(QString, text);

    frmtavrin window;
    showWindow(window);
    auto *presets = child<QComboBox>(window, "cboPresets");
    QCOMPARE(presets->currentIndex(), -1);
    QVERIFY(!presets->placeholderText().isEmpty());
    click(window, "OptFile");
    type(window, "txtFileNo", QStringLiteral("7"));
    presets->setFocus();
    for (int k = 0; k < downs; ++k)
        QTest::keyClick(presets, Qt::Key_Down);

    QCOMPARE(presets->currentText(), caption);
    const std::pair<QString, QString> modes[] = {{"OptFile", "txtFileNo"},
                                                 {"Optbytes", "txtfilesize"},
                                                 {"optkb", "txtkilobytes"},
                                                 {"optmb", "txtmegabytes"}};
    for (const auto &[option, box] : modes) {
        const bool own = option == setOption;
        QCOMPARE(child<QRadioButton>(window, option)->isChecked(), own);
        QCOMPARE(textOf(child(window, box)), own ? text : QString());
        QCOMPARE(child(window, box)->isEnabled(), own);
    }
    QVERIFY(m_dialogs.messages.isEmpty());
}

// The list never changes a box on its own: typing into a box or switching the option leaves the
// preset behind, and what the user typed stays.
void MainWindowTest::presetsFollowTheBoxes()
{
    frmtavrin window;
    showWindow(window);
    auto *presets = child<QComboBox>(window, "cboPresets");
    const QStringList start = stateOf(window);
    QVERIFY(!window.selectPreset(u"floppy"));
    QCOMPARE(stateOf(window), start);

    QVERIFY(window.selectPreset(u"fat32"));
    QCOMPARE(presets->currentText(), QStringLiteral("FAT32 stick"));
    type(window, "txtfilesize", QStringLiteral("1000"));
    QCOMPARE(presets->currentIndex(), -1);
    QCOMPARE(textOf(child(window, "txtfilesize")), QStringLiteral("1000"));

    QVERIFY(window.selectPreset(u"DVD"));
    QCOMPARE(presets->currentText(), QStringLiteral("DVD\u00b1R 4.7 GB"));
    QCOMPARE(textOf(child(window, "txtmegabytes")), QStringLiteral("4480"));
    QCOMPARE(textOf(child(window, "txtfilesize")), QString());
    click(window, "optkb");
    QCOMPARE(presets->currentIndex(), -1);
    QCOMPARE(textOf(child(window, "txtkilobytes")), QStringLiteral("0"));
    QCOMPARE(textOf(child(window, "txtmegabytes")), QString());
}

// The split that follows a preset cuts exactly its bytes: a source one byte longer gives a part
// of the preset's size and a part of one byte.
void MainWindowTest::splitWithPreset()
{
    const qint64 bytes = 7'259'748; // "E-mail, 10 MB"
    const QByteArray source = testfiles::pattern(bytes + 1);
    testfiles::write(path("mail.zip"), source);
    frmtavrin window;
    showWindow(window);
    m_dialogs.setNextFileName(path("mail.zip"));
    click(window, "CmdSrc");
    m_dialogs.setNextFileName(path("mail.zip"));
    click(window, "CmdBase");
    QVERIFY(window.selectPreset(u"mail10"));
    click(window, "CmdStart");

    QCOMPARE(m_dialogs.messageTexts(), QStringList{"File Split Complete"});
    QCOMPARE(testfiles::read(path("mail.000")), source.left(bytes));
    QCOMPARE(testfiles::read(path("mail.001")), source.mid(bytes));
    QVERIFY(!QFileInfo::exists(path("mail.002")));
}

void MainWindowTest::sizeModeSwitch_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("setOption");

    QTest::newRow("count") << QStringList{"OptFile"} << "OptFile";
    QTest::newRow("bytes") << QStringList{"Optbytes"} << "Optbytes";
    QTest::newRow("kilobytes") << QStringList{"optkb"} << "optkb";
    QTest::newRow("megabytes, already set") << QStringList{"optmb"} << "optmb";
    QTest::newRow("count, then kilobytes") << QStringList{"OptFile", "optkb"} << "optkb";
    QTest::newRow("bytes, then count") << QStringList{"Optbytes", "OptFile"} << "OptFile";
    QTest::newRow("count twice") << QStringList{"OptFile", "OptFile"} << "OptFile";
}

void MainWindowTest::sizeModeSwitch()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, setOption);

    frmtavrin window;
    showWindow(window);
    const std::pair<QString, QString> modes[] = {{"OptFile", "txtFileNo"},
                                                 {"Optbytes", "txtfilesize"},
                                                 {"optkb", "txtkilobytes"},
                                                 {"optmb", "txtmegabytes"}};
    // Whatever the user typed before is replaced.
    for (const auto &mode : modes)
        child<QLineEdit>(window, mode.second)->setText(QStringLiteral("12"));
    for (const QString &option : clicks)
        QTest::mouseClick(child(window, option), Qt::LeftButton);

    for (const auto &[option, box] : modes) {
        const bool own = option == setOption;
        QCOMPARE(child<QRadioButton>(window, option)->isChecked(), own);
        QCOMPARE(child<QLineEdit>(window, box)->text(), own ? QStringLiteral("0") : QString());
        QCOMPARE(child<QLineEdit>(window, box)->isEnabled(), own);
    }
}

void MainWindowTest::labelsDoNotSetOptions()
{
    frmtavrin window;
    showWindow(window);
    const QStringList before = stateOf(window);
    for (const char *label : {"Label1", "Label3", "Label5", "Label4"})
        click(window, label);
    QCOMPARE(stateOf(window), before);
}

void MainWindowTest::openButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer"); // inside the temporary folder; empty: cancelled
    QTest::addColumn<int>("length");     // of the file made there first; -1: none
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("boxText"); // inside the temporary folder; empty: as before
    QTest::addColumn<QString>("labText");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("currentFolder"); // inside the temporary folder

    QTest::newRow("source chosen") << "CmdSrc"
                                   << "in/movie.avi" << 345 << "txtSrc"
                                   << "in/movie.avi"
                                   << "Source File is : 345 Bytes"
                                   << "B"
                                   << "in";
    QTest::newRow("empty source chosen") << "CmdSrc"
                                         << "in/empty" << 0 << "txtSrc"
                                         << "in/empty"
                                         << "Source File is : 0 Bytes"
                                         << "B"
                                         << "in";
    QTest::newRow("source typed that is not there") << "CmdSrc"
                                                    << "in/typed.avi" << -1 << "txtSrc"
                                                    << "in/typed.avi"
                                                    << "Select Source File"
                                                    << "B"
                                                    << "in";
    QTest::newRow("source cancelled") << "CmdSrc"
                                      << "" << -1 << "txtSrc"
                                      << ""
                                      << "Select Source File"
                                      << "B"
                                      << "";
    QTest::newRow("destination chosen") << "CmdBase"
                                        << "out/movie.avi" << -1 << "txtDest"
                                        << "out/movie.avi"
                                        << "Select Source File"
                                        << "R"
                                        << "out";
    QTest::newRow("existing destination chosen") << "CmdBase"
                                                 << "out/movie.avi" << 10 << "txtDest"
                                                 << "out/movie.avi"
                                                 << "Select Source File"
                                                 << "R"
                                                 << "out";
    QTest::newRow("destination cancelled") << "CmdBase"
                                           << "" << -1 << "txtDest"
                                           << ""
                                           << "Select Source File"
                                           << "R"
                                           << "";
}

void MainWindowTest::openButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(int, length);
    QFETCH(QString, box);
    QFETCH(QString, boxText);
    QFETCH(QString, labText);
    QFETCH(QString, background);
    QFETCH(QString, currentFolder);

    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    if (length >= 0)
        testfiles::write(path(answer), testfiles::pattern(length));
    frmtavrin window;
    showWindow(window);
    child<QLineEdit>(window, "txtSrc")->setText(QStringLiteral("typed source"));
    child<QLineEdit>(window, "txtDest")->setText(QStringLiteral("typed destination"));
    const QString otherBox =
        box == QLatin1String("txtSrc") ? QStringLiteral("txtDest") : QStringLiteral("txtSrc");
    const QString otherText = textOf(child(window, otherBox));
    const QString boxBefore = textOf(child(window, box));
    if (!answer.isEmpty())
        m_dialogs.setNextFileName(path(answer));

    QTest::mouseClick(child(window, button), Qt::LeftButton);

    QCOMPARE(m_dialogs.dialogsShown,
             QStringList{button == QLatin1String("CmdSrc") ? QStringLiteral("open")
                                                           : QStringLiteral("save")});
    QCOMPARE(textOf(child(window, box)),
             boxText.isEmpty() ? boxBefore : QDir::toNativeSeparators(path(boxText)));
    QCOMPARE(textOf(child(window, otherBox)), otherText);
    const auto *lab = child<QLabel>(window, "lab");
    QCOMPARE(lab->text(), labText);
    QCOMPARE(lab->size(), lab->sizeHint());
    QCOMPARE(window.backgroundName(), background);
    QCOMPARE(QDir::currentPath(), QDir(path(currentFolder)).canonicalPath());
    QVERIFY(m_dialogs.messages.isEmpty());
}

// Chooses in/movie.avi (10 bytes) and out/movie.avi with the "Open" buttons and splits it into
// parts of 3 bytes.
void MainWindowTest::splitTenBytes(frmtavrin &window)
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("in")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("out")));
    testfiles::write(path("in/movie.avi"), testfiles::pattern(10));
    m_dialogs.setNextFileName(path("in/movie.avi"));
    click(window, "CmdSrc");
    m_dialogs.setNextFileName(path("out/movie.avi"));
    click(window, "CmdBase");
    click(window, "Optbytes");
    type(window, "txtfilesize", QStringLiteral("3"));
    click(window, "CmdStart");
}

void MainWindowTest::recoveryLine_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("line");
    QTest::newRow("10 parts, 20 %") << "OptFile"
                                    << "txtFileNo"
                                    << "10" << 20 << "Rebuilds up to 2 missing parts";
    QTest::newRow("at least one part") << "OptFile"
                                       << "txtFileNo"
                                       << "4" << 10 << "Rebuilds 1 missing or damaged part";
    QTest::newRow("parts by size") << "Optbytes"
                                   << "txtfilesize"
                                   << "100" << 50 << "Rebuilds up to 5 missing parts";
    QTest::newRow("no parts known") << "optmb"
                                    << "txtmegabytes"
                                    << "" << 10 << "Rebuilds lost parts, up to 10 % of the data";
}

// The line under the check box says what the recovery files buy for the split as it is set.
void MainWindowTest::recoveryLine()
{
    QFETCH(QString, option);
    QFETCH(QString, box);
    QFETCH(QString, number);
    QFETCH(int, percent);
    QFETCH(QString, line);
    testfiles::write(path("movie.avi"), testfiles::pattern(1000));
    frmtavrin window;
    showWindow(window);
    auto *check = child<QCheckBox>(window, "chkRecovery");
    auto *spin = child<QSpinBox>(window, "spnRecovery");
    QVERIFY(!check->isChecked());
    QCOMPARE(spin->value(), 10);
    QCOMPARE(textOf(child(window, "labRecovery")), QString());
    child<QLineEdit>(window, "txtSrc")->setText(path("movie.avi"));
    QTest::mouseClick(child(window, option), Qt::LeftButton);
    child<QLineEdit>(window, box)->setText(number);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QVERIFY(check->isChecked());
    QVERIFY(spin->isEnabled());
    spin->setValue(percent);
    QCOMPARE(textOf(child(window, "labRecovery")), line);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QVERIFY(!spin->isEnabled());
    QCOMPARE(textOf(child(window, "labRecovery")), QString());
}

void MainWindowTest::splitWithRecoveryFiles()
{
    frmtavrin window;
    showWindow(window);
    auto *check = child<QCheckBox>(window, "chkRecovery");
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    splitTenBytes(window);
    QCOMPARE(m_dialogs.messageTexts(), QStringList{"File Split Complete"});
    QVERIFY(QFileInfo::exists(path("out/movie.par2")));
    QVERIFY(!QDir(path("out")).entryList({"movie.vol*.par2"}, QDir::Files).isEmpty());
}

void MainWindowTest::splitOnWindow()
{
    frmtavrin window;
    showWindow(window);
    splitTenBytes(window);

    QCOMPARE(m_dialogs.messageTexts(), QStringList{"File Split Complete"});
    QCOMPARE(m_dialogs.messages.first().icon, MessageIcon::Information);
    const QByteArray source = testfiles::pattern(10);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(testfiles::read(path(QStringLiteral("out/movie.00%1").arg(k))),
                 source.mid(3 * k, 3));
    QCOMPARE(testfiles::read(path("out/movie.$$$")),
             partListOf({"movie.000", "movie.001", "movie.002", "movie.003"}));
    // The destination's "Open" button made its folder the current one: the script is beside
    // the parts.
    QVERIFY(QFileInfo::exists(path("out/Tavrin.bat")));
    QCOMPARE(textOf(child(window, "txtDest")), QDir::toNativeSeparators(path("out/movie")));
    QCOMPARE(textOf(child(window, "lab")), QStringLiteral("Source File is : 10 Bytes"));

    for (const QString &name : lockedControls)
        QVERIFY2(!child(window, name)->isEnabled(), qPrintable(name));
    for (const char *name : {"OptFile", "Optbytes", "optkb", "optmb", "txtfilesize", "Image2"})
        QVERIFY2(child(window, QLatin1String(name))->isEnabled(), name);
    QVERIFY(child(window, "Pb")->isVisible());
    QCOMPARE(child<QProgressBar>(window, "Pb")->value(), 100);
    // Recovery files only when the box asks for them.
    QVERIFY(QDir(path("out")).entryList({"*.par2"}, QDir::Files).isEmpty());
    QVERIFY(window.progress() == 100.0f);
    QCOMPARE(window.backgroundName(), QStringLiteral("G"));

    // The locked buttons no longer answer; the size mode still does.
    click(window, "CmdStart");
    click(window, "CmdComb");
    QCOMPARE(m_dialogs.messages.size(), 1);
    click(window, "optkb");
    QCOMPARE(textOf(child(window, "txtkilobytes")), QStringLiteral("0"));
    QVERIFY(child(window, "txtkilobytes")->isEnabled());
    QVERIFY(!child(window, "txtfilesize")->isEnabled());
}

void MainWindowTest::refusals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("source"); // "in.bin" exists in the temporary folder
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("typedBox");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<QString>("focus"); // empty: it stays on the button
    QTest::addColumn<QString>("background");

    const auto info = MessageIcon::Information;
    QTest::newRow("split without source") << "CmdStart"
                                          << ""
                                          << "out.avi"
                                          << ""
                                          << "Source file cannot be empty!" << info << "txtSrc"
                                          << "G";
    QTest::newRow("split of spaces") << "CmdStart"
                                     << "   "
                                     << "out.avi"
                                     << ""
                                     << "Source file cannot be empty!" << info << "txtSrc"
                                     << "G";
    QTest::newRow("split of a missing source")
        << "CmdStart"
        << "missing.bin"
        << "out.avi"
        << ""
        << "Source file not found at location!" << info << "txtSrc"
        << "G";
    QTest::newRow("split without destination")
        << "CmdStart"
        << "in.bin"
        << "  "
        << ""
        << "Destination file cannot be empty!" << info << "txtDest"
        << "G";
    // At start the megabytes option is set: kilobytes typed beside it are not read.
    QTest::newRow("split in the start state")
        << "CmdStart"
        << "in.bin"
        << "out.avi"
        << "txtkilobytes"
        << "File size should be greater than 0 Mega Byte!" << info << "txtmegabytes"
        << "G";
    QTest::newRow("join without source") << "CmdComb"
                                         << ""
                                         << "out.avi"
                                         << ""
                                         << "Source file cannot be empty!" << info << "txtSrc"
                                         << "Y";
    QTest::newRow("join without target") << "CmdComb"
                                         << "in.bin"
                                         << ""
                                         << ""
                                         << "Target file cannot be empty!" << info << "txtDest"
                                         << "Y";
    QTest::newRow("join without part list")
        << "CmdComb"
        << "plain"
        << "out.avi"
        << ""
        << "Split information missing! Cannot continue." << MessageIcon::Critical << ""
        << "Y";
}

void MainWindowTest::refusals()
{
    QFETCH(QString, button);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, typedBox);
    QFETCH(QString, message);
    QFETCH(MessageIcon, icon);
    QFETCH(QString, focus);
    QFETCH(QString, background);

    testfiles::write(path("in.bin"), testfiles::pattern(10));
    testfiles::write(path("plain"), testfiles::pattern(10));
    const auto before = testfiles::snapshot(m_dir->path());
    frmtavrin window;
    showWindow(window);
    const auto absolute = [this](const QString &name) {
        return name.trimmed().isEmpty() ? name : path(name);
    };
    child<QLineEdit>(window, "txtSrc")->setText(absolute(source));
    child<QLineEdit>(window, "txtDest")->setText(absolute(destination));
    if (!typedBox.isEmpty())
        type(window, qPrintable(typedBox), QStringLiteral("5"));
    const QStringList stateBefore = stateOf(window);

    QTest::mouseClick(child(window, button), Qt::LeftButton);

    QCOMPARE(m_dialogs.messageTexts(), QStringList{message});
    QCOMPARE(m_dialogs.messages.first().icon, icon);
    QCOMPARE(window.focusWidget(), child(window, focus.isEmpty() ? button : focus));
    // The bar shows and the picture changes; every control keeps its state.
    QVERIFY(child(window, "Pb")->isVisible());
    QCOMPARE(window.backgroundName(), background);
    QStringList expectedState = stateBefore;
    expectedState.replaceInStrings(QStringLiteral("Pb \"\" enabled hidden"),
                                   QStringLiteral("Pb \"\" enabled visible"));
    expectedState.replaceInStrings(QStringLiteral("background Y"),
                                   QStringLiteral("background ") + background);
    QCOMPARE(stateOf(window), expectedState);
    QCOMPARE(testfiles::snapshot(m_dir->path()), before);
}

void MainWindowTest::joinOnWindow_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("source");
    QTest::addColumn<float>("progress");

    QTest::newRow("three parts from the part list") << 3 << "set/movie.$$$" << 100.0f;
    QTest::newRow("three parts from a part") << 3 << "set/movie.001" << 100.0f;
    // Six steps of 100 / 6 stay below 100 in single precision.
    QTest::newRow("six parts") << 6 << "set/movie.$$$" << 99.99999237060547f;
}

void MainWindowTest::joinOnWindow()
{
    QFETCH(int, parts);
    QFETCH(QString, source);
    QFETCH(float, progress);

    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("set")));
    QStringList entries;
    QByteArray joined;
    for (int k = 0; k < parts; ++k) {
        const QByteArray bytes = testfiles::pattern(5 + k, k);
        entries.append(QStringLiteral("movie.00%1").arg(k));
        testfiles::write(path(QStringLiteral("set/movie.00%1").arg(k)), bytes);
        joined += bytes;
    }
    testfiles::write(path("set/movie.$$$"), partListOf(entries));

    frmtavrin window;
    showWindow(window);
    child<QLineEdit>(window, "txtSrc")->setText(path(source));
    child<QLineEdit>(window, "txtDest")->setText(path("joined.avi"));
    click(window, "CmdComb");

    QCOMPARE(m_dialogs.messageTexts(), QStringList{testfiles::uncertifiedJoin()});
    QCOMPARE(m_dialogs.messages.first().icon, MessageIcon::Information);
    QCOMPARE(testfiles::read(path("joined.avi")), joined);
    QCOMPARE(textOf(child(window, "txtSrc")), path("set/movie"));
    for (const QString &name : lockedControls)
        QVERIFY2(!child(window, name)->isEnabled(), qPrintable(name));
    QVERIFY(child(window, "Pb")->isVisible());
    QVERIFY2(window.progress() == progress,
             qPrintable(QString::number(window.progress(), 'g', 10)));
    QCOMPARE(child<QProgressBar>(window, "Pb")->value(), 100);
    QCOMPARE(window.backgroundName(), QStringLiteral("Y"));
}

void MainWindowTest::joinFailureReleasesLock()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("set")));
    testfiles::write(path("set/movie.000"), "abc");
    testfiles::write(path("set/movie.001"), "def");
    testfiles::write(path("set/movie.$$$"), partListOf({"movie.000", "movie.001"}));

    frmtavrin window;
    showWindow(window);
    m_dialogs.setNextFileName(path("set/movie.$$$"));
    click(window, "CmdSrc");
    child<QLineEdit>(window, "txtDest")->setText(path("no such folder/joined.avi"));
    click(window, "CmdComb");

    QCOMPARE(m_dialogs.messages.size(), 1);
    QCOMPARE(m_dialogs.messages.first().icon, MessageIcon::Critical);
    QVERIFY2(m_dialogs.messages.first().text.startsWith(QStringLiteral("Join failed: ")),
             qPrintable(m_dialogs.messages.first().text));
    for (const QString &name : lockedControls)
        QVERIFY2(child(window, name)->isEnabled(), qPrintable(name));
    QVERIFY(child(window, "Pb")->isVisible());

    // The source box holds the cut name now; choosing the list again and a real target joins.
    m_dialogs.clear();
    m_dialogs.setNextFileName(path("set/movie.$$$"));
    click(window, "CmdSrc");
    child<QLineEdit>(window, "txtDest")->setText(path("joined.avi"));
    click(window, "CmdComb");
    QCOMPARE(m_dialogs.messageTexts(), QStringList{testfiles::uncertifiedJoin()});
    QCOMPARE(testfiles::read(path("joined.avi")), QByteArray("abcdef"));
}

void MainWindowTest::helpHidesAndRestores()
{
    frmtavrin window;
    showWindow(window);
    splitTenBytes(window);
    window.move(window.pos() + QPoint(13, 7));
    const QPoint place = window.pos();
    const QStringList before = stateOf(window);

    click(window, "Image2");
    QVERIFY(!window.isVisible());
    frmhelp *help = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            help = qobject_cast<frmhelp *>(top);
    QVERIFY(help);

    help->close();
    QVERIFY(window.isVisible());
    QCOMPARE(window.pos(), place);
    QCOMPARE(stateOf(window), before);
    QVERIFY(window.progress() == 100.0f);
}

void MainWindowTest::closeDuringOperation_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("split") << "CmdStart";
    QTest::newRow("join") << "CmdComb";
}

// The close is asked for while the operation yields: the operation stops through its failure
// path, and only then does the window close.
void MainWindowTest::closeDuringOperation()
{
    QFETCH(QString, button);

    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("set")));
    frmtavrin window;
    showWindow(window);
    if (button == QLatin1String("CmdStart")) {
        testfiles::write(path("movie.avi"), testfiles::pattern(10));
        child<QLineEdit>(window, "txtSrc")->setText(path("movie.avi"));
        child<QLineEdit>(window, "txtDest")->setText(path("set/movie.avi"));
        click(window, "Optbytes");
        type(window, "txtfilesize", QStringLiteral("3"));
    } else {
        for (const char *part : {"set/movie.000", "set/movie.001", "set/movie.002"})
            testfiles::write(path(QLatin1String(part)), "part");
        testfiles::write(path("set/movie.$$$"),
                         partListOf({"movie.000", "movie.001", "movie.002"}));
        testfiles::write(path("set/joined.avi"), "earlier file");
        child<QLineEdit>(window, "txtSrc")->setText(path("set/movie.$$$"));
        child<QLineEdit>(window, "txtDest")->setText(path("set/joined.avi"));
    }
    const int screenWidth = window.screen()->geometry().width();

    // Both wait in the event queue: the click starts the operation, whose first yield then
    // delivers the close.
    QVERIFY(QMetaObject::invokeMethod(child(window, button), "click", Qt::QueuedConnection));
    QVERIFY(QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection));
    QTRY_VERIFY(!window.isVisible());

    QCOMPARE(m_dialogs.messages.size(), 1);
    QCOMPARE(m_dialogs.messages.first().icon, MessageIcon::Critical);
    QVERIFY(!window.operations().isRunning());
    QVERIFY(window.frameGeometry().width() >= screenWidth);
    if (button == QLatin1String("CmdStart")) {
        QVERIFY2(m_dialogs.messages.first().text.startsWith(QStringLiteral("Split failed: ")),
                 qPrintable(m_dialogs.messages.first().text));
        // The part list names exactly the parts that were written completely.
        QStringList written;
        for (int k = 0; k < 4; ++k)
            if (QFileInfo::exists(path(QStringLiteral("set/movie.00%1").arg(k))))
                written.append(QStringLiteral("movie.00%1").arg(k));
        QVERIFY(written.size() < 4);
        QCOMPARE(testfiles::read(path("set/movie.$$$")), partListOf(written));
    } else {
        QVERIFY2(m_dialogs.messages.first().text.startsWith(QStringLiteral("Join failed: ")),
                 qPrintable(m_dialogs.messages.first().text));
        QCOMPARE(testfiles::read(path("set/joined.avi")), QByteArray("earlier file"));
        QCOMPARE(QDir(path("set")).entryList(QDir::Files | QDir::Hidden).size(), 5);
    }
}

void MainWindowTest::closeRunsClosingEffect()
{
    frmtavrin window;
    showWindow(window);
    const QRect screen = window.screen()->geometry();
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    const QRect outer = window.frameGeometry();
    QVERIFY(outer.width() >= screen.width());
    QVERIFY(outer.height() < 254);
    const int frameWidth = outer.width() - window.width();
    QVERIFY(qAbs(outer.x() - (screen.x() + (screen.width() - outer.width()) / 2)) <= frameWidth);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
