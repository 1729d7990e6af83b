// The keying engine: the sidetone, the two keying tables keyed on the line, element timing and the
// sound output's sharing.
#include "tests/CwFixture.h"

#include "cw/MorseCode.h"

#include <map>

namespace pelorin::test {
namespace {

using cw::Timing;

TEST(CwTone, SamplesOfAnEightHundredHertzDot)
{
    const QVector<qint16> t = cw::makeTone(800.0f, float(20 / 300.0), 44100);
    ASSERT_EQ(t.size(), 2940);
    EXPECT_EQ(t.mid(0, 4), (QVector<qint16>{2609, 5184, 7691, 10099}));
    EXPECT_EQ(t.mid(2932), (QVector<qint16>{4416, 3963, 3437, 2861, 2256, 1646, 1052, 497}));
}

TEST(CwTone, FadeLengthPeaksAndRounding)
{
    const QVector<qint16> ten = cw::makeTone(800.0f, float(10 / 44100.0), 44100);
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten[0], 2609);  // the first faded sample keeps its value
    EXPECT_EQ(ten[1], 5054);  // 5184 x 0.975, rounded again

    const QVector<qint16> second = cw::makeTone(441.0f, 1.0f, 44100);
    ASSERT_EQ(second.size(), 44100);
    EXPECT_EQ(*std::max_element(second.begin(), second.end()), 22937);
    EXPECT_EQ(*std::min_element(second.begin(), second.end()), -22937);

    EXPECT_EQ(cw::makeTone(800.0f, 1.25f, 2).size(), 2);  // halves go to even
    EXPECT_EQ(cw::makeTone(800.0f, 1.75f, 2).size(), 4);
    EXPECT_TRUE(cw::makeTone(800.0f, 0.0f, 44100).isEmpty());
    const QVector<qint16> silent = cw::makeTone(0.0f, 0.01f, 44100);
    EXPECT_EQ(silent.size(), 441);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](qint16 s) { return s == 0; }));
    // 41 samples: the first is not faded, so it is the full sample of the 42-sample tone.
    EXPECT_EQ(cw::makeTone(800.0f, float(41 / 44100.0), 44100)[0], 2609);
}

TEST(CwTone, DotAndDashBuffersHoldExactlyTheirSamples)
{
    for (int v : {1, 3, 7, 18, 19, 100, 1000, 2500}) {
        EXPECT_EQ(cw::makeTone(600.0f, float(v / 300.0), 44100).size(), 147 * v) << v;
        EXPECT_EQ(cw::makeTone(600.0f, float(v / 100.0), 44100).size(), 441 * v) << v;
    }
}

// The code of every name of the international table, after the ITU-R M.1677-1 list and the
// keyer's own signs, written out here apart from the program's table.
const std::map<QString, QString> kMorse = {
    {"A", ".-"},      {"B", "-..."},   {"C", "-.-."},   {"D", "-.."},    {"E", "."},        {"F", "..-."},
    {"G", "--."},     {"H", "...."},   {"I", ".."},     {"J", ".---"},   {"K", "-.-"},      {"L", ".-.."},
    {"M", "--"},      {"N", "-."},     {"O", "---"},    {"P", ".--."},   {"Q", "--.-"},     {"R", ".-."},
    {"S", "..."},     {"T", "-"},      {"U", "..-"},    {"V", "...-"},   {"W", ".--"},      {"X", "-..-"},
    {"Y", "-.--"},    {"Z", "--.."},   {"0", "-----"},  {"1", ".----"},  {"2", "..---"},    {"3", "...--"},
    {"4", "....-"},   {"5", "....."},  {"6", "-...."},  {"7", "--..."},  {"8", "---.."},    {"9", "----."},
    {"?", "..--.."},  {",", "--..--"}, {".", ".-.-.-"}, {":", "---..."}, {";", "-.-.-"},    {"/", "-..-."},
    {"-", "-....-"},  {"'", ".----."}, {"+", ".-.-."},  {"_", "..--.-"}, {"=", "-...-"},    {"#", "........"},
    {"Ü", "..--"},    {"Ä", ".-.-"},   {"Ö", "---."},   {"EB", ".-..."}, {"BK", "-...-.-"}, {"BT", "-...-"},
    {"SK", "...-.-"}, {"KN", "-.--."}, {"VE", "...-."}, {"KA", "-.-.-"}, {"AR", ".-.-."},   {"AS", ".-..."},
};

