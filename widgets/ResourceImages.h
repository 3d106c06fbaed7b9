// The compiled-in images under :/res/imgs/.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// Makes :/res/ available; the functions below do it themselves.
void initNorvaResources();
// ":/res/imgs/" + name, for example resImage("Common/gray.png").
QPixmap resImage(const QString &name);
// The same, scaled to size without keeping the aspect ratio.
QPixmap resImageScaled(const QString &name, const QSize &size);
// The application style sheet, ":/res/qss/Common.qss", up to the first NUL byte.
QString resStyleSheet();
