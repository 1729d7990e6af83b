// Pelorin: station control for the FT-847.
#include "core/Module.h"
#include "core/Root.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &c, 1);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setQuitOnLastWindowClosed(false);
    pelorin::setUpDesktop(app);  // the icon on every window, every window inside its screen

    pelorin::Root root;
    pelorin::setRootInstance(&root);

    // A terminating signal or a fatal error still releases the transmitter on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) == 0) {
        auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &root, [&root] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &c, 1);
            root.close();
        });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        std::signal(SIGHUP, onSignal);
    }
    std::set_terminate([] {
        if (pelorin::Root *r = pelorin::rootInstance())
            r->releasePtt();
        std::abort();
    });

    root.Form_Load();
    if (root.EndRequested) {
        root.releasePtt();
        return 0;
    }
    const int rc = app.exec();
    root.CloseSer_Click();
    return rc;
}
