#include "scripteddialogs.h"

namespace tavrin {

void ScriptedDialogs::showMessage(QWidget *, const QString &text, MessageIcon icon)
{
    messages.append({text, icon});
}

QString ScriptedDialogs::openFileName(QWidget *)
{
    dialogsShown.append(QStringLiteral("open"));
    return nextFileNames.isEmpty() ? QString() : nextFileNames.takeFirst();
}

QString ScriptedDialogs::saveFileName(QWidget *)
{
    dialogsShown.append(QStringLiteral("save"));
    return nextFileNames.isEmpty() ? QString() : nextFileNames.takeFirst();
}

bool ScriptedDialogs::openUrl(const QUrl &url)
{
    urls.append(url);
    return urlsOpen;
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Message &message : messages)
        texts.append(message.text);
    return texts;
}

void ScriptedDialogs::clear()
{
    messages.clear();
    nextFileNames.clear();
    dialogsShown.clear();
    urls.clear();
    urlsOpen = true;
}

} // namespace tavrin
