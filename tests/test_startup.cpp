// The main window's way in and out: the settings loader, the start-up, scaling on resize, and the
// unload, on fresh main windows whose ports run on the in-process FT-847 line.
#include "memory/MemoryLists.h"
#include "memory/MemoryPart.h"
#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "tests/Fixture.h"
#include "tuning/EntryPart.h"
#include "tuning/TuningPart.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableView>

#include <functional>
#include <map>
#include <vector>

using namespace pelorin;

namespace {

// One stored setting. Section and key are taken as Latin-1, the value as UTF-8.
struct Setting {
    const char *section, *key, *value;
};

// The colour the displays keep when no colour is stored or the stored text is not a usable number.
const QColor kDesignDisplayColour(0x80, 0x80, 0xFF);

// Asks for the widget's own hidden flag, so it also works in a window that was not shown yet,
// where isVisible() would be false for each control.
bool shown(const QWidget *w) { return !w->isHidden(); }

// Each case starts like a new program run: a settings folder of its own holding exactly the given
// settings, a new main window, no companion window loaded.
class StartBase : public test::RootFixture {
protected:
    // The order matters: the old window goes first, while its settings folder is still in force,
    // then the folder changes, and the settings are stored before makeRoot() so that the new
    // window finds them from its first line on.
    Root &freshRoot(const std::vector<Setting> &settings)
    {
        root.reset();  // unloads the companion windows with it
        setRootInstance(nullptr);
        // The number rises with each call (config1, config2, ...), so a case never reads what an
        // earlier case of the same test stored.
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config%1").arg(++m_run));
        link.clearRecords();
        messages.clear();
        for (const Setting &s : settings)
            store(QLatin1String(s.section), QLatin1String(s.key), QString::fromUtf8(s.value));
        return makeRoot();
    }

    int m_run = 0;
};

// ---- Settings loader -------------------------------------------------------------------------------

class Loader : public StartBase {
protected:
    // Runs the settings loader alone, without the rest of the start-up: the window is not shown by
    // it, and no about box comes up.
    Root &loadWith(const std::vector<Setting> &settings)
    {
        Root &r = freshRoot(settings);
        r.ProgramSettings();
        return r;
    }
};

TEST_F(Loader, EmptyStoreGivesDefaultsAndLeavesRotorPortAndDialogsAlone)
{
    Root &fresh = freshRoot({});
    // Rotor settings and log widths are noted before the load and compared after it, so the test
    // holds whatever the design values are.
    const QString rotorSettings = fresh.rotorPort->settings();
    std::vector<int> logWidths;
    for (int c = 0; c < fresh.logGrid->model()->columnCount(); ++c)
        logWidths.push_back(fresh.logGrid->columnWidth(c));

    // From here on the checks look at what an empty store leaves: defaults where the loader sets
    // one, the noted values where it has to keep its hands off.
    fresh.ProgramSettings();

    EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QStringLiteral("CAT"));
    EXPECT_EQ(ROOT().radio->PacingLimit, QStringLiteral("250"));
    EXPECT_FALSE(frmIntervalLoaded());
    EXPECT_EQ(fresh.TunePacingMs, 600);
    EXPECT_EQ(fresh.STEPpic->text(), QStringLiteral("KHZ-STEP: 1.0"));  // the step the buttons take
    EXPECT_EQ(fresh.DISPLAY1->palette().color(QPalette::Window), kDesignDisplayColour);
    EXPECT_EQ(ROOT().radio->CatSettings, QStringLiteral("57600,n,8,1"));
    EXPECT_EQ(fresh.catPort->settings(), QStringLiteral("57600,n,8,1"));
    EXPECT_FALSE(fresh.catPort->portOpen());
    EXPECT_FALSE(serialPortLoaded());
    EXPECT_TRUE(fresh.FASTTUNE1->isHidden());
    EXPECT_EQ(fresh.ARS->text(), QStringLiteral("ARS ON"));
    for (int c = 0; c < fresh.logGrid->model()->columnCount(); ++c)
        EXPECT_EQ(fresh.logGrid->columnWidth(c), logWidths[c]) << c;
    RepeaterDialog &rep = Repeater();
    // The repeater rows count from 1 to 8. The helper functions turn a row into the index of its
    // begin, end and description box.
    for (int r = 1; r <= 8; ++r) {
        EXPECT_EQ(rep.Text[RepeaterDialog::beginBox(r)]->text(), QStringLiteral("XXX . XXX . XXX")) << r;
        EXPECT_EQ(rep.Text[RepeaterDialog::endBox(r)]->text(), QStringLiteral("XXX . XXX . XXX")) << r;
        EXPECT_TRUE(rep.Text[RepeaterDialog::descBox(r)]->text().isEmpty()) << r;
    }
    for (int r = 1; r <= 8; ++r) {
        EXPECT_FALSE(rep.Check[r]->isChecked()) << r;
        EXPECT_FALSE(rep.Combo[r]->isEnabled()) << r;
        EXPECT_TRUE(rep.Combo[r]->currentText().isEmpty()) << r;
    }
    EXPECT_FALSE(ROOT().radio->BinaryCat);
    EXPECT_TRUE(fresh.EasyCommPortName.isEmpty());
    EXPECT_FALSE(fresh.rotorPort->portOpen());
    EXPECT_EQ(fresh.rotorPort->commPort(), 1);
    EXPECT_EQ(fresh.rotorPort->settings(), rotorSettings);
    // Neither port was opened and nobody was told anything: an empty store is a normal first
    // start, not an error.
    EXPECT_TRUE(link.events(ft847::PortEvent::Opened).isEmpty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(Loader, PttLineAndPacing)
{
    struct Ptt {
        const char *stored, *line;
    };
    for (const Ptt c : {Ptt{"", "CAT"}, Ptt{"RTS", "RTS"}, Ptt{"DTR", "DTR"}}) {
        // An empty text counts as no choice and gives CAT, the same as a missing key.
        loadWith({{"Serial", "ptt", c.stored}});
        EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QLatin1String(c.line)) << c.stored;
    }

    // The interval dialog's own load reads the same key and shows the same count.
    struct Pacing {
        // The limit is kept as text. dialogLoaded tells whether the load brought up the interval
        // dialog, which happens for a usable count only; for the others the slider value is not
        // looked at.
        const char *stored, *limit;
        bool dialogLoaded;
        int slider;
    };
    // A count above the slider's range is its top; below 1 it is the default.
    for (const Pacing c :
         {Pacing{"1000", "1000", true, 1000}, Pacing{" 500", "500", true, 500}, Pacing{"2000", "1000", true, 1000},
          Pacing{"99999999999", "1000", true, 1000}, Pacing{"0", "250", false, 0}, Pacing{" 0", "250", false, 0},
          Pacing{"-5", "250", false, 0}, Pacing{"abc", "250", false, 0}}) {
        SCOPED_TRACE(c.stored);
        // Traced: " 500" loses its blank and gives 500, "2000" is held to 1000, and so is
        // "99999999999", which does not fit 32 bits. "0", "-5" and "abc" give the default 250 and
        // leave the dialog unloaded.
        loadWith({{"Intervals", "Pacing", c.stored}});
        EXPECT_EQ(ROOT().radio->PacingLimit, QLatin1String(c.limit));
        ASSERT_EQ(frmIntervalLoaded(), c.dialogLoaded);
        if (c.dialogLoaded) {
            EXPECT_EQ(frmInterval().Slider3->value(), c.slider);
        }
    }
}

TEST_F(Loader, ASettingsFileThatDoesNotParseIsKeptAsideAndTheLoaderStartsFromDefaults)
{
    // Junk at the start of the file: the user's settings stay in the ".bad" file, byte for byte.
    const QByteArray junk("\x01\x02\x03 garbage\n[Serial]\nptt=RTS\n[Intervals]\nPacing=500\n");
    Root &r = freshRoot({});
    // The path depends on the settings folder in force, so it can be asked for only after
    // freshRoot() has set the new one.
    const QString path = SettingsStore::filePath(QStringLiteral("Vantorel"));
    // With no settings given, nothing has been stored in the new folder yet, so it may not exist.
    QDir().mkpath(SettingsStore::folder());
    {
        // The file lives in a block of its own: it is closed, and its bytes written out, before
        // the loader reads them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    r.ProgramSettings();
    EXPECT_EQ(Radio::pttLineText(ROOT().radio->pttLine()), QStringLiteral("CAT"));
    EXPECT_EQ(ROOT().radio->PacingLimit, QStringLiteral("250"));
    r.fast1_Click(0);  // a setting stored afterwards goes to a new file
    pumpEvents();
    // One message for the whole run, although the file is read many times and written to once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Vantorel.ini.bad")));
    QFile bad(path + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), junk);
    // The new file holds the setting stored after the load, while the "ptt=RTS" line of the
    // damaged file is not carried over, though it could be read by eye.
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("fasttune")), QStringLiteral("on"));
    EXPECT_EQ(stored(QStringLiteral("Serial"), QStringLiteral("ptt")), QStringLiteral("<missing>"));
}

