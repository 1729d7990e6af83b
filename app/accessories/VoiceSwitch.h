// The VOICE switch: spoken hints of the whole program on or off. The state is the Activity's Voice
// lamp (off at every start); each switch announces itself, stores "operation" "voice" as "on" or
// "off" (never read back) and makes the keypad's next key the first of an entry.
#pragma once

#include "core/Activity.h"

#include <QObject>
#include <QString>

#include <functional>

namespace pelorin::accessories {

class VoiceSwitch : public QObject {
    Q_OBJECT
public:
    VoiceSwitch(Activity &activity, std::function<void()> restartKeypadEntry, QObject *parent = nullptr);

    bool isOn() const { return m_activity.isOn(Activity::Voice); }
    // The button's caption: the next action.
    QString caption() const { return isOn() ? QStringLiteral("VOICE OFF") : QStringLiteral("VOICE ON"); }

    // A press of the VOICE button.
    void press();

    // The hooks of the tuning buttons' release while VOICE is on: they say nothing.
    static void TuneHintVfo1() { }
    static void TuneHintVfo2() { }

private:
    Activity &m_activity;
    std::function<void()> m_restartKeypadEntry;
};

}  // namespace pelorin::accessories