// The Wabun code of every name of the Japanese table.
const std::map<QString, QString> kWabun = {
    {"JAP_A", "--.--"},  {"JAP_I", ".-"},      {"JAP_U", "..-"},    {"JAP_E", "-.---"},    {"JAP_O", ".-..."},
    {"JAP_KA", ".-.."},  {"JAP_KI", "-.-.."},  {"JAP_KU", "...-"},  {"JAP_KE", "-.--"},    {"JAP_KO", "----"},
    {"JAP_SA", "-.-.-"}, {"JAP_SHI", "--.-."}, {"JAP_SU", "---.-"}, {"JAP_SE", ".---."},   {"JAP_SO", "---."},
    {"JAP_TA", "-."},    {"JAP_CHI", "..-."},  {"JAP_TU", ".--."},  {"JAP_TE", ".-.--"},   {"JAP_TO", "..-.."},
    {"JAP_NA", ".-."},   {"JAP_NI", "-.-."},   {"JAP_NU", "...."},  {"JAP_NE", "--.-"},    {"JAP_NO", "..--"},
    {"JAP_HA", "-..."},  {"JAP_HI", "--..-"},  {"JAP_FU", "--.."},  {"JAP_HE", "."},       {"JAP_HO", "-.."},
    {"JAP_MA", "-..-"},  {"JAP_MI", "..-.-"},  {"JAP_MU", "-"},     {"JAP_ME", "-...-"},   {"JAP_MO", "-..-."},
    {"JAP_YA", ".--"},   {"JAP_YU", "-..--"},  {"JAP_YO", "--"},    {"JAP_RA", "..."},     {"JAP_RI", "--."},
    {"JAP_RU", "-.--."}, {"JAP_RE", "---"},    {"JAP_RO", ".-.-"},  {"JAP_WA", "-.-"},     {"JAP_WO", ".---"},
    {"JAP_NN", ".-.-."}, {"JAP_N", ".-.-."},   {"JAP_,", ".."},     {"JAP_.", "..--."},    {"JAP_?", "..--.."},
    {"JAP_:", "---..."}, {"JAP_;", "-.-.-"},   {"JAP_/", "-..-."},  {"JAP_-", "-....-"},   {"JAP_'", ".----."},
    {"JAP_+", ".-.-."},  {"JAP__", "..--.-"},  {"JAP_=", "-...-"},  {"JAP_#", "........"}, {"+", ".-.-."},
    {"=", "-...-"},      {"/", "-..-."},       {"<", "-..---"},     {">", "...-."},        {"0", "-----"},
    {"1", ".----"},      {"2", "..---"},       {"3", "...--"},      {"4", "....-"},        {"5", "....."},
    {"6", "-...."},      {"7", "--..."},       {"8", "---.."},      {"9", "----."},
};

class CwTables : public CwFixture {
protected:
    // Keys one name on the line and reads back its code and whether it ended on the character gap.
    QString keyed(const QString &name, bool japanese)
    {
        link.clearRecords();
        EXPECT_TRUE(keyer->keyRemote(name, japanese));
        drain();
        const QList<qint64> p = pattern();
        if (!p.isEmpty()) {
            EXPECT_EQ(p.size() % 2, 1) << qPrintable(name);
            for (int i = 1; i < p.size(); i += 2)
                EXPECT_EQ(p[i], 50) << qPrintable(name);  // element gaps inside
        }
        return keyedCode(60);
    }
};

TEST_F(CwTables, EveryInternationalNameKeysItsCode)
{
    lineOn();
    at20Wpm();
    ASSERT_EQ(cw::morseTable().size(), kMorse.size());
    for (const auto &[name, code] : kMorse)
        EXPECT_EQ(keyed(name, false), code) << qPrintable(name);
    for (const char *none : {"a", "A ", "AR ", " ", "ar", "", "JAP_A", "Ñ"})
        EXPECT_EQ(keyed(QString::fromUtf8(none), false), QString()) << none;
}

