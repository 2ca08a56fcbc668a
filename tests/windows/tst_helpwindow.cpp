#include "frmhelp.h"
#include "scripteddialogs.h"
#include "tavrin_config.h"
#include "windowprobe.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace tavrin;

namespace {

const QLabel *label(const QWidget &window, const char *name)
{
    auto *control = window.findChild<QLabel *>(QLatin1String(name));
    if (!control)
        qFatal("the window has no label %s", name);
    return control;
}

} // namespace

class HelpWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void window();
    void labels_data();
    void labels();
    void creditPointer();
    void mailLink_data();
    void mailLink();

private:
    ScriptedDialogs m_dialogs;
};

void HelpWindowTest::cleanup()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        top->close();
    m_dialogs.clear();
}

void HelpWindowTest::window()
{
    frmhelp help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QCOMPARE(help.windowTitle(), QStringLiteral("Tavrin Help"));
    QCOMPARE(help.size(), QSize(397, 247));
    QVERIFY(help.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(help.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!help.windowIcon().isNull());
    QCOMPARE(help.backgroundName(), QStringLiteral("Y"));

    // In the middle of the screen by its outer frame.
    QVERIFY2(probe::isCentred(help), qPrintable(probe::describePlace(help)));
}

void HelpWindowTest::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");

    QTest::newRow("Label1") << "Label1"
                            << "Splitting Files:" << QRect(8, 0, 297, 17) << 9.75 << true;
    QTest::newRow("Label2")
        << "Label2"
        << "In order to split files, select the source file first. Next select the destination "
           "file ( this can have the same name as the source file or specify a different filename "
           "along with its path). Next select the splitting options and then click on the Split "
           "Button. "
        << QRect(8, 32, 385, 73) << 9.0 << false;
    QTest::newRow("Label3") << "Label3"
                            << "Joining Files:" << QRect(8, 112, 297, 17) << 9.75 << true;
    QTest::newRow("Label4")
        << "Label4"
        << "In order to join files, select the source file first ( this is the file with the "
           "extentsion .$$$ ). Next select the destination file ( this file should essentially be "
           "the name of the file in which all splitted files are to be saved ). Next click on the "
           "Join Button."
        << QRect(8, 144, 385, 73) << 9.0 << false;
}

void HelpWindowTest::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(qreal, points);
    QFETCH(bool, bold);

    frmhelp help;
    const QLabel *control = label(help, qPrintable(name));
    QCOMPARE(control->text(), text);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->wordWrap());
    QCOMPARE(control->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(control->font().pointSizeF(), points);
    QCOMPARE(control->font().bold(), bold);
    QVERIFY(!control->autoFillBackground());
}

void HelpWindowTest::creditPointer()
{
    frmhelp help;
    const QLabel *credit = label(help, "Label5");
    QCOMPARE(credit->text(), QStringLiteral("By : ") + QString::fromUtf8(TAVRIN_AUTHOR));
    QCOMPARE(credit->font().pointSizeF(), 9.0);
    QVERIFY(credit->font().bold());
    // Its box ends where it was drawn, and its text is never cut off.
    QCOMPARE(credit->geometry().top(), 224);
    QCOMPARE(credit->geometry().right(), 264 + 129 - 1);
    QVERIFY(credit->width() >= qMin(credit->sizeHint().width(), credit->geometry().right() + 1));
    const QCursor cursor = credit->cursor();
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
    QCOMPARE(cursor.pixmap().deviceIndependentSize(), QSizeF(32, 32));
}

void HelpWindowTest::mailLink_data()
{
    QTest::addColumn<bool>("handlerTakesIt");
    QTest::newRow("mail program opens") << true;
    QTest::newRow("no mail program") << false;
}

void HelpWindowTest::mailLink()
{
    QFETCH(bool, handlerTakesIt);

    m_dialogs.urlsOpen = handlerTakesIt;
    frmhelp help;
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTest::mouseClick(const_cast<QLabel *>(label(help, "Label5")), Qt::LeftButton);

    QCOMPARE(m_dialogs.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:" TAVRIN_CONTACT))});
    QVERIFY(help.isVisible());
    if (handlerTakesIt) {
        QVERIFY(m_dialogs.messages.isEmpty());
    } else {
        QCOMPARE(m_dialogs.messages.size(), 1);
        QVERIFY(m_dialogs.messages.first().text.contains(QStringLiteral(TAVRIN_CONTACT)));
    }
}

QTEST_MAIN(HelpWindowTest)
#include "tst_helpwindow.moc"
