#include "frmtavrin.h"

#include "dialogservice.h"
#include "fileservices.h"
#include "frmhelp.h"
#include "layout.h"
#include "module1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace tavrin {

namespace {

const QString sourceCaption = QStringLiteral("Select Source File");

QLineEdit *placeNumberBox(QWidget *window, const char *name, const QRect &geometry)
{
    auto *box = placeControl<QLineEdit>(window, name, geometry);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// The options carry no caption of their own; the label beside each names it. An option is never
// narrower or lower than the style's indicator, which would otherwise be cut off.
QRadioButton *placeOption(QWidget *window, const char *name, const QRect &geometry)
{
    auto *option = placeControl<QRadioButton>(window, name, geometry);
    const QStyle *style = option->style();
    option->resize(geometry.size().expandedTo(
        QSize(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option),
              style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, option))));
    QPalette colours = option->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Base));
    option->setPalette(colours);
    option->setAutoFillBackground(true);
    return option;
}

// Makes the folder of a file chosen in a dialog the current directory, as the system dialogs of
// other platforms do, so the rejoin script lands beside the parts.
void enterFolderOf(const QString &fileName)
{
    QDir::setCurrent(QFileInfo(fileName).absolutePath());
}

} // namespace

frmtavrin::frmtavrin()
    : PictureWindow(sizableWithMinimize(), QPalette::Light)
    , m_operations(*this)
{
    setObjectName(QStringLiteral("frmtavrin"));
    setWindowTitle(QStringLiteral("Tavrin "));
    setWindowIcon(programIcon());
    resize(sizeFromTwips(6285, 3810));
    centreOnScreen(*this);
    createControls();
    arrangeTabOrder();
    txtSrc->setFocus();

    Module1::extractPictures();
    setBackground(QStringLiteral("Y"));
}

void frmtavrin::createControls()
{
    const QFont heading = verdana(9, true);
    const QFont optionName = verdana(8.25, true);
    const Qt::Alignment left = Qt::AlignLeft;

    lab = placeLabel(this, "lab", sourceCaption, rectFromTwips(120, 120, 1785, 210), heading, left,
                     LabelSize::FitsText);
    txtSrc = placeControl<QLineEdit>(this, "txtSrc", rectFromTwips(120, 360, 3915, 315));
    txtSrc->setToolTip(QStringLiteral("Select file to be split"));
    CmdSrc = placeControl<QPushButton>(this, "CmdSrc", rectFromTwips(4140, 360, 1125, 315));
    CmdSrc->setText(QStringLiteral("Open"));

    Label2 = placeLabel(this, "Label2", QStringLiteral("Select Destination File"),
                        rectFromTwips(120, 720, 2220, 210), heading, left, LabelSize::FitsText);
    txtDest = placeControl<QLineEdit>(this, "txtDest", rectFromTwips(120, 960, 3915, 315));
    txtDest->setToolTip(QStringLiteral("Select or enter a filename for the destination file"));
    CmdBase = placeControl<QPushButton>(this, "CmdBase", rectFromTwips(4140, 960, 1125, 315));
    CmdBase->setText(QStringLiteral("Open"));

    OptFile = placeOption(this, "OptFile", rectFromTwips(120, 1440, 195, 285));
    Label1 = placeLabel(this, "Label1", QStringLiteral("File Parts"),
                        rectFromTwips(480, 1440, 975, 285), optionName, left);
    txtFileNo = placeNumberBox(this, "txtFileNo", rectFromTwips(120, 1830, 1155, 285));
    txtFileNo->setEnabled(false);

    Optbytes = placeOption(this, "Optbytes", rectFromTwips(120, 2280, 165, 285));
    Label3 = placeLabel(this, "Label3", QStringLiteral("Bytes"), rectFromTwips(480, 2280, 855, 285),
                        optionName, left);
    optkb = placeOption(this, "optkb", rectFromTwips(1380, 2280, 165, 195));
    Label5 = placeLabel(this, "Label5", QStringLiteral("Kilo Bytes"),
                        rectFromTwips(1680, 2280, 975, 285), optionName, left);
    optmb = placeOption(this, "optmb", rectFromTwips(2820, 2280, 165, 195));
    optmb->setChecked(true);
    Label4 = placeLabel(this, "Label4", QStringLiteral("Mega Bytes"),
                        rectFromTwips(3120, 2280, 1215, 285), optionName, left);

    txtfilesize = placeNumberBox(this, "txtfilesize", rectFromTwips(120, 2670, 1155, 285));
    txtkilobytes = placeNumberBox(this, "txtkilobytes", rectFromTwips(1380, 2670, 1155, 285));
    txtmegabytes = placeNumberBox(this, "txtmegabytes", rectFromTwips(2820, 2670, 1155, 285));

    CmdStart = placeControl<QPushButton>(this, "CmdStart", rectFromTwips(180, 3150, 1065, 405));
    CmdStart->setText(QStringLiteral("Split"));
    CmdComb = placeControl<QPushButton>(this, "CmdComb", rectFromTwips(1320, 3150, 1065, 405));
    CmdComb->setText(QStringLiteral("Join"));

    Pb = placeControl<QProgressBar>(this, "Pb", rectFromTwips(2880, 3120, 3045, 345));
    Pb->setRange(0, 100);
    Pb->setValue(0);
    Pb->setTextVisible(false);
    Pb->hide();

    Image2 = placeControl<ClickableLabel>(this, "Image2", rectFromTwips(5880, 0, 390, 495));
    Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/help.gif")));
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (QRadioButton *option : {OptFile, Optbytes, optkb, optmb})
        connect(option, &QRadioButton::clicked, this, [this, option] { switchSizeMode(option); });
    connect(CmdSrc, &QPushButton::clicked, this, &frmtavrin::chooseSource);
    connect(CmdBase, &QPushButton::clicked, this, &frmtavrin::chooseDestination);
    connect(CmdStart, &QPushButton::clicked, this, &frmtavrin::runSplit);
    connect(CmdComb, &QPushButton::clicked, this, &frmtavrin::runJoin);
    connect(Image2, &ClickableLabel::clicked, this, &frmtavrin::showHelp);
}

