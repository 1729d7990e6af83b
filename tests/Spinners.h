// Processes of a test's own that do nothing but spin, for as long as the Spinners object lives: a
// machine busy with other work. They are ended by their ids, and with the test process however it
// ends.
#pragma once

#include <QFile>

#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorin::test {

class Spinners {
public:
    // `sessions`: each in a session of its own (a scheduling group of its own where the kernel
    // groups by session), as the busy programs of other users or terminals are.
    explicit Spinners(int count, bool sessions = false)
    {
        const pid_t parent = getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(0);
                if (sessions)
                    setsid();
                for (;;)
                    asm volatile("");
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~Spinners()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    Spinners(const Spinners &) = delete;
    Spinners &operator=(const Spinners &) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The machine's load: the one-minute average and the tasks runnable at this moment.
struct Load {
    double average = 0;
    int runnable = 0;
};
inline Load machineLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = f.readAll().split(' ');
    Load load;
    if (fields.size() > 3) {
        load.average = fields[0].toDouble();
        load.runnable = fields[3].split('/').value(0).toInt();
    }
    return load;
}

}  // namespace pelorin::test
