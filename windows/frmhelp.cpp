#include "frmhelp.h"

#include "dialogservice.h"
#include "layout.h"
#include "tavrin_config.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QUrl>

namespace tavrin {

namespace {

const QString splittingText = QStringLiteral(
    "In order to split files, select the source file first. Next select the destination file ( "
    "this can have the same name as the source file or specify a different filename along with its "
    "path). Next select the splitting options and then click on the Split Button. ");

const QString joiningText = QStringLiteral(
    "In order to join files, select the source file first ( this is the file with the extentsion "
    ".$$$ ). Next select the destination file ( this file should essentially be the name of the "
    "file in which all splitted files are to be saved ). Next click on the Join Button.");

const QString contact = QStringLiteral(TAVRIN_CONTACT);

} // namespace

frmhelp::frmhelp()
    : PictureWindow(sizableWithMinimize(), QPalette::Window)
{
    setObjectName(QStringLiteral("frmhelp"));
    setWindowTitle(QStringLiteral("Tavrin Help"));
    setWindowIcon(helpIcon());
    resize(sizeFromTwips(5955, 3705));
    centreOnScreen(*this);

    const QFont heading = verdana(9.75, true);
    const QFont body = verdana(9, false);
    Label1 = placeLabel(this, "Label1", QStringLiteral("Splitting Files:"),
                        rectFromTwips(120, 0, 4455, 255), heading, Qt::AlignLeft);
    Label2 = placeLabel(this, "Label2", QString(), rectFromTwips(120, 480, 5775, 1095), body,
                        Qt::AlignLeft);
    Label3 = placeLabel(this, "Label3", QStringLiteral("Joining Files:"),
                        rectFromTwips(120, 1680, 4455, 255), heading, Qt::AlignLeft);
    Label4 = placeLabel(this, "Label4", QString(), rectFromTwips(120, 2160, 5775, 1095), body,
                        Qt::AlignLeft);

    const QRect creditBox = rectFromTwips(3960, 3360, 1935, 375);
    Label5 = placeControl<ClickableLabel>(this, "Label5", creditBox);
    Label5->setFont(verdana(9, true));
    Label5->setTextFormat(Qt::PlainText);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label5->setText(QStringLiteral("By : ") + QString::fromUtf8(TAVRIN_AUTHOR));
    // The author's name is chosen at build time; a long one grows the credit to the left, on one
    // line, instead of being cut off at the window's edge.
    const int textWidth = Label5->sizeHint().width();
    if (textWidth > creditBox.width())
        Label5->setGeometry(qMax(0, creditBox.right() + 1 - textWidth), creditBox.top(),
                            qMin(textWidth, creditBox.right() + 1), creditBox.height());
    Label5->setCursor(pointerFrom(
        pictureFor(*Label5, QSize(32, 32), {":/pictures/hand.png", ":/pictures/hand-64.png"}),
        QPoint(12, 1)));
    // The mail link is the window's one control; Tab reaches it, Space or Enter follows it.
    Label5->setFocusPolicy(Qt::StrongFocus);
    Label5->setAccessibleName(Label5->text());
    Label5->setAccessibleDescription(QStringLiteral("Writes a mail to ") + contact);
    connect(Label5, &ClickableLabel::clicked, this, &frmhelp::writeToAuthor);

    loadBackground(QStringLiteral("Y"));
    Label2->setText(splittingText);
    Label4->setText(joiningText);
}

void frmhelp::writeToAuthor()
{
    if (!DialogService::current().openUrl(QUrl(QStringLiteral("mailto:") + contact)))
        DialogService::current().showMessage(
            this,
            QStringLiteral("No mail program could be started. Write to %1 to reach the author.")
                .arg(contact),
            MessageIcon::Information);
}

void frmhelp::keyPressEvent(QKeyEvent *event)
{
    // The help is a look-up on the way back to the main window: Escape goes back.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    PictureWindow::keyPressEvent(event);
}

void frmhelp::closeEvent(QCloseEvent *event)
{
    // Shown before this window goes, so the program never runs without a visible window.
    emit unloaded();
    PictureWindow::closeEvent(event);
}

} // namespace tavrin
