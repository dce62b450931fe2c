#include "ui/slotguard.h"

#include "base/error.h"
#include "base/translation.h"
#include "ui/dialogs.h"

#include <QApplication>

namespace SlotGuard {

void report(const std::exception &error) noexcept
{
    try {
        const auto *appError = dynamic_cast<const AppError *>(&error);
        const QString message = appError ? appError->message() : QString::fromLocal8Bit(error.what());
        Dialogs::CaptionedMessageDlg(message, Dialogs::DialogType::Error, QMessageBox::Ok, {},
                                     QApplication::applicationDisplayName());
    } catch (...) {
        // Nothing is left to report with; the handler's own work has already stopped.
    }
}

void reportUnknown() noexcept
{
    report(std::runtime_error(TrNoop("Unknown error")));
}

} // namespace SlotGuard