TEST_F(Loader, StepCaptionAndDisplayColour)
{
    struct Step {
        const char *stored, *caption;
    };
    // From 1000 up the step is shown in kHz with one decimal (12500 gives 12.5), below that as it
    // is stored (750 stays 750). 0 means the timed step, and an empty text leaves the caption
    // without a number.
    for (const Step c : {Step{"100000", "KHZ-STEP: 100.0"}, Step{"0", "KHZ-STEP: TIMED"},
                         Step{"12500", "KHZ-STEP: 12.5"}, Step{"750", "KHZ-STEP: 750"}, Step{"", "KHZ-STEP: "}}) {
        Root &r = loadWith({{"KHZ", "Step", c.stored}});
        EXPECT_EQ(r.STEPpic->text(), QLatin1String(c.caption)) << c.stored;
    }

    // A step the program cannot use is told once at the start and replaced by 1 kHz.
    for (const char *bad : {"abc", "-5000", "12.5", "99999999"}) {
        SCOPED_TRACE(bad);
        messages.clear();
        Root &r = loadWith({{"KHZ", "Step", bad}});
        EXPECT_EQ(r.STEPpic->text(), "KHZ-STEP: 1.0");
        ASSERT_EQ(messages.size(), 1u);
        // The message quotes the text as it was stored, so the user can find it in the settings
        // file.
        EXPECT_TRUE(messages[0].text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(bad))));
        // The replacement is written back as 1000, so the next start reads a good step and does
        // not tell again.
        EXPECT_EQ(stored(QStringLiteral("KHZ"), QStringLiteral("Step")), "1000");
    }
    messages.clear();

    struct Colour {
        const char *stored;
        QColor painted;
    };
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    // The number has blue in its high byte: 16761024 is hex FFC0C0, which paints red C0, green C0,
    // blue FF. The negative value selects the palette's button colour. A hex text or a leading
    // blank is not accepted here, although the pacing count does accept a blank.
    for (const Colour c : {Colour{"-2147483633", buttonFace}, Colour{"16761024", QColor(0xC0, 0xC0, 0xFF)},
                           Colour{"&HFFC0C0", kDesignDisplayColour}, Colour{" 65280", kDesignDisplayColour}}) {
        SCOPED_TRACE(c.stored);
        Root &r = loadWith({{"Graphic", "Color", c.stored}});
        EXPECT_EQ(r.DISPLAY1->palette().color(QPalette::Window), c.painted);
        EXPECT_EQ(r.VFOa0->palette().color(QPalette::Window), c.painted);
        // Unlike a bad step, a colour that cannot be used stays in the store as it was and brings
        // no correction.
        EXPECT_EQ(stored(QStringLiteral("Graphic"), QStringLiteral("Color")), QLatin1String(c.stored));
    }
}

