#pragma once

// The application's look: one theme object per brightness with named colour
// roles (the Material 3 scheme generated from the seed colour plus the fixed
// colours and sizes of the frame), and the course colour parser. No widget
// header here: views read a Theme, controls take one and paint from it.

#include "app/ui/Palette.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace zorvi {

inline constexpr QRgb zorviSeed = 0xFF9277F6;

// The colours of the code panes' highlighting.
struct SyntaxColors {
    QColor tag, attribute, string, comment, keyword, number, property, entity, op;
};

// The courses page's and the quick-course runner's own navy palette: the
// same whatever the app theme.
struct CoursesPalette {
    QColor background{0xFF0A1122}; // deep navy
    QColor tile{0xFF111B30};       // tiles and boxes, darker than the hero
    QColor tileOutline{0xFF1F2C47};
    QColor field{0xFF16223A};
    QColor text{0xFFFFFFFF};
    QColor muted{0xFF94A6C4}; // grey-blue
    QColor mint{0xFF34D399};
    QColor salmon{0xFFFB7F76};
    QColor grey{0xFF7C8BA3};
    QColor heroFrom{0xFF7A4DF0}, heroTo{0xFF2563EB};
    QColor sectionIcon{0xFFB9A8FF}, sectionTint{0xFF8B7CF6}; // a section heading's icon and its box
    QColor topBar{0xFF0E1729};       // the runner's app bar
    QColor letterBox{0xFF1C2942};    // an option's letter box
    QColor rightFill{0xFF10322E}, onRight{0xFF06281F}; // a right option and its letter
    QColor wrongFill{0xFF3A1E27}, onWrong{0xFF3A0D10}; // a wrong option and its letter
    QColor hoverOutline{0xFF34466B};
    QColor focusRing{0xFF8B7CF6};
    QColor feedbackText{0xFFD5DEEE};
    QColor darkOnLight{0xFF0B1220}; // text on a light course colour
    QColor heroChip = QColor::fromRgba(0x26FFFFFF), heroChipOutline = QColor::fromRgba(0x46FFFFFF); // the counters on the hero
    QColor searchSelection{0xFF5B4FD6}, searchFocus{0xFF6D5EF0}; // the search field's selection and focus outline
};

// The Arena's own colours, the same in both themes: its hero (white text on
// the gradient, the trophy in gold) and the colours that carry meaning.
struct ArenaPalette {
    QColor heroFrom{0xFF33206E}, heroTo{0xFF0F6E6A};
    QColor heroMuted = QColor::fromRgba(0xCDFFFFFF); // the caption, the line and the note on the hero
    QColor heroGold{0xFFFFD166};
    QColor up{0xFF45D4B5};   // promotion zone, solved challenges
    QColor down{0xFFFF9E9E}; // relegation zone
    QColor accent{0xFF9384F8};
};

// The rewards tab's own colours, the same in both themes: its banner and the
// colours of the streak, the Zorvíky and the notes.
struct RewardsPalette {
    QColor bannerFrom{0xFF6D4AE8}, bannerTo{0xFF2F5FD0};
    QColor violet{0xFF9F8DF9}; // the days done, the chosen reminder, the daily task's icon
    QColor teal{0xFF4ADEBA};   // a day's check, a solved task, what was earned, the message note
    QColor amber{0xFFFFC76B};  // the reward, what was spent
    QColor orange{0xFFFB923C}; // the error note
    QColor freeze{0xFF7AC8F8}; // the streak protection's icon
    // The figures' labels on the banner: tone 95 of its violet (white at the
    // usual caption strength falls below 4.5:1 on the gradient).
    QColor bannerLabel{0xFFF4EEFF};
};

// The companion settings' hero gradient, the same in both themes.
struct CompanionPalette {
    QColor heroFrom{0xFF4338CA}, heroTo{0xFF0E7490};
    QColor heroLine{0xFFE5F6FF}; // the line under the title: tone 96 of the teal end
};

// White at the strengths used on the hero gradients (the overview's, the
// courses page's, the trainer's banner), the same in both themes.
struct OnHeroColors {
    QColor text{0xFFFFFFFF};     // headings, figures, the progress, the captions and sentences of the overview and the courses
    QColor line = QColor::fromRgba(0xE1FFFFFF);     // the sentence under the trainer's heading
    QColor icon = QColor::fromRgba(0xE6FFFFFF);     // the overview's caption icon
    QColor bright = QColor::fromRgba(0xEBFFFFFF);   // the courses' caption icon, the trainer's count
    QColor chip = QColor::fromRgba(0x28FFFFFF), chipOutline = QColor::fromRgba(0x3CFFFFFF); // the overview's chips
    QColor track = QColor::fromRgba(0x38FFFFFF);      // the overview's progress track
    QColor trackFaint = QColor::fromRgba(0x32FFFFFF); // the trainer's progress track
    QColor gold{0xFFFFE08A};       // the icons on the chips
};

struct Theme {
    bool dark = true;
    ColorScheme scheme; // Material 3 roles from schemeFromSeed(zorviSeed, dark)

