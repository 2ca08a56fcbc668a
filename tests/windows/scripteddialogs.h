#pragma once

#include "dialogservice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tavrin {

// Stands in for the modal windows while it lives: every message is recorded, the file dialogs
// hand out the names queued with setNextFileName() (an empty name when none is queued, as a
// cancel does), and mail links are recorded instead of opened.
class ScriptedDialogs : public DialogService
{
public:
    struct Message
    {
        QString text;
        MessageIcon icon;
    };

    ScriptedDialogs() { DialogService::replace(this); }
    ~ScriptedDialogs() override { DialogService::replace(nullptr); }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    void showMessage(QWidget *parent, const QString &text, MessageIcon icon) override;
    QString openFileName(QWidget *parent) override;
    QString saveFileName(QWidget *parent) override;
    bool openUrl(const QUrl &url) override;

    void setNextFileName(const QString &name) { nextFileNames.append(name); }
    QStringList messageTexts() const;
    void clear();

    QList<Message> messages;
    QStringList nextFileNames;
    QStringList dialogsShown; // "open" or "save", in order
    QList<QUrl> urls;
    bool urlsOpen = true;
};

} // namespace tavrin
