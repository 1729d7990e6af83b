/*
 * Turns colour texts into colours and paints the main window's display controls with them. A
 * swatch click saves the decimal text and hands the hex text to the settings link, while
 * farbe_click parses such a text, paints the controls it finds by name and then tells the follower
 * whether a system colour is in force. The follower listens on the application and calls
 * farbe_click again when the desktop palette changes. It is the one piece of state kept between
 * calls, and it remembers only the last window and kind of colour.
 */
#include "settings/ColorSwatches.h"

#include "platform/SettingsStore.h"
#include "settings/SettingsLink.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace pelorin {

namespace {

// Keeps the display controls on the button face while the system colour is in force.
class ButtonFaceFollower : public QObject {
public:
    // Each call replaces the window and the flag, so a plain colour ends the following. The filter
    // is installed once; if no application exists yet, a later call tries again.
    void follow(QWidget &mainWindow, bool system)
    {
        m_window = &mainWindow;
        m_system = system;
        if (!m_installed && qApp) {
            qApp->installEventFilter(this);
            m_installed = true;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter on the application sees the events of other objects too, so the check on
        // watched limits this to one repaint per change. The repaint calls follow() again with the
        // same values, which does no harm. m_window turns null once the window is destroyed.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp && m_system && m_window)
            farbe_click(*m_window, QStringLiteral("&H8000000F&"));
        // The event is only observed; returning true would keep the palette change from its
        // receiver.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_system = false;
    bool m_installed = false;
};

ButtonFaceFollower &follower()
{
    // Made on first use and never deleted, so the installed filter stays valid as long as the
    // application runs.
    static auto *f = new ButtonFaceFollower;
    return *f;
}

// Item views fill their area with the Base role, other widgets with Window. Working on a copy of
// the widget's palette leaves its other colours alone.
void paint(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    if (qobject_cast<QAbstractItemView *>(w))
        pal.setColor(QPalette::Base, colour);
    else
        pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

}  // namespace

void colorSwatch_Click(int labelNumber, SettingsLink &mainWindow)
{
    for (const ColorSwatch &swatch : kColorSwatches) {
        if (swatch.labelNumber != labelNumber)
            continue;
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Graphic"), QStringLiteral("Color"),
                            QString::fromLatin1(swatch.stored));
        mainWindow.setDisplayColour(QString::fromLatin1(swatch.colour));
        return;
    }
}

int swatchForStoredColor(const QString &stored)
{
    for (const ColorSwatch &swatch : kColorSwatches)
        if (stored == QLatin1String(swatch.stored))
            return swatch.labelNumber;
    // Labels count from 1, so 0 can't be mistaken for a swatch.
    return 0;
}

// For "&HFFFF&" the prefix and the trailing "&" are cut and "FFFF" gives 65535. The decimal texts
// kept in the settings have no "&H" and give nothing.
std::optional<quint32> colourNumber(const QString &text)
{
    QString digits = text.trimmed();
    if (!digits.startsWith(QLatin1String("&H"), Qt::CaseInsensitive))
        return std::nullopt;
    digits = digits.mid(2);
    if (digits.endsWith(QLatin1Char('&')))
        digits.chop(1);
    bool ok = false;
    const quint32 number = digits.toUInt(&ok, 16);
    // More than eight digits are refused even when leading zeros would let the value fit.
    if (!ok || digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    return number;
}

QColor paintedColour(quint32 number)
{
    // Any number with the top bit set gives the button face, whatever its low byte. Otherwise
    // 0xC0E0FF gives red 255, green 224, blue 192.
    if (number & 0x80000000u)
        return QApplication::palette().color(QPalette::Button);
    return QColor(int(number & 0xFF), int((number >> 8) & 0xFF), int((number >> 16) & 0xFF));
}

const std::vector<const char *> &paintedControls()
{
    // These must match the widgets' object names exactly, since a name that finds no widget is
    // passed over silently.
    static const std::vector<const char *> names = {
        "ARSpic", "Picture2", "VFOa", "digsmeter", "smeter", "SMETER1", "WATTMETER1", "pometer", "discmeter",
        "DISCRIMINATOR1",
        // labels
        "REVersepic", "BUSYpic1", "CHnr", "Chnr2", "DISPLAY1", "DISPLAY2", "Minus1", "RPTpic1", "Plus1", "Minus2",
        "RptPic2", "Plus2", "FASTTUNE1", "crosspic1", "satpic1", "ScanPic", "skip1pic", "com1pic", "catpic1", "lsb1pic",
        "usb1pic", "cw1pic", "AM1pic", "FM1pic", "NAR1", "rxtx", "lsb2pic", "usb2pic", "cw2pic", "AM2pic", "fm2pic",
        "NAR2", "DCSpic1", "DCSnum", "DECpic1", "DECnum", "ENCpic1", "ENCnum", "TCKrevPIC", "DCSpic2", "DCSnum2",
        "DECpic2", "DECnum2", "ENCpic2", "ENCnum2", "VFOpic", "STEPpic", "TCKnorPIC", "MEMPIC1",
        // grids and lists
        "DataGrid1", "DataGrid2", "ListBC", "ListPRIV", "ListPRIV2", "ListREPhf", "ListREPuhf", "ListREPvhf", "ListSAT",
        "ListCROSS", "ListBEACON", "List160m", "List80m", "List40m", "List30m", "List20m", "List17m", "List15m",
        "List12m", "List10m", "List6m", "List2m", "List070m",
        // clocks, lamps, transverter displays
        "Uhr1", "Uhr2", "Label6_0", "Label6_1", "Label6_2", "Label6_3", "Label6_4", "SplitPic0", "SplitPic1",
        "TDISPLAY0", "TDISPLAY1",
        // the special memory lists
        "ListSpecMemAll(0)", "ListSpecMemAll(1)", "ListSpecMemAll(2)", "ListSpecMemAll(3)"};
    return names;
}

void farbe_click(QWidget &mainWindow, const QString &strFarbe)
{
    const std::optional<quint32> number = colourNumber(strFarbe);
    // Leaves before the follower is told, so a bad text changes neither the colours nor the
    // following.
    if (!number)
        return;
    const QColor colour = paintedColour(*number);
    QStringList names;
    for (const char *name : paintedControls()) {
        // Names are collected whether or not the widget exists; the caption loop below uses them
        // to skip labels that this list already covers.
        names << QLatin1String(name);
        if (QWidget *w = mainWindow.findChild<QWidget *>(QLatin1String(name)))
            paint(w, colour);
    }
    // The captions this main window draws inside its display frames ("VFO 1 (main / RX)", the meter
    // scales) go with their frame; the transmit lamps keep their own colour.
    for (const char *frame : {"VFOa", "SMETER1", "WATTMETER1", "DISCRIMINATOR1"})
        if (auto *f = mainWindow.findChild<QWidget *>(QLatin1String(frame)))
            for (QLabel *l : f->findChildren<QLabel *>())
                if (!names.contains(l->objectName()) && l->objectName() != QLatin1String("TXPIC1") &&
                    l->objectName() != QLatin1String("Label6_5"))
                    paint(l, colour);
    follower().follow(mainWindow, (*number & 0x80000000u) != 0);
}

}  // namespace pelorin
