// The reference list font and its fixed-pitch fallback.
#include "ref_list_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

namespace lumetra::ui {

namespace {

constexpr int kHeightPx = 14;
constexpr int kWidthPx = 7;

}  // namespace

QFont RefListFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(kHeightPx);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // Stretch the characters to the asked width where the font allows it.
    const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    if (advance > 0) {
        const int stretch = qBound(50, qRound(100.0 * kWidthPx / advance), 200);
        if (stretch != 100) font.setStretch(stretch);
    }
    return font;
}

}  // namespace lumetra::ui
