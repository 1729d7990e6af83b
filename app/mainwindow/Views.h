// The main window's views: which working area shows below the displays (band memories, broadcast and
// private lists, satellite/crossband/beacon lists, repeater lists, logbook, sked book) and the seven
// view buttons MEM-1 .. MEM-4, LOG, SKED and VFO. Each button stores its view under
// "operation"/"start"; the start-up shows the stored view through the same code.
//
// Also the places of the button rows of the lower half, shared by the views, the button bar and the
// store buttons.
#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>

#include <vector>

class QGroupBox;
class QPushButton;
class QWidget;

namespace pelorin {

class Root;

// The rows of buttons between the operating controls and the view frames, in design pixels.
namespace viewlayout {
inline constexpr int kFeatureRowY = 526;  // VOICE .. audio level, with the scanner and toggle buttons
inline constexpr int kBarRowY = 556;      // view buttons, MEM-N/MEM-S and the launchers
inline constexpr int kMemoryRowY = 586;   // the memory button set and the store buttons
inline constexpr int kRowHeight = 26;
inline constexpr int kFramesY = 616;  // the view frames, one over the other
inline constexpr int kFramesHeight = 122;
// Slot i of the feature row (0 .. 5); the last is wider for its longer caption.
inline QRect featureSlot(int i) { return QRect(358 + i * 64, kFeatureRowY, i == 5 ? 84 : 62, kRowHeight); }
// Slot i of the bar row (0 .. 10).
inline QRect barSlot(int i) { return QRect(4 + i * 77, kBarRowY, i == 10 ? 82 : 75, kRowHeight); }
// Slot i of the memory row (0 .. 13): 0 .. 7 hold the normal or the special memory button set.
inline QRect memorySlot(int i) { return QRect(4 + i * 61, kMemoryRowY, 59, kRowHeight); }
}  // namespace viewlayout

class ViewPart : public QObject {
    Q_OBJECT
public:
    explicit ViewPart(Root &root);
    static ViewPart *of(Root &root);

    // The seven view buttons (control arrays of one element each where the index is given).
    QPushButton *MEMSWITCH = nullptr;   // "MEM-1" (9)
    QPushButton *CMEM = nullptr;        // "MEM-2" (13)
    QPushButton *SMEM = nullptr;        // "MEM-3" (15)
    QPushButton *RMEM = nullptr;        // "MEM-4" (0)
    QPushButton *logbook1 = nullptr;    // "&LOG"
    QPushButton *Skeds1 = nullptr;      // "SKE&D"
    QPushButton *VFOSWITCH1 = nullptr;  // "VFO" (17), Alt+Q: Alt+V is ENTER VFO1's

    // The band scope's view buttons call the MEM views too; the index is not used.
    void MEMSWITCH_Click(int index = 9);
    void CMEM_Click(int index = 13);
    void SMEM_Click(int index = 15);
    void RMEM_Click(int index = 0);
    void logbook1_Click();
    void Skeds1_Click();
    void VFOSWITCH1_Click(int index = 17);

    // The view named by a stored "operation"/"start" value, as the start-up shows it: the frames,
    // the mode labels, the button colours and the bar's button set the view's button leaves. Nothing
    // is stored, spoken, sent or waited for. False for a value that names no view (nothing changes).
    bool restoreView(const QString &value);

    // PrevStartView takes the stored start view (its own value when none is stored), then `value`
    // is stored.
    void storeStartView(const QString &value);

    // Button colours: the active view's or set's buttons are light grey, the others button face.
    static QColor activeColour() { return QColor(0xE0, 0xE0, 0xE0); }
    static QColor faceColour();
    static void paint(QPushButton *button, bool active);
    static bool isActive(const QPushButton *button);

    // The frames of the seven views, in the order they are declared in the window.
    std::vector<QGroupBox *> frames() const;
    // Shows `shown` and hides every other view frame.
    void showOnly(QGroupBox *shown);

private:
    enum class View { Mem1, Mem2, Mem3, Mem4, Log, Sked, Vfo };
    // The visible part of a view: frames, mode and description labels, button colours.
    void showView(View view);
    void memView(View view);
    void bookView(View view);
    // Every button whose colour the views set, LOG/SKED/VFO order aside.
    std::vector<QPushButton *> colouredButtons() const;

    Root &m_root;
};

}  // namespace pelorin
