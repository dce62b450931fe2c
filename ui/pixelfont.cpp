/*
 * Changes a copy of the widget's font and sets it back, keeping the family.
 */
#include "ui/pixelfont.h"

#include <QFont>
#include <QWidget>

void setPixelFont(QWidget *widget, int pixels, FontStyle style)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(style.bold);
    font.setUnderline(style.underline);
    widget->setFont(font);
}
