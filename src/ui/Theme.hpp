/*
 * Declares two small value types, a gradient and an animation, and the class that hands them out
 * beside colours and fonts. The token getters are static, so C++ calls them without an object,
 * while QML reads the same functions through constant properties. A new token therefore needs
 * three things kept in step: the property line, the static declaration and the definition in the
 * source file. Conversions that take an argument cannot be properties and are invokable methods
 * instead.
 */
#pragma once
// The application's look: every named colour, gradient, font and animation
// of the interface, shared by C++ and QML (as the singleton `Theme` of the
// module Zarid.Ui). Each token is created once, on first use, and never
// changes. Lengths and font sizes are logical pixels.
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zarid {

// A linear gradient from the top edge to the bottom edge.
struct GradientToken {
    // The macro leaves the access level at private, so the public label further down is needed for
    // C++ code to reach the fields.
    Q_GADGET
    QML_VALUE_TYPE(gradientToken)
    Q_PROPERTY(QColor top MEMBER top CONSTANT)
    Q_PROPERTY(QColor bottom MEMBER bottom CONSTANT)
public:
    // The tokens are built with braces in declaration order; swapping these two fields would
    // compile and silently turn the gradients upside down.
    QColor top;
    QColor bottom;
};

// A timing curve with its length. `easing` goes straight into a QML
// animation's `easing`; `duration` is in milliseconds.
struct AnimationToken {
    // As with GradientToken, the type must stay a plain aggregate without constructors or private
    // fields, because the tokens are built with braces.
    Q_GADGET
    QML_VALUE_TYPE(animationToken)
    Q_PROPERTY(int duration MEMBER duration CONSTANT)
    Q_PROPERTY(QEasingCurve easing MEMBER easing CONSTANT)
public:
    // A default token has no length and a linear curve, so an animation given one jumps straight
    // to its end.
    int duration = 0;
    // For panelSpring this is a custom function scaled to that token's own duration; used with
    // another duration, the spring is stretched or squeezed.
    QEasingCurve easing;
};

// An instance holds no data of its own and serves QML as the object to read from. As the
// properties are CONSTANT and have no change signal, a QML binding is not told when a value
// changes. A token that is to vary at run time, for a second colour scheme say, would need a
// NOTIFY signal and could no longer live in a function's static.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor amberDim READ amberDim CONSTANT)
    Q_PROPERTY(QColor grayD5D5D5 READ grayD5D5D5 CONSTANT)
    Q_PROPERTY(QColor grayEEEEEE READ grayEEEEEE CONSTANT)
    Q_PROPERTY(QColor gray888888 READ gray888888 CONSTANT)
    Q_PROPERTY(QColor gray606060 READ gray606060 CONSTANT)
    Q_PROPERTY(QColor gray484848 READ gray484848 CONSTANT)
    Q_PROPERTY(QColor gray2F2F2F READ gray2F2F2F CONSTANT)
    Q_PROPERTY(QColor gray232323 READ gray232323 CONSTANT)
    Q_PROPERTY(QColor gray191919 READ gray191919 CONSTANT)
    Q_PROPERTY(QColor black READ black CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textInactive READ textInactive CONSTANT)
    Q_PROPERTY(QColor whiteAlpha50 READ whiteAlpha50 CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor sectionBorder READ sectionBorder CONSTANT)
    Q_PROPERTY(QColor chipFill READ chipFill CONSTANT)
    Q_PROPERTY(QColor chipBorder READ chipBorder CONSTANT)
    Q_PROPERTY(QColor selectionFill READ selectionFill CONSTANT)
    Q_PROPERTY(QColor selectionBorder READ selectionBorder CONSTANT)
    Q_PROPERTY(QColor buttonPrimaryFill READ buttonPrimaryFill CONSTANT)
    Q_PROPERTY(QColor buttonPrimaryFillPressed READ buttonPrimaryFillPressed CONSTANT)
    Q_PROPERTY(QColor buttonPrimaryBorder READ buttonPrimaryBorder CONSTANT)
    Q_PROPERTY(QColor buttonPrimaryBorderHover READ buttonPrimaryBorderHover CONSTANT)
    Q_PROPERTY(QColor buttonPrimaryBorderPressed READ buttonPrimaryBorderPressed CONSTANT)
    Q_PROPERTY(QColor buttonPrimaryText READ buttonPrimaryText CONSTANT)
    Q_PROPERTY(QColor buttonSecondaryFill READ buttonSecondaryFill CONSTANT)
    Q_PROPERTY(QColor buttonSecondaryFillPressed READ buttonSecondaryFillPressed CONSTANT)
    Q_PROPERTY(QColor buttonSecondaryBorder READ buttonSecondaryBorder CONSTANT)
    Q_PROPERTY(QColor buttonSecondaryBorderHover READ buttonSecondaryBorderHover CONSTANT)
    Q_PROPERTY(QColor buttonSecondaryBorderPressed READ buttonSecondaryBorderPressed CONSTANT)
    Q_PROPERTY(QColor buttonSecondaryText READ buttonSecondaryText CONSTANT)
    Q_PROPERTY(QColor tabSelectedFill READ tabSelectedFill CONSTANT)
    Q_PROPERTY(QColor tabSelectedBorder READ tabSelectedBorder CONSTANT)
    Q_PROPERTY(QColor tabSelectedText READ tabSelectedText CONSTANT)
    Q_PROPERTY(QColor tabSelectedDetail READ tabSelectedDetail CONSTANT)
    Q_PROPERTY(QColor tabFill READ tabFill CONSTANT)
    Q_PROPERTY(QColor tabBorder READ tabBorder CONSTANT)
    Q_PROPERTY(QColor tabText READ tabText CONSTANT)
    Q_PROPERTY(QColor tabDetail READ tabDetail CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor blackAlpha50 READ blackAlpha50 CONSTANT)
    Q_PROPERTY(QColor blackAlpha55 READ blackAlpha55 CONSTANT)
    Q_PROPERTY(QColor blackAlpha60 READ blackAlpha60 CONSTANT)
    Q_PROPERTY(QColor onPhotoScrim READ onPhotoScrim CONSTANT)
    Q_PROPERTY(QColor onPhotoText READ onPhotoText CONSTANT)
    Q_PROPERTY(QColor onPhotoTextSecondary READ onPhotoTextSecondary CONSTANT)
    Q_PROPERTY(QColor whiteAlpha85 READ whiteAlpha85 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha20 READ whiteAlpha20 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha30 READ whiteAlpha30 CONSTANT)
    Q_PROPERTY(QColor cardGradientEnd READ cardGradientEnd CONSTANT)
    Q_PROPERTY(QColor clear READ clear CONSTANT)
    Q_PROPERTY(QColor whiteAlpha06 READ whiteAlpha06 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha10 READ whiteAlpha10 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha15 READ whiteAlpha15 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha40 READ whiteAlpha40 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha70 READ whiteAlpha70 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha80 READ whiteAlpha80 CONSTANT)
    Q_PROPERTY(QColor whiteAlpha90 READ whiteAlpha90 CONSTANT)
    Q_PROPERTY(QColor healSpotOutline READ healSpotOutline CONSTANT)
    Q_PROPERTY(QColor cropFrameStroke READ cropFrameStroke CONSTANT)
    Q_PROPERTY(QColor cropGridLine READ cropGridLine CONSTANT)
    Q_PROPERTY(QColor photoTileForeground READ photoTileForeground CONSTANT)
    Q_PROPERTY(QColor comparisonBorder READ comparisonBorder CONSTANT)
    Q_PROPERTY(QColor gray1C1C1C READ gray1C1C1C CONSTANT)
    Q_PROPERTY(QColor gray353535 READ gray353535 CONSTANT)
    Q_PROPERTY(QColor grayF4F4F4 READ grayF4F4F4 CONSTANT)
    Q_PROPERTY(QColor sliderThumbShadow READ sliderThumbShadow CONSTANT)
    Q_PROPERTY(QColor gray232323Alpha55 READ gray232323Alpha55 CONSTANT)
    Q_PROPERTY(QColor authCardShadow READ authCardShadow CONSTANT)
    Q_PROPERTY(QColor amberGlow READ amberGlow CONSTANT)
    Q_PROPERTY(QFont interRegular12 READ interRegular12 CONSTANT)
    Q_PROPERTY(QFont interRegular10 READ interRegular10 CONSTANT)
    Q_PROPERTY(QFont interRegular15 READ interRegular15 CONSTANT)
    Q_PROPERTY(QFont interRegular18 READ interRegular18 CONSTANT)
    Q_PROPERTY(QFont interRegular20 READ interRegular20 CONSTANT)
    Q_PROPERTY(QFont interRegular22 READ interRegular22 CONSTANT)
    Q_PROPERTY(QFont interSemiBold28 READ interSemiBold28 CONSTANT)
    Q_PROPERTY(QFont interSemiBold38 READ interSemiBold38 CONSTANT)
    Q_PROPERTY(QFont jetBrainsMono7 READ jetBrainsMono7 CONSTANT)
    Q_PROPERTY(QFont jetBrainsMono9 READ jetBrainsMono9 CONSTANT)
    Q_PROPERTY(QFont badgeFont READ badgeFont CONSTANT)
    Q_PROPERTY(QFont jetBrainsMono10 READ jetBrainsMono10 CONSTANT)
    Q_PROPERTY(QFont jetBrainsMono12 READ jetBrainsMono12 CONSTANT)
    Q_PROPERTY(QFont jetBrainsMono16point67 READ jetBrainsMono16point67 CONSTANT)
    Q_PROPERTY(QFont jetBrainsMono17 READ jetBrainsMono17 CONSTANT)
    Q_PROPERTY(QFont systemBold8 READ systemBold8 CONSTANT)    Q_PROPERTY(zarid::GradientToken whiteSheenGradient READ whiteSheenGradient CONSTANT)
    Q_PROPERTY(zarid::GradientToken amberGradient READ amberGradient CONSTANT)
    Q_PROPERTY(zarid::AnimationToken panelSpring READ panelSpring CONSTANT)
    Q_PROPERTY(zarid::AnimationToken quickEaseOut READ quickEaseOut CONSTANT)
    Q_PROPERTY(QEasingCurve easeOutCurve READ easeOutCurve CONSTANT)
    Q_PROPERTY(QEasingCurve easeInOutCurve READ easeInOutCurve CONSTANT)
    Q_PROPERTY(bool effectsAvailable READ effectsAvailable CONSTANT)

public:
    // The default argument matters: the QML engine creates the singleton itself and needs a
    // constructor it can call without arguments.
    explicit Theme(QObject* parent = nullptr);

    // From amber to white the tokens name a plain colour. Most of the tokens after them name a
    // role and share these values, so prefer a role token in views: changing its colour then
    // leaves other roles alone.
    static QColor amber();
    static QColor amberDim();
    static QColor grayD5D5D5();
    static QColor grayEEEEEE();
    static QColor gray888888();
    static QColor gray606060();
    static QColor gray484848();
    static QColor gray2F2F2F();
    static QColor gray232323();
    static QColor gray191919();
    static QColor black();
    static QColor white();
    // The same value as gray191919 and cardGradientEnd, so a card gradient that ends in the latter
    // melts into the background.
    static QColor background();
    static QColor accent();
    // Text steps down from white to 888888. Secondary and inactive text are equal today but are
    // separate tokens, so either can change alone.
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textInactive();
    static QColor whiteAlpha50();
    // sectionBorder is derived from this token and changes with it; chipBorder merely has the same
    // value.
    static QColor border();
    static QColor sectionBorder();
    static QColor chipFill();
    static QColor chipBorder();
    // Selections, primary buttons and selected tabs share one dark amber fill, 3C2F1F, and one
    // border, 724E17. They read the same palette entries, so editing an entry changes all three.
    static QColor selectionFill();
    static QColor selectionBorder();
    // The states build on each other: hovering brightens only the border, from 724E17 to FF9F00,
    // and pressing also lifts the fill to 724E17, the border's resting colour. There is no token
    // for a hovered fill.
    static QColor buttonPrimaryFill();
    static QColor buttonPrimaryFillPressed();
    static QColor buttonPrimaryBorder();
    static QColor buttonPrimaryBorderHover();
    static QColor buttonPrimaryBorderPressed();
    static QColor buttonPrimaryText();
    // Follows the primary button's pattern in grey: the border goes from 606060 to white on hover,
    // and the pressed fill takes the resting border's 606060.
    static QColor buttonSecondaryFill();
    static QColor buttonSecondaryFillPressed();
    static QColor buttonSecondaryBorder();
    static QColor buttonSecondaryBorderHover();
    static QColor buttonSecondaryBorderPressed();
    static QColor buttonSecondaryText();
    // Text and detail are both full amber while a tab is selected; the difference between them
    // shows only on the other tabs, 888888 against 484848.
    static QColor tabSelectedFill();
    static QColor tabSelectedBorder();
    static QColor tabSelectedText();
    static QColor tabSelectedDetail();
    static QColor tabFill();
    // Equal to tabFill, so an unselected tab shows no outline of its own.
    static QColor tabBorder();
    static QColor tabText();
    static QColor tabDetail();
    static QColor error();
    // Dims what lies beneath by 45 %. The blackAlpha tokens are the same black at the strength in
    // their names.
    static QColor scrim();
    static QColor blackAlpha50();
    static QColor blackAlpha55();
    static QColor blackAlpha60();
    // Black at 40 %, with the two text tokens below at 80 % and 50 % white. Over a pure white
    // photo the scrim gives about 153, and the main text on it about 235.
    static QColor onPhotoScrim();
    static QColor onPhotoText();
    static QColor onPhotoTextSecondary();
    static QColor whiteAlpha85();
    static QColor whiteAlpha20();
    // Has the same value as healSpotOutline and cropGridLine, which read the same palette entry.
    static QColor whiteAlpha30();
    static QColor cardGradientEnd();
    // A valid colour with alpha 0 and black channels, not an invalid QColor. hexOf ignores alpha
    // and therefore reads it as black.
    static QColor clear();
    // The digits in these names are the alpha in percent. Over the 191919 background, 6 % white
    // gives about 272727 and 10 % about 303030.
    static QColor whiteAlpha06();
    static QColor whiteAlpha10();
    static QColor whiteAlpha15();
    static QColor whiteAlpha40();
    static QColor whiteAlpha70();
    static QColor whiteAlpha80();
    static QColor whiteAlpha90();
    static QColor healSpotOutline();
    static QColor cropFrameStroke();
    static QColor cropGridLine();
    static QColor photoTileForeground();
    // Derived from gray484848, so a change to that token shows here too.
    static QColor comparisonBorder();
    static QColor gray1C1C1C();
    static QColor gray353535();
    static QColor grayF4F4F4();
    // Half-transparent black; authCardShadow is slightly stronger at 55 %.
    static QColor sliderThumbShadow();
    static QColor gray232323Alpha55();
    static QColor authCardShadow();
    static QColor amberGlow();
    // The number in a font token's name is its size in logical pixels. Use resized for a size that
    // has no token, so that family and weight stay the same.
    static QFont interRegular12();
    static QFont interRegular10();
    static QFont interRegular15();
    static QFont interRegular18();
    static QFont interRegular20();
    static QFont interRegular22();
    static QFont interSemiBold28();
    static QFont interSemiBold38();
    static QFont jetBrainsMono7();
    static QFont jetBrainsMono9();
    // The same font as jetBrainsMono9, under the name of its use.
    static QFont badgeFont();
    static QFont jetBrainsMono10();
    static QFont jetBrainsMono12();
    // Held in points because pixel sizes are whole numbers; code that reads pixelSize() from it
    // gets -1.
    static QFont jetBrainsMono16point67();
    static QFont jetBrainsMono17();
    // Names no family and uses the application's default font in bold.
    static QFont systemBold8();
    // White that fades from 22 % at the top to 3 % at the bottom, meant to lie over another fill
    // since neither end is opaque.
    static GradientToken whiteSheenGradient();
    // Opaque at both ends, and lighter at the bottom than at the top.
    static GradientToken amberGradient();
    // Spring of perceptual duration 0.25 s and bounce 0.15, run until it has settled.
    static AnimationToken panelSpring();
    // Ease-out over 0.15 s.
    static AnimationToken quickEaseOut();
    // The platform's standard cubic curves, for animations that give their own duration.
    static QEasingCurve easeOutCurve();
    // Slow at both ends, where easeOutCurve is slow only at the end.
    static QEasingCurve easeInOutCurve();
    // Blur and shadow effects need a GPU scene graph; the software renderer
    // draws the fallback fills instead.
    static bool effectsAvailable();

    // An opaque colour from a hex text; white when the text is invalid (logged).
    static QColor colorFromHex(const QString& text);
    // Six uppercase hex digits, or nothing (logged) for a colour outside sRGB's reach.
    static std::optional<QString> hexOf(const QColor& color);

    // QML can call this one but not the static function behind it, which is not marked invokable.
    Q_INVOKABLE QColor fromHex(const QString& text) const { return colorFromHex(text); }
    // The hex text, or an empty text when the colour cannot be expressed.
    Q_INVOKABLE QString toHex(const QColor& color) const { return hexOf(color).value_or(QString()); }
    // A font token's face at another size (for views whose sizes scale).
    Q_INVOKABLE QFont resized(const QFont& font, double pixelSize) const;
};

} // namespace zarid
