/*
 * Builds the swatch grid from kLayout and the table kColorSwatches and passes each click on to
 * colorSwatch_Click, which stores and applies the colour through the settings link. The dialog
 * keeps no chosen colour itself, so closing it only unloads the single instance.
 */
#include "settings/ColorDialog.h"

#include "settings/ColorSwatches.h"
#include "settings/SettingsLink.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

namespace pelorin {

namespace {

// The dialog's constructor needs a settings link as well as a parent, so SingleWindow is given
// this function to build it.
ColorDialog *makeDialog(QWidget *parent) { return new ColorDialog(theSettingsLink(), parent); }

using Instance = SingleWindow<ColorDialog, &hideAndDeleteLater<ColorDialog>, &makeDialog>;

// The swatches by row (light to dark) and column (hue family).
constexpr int kLayout[4][7] = {
    {1, 3, 5, 9, 17, 21, 25},
    {2, 4, 6, 11, 18, 22, 26},
    {14, 10, 8, 12, 19, 23, 27},
    {16, 15, 7, 13, 20, 24, 28},
};

}  // namespace

// QLabel has no click signal, so one is made here. Only a left button released inside the label
// counts; dragging off the swatch before letting go cancels the click.
void SwatchLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

ColorDialog::ColorDialog(SettingsLink &mainWindow, QWidget *parent) : QDialog(parent), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmColor"));
    setWindowTitle(QStringLiteral("Select display color"));
    Frame1 = new QGroupBox(QStringLiteral("Select display color"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(Frame1);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 7; ++column) {
            // Label numbers don't follow the grid order: row 0, column 3 holds Label9 and row 2,
            // column 0 holds Label14.
            const int n = kLayout[row][column];
            auto *swatch = new SwatchLabel(Frame1);
            swatch->setObjectName(QStringLiteral("Label%1").arg(n));
            swatch->setFixedSize(36, 24);
            swatch->setFrameShape(QFrame::Box);
            // Without this a plain label leaves its background unpainted and the palette colour
            // set below wouldn't show.
            swatch->setAutoFillBackground(true);
            // The system colour's swatch is light grey.
            QColor shown(192, 192, 192);
            // Label27 stands for the system colour and keeps the grey. The result of colourNumber
            // is used unchecked, so every colour text in the table must parse. Label1's "&HFFC0C0"
            // gives red 192, green 192, blue 255.
            for (const ColorSwatch &s : kColorSwatches)
                if (s.labelNumber == n && n != 27)
                    shown = paintedColour(*colourNumber(QLatin1String(s.colour)));
            QPalette pal = swatch->palette();
            pal.setColor(QPalette::Window, shown);
            swatch->setPalette(pal);
            // The number is captured by value, because the loop variable is gone by the time of a
            // click.
            connect(swatch, &SwatchLabel::clicked, this, [this, n] { Label_Click(n); });
            grid->addWidget(swatch, row, column);
            // Indexed by label number, 1 to 28, not by grid position.
            Label[size_t(n)] = swatch;
        }
    }
    Command1 = new QPushButton(QStringLiteral("ok"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Command1, 0, Qt::AlignBottom);
}

void ColorDialog::Label_Click(int number) { colorSwatch_Click(number, m_mainWindow); }

void ColorDialog::Command1_Click() { Instance::unload(); }

ColorDialog &frmColor() { return Instance::get(); }

bool frmColorLoaded() { return Instance::loaded(); }

void registerColorWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmColor"),
        .open = [] { placeAndShow(frmColor(), 3975, 2750); },
        .menuItem = menus::MenuItem{menus::Menu::Configuration, 20, QStringLiteral("&Colors"),
                                    QKeySequence(Qt::CTRL | Qt::Key_H)},
    });
}

}  // namespace pelorin
