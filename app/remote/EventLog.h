// The server's event log "tcpserver.log" and its backup "tcpserver.bak" in the program folder. Each
// event is one line, appended and closed at once, written only while the log is switched on; every
// control character of a line is written as "<0D>", ... so that a line stays one line whatever a
// remote station sent. The viewer reads the files line by line as they stand. Nothing is written
// through a link: a link in place of the log is replaced by a file of its own.
#pragma once

#include <QString>
#include <QStringList>

namespace pelorin::remote {

class EventLog {
public:
    // The log in `folder` (the program folder when empty).
    explicit EventLog(const QString &folder = QString());

    QString logPath() const { return m_folder + QStringLiteral("/tcpserver.log"); }
    QString backupPath() const { return m_folder + QStringLiteral("/tcpserver.bak"); }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // Appends one event line while the log is on; false when nothing was written.
    bool append(const QString &line);
    // The lines of the server's start and stop.
    static QString startedLine();
    static QString stoppedLine();
    // The current time and date as the event lines carry them ("HH:mm:ss" and the short date).
    static QString stamp();

    // The lines of a file as they stand; false when it cannot be read.
    static bool readLines(const QString &path, QStringList *lines);

    // "save": appends the viewer's text to the log, whether the log is on or not. What the viewer
    // shows of the log itself (its first lines as the log holds them) is not appended again, nor are
    // empty lines at the end; false when something to write could not be written.
    bool saveViewer(const QString &viewerText);

    // "delete": copies the log to the backup, checks that the backup holds exactly the log, and only
    // then deletes the log.
    enum class DeleteResult { NoLog, Deleted, BackupFailed, DeleteFailed };
    DeleteResult deleteWithBackup();

    // Why the last write failed when it was the log's name (a link that cannot go); else empty.
    QString error() const { return m_error; }

private:
    bool appendLines(const QStringList &lines);
    bool replaceLink(const QString &path);

    QString m_folder;
    bool m_enabled = false;
    QString m_error;
};

}  // namespace pelorin::remote
