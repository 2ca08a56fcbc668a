#include "placeholder.h"

#include <QLabel>

namespace tavrin {

QWidget *createMainWindow()
{
    auto *window = new QLabel(QStringLiteral("Tavrin"));
    window->setWindowTitle(QStringLiteral("Tavrin "));
    window->resize(419, 254);
    return window;
}

} // namespace tavrin