    // Fixed colours of the frame (dark / light values differ).
    QColor background;       // page background
    QColor appBar;           // app bar fill
    QColor appBarTitle;      // app bar title text
    QColor card;             // card fill
    QColor cardOutline;      // 1-unit card outline
    QColor navBar;           // bottom bar / dock fill
    QColor navIndicator;     // selection indicator of the standard bottom bar (18 % violet)
    QColor navLabel;         // label colour of the bottom bar
    QColor rail;             // navigation rail fill
    QColor railSelectedIcon; // icon of the selected rail destination
    QColor railIndicator;    // selection indicator of the rail (24 % blue)
    QColor inputFill;        // filled text inputs

    // Text colours for content on the page background and on cards.
    QColor text;
    QColor textMuted;
    QColor divider;

    // Accents shared by every screen.
    QColor accent;      // 0xFF8B7CF6: XP text, app bar code icon, stat icons, _fromHex fallback
    QColor accentLight; // 0xFFBDA8FF: left end of the selection gradient, toggle/disclosure icons, switch track
    QColor accentBlue;  // 0xFF7AA9F8: right end of the selection gradient
    QColor onAccent;    // icon/label colour on the selection gradient
    QColor amber, violet, teal, blue; // action card colours
    QColor success, danger;
    // Text in those colours: where a colour above is too light to read on the
    // page or a card (below 4.5:1), a darker tone of its hue; the colour
    // itself stays for fills and icons.
    QColor accentText, successText, warningText;
    // The same for the rewards' teal and amber (what was earned, spent, the reward).
    QColor rewardsTealText, rewardsAmberText;
    // The keyboard focus ring on the page and on cards (at least 3:1 against both).
    QColor focusRing;
    QColor onColor; // text on a saturated fill (a button in a course's colour)
    QColor scrim;   // under a dialog
    QColor pageScrim; // over the preview while its page waits for a dialog of its own
    QColor onAccentFill; // an icon or a label on a fill in the accent (the tutor's send button, own question)

    // The overview's hero: its gradient, the text of its button and the track
    // of its progress bar; the gold of the icons on its chips, in both themes.
    QColor heroFrom, heroTo, heroButtonText, heroTrack;
    static const OnHeroColors onHero;
    // The results box of a lesson check, tinted at 12 %: passed, not yet.
    QColor checkPassed, checkRetry;
    // The trainer: its banner and gold, the verdict, the answer slots and the
    // puzzle pieces (text, fill, outline), the hint, the text of a chosen category chip.
    QColor trainerBannerFrom, trainerBannerTo, trainerGold;
    QColor trainerRight, trainerWrong;
    QColor trainerSlot, trainerSlotOutline;
    QColor trainerPieceText, trainerPiece, trainerPieceOutline;
    QColor trainerHint, trainerVerify, trainerChosenChipText;
    // The switcher's container and the setting toggle when off.
    QColor switcherFill, switcherOutline, toggleOffTrack, toggleOffKnob;
    SyntaxColors syntax;

    // The courses page's palette, the same in both themes.
    static const CoursesPalette courses;
    static const ArenaPalette arena;
    static const RewardsPalette rewards;
    static const CompanionPalette companion;

    // Sizes in logical pixels.
    qreal cardRadius = 22;
    qreal inputRadius = 14;
    qreal buttonRadius = 14;
    static constexpr qreal panelRadius = 28; // the heroes and the dialogs
    static constexpr qreal boxRadius = 16;   // boxes on a card or a page: feedback, answers, puzzle slots, the preview
    int navBarHeight = 70;
    int bodyMaxWidth = 1120;
    int railCompactWidth = 80;
    int railExtendedWidth = 200;
    static constexpr int appBarHeight = 64; // the shell's and every full page's bar
    static constexpr int noticeMs = 4000;   // how long a transient notice stays

    // Fonts: the default family at a pixel size and weight (100..900).
    static QFont font(int pixelSize, int weight = 400);
    QFont appBarTitleFont() const { return font(19, 900); }
    QFont headlineFont() const { return font(28, 800); }   // hero greeting
    QFont titleLargeFont() const { return font(22, 800); } // stat values, page headings
    QFont titleFont() const { return font(16, 700); }      // card titles
    QFont bodyFont() const { return font(14, 400); }
    QFont bodySmallFont() const { return font(12, 400); }
    QFont labelFont() const { return font(13, 700); }      // buttons, pills
    QFont navLabelFont() const { return font(11, 700); }

    // The gradient of a selected switcher segment or dock item, left to right.
    QColor gradientStart() const { return accentLight; }
    QColor gradientEnd() const { return accentBlue; }

    // A palette for the standard widgets (labels, inputs, buttons, scroll bars).
    QPalette palette() const;
};

// The light (dark = false) or dark theme.
Theme zorviTheme(bool dark);

// Every colour of `from` moved the fraction t (0..1) towards `to`; sizes come
// from `to`. Drives the 200 ms theme transition.
Theme mixThemes(const Theme &from, const Theme &to, qreal t);

// A colour with the alpha scaled by `opacity` (0..1).
QColor withOpacity(QColor color, qreal opacity);

// A course's colour text to a colour: "#RRGGBB" gives 0xFFRRGGBB, "#AARRGGBB"
// gives 0xAARRGGBB, every "#" is ignored, and anything that is not hexadecimal
// gives the violet 0xFF8B7CF6.
QColor _fromHex(const QString &text);

} // namespace zorvi
