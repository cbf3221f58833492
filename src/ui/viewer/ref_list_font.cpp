// SPDX-License-Identifier: MIT
// The reference list font and its fixed-pitch fallback, checked against what the system draws.
#include "ref_list_font.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace lumetra::ui {

namespace {

QFont Plain(QFont font) {
    font.setPixelSize(kRefListFontPixels);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // No stretch to a narrower width: asking for one makes the system pick a condensed face,
    // which need not be fixed-pitch at all.
    return font;
}

}  // namespace

QFont ChooseRefListFont(const QFont& wanted, const QFont& fallback,
                        const std::function<bool(const QFont&)>& drawnFixed) {
    const QFont first = Plain(wanted);
    return drawnFixed(first) ? first : Plain(fallback);
}

QFont RefListFont() {
    QFont wanted(QStringLiteral("Courier New"));
    wanted.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    wanted.setFixedPitch(true);
    // QFontInfo tells what the system resolved the request to, not what was asked for.
    return ChooseRefListFont(wanted, QFontDatabase::systemFont(QFontDatabase::FixedFont),
                             [](const QFont& f) { return QFontInfo(f).fixedPitch(); });
}

}  // namespace lumetra::ui
