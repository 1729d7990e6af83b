/*
 * Writes event texts as escaped UTF-8 lines at the end of a log file, reads them back, and moves
 * the log into a backup on request. Both append() and saveViewer() end in appendLines(), so the
 * link check and the escaping hold for both, while only append() looks at the enabled flag. No
 * file handle is kept between calls.
 */
#include "remote/EventLog.h"

#include "platform/DataFolder.h"
#include "remote/RemoteProtocol.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

namespace pelorin::remote {

EventLog::EventLog(const QString &folder) : m_folder(folder.isEmpty() ? programFolder() : folder) { }

QString EventLog::stamp()
{
    // The time has a fixed form but the date follows the system locale, so stamps differ between
    // machines.
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
           QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

QString EventLog::startedLine()
{
    return QStringLiteral("########## server started at ") + stamp() + QStringLiteral(" ##########");
}

QString EventLog::stoppedLine()
{
    return QStringLiteral("########## server stopped at ") + stamp() + QStringLiteral(" ##########");
}

bool EventLog::replaceLink(const QString &path)
{
    // A link in the folder could lead the writes anywhere: the link goes (what it points to stays
    // as it is) and a file of this log takes its place.
    if (!QFileInfo(path).isSymLink())
        return true;
    if (QFile::remove(path))
        return true;
    m_error = QStringLiteral("%1 is a link that cannot be removed: the log is not written through it.").arg(path);
    return false;
}

bool EventLog::appendLines(const QStringList &lines)
{
    if (!replaceLink(logPath()))
        return false;
    QFile file(logPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray out;
    // The line end is added after the escaping, which would otherwise turn its CR and LF into
    // visible text too.
    for (const QString &line : lines)
        out += escapeControls(line).toUtf8() + "\r\n";
    const bool ok = file.write(out) == out.size();
    file.close();
    return ok;
}

bool EventLog::append(const QString &line)
{
    if (!m_enabled)
        return false;
    return appendLines({line});
}

bool EventLog::readLines(const QString &path, QStringList *lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList out;
    const QByteArray bytes = file.readAll();
    // Splitting an empty array still gives one empty piece, so without this test an empty file
    // would read as one empty line.
    if (!bytes.isEmpty()) {
        for (QByteArray line : bytes.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            out << QString::fromUtf8(line);
        }
        if (bytes.endsWith('\n'))
            out.removeLast();  // the end of the last line is no line of its own
    }
    *lines = out;
    return true;
}

bool EventLog::saveViewer(const QString &viewerText)
{
    QString text = viewerText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break splits into a last empty piece, which would count as new and be
    // appended.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QStringList log;
    if (readLines(logPath(), &log)) {
        qsizetype same = 0;
        // Counts the leading lines both share, comparing in escaped form because the log holds it.
        // With A, B in the log and A, B, C in the viewer, same is 2 and only C is appended; A, X,
        // B would append X and B.
        while (same < lines.size() && same < log.size() && escapeControls(lines[same]) == log[same])
            ++same;
        lines = lines.mid(same);
    }
    if (lines.isEmpty())
        return true;
    return appendLines(lines);
}

EventLog::DeleteResult EventLog::deleteWithBackup()
{
    QFile log(logPath());
    if (!log.exists())
        return DeleteResult::NoLog;
    if (!log.open(QIODevice::ReadOnly))
        return DeleteResult::BackupFailed;
    const QByteArray content = log.readAll();
    log.close();

    // The copy goes to a new file first: an old backup is replaced only by a complete one.
    const QString fresh = backupPath() + QStringLiteral(".new");
    QFile::remove(fresh);  // a link there goes, never written through
    {
        QFile out(fresh);
        // The flush brings out write errors while the old backup is still untouched.
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.flush()) {
            out.close();
            QFile::remove(fresh);
            return DeleteResult::BackupFailed;
        }
        out.close();
    }
    // QFile::rename() does not overwrite, so the old backup must go first.
    if (QFile::exists(backupPath()) && !QFile::remove(backupPath())) {
        QFile::remove(fresh);
        return DeleteResult::BackupFailed;
    }
    if (!QFile::rename(fresh, backupPath())) {
        QFile::remove(fresh);
        return DeleteResult::BackupFailed;
    }
    QFile check(backupPath());
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != content)
        return DeleteResult::BackupFailed;
    check.close();
    // DeleteFailed means the backup is complete but the log is still there.
    return QFile::remove(logPath()) ? DeleteResult::Deleted : DeleteResult::DeleteFailed;
}

}  // namespace pelorin::remote
