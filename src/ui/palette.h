#pragma once

#include <QColor>

// The theme's named colours. Widgets drawn in code take their colours from here; the style sheet
// (assets/theme.qss) spells the same values out, since style sheets have no variables.
namespace tarmelo::palette {

// The one brand red and its two neighbours.
inline const QColor brand{0xe1, 0x1d, 0x2a};
inline const QColor brandLight{0xff, 0x4d, 0x5b};
inline const QColor brandDark{0xa4, 0x0e, 0x1a};

// The blue-black base: window, bars and fields (ink900), framed groups and dialogs (ink800), the
// centre of the window's glow (highlight).
inline const QColor ink900{0x0b, 0x0f, 0x17};
inline const QColor ink800{0x11, 0x17, 0x26};
inline const QColor highlight{0x1a, 0x22, 0x34};

// Text, from the default colour through the grey scale, brightest first.
inline const QColor text{0xe6, 0xe9, 0xef};
inline const QColor fieldText{0xf1, 0xf5, 0xf9};
inline const QColor heading{0xe2, 0xe8, 0xf0};
inline const QColor control{0xcb, 0xd5, 0xe1};
inline const QColor caption{0x94, 0xa3, 0xb8};
inline const QColor hint{0x64, 0x74, 0x8b};
inline const QColor separator{0x47, 0x55, 0x69};

inline const QColor scrollThumb{0x2a, 0x35, 0x50};
// The window's own 1 px edge: bright enough to part the window from a dark desktop.
inline const QColor windowEdge{0x2a, 0x35, 0x50};
inline const QColor success{0x34, 0xd3, 0x99};
inline const QColor danger{0xf4, 0x3f, 0x5e};       // rose red
inline const QColor shapeAccent{0x8b, 0x5c, 0xf6};  // violet

// `colour` at `alpha` (0 to 1): the theme's translucent fills, such as white at 5 %.
inline QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

}  // namespace tarmelo::palette
