/*
 * Describes the editable tables as constant data and decides whether a typed text may go into one
 * of their fields. The field arrays feed kTables, which is looked up by enum value or by name, and
 * callers then pass the spec they got back to cutToLimit() and fieldRefusal(). A refusal is a
 * sentence to show the user, and an empty string means the value is accepted. Dates depend on
 * bookDateFormat(), which reduces a locale's short format to a numeric form that both the check
 * and the calendar entry use, so the two have to keep going through it. Nothing here reads or
 * writes a database.
 */
#include "memory/EditorTables.h"

#include "memory/RowParse.h"
#include "modes/ModePart.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <vector>

namespace pelorin::memory {

namespace {

const char *const kNrHint = "(continuous record number)";
const char *const kFreqHint = "(11 chars max., format: 999.999.999)";

// The position of a field counts, not just its name: the editor makes its boxes in this order and
// writes the next free number into box 0, so `nr` has to stay first. Its limit of 0 leaves the
// number uncut.
const EditorField kBandFields[] = {
    {"nr", "nr:", 0, kNrHint, "Continuous number = normally record number - unique !!!"},
    {"frequenzy", "frequency:", 11, kFreqHint, "Frequency (Format: 999.999.999 - 11 chars max.)"},
    {"mode", "mode:", 3, "(3 chars max.)",
     "Possible entrys (3 chars): AM, AMN, FM, FMN, CW, CWN, CW-, CWR, LSB, USB, AMT, PR, PAC"},
    {"text", "text:", 15, "(15 chars max.)", "Description (15 chars max.)"},
    {"skip", "skip:", 1, "(0=no/1=yes (skip detection in scanner mode)", "0=NO, 1=YES (1 char only)"},
};

const EditorField kSatFields[] = {
    {"nr", "nr:", 0, kNrHint, ""},
    {"frequenzy", "frequency:", 11, kFreqHint, ""},
    {"mode", "mode:", 3, "(3 chars max.)", ""},
    {"frequenzy2", "frequency2:", 11, kFreqHint, ""},
    {"mode2", "mode2:", 3, "(3 chars max.)", ""},
    {"offset", "offset:", 4, "(4 chars max., format: -0.6 or +0.6 later use !!!!)", ""},
    {"offset2", "offset2:", 4, "(4 chars max., format: -0.6 or +0.6 later use !!!!)", ""},
    {"text", "text:", 15, "(15 chars max.)", ""},
    {"skip", "skip:", 1, "(0=no/1=yes (skip detection in scanmode)", ""},
};

// Unlike the other memory tables, the offset comes second here and the frequency third. Code that
// fills box 1 by position would therefore write into the offset.
const EditorField kRepFields[] = {
    {"nr", "nr:", 0, kNrHint, ""},
    {"offset", "offset:", 4, "(4 chars max., format: -0.6 or +0.6)", ""},
    {"frequenzy", "frequency:", 11, kFreqHint, ""},
    {"mode", "mode:", 3, "(3 chars max.)", ""},
    {"text", "text:", 15, "(15 chars max.)", ""},
    {"skip", "skip", 1, "(0=no/1=yes (skip detection in scanmode)", ""},
};

// The frequency has to stay at position 1, because an add that prefills from the radio puts the
// frequency in that box and "0" in the ones after it.
const EditorField kSpecFields[] = {
    {"nr", "nr:", 0, kNrHint, ""},
    {"frequenzy", "frequency:", 11, "11 chars max.", ""},
    {"transfrequenzy", "transfrequency:", 15, "15 chars max.", ""},
    {"mode", "mode:", 4, "4 chars max.", ""},
    {"text", "description:", 30, "30 chars max.", ""},
    {"offset", "offset:", 4, "4 chars max.", ""},
    {"dcs", "dcs:", 5, "3 chars max.", ""},
    {"dec", "dec:", 5, "5 chars max.", ""},
    {"enc", "enc:", 5, "5 chars max.", ""},
    {"az", "az:", 5, "", ""},
    {"el", "el:", 5, "", ""},
    {"serial", "serial:", 1, "(0=off/1=on  (send az/el to rotor interface)", ""},
    {"skip", "skip:", 1, "(0=no/1=yes (skip detection in scanner mode)", ""},
};

// The date has to stay at position 1 here and in the sked fields, because a day picked in the
// editor's calendar is written to that box by position.
const EditorField kLogFields[] = {
    {"nr", "nr:", 0, kNrHint, ""},
    {"date", "date:", 8, "(8 chars max. format: 99.99.99)", ""},
    {"time", "time:", 10, "(10 chars max. format: 99:99:99 xx)", ""},
    {"callsign", "callsign:", 16, "(16 chars max.)", ""},
    {"name", "name:", 15, "(15 chars max.)", ""},
    {"frequenzy", "frequency:", 11, kFreqHint, ""},
    {"mode", "mode:", 4, "(4 chars max.)", ""},
    {"rxRST", "rxRST:", 4, "(4 chars max., format: 599x)", ""},
    {"txRST", "txRST:", 4, "(4 chars max., format: 599x)", ""},
    {"contact", "contact:", 8, "(8 chars max.)", ""},
    {"QTH", "QTH:", 15, "(15 chars max.)", ""},
    {"QSLstatus", "QSLstatus:", 12, "(12 chars max.)", ""},
    {"description", "description:", 15, "(15 chars max.)", ""},
};

const EditorField kSkedFields[] = {
    {"nr", "nr:", 0, "", ""},
    {"date", "date:", 8, "", ""},
    {"time", "time:", 10, "", ""},
    {"callsign", "callsign:", 16, "", ""},
    {"frequenzy", "frequency:", 11, "", ""},
    {"mode", "mode:", 4, "", ""},
    {"description", "description:", 15, "", ""},
    {"skip", "skip:", 1, "", ""},
};

using T = EditorTable;

// The rows must stand in the order of the EditorTable values, since tableSpec() uses the enum
// value as the index and does not compare ids. A new table needs its enum value, its row at the
// same place and a larger array size. An empty list name means that no list of the main window is
// refreshed for the table; LOG and SKED have grids instead.
const std::array<EditorTableSpec, 27> kTables = {{
    {T::Qrg160, "QRG160", false, "List160m", "160m", "Edit 160m mem", false, kBandFields},
    {T::Qrg80, "QRG80", false, "List80m", "80m", "Edit 80m mem", false, kBandFields},
    {T::Qrg40, "QRG40", false, "List40m", "40m", "Edit 40m mem", false, kBandFields},
    {T::Qrg30, "QRG30", false, "List30m", "30m", "Edit 30m mem", false, kBandFields},
    {T::Qrg20, "QRG20", false, "List20m", "20m", "Edit 20m mem", false, kBandFields},
    {T::Qrg17, "QRG17", false, "List17m", "17m", "Edit 17m mem", false, kBandFields},
    {T::Qrg15, "QRG15", false, "List15m", "15m", "Edit 15m mem", false, kBandFields},
    {T::Qrg12, "QRG12", false, "List12m", "12m", "Edit 12m mem", false, kBandFields},
    {T::Qrg10, "QRG10", false, "List10m", "10m", "Edit 10m mem", false, kBandFields},
    {T::Qrg6, "QRG6", false, "List6m", "6m", "Edit 6m mem", false, kBandFields},
    {T::Qrg2, "QRG2", false, "List2m", "2m", "Edit 2m mem", false, kBandFields},
    {T::Qrg070, "QRG070", false, "List070m", "70cm", "Edit 70cm mem", false, kBandFields},
    {T::QrgBc, "QRGBC", false, "ListBC", "Broadcast", "Edit broadcast stations mem", false, kBandFields},
    {T::QrgPriv, "QRGPRIV", false, "ListPRIV", "Special", "Edit special private HF mem", false, kBandFields},
    {T::QrgPriv2, "QRGPRIV2", false, "ListPRIV2", "Special2", "Edit special private VHF / UHF mem", false, kBandFields},
    {T::QrgBeacon, "QRGBEACON", false, "ListBEACON", "Beacon", "Edit beacon mem", false, kBandFields},
    {T::QrgSat, "QRGsat", false, "ListSAT", "SATELLITE", "Edit satellite mem", false, kSatFields},
    {T::QrgCross, "QRGcross", false, "ListCROSS", "CROSSBAND", "Edit crossband repeater mem", false, kSatFields},
    {T::QrgRepHf, "QRGREPhf", false, "ListREPhf", "HF repeater", "Edit HF repeater mem", false, kRepFields},
    {T::QrgRepVhf, "QRGREPvhf", false, "ListREPvhf", "VHF repeater", "Edit VHF repeater mem", false, kRepFields},
    {T::QrgRepUhf, "QRGREPuhf", false, "ListREPuhf", "UHF repeater", "Edit UHF repeater mem", false, kRepFields},
    {T::QrgSpec, "QRGSpec", true, "ListSpecMemAll(0)", "Special memory bank 1", "Edit Special memory bank 1", false,
     kSpecFields},
    {T::QrgSpec1, "QRGSpec1", true, "ListSpecMemAll(1)", "Special memory bank 2", "Edit Special memory bank 2", false,
     kSpecFields},
    {T::QrgSpec2, "QRGSpec2", true, "ListSpecMemAll(2)", "Special memory bank 3", "Edit Special memory bank 3", false,
     kSpecFields},
    {T::QrgSpec3, "QRGSpec3", true, "ListSpecMemAll(3)", "Special memory bank 4", "Edit Special memory bank 4", false,
     kSpecFields},
    {T::Log, "LOG", false, "", "", "Edit logbook entry", false, kLogFields},
    {T::Sked, "SKED", false, "", "", "", false, kSkedFields},
}};

}  // namespace

// There is no range check: the argument must be one of the enum's values.
const EditorTableSpec &tableSpec(EditorTable table) { return kTables[static_cast<size_t>(table)]; }

// Both the name and the database must match, so a special bank is not found when the main database
// is asked for. The pointer leads into the constant table and stays valid for the whole run.
const EditorTableSpec *findTable(const QString &name, bool special)
{
    for (const EditorTableSpec &s : kTables)
        if (s.special == special && name.compare(QLatin1String(s.table), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Cuts from the right without checking the content. A frequency of twelve characters such as
// "145.500.0001" comes back as "145.500.000", its first eleven; a limit of 0 returns the text
// whole.
QString cutToLimit(const EditorTableSpec &spec, const QString &field, const QString &value)
{
    for (const EditorField &f : spec.fields)
        if (field.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.limit > 0 ? value.left(f.limit) : value;
    return value;
}

// Walks the format in runs of equal letters and keeps day, month and year in the order found.
// "dddd, d. MMMM yyyy" gives "d.MM.yy": the weekday run is dropped, the long month becomes "MM"
// and the year "yy". "yyyy-MM-dd" gives "yy-MM-dd".
QString bookDateFormat(const QString &format)
{
    struct Part {
        qsizetype at;
        QString token;
    };
    std::vector<Part> parts;
    QChar separator;
    // The index moves on by the length of the run at the end of the body, so a run such as "yyyy"
    // is handled once and not letter by letter.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        // One or two d's are the day number. Three or four are a weekday name, which matches none
        // of the branches and so adds no part.
        if (c == QLatin1Char('d') && n <= 2)
            parts.push_back({i, QString(n, c)});
        else if (c == QLatin1Char('M'))
            parts.push_back({i, n == 1 ? QStringLiteral("M") : QStringLiteral("MM")});
        else if (c == QLatin1Char('y'))
            parts.push_back({i, QStringLiteral("yy")});
        else if (!c.isLetter() && !c.isSpace() && c != QLatin1Char(',') && c != QLatin1Char('\'') &&
                 separator.isNull() && !parts.empty())
            separator = c;
        i += n;
    }
    // A format without exactly three usable parts, for instance "MM/yyyy", cannot give a full
    // date, so the fixed form is used.
    if (parts.size() != 3)
        return QStringLiteral("dd.MM.yy");
    // Spaces and commas do not count as separators, so "d MMM yyyy" arrives here without one and
    // becomes "d.MM.yy".
    if (separator.isNull())
        separator = QLatin1Char('.');
    QStringList tokens;
    for (const Part &p : parts)
        tokens << p.token;
    return tokens.join(separator);
}

namespace {

bool isField(const QString &field, const char *name)
{
    return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Chooses the set of rules in fieldRefusal(): memories are checked for frequency, mode and marks,
// the two books for date and time.
bool memoryTable(const EditorTableSpec &spec) { return spec.id != EditorTable::Log && spec.id != EditorTable::Sked; }

// A date typed in the books' form: three numbers in its order and with its separator, a real day.
bool bookDateValid(const QString &text, const QString &form)
{
    // The back reference requires the same separator at both places, which is what
    // bookDateFormat() produces. Capture 2 is that separator, so the three date parts are captures
    // 1, 3 and 4.
    static const QRegularExpression tokens(QStringLiteral("^([dMy]+)(.)([dMy]+)\\2([dMy]+)$"));
    const QRegularExpressionMatch f = tokens.match(form);
    if (!f.hasMatch())
        return false;
    const QStringList parts = text.split(f.captured(2));
    // One or two ASCII digits for each part: "7.1.26" passes in a "dd.MM.yy" order, while a
    // four-digit year is refused.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,2}$"));
    if (parts.size() != 3)
        return false;
    int day = 0, month = 0, year = 0;
    for (const QString &p : parts)
        if (!number.match(p).hasMatch())
            return false;
    // The first letter of each captured part tells which number it is, so "M/d/yy" reads 12/17/26
    // as month 12, day 17.
    const QString orders[3] = {f.captured(1), f.captured(3), f.captured(4)};
    for (int i = 0; i < 3; ++i) {
        const int value = parts[i].toInt();
        switch (orders[i].at(0).toLatin1()) {
        case 'd':
            day = value;
            break;
        case 'M':
            month = value;
            break;
        default:
            year = value;
            break;
        }
    }
    // Two-digit years count from 2000, and QDate knows the length of the months: 29.02.24 is
    // accepted and 29.02.25 is not.
    return QDate(2000 + year, month, day).isValid();
}

// A time of day as the books keep it: hours, minutes and seconds, with AM or PM where the clock has
// twelve hours.
bool bookTimeValid(const QString &text)
{
    // The seconds may be left out, in which case their capture is empty and converts to 0. The
    // last capture takes one to four letters or dots, enough for "PM" or "p.m.".
    static const QRegularExpression time(
        QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?\\s*([A-Za-z.]{1,4})?\\s*$"));
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return false;
    const int hour = m.captured(1).toInt(), minute = m.captured(2).toInt(), second = m.captured(3).toInt();
    // A trailing mark switches to the twelve-hour range, so "2:05:00 PM" passes while "14:05:00
    // PM" and "0:05:00 AM" are refused. Without a mark the hour runs from 0 to 23.
    const bool twelve = !m.captured(4).isEmpty();
    if (twelve ? (hour < 1 || hour > 12) : hour > 23)
        return false;
    return minute < 60 && second < 60;
}

}  // namespace

// The checks work on the trimmed text, but the message quotes the value as it was typed. The first
// rule that fits the field decides; a field without a rule gets an empty answer and so is
// accepted.
QString fieldRefusal(const EditorTableSpec &spec, const QString &field, const QString &value, const QString &dateFormat)
{
    const QString text = value.trimmed();
    // The three texts go into one arg() call, which replaces all markers in a single pass. Chained
    // calls would also replace a "%2" that the user had typed.
    const auto refused = [&](const QString &what, const QString &form) {
        return QStringLiteral("The %1 \"%2\" cannot be stored: %3.").arg(what, value, form);
    };
    if (memoryTable(spec)) {
        const bool special = spec.special;
        if (isField(field, "frequenzy") || isField(field, "frequenzy2")) {
            // A special bank's row may leave its frequency empty; every other memory is a frequency.
            if ((text.isEmpty() && special) || rowFrequencyHz(text))
                return {};
            return refused(QStringLiteral("frequency"),
                           QStringLiteral("type it as 145.500.000 or 7.050.000 (MHz, then kHz and Hz in groups of "
                                          "three, 0.1 to 512 MHz)"));
        }
        if (isField(field, "mode") || isField(field, "mode2")) {
            if (text.isEmpty() || ModeTable::knownText(text))
                return {};
            return refused(QStringLiteral("mode"), QStringLiteral("type one of ") + ModeTable::textsToType());
        }
        if (isField(field, "skip") || isField(field, "serial")) {
            if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("1"))
                return {};
            return refused(QLatin1String(isField(field, "skip") ? "skip mark" : "rotor mark"),
                           QStringLiteral("type 0 (no) or 1 (yes)"));
        }
        return {};
    }
    if (isField(field, "date")) {
        // The check and the message use the same form. With "dd.MM.yy" the user reads "DD.MM.YY,
        // for example 17.12.26", where 17 cannot be mistaken for a month.
        const QString form = bookDateFormat(dateFormat);
        if (text.isEmpty() || bookDateValid(text, form))
            return {};
        return refused(QStringLiteral("date"),
                       QStringLiteral("type a day of the calendar as %1, for example %2")
                           .arg(form.toUpper(), QLocale::c().toString(QDate(2026, 12, 17), form)));
    }
    if (isField(field, "time")) {
        if (text.isEmpty() || bookTimeValid(text))
            return {};
        return refused(QStringLiteral("time"), QStringLiteral("type a time of day as HH:MM:SS, for example 14:05:00"));
    }
    return {};
}

// Takes the same locale format as bookDate(), so a day picked in the calendar is written in the
// order this check expects.
QString fieldRefusal(const EditorTableSpec &spec, const QString &field, const QString &value)
{
    return fieldRefusal(spec, field, value, QLocale().dateFormat(QLocale::ShortFormat));
}

}  // namespace pelorin::memory
