#include "DesignScale.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kDesignW = 1920.0;
constexpr double kDesignH = 1080.0;
int g_width = 1920;
int g_height = 1080;

} // namespace

void setDesignSize(int width, int height)
{
    // A window cannot be smaller than a pixel; a zero size would make every scale collapse.
    g_width = std::max(1, width);
    g_height = std::max(1, height);
}

int designWidth()
{
    return g_width;
}
int designHeight()
{
    return g_height;
}

double scaleX(double v)
{
    return v * g_width / kDesignW;
}
double scaleY(double v)
{
    return v * g_height / kDesignH;
}

QRect scaleRect(double x, double y, double w, double h)
{
    return QRect(int(std::trunc(scaleX(x))), int(std::trunc(scaleY(y))), int(std::trunc(scaleX(w))),
                 int(std::trunc(scaleY(h))));
}

double toDesignX(double px)
{
    return px * kDesignW / g_width;
}
double toDesignY(double px)
{
    return px * kDesignH / g_height;
}

int scaleFont(double size)
{
    return int(std::floor(std::min(scaleX(size), scaleY(size)) + 0.5));
}

QFont scaledFont(double size, const QString &family)
{
    QFont f(family);
    f.setPixelSize(std::max(1, scaleFont(size)));
    return f;
}
