// What the band scope needs of the main window: its VFO1 frequency and caption, its display colour,
// its kHz step caption, its VFO1 tuning buttons, its memory views and its height. The main window
// implements it and attaches it to the program's BandScope while it lives.
#pragma once

#include "scope/ScopePlan.h"

#include <QString>

#include <optional>

namespace pelorin::scope {

class ScopeLink {
public:
    virtual ~ScopeLink() = default;

    // VFO1's frequency in Hz as the main window shows it; nothing while it is unknown.
    virtual std::optional<qint64> vfo1Hz() = 0;
    // VFO1's caption on the main window ("145.500.000").
    virtual QString vfo1Caption() = 0;
    // The background colour of the VFO1 display (the user's display colour), as &H00BBGGRR.
    virtual Colour displayColour() = 0;
    // The main window's kHz step caption (STEPpic).
    virtual void setStepCaption(const QString &caption) = 0;

    // The main window's VFO1 tuning buttons, pressed with index 0.
    enum class Vfo1Step { MhzDown, MhzUp, KhzDown, KhzUp, HzDown, HzUp };
    virtual void vfo1Step(Vfo1Step step) = 0;

    // The main window's memory views: 0 .. 3 its buttons "MEM-1" .. "MEM-4", 4 .. 7 the special banks
    // "MEM-S1" .. "MEM-S4" of its button bar.
    virtual void showMemoryView(int view) = 0;
    // The main window's outer height in twips.
    virtual void setMainWindowHeight(int twips) = 0;
    // A sweep's way home did not tune the base frequency again: the main window says so.
    virtual void sayLeftOffBase(const QString &words) { (void)words; }

protected:
    ScopeLink() = default;
};

}  // namespace pelorin::scope
