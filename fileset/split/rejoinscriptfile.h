#pragma once

#include "setnaming.h"

#include <QString>

namespace tavrin {

class FileSyncer;

// The rejoin script of a split set, "Tavrin.bat" beside its part list: which names keep it out,
// writing it from the list, and removing one that no longer fits its set.
class RejoinScriptFile
{
public:
    RejoinScriptFile(const QString &listPath, const QString &targetName,
                     PathStyle style = PathStyle::native());

    // Where the script goes: beside the part list, whatever the current folder.
    QString path() const;

    // Reads the part list: its entries, and why the script must be left out (when it must).
    // Throws FileError when the list cannot be read.
    void count();
    qint64 entries() const { return m_entries; }

    // Writes the script beside the list, replacing an earlier one only once it is complete (and
    // on the device, through `syncer` when given). Nothing is written without a list or without
    // entries. Returns a note for the user when the script had to be left out; throws FileError
    // when it cannot be written.
    QString write(FileSyncer *syncer = nullptr);

    // Removes the script beside the list when it joins the set whose first part is
    // `firstEntry`; returns whether it did.
    bool removeIfItJoins(const QString &firstEntry) const;

private:
    QString m_listPath;
    QString m_targetName;
    PathStyle m_style;
    qint64 m_entries = 0;
    QString m_leftOut;
};

} // namespace tavrin