void frmtavrin::arrangeTabOrder()
{
    // Labels and the bar hold places in the order but never take the focus.
    QWidget *const order[] = {txtSrc,       CmdSrc,       CmdBase,     txtDest,  OptFile,
                              CmdStart,     CmdComb,      txtfilesize, Optbytes, txtFileNo,
                              txtmegabytes, txtkilobytes, optkb,       optmb};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

QWidget *frmtavrin::widgetFor(Control control) const
{
    switch (control) {
    case Control::txtSrc:
        return txtSrc;
    case Control::txtDest:
        return txtDest;
    case Control::txtFileNo:
        return txtFileNo;
    case Control::txtfilesize:
        return txtfilesize;
    case Control::txtkilobytes:
        return txtkilobytes;
    case Control::txtmegabytes:
        return txtmegabytes;
    case Control::OptFile:
        return OptFile;
    case Control::Optbytes:
        return Optbytes;
    case Control::optkb:
        return optkb;
    case Control::optmb:
        return optmb;
    case Control::CmdSrc:
        return CmdSrc;
    case Control::CmdBase:
        return CmdBase;
    case Control::CmdStart:
        return CmdStart;
    case Control::CmdComb:
        return CmdComb;
    }
    return nullptr;
}

QString frmtavrin::text(Control box) const
{
    const auto *edit = qobject_cast<const QLineEdit *>(widgetFor(box));
    return edit ? edit->text() : QString();
}

void frmtavrin::setText(Control box, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widgetFor(box)))
        edit->setText(text);
}

bool frmtavrin::isOptionSet(Control option) const
{
    const auto *button = qobject_cast<const QRadioButton *>(widgetFor(option));
    return button && button->isChecked();
}

void frmtavrin::setControlEnabled(Control control, bool enabled)
{
    if (QWidget *widget = widgetFor(control))
        widget->setEnabled(enabled);
}

void frmtavrin::setFocusTo(Control box)
{
    if (QWidget *widget = widgetFor(box))
        widget->setFocus(Qt::OtherFocusReason);
}

void frmtavrin::showMessage(const QString &text, MessageIcon icon)
{
    DialogService::current().showMessage(this, text, icon);
}

void frmtavrin::showProgress()
{
    Pb->show();
}

void frmtavrin::setProgress(float value)
{
    m_progress = value;
    Pb->setValue(qRound(value));
}

void frmtavrin::setBackground(const QString &name)
{
    loadBackground(name);
}

void frmtavrin::yield()
{
    QCoreApplication::processEvents();
}

void frmtavrin::keepResponsive()
{
    QCoreApplication::processEvents();
}

void frmtavrin::switchSizeMode(QRadioButton *option)
{
    if (!option->isChecked())
        return;
    const std::pair<QRadioButton *, QLineEdit *> modes[] = {{OptFile, txtFileNo},
                                                            {Optbytes, txtfilesize},
                                                            {optkb, txtkilobytes},
                                                            {optmb, txtmegabytes}};
    for (const auto &[mode, box] : modes) {
        if (mode == option) {
            box->setText(QStringLiteral("0"));
            box->setEnabled(true);
        } else {
            mode->setChecked(false);
            box->clear();
            box->setEnabled(false);
        }
    }
}

void frmtavrin::chooseSource()
{
    setBackground(QStringLiteral("B"));
    const QString name = DialogService::current().openFileName(this);
    if (name.isEmpty())
        return;
    enterFolderOf(name);
    txtSrc->setText(QDir::toNativeSeparators(name));
    try {
        lab->setText(QStringLiteral("Source File is : ") + QString::number(fileLength(name)) +
                     QStringLiteral(" Bytes"));
    } catch (const FileError &) {
        // A typed name of a file that is not there has no length; the split will say so.
        lab->setText(sourceCaption);
    }
    lab->adjustSize();
}

void frmtavrin::chooseDestination()
{
    setBackground(QStringLiteral("R"));
    const QString name = DialogService::current().saveFileName(this);
    if (name.isEmpty())
        return;
    enterFolderOf(name);
    txtDest->setText(QDir::toNativeSeparators(name));
}

void frmtavrin::runSplit()
{
    m_operations.split();
    closeIfRequested();
}

void frmtavrin::runJoin()
{
    m_operations.join();
    closeIfRequested();
}

void frmtavrin::closeIfRequested()
{
    if (m_closeRequested)
        close();
}

void frmtavrin::showHelp()
{
    auto *help = new frmhelp;
    help->setAttribute(Qt::WA_DeleteOnClose);
    connect(help, &frmhelp::unloaded, this, &QWidget::show);
    hide();
    help->show();
}

void frmtavrin::closeEvent(QCloseEvent *event)
{
    if (m_operations.isRunning()) {
        // The operation stops at its next yield through its failure path, which closes its
        // files; the button's handler then closes the window.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    if (m_inClosingEffect) {
        // A second request while the effect draws; the first one closes the window.
        event->ignore();
        return;
    }
    m_inClosingEffect = true;
    Module1::closingEffect(*this);
    m_inClosingEffect = false;
    event->accept();
}

} // namespace tavrin
