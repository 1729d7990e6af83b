#include "memory/Steps.h"

#include "core/Radio.h"
#include "platform/Pump.h"

namespace pelorin::memory {

int shortWaitMs(const Radio &radio)
{
    // The radio's short wait passes until more than 1000/44 ms have gone, WaitMs each pass (one
    // millisecond when WaitMs is 0).
    constexpr int kShortMs = 1000 / 44;
    const int pass = radio.WaitMs > 0 ? radio.WaitMs : 1;
    return (kShortMs / pass + 1) * pass;
}

std::shared_ptr<Steps> Steps::make(QObject *context, int shortMs) { return std::make_shared<Steps>(context, shortMs); }

void Steps::add(Entry e)
{
    if (m_inStep)
        m_added.push_back(std::move(e));
    else
        m_queue.push_back(std::move(e));
}

void Steps::then(std::function<void()> action) { add(Entry{std::move(action), -1}); }

void Steps::wait(int ms) { add(Entry{{}, ms < 0 ? 0 : ms}); }

void Steps::start(const std::shared_ptr<Steps> &steps) { runFrom(steps); }

void Steps::runFrom(const std::shared_ptr<Steps> &self)
{
    while (!self->m_queue.empty()) {
        if (!self->m_context)
            return;
        Entry e = std::move(self->m_queue.front());
        self->m_queue.pop_front();
        if (e.waitMs >= 0) {
            runAfter(self->m_context, e.waitMs, [self] {
                if (self->m_goOn && !self->m_goOn()) {
                    self->finish(false);
                    return;
                }
                runFrom(self);
            });
            return;
        }
        self->m_inStep = true;
        e.action();
        self->m_inStep = false;
        // What the step added runs next, in the order it was added.
        self->m_queue.insert(self->m_queue.begin(), std::make_move_iterator(self->m_added.begin()),
                             std::make_move_iterator(self->m_added.end()));
        self->m_added.clear();
    }
    if (self->m_context)
        self->finish(true);
}

void Steps::finish(bool completed)
{
    m_queue.clear();
    if (m_done) {
        // Taken out first: what it runs may start another sequence.
        std::function<void(bool)> done = std::move(m_done);
        m_done = nullptr;
        done(completed);
    }
}

}  // namespace pelorin::memory
