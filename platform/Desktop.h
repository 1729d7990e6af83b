// How the programs meet the desktop: the icon that every window carries, and windows kept inside the
// screen they open on.
#pragma once

#include <QIcon>
#include <QMargins>
#include <QObject>
#include <QRect>

class QApplication;
class QWidget;

namespace pelorin {

// The programs' icon, drawn as SVG and built into the programs.
QIcon programIcon();

// The room a window's frame (title bar and borders) takes around its client area: the window's own
// frame once the window system has reported it; before a window's first showing, the frame of another
// window of the program that has been shown; failing both, a generous guess (kFrameGuess).
QMargins frameAllowance(const QWidget *window);
inline constexpr QMargins kFrameGuess{8, 40, 8, 8};

// The available geometry (the screen less its panels and docks) of the screen that `window` opens
// on: the screen under the centre of its frame, or else its own screen, or else the primary screen.
// Empty when there is no screen at all.
QRect availableArea(const QWidget *window);

// `frame` moved as little as possible to lie inside `area`. A frame larger than the area keeps its
// top-left corner in the area, so that its title bar stays within reach.
QRect placedInside(const QRect &frame, const QRect &area);

// Shrinks a window that is larger than the available area of its screen (never below its minimum
// size) and, where the window has a place given by the program (every dialog has), moves it so that
// its frame lies inside that area.
void keepOnScreen(QWidget *window);

// Keeps each window inside its screen as it is shown: an application-wide event filter that applies
// keepOnScreen to every window and dialog before it appears. It works while the object lives.
class WindowPlacement : public QObject {
public:
    explicit WindowPlacement(QObject *parent = nullptr);
    ~WindowPlacement() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// For a program's start: the icon on every window, and every window kept on its screen.
void setUpDesktop(QApplication &app);

// For a tool's command line, before any Qt object exists: whether an argument asks for the usage
// text ("--help", "-h", "-help"), and whether the window system can be reached (Qt ends the process
// with an abort when it cannot).
bool isHelpArgument(const char *arg);
bool displayReachable(int argc, char **argv);

}  // namespace pelorin
