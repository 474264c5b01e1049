#include "skins.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace tabrimo
{
namespace
{
struct Skin
{
    int hue;        // 0..359
    int saturation; // 0..255
    bool dark;
    const char *style;
    const char *name;
};

// 22 light skins around the colour wheel and 11 dark ones; 13 is a calm blue-grey.
const Skin kSkins[33] = {
    {210, 40, false, "Fusion", "雾蓝"},
    {200, 90, false, "Fusion", "天蓝"},
    {180, 70, false, "Fusion", "青碧"},
    {160, 60, false, "Fusion", "薄荷"},
    {140, 50, false, "Fusion", "竹青"},
    {120, 45, false, "Fusion", "草绿"},
    {100, 50, false, "Fusion", "嫩芽"},
    {80, 60, false, "Fusion", "橄榄"},
    {60, 70, false, "Fusion", "鹅黄"},
    {40, 80, false, "Fusion", "杏黄"},
    {25, 80, false, "Fusion", "橘橙"},
    {10, 70, false, "Fusion", "珊瑚"},
    {215, 30, false, "Fusion", "灰蓝"},
    {340, 50, false, "Fusion", "桃红"},
    {320, 45, false, "Fusion", "玫瑰"},
    {300, 40, false, "Fusion", "丁香"},
    {280, 45, false, "Fusion", "紫罗兰"},
    {260, 55, false, "Fusion", "薰衣草"},
    {240, 60, false, "Fusion", "靛蓝"},
    {225, 20, false, "Windows", "经典灰蓝"},
    {0, 0, false, "Fusion", "素白"},
    {30, 25, false, "Windows", "经典米黄"},
    {210, 60, true, "Fusion", "夜蓝"},
    {190, 70, true, "Fusion", "深海"},
    {150, 50, true, "Fusion", "墨绿"},
    {120, 40, true, "Fusion", "松林"},
    {45, 60, true, "Fusion", "琥珀"},
    {20, 60, true, "Fusion", "赭石"},
    {350, 50, true, "Fusion", "酒红"},
    {300, 40, true, "Fusion", "暗紫"},
    {260, 50, true, "Fusion", "星夜"},
    {230, 30, true, "Fusion", "石板"},
    {0, 0, true, "Fusion", "墨黑"},
};

int appliedSkin = 0;

// The current cell and selection never take red or green: in this program those colours say
// something about a row (not found, a query side in 所有等同). Such hues take blue instead.
int highlightHue(int hue)
{
    const bool red = hue < 30 || hue > 330, green = hue > 75 && hue < 165;
    return red || green ? 210 : hue;
}

QPalette paletteOf(const Skin &s)
{
    QPalette p;
    if (!s.dark) {
        const QColor window = QColor::fromHsl(s.hue, s.saturation, 232);
        const QColor button = QColor::fromHsl(s.hue, s.saturation, 222);
        const QColor highlight = QColor::fromHsl(highlightHue(s.hue), std::min(255, s.saturation + 100), 110);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, QColor(20, 20, 20));
        p.setColor(QPalette::Base, QColor(255, 255, 255));
        p.setColor(QPalette::AlternateBase, QColor::fromHsl(s.hue, s.saturation, 245));
        p.setColor(QPalette::Text, QColor(0, 0, 0));
        p.setColor(QPalette::Button, button);
        p.setColor(QPalette::ButtonText, QColor(20, 20, 20));
        p.setColor(QPalette::Highlight, highlight);
        p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
        p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(QPalette::ToolTipText, QColor(0, 0, 0));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(140, 140, 140));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(140, 140, 140));
        // A disabled check box must look disabled: its box takes the window's colour.
        p.setColor(QPalette::Disabled, QPalette::Base, window);
        p.setColor(QPalette::Disabled, QPalette::Button, window);
    } else {
        const QColor window = QColor::fromHsl(s.hue, s.saturation, 48);
        const QColor button = QColor::fromHsl(s.hue, s.saturation, 60);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, QColor(235, 235, 235));
        // Tables stay light: their cells carry colours (red, blue, magenta) meant for white.
        p.setColor(QPalette::Base, QColor(250, 250, 250));
        p.setColor(QPalette::AlternateBase, QColor(240, 240, 240));
        p.setColor(QPalette::Text, QColor(0, 0, 0));
        p.setColor(QPalette::Button, button);
        p.setColor(QPalette::ButtonText, QColor(240, 240, 240));
        p.setColor(QPalette::Highlight, QColor::fromHsl(highlightHue(s.hue), 160, 140));
        p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
        p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
        p.setColor(QPalette::ToolTipText, QColor(240, 240, 240));
        // A disabled edit or check box is a little lighter than the dark window, so its box
        // stays visible (in the window's own colour it vanished, outline and all); disabled
        // texts stay readable on it and on the window, dimmer than the enabled ones.
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(205, 205, 205));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(205, 205, 205));
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(205, 205, 205));
        p.setColor(QPalette::Disabled, QPalette::Base, QColor::fromHsl(s.hue, s.saturation / 4, 80));
        p.setColor(QPalette::Disabled, QPalette::Button, window);
    }
    return p;
}
} // namespace

void applySkin(int n)
{
    if (n < 1 || n > 33)
        return;
    const Skin &s = kSkins[n - 1];
    appliedSkin = n;
    QString styleName = QString::fromLatin1(s.style);
    // The plain skins take the system's own look where there is one (Windows' native style); the
    // coloured ones keep Fusion, the style that draws with their palettes.
    if (styleName == QLatin1String("Windows") && QStyleFactory::keys().contains(QStringLiteral("windowsvista")))
        styleName = QStringLiteral("windowsvista");
    if (QStyle *style = QStyleFactory::create(styleName))
        QApplication::setStyle(style);
    QApplication::setPalette(paletteOf(s));
    // Widgets with a style sheet of their own (the tables, coloured labels) and their children
    // (table headers, the empty area of a table) keep the palette they were polished with:
    // polish every one again, so the whole window changes at once.
    for (QWidget *w : QApplication::allWidgets()) {
        const QString sheet = w->styleSheet();
        if (!sheet.isEmpty()) {
            // Setting the sheet again polishes the widget and its children anew.
            w->setStyleSheet(QString());
            w->setStyleSheet(sheet);
        } else {
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
        w->update();
    }
}

int currentSkin()
{
    return appliedSkin;
}

bool skinIsDark(int n)
{
    return n >= 1 && n <= 33 && kSkins[n - 1].dark;
}

namespace
{
// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

QColor readableColour(int skin, QColor colour)
{
    if (!skinIsDark(skin))
        return colour;
    // The program's red, green and blue texts, lightened in their own hue until they read on
    // the skin's panels and table headings (its button colour, the lighter of its two darks).
    const QColor panel = paletteOf(kSkins[skin - 1]).color(QPalette::Button);
    const int hue = colour.hslHue() < 0 ? 0 : colour.hslHue();
    QColor tint = colour;
    for (int lightness = std::max(170, colour.lightness()); lightness <= 235 && contrast(tint, panel) < 4.5;
         lightness += 5)
        tint = QColor::fromHsl(hue, colour.hslSaturation(), lightness);
    return tint;
}

void setTranslucent(QWidget *window, bool on)
{
    window->setWindowOpacity(on ? 0.97 : 1.0);
}
QString skinName(int n)
{
    return n >= 1 && n <= kSkinCount ? QString::fromUtf8(kSkins[n - 1].name) : QString();
}
} // namespace tabrimo
