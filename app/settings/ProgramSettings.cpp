// The settings loader: carries the stored settings into the running program at start-up.
#include "mainwindow/Root.h"
#include "mainwindow/SettingsText.h"
#include "memory/LogGrids.h"
#include "platform/SettingsStore.h"
#include "settings/ColorSwatches.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "settings/TunerDialog.h"
#include "transmit/RepeaterDialog.h"
#include "transmit/TransmitPart.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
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

void Root::ProgramSettings()
{
    // 1. PTT line
    // Read once: a text that names no line keys by the CAT frame.
    const QString ptt = setting(QStringLiteral("Serial"), QStringLiteral("ptt"), Radio::pttLineText(radio->pttLine()));
    radio->setPttLine(Radio::pttLineOf(ptt).value_or(Radio::PttLine::Cat));

    // 2. Pacing: nothing usable (0 included) is the default; a count above the slider's range is its
    // top.
    const double stored = cat::leadingNumber(setting(QStringLiteral("Intervals"), QStringLiteral("Pacing"), QString()));
    const int pacing = stored > kPacingMax ? kPacingMax : int(stored);
    if (pacing <= 0) {
        radio->PacingLimit = QString::number(Radio::kDefaultPacing);
    } else {
        radio->PacingLimit = QString::number(pacing);
        frmInterval().Slider3->setValue(pacing);
    }

    // 3. Tune pacing (the tuner dialog's load sets it again in step 5)
    if (const auto v = toShort(setting(QStringLiteral("Tuner"), QStringLiteral("LDGTunePacing"),
                                       QString::number(crossbandSpeedSlider->value()))))
        TunePacingMs = *v;
    if (TunePacingMs <= 600)
        TunePacingMs = 600;

    // 4. Tuner watch references; 5. tuner dialog; 6. not a client
    TuneRefQrg1 = displays->text(VfoDisplays::Vfo1);
    TuneRefQrg2 = displays->text(VfoDisplays::Vfo2);
    frmTUNER();
    remoteLink.ClientMode = false;

    // 7. UTC offset
    setStatus2Text(setting(QStringLiteral("UTC"), QStringLiteral("Offset"), status2Text()));

    // 8. kHz step caption
    const QString step = setting(QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("temp"));
    QString stepCaption = QStringLiteral("KHZ-STEP: ") + step;
    for (const auto &[stored, caption] : kStepCaptions)
        if (step == QLatin1String(stored)) {
            stepCaption = QLatin1String(caption);
            break;
        }
    STEPpic->setText(stepCaption);

    // 9. Crossband speed
    bool ok = false;
    const int cross =
        setting(QStringLiteral("Slider"), QStringLiteral("Crossband"), QString::number(crossbandSpeedSlider->value()))
            .trimmed()
            .toInt(&ok);
    if (ok && cross >= crossbandSpeedSlider->minimum() && cross <= crossbandSpeedSlider->maximum())
        crossbandSpeedSlider->setValue(cross);

    // 10. Display colour
    if (const int swatch = swatchForStoredColor(setting(QStringLiteral("Graphic"), QStringLiteral("Color"), QString())))
        colorSwatch_Click(swatch);

    // 11. CAT line settings; 12. CAT port
    radio->CatSettings = setting(QStringLiteral("Serial"), QStringLiteral("settings1"), radio->CatSettings);
    if (radio->CatSettings.isEmpty())
        radio->CatSettings = QStringLiteral("57600,n,8,1");
    catPort->setSettings(radio->CatSettings);
    const QString port = setting(QStringLiteral("Serial"), QStringLiteral("Port"), QString());
    for (int n = 1; n <= 8; ++n)
        if (port == QStringLiteral("COM%1").arg(n))
            runCatPortHandler(n);

    // 13. Fast tune; 14. automatic repeater shift
    const QString fast = setting(QStringLiteral("operation"), QStringLiteral("fasttune"), QString());
    if (fast == QLatin1String("on"))
        fast1_Click(0);
    else if (fast == QLatin1String("off"))
        slow1_Click(0);
    if (setting(QStringLiteral("operation"), QStringLiteral("ars"), QString()) == QLatin1String("on") &&
        !transmit->arsOn())
        ARS_Click();

    // 15, 16. Grid column widths
    memory::restoreGridWidths(logGrid);
    memory::restoreGridWidths(skedGrid);

    // 17 to 19. The ranges of the automatic repeater shift: each key with its own default.
    RepeaterDialog &rep = Repeater();
    for (int r = 1; r <= 8; ++r) {
        const QString n = QString::number(r);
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

    // 20. Country: the byte path for "japanese"
    radio->BinaryCat =
        setting(QStringLiteral("Serial"), QStringLiteral("language"), QString()) == QLatin1String("japanese");

    // 21 to 23. EasyComm rotor port
    const QString port2 = setting(QStringLiteral("Serial"), QStringLiteral("port2"), QString());
    EasyCommPortName = port2;
    if (port2.isEmpty())
        return;
    if (const auto n = toShort(port2))
        rotorPort->setCommPort(*n);
    QString settings2 = setting(QStringLiteral("Serial"), QStringLiteral("settings2"), QString());
    if (settings2.isEmpty())
        settings2 = QStringLiteral("57600,n,8,1");
    rotorPort->setSettings(settings2);
    const auto easycomm = toShort(setting(QStringLiteral("Serial"), QStringLiteral("easycomm"), QStringLiteral("0")));
    // The rotor port never shares the device of the open CAT port.
    if (easycomm && *easycomm == 1 && !(catPort->portOpen() && catPort->devicePath() == rotorPort->devicePath())) {
        rotorPort->setRTSEnable(false);
        rotorPort->setDTREnable(false);
        rotorPort->setPortOpen(true);
    }
}

void Root::PreventSettings()
{
    remoteLink.ClientLoadPending = false;
    remoteLink.ServerLoadPending = false;
    remoteLink.VoipLoadPending = false;
}

}  // namespace pelorin
