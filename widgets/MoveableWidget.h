// A frameless top-level window dragged by a strip along its top edge; every floating window
// of the program derives from it.
#pragma once

#include <QFont>
#include <QFrame>
#include <QPoint>
#include <QRect>

class QLabel;
class mLabel;

class MoveableWidget : public QFrame
{
    Q_OBJECT
public:
    MoveableWidget();

    void setTitleBarHeight(int h);
    void centerOnDesktop();
    // Centred on `owner` (the main window) and kept above it by the window manager (its
    // transient parent), so it opens where the user is looking and is found with it.
    void placeOver(QWidget *owner);
    QRect dragArea() const { return m_dragArea; }
    bool isDragging() const { return m_dragging; }

protected:
    // The chrome every floating window carries: the styled strip along the top, 36 units high,
    // by which the window is dragged, and the close label with its image.
    void setUpTitleStrip(QLabel *strip, mLabel *close);
    // Lays the chrome out: the title at titleRect (design units) in 28 px Arial of that weight,
    // the close label at the right edge, closeY units down.
    void placeTitleStrip(QLabel *strip, QLabel *title, const QRectF &titleRect, mLabel *close,
                         double closeY, int titleWeight = QFont::Normal);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Esc does what the close label does (a window that may not close now says why).
    void keyPressEvent(QKeyEvent *event) override;

private:
    mLabel *m_closeLabel = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    QRect m_dragArea{QPoint(0, 0), QPoint(-1, 29)};
};
