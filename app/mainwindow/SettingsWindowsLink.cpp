// The main window's side of the settings dialogs: the SettingsLink they reach it through, the
// settings loader.
#include "mainwindow/SettingsWindowsLink.h"

#include "accessories/Clocks.h"
#include "accessories/Tooltips.h"

#include "mainwindow/Restart.h"
#include "mainwindow/Root.h"
#include "memory/LogGrids.h"
#include "settings/ColorSwatches.h"
#include "settings/ProgramSettings.h"
#include "settings/SettingsLink.h"
#include "settings/TunerDialog.h"
#include "transmit/TransmitPart.h"
#include "windows/SettingsText.h"

#include <QSlider>
#include <QTimer>

namespace pelorin {

namespace {

// Acts on the running main window.
class SettingsWindowsLink final : public SettingsLink {
public:
    void setDisplayColour(const QString &hexColour) override { ROOT().setDisplayColour(hexColour); }
    void setStepCaption(const QString &caption) override
    {
        // The caption is dropped when there is no main window.
        if (Root *root = rootInstance())
            root->STEPpic->setText(caption);
    }
    void showStepCaption() override
    {
        if (Root *root = rootInstance())
            root->STEPpic->show();
    }
    void showCatPortName(const QString &name) override { ROOT().com1pic->setText(name); }
    void setUtcOffset(const QString &hours) override { ROOT().setStatus2Text(hours); }
    void tooltipLanguageChosen() override
    {
        // The switch is searched for among the window's descendants; without one the choice has no
        // effect here.
        if (auto *tips = ROOT().findChild<accessories::TooltipSwitch *>())
            tips->languageChosen();
    }

    QString tuneCarrierMode() const override { return ROOT().TuneCarrierMode; }
    void setTuneCarrierMode(const QString &mode) override { ROOT().TuneCarrierMode = mode; }
    // Changes the running window's value only; nothing is stored here.
    void setTunePacingMs(int ms) override { ROOT().TunePacingMs = ms; }
    // Keeps the text only; no port is opened or closed by this call.
    void setRotorPortName(const QString &digit) override { ROOT().EasyCommPortName = digit; }
    void setOneTouchTune(bool on) override
    {
        // The tuner button and the crossband slider take turns: turning one-touch tune on shows
        // the button and hides the slider, and turning it off does the reverse.
        ROOT().setTunerButtonShown(on);
        ROOT().crossbandSpeedSlider->setVisible(!on);
    }
    void setTunerWatch(bool on) override
    {
        // Starting a timer that already runs begins its interval again, so repeated calls with
        // true postpone the next tick.
        if (on)
            ROOT().tunerWatchTimer->start();
        else
            ROOT().tunerWatchTimer->stop();
    }
    // Every PTT line other than Cat counts as a handshake line.
    bool pttOnHandshakeLine() const override { return ROOT().radio->pttLine() != Radio::PttLine::Cat; }

    bool catLinkUp() const override { return ROOT().CatLinkUp; }
    void endTransmission() override { ROOT().endTransmission(); }
    void closeCat() override { ROOT().CloseSer_Click(); }
    void openCat() override
    {
        // The caption already reads CAT ON when the button's own handler runs.
        ROOT().OpenSer->setText(QStringLiteral("CAT ON"));
        ROOT().OpenSer_Click();
    }
    void setPttLine(const QString &line) override { ROOT().setPttLine(line); }
    void exitProgram() override { restart::exitByMenu(ROOT()); }
};

const auto setting = vantorelSetting;

}  // namespace

void installSettingsWindowsLink()
{
    // Built on the first call and kept until the program ends, so the pointer handed over stays
    // valid. It holds no window itself, and calling again installs the same object.
    static SettingsWindowsLink link;
    setSettingsLink(&link);
}

// ---- The settings loader ---------------------------------------------------------------------------

void Root::ProgramSettings()
{
    // 1. PTT line; 2. pacing
    loadPttLine(*radio);
    loadPacing(*radio);

    // 3. Tune pacing (the tuner dialog's load sets it again in step 5)
    TunePacingMs = loadTunePacing(TunePacingMs, crossbandSpeedSlider->value());

    // 4. Tuner watch references; 5. tuner dialog; 6. not a client
    TuneRefQrg1 = vfoCaption(*radio, *displays, 0);
    TuneRefQrg2 = vfoCaption(*radio, *displays, 1);
    frmTUNER();
    remoteLink.ClientMode = false;

    // 7. UTC offset, whole hours within -12..12
    setStatus2Text(accessories::checkedOffset(setting(QStringLiteral("UTC"), QStringLiteral("Offset"), status2Text())));

    // 8. kHz step caption
    STEPpic->setText(storedStepCaption());

    // 9. Crossband speed
    bool ok = false;
    // The slider's present value serves as the fallback text, so without a stored speed the slider
    // stays where it is.
    const int cross =
        setting(QStringLiteral("Slider"), QStringLiteral("Crossband"), QString::number(crossbandSpeedSlider->value()))
            .trimmed()
            .toInt(&ok);
    // QSlider would pull an out-of-range value to its nearest end. The check ignores such a value
    // instead: on a slider from 1 to 10, a stored 50 changes nothing rather than selecting 10.
    if (ok && cross >= crossbandSpeedSlider->minimum() && cross <= crossbandSpeedSlider->maximum())
        crossbandSpeedSlider->setValue(cross);

    // 10. Display colour
    if (const int swatch = swatchForStoredColor(setting(QStringLiteral("Graphic"), QStringLiteral("Color"), QString())))
        colorSwatch_Click(swatch, theSettingsLink());

    // 11. CAT line settings; 12. CAT port
    loadCatPort(*radio);

    // 13. Fast tune; 14. automatic repeater shift
    const QString fast = setting(QStringLiteral("operation"), QStringLiteral("fasttune"), QString());
    // Only these two exact words act; any other value, such as the empty fallback, leaves the tune
    // mode as it is. Going through the click handlers also saves the word again and speaks its
    // hint.
    if (fast == QLatin1String("on"))
        fast1_Click(0);
    else if (fast == QLatin1String("off"))
        slow1_Click(0);
    // Clicked only while the shift is still off, so loading the settings again does not press the
    // button a second time. A stored value other than "on" does not switch a running shift off.
    if (setting(QStringLiteral("operation"), QStringLiteral("ars"), QString()) == QLatin1String("on") &&
        !transmit->arsOn())
        ARS_Click();

    // 15, 16. Grid column widths
    memory::restoreGridWidths(logGrid);
    memory::restoreGridWidths(skedGrid);

    // 17 to 19. The ranges of the automatic repeater shift; 20. country
    loadRepeaterRanges();
    loadCountry(*radio);

    // 21 to 23. EasyComm rotor port
    EasyCommPortName = loadRotorPort(*rotorPort, *catPort);
}

// Clears the remote link's three pending-load marks. Settings that have already been applied stay
// as they are.
void Root::PreventSettings()
{
    remoteLink.ClientLoadPending = false;
    remoteLink.ServerLoadPending = false;
    remoteLink.VoipLoadPending = false;
}

}  // namespace pelorin