TEST_F(Loader, CatPortOpensOnlyForExactComNames)
{
    struct Case {
        const char *port;
        int opened;  // 0: the port stays closed
    };
    // The name must match letter for letter: lower case, a trailing blank and a number beyond 8
    // all leave the port closed.
    for (const Case c : {Case{"COM3", 3}, Case{"COM8", 8}, Case{"com3", 0}, Case{"COM9", 0}, Case{"COM3 ", 0}}) {
        SCOPED_TRACE(c.port);
        // The speed is stored in each case, so the refused names also show that it is not taken
        // over without a port.
        Root &r = loadWith({{"Serial", "Port", c.port}, {"Serial", "speed1", "9600,n,8,2"}});
        EXPECT_EQ(r.catPort->portOpen(), c.opened != 0);
        if (c.opened) {
            EXPECT_EQ(r.catPort->commPort(), c.opened);
            // The last opening is the one of this case; its path shows that the port number
            // reached the device and not just the label.
            EXPECT_EQ(link.events(ft847::PortEvent::Opened).last().path, test::devicePath(c.opened));
            EXPECT_EQ(r.catPort->settings(), QStringLiteral("9600,n,8,2"));
            EXPECT_EQ(r.com1pic->text(), QStringLiteral("COM%1").arg(c.opened));
            // The radio keeps the bare number as text, "3" and not "COM3".
            EXPECT_EQ(ROOT().radio->CatPortName, QString::number(c.opened));
            // The CAT line keys nothing when it opens.
            EXPECT_FALSE(link.dtr());
        } else {
            EXPECT_FALSE(serialPortLoaded());
            EXPECT_TRUE(link.events(ft847::PortEvent::Opened).isEmpty());
            // A refused name leaves the default line settings and the COM1 label; the stored
            // "9600,n,8,2" is ignored.
            EXPECT_EQ(r.catPort->settings(), QStringLiteral("57600,n,8,1"));
            EXPECT_EQ(r.com1pic->text(), QStringLiteral("COM1"));
        }
        // A port name that is not known is passed over without a message.
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(Loader, FastTuneAndArsActOnLowerCaseOnly)
{
    struct Case {
        const char *stored;
        bool acts;
    };
    for (const Case c : {Case{"on", true}, Case{"ON", false}, Case{"On", false}}) {
        SCOPED_TRACE(c.stored);
        Root &r = loadWith({{"operation", "fasttune", c.stored}, {"operation", "ars", c.stored}});
        EXPECT_EQ(shown(r.FASTTUNE1), c.acts);
        // Button and lamp go together: the button reads "ARS OFF" exactly when the lamp ARSpic is
        // shown.
        EXPECT_EQ(r.ARS->text(), c.acts ? QStringLiteral("ARS OFF") : QStringLiteral("ARS ON"));
        EXPECT_EQ(shown(r.ARSpic), c.acts);
        // A spelling the loader does not act on is left in the store as it is, neither corrected
        // nor removed.
        EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("fasttune")), QLatin1String(c.stored));
    }
    // "off" runs the slow-dial handler, which switches a shown fast-tune lamp off.
    Root &r = freshRoot({{"operation", "fasttune", "off"}});
    // The lamp is lit by hand first. It is hidden in a new window anyway, so without this step the
    // check below would pass even if "off" did nothing.
    r.tuning->setFastTune(true);
    r.ProgramSettings();
    EXPECT_TRUE(r.FASTTUNE1->isHidden());
}

TEST_F(Loader, GridWidthSkipsOnlyTheUnusableColumn)
{
    Root &fresh = freshRoot({});
    // Both columns are ones the loader must leave alone: column 3 gets an unusable text, and
    // column 0 of the sked grid gets no key.
    const int designCol3 = fresh.logGrid->columnWidth(3);
    const int designSked0 = fresh.skedGrid->columnWidth(0);
    // Widths are stored in twips, 15 to a pixel.
    for (int c = 0; c <= 12; ++c)
        store(QStringLiteral("logwidth"), QString::number(c),
              c == 3 ? QStringLiteral("abc") : QString::number((40 + c) * 15));
    // 1161 / 15 is 77.4, so the column gets 77 pixels: twips that do not divide evenly are no
    // reason to refuse a width.
    store(QStringLiteral("skedwidth"), QStringLiteral("1"), QStringLiteral("1161"));
    store(QStringLiteral("skedwidth"), QStringLiteral("9"), QStringLiteral("90"));  // no such column

    fresh.ProgramSettings();

    // The columns after the bad one are still set: "abc" in column 3 does not end the loop over
    // the others.
    for (int c = 0; c <= 12; ++c)
        EXPECT_EQ(fresh.logGrid->columnWidth(c), c == 3 ? designCol3 : 40 + c) << c;
    EXPECT_EQ(fresh.skedGrid->columnWidth(0), designSked0);
    EXPECT_EQ(fresh.skedGrid->columnWidth(1), 77);
}

TEST_F(Loader, ArsRowsTakeEachKeyOnItsOwn)
{
    // A missing key never takes the text of the key read before it.
    loadWith({{"ars", "qrg1begin", "145.600.000"},
              {"ars", "qrg2desc", "70cm"},
              {"ars", "ars1", "ON"},
              {"ars", "ars3", "on"},
              {"ars", "ars8", "OFF"},
              {"ars", "offset2", "-7.6mhz"}});
    RepeaterDialog &rep = Repeater();
    EXPECT_EQ(rep.Text[RepeaterDialog::beginBox(1)]->text(), QStringLiteral("145.600.000"));
    EXPECT_EQ(rep.Text[RepeaterDialog::endBox(1)]->text(), QStringLiteral("XXX . XXX . XXX"));
    EXPECT_EQ(rep.Text[RepeaterDialog::descBox(2)]->text(), QStringLiteral("70cm"));
    // Exactly "ON" ticks a row, and the tick is what enables its boxes; "on" in row 3 and "OFF" in
    // row 8 do nothing. Row 2 shows its stored offset although it stays switched off.
    for (int r = 1; r <= 8; ++r) {
        EXPECT_EQ(rep.Check[r]->isChecked(), r == 1) << r;
        EXPECT_EQ(rep.Combo[r]->isEnabled(), r == 1) << r;
        EXPECT_EQ(rep.Text[RepeaterDialog::beginBox(r)]->isEnabled(), r == 1) << r;
        EXPECT_EQ(rep.Combo[r]->currentText(), r == 2 ? QStringLiteral("-7.6mhz") : QString()) << r;
    }
}

TEST_F(Loader, ByteModeOnlyForLowerCaseJapanese)
{
    struct Case {
        std::vector<Setting> settings;
        bool binary;
    };
    const Case cases[] = {
        {{{"Serial", "language", "japanese"}}, true},
        {{{"Serial", "language", "Japanese"}}, false},
        {{{"Serial", "language", "european"}}, false},
        // The key read just before holds the text; a missing language is still no byte mode.
        {{{"ars", "offset8", "japanese"}}, false},
    };
    for (const Case &c : cases) {
        // The flag starts out as the opposite of what is expected, so the loader must set it in
        // both directions; a flag that was merely left alone fails the case.
        radioSettings = [=](Radio &radio) { radio.BinaryCat = !c.binary; };
        loadWith(c.settings);
        EXPECT_EQ(ROOT().radio->BinaryCat, c.binary) << c.settings.begin()->value;
    }
}

