#pragma once

#include <functional>

class QWidget;

namespace orvant {

// The windows' layouts are written in twips, 1/1440 inch (15 twips to a pixel at
// 96 dpi), so that a window keeps its proportions on a screen of any density.

// Twips to pixels on one screen.
using TwipsToPixels = std::function<int(int)>;

// `twips` in pixels on the screen `w` is shown on, by its vertical dots per inch
// (96 while it has no screen).
int PixelsOfTwips(const QWidget* w, int twips);

// Places `w` at left, top with width and height, all in twips; each of the four is
// rounded to pixels on its own.
void PlaceInTwips(QWidget* w, const TwipsToPixels& px, int left, int top, int width, int height);

} // namespace orvant
