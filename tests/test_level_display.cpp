// The audio level bar and waveform (AF-OSC): the switch and its CAT test, the capture started and
// stopped with it, a block's level and points, a capture that cannot start, and the link going down.
#include "accessories/LevelDisplay.h"
#include "accessories/WaveBox.h"
#include "mainwindow/Root.h"
#include "platform/SoundIn.h"
#include "tests/Fixture.h"

#include <QProgressBar>
#include <QPushButton>

namespace pelorin::test {
namespace {

using accessories::LevelDisplay;

// wavePoints is called with no window or capture, so this pins its arithmetic alone: x is the
// index of the sample, y is h * (255 - sample) / 255.
TEST(LevelWave, PointsOfEveryFifthSampleFromBottomToTop)
{
    const qreal h = 77;
    QByteArray block(5000, char(128));
    const QVector<QPointF> silent = LevelDisplay::wavePoints(block, h);
    ASSERT_EQ(silent.size(), 1000);
    // The midpoint 128 falls just below half height: 77 * (255 - 128) / 255 is about 38.35.
    for (const QPointF &p : silent)
        ASSERT_NEAR(p.y(), h * 127 / 255, 1e-4);
    EXPECT_EQ(silent[1].x(), 5);
    // 5000 samples taken by fives give 1000 points, so the last one, point 999, stands at sample
    // 999 * 5 = 4995.
    EXPECT_EQ(silent.back().x(), 4995);

    block[10] = char(0);
    block[15] = char(255);
    block[13] = char(0);  // neither drawn nor counted
    const QVector<QPointF> loud = LevelDisplay::wavePoints(block, h);
    EXPECT_NEAR(loud[2].y(), h, 1e-4) << "sample 0 at the bottom edge";
    EXPECT_NEAR(loud[3].y(), 0, 1e-4) << "sample 255 at the top edge";
}

class LevelDisplayTest : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        // Set before a test switches the display on, so the capture it opens is the fed one, which
        // logs to record.
        SoundIn::setSourceFactory(FedSoundSource::factory(record));
    }
    void TearDown() override
    {
        RootFixture::TearDown();
        // The factory is static state of SoundIn and outlives the test; left in place, later tests
        // would get sources tied to this record.
        SoundIn::setSourceFactory({});
    }
    LevelDisplay *displayOf(Root &r) { return r.findChild<LevelDisplay *>(); }
    std::shared_ptr<FedSoundSource::Record> record = std::make_shared<FedSoundSource::Record>();
};

TEST_F(LevelDisplayTest, NeedsTheCatLink)
{
    Root &r = makeRoot();
    // isVisible() is true only when the ancestors are shown too, so without this the Picture1
    // check would fail.
    r.show();
    r.voice[1]->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(r.voice[1]->text(), QStringLiteral("AF-OSC ON"));
    EXPECT_TRUE(r.Picture1->isVisible());
    EXPECT_FALSE(r.Picture2->isVisible());
    // The refusal comes before the sound input is touched.
    EXPECT_EQ(record->opens, 0);
}

TEST_F(LevelDisplayTest, ShowsEachNewBlockOnceAndStopsTheCaptureWhenOff)
{
    Root &r = rootWithCatOn();
    r.show();
    r.voice[0]->click();  // VOICE on
    // Hints are spoken only while VOICE is on; clearing here leaves just what the display's own
    // switch says.
    spoken.clear();
    LevelDisplay *display = displayOf(r);
    ASSERT_NE(display, nullptr);

    r.voice[1]->click();
    EXPECT_EQ(r.voice[1]->text(), QStringLiteral("AF-OSC OFF"));
    EXPECT_FALSE(r.Picture1->isVisible());
    EXPECT_TRUE(r.Picture2->isVisible());
    EXPECT_EQ(spoken, QStringList{QStringLiteral("turning onn audio spectrum display")});
    EXPECT_EQ(record->opens, 1);
    EXPECT_EQ(record->format.bits, 8);
    EXPECT_EQ(record->format.sampleRate, 8000);

    QByteArray silent(5000, char(128));
    // 4000 bytes are short of the 5000 of a block; the 1000 fed next complete it.
    record->feed(silent.left(4000));
    EXPECT_EQ(display->blocksShown(), 0u) << "nothing before a whole block";
    record->feed(silent.mid(4000));
    EXPECT_EQ(display->blocksShown(), 1u);
    EXPECT_EQ(r.levelMeter->value(), 0);

    QByteArray loud = silent;
    // Index 10 is a multiple of ten, so it counts for the level: 0 lies 128 from the midpoint 128.
    // One such sample gives the full 128, so the level is not an average.
    loud[10] = char(0);
    record->feed(loud);
    EXPECT_EQ(r.levelMeter->value(), 128);
    EXPECT_EQ(static_cast<accessories::WaveBox *>(r.Picture2)->block(), loud) << "the block whose level shows";
    r.Timer4_Timer();  // a tick with no new block shows nothing again
    EXPECT_EQ(display->blocksShown(), 2u);

    QByteArray offTen = silent;
    // Index 15 is a multiple of five but not of ten: the wave draws it, the level passes over it,
    // and the meter falls back from 128 to 0.
    offTen[15] = char(0);
    record->feed(offTen);
    EXPECT_EQ(r.levelMeter->value(), 0) << "a sample off the tenths shows no level";

    r.voice[1]->click();
    EXPECT_EQ(r.voice[1]->text(), QStringLiteral("AF-OSC ON"));
    EXPECT_TRUE(r.Picture1->isVisible());
    EXPECT_FALSE(r.Picture2->isVisible());
    EXPECT_EQ(record->closes, 1) << "switching off stops the capture";
    EXPECT_EQ(spoken.back(), QStringLiteral("turning offf audio spectrum display"));

    // On again: a fresh capture, and the first block shown is a new one.
    r.levelDisplay_Switch(true);
    EXPECT_TRUE(display->isOn());
    EXPECT_EQ(record->opens, 2);
    // Still the silent, loud and offTen blocks: the count runs on through off and on, and
    // switching on shows no old block again.
    EXPECT_EQ(display->blocksShown(), 3u);
    record->feed(loud);
    EXPECT_EQ(display->blocksShown(), 4u);
}

TEST_F(LevelDisplayTest, CaptureThatCannotStartLeavesItOff)
{
    // CAT is on in this test, so the CAT check passes and the single message is the capture's own
    // error.
    record->failOpen = true;
    Root &r = rootWithCatOn();
    r.show();
    r.voice[1]->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("No sound input device (test)"));
    EXPECT_FALSE(displayOf(r)->isOn());
    EXPECT_EQ(r.voice[1]->text(), QStringLiteral("AF-OSC ON"));
    EXPECT_TRUE(r.Picture1->isVisible());
}

TEST_F(LevelDisplayTest, CatOffSwitchesItOff)
{
    Root &r = rootWithCatOn();
    // The window is never shown here, so the checks read the state and the caption, not
    // isVisible().
    r.voice[1]->click();
    ASSERT_TRUE(displayOf(r)->isOn());
    r.OpenSer_Click();  // CAT OFF
    EXPECT_FALSE(r.radio->catOn());
    EXPECT_FALSE(displayOf(r)->isOn());
    EXPECT_EQ(r.voice[1]->text(), QStringLiteral("AF-OSC ON"));
    EXPECT_EQ(record->closes, 1);
}

}  // namespace
}  // namespace pelorin::test
