/*
 * Joins the three texts with underscores, then cleans them in one pass that keeps the length.
 */
#include "voice/RecordingName.h"

namespace pelorin::voice {

QString safeRecordingName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' ||
                          u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('.');
    }
    return out;
}

QString recordingFileName(const QString &vfo1Text, const QString &date, const QString &time)
{
    // A time of 12:30:05 becomes 12.30.05; texts that differ only in replaced characters give the
    // same name.
    return QStringLiteral("Manual_") + safeRecordingName(vfo1Text + u'_' + date + u'_' + time) + QStringLiteral(".wav");
}

}  // namespace pelorin::voice
