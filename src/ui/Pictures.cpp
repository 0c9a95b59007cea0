#include "ui/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace velmor::ui {

namespace {

const QColor navy(0, 0, 128);
const QColor gold(255, 204, 0);

// A database cylinder inside the square box.
void drawCylinder(QPainter& p, const QRectF& box, const QColor& body, const QColor& edge) {
    const qreal rim = box.height() * 0.22;
    QPainterPath path;
    path.moveTo(box.left(), box.top() + rim / 2);
    path.lineTo(box.left(), box.bottom() - rim / 2);
    path.arcTo(QRectF(box.left(), box.bottom() - rim, box.width(), rim), 180, 180);
    path.lineTo(box.right(), box.top() + rim / 2);
    path.arcTo(QRectF(box.left(), box.top(), box.width(), rim), 0, -180);
    p.setPen(QPen(edge, box.width() / 14));
    p.setBrush(body);
    p.drawPath(path);
    p.setBrush(body.lighter(120));
    p.drawEllipse(QRectF(box.left(), box.top(), box.width(), rim));
    p.setBrush(Qt::NoBrush);
    for (int band = 1; band <= 2; ++band) {
        const qreal y = box.top() + band * (box.height() - rim) / 3;
        p.drawArc(QRectF(box.left(), y, box.width(), rim), 180 * 16, 180 * 16);
    }
}

}  // namespace

QPixmap drawPicture(Picture which, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    switch (which) {
        case Picture::Database:
            drawCylinder(p, QRectF(6, 3, 20, 26), QColor(70, 110, 200), navy);
            break;
        case Picture::Arrow: {
            QPainterPath arrow;
            arrow.moveTo(4, 12);
            arrow.lineTo(17, 12);
            arrow.lineTo(17, 6);
            arrow.lineTo(28, 16);
            arrow.lineTo(17, 26);
            arrow.lineTo(17, 20);
            arrow.lineTo(4, 20);
            arrow.closeSubpath();
            p.setPen(QPen(QColor(0, 100, 0), 1.5));
            p.setBrush(QColor(60, 170, 60));
            p.drawPath(arrow);
            break;
        }
        case Picture::Module: {
            QPainterPath sheet;
            sheet.moveTo(7, 3);
            sheet.lineTo(20, 3);
            sheet.lineTo(26, 9);
            sheet.lineTo(26, 29);
            sheet.lineTo(7, 29);
            sheet.closeSubpath();
            p.setPen(QPen(navy, 1.5));
            p.setBrush(Qt::white);
            p.drawPath(sheet);
            p.drawLine(QPointF(20, 3), QPointF(20, 9));
            p.drawLine(QPointF(20, 9), QPointF(26, 9));
            p.setPen(QPen(QColor(70, 110, 200), 2));
            const qreal ends[] = {21, 17, 22, 14, 20};
            for (int i = 0; i < 5; ++i)
                p.drawLine(QPointF(i % 2 ? 13 : 10, 12 + i * 3.2), QPointF(ends[i], 12 + i * 3.2));
            break;
        }
    }
    return pixmap;
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        p.setPen(Qt::NoPen);
        p.setBrush(navy);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
        drawCylinder(p, QRectF(10, 12, 24, 36), Qt::white, QColor(170, 190, 230));
        p.setPen(QPen(gold, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(40, 20), QPointF(52, 30), QPointF(40, 40)}));
        p.drawLine(QPointF(38, 48), QPointF(54, 48));
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace velmor::ui
