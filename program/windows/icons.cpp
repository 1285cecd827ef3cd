// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace windows {

namespace {

// Paints the program's icons from vector shapes whenever Qt asks for them, with no image files.
// DrawnIcon wraps a Picture in a DrawnEngine, whose paint fits the 24-unit box into the target and
// calls Draw to pick the shapes. Requests for a pixmap end in the same paint, on a transparent
// pixmap. Helpers that stroke an outline leave their pen and brush set on the painter, so a step
// that follows one sets its own.
const QColor kInk("#3d5a80");
const QColor kPaper("#f4f7fa");
const QColor kGrey("#98a9bd");
const QColor kGold("#f2c94c");
const QColor kGreen("#3b8d4a");
const QColor kRed("#b5392b");

// Shapes in a 24 by 24 box; the engine scales the box to the size asked for.
void Arrow(QPainter& p, bool up, qreal top, qreal height) {
    QPainterPath tri;
    // The base runs from x 4 to 20 and the tip sits at x 12; top is the smaller y in both
    // directions, so it is the tip's y for an up arrow and the base's for a down arrow.
    if (up) {
        tri.moveTo(12, top);
        tri.lineTo(20, top + height);
        tri.lineTo(4, top + height);
    } else {
        tri.moveTo(4, top);
        tri.lineTo(20, top);
        tri.lineTo(12, top + height);
    }
    tri.closeSubpath();
    p.fillPath(tri, kInk);
}

// As wide as Arrow's base, x 4 to 20, so that the two line up.
void Bar(QPainter& p, qreal y) { p.fillRect(QRectF(4, y, 16, 2.5), kInk); }

void Page(QPainter& p) {
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(15, 2);
    page.lineTo(19, 6);
    page.lineTo(19, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawPath(page);
    for (qreal y : {9.0, 13.0, 17.0}) p.fillRect(QRectF(8, y, 8, 1.5), kGrey);
}

void Folder(QPainter& p, const QColor& fill) {
    QPainterPath f;
    f.moveTo(2, 6);
    f.lineTo(9, 6);
    f.lineTo(11, 8);
    f.lineTo(22, 8);
    f.lineTo(22, 20);
    f.lineTo(2, 20);
    f.closeSubpath();
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(fill);
    p.drawPath(f);
}

void Calendar(QPainter& p) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(3, 4, 18, 17), 1.5, 1.5);
    p.fillRect(QRectF(3, 4, 18, 4.5), kInk);
    // Four columns by three rows: the last cell starts at 5.5 + 3 * 3.8 = 16.9 and 10.5 + 2 * 3.3
    // = 17.1 and ends at 19.1 both ways, inside the frame's edge at 21.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) p.fillRect(QRectF(5.5 + c * 3.8, 10.5 + r * 3.3, 2.2, 2), kGrey);
}

void Circle(QPainter& p, const QColor& fill) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, 18, 18));
}

void Turn(QPainter& p, const QColor& ink) {
    // A circular arrow, counter-clockwise: back to where it was.
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree from three o'clock: it starts at 100 degrees, just
    // left of the top, and sweeps 280 to end at 20, leaving a gap at the upper right.
    p.drawArc(QRectF(5, 5, 14, 14), 100 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(4, 4);
    head.lineTo(11, 4.5);
    head.lineTo(7, 10);
    head.closeSubpath();
    p.fillPath(head, ink);
}

// x and y are the top left of the tick's box and s its width. With 4, 5, 16 the stroke goes from
// (4, 13) down to (9.6, 18.6) and up to (20, 5).
void Check(QPainter& p, const QColor& ink, qreal x, qreal y, qreal s) {
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(x, y + s * 0.5), QPointF(x + s * 0.35, y + s * 0.85),
                              QPointF(x + s, y)}));
}

void Program(QPainter& p) {
    // The desktop icon (data/quarnex.svg) drawn on its own 64 grid.
    p.save();
    // This multiplies the scale already set by the engine: x 50 here lands on 18.75 in the 24 box.
    // The restore at the end takes it off again.
    p.scale(24.0 / 64, 24.0 / 64);
    QPainterPath page;
    page.moveTo(10, 5);
    page.lineTo(38, 5);
    page.lineTo(50, 17);
    page.lineTo(50, 59);
    page.lineTo(8, 59);
    page.lineTo(8, 5);
    page.closeSubpath();
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(QColor("#eef2f6"));
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(38, 5);
    fold.lineTo(38, 17);
    fold.lineTo(50, 17);
    p.setBrush(QColor("#c5d3e2"));
    p.drawPath(fold);
    const qreal widths[] = {20, 16, 10};
    for (int i = 0; i < 3; ++i) {
        p.fillRect(QRectF(14, 22 + 9 * i, 5, 4), kInk);
        p.fillRect(QRectF(22, 22 + 9 * i, widths[i], 4), kGrey);
    }
    p.setPen(QPen(QColor("#b5651d"), 2.5));
    p.setBrush(kGold);
    // Painted after the rows because it covers their ends: the disc starts at x 29, while the
    // third bar reaches x 32.
    p.drawEllipse(QPointF(44, 46), 15, 15);
    p.setPen(QPen(QColor("#5b3a12"), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(44, 36), QPointF(44, 46), QPointF(51, 50)}));
    p.restore();
}

