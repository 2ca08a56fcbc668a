#pragma once

class QWidget;

namespace tavrin {
QWidget *createMainWindow();
}
