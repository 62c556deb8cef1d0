#pragma once

// Helpers shared by the source files of TfConMain.

#include "DebugOutput.h"

#include <QColor>
#include <QString>

#include <exception>
#include <functional>
#include <string>

class QLabel;

namespace tessaro::conmain {

// Colour 14656101 of the selected network kind (red 0x65, green 0xA3, blue 0xDF).
inline const QColor kSelectedColour(0x65, 0xA3, 0xDF);
inline const QColor kOtherColour(Qt::black);
inline constexpr int kBalloonMs = 10000;

using tessaro::Guarded;

// A label that shows a value (duration, totals, rates, network mode, the
// message line) is read with its caption: "Duration: 00:01:05". The caption
// is set with the language; ShowValue renews the name with every value.
void SetValueCaption(QLabel *label, const QString &caption);
void ShowValue(QLabel *label, const QString &value);

}  // namespace tessaro::conmain
