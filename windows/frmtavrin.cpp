#include "frmtavrin.h"

#include "dialogservice.h"
#include "fileservices.h"
#include "frmhelp.h"
#include "layout.h"
#include "module1.h"
#include "numbers.h"
#include "sizepresets.h"
#include "system.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QUrl>

#include <cmath>
#include <optional>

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
    // The system's window-background colour (white by default) behind the option. A button
    // fills its background with its button colour unless told otherwise.
    option->setBackgroundRole(QPalette::Base);
    option->setAutoFillBackground(true);
    return option;
}

// Makes the folder of a file chosen in a dialog the current directory, as the system dialogs of
// other platforms do, so the rejoin script lands beside the parts.
void enterFolderOf(const QString &fileName)
{
    QDir::setCurrent(QFileInfo(fileName).absolutePath());
}

// The one file a drag brings, or an empty name when it brings anything else: several files, a
// folder, an address that is not a local file, or text.
QString draggedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QString name = urls.first().toLocalFile();
    return QFileInfo(name).isFile() ? name : QString();
}

// Tavrin only reads a dropped file. A move is never accepted: the program the file came from
// would then delete it.
std::optional<Qt::DropAction> readingAction(Qt::DropActions possible)
{
    if (possible & Qt::CopyAction)
        return Qt::CopyAction;
    if (possible & Qt::LinkAction)
        return Qt::LinkAction;
    return std::nullopt;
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
    nameForAssistiveTools();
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
    Image2->setPixmap(
        pictureFor(*Image2, QSize(26, 33), {":/pictures/help.gif", ":/pictures/help@2x.png"}));
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Right of the size boxes, where only the background showed; as high as a drop-down needs,
    // centred on the boxes' row.
    cboPresets = placeControl<QComboBox>(this, "cboPresets", rectFromTwips(4140, 2640, 1785, 345));
    cboPresets->setToolTip(
        QStringLiteral("Part sizes that fit a FAT32 stick, a disc or an e-mail"));
    cboPresets->setPlaceholderText(QStringLiteral("Fit parts to\u2026"));
    for (const SizePreset &preset : sizePresets())
        cboPresets->addItem(preset.caption, preset.word);
    cboPresets->setCurrentIndex(-1);
    // The list shows its captions whole, however narrow the box.
    cboPresets->view()->setMinimumWidth(cboPresets->view()->sizeHintForColumn(0) +
                                        2 * cboPresets->view()->frameWidth());

    // Right of "File Parts", where only the background showed: PAR2 recovery files, off at
    // start as the program keeps no settings, with the share of the data they hold.
    chkRecovery =
        placeControl<QCheckBox>(this, "chkRecovery", rectFromTwips(2820, 1440, 1515, 285));
    chkRecovery->setText(QStringLiteral("Recovery files"));
    chkRecovery->setFont(optionName);
    chkRecovery->setToolTip(
        QStringLiteral("Also write PAR2 files that rebuild lost or damaged parts"));
    spnRecovery = placeControl<QSpinBox>(this, "spnRecovery", rectFromTwips(4380, 1440, 855, 285));
    spnRecovery->setRange(1, 100);
    spnRecovery->setValue(10);
    spnRecovery->setSuffix(QStringLiteral(" %"));
    spnRecovery->setEnabled(false);
    labRecovery = placeLabel(this, "labRecovery", QString(), rectFromTwips(2820, 1800, 3105, 285),
                             verdana(8.25, false), left);
    connect(chkRecovery, &QCheckBox::toggled, this, [this](bool on) {
        spnRecovery->setEnabled(on);
        updateRecoveryLine();
    });
    connect(spnRecovery, &QSpinBox::valueChanged, this, &frmtavrin::updateRecoveryLine);
    for (QLineEdit *box : {txtSrc, txtFileNo, txtfilesize, txtkilobytes, txtmegabytes})
        connect(box, &QLineEdit::textChanged, this, &frmtavrin::updateRecoveryLine);

    for (QRadioButton *option : {OptFile, Optbytes, optkb, optmb})
        connect(option, &QRadioButton::clicked, this, [this, option] {
            switchSizeMode(option);
            forgetPreset();
            updateRecoveryLine();
        });
    // The list only ever follows the boxes: typing into one leaves the preset behind.
    for (QLineEdit *box : {txtFileNo, txtfilesize, txtkilobytes, txtmegabytes})
        connect(box, &QLineEdit::textEdited, this, &frmtavrin::forgetPreset);
    connect(cboPresets, &QComboBox::activated, this, &frmtavrin::applyPreset);
    connect(CmdSrc, &QPushButton::clicked, this, &frmtavrin::chooseSource);
    connect(CmdBase, &QPushButton::clicked, this, &frmtavrin::chooseDestination);
    connect(CmdStart, &QPushButton::clicked, this, &frmtavrin::runSplit);
    connect(CmdComb, &QPushButton::clicked, this, &frmtavrin::runJoin);
    connect(Image2, &ClickableLabel::clicked, this, &frmtavrin::showHelp);
    // The help icon has no place in the tab order; F1 reaches it from the keyboard.
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &frmtavrin::showHelp);

    // A file dropped on a path box is taken as if chosen with its "Open" button; the boxes' own
    // handling of dropped text is kept out.
    txtSrc->installEventFilter(this);
    txtDest->installEventFilter(this);
}

