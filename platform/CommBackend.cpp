/*
 * Converts line settings to and from text, and supplies a default input wait that a wake
 * descriptor can cut short. The wait alternates a look at that descriptor with short sleeps in the
 * backend's own waitForInput, so a wake is noticed only between slices. Parsing yields four valid
 * fields or nothing.
 */
#include "platform/CommBackend.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace pelorin {

std::optional<LineSettings> LineSettings::parse(const QString &text)
{
    const QStringList fields = text.split(',');
    if (fields.size() != 4)
        return std::nullopt;
    bool ok = false;
    LineSettings s;
    s.baud = fields[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;
    const QString parity = fields[1].trimmed().toLower();
    // The length test comes first: contains() is true for an empty string, so "9600,,8,1" would
    // otherwise reach at(0).
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity))
        return std::nullopt;
    s.parity = parity.at(0).toLatin1();
    s.dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        return std::nullopt;
    s.stopBits = fields[3].trimmed().toInt(&ok);
    if (!ok || (s.stopBits != 1 && s.stopBits != 2))
        return std::nullopt;
    return s;
}

void CommBackend::takeWake(int wakeFd)
{
    std::uint64_t count = 0;
    while (wakeFd >= 0 && ::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) { }
}

bool CommBackend::waitForInputOrWake(int ms, int wakeFd)
{
    const auto woken = [wakeFd] {
        pollfd fd{wakeFd, POLLIN, 0};
        if (wakeFd < 0 || ::poll(&fd, 1, 0) <= 0)
            return false;
        takeWake(wakeFd);
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = ms - clock.elapsed();
        // Time is tested first, so a wake still pending at the deadline stays unread for the next
        // call.
        if (left <= 0 || woken())
            return bytesAvailable() > 0;
        // With ms = 12, the slices are at most 5, 5 and 2 ms.
        if (waitForInput(int(std::min<qint64>(left, kWakeSliceMs))))
            return true;
        // A device that closed during the slice ends the wait early.
        if (!isOpen())
            return false;
    }
}

QString LineSettings::toString() const
{
    return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QChar(parity)).arg(dataBits).arg(stopBits);
}

}  // namespace pelorin
