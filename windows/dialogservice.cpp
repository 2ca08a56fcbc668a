#include "dialogservice.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tavrin {

namespace {

DialogService *replacement = nullptr;

// Both dialogs take any name: the user may type one that does not exist yet, and choosing an
// existing file as a destination is answered by the operation, not by an overwrite prompt.
QString askForFile(QWidget *parent, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

DialogService &DialogService::current()
{
    static QtDialogService real;
    return replacement ? *replacement : real;
}

void DialogService::replace(DialogService *service)
{
    replacement = service;
}

void QtDialogService::showMessage(QWidget *parent, const QString &text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical
                                                  : QMessageBox::Information,
                    QStringLiteral("Tavrin"), text, QMessageBox::Ok, parent);
    box.exec();
}

QString QtDialogService::openFileName(QWidget *parent)
{
    return askForFile(parent, QFileDialog::AcceptOpen);
}

QString QtDialogService::saveFileName(QWidget *parent)
{
    return askForFile(parent, QFileDialog::AcceptSave);
}

bool QtDialogService::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace tavrin
