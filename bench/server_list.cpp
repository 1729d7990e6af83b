// The server window's list of connection events as it grows: a flood's lines about strangers come
// day and night (of each kind a minute's first lines and a count), a station's connects and logins
// besides. Each line comes in an event loop pass of its own, as the server's lines do, and the window
// is shown. Printed: the window thread's milliseconds a line (median and most of 50 lines) when the
// list holds 0, 1,000, 5,000 (its bound) and, after 20,000 lines, still its bound; beside it a plain
// list that adds every line as it comes and keeps them all. Goal: at most 2 ms a line at the bound
// (a line must never hold the window: a screen reader's call waits behind it).
//
//   server_list        (from the build directory; the window on the platform in QT_QPA_PLATFORM)
#include "remote/RemoteServer.h"
#include "remote/ServerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using pelorin::remote::ServerWindow;

namespace {

QString lineNumber(int i)
{
    return i % 3 == 0 ? QStringLiteral("IP-Adress:127.0.1.%1 TIME:20:21:22 DATE:16/12/2026 CONNECTED").arg(i % 250)
                      : QStringLiteral("IP-Adress:2000 ADDRESSES TIME:20:21:22 DATE:16/12/2026 %1 MORE IN 60 S: "
                                       "CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE")
                            .arg(i);
}

struct Figures {
    double median = 0, most = 0;
};

// 50 lines, each with its event loop pass.
Figures measure(const std::function<void(const QString &)> &add, int &next)
{
    std::vector<double> ms;
    QElapsedTimer t;
    for (int k = 0; k < 50; ++k) {
        t.start();
        add(lineNumber(next++));
        QCoreApplication::processEvents();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ServerWindow window(nullptr, nullptr, nullptr);
    window.show();
    QListWidget plain;
    plain.resize(window.List1->size());
    plain.show();
    QCoreApplication::processEvents();

    const auto emitLine = [&](const QString &line) { emit window.server().listLine(line); };
    const auto plainLine = [&](const QString &line) { plain.addItem(line); };
    int nextWindow = 0, nextPlain = 0;
    const auto fill = [](const std::function<void(const QString &)> &add, int &next, int upTo) {
        while (next < upTo)
            add(lineNumber(next++));
        QCoreApplication::processEvents();
    };

    std::printf("the server window's list, ms a line (median / most of 50), window thread:\n");
    std::printf("  %-22s %-18s %-18s\n", "lines added before", "the window's list", "a plain list");
    bool ok = true;
    for (const int before : {0, 1000, 5000, 20000}) {
        fill(emitLine, nextWindow, before);
        fill(plainLine, nextPlain, std::min(before, 5000));  // past that the plain list takes seconds a line
        const Figures w = measure(emitLine, nextWindow);
        char plainText[32] = "-";
        if (before <= 5000) {
            const Figures p = measure(plainLine, nextPlain);
            std::snprintf(plainText, sizeof plainText, "%.2f / %.2f", p.median, p.most);
        }
        std::printf("  %-22d %5.2f / %-9.2f %s\n", before, w.median, w.most, plainText);
        if (before >= 5000)
            ok = ok && w.median <= 2.0;
    }
    std::printf("  the window's list holds %d lines (bound %d)\n", window.List1->count(), ServerWindow::kListLines);
    std::printf("goal: at most 2 ms a line at the bound: %s\n", ok ? "within" : "OVER");
    return 0;
}
