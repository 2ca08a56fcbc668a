#pragma once

#include "picturewindow.h"

class QLabel;

namespace tavrin {

class ClickableLabel;

// Two short texts on the split and the join, and the author's credit with a mail link.
class frmhelp : public PictureWindow
{
    Q_OBJECT
public:
    frmhelp();

signals:
    // The window is closing; the main window shows itself again.
    void unloaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void writeToAuthor();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    ClickableLabel *Label5 = nullptr;
};

} // namespace tavrin