void frmtavrin::nameForAssistiveTools()
{
    // The labels tell screen readers which control they name, and keep their text as their own
    // name; the options, which have no caption, take the text of their label.
    const std::pair<QLabel *, QWidget *> labelled[] = {{lab, txtSrc},     {Label2, txtDest},
                                                       {Label1, OptFile}, {Label3, Optbytes},
                                                       {Label5, optkb},   {Label4, optmb}};
    for (const auto &[label, control] : labelled) {
        label->setBuddy(control);
        if (qobject_cast<QRadioButton *>(control))
            control->setAccessibleName(label->text());
    }

    // "Open" twice would not tell the two buttons apart.
    const std::pair<QWidget *, const char *> names[] = {
        {txtSrc, "Source file"},
        {CmdSrc, "Open source file"},
        {txtDest, "Destination file"},
        {CmdBase, "Open destination file"},
        {txtFileNo, "Number of parts"},
        {txtfilesize, "Part size in bytes"},
        {txtkilobytes, "Part size in kilobytes"},
        {txtmegabytes, "Part size in megabytes"},
        {CmdStart, "Split"},
        {CmdComb, "Join"},
        {Pb, "Progress"},
        {Image2, "Help"},
        {cboPresets, "Fit parts to"},
        {chkRecovery, "Recovery files"},
        {spnRecovery, "Recovery data in percent"},
        {labRecovery, "What the recovery files rebuild"}};
    for (const auto &[control, name] : names)
        control->setAccessibleName(QString::fromLatin1(name));
    labRecovery->setBuddy(spnRecovery);
    Image2->setAccessibleDescription(QStringLiteral("Shows how to split and join files (F1)"));
    cboPresets->setAccessibleDescription(
        QStringLiteral("Sets the size option and its box to parts that fit a FAT32 stick, a CD, "
                       "a DVD, a BD or an e-mail"));
}

