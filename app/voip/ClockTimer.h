// A timer on the clock in place (runAfter): enabled, it fires after its interval, once or again and
// again; disabling it, or starting it anew, voids what is due. Enabling a running timer does not
// restart it.
#pragma once

#include "platform/Pump.h"

#include <QObject>

#include <functional>

namespace pelorin::voip {

class ClockTimer {
public:
    ClockTimer(QObject *context, int intervalMs, bool repeat, std::function<void()> fire)
        : m_context(context), m_interval(intervalMs), m_repeat(repeat), m_fire(std::move(fire))
    { }

    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    bool enabled() const { return m_enabled; }
    // Starts counting from now unless it runs already.
    void enable()
    {
        if (m_enabled)
            return;
        m_enabled = true;
        schedule();
    }
    void disable()
    {
        m_enabled = false;
        ++m_generation;
    }

private:
    void schedule()
    {
        const int generation = ++m_generation;
        runAfter(m_context, m_interval, [this, generation] {
            if (generation != m_generation || !m_enabled)
                return;
            if (m_repeat)
                schedule();
            else
                m_enabled = false;
            m_fire();
        });
    }

    QObject *m_context;
    int m_interval;
    bool m_repeat;
    std::function<void()> m_fire;
    bool m_enabled = false;
    int m_generation = 0;
};

}  // namespace pelorin::voip
