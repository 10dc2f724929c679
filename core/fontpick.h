#pragma once
// The operator's screen font as an installed font. The settings tables hold the Windows names
// the product family writes ("ＭＳ Ｐゴシック"); here the Japanese fonts of the system
// (fonts-noto-cjk) stand in for them. Needs a QGuiApplication; without one nothing is installed.
#include <string>

// The family to use for a stored font name: the name itself when such a family is installed,
// else the installed stand-in of a Windows Japanese font (gothic faces: Noto Sans CJK JP,
// mincho faces: Noto Serif CJK JP); empty when neither is installed.
std::string InstalledScreenFont(const std::string& fontName);