TEST_F(CwTables, EveryWabunNameKeysItsCode)
{
    lineOn();
    at20Wpm();
    ASSERT_EQ(cw::wabunTable().size(), kWabun.size());
    for (const auto &[name, code] : kWabun)
        EXPECT_EQ(keyed(name, true), code) << qPrintable(name);
    for (const char *none : {"jap_a", "JAP_A ", "HA", "A", "B", "AR", "JAP_\\"})
        EXPECT_EQ(keyed(QString::fromUtf8(none), true), QString()) << none;
}

TEST_F(CwTables, AWordAtTwentyWpmHasTheTableLengths)
{
    lineOn();
    at20Wpm();
    keyer->queueText(QStringLiteral("TEN"));
    drain();
    // T: dash; E: dot; N: dash, dot. The sender's own gap follows every character's closing gap.
    EXPECT_EQ(pattern(), (QList<qint64>{190, 75 + 75, 60, 75 + 75, 190, 50, 60}));
    EXPECT_FALSE(link.rts());
}

TEST_F(CwTables, EachMarkHasItsToneStartingWithTheKeyLine)
{
    lineOn();
    at20Wpm();
    ASSERT_TRUE(keyer->setValue(Timing::Tone, 700));
    sinkRecord->take();
    keyer->queueText(QStringLiteral("NT"));
    drain();
    const auto chunks = sinkRecord->take();
    const QList<Edge> e = edges();
    ASSERT_EQ(chunks.size(), 3u);
    QList<qint64> downs;
    for (const Edge &x : e)
        if (x.down)
            downs.push_back(x.ms);
    ASSERT_EQ(downs.size(), 3);
    const int lengths[] = {190 * 441 / 10, 60 * 441 / 10, 190 * 441 / 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chunks[i].samples.size(), lengths[i]);
        EXPECT_EQ(chunks[i].us / 1000 - (downs[i] - downs[0]), chunks[0].us / 1000) << i;
        EXPECT_EQ(chunks[i].samples, cw::makeTone(700.0f, float(i == 1 ? 18 / 300.0 : 19 / 100.0), 44100));
    }
}

TEST_F(CwTables, ToneOffKeysNothing)
{
    lineOn();
    at20Wpm();
    keyer->setToneOn(false);
    keyer->queueText(QStringLiteral("A"));
    drain();
    EXPECT_TRUE(edges().isEmpty());
}

TEST_F(CwTables, AZeroLengthIsRefusedWithAMessage)
{
    lineOn();
    ASSERT_TRUE(keyer->setValue(Timing::Dot, 0));
    ASSERT_TRUE(keyer->setValue(Timing::Dash, 0));
    keyer->queueText(QStringLiteral("E"));
    drain();
    EXPECT_TRUE(edges().isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("length is 0")));
    EXPECT_FALSE(keyer->keyRemote(QStringLiteral("E"), false));  // no message for a remote station
    EXPECT_EQ(messages.size(), 1);
    ASSERT_TRUE(keyer->setValue(Timing::Dot, 20));
    keyer->queueText(QStringLiteral("E"));  // a dot: the dash may stay 0
    drain();
    EXPECT_EQ(edges().size(), 2);
}

TEST_F(CwTables, SoundFailureMidSendDropsTheLineAndTheQueue)
{
    lineOn();
    at20Wpm();
    sinkRecord->failAfterWrites = int(sinkRecord->chunks.size()) + 2;
    QStringList problems;
    QObject::connect(keyer.get(), &cw::CwKeyer::problem, [&](const QString &p) { problems << p; });
    keyer->queueText(QStringLiteral("TEST"));
    drain();
    EXPECT_FALSE(link.rts());
    EXPECT_EQ(edges().size(), 6);  // T, E, and the first dot of S, whose tone is refused
    EXPECT_FALSE(edges().last().down);
    EXPECT_EQ(problems, QStringList{QStringLiteral("The sound output failed: keying stopped")});
}

TEST_F(CwTables, WithoutASoundDeviceTheKeyerSaysSoAndKeysWithoutTone)
{
    keyer.reset();
    sinkRecord->failOpen = true;
    makeKeyer();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Couldn't initialize the sound device hardware!")});
    EXPECT_FALSE(keyer->soundOpen());
    lineOn();
    at20Wpm();
    keyer->queueText(QStringLiteral("T"));
    drain();
    EXPECT_EQ(pattern().value(0), 190);
    EXPECT_TRUE(sinkRecord->take().empty());
}

