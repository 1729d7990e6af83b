// The main window's tooltips: the table of 252 rows and its shared texts, the TIPS ON / TIPS OFF
// switch, the language read at each switch-on, the design tooltips that stay, and the order of the
// hint and the message box.
#include "accessories/Tooltips.h"
#include "mainwindow/Root.h"
#include "tests/Fixture.h"

#include "settings/TipsDialog.h"

#include <QRadioButton>

#include <QGroupBox>
#include <QPushButton>
#include <QSet>

namespace pelorin::test {
namespace {

using accessories::TooltipRow;
using accessories::TooltipSwitch;

// Checks the tooltip table as plain data and then the tooltips a main window really shows. The
// table tests walk tooltipTable() and look single rows up with rowOf(), which gives null for a
// name and index not listed. The window tests put settings into the store, build a window with
// makeRoot(), click TipsOn and read the widgets' tooltips back. The language counts at the moment
// of the click, so it has to be stored before it. Messages and spoken hints pile up over the
// clicks of one test, so later counts include earlier ones.
const TooltipRow *rowOf(const char *name, int index = -1)
{
    for (const TooltipRow &row : accessories::tooltipTable())
        if (QByteArray(row.name) == name && row.index == index)
            return &row;
    return nullptr;
}

TEST(TooltipTable, HasEachControlOnceAndSharesTextsWhereTheWindowDoes)
{
    // The set swallows duplicates: 252 rows with 252 different full names means that no control is
    // listed twice.
    QSet<QString> names;
    for (const TooltipRow &row : accessories::tooltipTable()) {
        const QString en = QString::fromUtf8(row.english);
        EXPECT_TRUE(en.startsWith(QLatin1Char(' ')) && en.endsWith(QLatin1Char(' ')) && en.trimmed().size() > 3)
            << row.name;
        EXPECT_FALSE(QString::fromUtf8(row.german).trimmed().isEmpty()) << row.name;
        names.insert(accessories::tooltipRowName(row));
    }
    EXPECT_EQ(accessories::tooltipTable().size(), 252u);
    EXPECT_EQ(names.size(), 252) << "no control twice";

    // Two rows given by name and index, -1 standing for a row without an index, and whether their
    // texts agree.
    struct Same {
        const char *a;
        int ai;
        const char *b;
        int bi;
        bool same;
    };
    for (const Same &c :
         {Same{"ListBC", -1, "List070m", -1, true}, Same{"ListSAT", -1, "ListCROSS", -1, true},
          Same{"ListBC", -1, "ListSAT", -1, false}, Same{"num", 0, "num", 9, true}, Same{"num", 9, "num", 10, false},
          Same{"TDISPLAY", 0, "TDISPLAY", 1, true}, Same{"ENCMinusbut1", 1, "DECMinusbut1", 1, true},
          Same{"ENCPlusbut1", 0, "DECPlusbut1", 0, true}, Same{"ENCMinusbut1", 0, "ENCMinusbut1", 1, false},
          Same{"Command9", 0, "Command9", 1, true}, Same{"DISPLAY1", -1, "DISPLAY2", -1, false}}) {
        const TooltipRow *a = rowOf(c.a, c.ai), *b = rowOf(c.b, c.bi);
        // This has to be an ASSERT, since a row not found would be dereferenced two lines down.
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        // The texts are compared by content, not by pointer. A pair counts as the same when both
        // languages agree, so one differing language is enough for false.
        EXPECT_EQ(QByteArray(a->english) == b->english && QByteArray(a->german) == b->german, c.same)
            << c.a << c.ai << " " << c.b << c.bi;
    }
    // Texts kept as the window has them, blanks included.
    EXPECT_STREQ(rowOf("Command10")->german, "  An-/Ausschalten des Prioritäts-Kanal-Scanners ");
    // The two languages are joined so that one search covers both of them.
    const QString picture =
        QString::fromUtf8(rowOf("Picture1")->english) + QString::fromUtf8(rowOf("Picture1")->german);
    EXPECT_FALSE(picture.contains(QLatin1String("http")) || picture.contains(QLatin1String("www")));
    EXPECT_TRUE(QByteArray(rowOf("voice", 2)->english).contains("the tuner control interface"));
}

TEST(TooltipLanguage, OnlyOneIsGermanEverythingElseEnglish)
{
    EXPECT_EQ(TooltipSwitch::languageOf(1), TooltipSwitch::Language::German);
    // Zero, negative and far too large numbers fall back to English as well, so a damaged setting
    // still gives readable tips.
    for (int n : {0, 2, 3, 4, -1, 40000})
        EXPECT_EQ(TooltipSwitch::languageOf(n), TooltipSwitch::Language::English) << n;
}

class TooltipWindowTest : public RootFixture {
protected:
    // There is no check of the search result: a name the window lacks ends in a null pointer, so
    // pass names of existing widgets. Array members carry their index in the name, as in
    // ListSpecMemAll(0).
    QString tipOf(Root &r, const char *name) { return r.findChild<QWidget *>(QLatin1String(name))->toolTip(); }
};

TEST_F(TooltipWindowTest, StartsOffWithTheDesignTooltipsWhateverWasStored)
{
    store(QStringLiteral("operation"), QStringLiteral("tooltipstatus"), QStringLiteral("on"));
    Root &r = makeRoot();
    ASSERT_NE(r.TipsOn, nullptr);
    // The caption names what the next click does, so TIPS ON means that the tips are off, in spite
    // of the stored "on".
    EXPECT_EQ(r.TipsOn->text(), QStringLiteral("TIPS ON"));
    EXPECT_EQ(tipOf(r, "List2m"), accessories::kListDesignTip);
    EXPECT_EQ(tipOf(r, "ListBC"), accessories::kListDesignTip);
    EXPECT_EQ(r.SKEDFrame->toolTip(), accessories::kSkedFrameDesignTip);
    EXPECT_TRUE(r.DISPLAY1->toolTip().isEmpty());
    EXPECT_TRUE(r.OpenSer->toolTip().isEmpty());
}

TEST_F(TooltipWindowTest, GermanOnHintBeforeTheBoxThenOffEmptiesTheTable)
{
    store(QStringLiteral("operation"), QStringLiteral("tooltips"), QStringLiteral("1"));
    Root &r = makeRoot();
    r.voice[0]->click();  // VOICE on
    spoken.clear();
    QList<qsizetype> heardAtBox;
    // This handler takes the place of the recording one, so it has to add to messages itself. It
    // also notes how many hints were heard when a box opens: 1 at the first box proves the hint
    // came first.
    setMessageHandler([&](const MessageRecord &m) {
        messages.push_back(m);
        heardAtBox << spoken.size();
        return QMessageBox::Ok;
    });

    r.TipsOn->click();
    EXPECT_EQ(r.TipsOn->text(), QStringLiteral("TIPS OFF"));
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("tooltipstatus")), QStringLiteral("on"));
    EXPECT_EQ(r.DISPLAY1->toolTip(), QStringLiteral(" Frequenzanzeige des VFO1 "));
    EXPECT_EQ(r.OpenSer->toolTip(),
              QStringLiteral(" An-/Ausschalten der Kommunikation zwischen dem PC und des FT-847 Transceivers "));
    EXPECT_EQ(tipOf(r, "List2m"), QString::fromUtf8(rowOf("List2m")->german));
    EXPECT_EQ(r.TipsOn->toolTip(), QStringLiteral(" An-/Ausschalten der ToolTip-Informationstexte "));
    EXPECT_EQ(spoken, QStringList{QStringLiteral("tooltip text onn")});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(heardAtBox, QList<qsizetype>{1}) << "the hint is heard before the box";
    EXPECT_EQ(messages[0].text, QStringLiteral("Tooltips aktiviert ! \r\nBitte bewegen Sie Ihre Maus auf eine "
                                               "Schaltfläche und warten für eine Funktionsbeschreibung !"));
    EXPECT_EQ(messages[0].title, QStringLiteral("FT847-Vantorel"));

