// The wave recorder's file names: "Manual_" + the VFO1 frequency text + "_" + date + "_" + time +
// ".wav", every character outside [0-9A-Za-z._-] made a "." so that no text of the radio or the
// locale can reach outside the recorder's folder.
#pragma once

#include <QString>

namespace pelorin::voice {

// `name` with every character outside [0-9A-Za-z._-] replaced by ".".
QString safeRecordingName(const QString &name);
// "Manual_<vfo1>_<date>_<time>.wav", made safe.
QString recordingFileName(const QString &vfo1Text, const QString &date, const QString &time);

}  // namespace pelorin::voice