// A keying thread that wakes late makes that one edge late; the mark begun late is keyed its whole
// length and every element after it too, the plan going on from it, also across characters.
struct LateWakeCase {
    qint64 lateMs;
    QList<qint64> pattern;
};

TEST_F(CwTables, ALateWakeBetweenCharactersKeepsEveryElementAsKeyed)
{
    lineOn();
    at20Wpm();
    const LateWakeCase cases[] = {
        {5, {190, 150 + 5, 60, 150, 190, 50, 60}},
        {29, {190, 150 + 29, 60, 150, 190, 50, 60}},
        {40, {190, 150 + 40, 60, 150, 190, 50, 60}},
    };
    for (const LateWakeCase &c : cases) {
        link.clearRecords();
        bool late = false;
        // The wake that ends T's closing gaps, as E's first edge is due, comes late.
        keyingClock.onWait = [&] {
            const QList<Edge> e = edges();
            if (!late && !e.isEmpty() && link.nowNs() / 1000000 - e.front().ms == 190 + 150) {
                late = true;
                clock.advance(c.lateMs);
            }
        };
        sinkRecord->take();
        keyer->queueText(QStringLiteral("TEN"));
        drain();
        keyingClock.onWait = {};
        EXPECT_TRUE(late) << c.lateMs;
        EXPECT_EQ(pattern(), c.pattern) << c.lateMs;
        // E's tone lasts as E was keyed, so that the space after it is heard as keyed too.
        const auto chunks = sinkRecord->take();
        ASSERT_EQ(chunks.size(), 4u) << c.lateMs;
        const MemorySoundSink::Chunk &e = chunks[1], &n = chunks[2];
        EXPECT_EQ(e.samples.size(), c.pattern[2] * 441 / 10) << c.lateMs;
        EXPECT_LE(std::abs(e.samples.back()), 1000) << "E's tone ends faded " << c.lateMs;
        EXPECT_NEAR(n.atFrame - (e.atFrame + e.samples.size()), c.pattern[3] * 441 / 10, 1) << c.lateMs;
    }
}

