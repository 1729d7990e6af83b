// The handles on what a Radio counts while they live (a hold on its poll, a watch on its ticks),
// apart from the Radio itself so that a header can hold one without the whole radio.
#pragma once

#include <QPointer>

namespace pelorin {

class Radio;

// A handle on what the radio counts while the handle lives: moved, never copied; it ends with
// release() or with the handle (nothing when it holds nothing), and may outlive its radio. `End`
// tells the radio that one ended.
template <void (*End)(Radio &)>
class RadioHandle {
public:
    RadioHandle() = default;
    RadioHandle(RadioHandle &&other) noexcept : m_radio(other.m_radio) { other.m_radio.clear(); }
    RadioHandle &operator=(RadioHandle &&other) noexcept
    {
        if (this != &other) {
            release();
            m_radio = other.m_radio;
            other.m_radio.clear();
        }
        return *this;
    }
    RadioHandle(const RadioHandle &) = delete;
    RadioHandle &operator=(const RadioHandle &) = delete;
    ~RadioHandle() { release(); }
    void release()
    {
        if (Radio *radio = m_radio.data()) {
            m_radio.clear();
            End(*radio);
        }
    }
    explicit operator bool() const { return !m_radio.isNull(); }

private:
    friend class Radio;
    explicit RadioHandle(Radio *radio) : m_radio(radio) { }
    QPointer<Radio> m_radio;
};

void endPollHold(Radio &radio);
void endTickWatch(Radio &radio);

// A hold on the poll: while one lives, the poll does not run. Holds nest; the poll runs again when the
// last one ends (and CAT is on).
using PollHold = RadioHandle<&endPollHold>;

// A watch on every poll tick: while one lives, every tick's results reach the window thread (an
// activity that steps on polled()).
using TickWatch = RadioHandle<&endTickWatch>;

}  // namespace pelorin