void frmtavrin::arrangeTabOrder()
{
    // Labels and the bar hold places in the order but never take the focus.
    QWidget *const order[] = {txtSrc,       CmdSrc,       CmdBase,     txtDest,  OptFile,
                              CmdStart,     CmdComb,      txtfilesize, Optbytes, txtFileNo,
                              txtmegabytes, txtkilobytes, optkb,       optmb,    cboPresets,
                              chkRecovery,  spnRecovery};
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

// The preset goes through the size-mode switch, as a click on its option would, so the other
// boxes are emptied and disabled; then its box gets the exact size.
void frmtavrin::applyPreset(int index)
{
    if (index < 0 || index >= int(sizePresets().size()))
        return;
    const SizePreset &preset = sizePresets()[std::size_t(index)];
    QRadioButton *option = preset.unit == SizeUnit::Megabytes   ? optmb
                           : preset.unit == SizeUnit::Kilobytes ? optkb
                                                                : Optbytes;
    QLineEdit *box = preset.unit == SizeUnit::Megabytes   ? txtmegabytes
                     : preset.unit == SizeUnit::Kilobytes ? txtkilobytes
                                                          : txtfilesize;
    option->setChecked(true);
    switchSizeMode(option);
    box->setText(preset.boxText());
}

void frmtavrin::forgetPreset()
{
    cboPresets->setCurrentIndex(-1);
}

bool frmtavrin::selectPreset(QStringView word)
{
    const SizePreset *preset = findPreset(word);
    if (!preset)
        return false;
    // The list holds the presets in their own order.
    const int index = int(preset - sizePresets().data());
    cboPresets->setCurrentIndex(index);
    applyPreset(index);
    return true;
}

void frmtavrin::offerPartSize(qint64 bytes)
{
    if (const SizePreset *preset = presetOfSize(bytes))
        cboPresets->setCurrentIndex(int(preset - sizePresets().data()));
}

void frmtavrin::chooseSource()
{
    takeFile(PathBox::Source, [this] { return DialogService::current().openFileName(this); });
}

void frmtavrin::chooseDestination()
{
    takeFile(PathBox::Destination, [this] { return DialogService::current().saveFileName(this); });
}

// What an "Open" button and a file dropped on its box share: the box's picture is shown first,
// then the file, if one was chosen, fills the box; the source's length goes into lab.
void frmtavrin::takeFile(PathBox box, const std::function<QString()> &fileName)
{
    const bool source = box == PathBox::Source;
    setBackground(source ? QStringLiteral("B") : QStringLiteral("R"));
    const QString name = fileName();
    if (name.isEmpty())
        return;
    enterFolderOf(name);
    (source ? txtSrc : txtDest)->setText(QDir::toNativeSeparators(name));
    if (!source)
        return;
    try {
        lab->setText(QStringLiteral("Source File is : ") + QString::number(fileLength(name)) +
                     QStringLiteral(" Bytes"));
    } catch (const FileError &) {
        // A typed name of a file that is not there has no length; the split will say so.
        lab->setText(sourceCaption);
    }
    lab->adjustSize();
}

bool frmtavrin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSrc)
        return takeDrop(PathBox::Source, event);
    if (watched == txtDest)
        return takeDrop(PathBox::Destination, event);
    return PictureWindow::eventFilter(watched, event);
}

// Answers the drag events of a path box; false for every other event, which the box handles.
bool frmtavrin::takeDrop(PathBox box, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *drag = static_cast<QDropEvent *>(event);
    const QLineEdit *target = box == PathBox::Source ? txtSrc : txtDest;
    const QString name = draggedFile(drag->mimeData());
    const std::optional<Qt::DropAction> action = readingAction(drag->possibleActions());
    // A locked box takes nothing, as its "Open" button does not answer then.
    if (name.isEmpty() || !action || !target->isEnabled()) {
        drag->ignore();
        return true;
    }
    drag->setDropAction(*action);
    drag->accept();
    if (type == QEvent::Drop)
        takeFile(box, [&name] { return name; });
    return true;
}

void frmtavrin::updateRecoveryLine()
{
    if (!chkRecovery->isChecked()) {
        labRecovery->clear();
        return;
    }
    // The parts the split would write, when the boxes say: the recovery data rebuilds that
    // share of them, and one part at least.
    double parts = 0;
    if (OptFile->isChecked()) {
        parts = std::floor(readNumber(txtFileNo->text()));
    } else {
        const double unit = Optbytes->isChecked() ? 1 : optkb->isChecked() ? 1024 : 1024.0 * 1024.0;
        const QLineEdit *box = Optbytes->isChecked() ? txtfilesize
                               : optkb->isChecked()  ? txtkilobytes
                                                     : txtmegabytes;
        const double size = readNumber(box->text()) * unit;
        const QFileInfo source(txtSrc->text());
        if (size >= 1 && source.isFile())
            parts = std::ceil(double(source.size()) / std::floor(size));
    }
    const int percent = spnRecovery->value();
    if (parts >= 2 && parts <= 32768) {
        const qint64 rebuilt = std::max<qint64>(1, qint64(parts * percent / 100));
        labRecovery->setText(rebuilt == 1
                                 ? QStringLiteral("Rebuilds 1 missing or damaged part")
                                 : QStringLiteral("Rebuilds up to %1 missing parts").arg(rebuilt));
    } else {
        labRecovery->setText(
            QStringLiteral("Rebuilds lost parts, up to %1 % of the data").arg(percent));
    }
}

void frmtavrin::runSplit()
{
    m_operations.recoveryPercent = chkRecovery->isChecked() ? spnRecovery->value() : 0;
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

bool frmtavrin::closeRequested() const
{
    return m_closeRequested || stopRequested();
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
