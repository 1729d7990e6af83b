/*
 * Moves stored settings into the running program at start-up. Each loader reads its keys, replaces
 * a missing or unusable text by its own rule, and hands the result to the radio, a port, a dialog
 * or its caller. Some of them work through a dialog, and asking for it creates it hidden and runs
 * its load step first; choosing the CAT port even goes through the dialog's click handler. The two
 * step functions belong together: the caption is built after the stored step has been checked and,
 * if need be, replaced.
 */
#include "settings/ProgramSettings.h"

#include "core/CatFrame.h"
#include "core/Radio.h"
#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "transmit/RepeaterDialog.h"
#include "windows/SettingsText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>

namespace pelorin {

namespace {

const auto setting = vantorelSetting;

const std::pair<const char *, const char *> kStepCaptions[] = {
    {"100", "KHZ-STEP: 0.1"},      {"250", "KHZ-STEP: 0.25"},   {"500", "KHZ-STEP: 0.5"},
    {"1000", "KHZ-STEP: 1.0"},     {"5000", "KHZ-STEP: 5.0"},   {"6250", "KHZ-STEP: 6.25"},
    {"10000", "KHZ-STEP: 10.0"},   {"12500", "KHZ-STEP: 12.5"}, {"15000", "KHZ-STEP: 15.0"},
    {"20000", "KHZ-STEP: 20.0"},   {"25000", "KHZ-STEP: 25.0"}, {"50000", "KHZ-STEP: 50.0"},
    {"100000", "KHZ-STEP: 100.0"}, {"0", "KHZ-STEP: TIMED"},
};

void runCatPortHandler(int n)
{
    // On first use this loads the dialog, and its Form_Load may already have selected and opened
    // the same port; catPort_Click then finds the number open and just sets the line settings
    // again.
    SerialPortDialog &d = SerialPort();
    switch (n) {
    case 1:
        d.crossbandButton_Click();
        break;
    case 2:
        d.Option2_Click();
        break;
    case 3:
        d.satelliteButton_Click();
        break;
    case 4:
        d.Option4_Click();
        break;
    case 5:
        d.Option5_Click();
        break;
    case 6:
        d.Option6_Click();
        break;
    case 7:
        d.Option7_Click();
        break;
    case 8:
        d.Option8_Click();
        break;
    default:
        break;
    }
}

}  // namespace

void loadPttLine(Radio &radio)
{
    const QString ptt = setting(QStringLiteral("Serial"), QStringLiteral("ptt"), Radio::pttLineText(radio.pttLine()));
    radio.setPttLine(Radio::pttLineOf(ptt).value_or(Radio::PttLine::Cat));
}

void loadPacing(Radio &radio)
{
    const double stored = cat::leadingNumber(setting(QStringLiteral("Intervals"), QStringLiteral("Pacing"), QString()));
    // The top is checked on the double, before the cast, so a number too large for an int becomes
    // 1000. A fraction is cut off: 0.5 becomes 0 and takes the default below.
    const int pacing = stored > kPacingMax ? kPacingMax : int(stored);
    if (pacing <= 0) {
        radio.PacingLimit = QString::number(Radio::kDefaultPacing);
    } else {
        radio.PacingLimit = QString::number(pacing);
        // Set directly from the number in use: the window's own load refuses a text that is not a
        // whole number. setValue runs no handler, so nothing is stored.
        frmInterval().Slider3->setValue(pacing);
    }
}

int loadTunePacing(int current, int sliderValue)
{
    int pacing = current;
    if (const auto v =
            toShort(setting(QStringLiteral("Tuner"), QStringLiteral("LDGTunePacing"), QString::number(sliderValue))))
        pacing = *v;
    // The floor covers both sources: a stored 450 and a `current` of 450 each give 600, while 900
    // stays.
    return pacing <= 600 ? 600 : pacing;
}

QString usableStoredStep()
{
    const QString text =
        SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("KHZ"), QStringLiteral("Step"), QString());
    if (text.isEmpty())
        return text;
    // Seven digits at most keep the conversion far from overflow, and the limit then does the
    // rest: "1000000" passes, while "1000001", "-5" and "2.5" do not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    if (digits.match(text).hasMatch() && text.toLongLong() <= kHighestStepHz)
        return text;
    // Told once: the default replaces it in the store, and the next read finds that.
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("KHZ"), QStringLiteral("Step"),
                        QStringLiteral("1000"));
    msgBox(QStringLiteral("The stored kHz step \"%1\" (setting KHZ, Step) cannot be used: a step is a whole "
                          "number of Hz from 1 to %2, or 0 for the time-based step.\r\nThe step is set back to "
                          "1.0 kHz; the STEP button chooses another.")
               .arg(text)
               .arg(kHighestStepHz),
           MsgIcon::Exclamation);
    return QStringLiteral("1000");
}

