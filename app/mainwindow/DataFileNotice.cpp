/*
 * Sorts the problem lines by the database file they name and joins them into one message, whose
 * being empty or not decides whether a box is shown.
 */
#include "mainwindow/DataFileNotice.h"

#include "memory/MemoryLists.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"

#include <QDir>

namespace pelorin {

QString unusableDatabasesText(const QStringList &problems)
{
    struct File {
        QString name, path;
    };
    const File files[] = {{memory::kMainDatabase, memory::mainDatabasePath()},
                          {memory::kSpecialDatabase, memory::specialDatabasePath()}};
    QString text;
    for (const File &f : files) {
        QStringList own;
        // The file's name inside the text is the only link between a problem and its file: a line
        // naming neither is dropped, one naming both is listed under both.
        for (const QString &p : problems)
            if (p.contains(f.name) && !p.contains(Database::kBusyText))
                own.push_back(QStringLiteral("- ") + p);
        if (own.isEmpty())
            continue;
        // Both values go into one arg() call, so a "%1" or "%2" within a path or problem text is
        // not taken for a place to fill.
        text += QStringLiteral("The database %1 cannot be used:\n%2\n\n")
                    .arg(QDir::toNativeSeparators(f.path), own.join(QLatin1Char('\n')));
    }
    // Without this return the closing advice would make the text non-empty and bring up a box with
    // no problem in it.
    if (text.isEmpty())
        return {};
    return text + QStringLiteral(
                      "The memory lists it should fill stay empty. The file is kept exactly as it is: nothing in it "
                      "is changed or overwritten, and your settings and the other database are used as usual.\n\n"
                      "To start again from the templates installed with the program, end the program and run the "
                      "reset tool pelreset. It keeps a backup of every file it replaces.");
}

bool tellUnusableDatabases(const QStringList &problems)
{
    const QString text = unusableDatabasesText(problems);
    if (text.isEmpty())
        return false;
    msgBox(text, MsgIcon::Exclamation, QStringLiteral("FT847-Vantorel: a database cannot be used"));
    return true;
}

}  // namespace pelorin
