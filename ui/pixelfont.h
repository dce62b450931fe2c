// Fonts sized in pixels, as the small windows lay out their texts: the same size on every screen
// scale, with the window's own family.
#pragma once

class QWidget;

struct FontStyle
{
    bool bold = false;
    bool underline = false;
};

// The widget's font at pixels high, bold and underlined as style says (neither by default).
void setPixelFont(QWidget *widget, int pixels, FontStyle style = {});
