// The single instance of a window other than the main window: made on first use as a child of the main
// window, handed out until it is unloaded, and unloaded with every other window by unloadAllWindows().
//
//   using Instance = SingleWindow<StepDialog>;
//   StepDialog &frmStep() { return Instance::get(&loadStep); }
//   void unloadFrmStep() { Instance::unload(); }
//
// A window made with more than its parent (the station it works on, say) names its maker:
//
//   DcsDialog *makeDcs(QWidget *parent) { return new DcsDialog(theStation().radio(), ..., parent); }
//   using Instance = SingleWindow<DcsDialog, &deleteNow<DcsDialog>, &makeDcs>;
//
// The window is held by a QPointer: deleted by anyone (its parent going, say), it counts as unloaded.
// A window with `bool unloaded() const` counts as unloaded once that says so, before it is deleted.
#pragma once

#include "windows/Windows.h"

#include <QPointer>
#include <QWidget>

namespace pelorin {

// How a window goes that unloads the usual way: hidden (which ends a modal showing) and deleted once
// control is back in the event loop.
template <class T> void hideAndDeleteLater(T &window)
{
    window.hide();
    window.deleteLater();
}

// How a window goes that is deleted at once.
template <class T> void deleteNow(T &window) { delete &window; }

// How a window is made that needs nothing but its parent.
template <class T> T *makeWithParent(QWidget *parent) { return new T(parent); }

// `Unload` runs on the instance after it has been forgotten, so that a use from inside it makes a new one.
// `Make` makes the instance under the main window.
template <class T, void (*Unload)(T &) = &hideAndDeleteLater<T>, T *(*Make)(QWidget *) = &makeWithParent<T>>
class SingleWindow {
public:
    // The instance; when none is loaded a new one is made and `load` runs on it once.
    static T &get(void (*load)(T &) = nullptr)
    {
        if (!current()) {
            registerWindowUnload(&SingleWindow::unload);
            T *window = Make(windowParent());
            slot() = window;
            if (load)
                load(*window);
        }
        return *slot();
    }

    // The instance while it is loaded, else null.
    static T *current()
    {
        T *window = slot().data();
        if (!window)
            return nullptr;
        if constexpr (requires(const T &w) { w.unloaded(); }) {
            if (window->unloaded())
                return nullptr;
        }
        return window;
    }

    static bool loaded() { return current() != nullptr; }

    // Forgets `window` when it is the instance (for a window that unloads itself); true if it was.
    static bool release(const T *window)
    {
        if (!window || slot().data() != window)
            return false;
        slot() = nullptr;
        return true;
    }

    // Unloads the instance, when one is loaded: the next get() makes a new one.
    static void unload()
    {
        T *window = current();
        if (!window)
            return;
        slot() = nullptr;
        Unload(*window);
    }

private:
    static QPointer<T> &slot()
    {
        static QPointer<T> window;
        return window;
    }
};

}  // namespace pelorin
