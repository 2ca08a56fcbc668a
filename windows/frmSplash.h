#pragma once

#include "picturewindow.h"

class QFrame;
class QLabel;
class QTimer;

namespace tavrin {

// The start-up window: the product's name, version and platform for five seconds, or until the
// user clicks it or types a key.
class frmSplash : public PictureWindow
{
    Q_OBJECT
public:
    frmSplash();

    // Closes the splash once; emits ended() so the main window can take over.
    void end();

signals:
    void ended();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;
    QFrame *Line3 = nullptr;
    QFrame *Line4 = nullptr;
    QLabel *lblProductName = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblPlatform = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *imgLogo = nullptr;
    QTimer *Timer1 = nullptr;
    bool m_ended = false;
};

} // namespace tavrin
