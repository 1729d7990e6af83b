/*
 * Flips the Activity's Voice lamp on a press and keeps no flag of its own, so the caption and the
 * next press both follow the lamp.
 */
#include "accessories/VoiceSwitch.h"

#include "platform/SettingsStore.h"
#include "platform/Speaker.h"

namespace pelorin::accessories {

VoiceSwitch::VoiceSwitch(Activity &activity, std::function<void()> restartKeypadEntry, QObject *parent)
    : QObject(parent), m_activity(activity), m_restartKeypadEntry(std::move(restartKeypadEntry))
{ }

void VoiceSwitch::press()
{
    // Calling an empty std::function throws, so a missing callback just skips this step.
    if (m_restartKeypadEntry)
        m_restartKeypadEntry();
    // Taken before setOn, because isOn() reads the lamp which that call changes.
    const bool on = !isOn();
    m_activity.setOn(Activity::Voice, on);
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("voice"),
                        on ? QStringLiteral("on") : QStringLiteral("off"));
    // Spoken whatever the lamp shows: the switching-off text too.
    Speaker::instance().speak(on ? QStringLiteral("Turning onn Voice announcements")
                                 : QStringLiteral("Turning offf Voice announcements"));
}

}  // namespace pelorin::accessories
