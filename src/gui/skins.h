#pragma once

#include <QColor>
#include <QString>

#include "commands/skins.h"

class QWidget;

namespace tabrimo
{
// Thirty-three looks built from Qt's styles and palettes, light and dark, every one readable.
// Skin n (1..33) applies to the whole application.
void applySkin(int n);
// Skin n's name, as the menu's 选择皮肤 lists it.
QString skinName(int n);
bool skinIsDark(int n);
// The skin applied last (0 before any).
int currentSkin();
// A text colour of the program's own (red, green, blue labels) as it reads best on skin n:
// lighter tints of the same hue on the dark skins, unchanged on the light ones.
QColor readableColour(int skin, QColor colour);
// The translucency switch: the window slightly see-through when on.
void setTranslucent(QWidget *window, bool on);
} // namespace tabrimo