// Later shapes paint over earlier ones, so the order inside a case matters. There is no default: a
// Picture without a case would give an empty, transparent icon.
void Draw(QPainter& p, Picture picture) {
    switch (picture) {
        case Picture::Program:
            Program(p);
            break;
        case Picture::Calendar:
            Calendar(p);
            break;
        case Picture::SaveDate:
            Calendar(p);
            // The tick lies over the calendar's lower right part, x 11 to 21 and y 12 to 20.5.
            Check(p, kGreen, 11, 12, 10);
            break;
        case Picture::ResetDate:
        case Picture::PermReset:
            Turn(p, kInk);
            break;
        case Picture::FindFiles:
            p.setPen(QPen(kInk, 2.5));
            p.setBrush(kPaper);
            p.drawEllipse(QRectF(3, 3, 13, 13));
            p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
            break;
        case Picture::SavePlace:
            Folder(p, kGold);
            // Starts at y 3, above the folder's edge at y 8, so the marker sticks out of the top.
            p.fillRect(QRectF(14, 3, 5, 10), kRed);
            break;
        case Picture::GoBack:
            Folder(p, kGold);
            p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(11, 11), QPointF(7, 14.5), QPointF(11, 18)}));
            p.drawLine(QPointF(7.5, 14.5), QPointF(18, 14.5));
            break;
        case Picture::GotoTop:
            // The bar ends at y 6.5 and the arrow's tip starts at 9, which keeps a gap between
            // them.
            Bar(p, 4);
            Arrow(p, true, 9, 10);
            break;
        case Picture::PageUp:
        case Picture::PermUp:
            Arrow(p, true, 6, 12);
            break;
        case Picture::PageDown:
        case Picture::PermDown:
            Arrow(p, false, 6, 12);
            break;
        case Picture::GotoBottom:
            Arrow(p, false, 5, 10);
            Bar(p, 17.5);
            break;
        case Picture::Warning: {
            QPainterPath tri;
            tri.moveTo(12, 2.5);
            tri.lineTo(22, 21);
            tri.lineTo(2, 21);
            tri.closeSubpath();
            p.setPen(QPen(QColor("#8a6d0b"), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
            p.setBrush(kGold);
            p.drawPath(tri);
            p.fillRect(QRectF(10.8, 8, 2.4, 7.5), Qt::black);
            p.fillRect(QRectF(10.8, 17, 2.4, 2.4), Qt::black);
            break;
        }
        case Picture::PermCopy:
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(kPaper);
            p.drawRect(QRectF(3, 3, 12, 14));
            // The second sheet is filled too, so it hides the corner of the first that it
            // overlaps.
            p.drawRect(QRectF(9, 7, 12, 14));
            break;
        case Picture::PermOpen:
            Folder(p, kPaper);
            break;
        case Picture::PermFile:
            Page(p);
            break;
        case Picture::PermNewFolder:
            Folder(p, kGold);
            p.setPen(QPen(kGreen, 2.5));
            p.drawLine(QPointF(12, 10.5), QPointF(12, 18.5));
            p.drawLine(QPointF(8, 14.5), QPointF(16, 14.5));
            break;
        case Picture::PermInfo:
            Circle(p, kPaper);
            p.fillRect(QRectF(10.8, 10.5, 2.4, 7), kInk);
            p.fillRect(QRectF(10.8, 6.5, 2.4, 2.4), kInk);
            break;
        case Picture::PermApply:
            Check(p, kGreen, 4, 5, 16);
            break;
        case Picture::PermDelete:
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(kPaper);
            p.drawRect(QRectF(6, 7, 12, 14));
            p.drawLine(QPointF(4, 6), QPointF(20, 6));
            p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
            for (qreal x : {9.5, 12.0, 14.5}) p.drawLine(QPointF(x, 10), QPointF(x, 18));
            break;
    }
}

// Holds nothing but the Picture and caches no pixmap, so each request is drawn afresh at its own
// size.
class DrawnEngine : public QIconEngine {
  public:
    explicit DrawnEngine(Picture picture) : picture_(picture) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Draw changes pen, brush and transform, and the painter belongs to the caller, so its
        // state is put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Only the disabled mode looks different; the other modes and the on/off state are drawn
        // alike.
        if (mode == QIcon::Disabled) painter->setOpacity(0.35);
        // The shorter side sets the scale, which keeps the shapes undistorted, and the rest is
        // split evenly: in a 32 by 24 rectangle the box is 24 wide and moves 4 to the right.
        const qreal side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        Draw(*painter, picture_);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap pm(size * scale);
        // A new pixmap's content is undefined, and the shapes leave parts of the box unpainted.
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and returned.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        // Set only after painting, which works in real pixels: size 16 at scale 2 is painted as 32
        // by 32. With the ratio set earlier, the painter would scale that rectangle once more and
        // the drawing would run off the pixmap.
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    // Shapes can be drawn at whatever size is asked for, so there is no nearest available size to
    // report.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new DrawnEngine(picture_); }
    QString key() const override { return QStringLiteral("QuarnexDrawn"); }

  private:
    Picture picture_;
};

}  // namespace

QIcon DrawnIcon(Picture picture) {
    // QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new DrawnEngine(picture));
}

}  // namespace windows