TEST_F(Loader, RotorPortOpensOnlyWhenNamedSwitchedOnAndFree)
{
    struct Case {
        const char *name;
        std::vector<Setting> settings;
        const char *portName;
        int number;
        const char *lineSettings;
        bool open;
    };
    // Name, number and line settings are taken over even when the port stays closed. Without
    // port2, though, the rest is not looked at: "4800,n,8,1" is ignored and port 1 keeps 9600.
    // With port2 but no settings2 the line runs at 57600.
    const Case cases[] = {
        {"port2 missing",
         {{"Serial", "settings2", "4800,n,8,1"}, {"Serial", "easycomm", "1"}},
         "",
         1,
         "9600,n,8,1",
         false},
        {"COM3 on", {{"Serial", "port2", "3"}, {"Serial", "easycomm", "1"}}, "3", 3, "57600,n,8,1", true},
        {"COM4 at 4800",
         {{"Serial", "port2", "4"}, {"Serial", "settings2", "4800,n,8,1"}, {"Serial", "easycomm", "1"}},
         "4",
         4,
         "4800,n,8,1",
         true},
        {"COM3 off", {{"Serial", "port2", "3"}, {"Serial", "easycomm", "0"}}, "3", 3, "57600,n,8,1", false},
        {"COM3 easycomm missing", {{"Serial", "port2", "3"}}, "3", 3, "57600,n,8,1", false},
        {"on the CAT port",
         {{"Serial", "Port", "COM3"}, {"Serial", "port2", "3"}, {"Serial", "easycomm", "1"}},
         "3",
         3,
         "57600,n,8,1",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Root &r = loadWith(c.settings);
        EXPECT_EQ(r.EasyCommPortName, QLatin1String(c.portName));
        EXPECT_EQ(r.rotorPort->commPort(), c.number);
        EXPECT_EQ(r.rotorPort->settings(), QLatin1String(c.lineSettings));
        // An ASSERT, since the checks on the opening below make sense only when the port's state
        // is the expected one.
        ASSERT_EQ(r.rotorPort->portOpen(), c.open);
        EXPECT_TRUE(link.events(ft847::PortEvent::OpenFailed).isEmpty());  // not even tried on a busy device
        if (c.open) {
            const auto opened = link.events(ft847::PortEvent::Opened);
            ASSERT_FALSE(opened.isEmpty());
            EXPECT_EQ(opened.last().path, test::devicePath(c.number));
            // The settings are taken from the opening itself: they have to be in place before the
            // port opens, not set afterwards.
            EXPECT_EQ(opened.last().settings.toString(), QLatin1String(c.lineSettings));
        }
    }
    // The CAT port keeps its device.
    EXPECT_TRUE(root->catPort->portOpen());
    // After the loop root is still the window of the last case, where both ports were given COM3.
    EXPECT_EQ(root->catPort->commPort(), 3);
}

// ---- Start-up ----------------------------------------------------------------------------------------

class Startup : public StartBase {
protected:
    void SetUp() override
    {
        StartBase::SetUp();
        // A modal box that opens is recorded and closed, so that a start-up never hangs on it. The
        // watch looks on every pass of the event loop (the box's own included), not after a time.
        QObject::connect(&m_modalWatch, &QTimer::timeout, [this] {
            // The cast passes over modal widgets that are no dialogs, and activeModalWidget() is
            // null while no box is open, so most passes do nothing.
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                modals.push_back(box->objectName());
                // The about box's Esc ends the program: its "OK" closes it.
                if (box->objectName() == QLatin1String("frmAbout"))
                    box->accept();
                else
                    box->reject();
            }
        });
        // An interval of 0 makes the timer fire whenever the event loop has handled its other
        // events. A modal box runs such a loop itself, so the watch reaches the box from inside
        // it.
        m_modalWatch.start(0);
    }

    // A fresh start-up; the about box stays shut unless the case stores "try" "about" itself.
    Root &startWith(const std::vector<Setting> &settings, const std::function<void(Root &)> &before = {})
    {
        // The steps in order: window made, about box turned off, the case's own preparation,
        // start-up. The preparation therefore finds a built window and seeded files, but nothing
        // that Form_Load() sets yet.
        Root &r = freshRoot(settings);
        // A case that stores its own "about" text keeps it; overwriting it here would make the
        // about box untestable.
        if (!SettingsStore::contains(QStringLiteral("Vantorel"), QStringLiteral("try"), QStringLiteral("about")))
            store(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
        if (before)
            before(r);
        // Cleared right before the start-up, so the list names the boxes of this start and none
        // from building the window.
        modals.clear();
        r.Form_Load();
        return r;
    }

    QTimer m_modalWatch;
    // Object names of the dialogs the watch closed, in the order they came up.
    QStringList modals;
};

TEST_F(Startup, FreshStorePollsWhenSwitchedOnAndKeepsTheDesignView)
{
    Root &r = startWith({});

    EXPECT_FALSE(r.EndRequested);
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_EQ(ROOT().radio->WaitMs, Radio::kDefaultWaitMs);
    EXPECT_EQ(ROOT().radio->PollMs, Radio::kDefaultPollMs);
    // Asked for and real interval differ: the timer is asked for 1 ms but runs no faster than its
    // granularity. A test on interval() alone would not show what was stored.
    EXPECT_EQ(r.pollTimer->requestedInterval(), 1);
    EXPECT_GE(r.pollTimer->interval(), PollTimer::kGranularityMs);
    // The timers are set up but stand still: polling begins when CAT is switched on, which a start
    // without stored settings does not do.
    EXPECT_FALSE(r.pollTimer->isActive());
    EXPECT_FALSE(r.levelMeterTimer->isActive());
    EXPECT_FALSE(r.tunerWatchTimer->isActive());
    EXPECT_TRUE(r.isVisible());

    EXPECT_TRUE(r.remoteLink.GuestAccess);
    EXPECT_TRUE(r.TunerReady);
    EXPECT_EQ(r.entry->LastBandKey, QStringLiteral("2m"));
    EXPECT_EQ(r.CaptureSamples, 5000);
    EXPECT_EQ(r.levelMeter->maximum(), 128);
    EXPECT_EQ(r.levelMeter->minimum(), 0);
    EXPECT_FALSE(r.remoteLink.ClientLoadPending || r.remoteLink.ServerLoadPending || r.remoteLink.VoipLoadPending);

    // The casts give the list a single element type, as the members are of different widget
    // classes.
    for (QWidget *w : {(QWidget *)r.com1pic, (QWidget *)r.VFOpic, (QWidget *)r.FM1pic, (QWidget *)r.fm2pic,
                       (QWidget *)r.LOGFrame, (QWidget *)r.STEPpic, (QWidget *)r.crossbandSpeedSlider})
        EXPECT_TRUE(shown(w)) << w->objectName().toStdString();
    for (QWidget *w :
         {(QWidget *)r.MEMPIC1, (QWidget *)r.SKEDFrame, (QWidget *)r.MEMFrame, (QWidget *)r.BCmemFrame,
          (QWidget *)r.SpecialMEMFrame, (QWidget *)r.REPmemFrame, (QWidget *)r.Frame1, (QWidget *)r.voice[2]})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();

    EXPECT_EQ(r.OpenSer->text(), QStringLiteral("CAT ON"));
    EXPECT_FALSE(r.catPort->portOpen());
    // Not a single byte goes out on the line before the user switches CAT on.
    EXPECT_TRUE(link.writes().isEmpty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(Startup, IntervalsAboveTheDialogsRangeAreHeldToItsTop)
{
    // Hand-edited intervals: "Wait=32767" made each of the start-up's waits last half a minute.
    struct Case {
        const char *wait, *poll;
        int waitMs, pollMs;
    };
    // 256 is the first value above the top and 255 the top itself, which passes unchanged. At the
    // lower end -7 becomes a poll interval of 1.
    for (const Case c :
         {Case{"32767", "99999999", 255, 255}, Case{"256", "300", 255, 255}, Case{"255", "-7", 255, 1}}) {
        SCOPED_TRACE(c.wait);
        // Stays at -1 if the timer below never fires, which then fails the comparison instead of
        // passing on a leftover number.
        int waitInForce = -1;
        Root &r = startWith({{"Intervals", "Wait", c.wait}, {"Intervals", "Poll", c.poll}}, [&](Root &fresh) {
            // The first events that the start-up pumps come after it read the intervals: note the
            // wait in force, then let the rest of the start-up run without the long waits.
            QTimer::singleShot(0, &fresh, [&] {
                waitInForce = ROOT().radio->WaitMs;
                // The wait is overwritten here, so after the start-up the radio no longer holds
                // the value under test; that is why the check uses the noted copy.
                ROOT().radio->WaitMs = 0;
            });
        });
        // The poll interval needs no such copy: nothing in the test changes it, so it is read from
        // the radio and from the timer after the start.
        EXPECT_EQ(waitInForce, c.waitMs);
        EXPECT_EQ(ROOT().radio->PollMs, c.pollMs);
        EXPECT_EQ(r.pollTimer->requestedInterval(), c.pollMs);
        EXPECT_FALSE(r.EndRequested);
    }
}

TEST_F(Startup, StoredTunerFlagsIntervalsViewAndStartMode)
{
    // Which of the main window's views is expected; each is checked both as shown and as the only
    // one shown.
    enum Frame { LOG, SKED, MEM, SPECIAL };
    struct Case {
        const char *name;
        std::vector<Setting> settings;
        // Timer and button are given a state beforehand because a missing key has to leave them as
        // they are: "memS2, normal" stores no ZTT, and its running timer must still run
        // afterwards.
        bool timer6Before, tunerButtonBefore;  // as set before the start-up
        bool timer6, tunerButton;
        int waitMs, pollMs;
        Frame view;
        const char *storedView;
        bool catOn;
    };
    // A stored "1" switches the tuner timer or button on and "0" switches it off, each from the
    // opposite state. A wait of 0 or none gives 10, and a poll of "abc", 0 or none gives 1. Of the
    // start modes used here just "autoconnect" opens the CAT port.
    const Case cases[] = {
        {"sked, autoconnect",
         {{"Tuner", "ZTT", "1"},
          {"Intervals", "Wait", "25"},
          {"Intervals", "Poll", "40"},
          {"operation", "start", "sked"},
          {"Serial", "VantorelStart", "autoconnect"}},
         false,
         false,
         true,
         false,
         25,
         40,
         SKED,
         "sked",
         true},
        {"mem1, Server",
         {{"Tuner", "ZTT", "0"},
          {"Tuner", "OTT", "1"},
          {"Intervals", "Wait", "0"},
          {"Intervals", "Poll", "abc"},
          {"operation", "start", "mem1"},
          {"Serial", "VantorelStart", "Server"}},
         true,
         false,
         false,
         true,
         10,
         1,
         MEM,
         "mem1",
         false},
        {"memS2, normal",
         {{"Tuner", "OTT", "0"},
          {"Intervals", "Poll", "0"},
          {"operation", "start", "memS2"},
          {"Serial", "VantorelStart", "normal"}},
         true,
         true,
         true,
         false,
         10,
         1,
         SPECIAL,
         "memS2",
         false},
        // Start-up mode missing: the texts read before it ("OTT", "easycomm") are not taken for it.
        {"unknown view, start missing",
         {{"Tuner", "OTT", "autoconnect"}, {"Serial", "easycomm", "autoconnect"}, {"operation", "start", "memS"}},
         false,
         false,
         false,
         false,
         10,
         1,
         LOG,
         "memS",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Root &r = startWith(c.settings, [&](Root &fresh) {
            if (c.timer6Before)
                fresh.tunerWatchTimer->start();
            if (c.tunerButtonBefore) {
                // Button and slider take the same place in turn. The slider is hidden along with
                // it, so that the window starts from a state it can really have.
                fresh.setTunerButtonShown(true);
                fresh.crossbandSpeedSlider->hide();
            }
        });

        EXPECT_EQ(r.tunerWatchTimer->isActive(), c.timer6);
        EXPECT_EQ(shown(r.voice[2]), c.tunerButton);
        EXPECT_EQ(shown(r.crossbandSpeedSlider), !c.tunerButton);
        EXPECT_EQ(ROOT().radio->WaitMs, c.waitMs);
        EXPECT_EQ(ROOT().radio->PollMs, c.pollMs);
        EXPECT_EQ(r.pollTimer->requestedInterval(), c.pollMs);

        // Ordinary and special memories share the memory picture, which replaces both the VFO
        // picture and the step caption.
        const bool memView = c.view == MEM || c.view == SPECIAL;
        EXPECT_EQ(shown(r.LOGFrame), c.view == LOG);
        EXPECT_EQ(shown(r.SKEDFrame), c.view == SKED);
        EXPECT_EQ(shown(r.MEMFrame), c.view == MEM);
        EXPECT_EQ(shown(r.Frame1), c.view == SPECIAL);
        for (QWidget *w : {(QWidget *)r.BCmemFrame, (QWidget *)r.SpecialMEMFrame, (QWidget *)r.REPmemFrame})
            EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
        EXPECT_EQ(shown(r.MEMPIC1), memView);
        EXPECT_EQ(shown(r.VFOpic), !memView);
        EXPECT_EQ(shown(r.STEPpic), !memView);
        // The text is kept as stored even when it names no view: "memS" lacks its bank number and
        // falls back to the log, yet stays "memS".
        EXPECT_EQ(r.PrevStartView, QLatin1String(c.storedView));

        EXPECT_EQ(r.catPort->portOpen(), c.catOn);
        EXPECT_EQ(r.pollTimer->isActive(), c.catOn);
        EXPECT_EQ(r.OpenSer->text(), c.catOn ? QStringLiteral("CAT OFF") : QStringLiteral("CAT ON"));
        if (c.catOn) {
            const auto sent = writes();
            // At least three: polling may have added frames behind them. An ASSERT, because the
            // next lines index into the list.
            ASSERT_GE(sent.size(), 3);
            // A frame is five bytes with the command in the last. The order of the first three is
            // fixed, and 0x88 among them is the PTT release, which the unload tests look for too:
            // the radio is put on receive before anything else follows.
            EXPECT_EQ(sent[0], test::bytes({0, 0, 0, 0, 0x00}));
            EXPECT_EQ(sent[1], test::bytes({0, 0, 0, 0, 0x88}));
            EXPECT_EQ(sent[2], test::bytes({0, 0, 0, 0, 0x8E}));
            EXPECT_TRUE(shown(r.catpic1));
        } else {
            EXPECT_TRUE(link.writes().isEmpty());
        }
        EXPECT_TRUE(modals.isEmpty());
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(Startup, AboutBoxOnlyOutsideRestartsAndUnlessExactlyOff)
{
    struct Case {
        bool restarting;
        const char *about;
        bool boxShown;
    };
    // A restart skips the box even though "on" is stored. In the other case "OFF" is not the exact
    // "off", so the box still comes up.
    for (const Case c : {Case{true, "on", false}, Case{false, "OFF", true}}) {
        SCOPED_TRACE(c.about);
        Root &r = startWith({{"try", "about", c.about}}, [&](Root &fresh) { fresh.Restarting = c.restarting; });
        EXPECT_EQ(modals, c.boxShown ? QStringList{QStringLiteral("frmAbout")} : QStringList{});
        EXPECT_FALSE(r.EndRequested);
        // The box was closed with accept(), and the controls that the start-up shows afterwards
        // are there, so it did not end the program.
        EXPECT_TRUE(shown(r.com1pic));  // the start-up went on past the box
        EXPECT_TRUE(r.isVisible());
    }
}

// ---- Resize and scaling --------------------------------------------------------------------------------

// ---- Damaged files in a fresh data folder ---------------------------------------------------------------

// Every file under `folder` with a hash of its bytes: what a start may not change.
std::map<QString, QByteArray> filesUnder(const QString &folder)
{
    // Keyed by full path, so comparing two of these maps also finds a file that was added, removed
    // or renamed, such as a journal left beside a database.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened gets a mark of its own; it stays in the map and cannot be
        // mistaken for an empty file, which has a proper hash.
        out[path] = f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                                : QByteArray("<unreadable>");
    }
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Removed first, so the new bytes go into a new file and nothing of the old one remains, also
    // when `bytes` is empty.
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Bytes that are no database, the same in every run.
QByteArray noise(int size)
{
    QByteArray out(size, '\0');
    // The start value must not be 0: shifting and xor-ing 0 gives 0 again, and the result would be
    // a run of zero bytes instead of noise.
    quint32 x = 2463534242u;
    for (char &c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return out;
}

// A damaged database is said on the screen as the program starts: which file, that it is kept as it
// is, and what to do (the reset tool); nothing in the data folder is changed by the start.
TEST_F(Startup, ADamagedDatabaseIsSaidOnTheScreenAndKeptAsItIs)
{
    struct Case {
        const char *what;
        const char *file;  // the database damaged
        std::function<void(const QString &path)> damage;
        const char *listEmptied;  // a list the damage leaves empty
        const char *problem;      // part of the problem named
    };
    // Takes the first list that is not a special one. The pointer is used long after the loop, so
    // the entries of listSpecs() have to outlive it.
    const memory::ListSpec *mainList = nullptr;  // a list of the main database
    for (const memory::ListSpec &spec : memory::listSpecs())
        if (!spec.special && !mainList)
            mainList = &spec;
    ASSERT_NE(mainList, nullptr);
    const QString mainTable = QLatin1String(mainList->table);
    // The cases go from a file that is no database at all to one with a single bad page. The first
    // is reported by file name, the next three by the table that cannot be used, since there the
    // file itself still opens.
    const Case cases[] = {
        {"random bytes", "pelorin.mdb", [](const QString &path) { writeFile(path, noise(64 * 1024)); }, mainList->list,
         "pelorin.mdb cannot be read"},
        {"0 bytes", "pelorin.mdb", [](const QString &path) { writeFile(path, {}); }, mainList->list, mainList->table},
        {"other tables", "pelorin.mdb",
         [](const QString &path) {
             // A sound database with somebody else's table in it: it opens without error, so the
             // damage shows only when the list's table is looked for.
             QFile::remove(path);
             Database db;
             ASSERT_TRUE(db.open(path, Database::Mode::Create));
             ASSERT_TRUE(db.exec(QStringLiteral("create table ADDRESSES (name text, street text)")));
             ASSERT_TRUE(db.exec(QStringLiteral("insert into ADDRESSES values ('A', 'B')")));
         },
         mainList->list, mainList->table},
        {"a list lacking its columns", "pelorin.mdb",
         [&mainTable](const QString &path) {
             // Here the table has the right name and even a row, but none of the expected columns.
             // Looking for the name alone would not notice it.
             Database db;
             ASSERT_TRUE(db.open(path));
             ASSERT_TRUE(db.exec(QStringLiteral("drop table ") + mainTable));
             ASSERT_TRUE(db.exec(QStringLiteral("create table ") + mainTable + QStringLiteral(" (remark text)")));
             ASSERT_TRUE(db.exec(QStringLiteral("insert into ") + mainTable + QStringLiteral(" values ('mine')")));
         },
         mainList->list, mainList->table},
        {"a bad page", "ft847spm.mdb",
         [](const QString &path) {
             // The first page of the first special bank's table overwritten.
             int page = 0, pageSize = 0;
             {
                 // The block closes the database before its bytes are overwritten below, so no
                 // open connection stands between the test and the file.
                 Database db;
                 ASSERT_TRUE(db.open(path, Database::Mode::ReadOnly));
                 // SQLite keeps the first page of each table in sqlite_master; sorted by name, the
                 // first row is the first special bank.
                 DbRows rows = db.query(QStringLiteral("select rootpage from sqlite_master where type = 'table' "
                                                       "and name like 'QRGSpec%' order by name"));
                 ASSERT_TRUE(rows.next());
                 page = rows.value(0).toInt();
                 DbRows size = db.query(QStringLiteral("pragma page_size"));
                 ASSERT_TRUE(size.next());
                 pageSize = size.value(0).toInt();
             }
             // Page 1 holds the file header and the schema. Hitting it would make the whole file
             // unreadable, which is a different case from one bad table.
             ASSERT_GT(page, 1);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Pages count from 1: with 4096 bytes a page, page 3 begins at byte 8192.
             ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
             f.write(noise(pageSize));
         },
         nullptr, "ft847spm.mdb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index in the array gives each case a data folder of its own, data-0, data-1
        // and so on. It is set before startWith(), because building the window fills it.
        const QString data = m_dir.path() + QStringLiteral("/data-") + QString::number(&c - cases);
        setProgramFolder(data);
        const QString path = data + QLatin1Char('/') + QLatin1String(c.file);
        std::map<QString, QByteArray> before;
        Root &r = startWith({}, [&](Root &) {
            ASSERT_TRUE(QFileInfo::exists(path)) << "the new main window seeds the folder";
            c.damage(path);
            // Taken after the damage and before the start-up, so that any difference later is the
            // program's doing.
            before = filesUnder(data);
        });
        // One message, although the damaged file can hold several lists: the report is per
        // database, not per list.
        ASSERT_EQ(messages.size(), 1u);
        const QString text = messages[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("The database ") + QDir::toNativeSeparators(path) +
                                    QStringLiteral(" cannot be used:")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.problem))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("The file is kept exactly as it is"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("run the reset tool pelreset"))) << text.toStdString();
        const QString other =
            QLatin1String(c.file) == memory::kMainDatabase ? memory::kSpecialDatabase : memory::kMainDatabase;
        EXPECT_FALSE(text.contains(other)) << "the other database is not named";
        EXPECT_EQ(messages[0].icon, MsgIcon::Exclamation);
        // The bad page case names no list and skips this check; its damage is inside the special
        // database.
        if (c.listEmptied) {
            auto *list = r.findChild<QAbstractItemView *>(QLatin1String(c.listEmptied));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->model()->rowCount(), 0);
        }
        // The lists loaded again (a restart's full screen, say): still nothing written.
        memory::LoadDataBase(*r.memory);
        EXPECT_EQ(filesUnder(data), before) << "nothing in the data folder changed";
    }
}

// A folder in the place of the settings file: said once on the screen; the folder and what it holds
// stay as they are, nothing is stored, and the program runs from the defaults.
TEST_F(Startup, AFolderInPlaceOfTheSettingsFileIsSaidOnTheScreenAndLeftAlone)
{
    Root &r = freshRoot({});
    const QString path = SettingsStore::filePath(QStringLiteral("Vantorel"));
    // The settings file may be there already, and a folder of the same name can be made only once
    // it is gone.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    // A file inside the folder shows that the contents are left too, not just the folder itself.
    writeFile(path + QStringLiteral("/keep.txt"), "mine");
    const auto before = filesUnder(SettingsStore::folder());
    r.Form_Load();     // the about box, which nothing stored turns off, is closed by the fixture
    // Loading, this click and the store() below each meet the folder; the single message further
    // down shows that the user is not told again each time.
    r.fast1_Click(0);  // stores a setting
    store(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("RTS"));
    pumpEvents();
    ASSERT_EQ(messages.size(), 1u) << "told once";
    EXPECT_EQ(messages[0].text,
              QStringLiteral("The settings file %1 cannot be used: it is a folder, not a file. The folder is left as "
                             "it is, with everything in it; the program runs with the default settings and stores "
                             "none of your changes. To store settings again, end the program and move or rename "
                             "that folder; the next start makes a new settings file.")
                  .arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(filesUnder(SettingsStore::folder()), before);
    // The refused value is not kept in memory either: reading it back gives the same as before it
    // was stored.
    EXPECT_EQ(stored(QStringLiteral("Serial"), QStringLiteral("ptt")), QStringLiteral("<missing>"));
    EXPECT_FALSE(r.EndRequested);

    // Moved away, the next write makes the file.
    ASSERT_TRUE(QDir().rename(path, path + QStringLiteral(".moved")));
    store(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("RTS"));
    EXPECT_EQ(stored(QStringLiteral("Serial"), QStringLiteral("ptt")), QStringLiteral("RTS"));
    EXPECT_TRUE(QFileInfo(path).isFile());
}

class Scaling : public test::RootFixture {
protected:
    // What scaling may change on a control. Position, size and font together make one look, and
    // two looks are equal only if all of it is.
    struct Look {
        QRect geometry;
        QFont font;
        bool operator==(const Look &o) const { return geometry == o.geometry && font == o.font; }
    };

    // Controls are matched by object name across two calls. Unnamed ones cannot be matched, and
    // names starting with "qt_" belong to widgets Qt makes for itself, so both are left out.
    std::map<QString, Look> looks(Root &r)
    {
        std::map<QString, Look> out;
        for (QWidget *w : r.centralWidget()->findChildren<QWidget *>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            out[w->objectName()] = {w->geometry(), w->font()};
        }
        return out;
    }

    // Lets the window system apply a state change; bounded, never timed.
    template <typename Done> static void settle(Done done)
    {
        // Stops as soon as the condition holds, after 50 passes at the latest. A state that never
        // comes is left for the checks after the call to report.
        for (int i = 0; i < 50 && !done(); ++i)
            QApplication::processEvents();
        // One more pass, for events that the change itself has just queued.
        QApplication::processEvents();
    }
};

TEST_F(Scaling, MaximiseThenRestoreReturnsEveryControlExactly)
{
    Root &r = makeRoot();
    r.showNormal();
    settle([&] { return r.isVisible(); });
    // At the design size, as on a screen with room for it (this one has less).
    r.resize(r.size() + (QSize(Root::kDesignWidth, Root::kDesignHeight) - r.centralWidget()->size()));
    settle([&] { return r.centralWidget()->width() == Root::kDesignWidth; });
    const auto design = looks(r);
    // Guards the comparison further down: with an almost empty map it would pass without comparing
    // much.
    ASSERT_GT(design.size(), 50u);
    ASSERT_EQ(design.at(QStringLiteral("DISPLAY1")).geometry, QRect(8, 18, 360, 52));
    ASSERT_TRUE(shown(r.Shape1));

    // Twice, because an error that builds up, such as scaling from rounded sizes instead of the
    // design, may show only on the second way back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        r.showMaximized();
        settle([&] { return r.centralWidget()->width() != Root::kDesignWidth; });
        QWidget *canvas = r.centralWidget();
        ASSERT_NE(canvas->size(), QSize(Root::kDesignWidth, Root::kDesignHeight)) << "the window did not grow";
        EXPECT_TRUE(r.Shape1->isHidden());
        // Width and height scale on their own. With a canvas twice as wide and 1.5 times as high,
        // DISPLAY1 goes to (16, 27, 720, 78), and its font, which takes the mean of both factors,
        // from 30 to 52.5 points.
        const qreal wf = qreal(canvas->width()) / Root::kDesignWidth;
        const qreal hf = qreal(canvas->height()) / Root::kDesignHeight;
        EXPECT_EQ(r.DISPLAY1->geometry(), QRect(qRound(8 * wf), qRound(18 * hf), qRound(360 * wf), qRound(52 * hf)));
        EXPECT_DOUBLE_EQ(r.DISPLAY1->font().pointSizeF(), 30 * (wf + hf) / 2);

        r.showNormal();
        settle([&] { return r.centralWidget()->width() == Root::kDesignWidth; });
        EXPECT_EQ(canvas->size(), QSize(Root::kDesignWidth, Root::kDesignHeight));
        EXPECT_TRUE(shown(r.Shape1));
        const auto back = looks(r);
        // Goes through the design's controls and needs each of them back exactly, with no pixel of
        // tolerance.
        for (const auto &[name, look] : design) {
            ASSERT_TRUE(back.count(name)) << name.toStdString();
            EXPECT_EQ(back.at(name).geometry, look.geometry) << name.toStdString();
            EXPECT_EQ(back.at(name).font, look.font) << name.toStdString();
        }
    }
}

TEST_F(Scaling, MinimiseChangesNothing)
{
    Root &r = makeRoot();
    r.showNormal();
    settle([&] { return r.isVisible(); });
    r.Shape1->hide();  // as while CAT is on
    const auto before = looks(r);
    const QSize size = r.centralWidget()->size();

    r.showMinimized();
    settle([&] { return r.isMinimized(); });
    // Called by hand, since a window system need not send a resize when it minimises a window. The
    // handler must see for itself that there is nothing to scale.
    r.Form_Resize();

    // At the design size the resize handler shows this shape, as the test above checks; while
    // minimised it must not bring it back.
    EXPECT_TRUE(r.Shape1->isHidden());
    EXPECT_EQ(r.centralWidget()->size(), size);
    EXPECT_TRUE(looks(r) == before);
}

// ---- Unload ------------------------------------------------------------------------------------------

class Unload : public test::RootFixture { };

TEST_F(Unload, EveryWayOutReleasesPttOnTheChosenLine)
{
    struct Case {
        const char *ptt;
        int crossOn;
        bool exitMenu;  // else the close box
    };
    const Case cases[] = {{"CAT", 0, false}, {"CAT", 1, false}, {"CAT", 1, true},  {"RTS", 0, false}, {"RTS", 1, false},
                          {"RTS", 1, true},  {"DTR", 0, false}, {"DTR", 1, false}, {"DTR", 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ptt) + (c.crossOn ? " crossband" : "") + (c.exitMenu ? " exit" : " close"));
        root.reset();
        // Set before rootWithCatOn(), which builds the window: the line has to be chosen by the
        // time CAT comes on.
        radioSettings = [=](Radio &radio) { radio.setPttLine(*Radio::pttLineOf(QLatin1String(c.ptt))); };
        Root &r = rootWithCatOn();
        r.CrossOn = c.crossOn;
        // Both lines are raised whatever the choice, so the checks can tell the line that must
        // drop from the one that must stay as it was.
        r.catPort->setRTSEnable(true);  // keyed
        r.catPort->setDTREnable(true);
        link.clearRecords();

        if (c.exitMenu) {
            QAction *exit = nullptr;
            // The menu entry is found by its caption, ampersand included; a changed caption stops
            // the case at the ASSERT below.
            for (QAction *a : r.findChildren<QAction *>())
                if (a->text() == QLatin1String("&Exit program"))
                    exit = a;
            ASSERT_NE(exit, nullptr);
            exit->trigger();
        } else {
            r.close();
        }

        const QString line = QLatin1String(c.ptt);
        // Exactly one way out is used for each choice. With RTS, for example, RTS drops, DTR stays
        // up and no 0x88 frame is sent.
        EXPECT_EQ(writes().contains(test::bytes({0, 0, 0, 0, 0x88})), line == QLatin1String("CAT"));
        EXPECT_EQ(link.rts(), line != QLatin1String("RTS"));
        EXPECT_EQ(link.dtr(), line != QLatin1String("DTR"));
        EXPECT_FALSE(r.radio->txActive());
    }
}

// A window of its own that refuses every close, as a window that only hides would.
class CloseRefuser : public QWidget {
public:
    // The window flag makes it a top-level window despite its parent, so it would be asked if the
    // program closed its windows one by one.
    explicit CloseRefuser(QWidget *parent) : QWidget(parent, Qt::Window) { }

protected:
    // An ignored close event leaves the window open.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

TEST_F(Unload, EndsTheProgramUnlessRestarting)
{
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    // Otherwise Qt could end the loop by itself when the last window closes, and the test could
    // not tell that from the program ending it.
    QApplication::setQuitOnLastWindowClosed(false);
    for (const bool restarting : {false, true}) {
        SCOPED_TRACE(restarting);
        root.reset();
        Root &r = rootWithCatOn();
        r.Restarting = restarting;
        r.show();
        // Started here so that the check after the loop shows the unload stopping it; it would be
        // idle anyway otherwise.
        r.levelMeterTimer->start();

        // The close runs inside the application's event loop, as in the program. It ends the loop
        // itself, with no window asked (a window that refuses its close cannot hold it up); while
        // restarting, the loop goes on until the test ends it.
        auto *refusing = new CloseRefuser(&r);
        refusing->show();
        bool endedByTheTest = false;
        // Context of the inner timer: when close() ends the loop, that timer may still be waiting,
        // and it is dropped with this object. Declared after the flag the timer writes to, it is
        // destroyed before it.
        QObject loopEnder;
        QTimer::singleShot(0, &r, [&] {
            r.close();
            // Queued only after close() has returned. If the unload has ended the loop, exec()
            // returns before this fires and the flag stays false; while restarting it is what ends
            // the loop.
            QTimer::singleShot(0, &loopEnder, [&endedByTheTest] {
                endedByTheTest = true;
                QCoreApplication::exit(0);
            });
        });
        QApplication::exec();
        delete refusing;

        // So the flag equals `restarting`: false means the close ended the program's loop, true
        // means the test had to.
        EXPECT_EQ(endedByTheTest, restarting);
        EXPECT_FALSE(r.levelMeterTimer->isActive());
        // The release is sent in both rounds: a restart must not leave the transceiver keyed
        // either.
        EXPECT_TRUE(writes().contains(test::bytes({0, 0, 0, 0, 0x88})));
    }
    // The setting belongs to the whole application, so later tests need it back as it was.
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
}

}  // namespace
