// What the band scope's picture shows, as plain data: per channel the three overlapping labels of its
// column (the current bar CH, the previous one CHB, the column behind them CHC) with their top, height
// and colour in twips, and the marker under it (Shape1); the two level labels beside the scope; the
// five scale labels. The scope draws into it, the bar widget paints it and finds the column under the
// pointer in it.
#pragma once

#include "scope/ScopePlan.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <array>

namespace pelorin::scope {

struct Label {
    int top = 0, height = 0;
    Colour colour = kGrey;
};

struct Column {
    Label ch, chb, chc;
    Colour markerBorder = kMarkerIdle;
    Colour markerBack = kBlack;
};

// Geometry in the twips of the scope picture (Picture1): a column's left edge, the marker row, the
// base line.
inline constexpr int kBaseLine = 1590;
inline constexpr int kMarkerTop = 1590, kMarkerHeight = 165;
inline constexpr int kLevelBase = 1800;  // the level labels stand on it, in their own frame's twips
inline int columnLeft(int channel) { return 210 + 30 * channel; }
inline int columnWidth(int channel) { return channel == 1 ? 45 : 30; }

struct ScopePicture {
    std::array<Column, kChannels + 1> columns{};  // index 1 .. 300; 0 is not a channel
    std::array<Label, 2> levels{{{300, 1470, kLevelColour}, {300, 1470, kLevelColour}}};
    std::array<QString, 5> scale;  // lblQRG1 .. lblQRG5

    static bool isChannel(int c) { return c >= 1 && c <= kChannels; }
    Column &at(int c) { return columns[size_t(c)]; }
    const Column &at(int c) const { return columns[size_t(c)]; }

    // The channel whose column holds the point (picture twips), 0 for none. A column none of whose
    // labels has a height is not there to be pointed at.
    int channelAt(QPoint twips) const;
};

}  // namespace pelorin::scope
