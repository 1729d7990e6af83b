// The frequency displays: the labels show what the window's VfoDisplays holds, and the handlers read
// the texts there, whatever a label says.
#include "tests/Fixture.h"

#include "tuning/EntryPart.h"
#include "tuning/TuningPart.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

#include <functional>

namespace pelorin::test {
namespace {

using Displays = RootFixture;

std::array<QLabel *, VfoDisplays::kCount> labelsOf(const Root &r)
{
    return {r.DISPLAY1, r.DISPLAY2, r.TDISPLAY[0], r.TDISPLAY[1]};
}

TEST_F(Displays, TheLabelsShowTheModel)
{
    Root &r = makeRoot();
    const auto labels = labelsOf(r);
    for (int d = 0; d < VfoDisplays::kCount; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(labels[size_t(d)]->text(), r.displays->text(d)) << "from the start";
        r.displays->setText(d, QStringLiteral("7.050.000"));
        for (int other = 0; other < VfoDisplays::kCount; ++other)
            EXPECT_EQ(labels[size_t(other)]->text(), r.displays->text(other));
        EXPECT_EQ(labels[size_t(d)]->text(), "7.050.000");
    }
    // An index outside the displays holds nothing and changes nothing.
    r.displays->setText(VfoDisplays::kCount, QStringLiteral("1.000.000"));
    EXPECT_TRUE(r.displays->text(VfoDisplays::kCount).isEmpty());
    EXPECT_EQ(r.DISPLAY1->text(), "7.050.000");
}

TEST_F(Displays, ThePollWritesTheModel)
{
    Root &r = rootWithCatOn();
    link.sim().setFrequency(14200000);
    r.radio->poll();
    EXPECT_EQ(r.displays->text(VfoDisplays::Vfo1), "14.200.000");
    EXPECT_EQ(r.DISPLAY1->text(), "14.200.000");
}

// A label changed behind the window's back: each handler that reads a display still goes by the
// model, and the next write puts the label right.
TEST_F(Displays, HandlersReadTheModelNotTheLabel)
{
    struct Case {
        const char *name;
        std::function<void(Root &)> act;
        std::function<void(Root &)> check;
    };
    const Case cases[] = {
        {"band detection", [](Root &r) { r.BandDetect(); }, [](Root &r) { EXPECT_EQ(r.Vfo1Band, "40"); }},
        {"copy VFO1 to VFO2", [](Root &r) { r.tuning->AB_Click(); },
         [](Root &r) {
             EXPECT_EQ(r.displays->text(VfoDisplays::Vfo2), "7.050.000");
             EXPECT_EQ(r.DISPLAY2->text(), "7.050.000");
         }},
        {"spoken display",
         [](Root &r) {
             r.activity->setOn(Activity::Voice, true);
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                                 Qt::NoModifier);
             QCoreApplication::sendEvent(r.DISPLAY1, &press);
             QCoreApplication::sendEvent(r.DISPLAY1, &release);
         },
         [this](Root &) { EXPECT_EQ(spoken.value(0), "v f o 1, frequency 7 . 0 5 0 . 0 0 0  "); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spoken.clear();
        Root &r = makeRoot();
        showFrequency(r, 0, QStringLiteral("7.050.000"));
        r.DISPLAY1->setText(QStringLiteral("14.200.000"));
        c.act(r);
        c.check(r);
    }
}

TEST_F(Displays, TheEntryTypesIntoTheModel)
{
    Root &r = rootWithCatOn();
    r.entry->entervfo1_Click();
    r.entry->num_Click(1);
    ASSERT_EQ(r.displays->text(VfoDisplays::Vfo1), "1_");
    r.DISPLAY1->setText(QStringLiteral("99_"));
    r.entry->num_Click(4);
    EXPECT_EQ(r.displays->text(VfoDisplays::Vfo1), "14_");
    EXPECT_EQ(r.DISPLAY1->text(), "14_");
}

// A frequency the radio takes (a command, the poll, a remote station's status) shows at once on the
// display of its VFO, but never over an entry being typed or while the crossband repeater runs them.
TEST_F(Displays, TheRadiosFrequencyShowsAtOnceOnItsVfosDisplay)
{
    struct Case {
        const char *name;
        bool sat, cross, entry;
        cat::Vfo vfo;
        const char *d1, *d2;  // the displays after 7.050.000 went to the VFO
    };
    const char *a = "145.500.000", *b = "433.500.000", *f = "7.050.000";
    const Case cases[] = {
        {"main VFO", false, false, false, cat::Vfo::Main, f, b},
        {"satellite transmit VFO outside satellite mode", false, false, false, cat::Vfo::SatTx, a, f},
        {"satellite receive VFO outside satellite mode", false, false, false, cat::Vfo::SatRx, a, b},
        {"satellite receive VFO", true, false, false, cat::Vfo::SatRx, f, b},
        {"main VFO in satellite mode", true, false, false, cat::Vfo::Main, a, b},
        {"crossband repeater", false, true, false, cat::Vfo::Main, a, b},
        {"entry open on VFO1", false, false, true, cat::Vfo::Main, "1_", b},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Root &r = rootWithCatOn();
        r.displays->setText(VfoDisplays::Vfo1, QString::fromLatin1(a));
        r.displays->setText(VfoDisplays::Vfo2, QString::fromLatin1(b));
        RadioStateDoor(*r.radio).setSatOn(c.sat);
        r.radio->setCrossOn(c.cross);
        if (c.entry) {
            r.entry->entervfo1_Click();
            r.entry->num_Click(1);
        }
        RadioStateDoor(*r.radio).setFrequency(c.vfo, 7'050'000);
        EXPECT_EQ(r.DISPLAY1->text(), QString::fromLatin1(c.d1));
        EXPECT_EQ(r.DISPLAY2->text(), QString::fromLatin1(c.d2));
        r.radio->setCrossOn(false);
    }
}

}  // namespace
}  // namespace pelorin::test
