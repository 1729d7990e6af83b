// The DDE server for logging programs: service "VANTOREL" on any topic. It keeps the send text, built
// from the radio's state and the fields the operator ticked (section "DDE" of the settings), answers
// requests of "VantorelRequest" with it, takes pokes of "VantorelPoke" and obeys the execute commands
// "VantorelQRG", "VantorelMODE" and "VantorelCALL". It lives for the run; its window is a view.
#pragma once

#include "platform/DdeServer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace pelorin {
class Radio;
class VfoDisplays;
namespace transverter {
class Transverter;
}
}  // namespace pelorin

namespace pelorin::cluster {

class DdeLink : public QObject {
    Q_OBJECT
public:
    explicit DdeLink(QObject *parent = nullptr);
    static DdeLink &instance();

    // The fields in the order they enter the send text.
    enum Field { Vfo1, Mode1, Trans1, SMeter1, Vfo2, Mode2, Trans2, SMeter2, Rpt, Enc, Clar, ClarF, Op, Cs };
    static constexpr int kFields = 14;
    using Values = std::array<QString, kFields>;
    using Ticks = std::array<bool, kFields>;
    // Settings key and tag ("VFO1", "#VFO1:") of a field.
    static QString key(int field);
    static QString tag(int field);
    static QString dataString(const Ticks &ticks, const Values &values);

    // What the values are read from: the radio (default, the station's), where the window's VFOs
    // are (VFO2 outside satellite mode is the program's own, in `displays`), the transverter's
    // translations, and the operator's name and call sign in the settings. Without `displays` VFO2
    // outside satellite mode keeps its last value; without a transverter both translations are
    // empty.
    void setSource(std::function<Values(const Values &previous)> source)
    {
        m_source = std::move(source);
        m_following = false;
    }
    static Values valuesFromRadio(const Radio &radio, const Values &previous, const VfoDisplays *displays = nullptr,
                                  const transverter::Transverter *transverter = nullptr);
    // Rebuilds the text on the radio's, the displays' and the transverter's changes, at most every
    // kRebuildMs.
    void follow(Radio &radio, VfoDisplays *displays = nullptr, transverter::Transverter *transverter = nullptr);
    static constexpr int kRebuildMs = 100;

    void loadTicks();
    const Ticks &ticks() const { return m_ticks; }
    void setTick(int field, bool on, bool store);

    void rebuild();
    const Values &values() const { return m_values; }
    const QString &text() const { return m_text; }
    // Keeps at most dde::kMaxTextChars characters of it.
    void setText(const QString &text);
    // What a request carries: the text, or the greeting while it is empty.
    QString sendText() const;

    // Starts the server; a failure is told in a message box and returns false.
    bool start();
    void stop();
    bool running() const { return m_server.running(); }

signals:
    void textChanged();
    // An execute command or a poke asks the window to change its size state.
    void windowStateWanted(Qt::WindowState state);

private:
    void scheduleRebuild();

    dde::DdeServer m_server;
    std::function<Values(const Values &)> m_source;
    Values m_values;
    Ticks m_ticks{};
    QString m_text;
    bool m_rebuildPending = false;
    bool m_following = false;  // the source is follow()'s
    QPointer<Radio> m_followed;
    std::vector<QMetaObject::Connection> m_follows;
};

}  // namespace pelorin::cluster
