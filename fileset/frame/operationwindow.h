#pragma once

#include <QString>

namespace tavrin {

// The controls of the main window that the split and the join use, under the window's own names.
enum class Control {
    txtSrc,
    txtDest,
    txtFileNo,
    txtfilesize,
    txtkilobytes,
    txtmegabytes,
    OptFile,
    Optbytes,
    optkb,
    optmb,
    CmdSrc,
    CmdBase,
    CmdStart,
    CmdComb,
};

enum class MessageIcon { Information, Critical };

// Everything the operations may ask of the main window. The real window, the headless benchmark
// and the tests' recording fake all implement it, so the operations never see a widget.
class OperationWindow
{
public:
    virtual ~OperationWindow() = default;

    virtual QString text(Control box) const = 0;
    virtual void setText(Control box, const QString &text) = 0;
    virtual bool isOptionSet(Control option) const = 0;
    virtual void setControlEnabled(Control control, bool enabled) = 0;
    virtual void setFocusTo(Control box) = 0;

    // Modal: returns once the user has dismissed it. The title is always "Tavrin".
    virtual void showMessage(const QString &text, MessageIcon icon) = 0;

    virtual void showProgress() = 0;
    virtual void setProgress(float value) = 0;
    virtual float progress() const = 0;

    // Loads the named background picture ("B", "G", "R" or "Y") from the program folder.
    virtual void setBackground(const QString &name) = 0;

    // The once-a-part yield: lets the window process its pending events.
    virtual void yield() = 0;
    // Extra event processing while one long part is copied; it must not touch the progress bar.
    virtual void keepResponsive() = 0;
    // True once the user has asked the window to close while an operation runs.
    virtual bool closeRequested() const = 0;

    // After a split was refused because its parts are too large for the destination: a part
    // size that fits, for the window to offer (it changes no box on its own).
    virtual void offerPartSize(qint64 bytes) { Q_UNUSED(bytes) }
};

} // namespace tavrin
