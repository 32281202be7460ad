#include "ui/tool_glyphs.h"

#include <QPainter>
#include <QPolygon>

namespace {

const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kDarkRed(128, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kBlack(0, 0, 0);

// A filled square whose lower and right edges are shaded.
void Square(QPainter& p, const QColor& fill, const QColor& shade)
{
    p.fillRect(3, 3, 9, 9, fill);
    p.fillRect(3, 11, 9, 1, shade);
    p.fillRect(11, 3, 1, 9, shade);
}

// A triangle between x0 (its flat side) and x1 (its tip), rows 2 to 12; the
// lower edge is shaded, and the flat side too when it is on the right.
void Triangle(QPainter& p, int x0, int x1)
{
    const QPoint top(x0, 2), bottom(x0, 12), tip(x1, 7);
    p.setPen(kBlue);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygon({ top, bottom, tip }));
    p.setPen(kNavy);
    p.drawLine(bottom, tip);
    if (x0 > x1)
        p.drawLine(top, bottom);
}

void Bar(QPainter& p, int x)
{
    p.fillRect(x, 2, 2, 11, kBlue);
    p.fillRect(x + 1, 2, 1, 11, kNavy);
    p.fillRect(x, 12, 2, 1, kNavy);
}

void Cross(QPainter& p)
{
    // The shade first, one pixel down and right, then the grey strokes.
    for (int pass = 0; pass < 2; ++pass) {
        int d = pass == 0 ? 1 : 0;
        p.setPen(QPen(pass == 0 ? kBlack : kGrey, 2, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(3 + d, 3 + d, 10 + d, 10 + d);
        p.drawLine(10 + d, 3 + d, 3 + d, 10 + d);
    }
}

} // namespace

QPixmap DrawToolGlyph(ToolGlyph glyph)
{
    QPixmap pixmap(kToolGlyphSize, kToolGlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Pixel art: no smoothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (glyph) {
    case ToolGlyph::First:
        Bar(p, 2);
        Triangle(p, 12, 5);
        break;
    case ToolGlyph::Last:
        Triangle(p, 2, 9);
        Bar(p, 11);
        break;
    case ToolGlyph::Play:
        Triangle(p, 4, 11);
        break;
    case ToolGlyph::Record:
        Square(p, kRed, kDarkRed);
        break;
    case ToolGlyph::Stop:
        Square(p, kGrey, kBlack);
        break;
    case ToolGlyph::Exit:
        Cross(p);
        break;
    }
    return pixmap;
}
