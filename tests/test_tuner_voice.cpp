// The VOICE button (voice[0]): the switch of spoken hints, its caption and lamp, the stored value and
// its own announcements.
#include "accessories/VoiceSwitch.h"
#include "mainwindow/Root.h"
#include "tests/Fixture.h"
#include "tuning/EntryPart.h"

#include <QLabel>

namespace pelorin::test {
namespace {

// Finds the switch among the window's children. It is looked up per window, because each test
// builds its own.
class VoiceSwitchTest : public RootFixture {
protected:
    accessories::VoiceSwitch *voiceOf(Root &r) { return r.findChild<accessories::VoiceSwitch *>(); }
};

// Two presses go through on and off. The spoken texts are compared letter by letter, so "onn" and
// "offf" have to stay as they are.
TEST_F(VoiceSwitchTest, PressesSwitchCaptionLampSettingAndAnnounce)
{
    Root &r = makeRoot();
    // A lamp's isVisible() can be true only inside a window that is shown.
    r.show();
    ASSERT_NE(voiceOf(r), nullptr);
    QPushButton *button = r.voice[0];
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("VOICE ON"));
    EXPECT_FALSE(r.activity->isOn(Activity::Voice));

    // Stands for a half-typed entry, which the press has to drop by setting the position back to
    // 1.
    r.entry->KeypadPos = 5;
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("VOICE OFF"));
    EXPECT_TRUE(r.activity->isOn(Activity::Voice));
    EXPECT_TRUE(r.activityLamps[Activity::Voice]->isVisible());
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("voice")), QStringLiteral("on"));
    EXPECT_EQ(spoken, QStringList{QStringLiteral("Turning onn Voice announcements")});
    EXPECT_EQ(r.entry->KeypadPos, 1) << "the next keypad key starts an entry";

    // Hints are heard while it is on.
    r.SpeakHint(QStringLiteral("hint"));
    EXPECT_EQ(spoken.back(), QStringLiteral("hint"));

    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("VOICE ON"));
    EXPECT_FALSE(r.activityLamps[Activity::Voice]->isVisible());
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("voice")), QStringLiteral("off"));
    EXPECT_EQ(spoken.back(), QStringLiteral("Turning offf Voice announcements")) << "heard though the lamp is off";
    // Taken after the announcement of the switch-off, so that the hint that follows must add
    // nothing.
    const qsizetype heard = spoken.size();
    r.SpeakHint(QStringLiteral("hint"));
    EXPECT_EQ(spoken.size(), heard);
}

// The stored "on" is not taken over at start: the lamp is off and the caption offers VOICE ON. A
// press with the window hidden still switches and is announced.
TEST_F(VoiceSwitchTest, OffAtEveryStartAndHeardWithTheWindowHidden)
{
    store(QStringLiteral("operation"), QStringLiteral("voice"), QStringLiteral("on"));
    Root &r = makeRoot();
    EXPECT_FALSE(r.activity->isOn(Activity::Voice));
    EXPECT_EQ(r.voice[0]->text(), QStringLiteral("VOICE ON"));
    r.hide();
    voiceOf(r)->press();
    EXPECT_TRUE(r.activity->isOn(Activity::Voice));
    ASSERT_FALSE(spoken.isEmpty());
    EXPECT_EQ(spoken.back(), QStringLiteral("Turning onn Voice announcements"));
}

}  // namespace
}  // namespace pelorin::test
