#include "dialogservice.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace tavrin {

namespace {

DialogService *replacement = nullptr;

// Qt's file dialog reads the state it remembers (as settings of "QtProject") when it is built,
// and writes it when it is taken down. For as long as an object of this kind lives, that state is
// out of reach: nothing is found and nothing can be written.
class NoRememberedState
{
public:
    NoRememberedState()
    {
#ifdef Q_OS_WIN
        // There the settings are in the registry, which QSettings cannot be pointed away from
        // (the dialog asks for the native format by name), and whose key it creates even to read
        // it. This process sees instead, in place of the current user's keys, the machine's
        // hardware key, opened for reading: no settings are found there, and nothing can be made
        // under it, since that key lives only until the machine stops and a key that is kept
        // cannot live under one that is not. That holds under Wine too, which lets a key be made
        // under a handle opened for reading only.
        HKEY readOnly = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE", 0, KEY_READ, &readOnly) ==
            ERROR_SUCCESS) {
            m_overridden = RegOverridePredefKey(HKEY_CURRENT_USER, readOnly) == ERROR_SUCCESS;
            RegCloseKey(readOnly);
        }
#else
        static const bool pointedAway = [] {
            // No folder can be made inside the program file, so no settings file can be either.
            const QString nowhere = QCoreApplication::applicationFilePath();
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(QSettings::NativeFormat, scope, nowhere);
            return true;
        }();
        Q_UNUSED(pointedAway)
#endif
    }

    ~NoRememberedState()
    {
#ifdef Q_OS_WIN
        if (m_overridden)
            RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
#endif
    }

    NoRememberedState(const NoRememberedState &) = delete;
    NoRememberedState &operator=(const NoRememberedState &) = delete;

private:
#ifdef Q_OS_WIN
    bool m_overridden = false;
#endif
};

QString askForFile(QWidget *parent, QFileDialog::AcceptMode mode)
{
    FileDialog file(parent, mode);
    if (file.dialog().exec() != QDialog::Accepted)
        return {};
    return file.dialog().selectedFiles().value(0);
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

FileDialog::FileDialog(QWidget *parent, QFileDialog::AcceptMode mode)
{
    {
        const NoRememberedState shield;
        m_dialog = std::make_unique<QFileDialog>(parent);
    }
    m_dialog->setAcceptMode(mode);
    // Both dialogs take any name: the user may type one that does not exist yet, and choosing an
    // existing file as a destination is answered by the operation, not by an overwrite prompt.
    m_dialog->setFileMode(QFileDialog::AnyFile);
    m_dialog->setOption(QFileDialog::DontConfirmOverwrite);
    m_dialog->setNameFilter(QStringLiteral("All Files (*)"));
    // The folder of the file last chosen, where the rejoin script lands too.
    m_dialog->setDirectory(QDir::currentPath());
}

FileDialog::~FileDialog()
{
    const NoRememberedState shield;
    m_dialog.reset();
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
