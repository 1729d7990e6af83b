// The main window's button bar: sixteen buttons cmd1[0..15] with one click handler. Six launchers
// open tool windows: each shows the caption of the window registered on it (windows/WindowOpeners.h)
// and opens that window. MEM-S and MEM-N switch the memory buttons between the normal set (MEM-1 ..
// MEM-4 and the Mem/BC/SAT/Rep write buttons) and the special set (the bank views MEM-S1 .. MEM-S4
// and the bank writes S1-write .. S4-write), which share one place on the window.
//
// Also the buttons that start a feature living in a window of its own: the memory and VFO scanners
// (which first put both VFOs in a plain state: no shift, no tones), the priority watch and the
// transverter display toggles, the step size and home channel dialogs.
//
// A launcher whose window has no opener yet writes "<caption>: not available yet" to the status bar
// and does nothing else.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace pelorin {

class Root;

class ButtonBar : public QObject {
    Q_OBJECT
public:
    explicit ButtonBar(Root &root);
    static ButtonBar *of(Root &root);

    static constexpr int kCount = 16;
    std::array<QPushButton *, kCount> cmd1{};
    // Index 7, 0, 12, 15 write into special bank 1 .. 4; 9, 10, 11, 13 show bank 1 .. 4; 1 MEM-S;
    // 14 MEM-N; 2, 3, 4, 5, 6, 8 the launchers. Any other index does nothing.
    void cmd1_Click(int index);

    // The window a launcher opens (registry name), empty for an index that is no launcher.
    static QString launcherWindow(int index);

    // ---- Button sets ---------------------------------------------------------------------------------
    enum class Set { Normal, Special };
    Set set() const { return m_set; }
    // Shows one set of memory buttons and hides the other; no colours.
    void showSet(Set set);
    // The buttons of each set.
    std::array<QPushButton *, 8> specialSet() const;
    std::array<QPushButton *, 8> normalSet() const;
    // The visible part of special bank n's view (1 .. 4): the rotor lamp when the rotor port is
    // switched on, the bank's list and caption, the frames and mode labels.
    void showBank(int n);
    // What the start-up shows for "memS1" .. "memS4": the bank's view with the special set on the bar.
    void restoreBank(int n);
    // The bank view button's switch without its spoken hint: the rotor lamp, the bank's view, and
    // "memS<n>" stored as the start view (the special write buttons show their bank this way).
    void switchToBank(int n);

    QLabel *rotorLamp = nullptr;  // "EASYCOMM ROTATOR ON" in the special bank frame (Label2(2))

    // ---- Scanner, priority, transverter, step and home buttons --------------------------------------
    QPushButton *Command4 = nullptr;   // "MEMscan"
    QPushButton *VFOscan = nullptr;    // "VFOscan"
    QPushButton *Command10 = nullptr;  // "PRIO ON" / "PRIO OFF"
    QPushButton *cmdTrans = nullptr;   // "TRANS ON" / "TRANS OFF"
    QPushButton *STEP = nullptr;       // "STE&P"
    QPushButton *Command9 = nullptr;   // "home&settings"; Alt+H opens the Help menu

    void Command4_Click();
    void VFOscan_Click();
    void Command10_Click();
    void STEP_Click(int index = 2);
    void Command9_Click(int index = 0);

    // The transverter display toggle. The button asks for the other state; the remote-control server
    // asks for the state its token names ("TRANSON:" on, "TRANSOFF:" off). Nothing happens when the
    // display is already in the state asked for, or while the crossband repeater runs. While this
    // station is a connected remote panel the request goes to the server instead ("TRANSON:" or
    // "TRANSOFF:") and nothing changes here.
    void cmdTrans_Click();
    void setTransverterOn(bool on);
    bool transverterOn() const;

    // The priority watch is on (caption "PRIO OFF", the PRIO lamp shown).
    bool priorityOn() const { return m_prioOn; }
    // The priority window's "exit" (or its close box) switched the watch off: "PRIO ON", PRIO lamp out.
    void priorityWatchOff();
    // The priority window's run flag: "start" when the watch is switched on, "ende" when it is
    // switched off. The priority window sets this when it is built.
    std::function<void(const QString &flag)> setPriorityRunFlag;

private:
    void launch(int index);
    void memS();
    void memN();
    void bankView(int n);
    // The first steps of both scanner buttons: false when the scan may not start.
    bool scannerMayStart();
    void plainVfos();
    void sendRemote(const QString &command);

    Root &m_root;
    Set m_set = Set::Normal;
    bool m_prioOn = false;
};

}  // namespace pelorin