    // A language chosen in the tips settings while the tips are on counts at once.
    frmTipsConfig().Option1[0]->click();
    EXPECT_EQ(r.DISPLAY1->toolTip(), QStringLiteral(" VFO1 frequency display "));
    EXPECT_EQ(tipOf(r, "List2m"), QString::fromUtf8(rowOf("List2m")->english));
    frmTipsConfig().Option1[1]->click();
    EXPECT_EQ(r.DISPLAY1->toolTip(), QStringLiteral(" Frequenzanzeige des VFO1 "));
    // Written past the dialog, the new language is not taken up at once. The next click switches
    // off, and the click after that reads the 0 and gives English.
    store(QStringLiteral("operation"), QStringLiteral("tooltips"), QStringLiteral("0"));
    r.TipsOn->click();
    EXPECT_EQ(r.TipsOn->text(), QStringLiteral("TIPS ON"));
    EXPECT_EQ(stored(QStringLiteral("operation"), QStringLiteral("tooltipstatus")), QStringLiteral("off"));
    EXPECT_TRUE(r.DISPLAY1->toolTip().isEmpty());
    // Switching off empties the tooltip and does not bring back the design text List2m had at the
    // start. The lists checked next keep theirs.
    EXPECT_TRUE(tipOf(r, "List2m").isEmpty());
    EXPECT_EQ(tipOf(r, "ListSpecMemAll(0)"), accessories::kListDesignTip);
    EXPECT_EQ(tipOf(r, "ListSpecMemAll(3)"), accessories::kListDesignTip);
    EXPECT_EQ(r.SKEDFrame->toolTip(), accessories::kSkedFrameDesignTip);
    EXPECT_EQ(spoken.back(), QStringLiteral("tooltip text offf"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("Tooltips turned off !"));
    EXPECT_EQ(heardAtBox.back(), 2);

    r.TipsOn->click();
    EXPECT_EQ(r.DISPLAY1->toolTip(), QStringLiteral(" VFO1 frequency display "));
}

TEST_F(TooltipWindowTest, MissingOrUnknownLanguageGivesEnglishAndSilentWithoutVoice)
{
    for (const char *stored : {"", "abc", "2"}) {
        // The empty string stands for a missing key: nothing is stored in that pass, which
        // therefore has to come first.
        if (*stored)
            store(QStringLiteral("operation"), QStringLiteral("tooltips"), QLatin1String(stored));
        Root &r = makeRoot();
        messages.clear();
        spoken.clear();
        r.TipsOn->click();
        EXPECT_EQ(r.DISPLAY1->toolTip(), QStringLiteral(" VFO1 frequency display ")) << stored;
        EXPECT_EQ(r.voice[1]->toolTip(), QStringLiteral(" Click to turn on/off the spectrum display ")) << stored;
        ASSERT_EQ(messages.size(), 1u) << stored;
        EXPECT_EQ(messages[0].text,
                  QStringLiteral(" Tooltips turned on ! Move your mouse to a button and wait for a description !"));
        EXPECT_TRUE(spoken.isEmpty()) << "VOICE is off";
    }
}

}  // namespace
}  // namespace pelorin::test

namespace pelorin::test {
namespace {

// Every row of the table names a control the main window has, and switched on that control shows
// the row's text.
TEST_F(TooltipWindowTest, EveryRowFindsItsControl)
{
    Root &r = makeRoot();
    r.TipsOn->click();
    for (const accessories::TooltipRow &row : accessories::tooltipTable()) {
        const QString name = QLatin1String(row.name);
        QStringList names{name};
        // An indexed control can bear its number in several ways. For num with index 9 the
        // candidates are num_9, num9, num(9) and plain num; the text comparison below then picks
        // the right one among widgets sharing a name.
        if (row.index >= 0)
            names = {QStringLiteral("%1_%2").arg(name).arg(row.index), name + QString::number(row.index),
                     QStringLiteral("%1(%2)").arg(name).arg(row.index), name};
        bool found = false;
        for (const QString &n : names)
            for (QWidget *w : r.findChildren<QWidget *>(n))
                if (w->window() == &r && w->toolTip() == QString::fromUtf8(row.english))
                    found = true;
        EXPECT_TRUE(found) << qPrintable(accessories::tooltipRowName(row));
    }
}

}  // namespace
}  // namespace pelorin::test
