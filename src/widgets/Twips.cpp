/*
 * Converts twip layouts to pixels at the screen's vertical logical dpi: 600 twips at 96 dpi give
 * 600 × 96 / 1440 = 40 pixels.
 */
#include "widgets/Twips.h"

#include <QScreen>
#include <QWidget>

namespace orvant {

int PixelsOfTwips(const QWidget* w, int twips)
{
    const QScreen* s = w->screen();
    const qreal dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return qRound(twips * dpi / 1440.0);
}

void PlaceInTwips(QWidget* w, const TwipsToPixels& px, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), px(width), px(height));
}

} // namespace orvant
