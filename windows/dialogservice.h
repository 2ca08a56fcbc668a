#pragma once

#include "operationwindow.h"

#include <QFileDialog>
#include <QString>

#include <memory>

class QUrl;
class QWidget;

namespace tavrin {

// The modal windows and the desktop hand-offs of Tavrin. The windows reach them only through
// current(), so tests put in a double that answers at once instead of waiting for a user.
class DialogService
{
public:
    virtual ~DialogService() = default;

    // A modal box with the text, the icon, the title "Tavrin" and one OK button.
    virtual void showMessage(QWidget *parent, const QString &text, MessageIcon icon) = 0;
    // The Open-file and Save-file dialogs; an empty name when the user cancelled.
    virtual QString openFileName(QWidget *parent) = 0;
    virtual QString saveFileName(QWidget *parent) = 0;
    // Hands the address to the desktop's handler; false when none took it.
    virtual bool openUrl(const QUrl &url) = 0;

    static DialogService &current();
    // Takes over until the next call; nullptr brings back the real dialogs. Not owned.
    static void replace(DialogService *service);
};

// Qt's file dialog as Tavrin shows it: any name may be typed, an existing one is not questioned,
// it opens in the current folder, and it neither reads nor keeps the state Qt remembers for its
// file dialogs (last folder, history, view), so the program writes no settings.
class FileDialog
{
public:
    FileDialog(QWidget *parent, QFileDialog::AcceptMode mode);
    ~FileDialog();
    FileDialog(const FileDialog &) = delete;
    FileDialog &operator=(const FileDialog &) = delete;

    QFileDialog &dialog() { return *m_dialog; }

private:
    std::unique_ptr<QFileDialog> m_dialog;
};

class QtDialogService : public DialogService
{
public:
    void showMessage(QWidget *parent, const QString &text, MessageIcon icon) override;
    QString openFileName(QWidget *parent) override;
    QString saveFileName(QWidget *parent) override;
    bool openUrl(const QUrl &url) override;
};

} // namespace tavrin