// Nothing comes between the end of the wait for an edge and the line's change: the reports of the
// character that ends and of the one that begins follow the edge.
TEST_F(CwTables, TheLineChangesRightAfterTheWaitAndTheReportsFollow)
{
    QStringList order;
    cw::KeyingWorker worker(keyingClock, [&](bool down) {
        order << (down ? QStringLiteral("down") : QStringLiteral("up"));
        return true;
    }, nullptr);
    QObject::connect(&worker, &cw::KeyingWorker::planStarted, [&](quint64 id) { order << QStringLiteral("start %1").arg(id); });
    QObject::connect(&worker, &cw::KeyingWorker::planDone, [&](quint64 id, cw::KeyingWorker::Outcome o) {
        order << QStringLiteral("done %1%2").arg(id).arg(o == cw::KeyingWorker::Done ? "" : " early");
    });
    int waits = 0;
    keyingClock.onWait = [&] {
        ++waits;
        order << QStringLiteral("wait");
    };
    const qint64 start = keyingClock.nowUs();
    for (quint64 id : {1, 2})
        worker.enqueue(cw::KeyPlan{id, {{true, 60'000, {}}, {false, 75'000, {}}, {false, 75'000, {}}}});
    worker.run();
    keyingClock.onWait = {};
    EXPECT_EQ(order, (QStringList{"down", "start 1", "wait", "up", "wait", "down", "done 1", "start 2", "wait", "up",
                                  "wait", "done 2"}));
    // Two closing gaps are one wait, to the next edge or the end.
    EXPECT_EQ(waits, 4);
    EXPECT_EQ(keyingClock.nowUs() - start, 2 * (60'000 + 150'000));
}

// The keying clock's margin of wakefulness before an edge: a wake-up that came late widens it to
// cover that lateness in the spell that follows, then it narrows back.
TEST(CwSpinMargin, WidensForASpellOfLateWakeUpsAndNarrowsAfter)
{
    using M = cw::SpinMargin;
    struct Step {
        qint64 atUs, lateUs, marginAfterUs;
    };
    const Step steps[] = {
        {1'000'000, 0, M::kSpinUs},                        // on time
        {2'000'000, 400, M::kSpinUs},                      // a little late: within the margin's half
        {3'000'000, 2'000, 2'000 + M::kSpinUs},            // late: covered from now on
        {4'000'000, 1'200, 2'000 + M::kSpinUs},            // a smaller one does not narrow it
        {5'000'000, 0, 2'000 + M::kSpinUs},                // on time within the hold
        {6'000'000, 9'000, M::kMaxSpinUs},                 // at most the largest margin
        {6'000'000 + M::kHoldUs - 1, 0, M::kMaxSpinUs},    // held to the hold's end
        {6'000'000 + M::kHoldUs, 0, M::kSpinUs},           // then back
    };
    M margin;
    EXPECT_EQ(margin.us(), M::kSpinUs);
    for (const Step &s : steps) {
        margin.woke(s.atUs - s.lateUs, s.atUs);
        EXPECT_EQ(margin.us(), s.marginAfterUs) << s.atUs << " " << s.lateUs;
    }
}

TEST(CwSound, SharedWithAUseCount)
{
    auto record = std::make_shared<MemorySoundSink::Record>();
    SoundOut::setSinkFactory(MemorySoundSink::factory(record));
    SoundOut out(SoundFormat{8000, 1});
    EXPECT_FALSE(out.play(QVector<qint16>{1, 2}));
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.open());
    EXPECT_EQ(record->opens, 1);
    out.close();
    EXPECT_TRUE(out.isOpen());
    EXPECT_TRUE(out.play(QVector<qint16>{1, 2}));
    out.close();
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(record->closes, 1);
    out.close();  // no user left: nothing
    EXPECT_EQ(record->closes, 1);
    record->failOpen = true;
    EXPECT_FALSE(out.open());
    EXPECT_EQ(out.users(), 0);
    EXPECT_EQ(out.lastError(), QStringLiteral("No sound output device (test)"));
    EXPECT_EQ(record->take().size(), 1u);
    EXPECT_EQ(&SoundOut::shared(SoundFormat{8000, 1}), &SoundOut::shared(SoundFormat{8000, 1}));
    EXPECT_NE(&SoundOut::shared(SoundFormat{8000, 1}), &SoundOut::shared(SoundFormat{44100, 1}));
    SoundOut::setSinkFactory({});
}

// A device that has taken nothing yet (a stream its server has not begun to take): its next frame
// stays where it was while the marks written meanwhile queue up. Records where each placed write
// starts.
class StalledSink : public SoundSink {
public:
    explicit StalledSink(std::vector<std::pair<qint64, qint64>> *placed) : m_placed(placed) { }
    bool open(const SoundFormat &, QString *) override { return true; }
    void close() override { }
    bool write(const qint16 *, qsizetype count) override
    {
        m_end += count;
        return true;
    }
    bool writeAt(const qint16 *, qsizetype count, qint64 frame) override
    {
        const qint64 start = std::max(frame, m_end);
        m_placed->push_back({start, count});
        m_end = start + count;
        return true;
    }
    void clear() override { }
    qint64 writtenEnd() const override { return m_end; }
    qint64 playedFrames() const override { return 0; }
    qint64 nextFrame() const override { return 0; }

private:
    std::vector<std::pair<qint64, qint64>> *m_placed;
    qint64 m_end = 0;
};

class SteppedClock : public cw::KeyingClock {
public:
    qint64 nowUs() override { return m_now; }
    bool waitUntilUs(qint64 us, const std::function<bool()> &) override
    {
        m_now = std::max(m_now, us);
        return true;
    }

private:
    qint64 m_now = 1'000'000;
};

// Keying goes on for seconds while the device takes nothing: the marks queue up in its stream, each
// with its keyed space, and none is written into the marks before it.
TEST(CwSound, MarksKeyedWhileTheDeviceTakesNothingKeepTheirSpaces)
{
    std::vector<std::pair<qint64, qint64>> placed;
    SoundOut::setSinkFactory([&] { return std::make_unique<StalledSink>(&placed); });
    SoundOut out(SoundFormat{cw::kSampleRate, 1});
    ASSERT_TRUE(out.open());
    cw::KeyPlan plan{1, {}};
    for (int i = 0; i < 30; ++i) {  // 3.6 s of dots
        plan.steps.push_back({true, 60'000, cw::makeTone(700, 0.06f, cw::kSampleRate)});
        plan.steps.push_back({false, 60'000, {}});
    }
    SteppedClock clock;
    cw::KeyingWorker worker(clock, [](bool) { return true; }, &out);
    worker.key(plan);
    ASSERT_EQ(placed.size(), 30u);
    for (std::size_t i = 1; i < placed.size(); ++i)
        EXPECT_EQ(placed[i].first - (placed[i - 1].first + placed[i - 1].second), 60 * cw::kSampleRate / 1000)
            << "the space before mark " << i;
    out.close();
    SoundOut::setSinkFactory({});
}

// A device that takes the stream as it comes (its next frame is what was written) and that fails
// for good when told (its server went away). Records where each placed write starts.
class TakingSink : public StalledSink {
public:
    // `server`: the server's start count; the device fails once the server it was opened on is gone.
    TakingSink(std::vector<std::pair<qint64, qint64>> *placed, const int *server)
        : StalledSink(placed), m_server(server), m_openedOn(*server)
    { }
    qint64 nextFrame() const override { return writtenEnd(); }
    bool failed() const override { return *m_server != m_openedOn; }

private:
    const int *m_server;
    int m_openedOn;
};

// The sound server restarts between two sends (and again while the device is away): the first mark
// of the next send is placed at the start of the new device's stream, at the lead of any first
// mark, not the time since the last mark further on, and the marks after it keep their spaces.
TEST(CwSound, AfterTheDeviceIsReplacedTheNextSendStartsAtOnce)
{
    std::vector<std::vector<std::pair<qint64, qint64>>> placed;
    int server = 0;
    placed.reserve(8);
    SoundOut::setSinkFactory([&] {
        placed.emplace_back();
        return std::make_unique<TakingSink>(&placed.back(), &server);
    });
    SoundOut out(SoundFormat{cw::kSampleRate, 1});
    ASSERT_TRUE(out.open());
    cw::KeyPlan plan{1, {}};
    for (int i = 0; i < 3; ++i) {
        plan.steps.push_back({true, 60'000, cw::makeTone(700, 0.06f, cw::kSampleRate)});
        plan.steps.push_back({false, 60'000, {}});
    }
    SteppedClock clock;
    cw::KeyingWorker worker(clock, [](bool) { return true; }, &out);
    worker.key(plan);
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_EQ(placed[0].size(), 3u);
    ++server;  // the server restarted: the device failed, the next write opens a new one
    clock.waitUntilUs(clock.nowUs() + 3'000'000, {});
    plan.id = 2;
    worker.key(plan);
    ASSERT_EQ(placed.size(), 2u);
    ASSERT_EQ(placed[1].size(), 3u);
    constexpr qint64 lead = cw::kSampleRate / 50;  // the lead of a run's first mark, 20 ms
    EXPECT_LE(placed[1][0].first, lead) << "the first mark after the restart, frames into the new stream";
    for (std::size_t i = 1; i < placed[1].size(); ++i)
        EXPECT_EQ(placed[1][i].first - (placed[1][i - 1].first + placed[1][i - 1].second), 60 * cw::kSampleRate / 1000);
    out.close();
    SoundOut::setSinkFactory({});
}

// A device that takes its stream with the clock once it has begun, as a sound server's stream does:
// its next frame is the clock's time since then, and it holds a queue of 300 ms ahead of that. It
// fails for good once the server it was opened on is gone. Records each placed write with the
// device's next frame at the time, as long as it is not dropped before the device takes it.
class ClockSink : public SoundSink {
public:
    struct Placed {
        qint64 frame, next;
    };
    ClockSink(cw::KeyingClock &clock, const int *server, qint64 beginsUs, std::vector<Placed> *placed)
        : m_clock(clock), m_server(server), m_openedOn(*server), m_beginsUs(beginsUs), m_placed(placed)
    { }
    bool open(const SoundFormat &, QString *) override { return true; }
    void close() override { }
    bool write(const qint16 *, qsizetype count) override
    {
        m_end = writtenEnd() + count;
        return true;
    }
    bool writeAt(const qint16 *, qsizetype count, qint64 frame) override
    {
        m_placed->push_back({frame, nextFrame()});
        m_end = std::max(frame, writtenEnd()) + count;
        return true;
    }
    // What was placed and not taken yet is dropped.
    void clear() override
    {
        m_end = nextFrame();
        std::erase_if(*m_placed, [this](const Placed &p) { return p.frame >= m_end; });
    }
    qint64 writtenEnd() const override { return std::max(m_end, nextFrame()); }
    qint64 playedFrames() const override { return std::max<qint64>(0, nextFrame() - kQueueFrames); }
    qint64 nextFrame() const override
    {
        return std::max<qint64>(0, m_clock.nowUs() - m_beginsUs) * cw::kSampleRate / 1000000;
    }
    qint64 steadyFrame() const override { return nextFrame() + kQueueFrames; }
    bool failed() const override { return *m_server != m_openedOn; }
    bool starting() const override { return m_clock.nowUs() < m_beginsUs; }

    static constexpr qint64 kQueueFrames = cw::kSampleRate * 3 / 10;

private:
    cw::KeyingClock &m_clock;
    const int *m_server;
    int m_openedOn;
    qint64 m_beginsUs;
    std::vector<Placed> *m_placed;
    qint64 m_end = 0;
};

// The sound server restarts in the middle of a send, and the new one takes 1.5 s to begin taking the
// new device's stream: the marks keyed meanwhile go unheard (none is left to play late), and every
// mark keyed once it takes the stream is placed as far ahead of what it takes as the marks before
// the restart were, not behind the ones keyed while it had not begun.
TEST(CwSound, AfterTheServerRestartsInASendTheMarksAreHeardAtTheirLagAgain)
{
    SteppedClock clock;
    int server = 0;
    qint64 beginsUs = clock.nowUs();  // when the next device made begins to take its stream
    std::vector<std::vector<ClockSink::Placed>> placed;
    placed.reserve(8);
    SoundOut::setSinkFactory([&] {
        placed.emplace_back();
        return std::make_unique<ClockSink>(clock, &server, beginsUs, &placed.back());
    });
    SoundOut out(SoundFormat{cw::kSampleRate, 1});
    ASSERT_TRUE(out.open());
    cw::KeyPlan plan{1, {}};
    for (int i = 0; i < 60; ++i) {  // 7.2 s of dots
        plan.steps.push_back({true, 60'000, cw::makeTone(700, 0.06f, cw::kSampleRate)});
        plan.steps.push_back({false, 60'000, {}});
    }
    std::vector<qint64> downUs;
    cw::KeyingWorker worker(
        clock,
        [&](bool down) {
            if (!down)
                return true;
            downUs.push_back(clock.nowUs());
            if (downUs.size() == 20) {
                ++server;  // gone, and back at once: the device fails, the next one opened begins 1.5 s later
                beginsUs = clock.nowUs() + 1'500'000;
            }
            return true;
        },
        &out);
    worker.key(plan);
    out.close();
    SoundOut::setSinkFactory({});

    ASSERT_EQ(placed.size(), 2u) << "one new device";
    ASSERT_GE(placed[0].size(), 19u);
    qint64 aheadBefore = 0;
    for (const ClockSink::Placed &p : placed[0])
        aheadBefore = std::max(aheadBefore, p.frame - p.next);
    const auto keyedAfter = std::count_if(downUs.begin(), downUs.end(), [&](qint64 us) { return us >= beginsUs; });
    EXPECT_EQ(qint64(placed[1].size()), qint64(keyedAfter)) << "each mark keyed once the new device took its stream";
    for (std::size_t i = 0; i < placed[1].size(); ++i)
        EXPECT_LE(placed[1][i].frame - placed[1][i].next, aheadBefore)
            << "mark " << i << " after the restart, placed ahead by "
            << (placed[1][i].frame - placed[1][i].next) * 1000 / cw::kSampleRate << " ms";
}

}  // namespace
}  // namespace pelorin::test
