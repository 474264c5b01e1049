#pragma once

class QWidget;

namespace tabrimo
{
// Thirty-three looks built from Qt's styles and palettes, light and dark, every one readable.
// Skin n (1..33) applies to the whole application.
void applySkin(int n);
// The translucency switch: the window slightly see-through when on.
void setTranslucent(QWidget *window, bool on);
} // namespace tabrimo