QString storedStepCaption()
{
    // A stored text the program cannot use is told and replaced first.
    usableStoredStep();
    // Nothing stored: the 1 kHz step the tuning buttons take then.
    const QString step = setting(QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("1000"));
    for (const auto &[stored, caption] : kStepCaptions)
        if (step == QLatin1String(stored))
            return QLatin1String(caption);
    // An accepted step without a table entry is shown in Hz: "2500" gives "KHZ-STEP: 2500".
    return QStringLiteral("KHZ-STEP: ") + step;
}

void loadCatPort(Radio &radio)
{
    radio.CatSettings = setting(QStringLiteral("Serial"), QStringLiteral("settings1"), radio.CatSettings);
    if (radio.CatSettings.isEmpty())
        radio.CatSettings = QStringLiteral("57600,n,8,1");
    // These settings hold until a port handler runs; that one puts "speed1" on the port if it is
    // stored.
    radio.port()->setSettings(radio.CatSettings);
    const QString port = setting(QStringLiteral("Serial"), QStringLiteral("Port"), QString());
    for (int n = 1; n <= 8; ++n)
        if (port == QStringLiteral("COM%1").arg(n))
            runCatPortHandler(n);
}

void loadRepeaterRanges()
{
    // Each key with its own default.
    RepeaterDialog &rep = Repeater();
    for (int r = 1; r <= 8; ++r) {
        const QString n = QString::number(r);
        // A box's present text is the default, so a missing key keeps it. For r = 3 the keys are
        // "qrg3begin", "qrg3end" and "qrg3desc".
        for (auto [box, key] : {std::pair{RepeaterDialog::beginBox(r), QStringLiteral("qrg%1begin")},
                                std::pair{RepeaterDialog::endBox(r), QStringLiteral("qrg%1end")},
                                std::pair{RepeaterDialog::descBox(r), QStringLiteral("qrg%1desc")}})
            rep.Text[box]->setText(setting(QStringLiteral("ars"), key.arg(n), rep.Text[box]->text()));
    }
    for (int r = 1; r <= 8; ++r)
        rep.setChecked(r, setting(QStringLiteral("ars"), QStringLiteral("ars%1").arg(r), QString()) ==
                              QLatin1String("ON"));
    for (int r = 1; r <= 8; ++r)
        rep.Combo[r]->setCurrentText(setting(QStringLiteral("ars"), QStringLiteral("offset%1").arg(r), QString()));
}

void loadCountry(Radio &radio)
{
    radio.BinaryCat =
        setting(QStringLiteral("Serial"), QStringLiteral("language"), QString()) == QLatin1String("japanese");
}

QString loadRotorPort(CommPort &rotor, const CommPort &cat)
{
    const QString port2 = setting(QStringLiteral("Serial"), QStringLiteral("port2"), QString());
    if (port2.isEmpty())
        return port2;
    // A text that is no number leaves the port number as it was; the rest of the set-up goes on.
    if (const auto n = toShort(port2))
        rotor.setCommPort(*n);
    QString settings2 = setting(QStringLiteral("Serial"), QStringLiteral("settings2"), QString());
    if (settings2.isEmpty())
        settings2 = QStringLiteral("57600,n,8,1");
    rotor.setSettings(settings2);
    const auto easycomm = toShort(setting(QStringLiteral("Serial"), QStringLiteral("easycomm"), QStringLiteral("0")));
    // The rotor port never shares the device of the open CAT port.
    if (easycomm && *easycomm == 1 && !(cat.portOpen() && cat.devicePath() == rotor.devicePath())) {
        // Both handshake lines are set off ahead of the opening, so the port is not opened with
        // them still asked for.
        rotor.setRTSEnable(false);
        rotor.setDTREnable(false);
        rotor.setPortOpen(true);
    }
    return port2;
}

}  // namespace pelorin
