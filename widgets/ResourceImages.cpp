#include "ResourceImages.h"

#include <QFile>

// The resources live in a static library: they are registered by hand, once, before the
// first image or the style sheet is read.
static void registerResources()
{
    Q_INIT_RESOURCE(res);
}

void initNorvaResources()
{
    static const bool done = (registerResources(), true);
    (void)done;
}

QPixmap resImage(const QString &name)
{
    initNorvaResources();
    return QPixmap(QStringLiteral(":/res/imgs/") + name);
}

QPixmap resImageScaled(const QString &name, const QSize &size)
{
    const QPixmap p = resImage(name);
    if (p.isNull() || size.isEmpty())
        return p;
    return p.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString resStyleSheet()
{
    initNorvaResources();
    QFile f(QStringLiteral(":/res/qss/Common.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = f.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}
