#pragma once

#include "programfolder.h"

#include <QString>

class QWidget;

namespace tavrin {

namespace Module1 {

// Writes the four background pictures "B.aaa" … "Y.aaa" that are missing from the folder, byte
// for byte as the program carries them. An existing file is never touched; a picture that cannot
// be written is left out without a word, and the windows then show the carried one.
void extractPictures(const QString &folder = programFolder());

// The outer size after one step of the closing effect: 40 twips lower, 80 twips wider, kept in
// whole pixels.
int heightAfterClosingStep(int outerHeight);
int widthAfterClosingStep(int outerWidth);

// How many steps the closing effect takes a window of that outer width to reach the screen's
// width; always at least one.
int closingEffectSteps(int outerWidth, int screenWidth);

// Stretches the window sideways and flattens it, centred on its screen, until it is as wide as
// the screen, drawing every step. Returns the number of steps; nothing in it can fail the close.
int closingEffect(QWidget &window);

} // namespace Module1

} // namespace tavrin
