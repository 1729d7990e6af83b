// The arithmetic and the texts of satellite Doppler tracking, without state: the tracker's texts taken
// apart, the Doppler shift of a frequency, the six sign conventions, and the number texts the tracking
// window shows. VFO1 is the receive (downlink) VFO, VFO2 the transmit (uplink) VFO throughout.
#pragma once

#include <QString>

#include <optional>

namespace pelorin::doppler {

inline constexpr double kSpeedOfLightKmS = 299792.458;
// Outside values taken as data: a range rate beyond this is no satellite's.
inline constexpr double kMaxRangeRateKmS = 12.0;

// The sign conventions of "Choose the way to calculate".
enum class Sign { RR, LL, RL, LR, Auto, Rev };
// The VFOs corrected ("Choose vfo to calculate").
enum class Vfos { Both, RxOnly, TxOnly };

// The leading number of a text: blanks, tabs and line feeds ignored anywhere, an optional sign, digits,
// a "." and a fraction, an optional exponent (E or D); the first other character ends it. No number
// gives 0.
double leadingValue(const QString &text);
// The same, but nothing when the text does not begin with a number (after its blanks).
std::optional<double> leadingNumber(const QString &text);
// A number text read as a whole in the user's locale; nothing when it is none.
std::optional<double> localeValue(const QString &text);
// A text that is one number as a whole, blanks around it aside: an optional sign, digits with a "."
// and a fraction, an optional exponent (E or D); with `comma`, also a number in the user's locale.
// Nothing for anything else ("12 3", "123abc456", "nan"), or a value that is not finite.
std::optional<double> wholeNumber(const QString &text, bool comma = false);

// The Doppler shift of `hz` at `rangeRateKmS` (positive while the satellite recedes), in Hz.
double shiftHz(double hz, double rangeRateKmS);
// The shift written as the Doppler boxes have it: "." as decimal point, a blank before a value of 0
// or more, "-" before a negative one, at most 15 significant digits.
QString pointText(double value);
// The corrected frequency of VFO `vfo` (1 or 2) under `sign`: the base moved by the shift.
double corrected(Sign sign, int vfo, double baseHz, double shift);
// The start frequency SET derives: the dial frequency less the correction `sign` gives.
double startFrequency(Sign sign, int vfo, double dialHz, double shift);

// Whole hertz grouped by threes with "." ("145.500.000", ".500.000" below 1 MHz as the frame builder
// reads it is not made: 500000 gives "500.000").
QString groupedHz(qint64 hz);
// A corrected frequency as the window shows it: the whole hertz grouped, "," and the fraction digits
// (145896593.387654 gives "145.896.593,387654"; a whole value ends with ",").
QString groupedCaption(double hz);

// What a tracking program's text gives.
struct TrackerFields {
    QString name, azimuth, elevation, rangeRate, uplink, downlink;
    bool hasUplink = false;  // Satscape's uplink and downlink pieces
};
// Nova's text: the name, "AZ", one character, the azimuth, "EL", one character, the elevation, "RR",
// one character, the range rate. The fields are read from the end, so a name that holds their letters
// ("TEVEL-1") stays the name. Nothing for a text of 10 characters or fewer or without its tokens;
// `problem` then says which field is missing (left alone for a short text, which is no feed at all).
std::optional<TrackerFields> parseNova(const QString &text, QString *problem = nullptr);
// Satscape's text: two characters, the name, "AZ" azimuth, "EL" elevation, "UP" uplink, "DN" downlink,
// "DO", read from the end as Nova's; "RR" and the range rate stand anywhere after the name. Each field
// runs up to the tag that follows it, the range rate for at most 13 characters.
std::optional<TrackerFields> parseSatscape(const QString &text, QString *problem = nullptr);

// A checked range rate: the text read by the number format (`comma`: the user's locale; else its
// first word, which must be a number as a whole), finite and within kMaxRangeRateKmS. Nothing when it
// is no data; `problem` then says what is wrong with it.
std::optional<double> rangeRateOf(const QString &text, bool comma, QString *problem = nullptr);

// The sky as a tracker gives it: an azimuth of 0 .. 450 degrees (a rotor that turns past north takes
// up to 450), an elevation of -90 .. 180 (below the horizon before a pass; over the top).
enum class Angle { Azimuth, Elevation };
inline constexpr double kAzimuthLowest = 0, kAzimuthHighest = 450;
inline constexpr double kElevationLowest = -90, kElevationHighest = 180;
// A checked azimuth or elevation: its whole text one number (wholeNumber) within the sky. Nothing
// when it is no data; `problem` then names the field and says what is wrong with it.
std::optional<double> angleOf(Angle which, const QString &text, bool comma = false, QString *problem = nullptr);

}  // namespace pelorin::doppler
