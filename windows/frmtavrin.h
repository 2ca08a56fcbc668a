#pragma once

#include "operations.h"
#include "operationwindow.h"
#include "picturewindow.h"

#include <QStringView>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavrin {

class ClickableLabel;

// The window the user works in. The split and the join run on it through OperationWindow, the
// same seam the headless benchmark and the tests use.
class frmtavrin : public PictureWindow, public OperationWindow
{
    Q_OBJECT
public:
    frmtavrin();

    QString text(Control box) const override;
    void setText(Control box, const QString &text) override;
    bool isOptionSet(Control option) const override;
    void setControlEnabled(Control control, bool enabled) override;
    void setFocusTo(Control box) override;
    void showMessage(const QString &text, MessageIcon icon) override;
    void showProgress() override;
    void setProgress(float value) override;
    float progress() const override { return m_progress; }
    void setBackground(const QString &name) override;
    void yield() override;
    void keepResponsive() override;
    bool closeRequested() const override;
    // Shows the preset of that size in cboPresets, where one more choice applies it.
    void offerPartSize(qint64 bytes) override;

    const FileSetOperations &operations() const { return m_operations; }

    // Chooses the part size of a preset ("fat32") as the user would in cboPresets: its option is
    // set and its box holds the exact size. False for a word that names no preset.
    bool selectPreset(QStringView word);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class PathBox { Source, Destination };

    void createControls();
    void arrangeTabOrder();
    void nameForAssistiveTools();
    QWidget *widgetFor(Control control) const;

    void switchSizeMode(QRadioButton *option);
    void applyPreset(int index);
    void forgetPreset();
    void chooseSource();
    void chooseDestination();
    void takeFile(PathBox box, const std::function<QString()> &fileName);
    bool takeDrop(PathBox box, QEvent *event);
    // The line under "Recovery files" that says how many lost parts they rebuild.
    void updateRecoveryLine();
    void runSplit();
    void runJoin();
    void showHelp();
    void closeIfRequested();

    QLabel *lab = nullptr;
    QLineEdit *txtSrc = nullptr;
    QPushButton *CmdSrc = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtDest = nullptr;
    QPushButton *CmdBase = nullptr;
    QRadioButton *OptFile = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtFileNo = nullptr;
    QRadioButton *Optbytes = nullptr;
    QLabel *Label3 = nullptr;
    QRadioButton *optkb = nullptr;
    QLabel *Label5 = nullptr;
    QRadioButton *optmb = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtfilesize = nullptr;
    QLineEdit *txtkilobytes = nullptr;
    QLineEdit *txtmegabytes = nullptr;
    QPushButton *CmdStart = nullptr;
    QPushButton *CmdComb = nullptr;
    QProgressBar *Pb = nullptr;
    ClickableLabel *Image2 = nullptr;
    QComboBox *cboPresets = nullptr;
    QCheckBox *chkRecovery = nullptr;
    QSpinBox *spnRecovery = nullptr;
    QLabel *labRecovery = nullptr;

    FileSetOperations m_operations;
    // The bar shows whole steps; the operations read back the exact single-precision value.
    float m_progress = 0;
    bool m_closeRequested = false;
    bool m_inClosingEffect = false;
};

} // namespace tavrin
