#include "ui/app_icon.h"

QIcon AppIcon()
{
    // A static library's resources are registered by hand.
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)registered;
    QIcon icon;
    for (int size : { 16, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/morunata-%1.png").arg(size), QSize(size, size));
    return icon;
}
