// The program started where no display can be opened: it says so and how to run it, and ends with
// status 1 instead of a crash.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// The fault is a program that never ends; the sanitized build's start on a loaded machine takes tens
// of seconds by itself.
constexpr int kEndBoundMs = 120'000;

TEST(NoDisplay, SaysSoAndExitsWithStatusOne)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        env.remove(QLatin1String(name));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PELORIN_PATH), {});
    if (!app.waitForFinished(kEndBoundMs)) {
        app.kill();
        app.waitForFinished();
        FAIL() << "the program did not end";
    }
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("no display could be opened"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("xvfb-run"))) << err.toStdString();
}

}  // namespace
