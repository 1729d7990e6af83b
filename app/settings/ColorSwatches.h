// The 28 colour swatches of the display colour dialog, in the dialog's order. Each swatch stores its
// colour under "Graphic" "Color" as the decimal text of the colour number (a Windows colour value:
// red in the lowest byte; &H8000000F is the button-face system colour) and repaints the main
// window's display controls with it (farbe_click).
#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace pelorin {

class SettingsLink;

struct ColorSwatch {
    int labelNumber;     // the swatch label: its handler is Label<n>_Click
    const char *colour;  // "&HFFC0C0", as handed to SettingsLink::setDisplayColour
    const char *stored;  // "16761024", the text kept in "Graphic" "Color"
};

inline constexpr std::array<ColorSwatch, 28> kColorSwatches = {{
    {1, "&HFFC0C0", "16761024"},  {2, "&HFF8080", "16744576"},  {14, "&HFF0000", "16711680"},
    {16, "&HC00000", "12582912"}, {3, "&HFFFFC0", "16777152"},  {4, "&HFFFF80", "16777088"},
    {10, "&HFFFF00", "16776960"}, {15, "&HC0C000", "12632064"}, {5, "&HC0FFC0", "12648384"},
    {6, "&H80FF80", "8454016"},   {8, "&HFF00", "65280"},       {7, "&HC000", "49152"},
    {9, "&HC0FFFF", "12648447"},  {11, "&H80FFFF", "8454143"},  {12, "&HFFFF", "65535"},
    {13, "&HC0C0", "49344"},      {17, "&HFFC0FF", "16761087"}, {18, "&HFF80FF", "16744703"},
    {19, "&HFF00FF", "16711935"}, {20, "&HC000C0", "12583104"}, {21, "&HC0E0FF", "12640511"},
    {22, "&H80C0FF", "8438015"},  {23, "&H80FF", "33023"},      {24, "&H40C0", "16576"},
    {25, "&HFFFFFF", "16777215"}, {26, "&HE0E0E0", "14737632"}, {27, "&H8000000F", "-2147483633"},
    {28, "&H808080", "8421504"},
}};

// Label<n>_Click of the colour dialog: stores the swatch's colour and paints the main window with
// it. A number that is no swatch does nothing.
void colorSwatch_Click(int labelNumber, SettingsLink &mainWindow);

// A colour text ("&HFFFF&", "&HC0E0FF", "&H8000000F&") as the colour number it stands for; a
// trailing "&" marks a 32-bit value, so "&HFFFF&" is 65535. Nothing for a text that is none.
std::optional<quint32> colourNumber(const QString &text);
// The colour a colour number paints: red in the lowest byte; a system colour (top bit set) is the
// desktop's button face as it is now.
QColor paintedColour(quint32 number);

// The main window's display controls farbe_click paints, by name, in its order ("Label6_0" is the
// lamp array's index 0; the TX lamp Label6_5 is not one of them).
const std::vector<const char *> &paintedControls();

// Paints the background of every display control of `mainWindow` (found by name; one not built yet
// is skipped), and the captions drawn inside its display frames, with the colour of `strFarbe`; a
// text that is no colour paints nothing. The TX lamps keep their own colour. While the
// system colour is in force the controls follow the desktop's button face when its theme changes.
void farbe_click(QWidget &mainWindow, const QString &strFarbe);

// The label number of the first swatch whose stored text is exactly `stored`, or 0 for none.
int swatchForStoredColor(const QString &stored);

}  // namespace pelorin
