/*
 * Draws the menu icons on the fly. MenuImage paints a 16x16 transparent pixmap for an index with
 * QPainter and wraps it in a QIcon. The helpers draw the page, folder, disk and circled-digit
 * shapes, which several cases reuse or mark with overlay strokes. Indexes outside 0..16 give an
 * empty icon. Indexes in range without a case (0, 2, 16) give a fully transparent one.
 */
#include "app/shell/MenuImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace anvira {

namespace {

// Page outline with a folded corner: the path cuts the corner from (10,1) to (13,4), and the two
// lines draw the fold.
void Page(QPainter& p) {
    QPainterPath path;
    path.moveTo(3, 1);
    path.lineTo(10, 1);
    path.lineTo(13, 4);
    path.lineTo(13, 14);
    path.lineTo(3, 14);
    path.closeSubpath();
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
}

void Folder(QPainter& p) {
    p.setPen(QColor(128, 96, 0));
    p.setBrush(QColor(255, 214, 90));
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
}

void Disk(QPainter& p) {
    p.setPen(QColor(20, 30, 90));
    p.setBrush(QColor(50, 80, 170));
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(4, 9, 7, 5);
}

// A circle with a stroke from its lower right toward the corner; the text is centred in the
// circle's 11x11 box with a bold 8-pixel font.
void Digit(QPainter& p, const char* text) {
    p.setPen(QColor(40, 40, 40));
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(1, 1, 10, 10);
    p.drawLine(10, 10, 14, 14);
    QFont f("DejaVu Sans");
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(1, 1, 11, 11), Qt::AlignCenter, text);
}

} // namespace

QIcon MenuImage(int index) {
    // Out-of-range indexes return a null icon before any pixmap is made.
    if (index < 0 || index > 16)
        return {};
    QPixmap pm(16, 16);
    // A new QPixmap has undefined content, so the fill makes every undrawn pixel see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    switch (index) {
    case 1:   // help
        p.setPen(QColor(20, 60, 160));
        p.setBrush(QColor(60, 120, 220));
        p.drawEllipse(1, 1, 13, 13);
        p.setPen(Qt::white);
        {
            QFont f("DejaVu Sans");
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
        }
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, "?");
        break;
    case 3:   // quit
        p.setPen(QPen(QColor(180, 30, 30), 2));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
        break;
    case 4: Disk(p); break;   // save
    case 5:                   // save as
        // Save as reuses the disk and adds an orange diagonal across its lower right.
        Disk(p);
        p.setPen(QPen(QColor(200, 120, 0), 2));
        p.drawLine(8, 14, 14, 8);
        break;
    case 6:   // close project
        Folder(p);
        p.setPen(QPen(QColor(180, 30, 30), 2));
        p.drawLine(7, 7, 12, 12);
        p.drawLine(12, 7, 7, 12);
        break;
    case 7: Page(p); break;   // new
    case 8:                   // options
        p.setPen(QColor(70, 70, 70));
        p.setBrush(QColor(160, 160, 160));
        p.drawEllipse(2, 2, 11, 11);
        p.setBrush(Qt::white);
        p.drawEllipse(5, 5, 5, 5);
        break;
    // The digits do not follow the index order: 9 shows 3, 10 shows 1 and 11 shows 2.
    case 9: Digit(p, "3"); break;
    case 10: Digit(p, "1"); break;
    case 11: Digit(p, "2"); break;
    case 12:   // full view
        p.setPen(QColor(40, 40, 40));
        p.setBrush(QColor(200, 220, 255));
        p.drawRect(1, 3, 13, 10);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(1, 3, 13, 2);
        break;
    case 13: {   // remote start
        QPolygon tri;
        tri << QPoint(4, 2) << QPoint(13, 8) << QPoint(4, 14);
        p.setPen(QColor(0, 90, 0));
        p.setBrush(QColor(40, 170, 40));
        p.drawPolygon(tri);
        break;
    }
    case 14:   // remote stop
        p.setPen(QColor(120, 0, 0));
        p.setBrush(QColor(200, 40, 40));
        p.drawRect(3, 3, 10, 10);
        break;
    case 15: Folder(p); break;   // open
    default: break;
    }
    // Painting ends here so the pixmap is complete and released by the painter before QIcon takes
    // it.
    p.end();
    return QIcon(pm);
}

} // namespace anvira
