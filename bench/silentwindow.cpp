#include "silentwindow.h"

namespace tavrin {

void SilentWindow::showMessage(const QString &text, MessageIcon icon)
{
    const char *kind = icon == MessageIcon::Critical ? "critical" : "information";
    std::fprintf(m_out, "%s: %s\n", kind, text.toLocal8Bit().constData());
    std::fflush(m_out);
}

} // namespace tavrin
